// What the native solver compares against, captured once the module has bound PoseSolver.
#include "../pose_solver_native.hpp"

namespace ornivet::binding {
namespace {

using namespace solver;

// A null object gives null, so a chain of lookups stops at the first failure without testing each
// step.
PyObject* attribute_of(PyObject* object, const char* name)
{
    return object ? PyObject_GetAttrString(object, name) : nullptr;
}

}  // namespace

// Each lookup depends on the one before it, and -1 is returned with the first error still set. All
// seven values are captured before any slot changes, so a failure leaves every earlier value in
// place.
int capture_solver_types(Context& context, PyObject* globals)
{
    SolverTypes& types = context.solver;
    Ref np(lookup_global(context, globals, Global::np));
    Ref solver(np ? lookup_global(context, globals, Global::PoseSolver) : nullptr);
    Ref dtype(solver ? attribute_of(np.get(), "dtype") : nullptr);
    Ref float32(attribute_of(dtype ? np.get() : nullptr, "float32"));
    Ref float64(attribute_of(float32 ? np.get() : nullptr, "float64"));
    if (!float64) {
        return -1;
    }
    Ref captured[] = {
        Ref(new_ref(float32.get())),
        Ref(new_ref(float64.get())),
        Ref(PyObject_CallFunctionObjArgs(dtype.get(), float32.get(), nullptr)),
        Ref(PyObject_CallFunctionObjArgs(dtype.get(), float64.get(), nullptr)),
        Ref(attribute_of(np.get(), "empty")),
        Ref(attribute_of(solver.get(), spelling(Name::calculate_ankle))),
        Ref(attribute_of(solver.get(), spelling(Name::calculate_wrist))),
    };
    PyObject** slots[] = {&types.float32,
                          &types.float64,
                          &types.float32_dtype,
                          &types.float64_dtype,
                          &types.empty,
                          &types.ankle_inverse_method,
                          &types.wrist_inverse_method};
    static_assert(sizeof(captured) / sizeof(captured[0]) == sizeof(slots) / sizeof(slots[0]));
    for (const Ref& value : captured) {
        if (!value) {
            return -1;
        }
    }
    // Each new reference is stored before the old one is released, so a slot never points at a
    // released object.
    for (std::size_t i = 0; i < sizeof(slots) / sizeof(slots[0]); ++i) {
        PyObject* old = *slots[i];
        *slots[i] = captured[i].release();
        Py_XDECREF(old);
    }
    return 0;
}

}  // namespace ornivet::binding
