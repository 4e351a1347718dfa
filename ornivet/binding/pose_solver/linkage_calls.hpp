// The solver's linkage slots: each linkage's own operation called as the Python steps call
// it, or, when it is the module's own, its native attempt directly.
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
