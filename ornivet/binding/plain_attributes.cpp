/*
 * Decides whether reading given attribute names from an object can run no Python code.
 * generic_attributes checks the type's attribute hook, then plain_attributes scans every class of
 * the MRO except object for the names.
 */
#include "plain_attributes.hpp"

#include "pose_solver/elements.hpp"

namespace ornivet::binding {

bool generic_attributes(PyObject* self)
{
    PyTypeObject* type = Py_TYPE(self);
    // Only heap types pass, and only when their tp_getattro is the generic one.
    return (PyType_GetFlags(type) & Py_TPFLAGS_HEAPTYPE) != 0 &&
           PyType_GetSlot(type, Py_tp_getattro) == reinterpret_cast<void*>(PyObject_GenericGetAttr);
}

int plain_attributes(const Context& context, PyObject* self, PyObject* const* names,
                     std::size_t count)
{
    if (!generic_attributes(self)) {
        return 0;
    }
    Ref classes(PyObject_GetAttr(reinterpret_cast<PyObject*>(Py_TYPE(self)),
                                 solver::name(context, solver::Name::mro)));
    const Py_ssize_t size = classes ? PyTuple_Size(classes.get()) : -1;
    if (size < 0) {
        return -1;
    }
    for (Py_ssize_t i = 0; i < size; ++i) {
        PyObject* cls = PyTuple_GetItem(classes.get(), i);
        if (cls == reinterpret_cast<PyObject*>(&PyBaseObject_Type)) {
            continue;
        }
        Ref members(PyObject_GetAttr(cls, solver::name(context, solver::Name::dict)));
        if (!members) {
            return -1;
        }
        for (std::size_t k = 0; k < count; ++k) {
            // A class defining any of the names answers 0, since the class attribute is read in
            // place of the instance's dictionary; a failed membership test answers -1.
            const int found = PySequence_Contains(members.get(), names[k]);
            if (found != 0) {
                return found < 0 ? -1 : 0;
            }
        }
    }
    return 1;
}

}  // namespace ornivet::binding
