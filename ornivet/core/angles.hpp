#pragma once

namespace ornivet {

constexpr double pi = 3.141592653589793238462643383279502884;

// Same products as numpy's deg2rad and rad2deg.
constexpr double deg2rad(double degrees) { return degrees * (pi / 180.0); }

constexpr double rad2deg(double radians) { return radians * (180.0 / pi); }

// numpy's deg2rad of a float32 value: one float product with the float nearest pi / 180.
constexpr float single_deg2rad_factor = static_cast<float>(pi / 180.0);

// deg2rad in the precision numpy holds the value in; a float32 result is widened exactly.
constexpr double deg2rad(double degrees, bool single)
{
    return single ? static_cast<double>(static_cast<float>(degrees) * single_deg2rad_factor)
                  : deg2rad(degrees);
}

}  // namespace ornivet
