#pragma once

#include <type_traits>

#include "../core/linkages.hpp"
#include "context.hpp"
#include "python.hpp"
#include "values.hpp"

namespace ornivet::binding {

// What the linkage operations read from an instance and hand back, shared by inverse and
// forward.

// Reads one geometry attribute, a number or a point, as the native path needs it: 1 read,
// 0 not a plain value (the fallback takes over), -1 error.
template <typename Value>
int read_attribute(Context& context, PyObject* self, Attribute attribute, Value& out)
{
    Ref value(PyObject_GetAttr(self, attribute_name(context, attribute)));
    if (!value) {
        return -1;
    }
    if constexpr (std::is_same_v<Value, double>) {
        return plain_real(context, value.get(), out);
    } else {
        return plain_vector(context, value.get(), out);
    }
}

// The six points, pivots after rod ends and crank ends last, with read_attribute's results.
int read_points(Context& context, PyObject* self, TwoChainLinkage& linkage);

// Truth value of `isLeft`: 1, 0, or -1 on error.
int is_left(Context& context, PyObject* self);

// The six values as a new tuple of numpy float64 scalars.
PyObject* result_tuple(const Context& context, const LinkageValues& values);

}  // namespace ornivet::binding
