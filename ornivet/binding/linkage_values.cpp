#include "linkage_values.hpp"

#include "values.hpp"

namespace ornivet::binding {

int read_points(Context& context, PyObject* self, TwoChainLinkage& linkage)
{
    Chain& one = linkage.chains[0];
    Chain& two = linkage.chains[1];
    using A = Attribute;
    int status = read_attribute(context, self, A::initial_rc1, one.rod_end);
    status = status == 1 ? read_attribute(context, self, A::initial_rc2, two.rod_end) : status;
    status = status == 1 ? read_attribute(context, self, A::initial_ra1, one.pivot) : status;
    status = status == 1 ? read_attribute(context, self, A::initial_ra2, two.pivot) : status;
    status = status == 1 ? read_attribute(context, self, A::initial_rb1, one.crank_end) : status;
    status = status == 1 ? read_attribute(context, self, A::initial_rb2, two.crank_end) : status;
    return status;
}

int is_left(Context& context, PyObject* self)
{
    Ref flag(PyObject_GetAttr(self, attribute_name(context, Attribute::isLeft)));
    return flag ? PyObject_IsTrue(flag.get()) : -1;
}

PyObject* result_tuple(const Context& context, const LinkageValues& values)
{
    Ref result(PyTuple_New(6));
    for (Py_ssize_t i = 0; result && i < 6; ++i) {
        PyObject* scalar = float64_scalar(context, values[i]);
        if (scalar == nullptr) {
            return nullptr;
        }
        PyTuple_SetItem(result.get(), i, scalar);
    }
    return result.release();
}

}  // namespace ornivet::binding
