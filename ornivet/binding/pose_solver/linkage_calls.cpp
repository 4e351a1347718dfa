/*
 * Makes the solver's calls of a linkage's method the way the Python steps would, and checks that a
 * method reached through an instance is the module's own. call_linkage builds either two
 * positional arguments or a keyword dictionary, makes the call, and requires six unpacked results.
 * own_method first rejects any entry in the instance dictionary, then compares the class lookup by
 * identity.
 */
#include "linkage_calls.hpp"

#include "elements.hpp"
#include "unpack.hpp"

namespace ornivet::binding::solver {

Native call_linkage(PyObject* method, PyObject* const* keywords, PyObject* const* values,
                    Py_ssize_t keyword_count, Ref* results)
{
    // With keywords the tuple is empty and the values go into the dictionary; without keywords the
    // tuple holds exactly the first two values.
    Ref arguments(PyTuple_New(keyword_count == 0 ? 2 : 0));
    Ref named(keyword_count ? PyDict_New() : nullptr);
    if (!arguments || (keyword_count && !named)) {
        return Native::failed;
    }
    for (Py_ssize_t i = 0; i < (keyword_count ? keyword_count : 2); ++i) {
        if (keyword_count) {
            if (PyDict_SetItem(named.get(), keywords[i], values[i]) < 0) {
                return Native::failed;
            }
        } else {
            // PyTuple_SetItem steals a reference, so each value gets a new one here.
            PyTuple_SetItem(arguments.get(), i, new_ref(values[i]));
        }
    }
    Ref result(PyObject_Call(method, arguments.get(), named.get()));
    return result && unpack(result.get(), 6, results) == 0 ? Native::done : Native::failed;
}

bool own_method(const Context& context, PyObject* object, PyObject* attribute, PyObject* original)
{
    Ref instance_dict(PyObject_GetAttr(object, name(context, Name::dict)));
    if (!instance_dict || !PyDict_Check(instance_dict.get()) ||
        PyDict_GetItemWithError(instance_dict.get(), attribute) != nullptr) {
        PyErr_Clear();
        return false;
    }
    // A failed lookup leaves `found` null, which never equals a real `original`, so the cleared
    // error just yields false.
    Ref found(PyObject_GetAttr(reinterpret_cast<PyObject*>(Py_TYPE(object)), attribute));
    PyErr_Clear();
    return found.get() == original;
}

}  // namespace ornivet::binding::solver
