// The values of one reading in joint order, held as the list numpy's steps build holds them.
#pragma once

#include <cstddef>

#include "../python.hpp"

namespace ornivet::binding::solver {

class Row {
public:
    Row() = default;
    Row(const Row&) = delete;
    Row& operator=(const Row&) = delete;
    ~Row()
    {
        for (std::size_t i = 0; i < size_; ++i) {
            Py_DECREF(items_[i]);
        }
        PyMem_Free(items_);
    }

    // Takes the new reference `value`; false (memory error set, value released) when the row
    // cannot grow.
    bool push(PyObject* value)
    {
        if (size_ == capacity_) {
            const std::size_t capacity = capacity_ ? 2 * capacity_ : 64;
            auto* items =
                static_cast<PyObject**>(PyMem_Realloc(items_, capacity * sizeof(PyObject*)));
            if (items == nullptr) {
                Py_DECREF(value);
                PyErr_NoMemory();
                return false;
            }
            items_ = items;
            capacity_ = capacity;
        }
        items_[size_++] = value;
        return true;
    }

    std::size_t size() const { return size_; }
    PyObject* operator[](std::size_t i) const { return items_[i]; }

    // A new list of the values.
    PyObject* list() const
    {
        PyObject* list = PyList_New(static_cast<Py_ssize_t>(size_));
        for (std::size_t i = 0; list && i < size_; ++i) {
            PyList_SetItem(list, static_cast<Py_ssize_t>(i), new_ref(items_[i]));
        }
        return list;
    }

private:
    PyObject** items_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

}  // namespace ornivet::binding::solver
