/*
 * Applies one Operator to two Python objects through the matching number-protocol call, giving a
 * new reference or nullptr with an error set.
 */
#include "chain.hpp"

namespace ornivet::binding::solver {

PyObject* python_operation(Operator op, PyObject* left, PyObject* right)
{
    switch (op) {
        case Operator::add:
            return PyNumber_Add(left, right);
        case Operator::subtract:
            return PyNumber_Subtract(left, right);
        case Operator::multiply:
            return PyNumber_Multiply(left, right);
        case Operator::divide:
            break;
    }
    return PyNumber_TrueDivide(left, right);
}

}  // namespace ornivet::binding::solver
