#include "../core/forward_linkages.hpp"
#include "forward_methods.hpp"
#include "linkage_native.hpp"
#include "linkage_values.hpp"
#include "module_body.hpp"
#include "native_step.hpp"
#include "values.hpp"

namespace ornivet::binding {
namespace {

// --- fitted networks: the core's evaluation when `np` and the angles are the import's own and
// numpy's steps would raise no floating-point exception ---

// The network's tables and scalings as the Python fallback takes them.
PyObject* tables_object(const ForwardNetwork& network)
{
    const NetworkTables& t = *network.tables;
    const auto list = [](const double* values, Py_ssize_t count) -> PyObject* {
        Ref out(PyList_New(count));
        for (Py_ssize_t i = 0; out && i < count; ++i) {
            PyObject* value = PyFloat_FromDouble(values[i]);
            if (value == nullptr) {
                return nullptr;
            }
            PyList_SetItem(out.get(), i, value);
        }
        return out.release();
    };
    const double in[] = {network.input[0].offset, network.input[0].gain, network.input[1].offset,
                         network.input[1].gain};
    const double out[] = {network.output[0].offset, network.output[0].gain,
                          network.output[1].offset, network.output[1].gain};
    return Py_BuildValue("(NNNNNN)", list(t.b_a.data(), 40), list(t.c_a.data(), 40),
                         list(t.a.data(), 20), list(t.xp1.data(), 2), list(in, 4), list(out, 4));
}

template <const ForwardNetwork& network>
PyObject* fk_nnfit(FunctionObject& f, PyObject* const* args)
{
    Context& context = context_of(f);
    // A float32 angle's first operation is with a Python float: it widens exactly, or stays
    // float32 where Python numbers keep it.
    double q0 = 0;
    double q1 = 0;
    std::array<bool, 2> single{};
    std::array<double, 2> out{};
    const auto network_step = [&]() -> const std::array<double, 2>& {
        const bool keep = context.single_sin_cos.python_numbers_keep;
        out = evaluate(network, q0, q1, {keep && single[0], keep && single[1]});
        return out;
    };
    if (!globals_unchanged(context, f.globals, {Global::np}) ||
        !native_real(context, args[1], q0, single[0]) ||
        !native_real(context, args[2], q1, single[1]) ||
        !native_step(network_step, std::array<double, 2>{q0, q1})) {
        Ref tables(tables_object(network));
        PyObject* const arguments[] = {tables.get(), args[1], args[2]};
        return tables ? call_fallback(context, "forward_network", arguments, 3) : nullptr;
    }
    Ref first(float64_scalar(context, out[0]));
    Ref second(first ? float64_scalar(context, out[1]) : nullptr);
    return second ? PyTuple_Pack(2, first.get(), second.get()) : nullptr;
}

// --- forward: the network and the core's Jacobian when everything is the import's own ---

// How a linkage's forward differs: when it reads `isLeft`, which network method it calls, its
// solution, and the fallback that follows the same steps through the module globals.
struct ForwardVariant {
    ForwardStatus (*solve)(const TwoChainLinkage&, bool is_left, const LinkageValues&,
                           LinkageValues&, const SingleValues&);
    bool side_first;                        // ankle: `isLeft` picks the leg order and network
    void (*arrange)(LinkageValues&, bool);  // wrist: `isLeft` after the solution
    Attribute network[2];                   // method called when the side is true, false
    NativeBody own_network[2];
    const char* fallback;
};

ForwardStatus solve_neck(const TwoChainLinkage& linkage, bool, const LinkageValues& actuators,
                         LinkageValues& platform, const SingleValues& single)
{
    return neck_forward(linkage, actuators, platform, single);
}

// By LinkageKind.
constexpr ForwardVariant forward_variants[] = {
    {ankle_forward,
     true,
     nullptr,
     {Attribute::left_fk_nnfit, Attribute::right_fk_nnfit},
     {left_ankle_fk_nnfit, right_ankle_fk_nnfit},
     "ankle_forward"},
    {wrist_forward,
     false,
     wrist_side,
     {Attribute::fk_nnfit, Attribute::fk_nnfit},
     {wrist_fk_nnfit, wrist_fk_nnfit},
     "wrist_forward"},
    {solve_neck,
     false,
     nullptr,
     {Attribute::fk_nnfit, Attribute::fk_nnfit},
     {head_fk_nnfit, head_fk_nnfit},
     "neck_forward"},
};

template <LinkageKind kind>
PyObject* forward(FunctionObject& f, PyObject* const* args)
{
    return linkage_method(
        f, args, kind, native_forward,
        {Global::np, Global::radian_to_rotation_matrix, Global::single_radian_rotation_matrix},
        forward_variants[static_cast<int>(kind)].fallback);
}

}  // namespace

Native native_forward(Context& context, LinkageKind kind, PyObject* self,
                      const LinkageValues& actuators, const SingleValues& single,
                      LinkageValues& platform)
{
    const ForwardVariant& variant = forward_variants[static_cast<int>(kind)];
    bool left = true;
    if (variant.side_first && read_side(context, self, left) == Native::failed) {
        return Native::failed;
    }
    // The network method a caller replaced is called by the Python steps.
    const int side = left ? 0 : 1;
    Ref network(PyObject_GetAttr(self, attribute_name(context, variant.network[side])));
    if (!network) {
        return Native::failed;
    }
    if (!runs_native(context, network.get(), variant.own_network[side])) {
        return Native::declined;
    }
    TwoChainLinkage linkage{};
    const Native read = read_points(context, self, linkage);
    if (read != Native::done) {
        return read;
    }
    ForwardStatus solved = ForwardStatus::ok;
    const auto solve = [&] {
        solved = variant.solve(linkage, left, actuators, platform, single);
        return platform;
    };
    if (!native_step(solve, actuators, linkage)) {
        return Native::declined;
    }
    if (solved != ForwardStatus::ok) {
        inverse_failure(context, InverseStatus::singular);
        return Native::failed;
    }
    if (variant.arrange != nullptr) {
        if (read_side(context, self, left) == Native::failed) {
            return Native::failed;
        }
        variant.arrange(platform, left);
    }
    return Native::done;
}

NativeBody forward_body(LinkageKind kind)
{
    constexpr NativeBody bodies[] = {forward<LinkageKind::ankle>, forward<LinkageKind::wrist>,
                                     forward<LinkageKind::head>};
    return bodies[static_cast<int>(kind)];
}

PyObject* left_ankle_fk_nnfit(FunctionObject& f, PyObject* const* args)
{
    return fk_nnfit<left_ankle_fk>(f, args);
}

PyObject* right_ankle_fk_nnfit(FunctionObject& f, PyObject* const* args)
{
    return fk_nnfit<right_ankle_fk>(f, args);
}

PyObject* wrist_fk_nnfit(FunctionObject& f, PyObject* const* args)
{
    return fk_nnfit<wrist_fk>(f, args);
}

PyObject* head_fk_nnfit(FunctionObject& f, PyObject* const* args)
{
    return fk_nnfit<head_fk>(f, args);
}

}  // namespace ornivet::binding
