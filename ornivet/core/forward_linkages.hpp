#pragma once

#include "forward_network.hpp"
#include "linkages.hpp"
#include "two_chain_forward.hpp"

namespace ornivet {

// Actuator values in degrees (rates in degrees per unit of time) in each forward operation's
// parameter order; results are the platform's two angles, two rates and two torques.

// (upper, lower, upper rate, lower rate, upper torque, lower torque) -> (pitch, roll, pitch
// rate, roll rate, pitch torque, roll torque); the left ankle's chain 1 is its upper actuator,
// the right ankle's its lower one, each side with its own network.
ForwardStatus ankle_forward(const TwoChainLinkage& linkage, bool is_left,
                            const LinkageValues& actuators, LinkageValues& platform,
                            const SingleValues& single = {});

// (upper, lower, ...) with chain 1 the lower actuator negated as -1 * value (a float32 value
// widens to double unless Python numbers keep float32) -> (roll, -pitch, roll rate,
// -pitch rate, roll torque, -pitch torque) for a left wrist, all negated for a right one.
ForwardStatus wrist_forward(const TwoChainLinkage& linkage, bool is_left,
                            const LinkageValues& actuators, LinkageValues& platform,
                            const SingleValues& single = {});

// The values the neck's inverse returns, (-q1, q2, -dq1, dq2, -t1, t2) -> (pitch, roll, pitch
// rate, roll rate, pitch torque, roll torque), unsigned; chain 1's angle and rate are negated
// after deg2rad, so a float32 value stays float32.
ForwardStatus neck_forward(const TwoChainLinkage& linkage, const LinkageValues& actuators,
                           LinkageValues& platform, const SingleValues& single = {});

// A right wrist's result from a left one's: every value negated.
void wrist_side(LinkageValues& platform, bool is_left);

}  // namespace ornivet
