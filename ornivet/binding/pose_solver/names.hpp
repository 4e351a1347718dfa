#pragma once

#include "../python.hpp"

namespace ornivet::binding::solver {

// Interned names of the attributes and keywords the native path uses.
enum class Name {
    joints_name,
    joints_kinematic_reduction_ratio,
    joints_kinetic_reduction_ratio,
    joints_direction,
    joints_initial_pose,
    encoders_poweron_pose,
    encoders_calibration_pose,
    encoders_direction,
    encoders_reduction_ratio,
    encoders_initial_pose,
    encoder_to_joint_index,
    dtype,
    dict,
    forward,
    inverse,
    parallel_ankle_left,
    parallel_ankle_right,
    parallel_wrist_left,
    parallel_wrist_right,
    parallel_head,
    joint_position_up_deg,
    joint_position_lower_deg,
    joint_velocity_up_deg,
    joint_velocity_lower_deg,
    joint_torque_up,
    joint_torque_lower,
    joint_position_l_deg,
    joint_position_r_deg,
    joint_velocity_l_deg,
    joint_velocity_r_deg,
    joint_torque_l,
    joint_torque_r,
    ankle_position_pitch_deg,
    ankle_position_roll_deg,
    wrist_position_pitch_deg,
    wrist_position_roll_deg,
    calculate_ankle,
    calculate_wrist,
    count
};

// Interns every name into `names`, indexed by Name; -1 on error.
int intern_names(PyObject** names);

// The spelling of a name, for the calls that take a C string.
const char* spelling(Name n);

}  // namespace ornivet::binding::solver
