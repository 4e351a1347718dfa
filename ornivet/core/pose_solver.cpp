// Compiled with -ffp-contract=off: every operation rounds to T on its own,
// as numpy's element-wise arithmetic does.
#include "pose_solver.hpp"

#include "exact_remainder.hpp"

namespace ornivet {

template <typename T>
T encoder_initial_pose(T poweron, T calibration, T direction, T reduction_ratio)
{
    const T shifted = (poweron - calibration) + T(180);
    // Floor remainder carrying the divisor's sign; a zero remainder is +0.
    T remainder = exact_remainder(shifted, T(360));
    if (remainder != T(0)) {
        if (remainder < T(0)) remainder = remainder + T(360);
    } else {
        remainder = T(0);
    }
    const T wrapped = remainder - T(180);
    return wrapped * direction / reduction_ratio;
}

template <typename T>
T joint_initial_pose(T encoder_initial_pose, T current_position, T kinematic_ratio, T direction)
{
    const T scaled = current_position / kinematic_ratio * direction;
    return T(-1) * (encoder_initial_pose - scaled);
}

template <typename T>
void readings_to_joint_state(const JointTables<T>& tables, const T* position_readings,
                             const T* velocity_readings, const T* current_readings, T* position,
                             T* velocity, T* torque)
{
    for (std::size_t i = 0; i < tables.size; ++i) {
        position[i] = position_readings[i] / tables.kinematic_ratio[i] * tables.direction[i] -
                      tables.initial_pose[i];
        velocity[i] = velocity_readings[i] / tables.kinematic_ratio[i] * tables.direction[i];
        torque[i] = current_readings[i] * tables.kinetic_ratio[i] * tables.direction[i];
    }
}

template <typename Target, typename Table>
void targets_to_commands(const JointTables<Table>& tables, const Target* targets,
                         std::common_type_t<Target, Table>* commands)
{
    // numpy widens a float operand exactly before it operates in double.
    using Wide = std::common_type_t<Target, Table>;
    for (std::size_t i = 0; i < tables.size; ++i) {
        commands[i] = (Wide(targets[i]) + Wide(tables.initial_pose[i])) *
                      Wide(tables.kinematic_ratio[i]) * Wide(tables.direction[i]);
    }
}

#define ORNIVET_POSE_SOLVER_INSTANCES(T)                                                          \
    template T encoder_initial_pose<T>(T, T, T, T);                                               \
    template T joint_initial_pose<T>(T, T, T, T);                                                 \
    template void readings_to_joint_state<T>(const JointTables<T>&, const T*, const T*, const T*, \
                                             T*, T*, T*);                                         \
    template void targets_to_commands<float, T>(const JointTables<T>&, const float*,              \
                                                std::common_type_t<float, T>*);                   \
    template void targets_to_commands<double, T>(const JointTables<T>&, const double*, double*);

ORNIVET_POSE_SOLVER_INSTANCES(float)
ORNIVET_POSE_SOLVER_INSTANCES(double)

}  // namespace ornivet
