/*
 * Fills a new module's namespace the way a module written in Python would: builtins, the math and
 * numpy imports, a shared context, then functions and classes bound by the expose calls.
 * bind_function and bind_class wrap make_function, and bind_class builds each class by calling
 * type(name, (), namespace). exec_module remembers a global only after it is bound, so each
 * remember call must follow the import or expose call that puts its name in the namespace.
 */
#include "module_body.hpp"

namespace ornivet::binding {
namespace {

int bind_import(PyObject* globals, const char* module, const char* name, const char* as)
{
    Ref imported(PyImport_ImportModule(module));
    if (!imported) {
        return -1;
    }
    // With no name the module itself is bound, as in `import numpy as np`; a new reference is
    // taken because `imported` drops its own.
    Ref value(name ? PyObject_GetAttrString(imported.get(), name) : new_ref(imported.get()));
    if (!value) {
        // The attribute error is replaced with the ImportError that a from-import raises.
        PyErr_Clear();
        PyErr_Format(PyExc_ImportError, "cannot import name '%s' from '%s'", name, module);
        return -1;
    }
    return PyDict_SetItemString(globals, as, value.get());
}

int remember(const ModuleBody& body, Global name)
{
    Ref value(lookup_global(body.context, body.globals, name));
    if (!value) {
        return -1;
    }
    remember_bound(body.context, name, value.get());
    return 0;
}

}  // namespace

PyObject* no_defaults(const ModuleBody&) { return new_ref(Py_None); }

PyObject* shared_defaults(const ModuleBody& body) { return new_ref(body.shared_defaults); }

int bind_function(const ModuleBody& body, const FunctionSpec& spec)
{
    Ref function(make_function(body.context, body.globals, spec, nullptr, Py_None));
    return function ? PyDict_SetItemString(body.globals, spec.name, function.get()) : -1;
}

int bind_class(const ModuleBody& body, const char* name, std::initializer_list<MethodSpec> methods)
{
    Ref namespace_dict(PyDict_New());
    Ref qualname(PyUnicode_FromString(name));
    if (!namespace_dict || !qualname ||
        PyDict_SetItemString(namespace_dict.get(), "__module__",
                             PyDict_GetItemString(body.globals, "__name__")) < 0 ||
        PyDict_SetItemString(namespace_dict.get(), "__qualname__", qualname.get()) < 0) {
        return -1;
    }
    for (const MethodSpec& method : methods) {
        // Each method gets its own defaults reference; a null from the defaults callback skips
        // make_function and fails the whole class.
        Ref defaults(method.defaults(body));
        Ref function(defaults ? make_function(body.context, body.globals, method.function, name,
                                              defaults.get())
                              : nullptr);
        if (!function ||
            PyDict_SetItemString(namespace_dict.get(), method.function.name, function.get()) < 0) {
            return -1;
        }
    }
    Ref bases(PyTuple_New(0));
    // Calling type with an empty bases tuple makes a class whose only base is object, its
    // namespace keeping the order of the initializer list.
    Ref cls(bases ? PyObject_CallFunction(reinterpret_cast<PyObject*>(&PyType_Type), "sOO", name,
                                          bases.get(), namespace_dict.get())
                  : nullptr);
    return cls ? PyDict_SetItemString(body.globals, name, cls.get()) : -1;
}

int exec_module(PyObject* module)
{
    PyObject* globals = PyModule_GetDict(module);
    // As in a module written in Python: the Python steps see the builtins before 3.10, and
    // warnings raised in them find their module's builtins (3.13 requires it).
    if (globals == nullptr ||
        PyDict_SetItemString(globals, "__builtins__", PyEval_GetBuiltins()) < 0 ||
        bind_import(globals, "math", "asin", "asin") < 0 ||
        bind_import(globals, "math", "sqrt", "sqrt") < 0 ||
        bind_import(globals, "numpy", nullptr, "np") < 0) {
        return -1;
    }
    Ref context(reinterpret_cast<PyObject*>(create_context(globals)));
    // One (0, 0, 0, 0) tuple serves every method bound with shared_defaults.
    Ref zeros(Py_BuildValue("(iiii)", 0, 0, 0, 0));
    if (!context || !zeros) {
        return -1;
    }
    const ModuleBody body{*reinterpret_cast<Context*>(context.get()), globals, zeros.get()};
    // The two rotation helpers are remembered only after expose_functions, so lookup_global finds
    // them in the namespace.
    if (remember(body, Global::np) < 0 || remember(body, Global::asin) < 0 ||
        remember(body, Global::sqrt) < 0 || expose_functions(body) < 0 ||
        remember(body, Global::single_radian_rotation_matrix) < 0 ||
        remember(body, Global::radian_to_rotation_matrix) < 0 || expose_linkages(body) < 0 ||
        expose_pose_solver(body) < 0) {
        return -1;
    }
    return 0;
}

}  // namespace ornivet::binding
