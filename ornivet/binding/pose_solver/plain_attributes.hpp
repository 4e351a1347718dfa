#pragma once

#include "../context.hpp"

namespace ornivet::binding::solver {

// 1 when reading the solver's tables runs no caller code: no class of its type but `object`
// defines __getattribute__, __getattr__ or an attribute of a table's name, so each is read
// from the instance's dictionary. 0 otherwise, -1 on error.
int plain_attributes(const Context& context, PyObject* self);

}  // namespace ornivet::binding::solver
