/*
 * Reads a two-chain linkage's geometry from a linkage object's attributes for the direct path.
 * Every lookup or conversion error is cleared, so false only means a value is not plain and the
 * caller should take the other path. read_points fills each chain's pivot, crank end and rod end.
 * read_geometry adds four lengths and the offset on top of those points. side_flag reads the side
 * flag.
 */
#include "linkage_geometry.hpp"

#include "../array_view.hpp"
#include "../values.hpp"
#include "elements.hpp"

namespace ornivet::binding::solver {

namespace {

bool read_number(const Context& context, PyObject* linkage, Attribute attribute, double& out)
{
    Ref value(PyObject_GetAttr(linkage, attribute_name(context, attribute)));
    const bool plain = value && plain_real(context, value.get(), out);
    // The error is cleared on success as well as on failure, so no read leaves a Python error set.
    PyErr_Clear();
    return plain;
}

bool read_point(const Context& context, PyObject* linkage, Attribute attribute, Vec3& out)
{
    Ref value(PyObject_GetAttr(linkage, attribute_name(context, attribute)));
    const bool plain = value && read_vector3(value.get(), context.ndarray, out.data());
    PyErr_Clear();
    return plain;
}

}  // namespace

bool read_points(const Context& context, PyObject* linkage, TwoChainLinkage& geometry)
{
    using A = Attribute;
    Chain& one = geometry.chains[0];
    Chain& two = geometry.chains[1];
    // The attributes ending in 1 fill chain one and those ending in 2 fill chain two. The && chain
    // stops at the first value that is not plain, so `geometry` may be left partly written.
    return read_point(context, linkage, A::initial_ra1, one.pivot) &&
           read_point(context, linkage, A::initial_ra2, two.pivot) &&
           read_point(context, linkage, A::initial_rb1, one.crank_end) &&
           read_point(context, linkage, A::initial_rb2, two.crank_end) &&
           read_point(context, linkage, A::initial_rc1, one.rod_end) &&
           read_point(context, linkage, A::initial_rc2, two.rod_end);
}

// The whole geometry, when every attribute is a plain value.
bool read_geometry(const Context& context, PyObject* linkage, TwoChainLinkage& geometry)
{
    using A = Attribute;
    Chain& one = geometry.chains[0];
    Chain& two = geometry.chains[1];
    // The points are read first, and no lengths are read unless all six points were plain.
    return read_points(context, linkage, geometry) &&
           read_number(context, linkage, A::length_bar1, one.crank_length) &&
           read_number(context, linkage, A::length_bar2, two.crank_length) &&
           read_number(context, linkage, A::length_rod1, one.rod_length) &&
           read_number(context, linkage, A::length_rod2, two.rod_length) &&
           read_number(context, linkage, A::initial_offset, geometry.offset_deg);
}

// Truth value of `isLeft`; -1 (error cleared) when it cannot be read.
int side_flag(const Context& context, PyObject* linkage)
{
    Ref flag(PyObject_GetAttr(linkage, attribute_name(context, Attribute::isLeft)));
    // PyObject_IsTrue gives 1, 0 or -1, and a missing attribute also gives -1.
    const int left = flag ? PyObject_IsTrue(flag.get()) : -1;
    PyErr_Clear();
    return left;
}

}  // namespace ornivet::binding::solver
