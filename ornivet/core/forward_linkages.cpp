#include "forward_linkages.hpp"

#include "angles.hpp"

namespace ornivet {
namespace {

// Chain values from actuator values, each chain scaled by its sign.
ActuatorState chains(const LinkageValues& a, int first, double first_sign, double second_sign)
{
    const int second = 1 - first;
    return {{deg2rad(first_sign * a[first]), deg2rad(second_sign * a[second])},
            {deg2rad(first_sign * a[2 + first]), deg2rad(second_sign * a[2 + second])},
            {first_sign * a[4 + first], second_sign * a[4 + second]}};
}

// The platform's second angle before its first in each pair, angles and rates in degrees,
// each angle's values scaled by its sign.
LinkageValues second_first(const PlatformState& p, double second_sign, double first_sign)
{
    return {second_sign * rad2deg(p.second_angle), first_sign * rad2deg(p.first_angle),
            second_sign * rad2deg(p.second_rate),  first_sign * rad2deg(p.first_rate),
            second_sign * p.second_torque,         first_sign * p.first_torque};
}

ForwardStatus solve(const ForwardNetwork& network, const TwoChainLinkage& linkage,
                    const ActuatorState& actuators, double second_sign, double first_sign,
                    LinkageValues& platform)
{
    PlatformState state{};
    const ForwardStatus status = solve_forward(network, linkage, actuators, state);
    if (status == ForwardStatus::ok) {
        platform = second_first(state, second_sign, first_sign);
    }
    return status;
}

}  // namespace

ForwardStatus ankle_forward(const TwoChainLinkage& linkage, bool is_left,
                            const LinkageValues& actuators, LinkageValues& platform)
{
    return solve(is_left ? left_ankle_fk : right_ankle_fk, linkage,
                 chains(actuators, is_left ? 0 : 1, 1, 1), 1, 1, platform);
}

ForwardStatus wrist_forward(const TwoChainLinkage& linkage, bool is_left,
                            const LinkageValues& actuators, LinkageValues& platform)
{
    // The wrist turns by its pitch about x, then by its roll about y; chain 1 is the lower
    // actuator, negated.
    const ForwardStatus status =
        solve(wrist_fk, linkage, chains(actuators, 1, -1, 1), 1, -1, platform);
    if (status == ForwardStatus::ok) {
        wrist_side(platform, is_left);
    }
    return status;
}

ForwardStatus neck_forward(const TwoChainLinkage& linkage, const LinkageValues& actuators,
                           LinkageValues& platform)
{
    return solve(head_fk, linkage, chains(actuators, 0, -1, 1), 1, 1, platform);
}

void wrist_side(LinkageValues& platform, bool is_left)
{
    if (!is_left) {
        for (double& value : platform) {
            value = -value;
        }
    }
}

}  // namespace ornivet
