#pragma once

#include <array>

namespace ornivet {

using Vec3 = std::array<double, 3>;
// Row-major 3x3 matrix acting on column vectors.
using Mat3 = std::array<Vec3, 3>;

// Sine and cosine of one angle.
struct SinCos {
    double sin;
    double cos;
};

SinCos sin_cos(double angle);

// Right-handed rotation about the y axis by `angle` radians.
Mat3 rotation_about_y(double angle);
Mat3 rotation_about_y(const SinCos& angle);

// Rotation by `roll` about x followed by `pitch` about the fixed y axis: Ry(pitch) * Rx(roll).
Mat3 roll_pitch_rotation(double roll, double pitch);
Mat3 roll_pitch_rotation(const SinCos& roll, const SinCos& pitch);

Vec3 operator*(const Mat3& m, const Vec3& v);
Mat3 operator*(const Mat3& a, const Mat3& b);
Vec3 operator+(const Vec3& a, const Vec3& b);
Vec3 operator-(const Vec3& a, const Vec3& b);
Vec3 cross(const Vec3& a, const Vec3& b);
double dot(const Vec3& a, const Vec3& b);

}  // namespace ornivet
