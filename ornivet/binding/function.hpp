#pragma once

#include <initializer_list>

#include "context.hpp"
#include "linkage_parameters.hpp"
#include "python.hpp"

namespace ornivet::binding {

struct FunctionObject;

// Native body of a function. `args` holds one borrowed reference per parameter, in order,
// after the arguments of the call were bound and the defaults filled in.
using NativeBody = PyObject* (*)(FunctionObject& function, PyObject* const* args);

struct Annotation {
    const char* parameter;  // "return" for the result
    const char* text;       // kept as a string, never evaluated
};

constexpr Py_ssize_t max_parameters = 8;

// The names of a function's parameters, all positional-or-keyword: listed, or `self` followed
// by a linkage operation's six.
class Parameters {
public:
    Parameters(std::initializer_list<const char*> names)
    {
        for (const char* name : names) {
            add(name);
        }
    }
    Parameters(const char* first, const SixNames& rest)
    {
        add(first);
        for (const char* name : rest) {
            add(name);
        }
    }
    const char* const* begin() const { return names_; }
    const char* const* end() const { return names_ + (count_ < capacity ? count_ : capacity); }
    std::size_t size() const { return count_; }  // above max_parameters: refused

private:
    static constexpr std::size_t capacity = max_parameters + 1;
    void add(const char* name)
    {
        if (count_ < capacity) {
            names_[count_] = name;
        }
        ++count_;
    }
    const char* names_[capacity] = {};
    std::size_t count_ = 0;
};

struct FunctionSpec {
    const char* name;
    Parameters parameters;
    NativeBody body;
    const char* doc = nullptr;
    std::initializer_list<Annotation> annotations = {};
};

// A function object that behaves as a Python function: it binds arguments by position and
// keyword against its parameters and defaults, binds `self` when reached through an instance,
// and shows __name__, __qualname__, __module__, __doc__, __defaults__, __kwdefaults__,
// __annotations__, __globals__ and __signature__.
struct FunctionObject {
    PyObject_HEAD PyObject* name;
    PyObject* qualname;
    PyObject* module;
    PyObject* doc;
    PyObject* defaults;  // tuple or None
    PyObject* annotations;
    PyObject* parameters;  // tuple of interned names
    PyObject* globals;     // the module namespace
    PyObject* context;
    NativeBody body;
};

// The type of these function objects; one per module object.
PyObject* create_function_type();

// New function; `owner` is the class name or nullptr, `defaults` a tuple or None.
PyObject* make_function(Context& context, PyObject* globals, const FunctionSpec& spec,
                        const char* owner, PyObject* defaults);

inline Context& context_of(FunctionObject& function)
{
    return *reinterpret_cast<Context*>(function.context);
}

// The module's function running `body` that the bound method `method` calls, a new
// reference; nullptr (no error set) when `method` is anything else.
PyObject* bound_native(Context& context, PyObject* method, NativeBody body);

// True when `method` is a bound method of one of the module's functions running `body`.
bool runs_native(Context& context, PyObject* method, NativeBody body);

// Runs the fallback `name` with the function's bound arguments.
PyObject* call_fallback(FunctionObject& function, const char* name, PyObject* const* args);

}  // namespace ornivet::binding
