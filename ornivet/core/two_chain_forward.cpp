/*
 * Solves the platform state from the actuator state. The fitted network gives the two platform
 * angles, and the rate map is built at those angles and at the crank angles. Its inverse turns
 * actuator rates into platform rates, and its transpose turns actuator torques into platform
 * torques. A failed map or a failed inversion reports singular and leaves platform unwritten.
 */
#include "two_chain_forward.hpp"

#include <cmath>

namespace ornivet {

ForwardStatus solve_forward(const ForwardNetwork& network, const TwoChainLinkage& linkage,
                            const ActuatorState& actuators, PlatformState& platform,
                            const AnglePrecision& precision)
{
    const bool keep = precision.single.python_numbers_keep;
    // An input is scaled in float32 only when Python numbers keep float32 and that actuator is
    // flagged.
    const std::array<double, 2> angles =
        evaluate(network, actuators.angle[0], actuators.angle[1],
                 {keep && precision.actuator[0], keep && precision.actuator[1]});
    RateMap m{};
    // The crank sines and cosines follow each actuator's flag alone, whether or not Python numbers
    // keep float32.
    const std::array<SinCos, 2> cranks{precision.of(actuators.angle[0], precision.actuator[0]),
                                       precision.of(actuators.angle[1], precision.actuator[1])};
    if (!rate_map(linkage, sin_cos(angles[0]), sin_cos(angles[1]), cranks, m)) {
        return ForwardStatus::singular;
    }
    RateMap inverse{};
    if (!invert(m, inverse)) {
        return ForwardStatus::singular;
    }
    // Nothing is written to platform until both checks have passed.
    platform.first_angle = angles[0];
    platform.second_angle = angles[1];
    const auto& rate = actuators.rate;
    const auto& torque = actuators.torque;
    platform.first_rate = sum_of_products(inverse[0][0], rate[0], inverse[0][1], rate[1]);
    platform.second_rate = sum_of_products(inverse[1][0], rate[0], inverse[1][1], rate[1]);
    platform.first_torque = sum_of_products(m[0][0], torque[0], m[1][0], torque[1]);
    platform.second_torque = sum_of_products(m[0][1], torque[0], m[1][1], torque[1]);
    return ForwardStatus::ok;
}

}  // namespace ornivet
