/*
 * Builds the reference geometries of the ankle, wrist and neck linkages and their inverse
 * operations. Each inverse converts the platform angles and rates from degrees to radians, in
 * float32 where the caller marks a value, and hands them to solve_inverse in roll-then-pitch
 * order. It converts the actuator angles and rates it gets back to degrees, applying a sign per
 * chain, while torques pass through unconverted. The actuator output is written only when the
 * solve succeeds, except that the ankle's upper-first reordering runs on it in every case.
 */
#include "linkages.hpp"

#include <utility>

#include "angles.hpp"

namespace ornivet {
namespace {

// Chain 2 is chain 1 mirrored in the x-z plane.
TwoChainLinkage mirrored(const Chain& chain, double offset_deg)
{
    // Mirroring negates only y, so chain 2's pivot and ends sit on -y while both lengths stay the
    // same.
    auto mirror = [](const Vec3& v) { return Vec3{v[0], -v[1], v[2]}; };
    const Chain other{mirror(chain.pivot), mirror(chain.crank_end), mirror(chain.rod_end),
                      chain.crank_length, chain.rod_length};
    return {{chain, other}, offset_deg};
}

// Angles and rates back in degrees, each chain's three values scaled by its sign.
LinkageValues degrees(const ActuatorState& s, int first, double first_sign, double second_sign)
{
    // first is 0 or 1 and selects the chain listed first. For example, first = 1 with signs (1,
    // -1) gives chain 2's values unchanged, then chain 1's values negated.
    const int second = 1 - first;
    return {first_sign * rad2deg(s.angle[first]), second_sign * rad2deg(s.angle[second]),
            first_sign * rad2deg(s.rate[first]),  second_sign * rad2deg(s.rate[second]),
            first_sign * s.torque[first],         second_sign * s.torque[second]};
}

// A linkage that turns by roll about x, then pitch about y, from (pitch, roll, pitch rate,
// roll rate, pitch torque, roll torque); results by chain, scaled by the chains' signs.
InverseStatus solve_roll_then_pitch(const TwoChainLinkage& linkage, const LinkageValues& p,
                                    double first_sign, LinkageValues& actuators,
                                    const SingleValues& single)
{
    const auto& s = single.value;
    // PlatformState takes roll before pitch, so p[1] comes before p[0], p[3] before p[2] and p[5]
    // before p[4]. Each angle and rate is converted in float32 where its flag is set.
    const PlatformState platform{deg2rad(p[1], s[1]),
                                 deg2rad(p[0], s[0]),
                                 deg2rad(p[3], s[3]),
                                 deg2rad(p[2], s[2]),
                                 p[5],
                                 p[4]};
    ActuatorState state{};
    // The precision flags follow the same swapped roll, pitch order as the values above.
    const InverseStatus status =
        solve_inverse(linkage, platform, state, {single.sin_cos, {s[1], s[0]}, {}});
    if (status == InverseStatus::ok) {
        // Chain 1 comes first and is scaled by first_sign; chain 2 always has sign 1.
        actuators = degrees(state, 0, first_sign, 1);
    }
    return status;
}

}  // namespace

TwoChainLinkage ankle_linkage(Side side)
{
    const double upper = 260;
    const double lower = 205;
    // A left ankle's chain 1 gets the upper height 260 and its chain 2 the lower 205; a right
    // ankle swaps them.
    const double z1 = side == Side::left ? upper : lower;
    const double z2 = side == Side::left ? lower : upper;
    // The rod runs straight down from z + 10.68 to 10.68, so its length equals the chain's height
    // z. The crank end lies 53.95 from the pivot along x.
    const Chain chain1{{0, 25, z1}, {-53.95, 25, z1 + 10.68}, {-53.95, 25, 10.68}, 55, z1};
    const Chain chain2{{0, -25, z2}, {-53.95, -25, z2 + 10.68}, {-53.95, -25, 10.68}, 55, z2};
    return {{chain1, chain2}, 11.2};
}

TwoChainLinkage wrist_linkage()
{
    // The crank end is 15 from the pivot along x. The rod end is 43.55 below and 6.25 across from
    // the crank end, which is about 44 away, matching the lengths given.
    return mirrored({{-6.25, 8.48, 43.55}, {-21.25, 8.48, 43.55}, {-15, 8.48, 0}, 15, 44}, 0.0);
}

TwoChainLinkage neck_linkage()
{
    // The crank runs 15 along x and the rod 44 straight down, so both lengths are exact distances.
    return mirrored({{0, 9.5, 44}, {-15, 9.5, 44}, {-15, 9.5, 0}, 15, 44}, 0.0);
}

InverseStatus ankle_inverse_by_chain(const TwoChainLinkage& linkage, const LinkageValues& p,
                                     LinkageValues& actuators, const SingleValues& single)
{
    return solve_roll_then_pitch(linkage, p, 1, actuators, single);
}

void ankle_upper_first(LinkageValues& actuators, bool is_left)
{
    // A right ankle's chain 1 is its lower actuator, so the chain 1 and chain 2 entries of the
    // angle, rate and torque pairs are swapped. A left ankle is already upper first.
    if (!is_left) {
        for (int pair = 0; pair < 6; pair += 2) {
            std::swap(actuators[pair], actuators[pair + 1]);
        }
    }
}

InverseStatus ankle_inverse(const TwoChainLinkage& linkage, bool is_left,
                            const LinkageValues& platform, LinkageValues& actuators,
                            const SingleValues& single)
{
    // On failure, actuators keeps its earlier contents, and for a right ankle those contents are
    // still swapped.
    const InverseStatus status = ankle_inverse_by_chain(linkage, platform, actuators, single);
    ankle_upper_first(actuators, is_left);
    return status;
}

InverseStatus wrist_inverse(const TwoChainLinkage& linkage, bool is_left, const LinkageValues& p,
                            LinkageValues& actuators, const SingleValues& single)
{
    // A left wrist uses roll +1 and pitch -1; a right wrist uses roll -1 and pitch +1.
    const double roll_sign = is_left ? 1 : -1;
    const double pitch_sign = -roll_sign;
    // The values negated as -1 * value keep their float32 only where Python numbers do.
    const auto& s = single.value;
    const bool keep = single.sin_cos.python_numbers_keep;
    // On a left wrist the roll values are not negated, so their float32 flags hold
    // unconditionally, while the negated pitch values keep theirs only under keep; a right wrist
    // is the reverse.
    const bool roll_single = is_left || keep;
    const bool pitch_single = !is_left || keep;
    // The wrist turns by its pitch about x, then by its roll about y.
    const PlatformState platform{deg2rad(pitch_sign * p[1], pitch_single && s[1]),
                                 deg2rad(roll_sign * p[0], roll_single && s[0]),
                                 deg2rad(pitch_sign * p[3], pitch_single && s[3]),
                                 deg2rad(roll_sign * p[2], roll_single && s[2]),
                                 pitch_sign * p[5],
                                 roll_sign * p[4]};
    ActuatorState state{};
    const InverseStatus status =
        solve_inverse(linkage, platform, state,
                      {single.sin_cos, {pitch_single && s[1], roll_single && s[0]}, {}});
    if (status == InverseStatus::ok) {
        actuators = degrees(state, 1, 1, -1);
    }
    return status;
}

InverseStatus neck_inverse(const TwoChainLinkage& linkage, const LinkageValues& p,
                           LinkageValues& actuators, const SingleValues& single)
{
    // The same path as the ankle by chain, but chain 1's angle, rate and torque are negated.
    return solve_roll_then_pitch(linkage, p, -1, actuators, single);
}

}  // namespace ornivet
