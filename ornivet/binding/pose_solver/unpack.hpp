#pragma once

#include "../python.hpp"

namespace ornivet::binding::solver {

// Python's unpacking into exactly `count` names: a tuple or list by index, anything else
// iterated; -1 with ValueError for another number of values, TypeError for a non-iterable.
int unpack(PyObject* value, Py_ssize_t count, Ref* items);

}  // namespace ornivet::binding::solver
