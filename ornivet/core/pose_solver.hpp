// Whole-robot joint arithmetic of the pose solver: encoder and joint initial
// poses, and the chains of element-wise operations that turn readings into
// joint state and joint targets into actuator commands.
#pragma once

#include <cstddef>
#include <type_traits>

namespace ornivet {

// numpy's element-wise operators between two vectors.
enum class Operator { add, subtract, multiply, divide };

// The per-joint tables the joint arithmetic reads.
enum class JointTable { kinematic_ratio, kinetic_ratio, direction, initial_pose };

// One operation of a chain: the vector so far, the operator, then the table.
struct ChainStep {
    Operator op;
    JointTable table;
};

// solve: reading / kinematic ratio * direction - initial pose for positions, the same without
// the offset for velocities, current * kinetic ratio * direction for torques.
inline constexpr ChainStep kPositionChain[] = {{Operator::divide, JointTable::kinematic_ratio},
                                               {Operator::multiply, JointTable::direction},
                                               {Operator::subtract, JointTable::initial_pose}};
inline constexpr ChainStep kVelocityChain[] = {{Operator::divide, JointTable::kinematic_ratio},
                                               {Operator::multiply, JointTable::direction}};
inline constexpr ChainStep kTorqueChain[] = {{Operator::multiply, JointTable::kinetic_ratio},
                                             {Operator::multiply, JointTable::direction}};
// inverse: (target + initial pose) * kinematic ratio * direction, the linkage slots already
// in actuator angles.
inline constexpr ChainStep kCommandChain[] = {{Operator::add, JointTable::initial_pose},
                                              {Operator::multiply, JointTable::kinematic_ratio},
                                              {Operator::multiply, JointTable::direction}};

// The two joint slots of one linkage in the joint vector.
struct LinkageSlots {
    std::size_t a;
    std::size_t b;
};

// Slots in the order solve hands them to the linkages' forward operations.
inline constexpr LinkageSlots kLeftAnkleSlots{4, 5};
inline constexpr LinkageSlots kRightAnkleSlots{10, 11};
inline constexpr LinkageSlots kLeftWristSlots{23, 24};
inline constexpr LinkageSlots kRightWristSlots{30, 31};
inline constexpr LinkageSlots kNeckSlots{15, 16};
// A joint vector must reach the highest linkage slot.
inline constexpr std::size_t kMinimumJoints = 32;

// Power-on reading relative to the calibration reading, wrapped into
// [-180, 180) and turned into joint degrees.
template <typename T>
T encoder_initial_pose(T poweron, T calibration, T direction, T reduction_ratio);

// Offset that makes a joint read, at construction, its encoder's angle.
template <typename T>
T joint_initial_pose(T encoder_initial_pose, T current_position, T kinematic_ratio, T direction);

// out[i] = left[i] op right[i] for i < size, in the wider of the two element types: numpy
// widens a float operand exactly before it operates in double.
template <typename Left, typename Right>
void elementwise(Operator op, const Left* left, const Right* right,
                 std::common_type_t<Left, Right>* out, std::size_t size);

}  // namespace ornivet
