#pragma once

#include <array>

#include "forward_network_tables.hpp"

namespace ornivet {

// Maps [offset, offset + 2 / gain] onto [-1, 1] and back.
struct Scaling {
    double offset;
    double gain;
};

// A fitted network from two actuator angles to two platform angles, radians.
struct ForwardNetwork {
    const NetworkTables* tables;
    std::array<Scaling, 2> input;
    std::array<Scaling, 2> output;
};

extern const ForwardNetwork left_ankle_fk;
extern const ForwardNetwork right_ankle_fk;
extern const ForwardNetwork wrist_fk;
extern const ForwardNetwork head_fk;

// Evaluates the network in its fixed grouping and order, so results match the
// loop form bit for bit apart from the exponential. An input marked single is a float32
// scaled in float32, each scaling constant rounded to a float first, as numpy does when
// Python numbers keep float32; the rest is double either way.
std::array<double, 2> evaluate(const ForwardNetwork& network, double q0, double q1,
                               std::array<bool, 2> single_scaling = {});

}  // namespace ornivet
