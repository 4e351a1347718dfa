/*
 * Implements the Python type for functions whose bodies are native. A call binds positional and
 * keyword arguments against the parameter-name tuple and the defaults into a fixed array of
 * borrowed references, then passes that array to `body`. Reached through an instance, a function
 * becomes a bound method of the context's method type. `make_function` builds instances from a
 * `FunctionSpec`. `bound_native` and `runs_native` recognise bound methods that wrap one of these
 * functions with a given body. The collector slots cover the run of object members from `name` to
 * `context`.
 */
#include "function.hpp"

#include <cstddef>

#include "held_references.hpp"
#include "structmember.h"

namespace ornivet::binding {
namespace {

// Unchecked cast: callers must pass an object of the function type, or one whose layout starts
// with FunctionObject.
FunctionObject& as_function(PyObject* self) { return *reinterpret_cast<FunctionObject*>(self); }

using FunctionReferences =
    HeldReferences<FunctionObject, &FunctionObject::name, &FunctionObject::context>;

PyObject* function_repr(PyObject* self)
{
    return PyUnicode_FromFormat("<function %U at %p>", as_function(self).qualname, self);
}

// Reached through an instance, the function binds it as the first argument.
PyObject* function_get(PyObject* self, PyObject* instance, PyObject*)
{
    if (instance == nullptr || instance == Py_None) {
        return new_ref(self);
    }
    // The bound method is built by calling the context's method type with (function, instance); it
    // is a new reference, or nullptr with the error set.
    PyObject* method_type = context_of(as_function(self)).method_type;
    return PyObject_CallFunctionObjArgs(method_type, self, instance, nullptr);
}

// A first pass compares pointers, which matches call-site keywords against the interned names; a
// second pass compares by value for strings that are not interned. Returns -1 when no parameter
// has that name.
Py_ssize_t parameter_index(const FunctionObject& f, PyObject* keyword)
{
    const Py_ssize_t count = PyTuple_Size(f.parameters);
    for (Py_ssize_t i = 0; i < count; ++i) {
        if (PyTuple_GetItem(f.parameters, i) == keyword) {
            return i;
        }
    }
    for (Py_ssize_t i = 0; i < count; ++i) {
        if (PyUnicode_Compare(PyTuple_GetItem(f.parameters, i), keyword) == 0) {
            return i;
        }
    }
    return -1;
}

// Lists, in parameter order, each required slot still empty, sets the TypeError, and always
// returns nullptr. For example, with parameters (a, b, c), one default and nothing bound, it
// reports "missing 2 required positional arguments: 'a', 'b'".
PyObject* missing_arguments(const FunctionObject& f, PyObject* const* bound, Py_ssize_t required)
{
    Ref names(PyList_New(0));
    for (Py_ssize_t i = 0; names && i < required; ++i) {
        if (bound[i] == nullptr) {
            Ref quoted(PyUnicode_FromFormat("'%U'", PyTuple_GetItem(f.parameters, i)));
            if (!quoted || PyList_Append(names.get(), quoted.get()) < 0) {
                return nullptr;
            }
        }
    }
    if (!names) {
        return nullptr;
    }
    Ref separator(PyUnicode_FromString(", "));
    Ref joined(separator ? PyUnicode_Join(separator.get(), names.get()) : nullptr);
    if (joined) {
        const Py_ssize_t count = PyList_Size(names.get());
        PyErr_Format(PyExc_TypeError, "%U() missing %zd required positional argument%s: %U",
                     f.qualname, count, count == 1 ? "" : "s", joined.get());
    }
    return nullptr;
}

// Always returns nullptr with a TypeError set. With 3 parameters, 1 required and 4 given, the
// message reads "takes from 1 to 3 positional arguments but 4 were given".
PyObject* too_many_positional(const FunctionObject& f, Py_ssize_t given, Py_ssize_t required)
{
    const Py_ssize_t count = PyTuple_Size(f.parameters);
    const char* plural = count == 1 ? "" : "s";
    const char* verb = given == 1 ? "was" : "were";
    if (required == count) {
        PyErr_Format(PyExc_TypeError, "%U() takes %zd positional argument%s but %zd %s given",
                     f.qualname, count, plural, given, verb);
    } else {
        PyErr_Format(PyExc_TypeError,
                     "%U() takes from %zd to %zd positional arguments but %zd %s given", f.qualname,
                     required, count, given, verb);
    }
    return nullptr;
}

PyObject* function_call(PyObject* self, PyObject* args, PyObject* kwargs)
{
    FunctionObject& f = as_function(self);
    // As a Python function's frame does, the call holds its defaults and its keyword values
    // (the positional ones the caller's tuple holds): caller code it runs may replace
    // __defaults__ or empty a keyword dictionary it can reach.
    const Ref defaults(new_ref(f.defaults));
    // `required` is the number of leading parameters without a default; `set_defaults` refuses a
    // tuple longer than the parameters.
    const Py_ssize_t count = PyTuple_Size(f.parameters);
    const Py_ssize_t default_count = defaults.get() == Py_None ? 0 : PyTuple_Size(defaults.get());
    const Py_ssize_t required = count - default_count;
    const Py_ssize_t given = PyTuple_Size(args);
    // This check runs before any copying, so `bound` is indexed only below `count`, which
    // `make_function` keeps at or below max_parameters.
    if (given > count) {
        return too_many_positional(f, given, required);
    }
    // Borrowed references; nullptr marks a parameter that no argument has filled yet.
    PyObject* bound[max_parameters] = {};
    for (Py_ssize_t i = 0; i < given; ++i) {
        bound[i] = PyTuple_GetItem(args, i);
    }
    PyObject* keyword = nullptr;
    PyObject* value = nullptr;
    Py_ssize_t position = 0;
    while (kwargs != nullptr && PyDict_Next(kwargs, &position, &keyword, &value)) {
        if (!PyUnicode_Check(keyword)) {
            PyErr_Format(PyExc_TypeError, "%U() keywords must be strings", f.qualname);
            return nullptr;
        }
        const Py_ssize_t index = parameter_index(f, keyword);
        if (index < 0) {
            PyErr_Format(PyExc_TypeError, "%U() got an unexpected keyword argument '%U'",
                         f.qualname, keyword);
            return nullptr;
        }
        // Catches a keyword that names a parameter already filled by position, as in f(1, a=2)
        // when `a` comes first.
        if (bound[index] != nullptr) {
            PyErr_Format(PyExc_TypeError, "%U() got multiple values for argument '%U'", f.qualname,
                         keyword);
            return nullptr;
        }
        bound[index] = value;
    }
    for (Py_ssize_t i = 0; i < count; ++i) {
        if (bound[i] == nullptr) {
            if (i < required) {
                return missing_arguments(f, bound, required);
            }
            // The defaults belong to the last parameters: with 3 parameters and defaults (10, 20),
            // `required` is 1, and a missing third parameter takes index 2 - 1, so 20.
            bound[i] = PyTuple_GetItem(defaults.get(), i - required);
        }
    }
    Ref held[max_parameters];
    // Without keywords, every slot from `given` on is a default, and the `defaults` reference
    // already keeps those alive. With keywords, the slot is held whether it came from a keyword or
    // a default.
    for (Py_ssize_t i = given; kwargs != nullptr && i < count; ++i) {
        held[i].reset(new_ref(bound[i]));
    }
    // The `held` and `defaults` references are released only after the body returns.
    return f.body(f, bound);
}

PyObject* get_defaults(PyObject* self, void*) { return new_ref(as_function(self).defaults); }

// Deleting the attribute stores None. The new value is stored before the old one is released, so
// code that runs when the old tuple is freed sees a valid `defaults`.
int set_defaults(PyObject* self, PyObject* value, void*)
{
    if (value == nullptr) {
        value = Py_None;
    }
    if (value != Py_None && !PyTuple_Check(value)) {
        PyErr_SetString(PyExc_TypeError, "__defaults__ must be set to a tuple object");
        return -1;
    }
    FunctionObject& f = as_function(self);
    if (value != Py_None && PyTuple_Size(value) > PyTuple_Size(f.parameters)) {
        PyErr_SetString(PyExc_ValueError, "__defaults__ has more values than parameters");
        return -1;
    }
    PyObject* old = f.defaults;
    f.defaults = new_ref(value);
    Py_DECREF(old);
    return 0;
}

// Every parameter is positional-or-keyword, so there are never keyword-only defaults.
PyObject* get_kwdefaults(PyObject*, void*) { Py_RETURN_NONE; }

// inspect.Signature of the parameters, defaults and annotations.
PyObject* get_signature(PyObject* self, void*)
{
    FunctionObject& f = as_function(self);
    const Ref defaults(new_ref(f.defaults));
    Ref inspect(PyImport_ImportModule("inspect"));
    Ref parameter_type(inspect ? PyObject_GetAttrString(inspect.get(), "Parameter") : nullptr);
    Ref kind(parameter_type ? PyObject_GetAttrString(parameter_type.get(), "POSITIONAL_OR_KEYWORD")
                            : nullptr);
    Ref signature_type(kind ? PyObject_GetAttrString(inspect.get(), "Signature") : nullptr);
    if (!signature_type) {
        return nullptr;
    }
    const Py_ssize_t count = PyTuple_Size(f.parameters);
    const Py_ssize_t required =
        count - (defaults.get() == Py_None ? 0 : PyTuple_Size(defaults.get()));
    Ref parameters(PyList_New(0));
    for (Py_ssize_t i = 0; parameters && i < count; ++i) {
        PyObject* name = PyTuple_GetItem(f.parameters, i);
        Ref options(PyDict_New());
        if (!options) {
            return nullptr;
        }
        PyObject* annotation = PyDict_GetItemWithError(f.annotations, name);
        if ((annotation && PyDict_SetItemString(options.get(), "annotation", annotation) < 0) ||
            (i >= required &&
             PyDict_SetItemString(options.get(), "default",
                                  PyTuple_GetItem(defaults.get(), i - required)) < 0)) {
            return nullptr;
        }
        Ref positional(PyTuple_Pack(2, name, kind.get()));
        Ref parameter(positional
                          ? PyObject_Call(parameter_type.get(), positional.get(), options.get())
                          : nullptr);
        if (!parameter || PyList_Append(parameters.get(), parameter.get()) < 0) {
            return nullptr;
        }
    }
    Ref positional(parameters ? PyTuple_Pack(1, parameters.get()) : nullptr);
    Ref options(PyDict_New());
    // The "return" annotation, if present, becomes the signature's return_annotation.
    PyObject* result =
        positional && options ? PyDict_GetItemString(f.annotations, "return") : nullptr;
    if (!positional || !options ||
        (result && PyDict_SetItemString(options.get(), "return_annotation", result) < 0)) {
        return nullptr;
    }
    return PyObject_Call(signature_type.get(), positional.get(), options.get());
}

// Pickled by reference, as a Python function is: the string names the function in its
// module, and copy returns the function itself.
PyObject* function_reduce(PyObject* self, PyObject*) { return new_ref(as_function(self).qualname); }

PyMethodDef function_methods[] = {
    {"__reduce__", function_reduce, METH_NOARGS, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

PyMemberDef function_members[] = {
    {"__name__", T_OBJECT, offsetof(FunctionObject, name), READONLY, nullptr},
    {"__qualname__", T_OBJECT, offsetof(FunctionObject, qualname), READONLY, nullptr},
    {"__module__", T_OBJECT, offsetof(FunctionObject, module), READONLY, nullptr},
    {"__doc__", T_OBJECT, offsetof(FunctionObject, doc), READONLY, nullptr},
    {"__annotations__", T_OBJECT, offsetof(FunctionObject, annotations), READONLY, nullptr},
    {"__globals__", T_OBJECT, offsetof(FunctionObject, globals), READONLY, nullptr},
    {nullptr, 0, 0, 0, nullptr},
};

PyGetSetDef function_getset[] = {
    {"__defaults__", get_defaults, set_defaults, nullptr, nullptr},
    {"__kwdefaults__", get_kwdefaults, nullptr, nullptr, nullptr},
    {"__signature__", get_signature, nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// Collector slots come from FunctionReferences; descr_get makes the function bind like a method
// when read from an instance.
PyType_Slot function_slots[] = {
    {Py_tp_traverse, reinterpret_cast<void*>(FunctionReferences::traverse)},
    {Py_tp_clear, reinterpret_cast<void*>(FunctionReferences::clear)},
    {Py_tp_dealloc, reinterpret_cast<void*>(FunctionReferences::dealloc)},
    {Py_tp_repr, reinterpret_cast<void*>(function_repr)},
    {Py_tp_call, reinterpret_cast<void*>(function_call)},
    {Py_tp_descr_get, reinterpret_cast<void*>(function_get)},
    {Py_tp_methods, function_methods},
    {Py_tp_members, function_members},
    {Py_tp_getset, function_getset},
    {0, nullptr},
};

// Called through the class with `self` first, a method needs no bound object (the
// interpreter's method-call shortcut relies on that).
PyType_Spec function_spec = {"function", sizeof(FunctionObject), 0,
                             Py_TPFLAGS_DEFAULT | Py_TPFLAGS_HAVE_GC | Py_TPFLAGS_METHOD_DESCRIPTOR,
                             function_slots};

// Maps each annotated name, or "return", to its text as a str. Returns a new dict, or nullptr with
// the error set.
PyObject* annotations_dict(const FunctionSpec& spec)
{
    Ref annotations(PyDict_New());
    for (const Annotation& annotation : spec.annotations) {
        Ref text(annotations ? PyUnicode_FromString(annotation.text) : nullptr);
        if (!text ||
            PyDict_SetItemString(annotations.get(), annotation.parameter, text.get()) < 0) {
            return nullptr;
        }
    }
    return annotations.release();
}

// Names are interned so that `parameter_index` usually matches in its first pass. PyTuple_SetItem
// takes over each name's reference.
PyObject* parameter_names(const FunctionSpec& spec)
{
    Ref names(PyTuple_New(static_cast<Py_ssize_t>(spec.parameters.size())));
    Py_ssize_t i = 0;
    for (const char* parameter : spec.parameters) {
        PyObject* name = names ? PyUnicode_InternFromString(parameter) : nullptr;
        if (name == nullptr) {
            return nullptr;
        }
        PyTuple_SetItem(names.get(), i++, name);
    }
    return names.release();
}

}  // namespace

PyObject* create_function_type() { return PyType_FromSpec(&function_spec); }

// `Parameters::size` counts names past its capacity, so an overlong list is caught here.
// GenericAlloc zeroes the members, so on any later failure, dropping `self` clears only those
// members that were set.
PyObject* make_function(Context& context, PyObject* globals, const FunctionSpec& spec,
                        const char* owner, PyObject* defaults)
{
    if (spec.parameters.size() > static_cast<std::size_t>(max_parameters)) {
        PyErr_Format(PyExc_SystemError, "%s has more than %zd parameters", spec.name,
                     max_parameters);
        return nullptr;
    }
    auto* type = reinterpret_cast<PyTypeObject*>(context.function_type);
    Ref self(PyType_GenericAlloc(type, 0));
    if (!self) {
        return nullptr;
    }
    FunctionObject& f = as_function(self.get());
    f.body = spec.body;
    f.name = PyUnicode_FromString(spec.name);
    f.qualname =
        owner ? PyUnicode_FromFormat("%s.%s", owner, spec.name) : PyUnicode_FromString(spec.name);
    f.module = PyDict_GetItemString(globals, "__name__");
    Py_XINCREF(f.module);
    f.doc = spec.doc ? PyUnicode_FromString(spec.doc) : new_ref(Py_None);
    f.defaults = new_ref(defaults);
    f.annotations = annotations_dict(spec);
    f.parameters = parameter_names(spec);
    f.globals = new_ref(globals);
    f.context = new_ref(reinterpret_cast<PyObject*>(&context));
    if (!f.name || !f.qualname || !f.module || !f.doc || !f.annotations || !f.parameters) {
        return nullptr;
    }
    return self.release();
}

PyObject* bound_native(Context& context, PyObject* method, NativeBody body)
{
    // Only the context's exact method type qualifies; anything else returns nullptr with no error
    // set.
    if (Py_TYPE(method) != reinterpret_cast<PyTypeObject*>(context.method_type)) {
        return nullptr;
    }
    Ref function(PyObject_GetAttrString(method, "__func__"));
    if (!function) {
        // A failed __func__ lookup is cleared, which keeps the function's rule of no error on a
        // mismatch.
        PyErr_Clear();
        return nullptr;
    }
    const bool own =
        Py_TYPE(function.get()) == reinterpret_cast<PyTypeObject*>(context.function_type) &&
        as_function(function.get()).body == body;
    return own ? function.release() : nullptr;
}

bool runs_native(Context& context, PyObject* method, NativeBody body)
{
    // The temporary Ref drops the new reference at once, so only the yes-or-no answer remains.
    return Ref(bound_native(context, method, body)).get() != nullptr;
}

PyObject* call_fallback(FunctionObject& function, const char* name, PyObject* const* args)
{
    // Passes the parameter count as the argument count, since `args` holds one bound value per
    // parameter.
    return call_fallback(context_of(function), name, args, PyTuple_Size(function.parameters));
}

}  // namespace ornivet::binding
