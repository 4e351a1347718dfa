#pragma once

#include <pybind11/pybind11.h>

// The Python `Context`: one DDS participant on the caller's domain.
void bind_context_class(pybind11::module_& module);
