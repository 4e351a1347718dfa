#pragma once

#include <array>
#include <cstddef>

#include "rotation.hpp"

namespace ornivet {

// One crank-and-rod chain: the crank turns about an axis parallel to y through `pivot`.
struct Chain {
    Vec3 pivot;
    Vec3 crank_end;  // at actuator angle 0
    Vec3 rod_end;    // on the platform, platform at pitch 0 and roll 0
    double crank_length;
    double rod_length;
};

// Two chains between a fixed base and a platform turning about the origin.
struct TwoChainLinkage {
    std::array<Chain, 2> chains;
    double offset_deg;  // subtracted from both actuator angles
};

// Platform attitude as the two angles of roll_pitch_rotation(first, second), in radians,
// with the rates of those angles and the torques that belong to them.
struct PlatformState {
    double first_angle;
    double second_angle;
    double first_rate;
    double second_rate;
    double first_torque;
    double second_torque;
};

// Angles (radians), rates and torques of the actuators of chain 1 and chain 2.
struct ActuatorState {
    std::array<double, 2> angle;
    std::array<double, 2> rate;
    std::array<double, 2> torque;
};

enum class InverseStatus {
    ok,
    unreachable,  // a rod cannot reach its platform point
    singular,     // the Jacobian mapping rates cannot be inverted
};

// `count` sines and cosines of float angles, bit for bit as the float32 arithmetic the results
// must match computes them: `compute` with the `state` it was found with. Empty by default.
// That arithmetic either widens a float32 value to double when the other operand is a Python
// number (numpy 1) or keeps it in float32, the number rounded to a float first (numpy 2).
struct SingleSinCos {
    void (*compute)(const void* state, const float* angles, std::size_t count, float* sines,
                    float* cosines) = nullptr;
    const void* state = nullptr;
    bool python_numbers_keep = false;

    explicit operator bool() const { return compute != nullptr; }
    void operator()(const float* angles, std::size_t count, float* sines, float* cosines) const
    {
        compute(state, angles, count, sines, cosines);
    }
};

// Which angles are held in float32: each is then exactly a float, and its sine and cosine are
// float32 values from `single`. By default every angle is a double, through <cmath>.
struct AnglePrecision {
    SingleSinCos single{};
    std::array<bool, 2> platform{};  // first and second angle of a PlatformState
    std::array<bool, 2> actuator{};  // the two actuator angles of an ActuatorState

    SinCos of(double angle, bool is_single) const;
};

// Actuator rates per platform rate: row k maps (first rate, second rate) to chain k's rate.
using RateMap = std::array<std::array<double, 2>, 2>;

// The Jacobian of both chains at a pose and actuator angles, given by their sines and
// cosines: each rod keeps its length, so its component of the rod end's velocity equals that
// of the crank end's. False when a crank lies along its rod.
bool rate_map(const TwoChainLinkage& linkage, const SinCos& first_angle, const SinCos& second_angle,
              const std::array<SinCos, 2>& actuator_angles, RateMap& m);

// a * x + b * y summed from +0, as numpy's matrix-vector products sum: zero products give +0.
inline double sum_of_products(double a, double x, double b, double y)
{
    return 0.0 + a * x + b * y;
}

// Inverse by LU with partial pivoting; false when a pivot is exactly zero.
bool invert(const RateMap& m, RateMap& inverse);

// Closed-form inverse: each crank angle puts its crank end at the rod length from the turned
// rod end; rates map through the Jacobian, torques through its inverse transpose.
// Only the platform angles of `precision` count: the actuator angles it finds are doubles.
InverseStatus solve_inverse(const TwoChainLinkage& linkage, const PlatformState& platform,
                            ActuatorState& actuators, const AnglePrecision& precision = {});

}  // namespace ornivet
