/*
 * Tests the per-limb inverse solvers against worked values and checks their unreachable and
 * singular reports. For the neck, it also checks the closure and power balance of solve_inverse
 * across a grid of poses. A Kind value picks the linkage and solver through inverse, so one
 * parameterised table of Golden cases covers ankles, wrists and neck. The two PrintTo overloads
 * make GoogleTest print statuses by name, and Golden cases by their fields, in failure messages.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>

#include "angles.hpp"
#include "linkages.hpp"

namespace ornivet {

// Declared in ornivet, the namespace of InverseStatus, so GoogleTest finds it by
// argument-dependent lookup; names is indexed by the enumerator's value and must keep the enum's
// order.
static void PrintTo(InverseStatus status, std::ostream* os)
{
    constexpr const char* names[] = {"ok", "unreachable", "singular"};
    *os << names[static_cast<int>(status)];
}

namespace {

enum class Kind { left_ankle, right_ankle, left_wrist, right_wrist, neck };
// Indexed by Kind's value, in the same order as the enumerators.
constexpr const char* kind_names[] = {"left ankle", "right ankle", "left wrist", "right wrist",
                                      "neck"};

InverseStatus inverse(Kind kind, const LinkageValues& in, LinkageValues& out)
{
    switch (kind) {
        case Kind::left_ankle:
            // Left kinds pass true and right kinds false; both wrists share one wrist linkage.
            return ankle_inverse(ankle_linkage(Side::left), true, in, out);
        case Kind::right_ankle:
            return ankle_inverse(ankle_linkage(Side::right), false, in, out);
        case Kind::left_wrist:
            return wrist_inverse(wrist_linkage(), true, in, out);
        case Kind::right_wrist:
            return wrist_inverse(wrist_linkage(), false, in, out);
        case Kind::neck:
            return neck_inverse(neck_linkage(), in, out);
    }
    // Reached only for a Kind outside its enumerators.
    return InverseStatus::unreachable;
}

struct Golden {
    std::string name;
    Kind kind;
    LinkageValues in;
    LinkageValues expected;  // to three decimals
};

// Found by argument-dependent lookup, so a failing case is printed with its name, kind and values.
void PrintTo(const Golden& golden, std::ostream* os)
{
    *os << golden.name << " (" << kind_names[static_cast<int>(golden.kind)] << "): in "
        << testing::PrintToString(golden.in) << ", expected "
        << testing::PrintToString(golden.expected);
}

class LinkageGolden : public testing::TestWithParam<Golden> {};

TEST_P(LinkageGolden, MatchesWorkedValues)
{
    const Golden& golden = GetParam();
    LinkageValues out{};
    ASSERT_EQ(inverse(golden.kind, golden.in, out), InverseStatus::ok);
    for (int i = 0; i < 6; ++i) {
        // 6e-4 covers the expected values' rounding to three decimals, at most 5e-4, with a little
        // to spare.
        EXPECT_NEAR(out[i], golden.expected[i], 6e-4) << "value " << i;
    }
}

// The right wrist case gives the left one's angles with every rate and torque negated. The neck
// rate and torque cases agree with the level Jacobian M = ((19/30, 1), (−19/30, 1)), with chain 1
// negated. A rate of 10 on the second angle gives M·(0, 10) = (10, 10), hence (−10, 10). A unit
// torque on the first angle gives M^(−T)(1, 0) = (15/19, −15/19), hence −15/19 twice.
INSTANTIATE_TEST_SUITE_P(
    Worked, LinkageGolden,
    testing::Values(
        Golden{"ankle_left_all",
               Kind::left_ankle,
               {20, -15, 3, -7, 2, 5},
               {12.443, 27.230, -0.578, 6.334, 6.301, -4.003}},
        Golden{"ankle_right_all",
               Kind::right_ankle,
               {20, -15, 3, -7, 2, 5},
               {27.241, 12.440, 6.348, -0.580, -3.994, 6.293}},
        Golden{
            "ankle_left_roll", Kind::left_ankle, {0, 10, 0, 0, 0, 0}, {4.462, -4.759, 0, 0, 0, 0}},
        Golden{"wrist_left_rates",
               Kind::left_wrist,
               {0, 0, 30, 40, 1, 2},
               {0.015, -0.015, 52.615, -7.387, 2.269, 1.269}},
        Golden{"wrist_right_rates",
               Kind::right_wrist,
               {0, 0, 30, 40, 1, 2},
               {0.015, -0.015, -52.615, 7.387, -2.269, -1.269}},
        Golden{"wrist_left_all",
               Kind::left_wrist,
               {10, 20, 30, 40, 1, 2},
               {21.535, 0.809, 53.831, -10.090, 2.291, 1.322}},
        Golden{"neck_pitch_roll", Kind::neck, {10, 5, 0, 0, 0, 0}, {-13.180, 6.851, 0, 0, 0, 0}},
        // Chain 1 negated in angle, rate and torque alike.
        Golden{"neck_pitch_rate", Kind::neck, {0, 0, 10, 0, 0, 0}, {0, 0, -10, 10, 0, 0}},
        Golden{"neck_roll_torque",
               Kind::neck,
               {0, 0, 0, 0, 0, 1},
               {0, 0, 0, 0, -15.0 / 19, -15.0 / 19}}),
    [](const auto& info) { return info.param.name; });

TEST(LinkageReach, UnreachablePoseIsReported)
{
    LinkageValues out{};
    // Each limb has a pose beyond its rods' reach; the left wrist's limit lies between 80 and 81
    // in its first value.
    EXPECT_EQ(inverse(Kind::left_ankle, {60, 30, 0, 0, 0, 0}, out), InverseStatus::unreachable);
    EXPECT_EQ(inverse(Kind::neck, {-45, 40, 0, 0, 0, 0}, out), InverseStatus::unreachable);
    EXPECT_EQ(inverse(Kind::left_wrist, {81, 0, 0, 0, 0, 0}, out), InverseStatus::unreachable);
    EXPECT_EQ(inverse(Kind::left_wrist, {80, 0, 0, 0, 0, 0}, out), InverseStatus::ok);
}

TEST(LinkageJacobian, ZeroCrankIsSingular)
{
    TwoChainLinkage neck = neck_linkage();
    // crank_angle uses only crank_length, so the pose stays reachable; with a zero crank vector
    // rate_map's gain is zero, hence singular rather than unreachable.
    neck.chains[0].crank_end = neck.chains[0].pivot;
    LinkageValues out{};
    EXPECT_EQ(neck_inverse(neck, {0, 0, 0, 0, 0, 0}, out), InverseStatus::singular);
}

// Each solved crank end lies at the rod length from its turned rod end, and power balances.
TEST(LinkageClosure, CranksReachTheRodEndsAndPowerBalances)
{
    const TwoChainLinkage neck = neck_linkage();
    // A 5 by 5 grid of angles in degrees; the integer steps are exact in double.
    for (double first = -20; first <= 20; first += 10) {
        for (double second = -30; second <= 30; second += 15) {
            const PlatformState platform{deg2rad(first), deg2rad(second), 0.3, -0.7, 2.0, 5.0};
            ActuatorState state{};
            ASSERT_EQ(solve_inverse(neck, platform, state), InverseStatus::ok);
            const Mat3 rotation = roll_pitch_rotation(platform.first_angle, platform.second_angle);
            for (int k = 0; k < 2; ++k) {
                const Chain& chain = neck.chains[k];
                // The crank end is rebuilt from the solved angle the way rate_map builds it, and
                // its distance to the turned rod end must equal the rod length.
                const Vec3 crank_end = chain.pivot + rotation_about_y(state.angle[k]) *
                                                         (chain.crank_end - chain.pivot);
                const Vec3 rod = rotation * chain.rod_end - crank_end;
                EXPECT_NEAR(std::sqrt(dot(rod, rod)), chain.rod_length, 1e-9);
            }
            const double actuator_power =
                state.rate[0] * state.torque[0] + state.rate[1] * state.torque[1];
            // (M·r)·(M^(−T)·τ) = r·τ, here 0.3·2 − 0.7·5 = −2.9.
            EXPECT_NEAR(actuator_power, 0.3 * 2.0 - 0.7 * 5.0, 1e-12);
        }
    }
}

}  // namespace
}  // namespace ornivet
