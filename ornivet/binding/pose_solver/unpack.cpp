/*
 * Reproduces Python's unpacking of a value into a fixed number of names for native callers, with
 * the ValueError and TypeError texts CPython raises. unpack does the work. full_name and
 * iterable_type only shape the TypeError when iter() refuses a value: the message names the type
 * as CPython would, and an error raised by an existing __iter__ is kept instead.
 */
#include "unpack.hpp"

namespace ornivet::binding::solver {
namespace {

// The type's name as CPython's messages give it: a class's own name, a built-in type's
// module-qualified one unless it is in builtins.
PyObject* full_name(PyTypeObject* type)
{
    // Types created at run time, such as Python classes, give __name__ alone. Static types get
    // "module.name" unless their module is builtins; for example int gives "int".
    PyObject* object = reinterpret_cast<PyObject*>(type);
    Ref name(PyObject_GetAttrString(object, "__name__"));
    if (!name || (PyType_GetFlags(type) & Py_TPFLAGS_HEAPTYPE) != 0) {
        return name.release();
    }
    Ref module(PyObject_GetAttrString(object, "__module__"));
    if (!module) {
        return nullptr;
    }
    const int builtin = PyUnicode_CompareWithASCIIString(module.get(), "builtins") == 0;
    return builtin ? name.release() : PyUnicode_FromFormat("%U.%U", module.get(), name.get());
}

// Whether CPython's unpacking keeps the error of a failed iter(): the type has an iterator
// slot (an __iter__, even one that raises) or the value is a sequence. Keeps the error set.
bool iterable_type(PyObject* value)
{
    PyTypeObject* type = Py_TYPE(value);
    if (PySequence_Check(value)) {
        return true;
    }
    // For heap types the iterator slot is checked directly, so an __iter__ that raises still
    // counts as iterable.
    if ((PyType_GetFlags(type) & Py_TPFLAGS_HEAPTYPE) != 0) {
        return PyType_GetSlot(type, Py_tp_iter) != nullptr;
    }
    // The attribute check could replace or clear the pending TypeError, so that error is saved
    // before it and restored after.
    PyObject *error_type, *error, *traceback;
    PyErr_Fetch(&error_type, &error, &traceback);
    const int found = PyObject_HasAttrString(reinterpret_cast<PyObject*>(type), "__iter__");
    PyErr_Restore(error_type, error, traceback);
    return found == 1;
}

}  // namespace

int unpack(PyObject* value, Py_ssize_t count, Ref* items)
{
    // For exact tuples and lists the size is compared first, so no item is read when the count is
    // wrong.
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
        // Only a TypeError for a value with no iterator and not a sequence is replaced. If the
        // type name cannot be built, the error from that step stays set.
        if (PyErr_ExceptionMatches(PyExc_TypeError) && !iterable_type(value)) {
            PyErr_Clear();
            Ref type_name(full_name(Py_TYPE(value)));
            Ref text(type_name ? PyUnicode_AsUTF8String(type_name.get()) : nullptr);
            if (text) {
                PyErr_Format(PyExc_TypeError, "cannot unpack non-iterable %.200s object",
                             PyBytes_AsString(text.get()));
            }
        }
        return -1;
    }
    // i is the number of items already drawn when the iterator ends early. For example, count 3
    // with two items gives "got 2".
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
    // One extra item is drawn to detect surplus values. The iterator is not drained any further.
    Ref extra(PyIter_Next(iterator.get()));
    if (extra) {
        PyErr_Format(PyExc_ValueError, "too many values to unpack (expected %zd)", count);
        return -1;
    }
    return PyErr_Occurred() ? -1 : 0;
}

}  // namespace ornivet::binding::solver
