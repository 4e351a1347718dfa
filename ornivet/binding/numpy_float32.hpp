#pragma once

#include "../core/two_chain_linkage.hpp"
#include "python.hpp"

namespace ornivet::binding {

using InnerLoop = void (*)(char** args, const Py_ssize_t* dimensions, const Py_ssize_t* steps,
                           void* data);

// One of numpy's inner loops with its data.
struct Float32Loop {
    InnerLoop function = nullptr;
    void* data = nullptr;
};

// The float32 sine and cosine loops one module object found at its import.
struct NumpyFloat32 {
    Float32Loop sin;
    Float32Loop cos;
};

// numpy's own float32 sine and cosine: the 'f->f' inner loops of the ufuncs `np.sin` and
// `np.cos`, taken into `loops` only once the ufuncs are named so, their leading members agree
// with what Python reports of them, the loops agree with calls of the ufuncs on a set of
// values, and numpy's float32 deg2rad is the one product the core takes. Empty when any of
// that fails: float32 values then take the Python steps. The result refers to `loops`, which
// must outlive it. Clears any error it meets.
SingleSinCos numpy_float32_sin_cos(PyObject* np, NumpyFloat32& loops);

}  // namespace ornivet::binding
