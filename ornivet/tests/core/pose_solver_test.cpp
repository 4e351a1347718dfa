/*
 * Tests the encoder and joint initial-pose helpers, and the elementwise chains that map actuator
 * readings to joint values and back, in float and double. run_chain feeds a value vector through
 * each ChainStep of a chain. Each step combines the vector elementwise with the table that step
 * names. The tests require exact results for the wrap of encoder differences into [−180, 180) and
 * for the order of direction and ratio. They also cover non-finite results at zero ratio and check
 * that the command chain undoes the position chain.
 */
#include "pose_solver.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace ornivet {
namespace {

// One joint table per JointTable, each as long as the vector the chain runs on.
template <typename T>
using Tables = std::vector<std::vector<T>>;

template <typename T, std::size_t N>
std::vector<T> run_chain(const ChainStep (&chain)[N], const Tables<T>& tables, std::vector<T> value)
{
    // Each step writes into a fresh vector and then replaces value, so an op never reads and
    // writes the same buffer. Tables are indexed by the JointTable value of step.table and must be
    // at least as long as value.
    for (const ChainStep& step : chain) {
        std::vector<T> out(value.size());
        elementwise(step.op, value.data(), tables[static_cast<int>(step.table)].data(), out.data(),
                    value.size());
        value = out;
    }
    return value;
}

struct WrapCase {
    double difference;
    double wrapped;
};

class EncoderWrap : public ::testing::TestWithParam<WrapCase> {};

TEST_P(EncoderWrap, WrapsIntoHalfOpenRangeInBothElementTypes)
{
    const WrapCase c = GetParam();
    // Exact equality in both types; 180 and 540 wrap to −180, the closed lower end.
    EXPECT_EQ(encoder_initial_pose<double>(c.difference, 0.0, 1.0, 1.0), c.wrapped);
    EXPECT_EQ(encoder_initial_pose<float>(float(c.difference), 0.0f, 1.0f, 1.0f), float(c.wrapped));
}

INSTANTIATE_TEST_SUITE_P(Differences, EncoderWrap,
                         ::testing::Values(WrapCase{190, -170}, WrapCase{-190, 170},
                                           WrapCase{370, 10}, WrapCase{180, -180},
                                           WrapCase{-180, -180}, WrapCase{540, -180},
                                           WrapCase{0, 0}, WrapCase{-0.5, -0.5}));

TEST(EncoderInitialPose, AppliesDirectionAfterWrappingThenDividesByRatio)
{
    // 10 − 350 = −340 wraps to 20, direction −1 makes −20, and ratio 2 makes −10.
    EXPECT_EQ(encoder_initial_pose<float>(10.0f, 350.0f, -1.0f, 2.0f), -10.0f);
    EXPECT_EQ(encoder_initial_pose<double>(10.0, 350.0, -1.0, 2.0), -10.0);
}

TEST(EncoderInitialPose, TinyNegativeRemainderRoundsUpToTheFullTurn)
{
    // -180 less one ulp: the remainder plus 360 rounds to 360 in float, so
    // the wrapped value is +180, the one case that reaches the upper end.
    const float below = std::nextafter(-180.0f, -1000.0f);
    EXPECT_EQ(encoder_initial_pose<float>(below, 0.0f, 1.0f, 1.0f), 180.0f);
}

TEST(EncoderInitialPose, ZeroRatioGivesNonFiniteValueWithoutFailing)
{
    // Wrapped 10 over a ratio of 0 gives infinity and 0 over 0 gives NaN, with no exception
    // thrown.
    EXPECT_TRUE(std::isinf(encoder_initial_pose<float>(10.0f, 0.0f, 1.0f, 0.0f)));
    EXPECT_TRUE(std::isnan(encoder_initial_pose<double>(0.0, 0.0, 1.0, 0.0)));
}

TEST(JointInitialPose, MakesTheConstructionReadingShowTheEncoderAngle)
{
    // The offset −5 makes the position chain map the reading 30 to −1·30/2 − (−5) = −10.
    const float offset = joint_initial_pose<float>(-10.0f, 30.0f, 2.0f, -1.0f);
    EXPECT_EQ(offset, -5.0f);
    EXPECT_TRUE(std::signbit(joint_initial_pose<double>(3.0, 3.0, 1.0, 1.0)));  // exact -0
    const Tables<float> tables{{2.0f}, {1.0f}, {-1.0f}, {offset}};
    EXPECT_EQ(run_chain(kPositionChain, tables, {30.0f}), std::vector<float>{-10.0f});
}

template <typename T>
class JointConversion : public ::testing::Test {
};
using ElementTypes = ::testing::Types<float, double>;
TYPED_TEST_SUITE(JointConversion, ElementTypes);

TYPED_TEST(JointConversion, OffsetFollowsTheSignAndVelocityAndTorqueTakeNone)
{
    using T = TypeParam;
    // kinematic ratio, kinetic ratio, direction, offset
    const Tables<T> tables{{T(2.5), T(1)}, {T(0.4), T(3)}, {T(-1), T(1)}, {T(1.5), T(-2)}};
    const std::vector<T> position = run_chain(kPositionChain, tables, {T(10), T(4)});
    const std::vector<T> velocity = run_chain(kVelocityChain, tables, {T(5), T(-1)});
    const std::vector<T> torque = run_chain(kTorqueChain, tables, {T(2), T(0.5)});
    // Position is direction·x/ratio − offset, velocity is the same without the offset, and torque
    // is direction·x·kinetic ratio. That gives −4 − 1.5, −2 and −0.8 in column 0, and 4 + 2 = 6
    // and 0.5·3 = 1.5 in column 1.
    EXPECT_EQ(position[0], -(T(10) / T(2.5)) - T(1.5));
    EXPECT_EQ(velocity[0], -(T(5) / T(2.5)));
    EXPECT_EQ(torque[0], -(T(2) * T(0.4)));
    EXPECT_EQ(position[1], T(6));
    EXPECT_EQ(torque[1], T(1.5));

    // Every intermediate is exact in both types, so (−5.5 + 1.5)·2.5·(−1) = 10 and (6 − 2)·1·1 = 4
    // can be compared with EXPECT_EQ.
    const std::vector<T> commands = run_chain(kCommandChain, tables, position);
    EXPECT_EQ(commands[0], T(10));  // (t + offset) * ratio * direction undoes the reading's map
    EXPECT_EQ(commands[1], T(4));
}

}  // namespace
}  // namespace ornivet
