#pragma once

#include "../core/linkages.hpp"
#include "context.hpp"
#include "native.hpp"
#include "python.hpp"

namespace ornivet::binding {

// The one reader of a linkage object's geometry, for the linkages' own operations and the
// pose solver alike. Each reads the attributes in the order the Python steps first read
// them: done, declined (a value is not plain, so the Python steps run), or failed (an
// attribute could not be read).

// The six points, rod ends, pivots, then crank ends: what forward reads.
Native read_points(Context& context, PyObject* self, TwoChainLinkage& linkage);

// The points, then the lengths and the offset: what inverse reads.
Native read_linkage(Context& context, PyObject* self, TwoChainLinkage& linkage);

// The truth value of `isLeft` (done or failed).
Native read_side(Context& context, PyObject* self, bool& left);

// The six values as a new tuple of numpy float64 scalars.
PyObject* result_tuple(const Context& context, const LinkageValues& values);

}  // namespace ornivet::binding
