// The geometry a linkage object holds, read for the solver's direct path.
#pragma once

#include "../../core/two_chain_linkage.hpp"
#include "../context.hpp"

namespace ornivet::binding::solver {

// The points a linkage object holds, when each is a plain vector.
bool read_points(const Context& context, PyObject* linkage, TwoChainLinkage& geometry);

// The whole geometry, when every attribute is a plain value.
bool read_geometry(const Context& context, PyObject* linkage, TwoChainLinkage& geometry);

// Truth value of `isLeft`; -1 (error cleared) when it cannot be read.
int side_flag(const Context& context, PyObject* linkage);

}  // namespace ornivet::binding::solver
