#pragma once

#include <initializer_list>

#include "../core/two_chain_linkage.hpp"
#include "linkage_parameters.hpp"
#include "numpy_float32.hpp"
#include "pose_solver/solver_types.hpp"
#include "python.hpp"

namespace ornivet::binding {

// Module globals the operations look up by name at every call; the first five are compared
// with what the import bound to pick the native path.
enum class Global {
    np,
    asin,
    sqrt,
    single_radian_rotation_matrix,
    radian_to_rotation_matrix,
    ParallelAnkle,
    ParallelWrist,
    ParallelHead,
    PoseSolver,
    count
};

// Attributes the linkage constructors set and the operations read, and the network methods
// forward calls.
enum class Attribute {
    isLeft,
    initial_ra1,
    initial_ra2,
    initial_rb1,
    initial_rb2,
    initial_rc1,
    initial_rc2,
    length_bar1,
    length_bar2,
    length_rod1,
    length_rod2,
    initial_offset,
    left_fk_nnfit,
    right_fk_nnfit,
    fk_nnfit,
    count
};

// Everything one import binds that the functions need again at call time: the objects the
// module globals held when the body ran (compared at each call to pick the native path),
// numpy's types, the interned names and the pose solver's captured types. One per module
// object.
struct Context {
    PyObject_HEAD PyObject* builtins;
    PyObject* bound[static_cast<int>(Global::count)];
    PyObject* global_names[static_cast<int>(Global::count)];
    PyObject* attribute_names[static_cast<int>(Attribute::count)];
    PyObject* parameter_names[static_cast<int>(LinkageOperation::count)][6];
    PyObject* float64;
    PyObject* float32;
    PyObject* ndarray;
    PyObject* lin_alg_error;
    PyObject* method_type;
    PyObject* function_type;
    // Name -> Python function over the module namespace, for calls the native path does not
    // take; each gets this dictionary as its first argument, to reach the others.
    PyObject* fallbacks;
    // The pose solver's native path, once the module has bound PoseSolver.
    SolverTypes solver;
    PyObject* array;  // numpy.array
    // numpy's float32 sine and cosine when the native path may take float32 scalars, else
    // empty; they run the loops this module object found.
    SingleSinCos single_sin_cos;
    NumpyFloat32 float32_loops;
};

// New context for a module whose namespace already holds `np`; nullptr on error.
Context* create_context(PyObject* module_dict);

// Records what the module global now holds, once the body has bound it.
void remember_bound(Context& context, Global name, PyObject* value);

inline PyObject* attribute_name(const Context& context, Attribute attribute)
{
    return context.attribute_names[static_cast<int>(attribute)];
}

// The interned names of a linkage operation's six parameters after `self`.
inline PyObject* const* parameter_names(const Context& context, LinkageOperation operation)
{
    return context.parameter_names[static_cast<int>(operation)];
}

// The fallback implementation called `name`, a new reference; nullptr (with an error) when
// absent.
PyObject* fallback(Context& context, const char* name);

// Calls the fallback `name` with the fallbacks first, then the `count` arguments.
PyObject* call_fallback(Context& context, const char* name, PyObject* const* args,
                        Py_ssize_t count);

// Name lookup of a running function: the module namespace, then the builtins.
// Returns a new reference, held as Python holds a global across the calls it makes, or
// nullptr with NameError (or the lookup's error) set.
PyObject* lookup_global(Context& context, PyObject* globals, Global name);

// True when every listed global still holds what the import bound; false when one was
// rebound or removed (the caller then runs the fallback, which reports it), or on error.
bool globals_unchanged(Context& context, PyObject* globals, std::initializer_list<Global> names);

}  // namespace ornivet::binding
