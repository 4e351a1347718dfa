/*
 * Defines the four fitted forward networks, each pairing a weight table with its input and output
 * scalings, and evaluates one of them. Both actuator angles are mapped onto [-1, 1] and passed
 * through twenty hidden units of the form 2 / (exp(-2n) + 1) - 1. The units are summed into two
 * outputs with their biases, and each output is mapped back from [-1, 1] to a platform angle. The
 * caller picks float32 or double for each input's scaling; everything after the scaling runs in
 * double, in a fixed order.
 */
#include "forward_network.hpp"

#include <cmath>
#include <cstddef>

namespace ornivet {

// Each scaling is (offset, gain) over [offset, offset + 2 / gain]. For example, left ankle input 0
// covers about [-1.2256, -1.2256 + 1.9689] = [-1.2256, 0.7433].
const ForwardNetwork left_ankle_fk{&left_ankle_network,
                                   {{{-1.2256, 1.0158007811508}, {-1.2261, 1.01606397138764}}},
                                   {{{-0.43633, 2.29184332958999}, {-1.0472, 1.27323656735421}}}};
const ForwardNetwork right_ankle_fk{&right_ankle_network,
                                    {{{-1.2258, 1.01620852598953}, {-1.2259, 1.01565634251994}}},
                                    {{{-0.43633, 2.29184332958999}, {-1.0472, 1.27323656735421}}}};
const ForwardNetwork wrist_fk{&wrist_network,
                              {{{-1.2795, 0.701754385964912}, {-1.2795, 0.701705143498702}}},
                              {{{-0.61087, 1.63702291013563}, {-0.87266, 1.09135158436966}}}};
const ForwardNetwork head_fk{&head_network,
                             {{{-1.3516, 0.753068755177348}, {-1.3523, 0.752587017873942}}},
                             {{{-0.5236, 1.90985485103132}, {-0.87266, 1.14592166479499}}}};

namespace {

// An input mapped onto [-1, 1]; a single one in float32 throughout.
double scaled(double q, const Scaling& s, bool single)
{
    // The offset and gain are each rounded to float first, every step rounds to float, and the
    // float result is widened exactly on return.
    if (single) {
        return ((static_cast<float>(q) - static_cast<float>(s.offset)) *
                static_cast<float>(s.gain)) -
               1.0f;
    }
    // q = offset gives -1 and q = offset + 2 / gain gives 1.
    return ((q - s.offset) * s.gain) - 1;
}

}  // namespace

std::array<double, 2> evaluate(const ForwardNetwork& network, double q0, double q1,
                               std::array<bool, 2> single_scaling)
{
    const NetworkTables& t = *network.tables;
    const double x0 = scaled(q0, network.input[0], single_scaling[0]);
    const double x1 = scaled(q1, network.input[1], single_scaling[1]);
    std::array<double, 20> hidden{};
    for (std::size_t i = 0; i < hidden.size(); ++i) {
        // The two weighted inputs are summed before the bias is added; this grouping is what keeps
        // results equal to the loop form.
        const double n = t.a[i] + ((t.b_a[i] * x0) + (t.b_a[i + 20] * x1));
        // This is tanh(n) in closed form. n = 0 gives 2 / 2 - 1 = 0; for a large negative n, exp
        // overflows to infinity, 2 / inf is 0 and the unit gives -1.
        hidden[i] = (2 / (std::exp(-2 * n) + 1)) - 1;
    }
    std::array<double, 2> result{};
    for (std::size_t k = 0; k < result.size(); ++k) {
        double s = 0.0;
        // The sum starts at 0.0 and runs over the units in index order. c_a interleaves the
        // outputs, so output k reads entries k, k + 2, k + 4 and so on.
        for (std::size_t i = 0; i < hidden.size(); ++i) s = s + (t.c_a[k + 2 * i] * hidden[i]);
        // This undoes the output scaling: an output of -1 before it gives exactly offset, and +1
        // gives offset + 2 / gain.
        result[k] = (((t.xp1[k] + s) + 1) / network.output[k].gain) + network.output[k].offset;
    }
    return result;
}

}  // namespace ornivet
