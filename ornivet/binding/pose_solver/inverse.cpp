// inverse: the linkage pairs and the neck through their inverse, then targets to commands.
#include "../linkage_native.hpp"
#include "../values.hpp"
#include "chain.hpp"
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

// One of a linkage's first two results on its way into a slot: the native float64 value, or
// the object the linkage's method returned.
struct Angle {
    Ref object;
    double number = 0;
};

template <typename W>
Native store(const Context& context, const SolverTypes& types, const Angle& angle, W& slot)
{
    return angle.object ? solver::store(context, types, angle.object.get(), slot)
                        : solver::store(context, types, angle.number, slot);
}

// The first two results of one linkage's inverse for (pitch, roll) in W.
template <typename W>
Native actuator_angles(FunctionObject& f, const SolverTypes& types, PyObject* self,
                       const InverseStep& step, W pitch, W roll, Angle& first, Angle& second)
{
    Context& context = context_of(f);
    Ref linkage;
    if (!attribute(context, self, step.linkage, linkage)) {
        return Native::failed;
    }
    Ref method(PyObject_GetAttr(linkage.get(), name(context, Name::inverse)));
    if (!method) {
        return Native::failed;
    }
    const bool direct = globals_unchanged(
        context, f.globals,
        {Global::np, Global::asin, Global::sqrt, Global::single_radian_rotation_matrix,
         Global::radian_to_rotation_matrix});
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
        if (outcome != Native::declined) {
            first.number = actuators[0];
            second.number = actuators[1];
            return outcome;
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
    first.object = std::move(results[0]);
    second.object = std::move(results[1]);
    return called;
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

// A pair of linkages solved for (pitch slot, roll slot) each, the left one called before the
// right one is read, and written only when both have returned: the first result to the pitch
// slot, the second to the roll slot.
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
Native pair_step(FunctionObject& f, const SolverTypes& types, PyObject* self, const PairStep& pair,
                 W* work)
{
    const auto roll = [&](std::size_t slot) { return pair.negate_roll ? -work[slot] : work[slot]; };
    Angle angles[4];
    if (actuator_angles(f, types, self, pair.left, work[pair.left_slots.a], roll(pair.left_slots.b),
                        angles[0], angles[1]) != Native::done ||
        actuator_angles(f, types, self, pair.right, work[pair.right_slots.a],
                        roll(pair.right_slots.b), angles[2], angles[3]) != Native::done) {
        return Native::failed;
    }
    const std::size_t slots[4] = {pair.left_slots.a, pair.left_slots.b, pair.right_slots.a,
                                  pair.right_slots.b};
    for (int i = 0; i < 4; ++i) {
        if (store(context_of(f), types, angles[i], work[slots[i]]) != Native::done) {
            return Native::failed;
        }
    }
    return Native::done;
}

// The commands from the joint targets with their linkage slots solved, by tables of T.
template <typename T, typename W>
Native commands_as(const Context& context, const SolverTypes& types, PyObject* self, Ref first,
                   const W* targets, std::size_t count, Ref& result)
{
    using R = std::common_type_t<W, T>;
    Buffer<R> commands(count);
    if (!commands) {
        PyErr_NoMemory();
        return Native::failed;
    }
    Ref object;
    if (run_chain<T>(context, types, self, kCommandChain, std::move(first), targets, count,
                     commands.get(), object) != Native::done) {
        return Native::failed;
    }
    result = object ? std::move(object) : Ref(array_of(context, types, commands.get(), count));
    return result ? Native::done : Native::failed;
}

// The last step of inverse, by the element type of the first table it reads.
template <typename W>
Native commands(const Context& context, const SolverTypes& types, PyObject* self, const W* targets,
                std::size_t count, Ref& result)
{
    Ref first;
    if (!attribute(context, self, table_name(kCommandChain[0].table), first)) {
        return Native::failed;
    }
    ArrayView<float> single;
    return ArrayView<float>::open(first.get(), context.ndarray, single)
               ? commands_as<float>(context, types, self, std::move(first), targets, count, result)
               : commands_as<double>(context, types, self, std::move(first), targets, count,
                                     result);
}

// The target copied before any caller code runs, as numpy's steps copy it first.
template <typename W>
Native inverse_as(FunctionObject& f, const SolverTypes& types, PyObject* self,
                  const ArrayView<W>& target, Ref& result)
{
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
    for (const PairStep& pair : inverse_pairs) {
        if (pair_step(f, types, self, pair, work.get()) != Native::done) {
            return Native::failed;
        }
    }
    Angle angles[2];
    W* const neck_slots[2] = {&work.get()[kNeckSlots.a], &work.get()[kNeckSlots.b]};
    if (actuator_angles(f, types, self, neck, *neck_slots[0], *neck_slots[1], angles[0],
                        angles[1]) != Native::done) {
        return Native::failed;
    }
    for (int i = 0; i < 2; ++i) {
        if (store(context_of(f), types, angles[i], *neck_slots[i]) != Native::done) {
            return Native::failed;
        }
    }
    return commands(context_of(f), types, self, work.get(), count, result);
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
