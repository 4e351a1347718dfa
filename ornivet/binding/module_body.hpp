#pragma once

#include <initializer_list>

#include "function.hpp"
#include "python.hpp"

namespace ornivet::binding {

// What the module body hands each expose file while it fills the namespace.
struct ModuleBody {
    Context& context;
    PyObject* globals;          // the module namespace
    PyObject* shared_defaults;  // the one (0, 0, 0, 0) of every forward and inverse
};

// Defaults of a new function: a new reference to a tuple, or to None for none.
using Defaults = PyObject* (*)(const ModuleBody& body);
PyObject* no_defaults(const ModuleBody& body);
PyObject* shared_defaults(const ModuleBody& body);

struct MethodSpec {
    FunctionSpec function;
    Defaults defaults = no_defaults;
};

// Creates a module function and binds it in the namespace; -1 on error.
int bind_function(const ModuleBody& body, const FunctionSpec& spec);

// Creates a plain class (base object, no docstring) whose namespace holds the methods in
// the given order, and binds it in the module namespace; -1 on error.
int bind_class(const ModuleBody& body, const char* name, std::initializer_list<MethodSpec> methods);

// One per class family, called by the module body in namespace order.
int expose_functions(const ModuleBody& body);  // global_init and the rotation helpers
int expose_linkages(const ModuleBody& body);   // ParallelAnkle, ParallelHead, ParallelWrist
int expose_pose_solver(const ModuleBody& body);  // PoseSolver

// The body run on every new module object (multi-phase initialisation).
int exec_module(PyObject* module);

}  // namespace ornivet::binding
