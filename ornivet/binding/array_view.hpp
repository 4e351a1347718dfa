#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>

#include "python.hpp"

namespace ornivet::binding {

// Element access to a one-dimensional numpy array through numpy's array
// interface capsule (`__array_struct__`), which the limited API can read.
template <typename T>
class ArrayView {
public:
    // True, with `view` on its elements, when `array` is exactly of type
    // `ndarray`, one-dimensional, of floating elements the size of T in native
    // byte order, aligned and densely packed; false (an empty view, no error
    // set) otherwise.
    static bool open(PyObject* array, PyObject* ndarray, ArrayView& view);

    T* data() const { return data_; }
    std::size_t size() const { return size_; }
    bool writable() const { return writable_; }
    T& operator[](std::size_t i) const { return data_[i]; }

private:
    Ref capsule_;  // keeps the interface (and with it the array) alive
    T* data_ = nullptr;
    std::size_t size_ = 0;
    bool writable_ = false;
};

namespace detail {

// numpy's array interface structure, version 3 of the protocol.
struct ArrayInterface {
    int two;
    int nd;
    char typekind;
    int itemsize;
    int flags;
    std::intptr_t* shape;
    std::intptr_t* strides;
    void* data;
    PyObject* descr;
};

// The interned attribute name, made at the first use (under the interpreter lock): spelling it
// out costs more than reading it.
inline PyObject* array_struct_name()
{
    static PyObject* name = nullptr;
    if (name == nullptr) {
        name = PyUnicode_InternFromString("__array_struct__");
    }
    return name;
}

inline constexpr int interface_aligned = 0x0100;
inline constexpr int interface_not_swapped = 0x0200;
inline constexpr int interface_writeable = 0x0400;

}  // namespace detail

template <typename T>
bool ArrayView<T>::open(PyObject* array, PyObject* ndarray, ArrayView& view)
{
    view = ArrayView();
    if (reinterpret_cast<PyObject*>(Py_TYPE(array)) != ndarray) {
        return false;
    }
    PyObject* name = detail::array_struct_name();
    Ref capsule(name ? PyObject_GetAttr(array, name) : nullptr);
    auto* interface =
        capsule ? static_cast<detail::ArrayInterface*>(PyCapsule_GetPointer(capsule.get(), nullptr))
                : nullptr;
    if (interface == nullptr) {
        PyErr_Clear();
        return false;
    }
    const int required = detail::interface_aligned | detail::interface_not_swapped;
    if (interface->two != 2 || interface->nd != 1 || interface->typekind != 'f' ||
        interface->itemsize != static_cast<int>(sizeof(T)) ||
        (interface->flags & required) != required ||
        (interface->strides != nullptr &&
         interface->strides[0] != static_cast<std::intptr_t>(sizeof(T)) &&
         interface->shape[0] > 1)) {
        return false;
    }
    view.size_ = static_cast<std::size_t>(interface->shape[0]);
    view.data_ = static_cast<T*>(interface->data);
    view.writable_ = (interface->flags & detail::interface_writeable) != 0;
    view.capsule_ = std::move(capsule);
    return true;
}

// The three elements of a numpy vector of floats or integers (4 or 8 bytes, native order) as
// doubles; false, with no error set, for anything else.
inline bool read_vector3(PyObject* array, PyObject* ndarray, double* out)
{
    if (reinterpret_cast<PyObject*>(Py_TYPE(array)) != ndarray) {
        return false;
    }
    PyObject* name = detail::array_struct_name();
    Ref capsule(name ? PyObject_GetAttr(array, name) : nullptr);
    auto* interface =
        capsule ? static_cast<detail::ArrayInterface*>(PyCapsule_GetPointer(capsule.get(), nullptr))
                : nullptr;
    const int required = detail::interface_aligned | detail::interface_not_swapped;
    if (interface == nullptr || interface->two != 2 || interface->nd != 1 ||
        interface->shape[0] != 3 || (interface->flags & required) != required) {
        PyErr_Clear();
        return false;
    }
    const std::intptr_t stride = interface->strides
                                     ? interface->strides[0]
                                     : static_cast<std::intptr_t>(interface->itemsize);
    const char* data = static_cast<const char*>(interface->data);
    for (int i = 0; i < 3; ++i) {
        const char* element = data + i * stride;
        switch (interface->typekind == 'f' ? interface->itemsize : -interface->itemsize) {
            case 8:
                out[i] = *reinterpret_cast<const double*>(element);
                break;
            case 4:
                out[i] = *reinterpret_cast<const float*>(element);
                break;
            case -8:
                if (interface->typekind != 'i') return false;
                out[i] = static_cast<double>(*reinterpret_cast<const std::int64_t*>(element));
                break;
            case -4:
                if (interface->typekind != 'i') return false;
                out[i] = *reinterpret_cast<const std::int32_t*>(element);
                break;
            default:
                return false;
        }
    }
    return true;
}

}  // namespace ornivet::binding
