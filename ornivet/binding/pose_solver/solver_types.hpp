#pragma once

#include "../python.hpp"
#include "names.hpp"

namespace ornivet::binding {

// What the native pose solver compares against at each call, captured when the class is
// made (nullptr before): numpy's element types and the module's own linkage classes and solver
// methods.
struct SolverTypes {
    PyObject* float32;
    PyObject* float64;
    PyObject* float32_dtype;
    PyObject* float64_dtype;
    PyObject* empty;  // numpy.empty
    PyObject* ankle_inverse_method;
    PyObject* wrist_inverse_method;
    // The linkage classes and their inverse functions, as the module made them.
    PyObject* ankle_class;
    PyObject* wrist_class;
    PyObject* head_class;
    PyObject* ankle_inverse;
    PyObject* wrist_inverse;
    PyObject* head_inverse;
    // The attribute names and keywords it uses, interned when the module is made.
    PyObject* names[static_cast<int>(solver::Name::count)];
};

}  // namespace ornivet::binding
