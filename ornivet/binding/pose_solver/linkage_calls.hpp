// The solver's calls of a linkage's operation as the Python steps make them, for the slots
// whose linkage does not run the module's own native attempt.
#pragma once

#include "../context.hpp"
#include "../native.hpp"
#include "../python.hpp"

namespace ornivet::binding::solver {

// Calls `method` with the keywords and values given (by position when `keyword_count` is 0:
// the first two values) and unpacks six results.
Native call_linkage(PyObject* method, PyObject* const* keywords, PyObject* const* values,
                    Py_ssize_t keyword_count, Ref* results);

// True when `attribute` of `object` reaches `original`: not shadowed on the instance, and the
// class attribute is the function the module made.
bool own_method(const Context& context, PyObject* object, PyObject* attribute, PyObject* original);

}  // namespace ornivet::binding::solver
