// The solver's linkage slots: each linkage's own operation called as the Python steps call
// it, or its native arithmetic directly when the object runs the module's own.
#pragma once

#include "../../core/linkages.hpp"
#include "../function.hpp"
#include "../pose_solver_native.hpp"

namespace ornivet::binding::solver {

// Calls `method` with the keywords and values given (by position when `keyword_count` is 0:
// the first two values) and unpacks six results.
Native call_linkage(PyObject* method, PyObject* const* keywords, PyObject* const* values,
                    Py_ssize_t keyword_count, Ref* results);

// True when `attribute` of `object` reaches `original`: not shadowed on the instance, and the
// class attribute is the function the module made.
bool own_method(const Context& context, PyObject* object, PyObject* attribute, PyObject* original);

enum class LinkageKind { ankle, wrist, head };

// The module's own forward on a linkage object whose forward and fitted network are the
// module's own, as its forward computes it for float64 values or, with `single`, for float32
// ones; false when it would not take its native path, the pose is singular or numpy would
// warn (its own call then reports that).
bool direct_forward(Context& context, PyObject* linkage, LinkageKind kind,
                    const LinkageValues& actuators, const SingleValues& single,
                    LinkageValues& platform);

// The module's own closed form on a linkage object of the module's own class with its own
// inverse, as its inverse computes it for float64 pitch and roll or, with `single`, float32
// ones; false when it would not take its native path, the pose fails or numpy would warn (its
// own call then reports that).
bool direct_inverse(const Context& context, const SolverTypes& types, PyObject* linkage,
                    LinkageKind kind, double pitch, double roll, const SingleValues& single,
                    double& first, double& second);

}  // namespace ornivet::binding::solver
