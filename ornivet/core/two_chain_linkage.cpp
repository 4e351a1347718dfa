#include "two_chain_linkage.hpp"

#include <cmath>

#include "angles.hpp"

namespace ornivet {
namespace {

using Mat2 = std::array<std::array<double, 2>, 2>;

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
    const double discriminant = b * b * (c * c) - (a * a + b * b) * (c * c - a * a);
    if (discriminant < 0) {
        return false;
    }
    const double sine = (b * c + std::sqrt(discriminant)) / (a * a + b * b);
    if (sine > 1 || sine < -1) {
        return false;
    }
    angle = std::asin(sine) - deg2rad(offset_deg);
    return true;
}

// Inverse by LU with partial pivoting; false when a pivot is exactly zero.
bool invert(const Mat2& m, Mat2& inverse)
{
    const int p = std::fabs(m[1][0]) > std::fabs(m[0][0]) ? 1 : 0;
    const int q = 1 - p;
    if (m[p][0] == 0) {
        return false;
    }
    const double factor = m[q][0] / m[p][0];
    const double pivot = m[q][1] - factor * m[p][1];
    if (pivot == 0) {
        return false;
    }
    // Columns of the inverse solve m x = e_p and m x = e_q.
    inverse[1][p] = -factor / pivot;
    inverse[0][p] = (1 - m[p][1] * inverse[1][p]) / m[p][0];
    inverse[1][q] = 1 / pivot;
    inverse[0][q] = -m[p][1] * inverse[1][q] / m[p][0];
    return true;
}

}  // namespace

InverseStatus solve_inverse(const TwoChainLinkage& linkage, const PlatformState& platform,
                            ActuatorState& actuators)
{
    const Mat3 rotation = roll_pitch_rotation(platform.first_angle, platform.second_angle);
    const double cos_second = std::cos(platform.second_angle);
    const double sin_second = std::sin(platform.second_angle);
    std::array<Vec3, 2> moments;
    std::array<double, 2> actuator_gains;
    for (int k = 0; k < 2; ++k) {
        const Chain& chain = linkage.chains[k];
        const Vec3 rod_end = rotation * chain.rod_end;
        double& angle = actuators.angle[k];
        if (!crank_angle(chain, rod_end, linkage.offset_deg, angle)) {
            return InverseStatus::unreachable;
        }
        const Vec3 bar = rotation_about_y(angle) * (chain.crank_end - chain.pivot);
        const Vec3 rod = rod_end - (chain.pivot + bar);
        moments[k] = cross(rod_end, rod);
        actuator_gains[k] = cross(bar, rod)[1];
    }
    Mat2 rate_map{};
    for (int k = 0; k < 2; ++k) {
        if (actuator_gains[k] == 0) {
            return InverseStatus::singular;
        }
        const double reciprocal = 1 / actuator_gains[k];
        const Vec3& moment = moments[k];
        rate_map[k] = {reciprocal * (moment[0] * cos_second - moment[2] * sin_second),
                       reciprocal * moment[1]};
    }
    Mat2 torque_map{};
    if (!invert(rate_map, torque_map)) {
        return InverseStatus::singular;
    }
    for (int k = 0; k < 2; ++k) {
        actuators.rate[k] =
            rate_map[k][0] * platform.first_rate + rate_map[k][1] * platform.second_rate;
        actuators.torque[k] =
            torque_map[0][k] * platform.first_torque + torque_map[1][k] * platform.second_torque;
    }
    return InverseStatus::ok;
}

}  // namespace ornivet
