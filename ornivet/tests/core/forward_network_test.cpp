/*
 * Tests each forward network through evaluate, and the forward solve solve_forward built on one of
 * them. A parameterised suite runs four networks through NaN propagation, saturation at far-out
 * inputs and the level case, where equal actuator angles leave the first angle at zero. The
 * solve_forward tests check power balance, the Jacobian mapping at the level neck pose and the
 * singular report when a crank lies along its rod.
 */
#include "forward_network.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "linkages.hpp"
#include "two_chain_forward.hpp"

namespace ornivet {
namespace {

struct NamedNetwork {
    const char* name;
    const ForwardNetwork* network;
    // Allowed deviation from zero; the wrist's is twice the others'.
    double level_tolerance;  // of the first angle at equal actuator angles
};

class EveryNetwork : public ::testing::TestWithParam<NamedNetwork> {};

TEST_P(EveryNetwork, NanInputGivesNanOutputs)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (const auto& out :
         {evaluate(*GetParam().network, nan, 0.0), evaluate(*GetParam().network, 0.0, nan)}) {
        EXPECT_TRUE(std::isnan(out[0]));
        EXPECT_TRUE(std::isnan(out[1]));
    }
}

TEST_P(EveryNetwork, FarOutInputsSaturateToFiniteOutputs)
{
    for (double q : {-1e6, -40.0, 40.0, 1e6}) {
        // Opposite actuator angles, out to ±1e6, must still give finite outputs.
        const auto out = evaluate(*GetParam().network, q, -q);
        EXPECT_TRUE(std::isfinite(out[0]) && std::isfinite(out[1])) << q;
    }
}

TEST_P(EveryNetwork, EqualAnglesGiveLevelFirstAngle)
{
    // Both actuators turned alike tilt the platform about y only.
    for (double q = -0.8; q <= 0.5; q += 0.1) {
        const auto out = evaluate(*GetParam().network, q, q);
        EXPECT_NEAR(out[0], 0.0, GetParam().level_tolerance) << q;
        // The second angle follows the common actuator angle within 2e-3.
        EXPECT_NEAR(out[1], q, 2e-3) << q;
    }
}

INSTANTIATE_TEST_SUITE_P(Networks, EveryNetwork,
                         ::testing::Values(NamedNetwork{"left_ankle", &left_ankle_fk, 3e-4},
                                           NamedNetwork{"right_ankle", &right_ankle_fk, 3e-4},
                                           NamedNetwork{"wrist", &wrist_fk, 6e-4},
                                           NamedNetwork{"head", &head_fk, 3e-4}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SolveForward, PowerBalancesBetweenActuatorsAndPlatform)
{
    const ActuatorState actuators{{0.2, -0.1}, {0.3, -0.7}, {1.5, 0.25}};
    PlatformState p{};
    ASSERT_EQ(solve_forward(head_fk, neck_linkage(), actuators, p), ForwardStatus::ok);
    // Platform rates are M⁻¹ times actuator rates and platform torques are Mᵀ times actuator
    // torques, so r·τ equals the actuators' 0.3·1.5 − 0.7·0.25 = 0.275.
    EXPECT_NEAR(p.first_rate * p.first_torque + p.second_rate * p.second_torque,
                0.3 * 1.5 - 0.7 * 0.25, 1e-12);
}

TEST(SolveForward, LevelNeckMapsThroughItsJacobian)
{
    // At the level pose M = ((19/30, 1), (-19/30, 1)).
    PlatformState p{};
    ASSERT_EQ(solve_forward(head_fk, neck_linkage(), {{0, 0}, {1, 1}, {1, 0}}, p),
              ForwardStatus::ok);
    EXPECT_NEAR(p.first_angle, 0.0, 3e-4);
    EXPECT_NEAR(p.second_angle, 0.0, 3e-4);
    // Actuator rates (1, 1) give M⁻¹(1, 1) = (0, 1), and actuator torques (1, 0) give Mᵀ(1, 0) =
    // (19/30, 1).
    EXPECT_NEAR(p.first_rate, 0.0, 1e-3);
    EXPECT_NEAR(p.second_rate, 1.0, 1e-3);
    EXPECT_NEAR(p.first_torque, 19.0 / 30.0, 1e-3);
    EXPECT_NEAR(p.second_torque, 1.0, 1e-3);
}

TEST(SolveForward, CrankAlongItsRodIsSingular)
{
    // Crank and rod both along z whatever the platform pose: the rod ends at the centre.
    TwoChainLinkage folded = neck_linkage();
    // Fields are pivot, crank end at angle 0, rod end, crank length and rod length. Crank (0, 0,
    // −15) and rod (0, −9.5, −29) have no x part, so rate_map's gain, the y part of their cross
    // product, is zero.
    folded.chains[0] = {{0, 9.5, 44}, {0, 9.5, 29}, {0, 0, 0}, 15, 44};
    PlatformState p{};
    EXPECT_EQ(solve_forward(head_fk, folded, {{0, 0}, {0, 0}, {0, 0}}, p), ForwardStatus::singular);
}

}  // namespace
}  // namespace ornivet
