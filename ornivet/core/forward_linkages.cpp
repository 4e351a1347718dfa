#include "forward_linkages.hpp"

#include "angles.hpp"

namespace ornivet {
namespace {

// How a forward operation signs its chains: chain 1's sign, and whether a negative sign
// widens a float32 value (-1 * value, unless Python numbers keep float32) or keeps it (a
// negated float32 result).
struct ChainSigns {
    double first;
    bool negation_widens;
};

// Chain values from actuator values, each chain scaled by its sign; `angles` receives which
// chain angles stay float32.
ActuatorState chains(const LinkageValues& a, int first, ChainSigns signs,
                     const SingleValues& single, AnglePrecision& angles)
{
    const int second = 1 - first;
    const auto& s = single.value;
    const bool first_keeps =
        signs.first > 0 || !signs.negation_widens || single.sin_cos.python_numbers_keep;
    angles = {single.sin_cos, {}, {first_keeps && s[first], s[second]}};
    return {{signs.first * deg2rad(a[first], angles.actuator[0]),
             deg2rad(a[second], angles.actuator[1])},
            {signs.first * deg2rad(a[2 + first], first_keeps && s[2 + first]),
             deg2rad(a[2 + second], s[2 + second])},
            {signs.first * a[4 + first], a[4 + second]}};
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
                    const ActuatorState& actuators, const AnglePrecision& angles,
                    double second_sign, double first_sign, LinkageValues& platform)
{
    PlatformState state{};
    const ForwardStatus status = solve_forward(network, linkage, actuators, state, angles);
    if (status == ForwardStatus::ok) {
        platform = second_first(state, second_sign, first_sign);
    }
    return status;
}

}  // namespace

ForwardStatus ankle_forward(const TwoChainLinkage& linkage, bool is_left,
                            const LinkageValues& actuators, LinkageValues& platform,
                            const SingleValues& single)
{
    AnglePrecision angles{};
    const ActuatorState state = chains(actuators, is_left ? 0 : 1, {1, false}, single, angles);
    return solve(is_left ? left_ankle_fk : right_ankle_fk, linkage, state, angles, 1, 1, platform);
}

ForwardStatus wrist_forward(const TwoChainLinkage& linkage, bool is_left,
                            const LinkageValues& actuators, LinkageValues& platform,
                            const SingleValues& single)
{
    // The wrist turns by its pitch about x, then by its roll about y; chain 1 is the lower
    // actuator, negated.
    AnglePrecision angles{};
    const ActuatorState state = chains(actuators, 1, {-1, true}, single, angles);
    const ForwardStatus status = solve(wrist_fk, linkage, state, angles, 1, -1, platform);
    if (status == ForwardStatus::ok) {
        wrist_side(platform, is_left);
    }
    return status;
}

ForwardStatus neck_forward(const TwoChainLinkage& linkage, const LinkageValues& actuators,
                           LinkageValues& platform, const SingleValues& single)
{
    AnglePrecision angles{};
    const ActuatorState state = chains(actuators, 0, {-1, false}, single, angles);
    return solve(head_fk, linkage, state, angles, 1, 1, platform);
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
