#pragma once

#include "../core/two_chain_linkage.hpp"
#include "python.hpp"

namespace ornivet::binding {

// numpy's own float32 sine and cosine: the 'f->f' inner loops of the ufuncs `np.sin` and
// `np.cos`, taken only once the ufuncs' leading members agree with what Python reports of
// them, the loops agree with calls of the ufuncs on a set of values, and numpy's float32
// deg2rad is the one product the core takes. nullptr when any of that fails: float32 values
// then take the Python steps. Clears any error it meets.
SingleSinCos numpy_float32_sin_cos(PyObject* np);

}  // namespace ornivet::binding
