// What the native solver compares against, captured once the module has bound PoseSolver.
#include "pose_solver/names.hpp"
#include "pose_solver_native.hpp"

namespace ornivet::binding {
namespace {

using namespace solver;

PyObject* attribute_of(PyObject* object, const char* name)
{
    return object ? PyObject_GetAttrString(object, name) : nullptr;
}

}  // namespace

int capture_solver_types(PyObject* globals, SolverTypes& types)
{
    if (intern_names() < 0) {
        return -1;
    }
    PyObject* np = PyDict_GetItemString(globals, "np");
    PyObject* solver = PyDict_GetItemString(globals, "PoseSolver");
    PyObject* ankle = PyDict_GetItemString(globals, "ParallelAnkle");
    PyObject* wrist = PyDict_GetItemString(globals, "ParallelWrist");
    PyObject* head = PyDict_GetItemString(globals, "ParallelHead");
    if (np == nullptr || solver == nullptr || ankle == nullptr || wrist == nullptr ||
        head == nullptr) {
        PyErr_SetString(PyExc_SystemError, "PoseSolver captured before the module bound it");
        return -1;
    }
    Ref dtype(attribute_of(np, "dtype"));
    SolverTypes captured{};
    captured.globals = new_ref(globals);
    captured.float32 = attribute_of(np, "float32");
    captured.float64 = attribute_of(np, "float64");
    captured.float32_dtype = dtype && captured.float32 ? PyObject_CallFunctionObjArgs(
                                                             dtype.get(), captured.float32, nullptr)
                                                       : nullptr;
    captured.float64_dtype = dtype && captured.float64 ? PyObject_CallFunctionObjArgs(
                                                             dtype.get(), captured.float64, nullptr)
                                                       : nullptr;
    captured.empty = attribute_of(np, "empty");
    captured.ankle_inverse_method = attribute_of(solver, spelling(Name::calculate_ankle));
    captured.wrist_inverse_method = attribute_of(solver, spelling(Name::calculate_wrist));
    captured.ankle_class = new_ref(ankle);
    captured.wrist_class = new_ref(wrist);
    captured.head_class = new_ref(head);
    captured.ankle_inverse = attribute_of(ankle, "inverse");
    captured.wrist_inverse = attribute_of(wrist, "inverse");
    captured.head_inverse = attribute_of(head, "inverse");
    if (!captured.float32_dtype || !captured.float64_dtype || !captured.empty ||
        !captured.ankle_inverse_method || !captured.wrist_inverse_method ||
        !captured.ankle_inverse || !captured.wrist_inverse || !captured.head_inverse) {
        return -1;
    }
    // What an earlier import of the module captured stays alive with its objects.
    types = captured;
    return 0;
}

}  // namespace ornivet::binding
