// The pose solver's native path: the joint arithmetic in the element type of the solver's
// arrays (float or double), the linkage slots through the linkage objects' own operations.
// Whatever it cannot treat exactly as numpy would (another element type, arrays that are
// not plain numpy vectors, values numpy would convert on its own terms, a floating-point
// exception numpy would warn about) it declines before anything is changed.
#include "pose_solver_native.hpp"

#include <cfenv>
#include <cfloat>
#include <cmath>
#include <type_traits>
#include <vector>

#include "../core/pose_solver.hpp"
#include "array_view.hpp"

namespace ornivet::binding {
namespace {

constexpr int numpy_warnings = FE_DIVBYZERO | FE_INVALID | FE_OVERFLOW | FE_UNDERFLOW;

template <typename T>
struct Element;
template <>
struct Element<float> {
    static PyObject* type(const SolverTypes& types) { return types.float32; }
};
template <>
struct Element<double> {
    static PyObject* type(const SolverTypes& types) { return types.float64; }
};

bool is_type(PyObject* value, PyObject* type)
{
    return reinterpret_cast<PyObject*>(Py_TYPE(value)) == type;
}

// An attribute of the solver; false (error cleared) when it cannot be read.
bool attribute(PyObject* self, const char* name, Ref& out)
{
    out.reset(PyObject_GetAttrString(self, name));
    if (!out) {
        PyErr_Clear();
    }
    return static_cast<bool>(out);
}

// A per-joint or per-encoder table of the solver as a plain vector of T.
template <typename T>
bool table(const Context& context, PyObject* self, const char* name, ArrayView<T>& view)
{
    Ref array;
    if (!attribute(self, name, array) || !ArrayView<T>::open(array.get(), context.ndarray, view)) {
        PyErr_Clear();
        return false;
    }
    return static_cast<bool>(view);
}

// `value` as numpy stores it into an array of T, for the values whose conversion is plain:
// Python floats and ints, numpy float32 and float64 scalars.
template <typename T>
bool to_element(const SolverTypes& types, PyObject* value, T& out)
{
    double number = 0;
    if (PyFloat_CheckExact(value) || is_type(value, types.float64) ||
        is_type(value, types.float32)) {
        number = PyFloat_AsDouble(value);
    } else if (PyLong_CheckExact(value)) {
        number = PyLong_AsDouble(value);
    } else {
        return false;
    }
    if (number == -1.0 && PyErr_Occurred()) {
        PyErr_Clear();
        return false;
    }
    if (std::is_same_v<T, float> && std::isfinite(number) && std::fabs(number) > FLT_MAX) {
        return false;  // numpy warns about the overflow of the cast
    }
    out = static_cast<T>(number);
    return true;
}

template <typename T>
PyObject* scalar(const SolverTypes& types, T value)
{
    Ref number(PyFloat_FromDouble(value));
    return number ? PyObject_CallFunctionObjArgs(Element<T>::type(types), number.get(), nullptr)
                  : nullptr;
}

// Python's unpacking into exactly `count` names: a tuple or list by index, anything else
// iterated; ValueError for another number of values, TypeError for a non-iterable.
bool unpack(PyObject* value, Py_ssize_t count, Ref* items)
{
    if (PyTuple_CheckExact(value) || PyList_CheckExact(value)) {
        const Py_ssize_t size = PySequence_Size(value);
        if (size != count) {
            if (size > count) {
                PyErr_Format(PyExc_ValueError, "too many values to unpack (expected %zd)", count);
            } else {
                PyErr_Format(PyExc_ValueError,
                             "not enough values to unpack (expected %zd, got %zd)", count, size);
            }
            return false;
        }
        for (Py_ssize_t i = 0; i < count; ++i) {
            items[i].reset(PySequence_GetItem(value, i));
            if (!items[i]) {
                return false;
            }
        }
        return true;
    }
    Ref iterator(PyObject_GetIter(value));
    if (!iterator) {
        if (PyErr_ExceptionMatches(PyExc_TypeError)) {
            PyErr_Clear();
            Ref type_name(
                PyObject_GetAttrString(reinterpret_cast<PyObject*>(Py_TYPE(value)), "__name__"));
            PyErr_Format(PyExc_TypeError, "cannot unpack non-iterable %S object", type_name.get());
        }
        return false;
    }
    for (Py_ssize_t i = 0; i < count; ++i) {
        items[i].reset(PyIter_Next(iterator.get()));
        if (!items[i]) {
            if (!PyErr_Occurred()) {
                PyErr_Format(PyExc_ValueError,
                             "not enough values to unpack (expected %zd, got %zd)", count, i);
            }
            return false;
        }
    }
    Ref extra(PyIter_Next(iterator.get()));
    if (extra) {
        PyErr_Format(PyExc_ValueError, "too many values to unpack (expected %zd)", count);
        return false;
    }
    return !PyErr_Occurred();
}

// A new one-dimensional array of `count` elements of `dtype`, viewed as T.
template <typename T>
bool new_array(const Context& context, const SolverTypes& types, std::size_t count, PyObject* dtype,
               Ref& array, ArrayView<T>& view)
{
    Ref size(PyLong_FromSize_t(count));
    array.reset(size ? PyObject_CallFunctionObjArgs(types.empty, size.get(), dtype, nullptr)
                     : nullptr);
    return array && ArrayView<T>::open(array.get(), context.ndarray, view) && view &&
           view.writable() && view.size() == count;
}

// Calls `method` with the keywords and values given and unpacks six results.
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

PyObject* interned(const char* text) { return PyUnicode_InternFromString(text); }

// Keywords of the forward operations: (up, lower) for ankles and wrists, (l, r) for the neck.
struct ForwardKeywords {
    PyObject* names[6];
};

const ForwardKeywords& up_lower_keywords()
{
    static const ForwardKeywords keywords{
        {interned("joint_position_up_deg"), interned("joint_position_lower_deg"),
         interned("joint_velocity_up_deg"), interned("joint_velocity_lower_deg"),
         interned("joint_torque_up"), interned("joint_torque_lower")}};
    return keywords;
}

const ForwardKeywords& left_right_keywords()
{
    static const ForwardKeywords keywords{
        {interned("joint_position_l_deg"), interned("joint_position_r_deg"),
         interned("joint_velocity_l_deg"), interned("joint_velocity_r_deg"),
         interned("joint_torque_l"), interned("joint_torque_r")}};
    return keywords;
}

struct ForwardStep {
    const char* linkage;
    LinkageSlots slots;
    const ForwardKeywords& (*keywords)();
};

constexpr ForwardStep forward_steps[] = {
    {"parallel_ankle_left", kLeftAnkleSlots, up_lower_keywords},
    {"parallel_ankle_right", kRightAnkleSlots, up_lower_keywords},
    {"parallel_wrist_left", kLeftWristSlots, up_lower_keywords},
    {"parallel_wrist_right", kRightWristSlots, up_lower_keywords},
    {"parallel_head", kNeckSlots, left_right_keywords},
};

template <typename T>
Native forward_step(const SolverTypes& types, PyObject* self, const ForwardStep& step, T* position,
                    T* velocity, T* torque)
{
    Ref linkage;
    if (!attribute(self, step.linkage, linkage)) {
        return Native::declined;
    }
    Ref forward(PyObject_GetAttrString(linkage.get(), "forward"));
    if (!forward) {
        return Native::failed;
    }
    const std::size_t a = step.slots.a;
    const std::size_t b = step.slots.b;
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
    Ref results[6];
    const Native called = call_linkage(forward.get(), step.keywords().names, borrowed, 6, results);
    if (called != Native::done) {
        return called;
    }
    T stored[6];
    for (int i = 0; i < 6; ++i) {
        if (!to_element(types, results[i].get(), stored[i])) {
            return Native::declined;
        }
    }
    position[a] = stored[0];
    position[b] = stored[1];
    velocity[a] = stored[2];
    velocity[b] = stored[3];
    torque[a] = stored[4];
    torque[b] = stored[5];
    return Native::done;
}

template <typename T>
Native solve_as(FunctionObject& f, const SolverTypes& types, PyObject* const* args, PyObject* dtype,
                Ref& result)
{
    const Context& context = context_of(f);
    PyObject* self = args[0];
    Ref names;
    if (!attribute(self, "joints_name", names) ||
        !(PyList_CheckExact(names.get()) || PyTuple_CheckExact(names.get()))) {
        return Native::declined;
    }
    const std::size_t count = static_cast<std::size_t>(PySequence_Size(names.get()));
    ArrayView<T> kinematic, kinetic, direction, offset;
    if (!table(context, self, "joints_kinematic_reduction_ratio", kinematic) ||
        !table(context, self, "joints_kinetic_reduction_ratio", kinetic) ||
        !table(context, self, "joints_direction", direction) ||
        !table(context, self, "joints_initial_pose", offset) || count < kMinimumJoints ||
        kinematic.size() != count || kinetic.size() != count || direction.size() != count ||
        offset.size() != count) {
        return Native::declined;
    }
    std::vector<T> values(6 * count);
    T* readings = values.data();
    for (int r = 0; r < 3; ++r) {
        for (std::size_t i = 0; i < count; ++i) {
            Ref name(PySequence_GetItem(names.get(), static_cast<Py_ssize_t>(i)));
            Ref value(name ? PyObject_GetItem(args[1 + r], name.get()) : nullptr);
            if (!value) {
                return name ? Native::failed : Native::declined;
            }
            if (!to_element(types, value.get(), readings[r * count + i])) {
                return Native::declined;
            }
        }
    }
    T* position = readings + 3 * count;
    T* velocity = position + count;
    T* torque = velocity + count;
    const JointTables<T> tables{kinematic.data(), kinetic.data(), direction.data(), offset.data(),
                                count};
    std::feclearexcept(FE_ALL_EXCEPT);
    readings_to_joint_state(tables, readings, readings + count, readings + 2 * count, position,
                            velocity, torque);
    if (std::fetestexcept(numpy_warnings)) {
        return Native::declined;
    }
    for (const ForwardStep& step : forward_steps) {
        const Native stepped = forward_step(types, self, step, position, velocity, torque);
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
        if (!new_array(context, types, count, dtype, arrays[k], view)) {
            return PyErr_Occurred() ? Native::failed : Native::declined;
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

// True when `name` reaches the solver's own calculation method: not shadowed on the
// instance, and the class attribute is the function the module made.
bool own_method(PyObject* self, const char* name, PyObject* original)
{
    Ref instance_dict(PyObject_GetAttrString(self, "__dict__"));
    if (!instance_dict || !PyDict_Check(instance_dict.get()) ||
        PyDict_GetItemString(instance_dict.get(), name) != nullptr) {
        PyErr_Clear();
        return false;
    }
    Ref found(PyObject_GetAttrString(reinterpret_cast<PyObject*>(Py_TYPE(self)), name));
    PyErr_Clear();
    return found.get() == original;
}

struct InverseStep {
    const char* linkage;
    const char* pitch_keyword;  // nullptr: pitch and roll by position
    const char* roll_keyword;
};

// The first two results of one linkage's inverse for (pitch, roll) in W.
template <typename W>
Native actuator_angles(const SolverTypes& types, PyObject* self, const InverseStep& step, W pitch,
                       W roll, W& first, W& second)
{
    Ref linkage;
    if (!attribute(self, step.linkage, linkage)) {
        return Native::declined;
    }
    Ref method(PyObject_GetAttrString(linkage.get(), "inverse"));
    Ref pitch_value(method ? scalar(types, pitch) : nullptr);
    Ref roll_value(pitch_value ? scalar(types, roll) : nullptr);
    Ref keywords[2] = {Ref(step.pitch_keyword ? interned(step.pitch_keyword) : nullptr),
                       Ref(step.roll_keyword ? interned(step.roll_keyword) : nullptr)};
    if (!roll_value || (step.pitch_keyword && (!keywords[0] || !keywords[1]))) {
        return Native::failed;
    }
    PyObject* names[2] = {keywords[0].get(), keywords[1].get()};
    PyObject* values[2] = {pitch_value.get(), roll_value.get()};
    Ref results[6];
    const Native called =
        call_linkage(method.get(), names, values, step.pitch_keyword ? 2 : 0, results);
    if (called != Native::done) {
        return called;
    }
    return to_element(types, results[0].get(), first) && to_element(types, results[1].get(), second)
               ? Native::done
               : Native::declined;
}

constexpr InverseStep ankle_left{"parallel_ankle_left", "ankle_position_pitch_deg",
                                 "ankle_position_roll_deg"};
constexpr InverseStep ankle_right{"parallel_ankle_right", "ankle_position_pitch_deg",
                                  "ankle_position_roll_deg"};
constexpr InverseStep wrist_left{"parallel_wrist_left", "wrist_position_pitch_deg",
                                 "wrist_position_roll_deg"};
constexpr InverseStep wrist_right{"parallel_wrist_right", "wrist_position_pitch_deg",
                                  "wrist_position_roll_deg"};
constexpr InverseStep neck{"parallel_head", nullptr, nullptr};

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
Native pair_step(const SolverTypes& types, PyObject* self, const PairStep& pair, W* work)
{
    const auto roll = [&](std::size_t slot) { return pair.negate_roll ? -work[slot] : work[slot]; };
    W angles[4];
    Native stepped = actuator_angles(types, self, pair.left, work[pair.left_slots.a],
                                     roll(pair.left_slots.b), angles[0], angles[1]);
    if (stepped == Native::done) {
        stepped = actuator_angles(types, self, pair.right, work[pair.right_slots.a],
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

template <typename W, typename T>
Native inverse_as(FunctionObject& f, const SolverTypes& types, PyObject* self,
                  const ArrayView<W>& target, Ref& result)
{
    using R = std::common_type_t<W, T>;
    const Context& context = context_of(f);
    const std::size_t count = target.size();
    ArrayView<T> kinematic, direction, offset;
    if (count < kMinimumJoints ||
        !table(context, self, "joints_kinematic_reduction_ratio", kinematic) ||
        !table(context, self, "joints_direction", direction) ||
        !table(context, self, "joints_initial_pose", offset) || kinematic.size() != count ||
        direction.size() != count || offset.size() != count) {
        return Native::declined;
    }
    std::vector<W> work(target.data(), target.data() + count);
    for (const PairStep& pair : inverse_pairs) {
        const Native stepped = pair_step(types, self, pair, work.data());
        if (stepped != Native::done) {
            return stepped;
        }
    }
    W pitch_actuator = 0, roll_actuator = 0;
    const Native necked = actuator_angles(types, self, neck, work[kNeckSlots.a], work[kNeckSlots.b],
                                          pitch_actuator, roll_actuator);
    if (necked != Native::done) {
        return necked;
    }
    work[kNeckSlots.a] = pitch_actuator;
    work[kNeckSlots.b] = roll_actuator;

    const JointTables<T> tables{kinematic.data(), nullptr, direction.data(), offset.data(), count};
    std::vector<R> commands(count);
    std::feclearexcept(FE_ALL_EXCEPT);
    targets_to_commands(tables, work.data(), commands.data());
    if (std::fetestexcept(numpy_warnings)) {
        return Native::declined;
    }
    Ref array;
    ArrayView<R> view;
    if (!new_array(context, types, count, Element<R>::type(types), array, view)) {
        return PyErr_Occurred() ? Native::failed : Native::declined;
    }
    for (std::size_t i = 0; i < count; ++i) {
        view[i] = commands[i];
    }
    result = std::move(array);
    return Native::done;
}

template <typename W>
Native inverse_from(FunctionObject& f, const SolverTypes& types, PyObject* self,
                    const ArrayView<W>& target, Ref& result)
{
    ArrayView<float> single;
    if (table(context_of(f), self, "joints_kinematic_reduction_ratio", single)) {
        return inverse_as<W, float>(f, types, self, target, result);
    }
    ArrayView<double> twice;
    if (table(context_of(f), self, "joints_kinematic_reduction_ratio", twice)) {
        return inverse_as<W, double>(f, types, self, target, result);
    }
    return Native::declined;
}

template <typename T>
Native encoders_initial_pose_as(FunctionObject& f, const SolverTypes& types, PyObject* self)
{
    const Context& context = context_of(f);
    ArrayView<T> poweron, calibration, direction, ratio;
    Ref dtype;
    if (!table(context, self, "encoders_poweron_pose", poweron) ||
        !table(context, self, "encoders_calibration_pose", calibration) ||
        !table(context, self, "encoders_direction", direction) ||
        !table(context, self, "encoders_reduction_ratio", ratio) ||
        !attribute(self, "dtype", dtype) || calibration.size() != poweron.size() ||
        direction.size() != poweron.size() || ratio.size() != poweron.size()) {
        return Native::declined;
    }
    const std::size_t count = poweron.size();
    std::vector<T> poses(count);
    std::feclearexcept(FE_ALL_EXCEPT);
    for (std::size_t k = 0; k < count; ++k) {
        poses[k] = encoder_initial_pose(poweron[k], calibration[k], direction[k], ratio[k]);
    }
    if (std::fetestexcept(numpy_warnings)) {
        return Native::declined;
    }
    Ref array;
    ArrayView<T> view;
    if (!new_array(context, types, count, dtype.get(), array, view)) {
        return PyErr_Occurred() ? Native::failed : Native::declined;
    }
    for (std::size_t k = 0; k < count; ++k) {
        view[k] = poses[k];
    }
    return PyObject_SetAttrString(self, "encoders_initial_pose", array.get()) < 0 ? Native::failed
                                                                                  : Native::done;
}

template <typename T>
Native joints_initial_pose_as(FunctionObject& f, PyObject* self, PyObject* current_list)
{
    const Context& context = context_of(f);
    ArrayView<T> encoder_pose, kinematic, direction, offset, current;
    Ref index;
    if (!table(context, self, "encoders_initial_pose", encoder_pose) ||
        !table(context, self, "joints_kinematic_reduction_ratio", kinematic) ||
        !table(context, self, "joints_direction", direction) ||
        !table(context, self, "joints_initial_pose", offset) || !offset.writable() ||
        !ArrayView<T>::open(current_list, context.ndarray, current) || !current ||
        !attribute(self, "encoder_to_joint_index", index) || !PyList_CheckExact(index.get()) ||
        static_cast<std::size_t>(PyList_Size(index.get())) != encoder_pose.size()) {
        PyErr_Clear();
        return Native::declined;
    }
    const std::size_t count = encoder_pose.size();
    std::vector<std::size_t> slots(count);
    for (std::size_t k = 0; k < count; ++k) {
        PyObject* slot = PyList_GetItem(index.get(), static_cast<Py_ssize_t>(k));
        const long value = PyLong_CheckExact(slot) ? PyLong_AsLong(slot) : -1;
        if (value < 0 || static_cast<std::size_t>(value) >= current.size() ||
            static_cast<std::size_t>(value) >= kinematic.size() ||
            static_cast<std::size_t>(value) >= direction.size() ||
            static_cast<std::size_t>(value) >= offset.size()) {
            PyErr_Clear();
            return Native::declined;
        }
        slots[k] = static_cast<std::size_t>(value);
    }
    std::vector<T> poses(count);
    std::feclearexcept(FE_ALL_EXCEPT);
    for (std::size_t k = 0; k < count; ++k) {
        const std::size_t j = slots[k];
        poses[k] = joint_initial_pose(encoder_pose[k], current[j], kinematic[j], direction[j]);
    }
    if (std::fetestexcept(numpy_warnings)) {
        return Native::declined;
    }
    for (std::size_t k = 0; k < count; ++k) {
        offset[slots[k]] = poses[k];  // a later encoder of the same joint wins
    }
    return Native::done;
}

// float or double, by the solver's `dtype`; declined for any other.
template <template <typename> class Body, typename... Args>
Native by_dtype(const SolverTypes& types, PyObject* self, Args&&... args)
{
    Ref dtype;
    if (!attribute(self, "dtype", dtype)) {
        return Native::declined;
    }
    if (dtype.get() == types.float32 || dtype.get() == types.float32_dtype) {
        return Body<float>::run(dtype.get(), args...);
    }
    if (dtype.get() == types.float64 || dtype.get() == types.float64_dtype) {
        return Body<double>::run(dtype.get(), args...);
    }
    return Native::declined;
}

template <typename T>
struct SolveBody {
    static Native run(PyObject* dtype, FunctionObject& f, const SolverTypes& types,
                      PyObject* const* args, Ref& result)
    {
        return solve_as<T>(f, types, args, dtype, result);
    }
};

template <typename T>
struct EncodersBody {
    static Native run(PyObject*, FunctionObject& f, const SolverTypes& types, PyObject* self)
    {
        return encoders_initial_pose_as<T>(f, types, self);
    }
};

template <typename T>
struct JointsBody {
    static Native run(PyObject*, FunctionObject& f, PyObject* self, PyObject* current)
    {
        return joints_initial_pose_as<T>(f, self, current);
    }
};

PyObject* attribute_of(PyObject* object, const char* name)
{
    return object ? PyObject_GetAttrString(object, name) : nullptr;
}

}  // namespace

int capture_solver_types(PyObject* globals, SolverTypes& types)
{
    PyObject* np = PyDict_GetItemString(globals, "np");
    PyObject* solver = PyDict_GetItemString(globals, "PoseSolver");
    if (np == nullptr || solver == nullptr) {
        PyErr_SetString(PyExc_SystemError, "PoseSolver captured before the module bound it");
        return -1;
    }
    Ref dtype(attribute_of(np, "dtype"));
    types.globals = new_ref(globals);
    types.float32 = attribute_of(np, "float32");
    types.float64 = attribute_of(np, "float64");
    types.float32_dtype = dtype && types.float32
                              ? PyObject_CallFunctionObjArgs(dtype.get(), types.float32, nullptr)
                              : nullptr;
    types.float64_dtype = dtype && types.float64
                              ? PyObject_CallFunctionObjArgs(dtype.get(), types.float64, nullptr)
                              : nullptr;
    types.empty = attribute_of(np, "empty");
    types.ankle_inverse_method =
        attribute_of(solver, "_calculate_parallel_ankle_inverse_kinematic");
    types.wrist_inverse_method =
        attribute_of(solver, "_calculate_parallel_wrist_inverse_kinematic");
    return types.float32_dtype && types.float64_dtype && types.empty &&
                   types.ankle_inverse_method && types.wrist_inverse_method
               ? 0
               : -1;
}

Native encoders_initial_pose(FunctionObject& f, const SolverTypes& types, PyObject* self)
{
    return by_dtype<EncodersBody>(types, self, f, types, self);
}

Native joints_initial_pose(FunctionObject& f, const SolverTypes& types, PyObject* self,
                           PyObject* joints_current_pose_list)
{
    return by_dtype<JointsBody>(types, self, f, self, joints_current_pose_list);
}

Native solve(FunctionObject& f, const SolverTypes& types, PyObject* const* args, Ref& result)
{
    return by_dtype<SolveBody>(types, args[0], f, types, args, result);
}

Native inverse(FunctionObject& f, const SolverTypes& types, PyObject* const* args, Ref& result)
{
    PyObject* self = args[0];
    if (!own_method(self, "_calculate_parallel_ankle_inverse_kinematic",
                    types.ankle_inverse_method) ||
        !own_method(self, "_calculate_parallel_wrist_inverse_kinematic",
                    types.wrist_inverse_method)) {
        return Native::declined;
    }
    const Context& context = context_of(f);
    ArrayView<float> single;
    if (!ArrayView<float>::open(args[1], context.ndarray, single)) {
        PyErr_Clear();
        return Native::declined;
    }
    if (single) {
        return inverse_from(f, types, self, single, result);
    }
    ArrayView<double> twice;
    if (!ArrayView<double>::open(args[1], context.ndarray, twice)) {
        PyErr_Clear();
        return Native::declined;
    }
    return twice ? inverse_from(f, types, self, twice, result) : Native::declined;
}

}  // namespace ornivet::binding
