#pragma once

#include "../python.hpp"
#include "names.hpp"

namespace ornivet::binding {

// What the native pose solver compares against at each call, captured when the class is
// made (nullptr before): numpy's element types and the solver's own calculation methods.
struct SolverTypes {
    PyObject* float32;
    PyObject* float64;
    PyObject* float32_dtype;
    PyObject* float64_dtype;
    PyObject* empty;  // numpy.empty
    PyObject* ankle_inverse_method;
    PyObject* wrist_inverse_method;
    // The attribute names and keywords it uses, interned when the module is made.
    PyObject* names[static_cast<int>(solver::Name::count)];
};

}  // namespace ornivet::binding
