#pragma once

#include <cfenv>

#include "../core/rotation.hpp"
#include "../core/two_chain_linkage.hpp"
#include "context.hpp"
#include "python.hpp"

namespace ornivet::binding {

// True when `value` is a number the native path treats exactly as numpy would: a Python
// float, a Python int within int64, or a numpy float64. False (no error set) for anything
// else.
bool plain_real(const Context& context, PyObject* value, double& out);

// plain_real, and also a numpy float32 scalar while the context has numpy's float32 sine and
// cosine, unless it is not finite or so small that deg2rad underflows; `single` tells which.
bool native_real(const Context& context, PyObject* value, double& out, bool& single);

// The floating-point exceptions numpy reports after an operation (errstate decides how).
inline constexpr int numpy_warnings = FE_DIVBYZERO | FE_INVALID | FE_OVERFLOW | FE_UNDERFLOW;

// True when `value` is a numpy array of three plain reals. False (no error set) otherwise.
bool plain_vector(const Context& context, PyObject* value, Vec3& out);

PyObject* float64_scalar(const Context& context, double value);
PyObject* float64_matrix(const Context& context, const Mat3& matrix);

// Sets the error a failed closed-form inverse reports: the math module's ValueError for an
// unreachable pose, numpy's LinAlgError for a singular Jacobian.
PyObject* inverse_failure(const Context& context, InverseStatus status);

}  // namespace ornivet::binding
