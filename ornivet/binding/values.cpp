/*
 * Converts Python numbers and vectors into native doubles for the solver, and builds float64
 * results and inverse errors to send back. The readers report an unusable value by returning
 * false, and plain_real and native_real clear any error they raise first, so none is left pending.
 * The builders return a new reference, or null with a Python error set.
 */
#include "values.hpp"

#include <cfloat>
#include <cmath>

#include "../core/angles.hpp"
#include "array_view.hpp"

namespace ornivet::binding {

bool plain_real(const Context& context, PyObject* value, double& out)
{
    // Only exact float, float64 or int types pass; subclasses such as bool fail the exact checks
    // and return false.
    if (PyFloat_CheckExact(value) ||
        Py_TYPE(value) == reinterpret_cast<PyTypeObject*>(context.float64)) {
        out = PyFloat_AsDouble(value);
        return true;
    }
    if (PyLong_CheckExact(value)) {
        // Past int64 numpy may hold an int as an object, which its float loops refuse.
        int overflow = 0;
        const long long whole = PyLong_AsLongLongAndOverflow(value, &overflow);
        if (overflow != 0 || (whole == -1 && PyErr_Occurred())) {
            PyErr_Clear();
            return false;
        }
        out = static_cast<double>(whole);
        return true;
    }
    return false;
}

// single is true only when the context enables float32 handling and the value's type is exactly
// float32; every other value goes through plain_real.
bool native_real(const Context& context, PyObject* value, double& out, bool& single)
{
    single = context.single_sin_cos &&
             Py_TYPE(value) == reinterpret_cast<PyTypeObject*>(context.float32);
    if (!single) {
        return plain_real(context, value, out);
    }
    out = PyFloat_AsDouble(value);
    if (PyErr_Occurred()) {
        PyErr_Clear();
        return false;
    }
    // numpy warns about a non-finite angle's sine; deg2rad of a tiny one underflows.
    return std::isfinite(out) &&
           (out == 0 || std::fabs(out) * single_deg2rad_factor >= 2 * FLT_MIN);
}

bool plain_vector(const Context& context, PyObject* value, Vec3& out)
{
    return read_vector3(value, context.ndarray, out.data());
}

PyObject* float64_scalar(const Context& context, double value)
{
    Ref number(PyFloat_FromDouble(value));
    return number ? PyObject_CallFunctionObjArgs(context.float64, number.get(), nullptr) : nullptr;
}

PyObject* float64_matrix(const Context& context, const Mat3& matrix)
{
    Ref rows(PyList_New(3));
    // The rows check ends the loop at once if PyList_New failed, and the null list is then
    // returned below.
    for (Py_ssize_t r = 0; rows && r < 3; ++r) {
        PyObject* row = Py_BuildValue("[ddd]", matrix[r][0], matrix[r][1], matrix[r][2]);
        if (row == nullptr) {
            return nullptr;
        }
        // PyList_SetItem takes the row's reference, so an early return frees the rows built so far
        // along with the list.
        PyList_SetItem(rows.get(), r, row);
    }
    return rows ? PyObject_CallFunctionObjArgs(context.array, rows.get(), nullptr) : nullptr;
}

PyObject* inverse_failure(const Context& context, InverseStatus status)
{
    if (status == InverseStatus::singular) {
        PyErr_SetString(context.lin_alg_error, "Singular matrix");
    } else {
        PyErr_SetString(PyExc_ValueError, "math domain error");
    }
    return nullptr;
}

}  // namespace ornivet::binding
