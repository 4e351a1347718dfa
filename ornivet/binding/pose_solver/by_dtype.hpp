#pragma once

#include "elements.hpp"

namespace ornivet::binding::solver {

// float or double, by the solver's `dtype`; declined for any other, and when it cannot be
// read (its error cleared: callers read plain attributes only).
template <template <typename> class Body, typename... Args>
Native by_dtype(const Context& context, const SolverTypes& types, PyObject* self, Args&&... args)
{
    Ref dtype;
    if (!attribute(context, self, Name::dtype, dtype)) {
        PyErr_Clear();
        return Native::declined;
    }
    if (dtype.get() == types.float32 || dtype.get() == types.float32_dtype) {
        return Body<float>::run(dtype.get(), args...);
    }
    if (dtype.get() == types.float64 || dtype.get() == types.float64_dtype) {
        return Body<double>::run(dtype.get(), args...);
    }
    return Native::declined;
}

}  // namespace ornivet::binding::solver
