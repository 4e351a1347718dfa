/*
 * Exposes the ParallelAnkle, ParallelHead and ParallelWrist classes. Their constructors write the
 * core's fixed linkage geometry onto the instance as numpy point arrays and integer lengths. Their
 * inverse methods solve the core's closed form natively when the listed module globals are
 * unchanged, and hand off to a named Python fallback otherwise. The per-class differences in when
 * `isLeft` is read and how the result is rearranged sit in inverse_variants, indexed by
 * LinkageKind, so native_inverse is one routine for all three.
 */
#include <cmath>

#include "../core/linkages.hpp"
#include "forward_methods.hpp"
#include "linkage_native.hpp"
#include "linkage_values.hpp"
#include "module_body.hpp"
#include "native_step.hpp"
#include "values.hpp"

namespace ornivet::binding {
namespace {

// --- Constructors: the geometry of the core, as the instance's attributes ---

// A point as numpy.array of a list: of ints when every coordinate is whole (numpy then picks
// its integer dtype), of floats otherwise.
PyObject* point_array(FunctionObject& f, const Vec3& point)
{
    // `np` is looked up at each call, so a rebound module global is the one whose array function
    // is used.
    Ref np(lookup_global(context_of(f), f.globals, Global::np));
    Ref array(np ? PyObject_GetAttrString(np.get(), "array") : nullptr);
    if (!array) {
        return nullptr;
    }
    // Whole coordinates give an integer list: (1.0, -2.0, 3.0) becomes [1, -2, 3], while (1.0,
    // 0.5, 3.0) stays a list of floats.
    const bool whole = std::trunc(point[0]) == point[0] && std::trunc(point[1]) == point[1] &&
                       std::trunc(point[2]) == point[2];
    Ref list(whole ? Py_BuildValue("[lll]", static_cast<long>(point[0]),
                                   static_cast<long>(point[1]), static_cast<long>(point[2]))
                   : Py_BuildValue("[ddd]", point[0], point[1], point[2]));
    return list ? PyObject_CallFunctionObjArgs(array.get(), list.get(), nullptr) : nullptr;
}

int set_attribute(FunctionObject& f, PyObject* self, Attribute attribute, PyObject* value)
{
    // Takes ownership of `value` even when setting fails; a null value means its builder already
    // set an error, and -1 is returned.
    Ref owned(value);
    return owned ? PyObject_SetAttr(self, attribute_name(context_of(f), attribute), value) : -1;
}

int set_geometry(FunctionObject& f, PyObject* self, const TwoChainLinkage& linkage)
{
    const Chain& one = linkage.chains[0];
    const Chain& two = linkage.chains[1];
    // Lengths become Python ints; static_cast truncates toward zero, so 41.9 would be stored as
    // 41.
    const auto length = [](double value) { return PyLong_FromLong(static_cast<long>(value)); };
    using A = Attribute;
    // Short-circuits on the first failure and leaves the later attributes unset; the points are
    // set first, then the lengths, and the offset last.
    return set_attribute(f, self, A::initial_ra1, point_array(f, one.pivot)) < 0 ||
                   set_attribute(f, self, A::initial_ra2, point_array(f, two.pivot)) < 0 ||
                   set_attribute(f, self, A::initial_rb1, point_array(f, one.crank_end)) < 0 ||
                   set_attribute(f, self, A::initial_rb2, point_array(f, two.crank_end)) < 0 ||
                   set_attribute(f, self, A::initial_rc1, point_array(f, one.rod_end)) < 0 ||
                   set_attribute(f, self, A::initial_rc2, point_array(f, two.rod_end)) < 0 ||
                   set_attribute(f, self, A::length_bar1, length(one.crank_length)) < 0 ||
                   set_attribute(f, self, A::length_bar2, length(two.crank_length)) < 0 ||
                   set_attribute(f, self, A::length_rod1, length(one.rod_length)) < 0 ||
                   set_attribute(f, self, A::length_rod2, length(two.rod_length)) < 0 ||
                   set_attribute(f, self, A::initial_offset,
                                 PyFloat_FromDouble(linkage.offset_deg)) < 0
               ? -1
               : 0;
}

// `type == side` by Python equality, `type` on the left: 1, 0, or -1 on error.
int names_side(PyObject* type, const char* side)
{
    // The comparison runs with `type` on the left, so its own __eq__ decides first.
    Ref text(PyUnicode_FromString(side));
    Ref equal(text ? PyObject_RichCompare(type, text.get(), Py_EQ) : nullptr);
    return equal ? PyObject_IsTrue(equal.get()) : -1;
}

int side_of(PyObject* type, bool& known, Side& side)
{
    const int left = names_side(type, "left");
    // "right" is compared only when "left" compared false; for a type equal to neither, known is
    // false and the side value goes unused.
    const int right = left == 0 ? names_side(type, "right") : 0;
    if (left < 0 || right < 0) {
        return -1;
    }
    known = left == 1 || right == 1;
    side = left == 1 ? Side::left : Side::right;
    return 0;
}

PyObject* finish(int status)
{
    if (status < 0) {
        return nullptr;
    }
    Py_RETURN_NONE;
}

// Sets nothing at all for a type that names no side.
PyObject* ankle_init(FunctionObject& f, PyObject* const* args)
{
    bool known = false;
    Side side = Side::left;
    if (side_of(args[1], known, side) < 0) {
        return nullptr;
    }
    // An unrecognised type leaves the instance without `isLeft` or any geometry attribute.
    if (!known) {
        Py_RETURN_NONE;
    }
    return finish(
        set_attribute(f, args[0], Attribute::isLeft, PyBool_FromLong(side == Side::left)) < 0
            ? -1
            : set_geometry(f, args[0], ankle_linkage(side)));
}

// The side flag only for a known side; the one geometry for every type.
PyObject* wrist_init(FunctionObject& f, PyObject* const* args)
{
    bool known = false;
    Side side = Side::left;
    if (side_of(args[1], known, side) < 0 ||
        (known &&
         set_attribute(f, args[0], Attribute::isLeft, PyBool_FromLong(side == Side::left)) < 0)) {
        return nullptr;
    }
    // The wrist geometry is the same for either side, so it is set even when the type names none.
    return finish(set_geometry(f, args[0], wrist_linkage()));
}

// The head takes no side argument and has a single geometry.
PyObject* head_init(FunctionObject& f, PyObject* const* args)
{
    return finish(set_geometry(f, args[0], neck_linkage()));
}

// --- inverse: the core's closed form when the globals and values are the import's own ---

// How a linkage's inverse differs: when it reads `isLeft`, its solution, and the fallback
// that follows the same steps through the module globals.
struct InverseVariant {
    InverseStatus (*solve)(const TwoChainLinkage&, bool is_left, const LinkageValues&,
                           LinkageValues&, const SingleValues&);
    bool side_first;                                // wrist: `isLeft` before anything else
    void (*arrange)(LinkageValues&, bool is_left);  // ankle: `isLeft` after the solution
    const char* fallback;
};

InverseStatus solve_ankle(const TwoChainLinkage& linkage, bool, const LinkageValues& platform,
                          LinkageValues& actuators, const SingleValues& single)
{
    return ankle_inverse_by_chain(linkage, platform, actuators, single);
}

InverseStatus solve_neck(const TwoChainLinkage& linkage, bool, const LinkageValues& platform,
                         LinkageValues& actuators, const SingleValues& single)
{
    return neck_inverse(linkage, platform, actuators, single);
}

// By LinkageKind.
constexpr InverseVariant inverse_variants[] = {
    {solve_ankle, false, ankle_upper_first, "ankle_inverse"},
    {wrist_inverse, true, nullptr, "wrist_inverse"},
    {solve_neck, false, nullptr, "neck_inverse"},
};

// Checks the five globals the inverse steps use, then hands native_inverse and the variant's
// fallback name to linkage_method.
template <LinkageKind kind>
PyObject* inverse(FunctionObject& f, PyObject* const* args)
{
    return linkage_method(f, args, kind, native_inverse,
                          {Global::np, Global::radian_to_rotation_matrix, Global::asin,
                           Global::sqrt, Global::single_radian_rotation_matrix},
                          inverse_variants[static_cast<int>(kind)].fallback);
}

}  // namespace

Native native_inverse(Context& context, LinkageKind kind, PyObject* self,
                      const LinkageValues& platform, const SingleValues& single,
                      LinkageValues& actuators)
{
    const InverseVariant& variant = inverse_variants[static_cast<int>(kind)];
    // Stays false for the head, whose variant neither reads nor uses the side.
    bool left = false;
    // Only a failed read stops here; the wrist reads `isLeft` before the geometry, and the ankle
    // reads it only after solving.
    if (variant.side_first && read_side(context, self, left) == Native::failed) {
        return Native::failed;
    }
    TwoChainLinkage linkage{};
    // A declined or failed read is returned as is, before any arithmetic runs.
    const Native read = read_linkage(context, self, linkage);
    if (read != Native::done) {
        return read;
    }
    InverseStatus status = InverseStatus::ok;
    const auto solve = [&] {
        status = variant.solve(linkage, left, platform, actuators, single);
        return actuators;
    };
    // A declined step is reported as Native::declined rather than as an error.
    if (!native_step(solve, platform, linkage)) {
        return Native::declined;
    }
    // A non-ok status from the core becomes a Python exception through inverse_failure.
    if (status != InverseStatus::ok) {
        inverse_failure(context, status);
        return Native::failed;
    }
    // The ankle re-reads `isLeft` after solving and passes it with the actuator values to
    // ankle_upper_first.
    if (variant.arrange != nullptr) {
        if (read_side(context, self, left) == Native::failed) {
            return Native::failed;
        }
        variant.arrange(actuators, left);
    }
    return Native::done;
}

NativeBody inverse_body(LinkageKind kind)
{
    // The order must match LinkageKind's values (ankle, wrist, head), as with inverse_variants.
    constexpr NativeBody bodies[] = {inverse<LinkageKind::ankle>, inverse<LinkageKind::wrist>,
                                     inverse<LinkageKind::head>};
    return bodies[static_cast<int>(kind)];
}

int expose_linkages(const ModuleBody& body)
{
    using O = LinkageOperation;
    // Each operation's parameters are `self` followed by the names parameters_of gives for it.
    const auto parameters = [](LinkageOperation operation) {
        return Parameters("self", parameters_of(operation));
    };
    const Parameters ankle_network_parameters{"self", "joint_position_l", "joint_position_r"};
    const Parameters network_parameters{"self", "joint_position_1", "joint_position_2"};
    // The classes are bound in turn, and the first failure stops the rest; forward and inverse
    // both take shared_defaults.
    if (bind_class(body, "ParallelAnkle",
                   {{{"__init__", {"self", "type"}, ankle_init}},
                    {{"left_fk_nnfit", ankle_network_parameters, left_ankle_fk_nnfit}},
                    {{"right_fk_nnfit", ankle_network_parameters, right_ankle_fk_nnfit}},
                    {{"forward", parameters(O::up_lower_forward), forward_body(LinkageKind::ankle)},
                     shared_defaults},
                    {{"inverse", parameters(O::ankle_inverse), inverse<LinkageKind::ankle>},
                     shared_defaults}}) < 0 ||
        bind_class(body, "ParallelHead",
                   {{{"__init__", {"self"}, head_init}},
                    {{"fk_nnfit", network_parameters, head_fk_nnfit}},
                    {{"forward", parameters(O::head_forward), forward_body(LinkageKind::head)},
                     shared_defaults},
                    {{"inverse", parameters(O::head_inverse), inverse<LinkageKind::head>},
                     shared_defaults}}) < 0 ||
        bind_class(body, "ParallelWrist",
                   {{{"__init__", {"self", "type"}, wrist_init}},
                    {{"fk_nnfit", network_parameters, wrist_fk_nnfit}},
                    {{"forward", parameters(O::up_lower_forward), forward_body(LinkageKind::wrist)},
                     shared_defaults},
                    {{"inverse", parameters(O::wrist_inverse), inverse<LinkageKind::wrist>},
                     shared_defaults}}) < 0) {
        return -1;
    }
    return 0;
}

}  // namespace ornivet::binding
