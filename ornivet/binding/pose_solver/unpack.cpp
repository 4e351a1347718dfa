#include "unpack.hpp"

namespace ornivet::binding::solver {

int unpack(PyObject* value, Py_ssize_t count, Ref* items)
{
    if (PyTuple_CheckExact(value) || PyList_CheckExact(value)) {
        const Py_ssize_t size = PySequence_Size(value);
        if (size != count) {
            if (size > count) {
                PyErr_Format(PyExc_ValueError, "too many values to unpack (expected %zd)", count);
            } else {
                PyErr_Format(PyExc_ValueError,
                             "not enough values to unpack (expected %zd, got %zd)", count, size);
            }
            return -1;
        }
        for (Py_ssize_t i = 0; i < count; ++i) {
            items[i].reset(PySequence_GetItem(value, i));
            if (!items[i]) {
                return -1;
            }
        }
        return 0;
    }
    Ref iterator(PyObject_GetIter(value));
    if (!iterator) {
        if (PyErr_ExceptionMatches(PyExc_TypeError)) {
            PyErr_Clear();
            Ref type_name(
                PyObject_GetAttrString(reinterpret_cast<PyObject*>(Py_TYPE(value)), "__name__"));
            PyErr_Format(PyExc_TypeError, "cannot unpack non-iterable %S object", type_name.get());
        }
        return -1;
    }
    for (Py_ssize_t i = 0; i < count; ++i) {
        items[i].reset(PyIter_Next(iterator.get()));
        if (!items[i]) {
            if (!PyErr_Occurred()) {
                PyErr_Format(PyExc_ValueError,
                             "not enough values to unpack (expected %zd, got %zd)", count, i);
            }
            return -1;
        }
    }
    Ref extra(PyIter_Next(iterator.get()));
    if (extra) {
        PyErr_Format(PyExc_ValueError, "too many values to unpack (expected %zd)", count);
        return -1;
    }
    return PyErr_Occurred() ? -1 : 0;
}

}  // namespace ornivet::binding::solver
