// The solver's element types: Python values to and from float or double as numpy converts
// them, and the solver's own tables and new arrays as plain vectors.
#pragma once

#include <cfloat>
#include <cmath>
#include <cstddef>
#include <type_traits>

#include "../../core/linkages.hpp"
#include "../array_view.hpp"
#include "../context.hpp"
#include "../pose_solver_native.hpp"
#include "names.hpp"

namespace ornivet::binding::solver {

template <typename T>
struct Element;
template <>
struct Element<float> {
    static PyObject* type(const SolverTypes& types) { return types.float32; }
};
template <>
struct Element<double> {
    static PyObject* type(const SolverTypes& types) { return types.float64; }
};

inline bool is_type(PyObject* value, PyObject* type)
{
    return reinterpret_cast<PyObject*>(Py_TYPE(value)) == type;
}

inline PyObject* name(const Context& context, Name n)
{
    return context.solver.names[static_cast<int>(n)];
}

// An attribute of the solver (a property or a subclass's __getattribute__ may run caller
// code); false, with its error set, when it cannot be read.
inline bool attribute(const Context& context, PyObject* self, Name attribute_name, Ref& out)
{
    out.reset(PyObject_GetAttr(self, name(context, attribute_name)));
    return static_cast<bool>(out);
}

// Attributes of the solver, read in the order given; false (error set) at the first that
// cannot be read.
template <std::size_t N>
bool attributes(const Context& context, PyObject* self, const Name (&names)[N], Ref (&values)[N])
{
    for (std::size_t i = 0; i < N; ++i) {
        if (!attribute(context, self, names[i], values[i])) {
            return false;
        }
    }
    return true;
}

// Views on N per-joint or per-encoder tables from `arrays` on, as plain vectors of T. Opening runs
// no caller code and makes no object the cycle collector tracks, so views opened after the last
// call that may run caller code stay on the tables' current data until the next such call: numpy's
// steps read the tables where they use them, and caller code may resize one in place.
template <typename T, std::size_t N>
bool views(const Context& context, const Ref* arrays, ArrayView<T>* const (&out)[N])
{
    for (std::size_t i = 0; i < N; ++i) {
        if (!ArrayView<T>::open(arrays[i].get(), context.ndarray, *out[i])) {
            return false;
        }
    }
    return true;
}

// `value` as numpy stores it into an array of T, for the values whose conversion is plain:
// Python floats and ints, numpy float32 and float64 scalars.
template <typename T>
bool to_element(const SolverTypes& types, PyObject* value, T& out)
{
    double number = 0;
    if (PyFloat_CheckExact(value) || is_type(value, types.float64) ||
        is_type(value, types.float32)) {
        number = PyFloat_AsDouble(value);
    } else if (PyLong_CheckExact(value)) {
        number = PyLong_AsDouble(value);
    } else {
        return false;
    }
    if (number == -1.0 && PyErr_Occurred()) {
        PyErr_Clear();
        return false;
    }
    if (std::is_same_v<T, float> && std::isfinite(number) && std::fabs(number) > FLT_MAX) {
        return false;  // numpy warns about the overflow of the cast
    }
    out = static_cast<T>(number);
    return true;
}

// True when numpy stores each float64 value into an array of T without an overflow warning.
template <typename T, typename Values>
bool fits(const Values& values)
{
    for (const double value : values) {
        if (std::is_same_v<T, float> && std::isfinite(value) && std::fabs(value) > FLT_MAX) {
            return false;
        }
    }
    return true;
}

// Stores `value` into `slot` as numpy's element assignment into an array of T does: plain
// values directly, any other through numpy's own assignment, with its conversion, warnings
// and errors (failed).
template <typename T>
Native store(const Context& context, const SolverTypes& types, PyObject* value, T& slot)
{
    if (to_element(types, value, slot)) {
        return Native::done;
    }
    Ref size(PyLong_FromLong(1));
    Ref array(size ? PyObject_CallFunctionObjArgs(types.empty, size.get(), Element<T>::type(types),
                                                  nullptr)
                   : nullptr);
    ArrayView<T> view;
    if (!array || PySequence_SetItem(array.get(), 0, value) < 0) {
        return Native::failed;
    }
    if (!ArrayView<T>::open(array.get(), context.ndarray, view)) {
        PyErr_SetString(PyExc_SystemError, "numpy.empty made no plain vector");
        return Native::failed;
    }
    slot = view[0];
    return Native::done;
}

// A native float64 result into `slot`, as numpy stores the float64 scalar the Python steps
// hold.
template <typename T>
Native store(const Context& context, const SolverTypes& types, double value, T& slot)
{
    const double values[] = {value};
    if (fits<T>(values)) {
        slot = static_cast<T>(value);
        return Native::done;
    }
    Ref scalar(PyObject_CallFunction(types.float64, "d", value));
    return scalar ? store(context, types, scalar.get(), slot) : Native::failed;
}

// Which linkage arguments the native path hands over as T: the first `count` of six when T
// is float, with numpy's float32 sine and cosine (nullptr when there are none).
template <typename T>
SingleValues single_values(const Context& context, int count)
{
    SingleValues single{};
    if constexpr (std::is_same_v<T, float>) {
        single.sin_cos = context.single_sin_cos;
        for (int i = 0; i < count; ++i) {
            single.value[i] = true;
        }
    }
    return single;
}

template <typename T>
PyObject* scalar(const SolverTypes& types, T value)
{
    Ref number(PyFloat_FromDouble(value));
    return number ? PyObject_CallFunctionObjArgs(Element<T>::type(types), number.get(), nullptr)
                  : nullptr;
}

// A new one-dimensional array of `count` elements of `dtype`, viewed as T; declined when
// numpy makes another kind of array.
template <typename T>
Native new_array(const Context& context, const SolverTypes& types, std::size_t count,
                 PyObject* dtype, Ref& array, ArrayView<T>& view)
{
    Ref size(PyLong_FromSize_t(count));
    array.reset(size ? PyObject_CallFunctionObjArgs(types.empty, size.get(), dtype, nullptr)
                     : nullptr);
    if (!array) {
        return Native::failed;
    }
    return ArrayView<T>::open(array.get(), context.ndarray, view) && view.writable() &&
                   view.size() == count
               ? Native::done
               : Native::declined;
}

}  // namespace ornivet::binding::solver
