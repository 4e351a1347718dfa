/*
 * Implements fixed-size 3-vector and 3x3 matrix arithmetic and the rotations built from it. Each
 * angle overload computes its sine and cosine once and forwards to the SinCos overload. A caller
 * holding a precomputed or float32 sine and cosine therefore gets matrices from the same
 * arithmetic.
 */
#include "rotation.hpp"

#include <cmath>

namespace ornivet {

SinCos sin_cos(double angle) { return {std::sin(angle), std::cos(angle)}; }

Mat3 rotation_about_y(double angle) { return rotation_about_y(sin_cos(angle)); }

Mat3 rotation_about_y(const SinCos& angle)
{
    const double c = angle.cos;
    const double s = angle.sin;
    // Example: at an angle of pi/2 (c = 0, s = 1) the x axis (1, 0, 0) maps to (0, 0, -1).
    return {{{c, 0.0, s}, {0.0, 1.0, 0.0}, {-s, 0.0, c}}};
}

Mat3 roll_pitch_rotation(double roll, double pitch)
{
    return roll_pitch_rotation(sin_cos(roll), sin_cos(pitch));
}

Mat3 roll_pitch_rotation(const SinCos& roll, const SinCos& pitch)
{
    const double c = roll.cos;
    const double s = roll.sin;
    const Mat3 roll_matrix{{{1.0, 0.0, 0.0}, {0.0, c, -s}, {0.0, s, c}}};
    // Roll acts on the vector first, so its matrix stands on the right of the product.
    return rotation_about_y(pitch) * roll_matrix;
}

Vec3 operator*(const Mat3& m, const Vec3& v) { return {dot(m[0], v), dot(m[1], v), dot(m[2], v)}; }

Mat3 operator*(const Mat3& a, const Mat3& b)
{
    Mat3 product{};
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
            // The three products are summed left to right for each entry.
            product[row][column] =
                a[row][0] * b[0][column] + a[row][1] * b[1][column] + a[row][2] * b[2][column];
        }
    }
    return product;
}

Vec3 operator+(const Vec3& a, const Vec3& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }

Vec3 operator-(const Vec3& a, const Vec3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }

Vec3 cross(const Vec3& a, const Vec3& b)
{
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

double dot(const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

}  // namespace ornivet
