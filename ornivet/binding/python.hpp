/*
 * Owns Python references through a move-only holder and pins every binding file to the limited C
 * API, so only stable-ABI calls are available. A Ref drops its object at scope exit unless release
 * hands that ownership back to the caller.
 */
#pragma once

// Every binding file builds against the stable ABI of the oldest supported interpreter.
#ifndef Py_LIMITED_API
#define Py_LIMITED_API 0x03080000
#endif
#define PY_SSIZE_T_CLEAN
#include <Python.h>

namespace ornivet::binding {

// Owned reference released at scope exit.
class Ref {
public:
    Ref() = default;
    explicit Ref(PyObject* object) : object_(object) {}
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    Ref(Ref&& other) noexcept : object_(other.release()) {}
    Ref& operator=(Ref&& other) noexcept
    {
        reset(other.release());
        return *this;
    }
    ~Ref() { Py_XDECREF(object_); }

    PyObject* get() const { return object_; }
    explicit operator bool() const { return object_ != nullptr; }
    PyObject* release()
    {
        PyObject* object = object_;
        object_ = nullptr;
        return object;
    }
    // The new object is stored before the old one is decremented, so any code run by that
    // decrement never finds the freed pointer here.
    void reset(PyObject* object = nullptr)
    {
        PyObject* old = object_;
        object_ = object;
        Py_XDECREF(old);
    }

private:
    PyObject* object_ = nullptr;
};

inline PyObject* new_ref(PyObject* object)
{
    Py_INCREF(object);
    return object;
}

}  // namespace ornivet::binding
