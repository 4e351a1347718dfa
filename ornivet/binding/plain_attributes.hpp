#pragma once

#include <cstddef>

#include "context.hpp"

namespace ornivet::binding {

// True when attribute reads of `self` take Python's generic path: no __getattribute__ or
// __getattr__ of a subclass.
bool generic_attributes(PyObject* self);

// 1 when reading `names` from `self` runs no caller code: its attribute reads take the generic
// path and no class of its type but `object` defines one of the names, so each is read from
// the instance's dictionary. 0 otherwise, -1 on error.
int plain_attributes(const Context& context, PyObject* self, PyObject* const* names,
                     std::size_t count);

}  // namespace ornivet::binding
