#pragma once

#include <array>

#include "two_chain_linkage.hpp"

namespace ornivet {

enum class Side { left, right };

// Reference geometries of the robot's linkages (chain 1 on +y, chain 2 on -y).
TwoChainLinkage ankle_linkage(Side side);
TwoChainLinkage wrist_linkage();
TwoChainLinkage neck_linkage();

// Platform values in degrees (rates in degrees per unit of time), in each operation's
// parameter order; results are two actuator angles, two rates and two torques.
using LinkageValues = std::array<double, 6>;

// Which of the six values are float32 scalars (each exactly a float), and the float32 sine
// and cosine for the angles that stay float32; by default all six are doubles. Results are
// doubles either way.
struct SingleValues {
    SingleSinCos sin_cos{};
    std::array<bool, 6> value{};
};

// (pitch, roll, pitch rate, roll rate, pitch torque, roll torque) -> upper actuator first.
InverseStatus ankle_inverse(const TwoChainLinkage& linkage, bool is_left,
                            const LinkageValues& platform, LinkageValues& actuators,
                            const SingleValues& single = {});

// The same with chain 1 first, and the reordering that puts the upper actuator first (chain 1
// on a left ankle, chain 2 on a right one).
InverseStatus ankle_inverse_by_chain(const TwoChainLinkage& linkage, const LinkageValues& platform,
                                     LinkageValues& actuators, const SingleValues& single = {});
void ankle_upper_first(LinkageValues& actuators, bool is_left);

// (roll, pitch, roll rate, pitch rate, roll torque, pitch torque) -> chain 2, then chain 1
// negated; a left wrist negates its pitch quantities, a right one its roll quantities, as
// -1 * value, which widens a float32 value to double unless Python numbers keep float32.
InverseStatus wrist_inverse(const TwoChainLinkage& linkage, bool is_left,
                            const LinkageValues& platform, LinkageValues& actuators,
                            const SingleValues& single = {});

// (pitch, roll, pitch rate, roll rate, pitch torque, roll torque) -> chain 1 negated, chain 2.
InverseStatus neck_inverse(const TwoChainLinkage& linkage, const LinkageValues& platform,
                           LinkageValues& actuators, const SingleValues& single = {});

}  // namespace ornivet
