#pragma once

#include "../python.hpp"

namespace ornivet::binding::solver {

// Interned names of the attributes the native path uses.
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
    calculate_ankle,
    calculate_wrist,
    array,
    astype,
    mro,
    count
};

// Interns every name into `names`, indexed by Name; -1 on error.
int intern_names(PyObject** names);

// The spelling of a name, for the calls that take a C string.
const char* spelling(Name n);

}  // namespace ornivet::binding::solver
