/*
 * Reads a two-chain linkage's geometry from a Python object's attributes into native structures,
 * and turns six native results back into a tuple of numpy float64 scalars. read_attribute fetches
 * one attribute and asks plain_real or plain_vector whether the value is plain. read_all walks a
 * fixed list and stops at the first attribute that is not done, so the attributes after it are
 * never read. read_linkage reuses read_points, so points are always read before lengths.
 */
#include "linkage_values.hpp"

#include <type_traits>

#include "values.hpp"

namespace ornivet::binding {
namespace {

template <typename Value>
Native read_attribute(Context& context, PyObject* self, Attribute attribute, Value& out)
{
    // Any attribute read may run Python code, so the order of reads is part of the behaviour; a
    // failed read leaves its exception set and reports failed.
    Ref value(PyObject_GetAttr(self, attribute_name(context, attribute)));
    if (!value) {
        return Native::failed;
    }
    bool plain = false;
    if constexpr (std::is_same_v<Value, double>) {
        plain = plain_real(context, value.get(), out);
    } else {
        plain = plain_vector(context, value.get(), out);
    }
    // A value that reads fine but is not plain declines, with no exception set.
    return plain ? Native::done : Native::declined;
}

// Reads each (attribute, destination) in turn while every one before was done.
template <typename Value, std::size_t count>
Native read_all(Context& context, PyObject* self,
                const std::pair<Attribute, Value*> (&attributes)[count])
{
    for (const auto& [attribute, out] : attributes) {
        const Native read = read_attribute(context, self, attribute, *out);
        if (read != Native::done) {
            return read;
        }
    }
    return Native::done;
}

}  // namespace

Native read_points(Context& context, PyObject* self, TwoChainLinkage& linkage)
{
    Chain& one = linkage.chains[0];
    Chain& two = linkage.chains[1];
    using A = Attribute;
    return read_all<Vec3, 6>(context, self,
                             {{A::initial_rc1, &one.rod_end},
                              {A::initial_rc2, &two.rod_end},
                              {A::initial_ra1, &one.pivot},
                              {A::initial_ra2, &two.pivot},
                              {A::initial_rb1, &one.crank_end},
                              {A::initial_rb2, &two.crank_end}});
}

Native read_linkage(Context& context, PyObject* self, TwoChainLinkage& linkage)
{
    Chain& one = linkage.chains[0];
    Chain& two = linkage.chains[1];
    using A = Attribute;
    const Native points = read_points(context, self, linkage);
    // Lengths and the offset are read only after all six points are done, so a declined point
    // leaves them unread for the Python steps.
    return points != Native::done ? points
                                  : read_all<double, 5>(context, self,
                                                        {{A::length_rod1, &one.rod_length},
                                                         {A::length_bar1, &one.crank_length},
                                                         {A::length_rod2, &two.rod_length},
                                                         {A::length_bar2, &two.crank_length},
                                                         {A::initial_offset, &linkage.offset_deg}});
}

Native read_side(Context& context, PyObject* self, bool& left)
{
    Ref flag(PyObject_GetAttr(self, attribute_name(context, Attribute::isLeft)));
    // -1 covers both a failed attribute read and a failing truth test; `left` is then false, but
    // the caller must go by the failed result.
    const int truth = flag ? PyObject_IsTrue(flag.get()) : -1;
    left = truth == 1;
    return truth < 0 ? Native::failed : Native::done;
}

PyObject* result_tuple(const Context& context, const LinkageValues& values)
{
    Ref result(PyTuple_New(6));
    // A failed PyTuple_New skips the loop, and release then gives nullptr with its error set.
    for (Py_ssize_t i = 0; result && i < 6; ++i) {
        PyObject* scalar = float64_scalar(context, values[i]);
        if (scalar == nullptr) {
            return nullptr;
        }
        // PyTuple_SetItem takes over the scalar's reference.
        PyTuple_SetItem(result.get(), i, scalar);
    }
    return result.release();
}

}  // namespace ornivet::binding
