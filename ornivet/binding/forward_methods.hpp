#pragma once

#include "function.hpp"

namespace ornivet::binding {

// Native bodies of the fitted networks and the forward operations of the linkage classes.
PyObject* left_ankle_fk_nnfit(FunctionObject& f, PyObject* const* args);
PyObject* right_ankle_fk_nnfit(FunctionObject& f, PyObject* const* args);
PyObject* wrist_fk_nnfit(FunctionObject& f, PyObject* const* args);
PyObject* head_fk_nnfit(FunctionObject& f, PyObject* const* args);
PyObject* ankle_forward_method(FunctionObject& f, PyObject* const* args);
PyObject* wrist_forward_method(FunctionObject& f, PyObject* const* args);
PyObject* head_forward_method(FunctionObject& f, PyObject* const* args);

}  // namespace ornivet::binding
