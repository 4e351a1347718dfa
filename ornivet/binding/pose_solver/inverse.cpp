// inverse: the linkage pairs and the neck through their inverse, then targets to commands.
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

struct InverseStep {
    Name linkage;
    LinkageKind kind;
    bool by_keyword;  // pitch and roll by keyword (ankle, wrist) or by position (neck)
    LinkageOperation parameters;
};

// The six values the call of `function` with pitch and roll (the wrist takes roll first)
// binds: the other four are its last four defaults. False when they are not plain.
bool inverse_values(const Context& context, LinkageKind kind, PyObject* function, double pitch,
                    double roll, LinkageValues& platform, SingleValues& single)
{
    const Ref defaults(new_ref(reinterpret_cast<FunctionObject*>(function)->defaults));
    const Py_ssize_t count = PyTuple_Check(defaults.get()) ? PyTuple_Size(defaults.get()) : 0;
    if (count < 4) {
        return false;  // the call fails; the Python steps report it
    }
    platform[0] = kind == LinkageKind::wrist ? roll : pitch;
    platform[1] = kind == LinkageKind::wrist ? pitch : roll;
    for (int i = 0; i < 4; ++i) {
        if (!native_real(context, PyTuple_GetItem(defaults.get(), count - 4 + i), platform[2 + i],
                         single.value[2 + i])) {
            return false;
        }
    }
    return true;
}

// The first two results of one linkage's inverse for (pitch, roll) in W; `direct` when the
// module globals the linkages use still hold what the import bound.
template <typename W>
Native actuator_angles(Context& context, const SolverTypes& types, PyObject* self,
                       const InverseStep& step, bool direct, W pitch, W roll, W& first, W& second)
{
    Ref linkage;
    if (!attribute(context, self, step.linkage, linkage)) {
        return Native::declined;
    }
    Ref method(PyObject_GetAttr(linkage.get(), name(context, Name::inverse)));
    if (!method) {
        return Native::failed;
    }
    // Pitch and roll in W; the rates and torques are the method's defaults.
    SingleValues single = single_values<W>(context, 2);
    Ref function(direct && (std::is_same_v<W, double> || single.sin_cos)
                     ? bound_native(context, method.get(), inverse_body(step.kind))
                     : nullptr);
    LinkageValues platform{};
    if (function &&
        inverse_values(context, step.kind, function.get(), pitch, roll, platform, single)) {
        LinkageValues actuators{};
        const Native outcome =
            native_inverse(context, step.kind, linkage.get(), platform, single, actuators);
        if (outcome == Native::failed) {
            return outcome;
        }
        const double angles[2] = {actuators[0], actuators[1]};
        if (outcome == Native::done && fits<W>(angles)) {
            first = static_cast<W>(angles[0]);
            second = static_cast<W>(angles[1]);
            return Native::done;
        }
    }
    Ref pitch_value(scalar(types, pitch));
    Ref roll_value(pitch_value ? scalar(types, roll) : nullptr);
    if (!roll_value) {
        return Native::failed;
    }
    PyObject* const* parameters = parameter_names(context, step.parameters);
    const bool roll_first = step.kind == LinkageKind::wrist;
    PyObject* names[2] = {parameters[roll_first ? 1 : 0], parameters[roll_first ? 0 : 1]};
    PyObject* values[2] = {pitch_value.get(), roll_value.get()};
    Ref results[6];
    const Native called =
        call_linkage(method.get(), names, values, step.by_keyword ? 2 : 0, results);
    if (called != Native::done) {
        return called;
    }
    return to_element(types, results[0].get(), first) && to_element(types, results[1].get(), second)
               ? Native::done
               : Native::declined;
}

using O = LinkageOperation;
constexpr InverseStep ankle_left{Name::parallel_ankle_left, LinkageKind::ankle, true,
                                 O::ankle_inverse};
constexpr InverseStep ankle_right{Name::parallel_ankle_right, LinkageKind::ankle, true,
                                  O::ankle_inverse};
constexpr InverseStep wrist_left{Name::parallel_wrist_left, LinkageKind::wrist, true,
                                 O::wrist_inverse};
constexpr InverseStep wrist_right{Name::parallel_wrist_right, LinkageKind::wrist, true,
                                  O::wrist_inverse};
constexpr InverseStep neck{Name::parallel_head, LinkageKind::head, false, O::head_inverse};

// A pair of linkages solved for (pitch slot, roll slot) each, written only when both have
// returned: the first result to the pitch slot, the second to the roll slot.
struct PairStep {
    const InverseStep& left;
    const InverseStep& right;
    LinkageSlots left_slots;  // (pitch, roll)
    LinkageSlots right_slots;
    bool negate_roll;
};

constexpr PairStep inverse_pairs[] = {
    {ankle_left, ankle_right, {4, 5}, {10, 11}, false},
    {wrist_left, wrist_right, {24, 23}, {31, 30}, true},
};

template <typename W>
Native pair_step(Context& context, const SolverTypes& types, PyObject* self, const PairStep& pair,
                 bool direct, W* work)
{
    const auto roll = [&](std::size_t slot) { return pair.negate_roll ? -work[slot] : work[slot]; };
    W angles[4];
    Native stepped =
        actuator_angles(context, types, self, pair.left, direct, work[pair.left_slots.a],
                        roll(pair.left_slots.b), angles[0], angles[1]);
    if (stepped == Native::done) {
        stepped =
            actuator_angles(context, types, self, pair.right, direct, work[pair.right_slots.a],
                            roll(pair.right_slots.b), angles[2], angles[3]);
    }
    if (stepped == Native::done) {
        work[pair.left_slots.a] = angles[0];
        work[pair.left_slots.b] = angles[1];
        work[pair.right_slots.a] = angles[2];
        work[pair.right_slots.b] = angles[3];
    }
    return stepped;
}

// The commands from the joint targets with their linkage slots solved, by tables of T:
// (targets + joints_initial_pose) * joints_kinematic_reduction_ratio * joints_direction in the
// wider type, numpy's operations one for one; declined unless the tables are plain vectors of
// T of the targets' length and numpy's operations raise nothing.
template <typename T, typename W>
Native commands_by(const Context& context, const SolverTypes& types, const Ref* arrays,
                   const W* targets, std::size_t count, Ref& result)
{
    using R = std::common_type_t<W, T>;
    ArrayView<T> offset, kinematic, direction;
    if (!views(context, arrays, {&offset, &kinematic, &direction}) || offset.size() != count ||
        kinematic.size() != count || direction.size() != count) {
        return Native::declined;
    }
    // Makes an array numpy does not track for cycles: the views stay on the tables' data.
    Ref array;
    ArrayView<R> commands;
    if (const Native made =
            new_array(context, types, count, Element<R>::type(types), array, commands);
        made != Native::done) {
        return made;
    }
    const JointTables<T> tables{kinematic.data(), nullptr, direction.data(), offset.data(), count};
    const auto to_commands = [&] {
        targets_to_commands(tables, targets, commands.data());
        return elements(commands);
    };
    if (!native_step(to_commands)) {
        return Native::declined;
    }
    result = std::move(array);
    return Native::done;
}

// The last step of inverse, the tables read after the linkages' caller code as numpy's steps
// read them: native where it can be, else numpy's own steps on an array of the targets.
template <typename W>
Native commands(FunctionObject& f, const SolverTypes& types, PyObject* self, const W* targets,
                std::size_t count, Ref& result)
{
    const Context& context = context_of(f);
    Ref arrays[3];
    if (attributes(context, self,
                   {Name::joints_initial_pose, Name::joints_kinematic_reduction_ratio,
                    Name::joints_direction},
                   arrays)) {
        for (const auto by : {commands_by<float, W>, commands_by<double, W>}) {
            if (const Native outcome = by(context, types, arrays, targets, count, result);
                outcome != Native::declined) {
                return outcome;
            }
        }
    }
    Ref array;
    ArrayView<W> copy;
    if (const Native made =
            new_array(context, types, count, Element<W>::type(types), array, copy);
        made != Native::done) {
        return made;
    }
    for (std::size_t i = 0; i < count; ++i) {
        copy[i] = targets[i];
    }
    PyObject* const arguments[] = {self, array.get()};
    result.reset(call_fallback(context_of(f), "pose_solver_commands", arguments, 2));
    return result ? Native::done : Native::failed;
}

// The target copied before any caller code runs, as numpy's steps copy it first.
template <typename W>
Native inverse_as(FunctionObject& f, const SolverTypes& types, PyObject* self,
                  const ArrayView<W>& target, Ref& result)
{
    Context& context = context_of(f);
    const std::size_t count = target.size();
    if (count < kMinimumJoints || !all_finite(elements(target))) {
        return Native::declined;
    }
    Buffer<W> work(count);
    if (!work) {
        PyErr_NoMemory();
        return Native::failed;
    }
    for (std::size_t i = 0; i < count; ++i) {
        work.get()[i] = target[i];
    }
    const bool direct = globals_unchanged(
        context_of(f), f.globals,
        {Global::np, Global::asin, Global::sqrt, Global::single_radian_rotation_matrix,
         Global::radian_to_rotation_matrix});
    for (const PairStep& pair : inverse_pairs) {
        const Native stepped = pair_step(context, types, self, pair, direct, work.get());
        if (stepped != Native::done) {
            return stepped;
        }
    }
    W pitch_actuator = 0, roll_actuator = 0;
    const Native necked =
        actuator_angles(context, types, self, neck, direct, work.get()[kNeckSlots.a],
                        work.get()[kNeckSlots.b], pitch_actuator, roll_actuator);
    if (necked != Native::done) {
        return necked;
    }
    work.get()[kNeckSlots.a] = pitch_actuator;
    work.get()[kNeckSlots.b] = roll_actuator;
    return commands(f, types, self, work.get(), count, result);
}

}  // namespace

Native inverse(FunctionObject& f, const SolverTypes& types, PyObject* const* args, Ref& result)
{
    Context& context = context_of(f);
    PyObject* self = args[0];
    if (!own_method(context, self, name(context, Name::calculate_ankle),
                    types.ankle_inverse_method) ||
        !own_method(context, self, name(context, Name::calculate_wrist),
                    types.wrist_inverse_method)) {
        return Native::declined;
    }
    ArrayView<float> single;
    if (ArrayView<float>::open(args[1], context.ndarray, single)) {
        return inverse_as(f, types, self, single, result);
    }
    ArrayView<double> twice;
    return ArrayView<double>::open(args[1], context.ndarray, twice)
               ? inverse_as(f, types, self, twice, result)
               : Native::declined;
}

}  // namespace ornivet::binding
