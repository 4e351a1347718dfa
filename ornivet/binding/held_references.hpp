/*
 * Supplies the collector's traverse, clear and dealloc slots for a type, treating one contiguous
 * run of PyObject* members as its references. `begin` finds the run's start and length, and the
 * three slots walk over it.
 */
#pragma once

#include <cstddef>

#include "python.hpp"

namespace ornivet::binding {

// Garbage-collector slots of an object type whose references are one run of PyObject*
// members, from `first` to `last` inclusive.
template <typename Object, PyObject* Object::*first, PyObject* Object::*last>
struct HeldReferences {
    static PyObject** begin(PyObject* self, std::size_t& count)
    {
        Object& object = *reinterpret_cast<Object*>(self);
        PyObject** start = &(object.*first);
        // Pointer difference of the two members plus one: for the function type, `name` through
        // `context` gives 9.
        count = static_cast<std::size_t>(&(object.*last) + 1 - start);
        return start;
    }

    static int traverse(PyObject* self, visitproc visit, void* arg)
    {
        std::size_t count = 0;
        PyObject** refs = begin(self, count);
        for (std::size_t i = 0; i < count; ++i) {
            Py_VISIT(refs[i]);
        }
        return 0;
    }

    static int clear(PyObject* self)
    {
        std::size_t count = 0;
        PyObject** refs = begin(self, count);
        for (std::size_t i = 0; i < count; ++i) {
            Py_CLEAR(refs[i]);
        }
        return 0;
    }

    static void dealloc(PyObject* self)
    {
        PyTypeObject* type = Py_TYPE(self);
        // Untracked before clearing, so the collector never visits an object that is half torn
        // down.
        PyObject_GC_UnTrack(self);
        clear(self);
        reinterpret_cast<freefunc>(PyType_GetSlot(type, Py_tp_free))(self);
        // Each instance of a heap type holds a reference to its type, which is released last.
        Py_DECREF(type);
    }
};

}  // namespace ornivet::binding
