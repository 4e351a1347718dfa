// Entry point of one module name; ORNIVET_MODULE_NAME is set per build target.
#include "module_body.hpp"

#define ORNIVET_STRINGIFY(name) #name
#define ORNIVET_NAME(name) ORNIVET_STRINGIFY(name)
#define ORNIVET_CONCAT(a, b) a##b
#define ORNIVET_INIT(name) ORNIVET_CONCAT(PyInit_, name)

namespace {

PyModuleDef_Slot slots[] = {
    {Py_mod_exec, reinterpret_cast<void*>(ornivet::binding::exec_module)},
    {0, nullptr},
};

PyModuleDef definition = {
    PyModuleDef_HEAD_INIT,
    ORNIVET_NAME(ORNIVET_MODULE_NAME),
    nullptr,
    0,
    nullptr,
    slots,
    nullptr,
    nullptr,
    nullptr,
};

}  // namespace

PyMODINIT_FUNC ORNIVET_INIT(ORNIVET_MODULE_NAME)(void) { return PyModuleDef_Init(&definition); }
