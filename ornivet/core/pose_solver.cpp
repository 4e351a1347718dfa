// Compiled with -ffp-contract=off: every operation rounds to T on its own,
// as numpy's element-wise arithmetic does.
#include "pose_solver.hpp"

#include "exact_remainder.hpp"

namespace ornivet {

template <typename T>
T encoder_initial_pose(T poweron, T calibration, T direction, T reduction_ratio)
{
    // Example: poweron 190 and calibration 0 give shifted 370, a remainder of 10 and a wrapped
    // value of -170.
    const T shifted = (poweron - calibration) + T(180);
    // Floor remainder carrying the divisor's sign; a zero remainder is +0.
    T remainder = exact_remainder(shifted, T(360));
    if (remainder != T(0)) {
        if (remainder < T(0)) remainder = remainder + T(360);
    } else {
        // This replaces a -0 remainder with +0, so the wrap gives exactly -180 for a zero
        // remainder.
        remainder = T(0);
    }
    const T wrapped = remainder - T(180);
    // The multiplication comes before the division, and each rounds to T on its own.
    return wrapped * direction / reduction_ratio;
}

template <typename T>
T joint_initial_pose(T encoder_initial_pose, T current_position, T kinematic_ratio, T direction)
{
    // Example: encoder pose 10, current position 40, kinematic ratio 2 and direction 1 give scaled
    // 20 and a result of -(10 - 20) = 10.
    const T scaled = current_position / kinematic_ratio * direction;
    return T(-1) * (encoder_initial_pose - scaled);
}

template <typename Left, typename Right>
void elementwise(Operator op, const Left* left, const Right* right,
                 std::common_type_t<Left, Right>* out, std::size_t size)
{
    using Wide = std::common_type_t<Left, Right>;
    switch (op) {
        case Operator::add:
            for (std::size_t i = 0; i < size; ++i) out[i] = Wide(left[i]) + Wide(right[i]);
            break;
        case Operator::subtract:
            for (std::size_t i = 0; i < size; ++i) out[i] = Wide(left[i]) - Wide(right[i]);
            break;
        case Operator::multiply:
            for (std::size_t i = 0; i < size; ++i) out[i] = Wide(left[i]) * Wide(right[i]);
            break;
        case Operator::divide:
            for (std::size_t i = 0; i < size; ++i) out[i] = Wide(left[i]) / Wide(right[i]);
            break;
    }
}

// Instantiates, for each T, the two pose functions and elementwise with a float or a double left
// operand and a T right operand. That covers a float output for float with float, and a double
// output for every other pairing.
#define ORNIVET_POSE_SOLVER_INSTANCES(T)                                             \
    template T encoder_initial_pose<T>(T, T, T, T);                                  \
    template T joint_initial_pose<T>(T, T, T, T);                                    \
    template void elementwise<float, T>(Operator, const float*, const T*,            \
                                        std::common_type_t<float, T>*, std::size_t); \
    template void elementwise<double, T>(Operator, const double*, const T*, double*, std::size_t);

ORNIVET_POSE_SOLVER_INSTANCES(float)
ORNIVET_POSE_SOLVER_INSTANCES(double)

}  // namespace ornivet
