#pragma once

#include "forward_network.hpp"
#include "two_chain_linkage.hpp"

namespace ornivet {

enum class ForwardStatus {
    ok,
    singular,  // a crank along its rod, or the rate map cannot be inverted
};

// The platform angles from the network at the actuator angles, then the platform rates and
// torques through the linkage's Jacobian at that pose: actuator rates = M * platform rates,
// platform torques = M^T * actuator torques.
// Only the actuator angles of `precision` count: the network's angles are doubles.
ForwardStatus solve_forward(const ForwardNetwork& network, const TwoChainLinkage& linkage,
                            const ActuatorState& actuators, PlatformState& platform,
                            const AnglePrecision& precision = {});

}  // namespace ornivet
