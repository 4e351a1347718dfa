#include "linkage_calls.hpp"

#include "../../core/forward_linkages.hpp"
#include "../forward_methods.hpp"
#include "../numpy_float32.hpp"
#include "elements.hpp"
#include "linkage_geometry.hpp"
#include "names.hpp"
#include "unpack.hpp"

namespace ornivet::binding::solver {

namespace {

// True when the object's `attribute` is the module's own function `body`, bound to it.
bool runs_own(Context& context, PyObject* linkage, PyObject* attribute, NativeBody body)
{
    Ref method(PyObject_GetAttr(linkage, attribute));
    const bool own = method && runs_native(context, method.get(), body);
    PyErr_Clear();
    return own;
}

}  // namespace

Native call_linkage(PyObject* method, PyObject* const* keywords, PyObject* const* values,
                    Py_ssize_t keyword_count, Ref* results)
{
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
            PyTuple_SetItem(arguments.get(), i, new_ref(values[i]));
        }
    }
    Ref result(PyObject_Call(method, arguments.get(), named.get()));
    return result && unpack(result.get(), 6, results) ? Native::done : Native::failed;
}

bool own_method(const Context& context, PyObject* object, PyObject* attribute, PyObject* original)
{
    Ref instance_dict(PyObject_GetAttr(object, name(context, Name::dict)));
    if (!instance_dict || !PyDict_Check(instance_dict.get()) ||
        PyDict_GetItemWithError(instance_dict.get(), attribute) != nullptr) {
        PyErr_Clear();
        return false;
    }
    Ref found(PyObject_GetAttr(reinterpret_cast<PyObject*>(Py_TYPE(object)), attribute));
    PyErr_Clear();
    return found.get() == original;
}

bool direct_forward(Context& context, PyObject* linkage, LinkageKind kind,
                    const LinkageValues& actuators, const SingleValues& single,
                    LinkageValues& platform)
{
    const NativeBody forwards[] = {ankle_forward_method, wrist_forward_method, head_forward_method};
    const int k = static_cast<int>(kind);
    if (!runs_own(context, linkage, name(context, Name::forward), forwards[k])) {
        return false;
    }
    const int left = kind == LinkageKind::ankle ? side_flag(context, linkage) : 1;
    const Attribute network = kind != LinkageKind::ankle ? Attribute::fk_nnfit
                              : left == 1                ? Attribute::left_fk_nnfit
                                                         : Attribute::right_fk_nnfit;
    const NativeBody networks[] = {left == 1 ? left_ankle_fk_nnfit : right_ankle_fk_nnfit,
                                   wrist_fk_nnfit, head_fk_nnfit};
    TwoChainLinkage geometry{};
    if (left < 0 || !runs_own(context, linkage, attribute_name(context, network), networks[k]) ||
        !read_points(context, linkage, geometry)) {
        return false;
    }
    ForwardStatus status = ForwardStatus::ok;
    float32_loops_raised();
    switch (kind) {
        case LinkageKind::ankle:
            status = ankle_forward(geometry, left == 1, actuators, platform, single);
            break;
        case LinkageKind::wrist:
            status = wrist_forward(geometry, true, actuators, platform, single);
            break;
        case LinkageKind::head:
            status = neck_forward(geometry, actuators, platform, single);
            break;
    }
    if (status != ForwardStatus::ok || float32_loops_raised()) {
        return false;
    }
    if (kind == LinkageKind::wrist) {
        const int wrist_left = side_flag(context, linkage);
        if (wrist_left < 0) {
            return false;
        }
        wrist_side(platform, wrist_left == 1);
    }
    return true;
}

bool direct_inverse(const Context& context, const SolverTypes& types, PyObject* linkage,
                    LinkageKind kind, double pitch, double roll, const SingleValues& single,
                    double& first, double& second)
{
    PyObject* const classes[] = {types.ankle_class, types.wrist_class, types.head_class};
    PyObject* const methods[] = {types.ankle_inverse, types.wrist_inverse, types.head_inverse};
    const int k = static_cast<int>(kind);
    TwoChainLinkage geometry{};
    if (reinterpret_cast<PyObject*>(Py_TYPE(linkage)) != classes[k] ||
        !own_method(context, linkage, name(context, Name::inverse), methods[k]) ||
        !read_geometry(context, linkage, geometry)) {
        return false;
    }
    int left = 0;
    if (kind != LinkageKind::head) {
        Ref flag(PyObject_GetAttr(linkage, attribute_name(context, Attribute::isLeft)));
        left = flag ? PyObject_IsTrue(flag.get()) : -1;
        if (left < 0) {
            PyErr_Clear();
            return false;
        }
    }
    LinkageValues actuators{};
    InverseStatus status = InverseStatus::ok;
    float32_loops_raised();
    switch (kind) {
        case LinkageKind::ankle:
            status =
                ankle_inverse(geometry, left == 1, {pitch, roll, 0, 0, 0, 0}, actuators, single);
            break;
        case LinkageKind::wrist:
            status =
                wrist_inverse(geometry, left == 1, {roll, pitch, 0, 0, 0, 0}, actuators, single);
            break;
        case LinkageKind::head:
            status = neck_inverse(geometry, {pitch, roll, 0, 0, 0, 0}, actuators, single);
            break;
    }
    first = actuators[0];
    second = actuators[1];
    return !float32_loops_raised() && status == InverseStatus::ok;
}

}  // namespace ornivet::binding::solver
