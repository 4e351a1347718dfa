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

// An attribute of the solver; false (error cleared) when it cannot be read.
inline PyObject* name(const Context& context, Name n)
{
    return context.solver.names[static_cast<int>(n)];
}

inline bool attribute(const Context& context, PyObject* self, Name attribute_name, Ref& out)
{
    out.reset(PyObject_GetAttr(self, name(context, attribute_name)));
    if (!out) {
        PyErr_Clear();
    }
    return static_cast<bool>(out);
}

// A per-joint or per-encoder table of the solver as a plain vector of T.
template <typename T>
bool table(const Context& context, PyObject* self, Name table_name, ArrayView<T>& view)
{
    Ref array;
    return attribute(context, self, table_name, array) &&
           ArrayView<T>::open(array.get(), context.ndarray, view);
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
