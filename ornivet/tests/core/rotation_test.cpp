/*
 * Checks rotation_about_y and roll_pitch_rotation against hand-worked matrices and for
 * orthonormality, using small helpers for entrywise comparison and transposition.
 */
#include "rotation.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace ornivet {
namespace {

void expect_near(const Mat3& actual, const Mat3& expected, double tolerance)
{
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            EXPECT_NEAR(actual[r][c], expected[r][c], tolerance) << "entry " << r << "," << c;
        }
    }
}

Mat3 transpose(const Mat3& m)
{
    Mat3 t{};
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            t[c][r] = m[r][c];
        }
    }
    return t;
}

const Mat3 identity{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};

TEST(RotationAboutY, TurnsZTowardX)
{
    // cos(π/2) in double is about 6e-17 rather than 0, hence the 1e-15 tolerance; at angle 0 the
    // identity must come out exactly.
    const Vec3 turned = rotation_about_y(M_PI / 2) * Vec3{0, 0, 1};
    EXPECT_NEAR(turned[0], 1, 1e-15);
    EXPECT_NEAR(turned[2], 0, 1e-15);
    expect_near(rotation_about_y(0), identity, 0);
}

TEST(RollPitchRotation, IsPitchAfterRoll)
{
    const double roll = 10 * M_PI / 180;
    const double pitch = 20 * M_PI / 180;
    // Entries of R_y(20°)·R_x(10°) to three decimals; row 0, for example, is (cos 20°, sin 20°·sin
    // 10°, sin 20°·cos 10°).
    const Mat3 expected{{{0.940, 0.059, 0.337}, {0.000, 0.985, -0.174}, {-0.342, 0.163, 0.925}}};
    expect_near(roll_pitch_rotation(roll, pitch), expected, 5e-4);
    // With roll 0 the result must equal the pitch matrix exactly, with tolerance 0.
    expect_near(roll_pitch_rotation(0, pitch), rotation_about_y(pitch), 0);
}

class RotationOrthonormal : public testing::TestWithParam<std::pair<double, double>> {};

TEST_P(RotationOrthonormal, TransposeIsInverse)
{
    const auto [roll, pitch] = GetParam();
    const Mat3 m = roll_pitch_rotation(roll, pitch);
    // Transpose times matrix gives the identity only if the columns are orthonormal; the
    // parameters include right angles and angles near ±π.
    expect_near(transpose(m) * m, identity, 1e-15);
    expect_near(rotation_about_y(-pitch) * rotation_about_y(pitch), identity, 1e-15);
}

INSTANTIATE_TEST_SUITE_P(Angles, RotationOrthonormal,
                         testing::Values(std::pair{0.0, 0.0}, std::pair{0.3, -1.2},
                                         std::pair{M_PI / 2, M_PI / 2}, std::pair{-2.5, 3.0}));

}  // namespace
}  // namespace ornivet
