/*
 * Holds the spelling of each Name enumerator, indexed by its integer value. intern_names turns
 * those spellings into interned Python strings in the caller's table.
 */
#include "names.hpp"

#include <cstddef>

namespace ornivet::binding::solver {

namespace {

// The order must match the enum: dict is the thirteenth enumerator, so index 12 is "__dict__". The
// static_assert below checks only the count, not the order.
constexpr const char* name_spelling[] = {
    "joints_name",
    "joints_kinematic_reduction_ratio",
    "joints_kinetic_reduction_ratio",
    "joints_direction",
    "joints_initial_pose",
    "encoders_poweron_pose",
    "encoders_calibration_pose",
    "encoders_direction",
    "encoders_reduction_ratio",
    "encoders_initial_pose",
    "encoder_to_joint_index",
    "dtype",
    "__dict__",
    "forward",
    "inverse",
    "parallel_ankle_left",
    "parallel_ankle_right",
    "parallel_wrist_left",
    "parallel_wrist_right",
    "parallel_head",
    "_calculate_parallel_ankle_inverse_kinematic",
    "_calculate_parallel_wrist_inverse_kinematic",
    "array",
    "astype",
    "__mro__",
};
static_assert(sizeof(name_spelling) / sizeof(name_spelling[0]) ==
              static_cast<std::size_t>(Name::count));

}  // namespace

// `n` must be a real name below Name::count.
const char* spelling(Name n) { return name_spelling[static_cast<int>(n)]; }

int intern_names(PyObject** names)
{
    for (int i = 0; i < static_cast<int>(Name::count); ++i) {
        // If interning fails, the entries before `i` stay set, and -1 is returned with Python's
        // error in place.
        if ((names[i] = PyUnicode_InternFromString(name_spelling[i])) == nullptr) {
            return -1;
        }
    }
    return 0;
}

}  // namespace ornivet::binding::solver
