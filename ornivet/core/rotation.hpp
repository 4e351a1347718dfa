#pragma once

#include <array>

namespace ornivet {

using Vec3 = std::array<double, 3>;
// Row-major 3x3 matrix acting on column vectors.
using Mat3 = std::array<Vec3, 3>;

// Right-handed rotation about the y axis by `angle` radians.
Mat3 rotation_about_y(double angle);

// Rotation by `roll` about x followed by `pitch` about the fixed y axis: Ry(pitch) * Rx(roll).
Mat3 roll_pitch_rotation(double roll, double pitch);

Vec3 operator*(const Mat3& m, const Vec3& v);
Mat3 operator*(const Mat3& a, const Mat3& b);
Vec3 operator+(const Vec3& a, const Vec3& b);
Vec3 operator-(const Vec3& a, const Vec3& b);
Vec3 cross(const Vec3& a, const Vec3& b);
double dot(const Vec3& a, const Vec3& b);

}  // namespace ornivet
