#pragma once

#include "function.hpp"

namespace ornivet::binding {

// Native bodies of the fitted networks; the forward operations' are forward_body's.
PyObject* left_ankle_fk_nnfit(FunctionObject& f, PyObject* const* args);
PyObject* right_ankle_fk_nnfit(FunctionObject& f, PyObject* const* args);
PyObject* wrist_fk_nnfit(FunctionObject& f, PyObject* const* args);
PyObject* head_fk_nnfit(FunctionObject& f, PyObject* const* args);

}  // namespace ornivet::binding
