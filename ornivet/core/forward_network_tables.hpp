#pragma once

#include <array>

namespace ornivet {

// Weights of one 2-20-2 forward network, in the layout of its loop form.
struct NetworkTables {
    std::array<double, 40> b_a;  // unit i's weight on input 0 at i, on input 1 at i + 20
    std::array<double, 40> c_a;  // unit i's weight in output k at k + 2i
    std::array<double, 20> a;    // hidden-unit biases
    std::array<double, 2> xp1;   // output biases
};

// Fitted by tools/fit_forward_networks.py.
extern const NetworkTables left_ankle_network;
extern const NetworkTables right_ankle_network;
extern const NetworkTables wrist_network;
extern const NetworkTables head_network;

}  // namespace ornivet
