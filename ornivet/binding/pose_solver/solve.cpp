// solve: readings to joint state in the solver's element type, then each linkage's forward.
#include "../../core/pose_solver.hpp"
#include "../linkage_native.hpp"
#include "../native_step.hpp"
#include "../values.hpp"
#include "buffer.hpp"
#include "by_dtype.hpp"
#include "linkage_calls.hpp"

namespace ornivet::binding {
namespace {

using namespace solver;

struct ForwardStep {
    Name linkage;
    LinkageKind kind;
    LinkageSlots slots;
    // Its forward's parameters: position, velocity and torque of slot a, then b.
    LinkageOperation keywords;
};

constexpr ForwardStep forward_steps[] = {
    {Name::parallel_ankle_left, LinkageKind::ankle, kLeftAnkleSlots,
     LinkageOperation::up_lower_forward},
    {Name::parallel_ankle_right, LinkageKind::ankle, kRightAnkleSlots,
     LinkageOperation::up_lower_forward},
    {Name::parallel_wrist_left, LinkageKind::wrist, kLeftWristSlots,
     LinkageOperation::up_lower_forward},
    {Name::parallel_wrist_right, LinkageKind::wrist, kRightWristSlots,
     LinkageOperation::up_lower_forward},
    {Name::parallel_head, LinkageKind::head, kNeckSlots, LinkageOperation::head_forward},
};

// A forward operation's six results into the linkage's two slots, converted to T.
template <typename T, typename V>
void store_pair(const V* values, std::size_t a, std::size_t b, T* position, T* velocity, T* torque)
{
    position[a] = static_cast<T>(values[0]);
    position[b] = static_cast<T>(values[1]);
    velocity[a] = static_cast<T>(values[2]);
    velocity[b] = static_cast<T>(values[3]);
    torque[a] = static_cast<T>(values[4]);
    torque[b] = static_cast<T>(values[5]);
}

template <typename T>
Native forward_step(Context& context, const SolverTypes& types, PyObject* self,
                    const ForwardStep& step, bool direct, T* position, T* velocity, T* torque)
{
    Ref linkage;
    if (!attribute(context, self, step.linkage, linkage)) {
        return Native::declined;
    }
    const std::size_t a = step.slots.a;
    const std::size_t b = step.slots.b;
    Ref forward(PyObject_GetAttr(linkage.get(), name(context, Name::forward)));
    if (!forward) {
        return Native::failed;
    }
    const SingleValues single = single_values<T>(context, 6);
    if (direct && (std::is_same_v<T, double> || single.sin_cos) &&
        runs_native(context, forward.get(), forward_body(step.kind))) {
        LinkageValues platform{};
        const Native outcome = native_forward(
            context, step.kind, linkage.get(),
            {position[a], position[b], velocity[a], velocity[b], torque[a], torque[b]}, single,
            platform);
        if (outcome == Native::failed) {
            return outcome;
        }
        if (outcome == Native::done && fits<T>(platform)) {
            store_pair(platform.data(), a, b, position, velocity, torque);
            return Native::done;
        }
    }
    Ref values[6] = {Ref(scalar(types, position[a])), Ref(scalar(types, position[b])),
                     Ref(scalar(types, velocity[a])), Ref(scalar(types, velocity[b])),
                     Ref(scalar(types, torque[a])),   Ref(scalar(types, torque[b]))};
    PyObject* borrowed[6];
    for (int i = 0; i < 6; ++i) {
        if (!values[i]) {
            return Native::failed;
        }
        borrowed[i] = values[i].get();
    }
    PyObject* const* keywords = parameter_names(context, step.keywords);
    Ref results[6];
    const Native called = call_linkage(forward.get(), keywords, borrowed, 6, results);
    if (called != Native::done) {
        return called;
    }
    T stored[6];
    for (int i = 0; i < 6; ++i) {
        if (!to_element(types, results[i].get(), stored[i])) {
            return Native::declined;
        }
    }
    store_pair(stored, a, b, position, velocity, torque);
    return Native::done;
}

template <typename T>
Native solve_as(FunctionObject& f, const SolverTypes& types, PyObject* const* args, PyObject* dtype,
                Ref& result)
{
    const Context& context = context_of(f);
    PyObject* self = args[0];
    Ref names;
    if (!attribute(context, self, Name::joints_name, names) ||
        !(PyList_CheckExact(names.get()) || PyTuple_CheckExact(names.get()))) {
        return Native::declined;
    }
    const std::size_t count = static_cast<std::size_t>(PySequence_Size(names.get()));
    if (count < kMinimumJoints) {
        return Native::declined;
    }
    Buffer<T> values(6 * count);
    if (!values) {
        PyErr_NoMemory();
        return Native::failed;
    }
    T* readings = values.get();
    for (int r = 0; r < 3; ++r) {
        for (std::size_t i = 0; i < count; ++i) {
            Ref joint(PySequence_GetItem(names.get(), static_cast<Py_ssize_t>(i)));
            if (!joint) {
                PyErr_Clear();  // caller code shortened the names: the Python steps follow it
                return Native::declined;
            }
            Ref value(PyObject_GetItem(args[1 + r], joint.get()));
            if (!value) {
                return Native::failed;
            }
            if (!to_element(types, value.get(), readings[r * count + i])) {
                return Native::declined;
            }
        }
    }
    // The tables after the readings' caller code, as numpy's steps read them.
    Ref tables_read[4];
    ArrayView<T> kinematic, kinetic, direction, offset;
    if (!attributes(context, self,
                    {Name::joints_kinematic_reduction_ratio, Name::joints_direction,
                     Name::joints_initial_pose, Name::joints_kinetic_reduction_ratio},
                    tables_read) ||
        !views(context, tables_read, {&kinematic, &direction, &offset, &kinetic}) ||
        kinematic.size() != count || kinetic.size() != count || direction.size() != count ||
        offset.size() != count) {
        return Native::declined;
    }
    T* position = readings + 3 * count;
    T* velocity = position + count;
    T* torque = velocity + count;
    const JointTables<T> tables{kinematic.data(), kinetic.data(), direction.data(), offset.data(),
                                count};
    // numpy's operations one for one: a reading that is not finite shows in the results, and
    // a table that is not finite either shows there or yields what numpy's yields.
    const auto joint_state = [&] {
        readings_to_joint_state(tables, readings, readings + count, readings + 2 * count, position,
                                velocity, torque);
        return Elements<T>{position, 3 * count};
    };
    if (!native_step(joint_state)) {
        return Native::declined;
    }
    const bool direct = globals_unchanged(
        context_of(f), f.globals,
        {Global::np, Global::radian_to_rotation_matrix, Global::single_radian_rotation_matrix});
    for (const ForwardStep& step : forward_steps) {
        const Native stepped =
            forward_step(context_of(f), types, self, step, direct, position, velocity, torque);
        if (stepped != Native::done) {
            return stepped;
        }
    }
    Ref arrays[3];
    Ref tuple(PyTuple_New(3));
    if (!tuple) {
        return Native::failed;
    }
    for (int k = 0; k < 3; ++k) {
        ArrayView<T> view;
        if (const Native made = new_array(context, types, count, dtype, arrays[k], view);
            made != Native::done) {
            return made;
        }
        const T* source = position + k * count;
        for (std::size_t i = 0; i < count; ++i) {
            view[i] = source[i];
        }
        PyTuple_SetItem(tuple.get(), k, arrays[k].release());
    }
    result = std::move(tuple);
    return Native::done;
}

template <typename T>
struct SolveBody {
    static Native run(PyObject* dtype, FunctionObject& f, const SolverTypes& types,
                      PyObject* const* args, Ref& result)
    {
        return solve_as<T>(f, types, args, dtype, result);
    }
};

}  // namespace

Native solve(FunctionObject& f, const SolverTypes& types, PyObject* const* args, Ref& result)
{
    return by_dtype<SolveBody>(context_of(f), types, args[0], f, types, args, result);
}

}  // namespace ornivet::binding
