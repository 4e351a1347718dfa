// Whole-robot joint arithmetic of the pose solver: encoder and joint initial
// poses, readings to joint state and joint targets to actuator commands,
// element by element in the solver's element type (float or double).
#pragma once

#include <cstddef>
#include <type_traits>

namespace ornivet {

// The per-joint tables of one solver, in joint order, all of length size.
template <typename T>
struct JointTables {
    const T* kinematic_ratio;
    const T* kinetic_ratio;
    const T* direction;
    const T* initial_pose;
    std::size_t size;
};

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

// Linear conversion of raw readings into joint positions, velocities and
// torques (the linkage slots are replaced afterwards).
template <typename T>
void readings_to_joint_state(const JointTables<T>& tables, const T* position_readings,
                             const T* velocity_readings, const T* current_readings, T* position,
                             T* velocity, T* torque);

// Final conversion of joint targets (linkage slots already in actuator
// angles) into actuator commands, in the wider of the two element types.
template <typename Target, typename Table>
void targets_to_commands(const JointTables<Table>& tables, const Target* targets,
                         std::common_type_t<Target, Table>* commands);

}  // namespace ornivet
