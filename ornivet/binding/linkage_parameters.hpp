#pragma once

#include <array>

namespace ornivet::binding {

// The linkage operations' parameters after `self`, in order: the one spelling of each name,
// for the methods' signatures, the pose solver's keywords and its Python steps.
enum class LinkageOperation {
    ankle_inverse,
    wrist_inverse,
    head_inverse,
    up_lower_forward,
    head_forward,
    count
};

using SixNames = std::array<const char*, 6>;

struct LinkageParameters {
    const char* key;  // in the Python steps' "linkage_parameters" dictionary
    SixNames names;
};

inline constexpr LinkageParameters linkage_parameters[] = {
    {"ankle_inverse",
     {"ankle_position_pitch_deg", "ankle_position_roll_deg", "ankle_velocity_pitch_deg",
      "ankle_velocity_roll_deg", "ankle_torque_pitch", "ankle_torque_roll"}},
    {"wrist_inverse",
     {"wrist_position_roll_deg", "wrist_position_pitch_deg", "wrist_velocity_roll_deg",
      "wrist_velocity_pitch_deg", "wrist_torque_roll", "wrist_torque_pitch"}},
    {"head_inverse",
     {"neck_position_pitch_deg", "neck_position_roll_deg", "neck_velocity_pitch_deg",
      "neck_velocity_roll_deg", "neck_torque_pitch", "neck_torque_roll"}},
    {"up_lower_forward",
     {"joint_position_up_deg", "joint_position_lower_deg", "joint_velocity_up_deg",
      "joint_velocity_lower_deg", "joint_torque_up", "joint_torque_lower"}},
    {"head_forward",
     {"joint_position_l_deg", "joint_position_r_deg", "joint_velocity_l_deg",
      "joint_velocity_r_deg", "joint_torque_l", "joint_torque_r"}},
};
static_assert(sizeof(linkage_parameters) / sizeof(linkage_parameters[0]) ==
              static_cast<std::size_t>(LinkageOperation::count));

inline const SixNames& parameters_of(LinkageOperation operation)
{
    return linkage_parameters[static_cast<int>(operation)].names;
}

}  // namespace ornivet::binding
