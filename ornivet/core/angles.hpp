#pragma once

namespace ornivet {

constexpr double pi = 3.141592653589793238462643383279502884;

// Same products as numpy's deg2rad and rad2deg.
constexpr double deg2rad(double degrees) { return degrees * (pi / 180.0); }

constexpr double rad2deg(double radians) { return radians * (180.0 / pi); }

}  // namespace ornivet
