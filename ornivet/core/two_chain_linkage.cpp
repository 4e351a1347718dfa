/*
 * Solves the two-chain linkage in closed form, from platform attitude to actuator angles, rates
 * and torques. solve_inverse turns each chain's rod end by the platform rotation and finds its
 * crank angle with crank_angle. rate_map then builds the Jacobian from the platform angles and
 * those crank angles, and invert inverts it. Platform rates map forward through the Jacobian, and
 * platform torques through the transpose of its inverse. AnglePrecision::of supplies the platform
 * angles' sines and cosines, in float32 when asked.
 */
#include "two_chain_linkage.hpp"

#include <cmath>

#include "angles.hpp"

namespace ornivet {
namespace {

// Larger root of the chain's closure equation, as a crank angle.
bool crank_angle(const Chain& chain, const Vec3& rod_end, double offset_deg, double& angle)
{
    const Vec3 to_rod_end = rod_end - chain.pivot;
    const double a = to_rod_end[0];
    const double b = -to_rod_end[2];
    const double distance = std::sqrt(dot(to_rod_end, to_rod_end));
    const double bar = chain.crank_length;
    const double rod = chain.rod_length;
    const double c = (rod * rod - bar * bar - distance * distance) / (2 * bar);
    // Solving a·cos(t) + b·sin(t) = c for t: eliminating cos(t) leaves (a² + b²)s² − 2bc·s + (c² −
    // a²) = 0 in s = sin(t), and a negative discriminant means the rod cannot reach.
    const double discriminant = b * b * (c * c) - (a * a + b * b) * (c * c - a * a);
    if (discriminant < 0) {
        return false;
    }
    // The + root is the larger sine; asin then keeps the angle within [−π/2, π/2] before the
    // offset, given in degrees, is removed.
    const double sine = (b * c + std::sqrt(discriminant)) / (a * a + b * b);
    // A root outside [−1, 1] has no angle, so it is reported like a negative discriminant.
    if (sine > 1 || sine < -1) {
        return false;
    }
    angle = std::asin(sine) - deg2rad(offset_deg);
    return true;
}

}  // namespace

SinCos AnglePrecision::of(double angle, bool is_single) const
{
    // Double angles go through <cmath>; a single angle is first rounded to float so that its sine
    // and cosine come from that float, then widened back to double.
    if (!is_single) {
        return sin_cos(angle);
    }
    const float value = static_cast<float>(angle);
    float sine = 0;
    float cosine = 0;
    single(&value, 1, &sine, &cosine);
    return {sine, cosine};
}

bool invert(const RateMap& m, RateMap& inverse)
{
    // Partial pivoting: p is the row with the larger |first entry|, row 0 on a tie, and q is the
    // other row.
    const int p = std::fabs(m[1][0]) > std::fabs(m[0][0]) ? 1 : 0;
    const int q = 1 - p;
    if (m[p][0] == 0) {
        return false;
    }
    // Eliminating the first column from row q leaves pivot as the remaining diagonal entry; on
    // either exact zero inverse is left unwritten.
    const double factor = m[q][0] / m[p][0];
    const double pivot = m[q][1] - factor * m[p][1];
    if (pivot == 0) {
        return false;
    }
    // Columns of the inverse solve m x = e_p and m x = e_q.
    inverse[1][p] = -factor / pivot;
    inverse[0][p] = (1 - m[p][1] * inverse[1][p]) / m[p][0];
    // For the level neck's M = ((19/30, 1), (−19/30, 1)) the tie picks p = 0, factor = −1, pivot =
    // 2, and the inverse comes out ((15/19, −15/19), (1/2, 1/2)).
    inverse[1][q] = 1 / pivot;
    inverse[0][q] = -m[p][1] * inverse[1][q] / m[p][0];
    return true;
}

bool rate_map(const TwoChainLinkage& linkage, const SinCos& first_angle, const SinCos& second_angle,
              const std::array<SinCos, 2>& actuator_angles, RateMap& m)
{
    // The platform's angular velocity is first_rate·(cos second, 0, −sin second) + second_rate·(0,
    // 1, 0), the two axes the coefficients of each row use.
    const Mat3 rotation = roll_pitch_rotation(first_angle, second_angle);
    const double cos_second = second_angle.cos;
    const double sin_second = second_angle.sin;
    for (int k = 0; k < 2; ++k) {
        const Chain& chain = linkage.chains[k];
        const Vec3 rod_end = rotation * chain.rod_end;
        const Vec3 bar = rotation_about_y(actuator_angles[k]) * (chain.crank_end - chain.pivot);
        const Vec3 rod = rod_end - (chain.pivot + bar);
        // The crank end's speed along the rod per unit actuator rate is (y × bar)·rod, which
        // equals the y component of bar × rod.
        const double actuator_gain = cross(bar, rod)[1];
        // Zero when crank and rod are parallel in the x–z plane or the crank has no length; on
        // this return m may already hold chain 0's row.
        if (actuator_gain == 0) {
            return false;
        }
        const double reciprocal = 1 / actuator_gain;
        // The rod end's speed along the rod is ω·(rod_end × rod), so dividing by the gain gives
        // chain k's actuator rate per platform rate.
        const Vec3 moment = cross(rod_end, rod);
        m[k] = {reciprocal * (moment[0] * cos_second - moment[2] * sin_second),
                reciprocal * moment[1]};
    }
    return true;
}

InverseStatus solve_inverse(const TwoChainLinkage& linkage, const PlatformState& platform,
                            ActuatorState& actuators, const AnglePrecision& precision)
{
    // These sines and cosines feed both the rotation and rate_map, so the Jacobian sees the same
    // rounded angles as the closure.
    const SinCos first = precision.of(platform.first_angle, precision.platform[0]);
    const SinCos second = precision.of(platform.second_angle, precision.platform[1]);
    const Mat3 rotation = roll_pitch_rotation(first, second);
    for (int k = 0; k < 2; ++k) {
        const Chain& chain = linkage.chains[k];
        // A failure returns at once, so actuators.angle may hold chain 0's angle while rates and
        // torques stay unwritten.
        if (!crank_angle(chain, rotation * chain.rod_end, linkage.offset_deg, actuators.angle[k])) {
            return InverseStatus::unreachable;
        }
    }
    RateMap rates{};
    RateMap torque_map{};
    // The crank angles must be solved first because rate_map needs them.
    const std::array<SinCos, 2> cranks{sin_cos(actuators.angle[0]), sin_cos(actuators.angle[1])};
    if (!rate_map(linkage, first, second, cranks, rates) || !invert(rates, torque_map)) {
        return InverseStatus::singular;
    }
    for (int k = 0; k < 2; ++k) {
        // Torques use column k of the inverse, that is M^(−T) times the platform torques, so
        // actuator power (M·r)·(M^(−T)·τ) equals platform power r·τ.
        actuators.rate[k] = sum_of_products(rates[k][0], platform.first_rate, rates[k][1],
                                            platform.second_rate);
        actuators.torque[k] = sum_of_products(torque_map[0][k], platform.first_torque,
                                              torque_map[1][k], platform.second_torque);
    }
    return InverseStatus::ok;
}

}  // namespace ornivet
