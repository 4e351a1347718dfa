/*
 * Decides whether reading the solver's tables from `self` can run caller code. It scans each class
 * in the type's MRO, except object, for any listed name in that class's own dictionary. It returns
 * 1 when none is found, 0 when one is, and -1 on error.
 */
#include "plain_attributes.hpp"

#include "elements.hpp"

namespace ornivet::binding::solver {

int plain_attributes(const Context& context, PyObject* self)
{
    constexpr Name looked_up[] = {
        Name::getattribute,
        Name::getattr,
        Name::joints_kinematic_reduction_ratio,
        Name::joints_kinetic_reduction_ratio,
        Name::joints_direction,
        Name::joints_initial_pose,
        Name::encoders_poweron_pose,
        Name::encoders_calibration_pose,
        Name::encoders_direction,
        Name::encoders_reduction_ratio,
        Name::encoders_initial_pose,
        Name::encoder_to_joint_index,
        Name::dtype,
    };
    Ref classes(
        PyObject_GetAttr(reinterpret_cast<PyObject*>(Py_TYPE(self)), name(context, Name::mro)));
    // If `__mro__` is missing or is not a tuple, the count is -1 and the Python error is left for
    // the caller.
    const Py_ssize_t count = classes ? PyTuple_Size(classes.get()) : -1;
    if (count < 0) {
        return -1;
    }
    for (Py_ssize_t i = 0; i < count; ++i) {
        PyObject* cls = PyTuple_GetItem(classes.get(), i);
        // object ends every MRO, so it is skipped rather than checked.
        if (cls == reinterpret_cast<PyObject*>(&PyBaseObject_Type)) {
            continue;
        }
        Ref members(PyObject_GetAttr(cls, name(context, Name::dict)));
        if (!members) {
            return -1;
        }
        for (const Name n : looked_up) {
            // The first hit ends the scan: 0 for a found name, -1 for a failed containment test. A
            // result of 1 needs every class to be clean for every name.
            const int found = PySequence_Contains(members.get(), name(context, n));
            if (found != 0) {
                return found < 0 ? -1 : 0;
            }
        }
    }
    return 1;
}

}  // namespace ornivet::binding::solver
