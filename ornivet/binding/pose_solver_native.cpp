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

#include "../core/forward_linkages.hpp"
#include "../core/linkages.hpp"
#include "../core/pose_solver.hpp"
#include "array_view.hpp"
#include "forward_methods.hpp"
#include "numpy_float32.hpp"
#include "values.hpp"

namespace ornivet::binding {
namespace {

// Working storage of one call, from the interpreter's allocator.
template <typename T>
class Buffer {
public:
    // A zero count still allocates one element, so a null pointer only ever means the allocation
    // failed.
    explicit Buffer(std::size_t count)
        : data_(static_cast<T*>(PyMem_Malloc((count ? count : 1) * sizeof(T))))
    {
    }
    // Not copyable, so the memory is freed exactly once.
    Buffer(const Buffer&) = delete;
    Buffer& operator=(const Buffer&) = delete;
    ~Buffer() { PyMem_Free(data_); }
    T* get() const { return data_; }
    explicit operator bool() const { return data_ != nullptr; }

private:
    T* data_;
};

// Interned names of the attributes and keywords the native path uses.
enum class Name {
    joints_name,
    joints_kinematic_reduction_ratio,
    joints_kinetic_reduction_ratio,
    joints_direction,
    joints_initial_pose,
    encoders_poweron_pose,
    encoders_calibration_pose,
    encoders_direction,
    encoders_reduction_ratio,
    encoders_initial_pose,
    encoder_to_joint_index,
    dtype,
    dict,
    forward,
    inverse,
    parallel_ankle_left,
    parallel_ankle_right,
    parallel_wrist_left,
    parallel_wrist_right,
    parallel_head,
    joint_position_up_deg,
    joint_position_lower_deg,
    joint_velocity_up_deg,
    joint_velocity_lower_deg,
    joint_torque_up,
    joint_torque_lower,
    joint_position_l_deg,
    joint_position_r_deg,
    joint_velocity_l_deg,
    joint_velocity_r_deg,
    joint_torque_l,
    joint_torque_r,
    ankle_position_pitch_deg,
    ankle_position_roll_deg,
    wrist_position_pitch_deg,
    wrist_position_roll_deg,
    calculate_ankle,
    calculate_wrist,
    // Must stay last: it sizes the spelling and interned tables.
    count
};

// Indexed by Name, so the order must match the enum. dict is spelled "__dict__", and the two
// calculate names are spelled as the solver's methods.
constexpr const char* name_spelling[] = {
    "joints_name",
    "joints_kinematic_reduction_ratio",
    "joints_kinetic_reduction_ratio",
    "joints_direction",
    "joints_initial_pose",
    "encoders_poweron_pose",
    "encoders_calibration_pose",
    "encoders_direction",
    "encoders_reduction_ratio",
    "encoders_initial_pose",
    "encoder_to_joint_index",
    "dtype",
    "__dict__",
    "forward",
    "inverse",
    "parallel_ankle_left",
    "parallel_ankle_right",
    "parallel_wrist_left",
    "parallel_wrist_right",
    "parallel_head",
    "joint_position_up_deg",
    "joint_position_lower_deg",
    "joint_velocity_up_deg",
    "joint_velocity_lower_deg",
    "joint_torque_up",
    "joint_torque_lower",
    "joint_position_l_deg",
    "joint_position_r_deg",
    "joint_velocity_l_deg",
    "joint_velocity_r_deg",
    "joint_torque_l",
    "joint_torque_r",
    "ankle_position_pitch_deg",
    "ankle_position_roll_deg",
    "wrist_position_pitch_deg",
    "wrist_position_roll_deg",
    "_calculate_parallel_ankle_inverse_kinematic",
    "_calculate_parallel_wrist_inverse_kinematic",
};
// Catches a difference in length only, not a difference in order.
static_assert(sizeof(name_spelling) / sizeof(name_spelling[0]) ==
              static_cast<std::size_t>(Name::count));

// Null until capture_solver_types interns them. name() reads from this table, so that capture must
// run first.
PyObject* interned_names[static_cast<int>(Name::count)];

PyObject* name(Name n) { return interned_names[static_cast<int>(n)]; }

// Maps T to the numpy scalar type captured for it. It is used to build scalars and result arrays
// of that type.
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

// Compares the exact type, so subclasses of the type do not match.
bool is_type(PyObject* value, PyObject* type)
{
    return reinterpret_cast<PyObject*>(Py_TYPE(value)) == type;
}

// An attribute of the solver; false (error cleared) when it cannot be read.
bool attribute(PyObject* self, Name attribute_name, Ref& out)
{
    // The error is cleared, so the caller declines and the Python path reads the attribute again
    // and raises there.
    out.reset(PyObject_GetAttr(self, name(attribute_name)));
    if (!out) {
        PyErr_Clear();
    }
    return static_cast<bool>(out);
}

// A per-joint or per-encoder table of the solver as a plain vector of T.
template <typename T>
bool table(const Context& context, PyObject* self, Name table_name, ArrayView<T>& view)
{
    // False with no error when the attribute is missing, cannot be viewed, or is not a plain
    // vector of T.
    Ref array;
    if (!attribute(self, table_name, array) ||
        !ArrayView<T>::open(array.get(), context.ndarray, view)) {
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
    // Accepts exact Python floats, numpy float64 and float32 scalars, and exact ints. A bool is
    // not an exact int, so True is refused and the value is handed over to numpy.
    double number = 0;
    if (PyFloat_CheckExact(value) || is_type(value, types.float64) ||
        is_type(value, types.float32)) {
        number = PyFloat_AsDouble(value);
    } else if (PyLong_CheckExact(value)) {
        number = PyLong_AsDouble(value);
    } else {
        return false;
    }
    // -1.0 with an error set is a failed conversion, such as an int too large for a double, and is
    // declined. A real -1.0 has no error set and passes.
    if (number == -1.0 && PyErr_Occurred()) {
        PyErr_Clear();
        return false;
    }
    // For float, finite values beyond FLT_MAX, such as 1e39, are refused. Infinities and NaN are
    // stored as they are.
    if (std::is_same_v<T, float> && std::isfinite(number) && std::fabs(number) > FLT_MAX) {
        return false;  // numpy warns about the overflow of the cast
    }
    out = static_cast<T>(number);
    return true;
}

// True when numpy stores each float64 value into an array of T without an overflow warning.
template <typename T, typename Values>
bool fits(const Values& values)
{
    // For double, every value fits, so this only matters when T is float.
    for (const double value : values) {
        if (std::is_same_v<T, float> && std::isfinite(value) && std::fabs(value) > FLT_MAX) {
            return false;
        }
    }
    return true;
}

// Which linkage arguments the native path hands over as T: the first `count` of six when T
// is float, with numpy's float32 sine and cosine (nullptr when there are none).
template <typename T>
SingleValues single_values(const Context& context, int count)
{
    // For double, every flag stays false and sin_cos stays null.
    SingleValues single{};
    if constexpr (std::is_same_v<T, float>) {
        single.sin_cos = context.single_sin_cos;
        for (int i = 0; i < count; ++i) {
            single.value[i] = true;
        }
    }
    return single;
}

template <typename T>
PyObject* scalar(const SolverTypes& types, T value)
{
    // A Python float is built first and then passed to the numpy scalar type. A float value widens
    // to double exactly, so the scalar holds the same number.
    Ref number(PyFloat_FromDouble(value));
    return number ? PyObject_CallFunctionObjArgs(Element<T>::type(types), number.get(), nullptr)
                  : nullptr;
}

// Python's unpacking into exactly `count` names: a tuple or list by index, anything else
// iterated; ValueError for another number of values, TypeError for a non-iterable.
bool unpack(PyObject* value, Py_ssize_t count, Ref* items)
{
    // Exact tuples and lists are read by index after their size is checked. Anything else is
    // iterated, with one extra item drawn to detect surplus values. False leaves a ValueError, a
    // TypeError, or the iterator's own error set.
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
        // Any TypeError from iter() is replaced by the unpacking message, which names the type by
        // its __name__.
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
    // np.empty(count, dtype), then a view of it. False with no error set when the result is not a
    // writable plain vector of `count` T, for example when dtype is not T's.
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
    // A keyword_count of 0 means two positional arguments in a tuple and no dict. Otherwise the
    // tuple is empty and every value goes into a dict under its keyword. The neck inverse takes
    // the first form; forward steps pass six keywords.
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
            // PyTuple_SetItem steals the new reference.
            PyTuple_SetItem(arguments.get(), i, new_ref(values[i]));
        }
    }
    Ref result(PyObject_Call(method, arguments.get(), named.get()));
    // The result must unpack into exactly six values; more or fewer gives failed with a
    // ValueError.
    return result && unpack(result.get(), 6, results) ? Native::done : Native::failed;
}

// True when `attribute` of `object` reaches `original`: not shadowed on the instance, and the
// class attribute is the function the module made.
bool own_method(PyObject* object, PyObject* attribute, PyObject* original)
{
    // Reads the instance __dict__ through getattr. An object with no dict, or a dict that holds
    // the name, means the method is shadowed or cannot be checked, and false is returned with the
    // error cleared.
    Ref instance_dict(PyObject_GetAttr(object, name(Name::dict)));
    if (!instance_dict || !PyDict_Check(instance_dict.get()) ||
        PyDict_GetItemWithError(instance_dict.get(), attribute) != nullptr) {
        PyErr_Clear();
        return false;
    }
    // The name is looked up on the object's type and compared by identity with the object captured
    // at import. A subclass that does not override the method still matches.
    Ref found(PyObject_GetAttr(reinterpret_cast<PyObject*>(Py_TYPE(object)), attribute));
    PyErr_Clear();
    return found.get() == original;
}

// Indexes the body, network, class and method arrays, in the order ankle, wrist, head.
enum class LinkageKind { ankle, wrist, head };

struct InverseStep {
    Name linkage;
    LinkageKind kind;
    bool by_keyword;  // pitch and roll by keyword (ankle, wrist) or by position (neck)
    Name pitch_keyword;
    Name roll_keyword;
};

// False, with any error cleared, unless the attribute exists and is a plain real number.
bool read_number(const Context& context, PyObject* linkage, Attribute attribute, double& out)
{
    Ref value(PyObject_GetAttr(linkage, attribute_name(context, attribute)));
    const bool plain = value && plain_real(context, value.get(), out);
    PyErr_Clear();
    return plain;
}

// False, with any error cleared, unless the attribute is a plain three-element vector.
bool read_point(const Context& context, PyObject* linkage, Attribute attribute, Vec3& out)
{
    Ref value(PyObject_GetAttr(linkage, attribute_name(context, attribute)));
    const bool plain = value && read_vector3(value.get(), context.ndarray, out.data());
    PyErr_Clear();
    return plain;
}

// The points a linkage object holds, when each is a plain vector.
bool read_points(const Context& context, PyObject* linkage, TwoChainLinkage& geometry)
{
    using A = Attribute;
    // chains[0] takes the attributes ending in 1 and chains[1] those ending in 2.
    Chain& one = geometry.chains[0];
    Chain& two = geometry.chains[1];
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
    // Points first, then lengths and offset. The && stops at the first attribute that is not
    // plain.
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
    // Any truthy value counts as left. The result is 1 for left, 0 for right, and -1 when the flag
    // cannot be read or tested.
    Ref flag(PyObject_GetAttr(linkage, attribute_name(context, Attribute::isLeft)));
    const int left = flag ? PyObject_IsTrue(flag.get()) : -1;
    PyErr_Clear();
    return left;
}

// True when the object's `attribute` is the module's own function `body`, bound to it.
bool runs_own(Context& context, PyObject* linkage, PyObject* attribute, NativeBody body)
{
    Ref method(PyObject_GetAttr(linkage, attribute));
    const bool own = method && runs_native(context, method.get(), body);
    PyErr_Clear();
    return own;
}

// The module's own forward on a linkage object whose forward and fitted network are the
// module's own, as its forward computes it for float64 values or, with `single`, for float32
// ones; false when it would not take its native path, the pose is singular or numpy would
// warn (its own call then reports that).
bool direct_forward(Context& context, PyObject* linkage, LinkageKind kind,
                    const LinkageValues& actuators, const SingleValues& single,
                    LinkageValues& platform)
{
    // Indexed by LinkageKind.
    const NativeBody forwards[] = {ankle_forward_method, wrist_forward_method, head_forward_method};
    const int k = static_cast<int>(kind);
    if (!runs_own(context, linkage, name(Name::forward), forwards[k])) {
        return false;
    }
    // Only the ankle reads its side before the computation, because the side selects its network.
    // The other kinds use 1 only to index this choice.
    const int left = kind == LinkageKind::ankle ? side_flag(context, linkage) : 1;
    const Attribute network = kind != LinkageKind::ankle ? Attribute::fk_nnfit
                              : left == 1                ? Attribute::left_fk_nnfit
                                                         : Attribute::right_fk_nnfit;
    // When the ankle's left is -1, the right-side entries are chosen here, but the test below
    // declines before they are used.
    const NativeBody networks[] = {left == 1 ? left_ankle_fk_nnfit : right_ankle_fk_nnfit,
                                   wrist_fk_nnfit, head_fk_nnfit};
    TwoChainLinkage geometry{};
    if (left < 0 || !runs_own(context, linkage, attribute_name(context, network), networks[k]) ||
        !read_points(context, linkage, geometry)) {
        return false;
    }
    ForwardStatus status = ForwardStatus::ok;
    // This call resets the float32 loop flag, so the test after the computation sees only this
    // linkage's raises.
    float32_loops_raised();
    switch (kind) {
        case LinkageKind::ankle:
            status = ankle_forward(geometry, left == 1, actuators, platform, single);
            break;
        case LinkageKind::wrist:
            // The wrist is computed as the left one; its real side is applied to the results
            // below.
            status = wrist_forward(geometry, true, actuators, platform, single);
            break;
        case LinkageKind::head:
            status = neck_forward(geometry, actuators, platform, single);
            break;
    }
    // A singular pose, or a float32 raise numpy would warn about, declines. The linkage's own
    // forward then runs and reports it.
    if (status != ForwardStatus::ok || float32_loops_raised()) {
        return false;
    }
    if (kind == LinkageKind::wrist) {
        // The wrist side is read after the computation and applied through wrist_side. If it
        // cannot be read, the step declines.
        const int wrist_left = side_flag(context, linkage);
        if (wrist_left < 0) {
            return false;
        }
        wrist_side(platform, wrist_left == 1);
    }
    return true;
}

// The native path's forward pass for one linkage: the linkage attribute, the kind, the two joint
// slots, and the first of six consecutive keyword names.
struct ForwardStep {
    Name linkage;
    LinkageKind kind;
    LinkageSlots slots;
    // The first of six consecutive names: position, velocity and torque of slot a, then b.
    Name keywords;
};

// Ankles and wrists start at joint_position_up_deg and cover the up and lower names. The head
// starts at joint_position_l_deg; for example, its fourth keyword (index + 3) is
// joint_velocity_r_deg.
constexpr ForwardStep forward_steps[] = {
    {Name::parallel_ankle_left, LinkageKind::ankle, kLeftAnkleSlots, Name::joint_position_up_deg},
    {Name::parallel_ankle_right, LinkageKind::ankle, kRightAnkleSlots, Name::joint_position_up_deg},
    {Name::parallel_wrist_left, LinkageKind::wrist, kLeftWristSlots, Name::joint_position_up_deg},
    {Name::parallel_wrist_right, LinkageKind::wrist, kRightWristSlots, Name::joint_position_up_deg},
    {Name::parallel_head, LinkageKind::head, kNeckSlots, Name::joint_position_l_deg},
};

// A forward operation's six results into the linkage's two slots, converted to T.
template <typename T, typename V>
void store_pair(const V* values, std::size_t a, std::size_t b, T* position, T* velocity, T* torque)
{
    // Order a, b for position, velocity, then torque, matching the six values of a forward.
    position[a] = static_cast<T>(values[0]);
    position[b] = static_cast<T>(values[1]);
    velocity[a] = static_cast<T>(values[2]);
    velocity[b] = static_cast<T>(values[3]);
    torque[a] = static_cast<T>(values[4]);
    torque[b] = static_cast<T>(values[5]);
}

// Uses the native forward when its result fits T, and the linkage's forward by keyword otherwise.
// A missing linkage declines. A Python result that is not a plain element also declines; it is
// checked before any slot is written.
template <typename T>
Native forward_step(Context& context, const SolverTypes& types, PyObject* self,
                    const ForwardStep& step, bool direct, T* position, T* velocity, T* torque)
{
    Ref linkage;
    if (!attribute(self, step.linkage, linkage)) {
        return Native::declined;
    }
    const std::size_t a = step.slots.a;
    const std::size_t b = step.slots.b;
    const SingleValues single = single_values<T>(context, 6);
    LinkageValues platform{};
    // If direct_forward refuses or a result would overflow float, control falls to the Python call
    // with the slot inputs unchanged, because store_pair runs only on success.
    if (direct && (std::is_same_v<T, double> || single.sin_cos != nullptr) &&
        direct_forward(context, linkage.get(), step.kind,
                       {position[a], position[b], velocity[a], velocity[b], torque[a], torque[b]},
                       single, platform) &&
        fits<T>(platform)) {
        store_pair(platform.data(), a, b, position, velocity, torque);
        return Native::done;
    }
    Ref forward(PyObject_GetAttr(linkage.get(), name(Name::forward)));
    if (!forward) {
        return Native::failed;
    }
    Ref values[6] = {Ref(scalar(types, position[a])), Ref(scalar(types, position[b])),
                     Ref(scalar(types, velocity[a])), Ref(scalar(types, velocity[b])),
                     Ref(scalar(types, torque[a])),   Ref(scalar(types, torque[b]))};
    PyObject* borrowed[6];
    PyObject* keywords[6];
    for (int i = 0; i < 6; ++i) {
        if (!values[i]) {
            return Native::failed;
        }
        borrowed[i] = values[i].get();
        // step.keywords plus i walks the six consecutive Name values.
        keywords[i] = interned_names[static_cast<int>(step.keywords) + i];
    }
    Ref results[6];
    const Native called = call_linkage(forward.get(), keywords, borrowed, 6, results);
    if (called != Native::done) {
        return called;
    }
    T stored[6];
    for (int i = 0; i < 6; ++i) {
        // All six are converted before any store, so the slots are written all together or not at
        // all.
        if (!to_element(types, results[i].get(), stored[i])) {
            return Native::declined;
        }
    }
    store_pair(stored, a, b, position, velocity, torque);
    return Native::done;
}

// Declines unless joints_name is an exact list or tuple, and the four joint tables are plain
// vectors of T, each exactly as long as joints_name and at least kMinimumJoints long.
template <typename T>
Native solve_as(FunctionObject& f, const SolverTypes& types, PyObject* const* args, PyObject* dtype,
                Ref& result)
{
    const Context& context = context_of(f);
    PyObject* self = args[0];
    Ref names;
    if (!attribute(self, Name::joints_name, names) ||
        !(PyList_CheckExact(names.get()) || PyTuple_CheckExact(names.get()))) {
        return Native::declined;
    }
    const std::size_t count = static_cast<std::size_t>(PySequence_Size(names.get()));
    ArrayView<T> kinematic, kinetic, direction, offset;
    if (!table(context, self, Name::joints_kinematic_reduction_ratio, kinematic) ||
        !table(context, self, Name::joints_kinetic_reduction_ratio, kinetic) ||
        !table(context, self, Name::joints_direction, direction) ||
        !table(context, self, Name::joints_initial_pose, offset) || count < kMinimumJoints ||
        kinematic.size() != count || kinetic.size() != count || direction.size() != count ||
        offset.size() != count) {
        return Native::declined;
    }
    // Three readings, then position, velocity and torque. For example, count 40 puts position at
    // 120, velocity at 160 and torque at 200.
    Buffer<T> values(6 * count);
    if (!values) {
        PyErr_NoMemory();
        return Native::failed;
    }
    T* readings = values.get();
    for (int r = 0; r < 3; ++r) {
        for (std::size_t i = 0; i < count; ++i) {
            Ref joint(PySequence_GetItem(names.get(), static_cast<Py_ssize_t>(i)));
            // A missing key returns failed with the mapping's error set. A name that cannot be
            // read by index declines instead.
            Ref value(joint ? PyObject_GetItem(args[1 + r], joint.get()) : nullptr);
            if (!value) {
                return joint ? Native::failed : Native::declined;
            }
            // A value that is not plain declines, and the whole call restarts in Python.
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
    // The flags are cleared so that only the joint arithmetic's exceptions are tested. Any of
    // numpy_warnings raised there declines.
    std::feclearexcept(FE_ALL_EXCEPT);
    readings_to_joint_state(tables, readings, readings + count, readings + 2 * count, position,
                            velocity, torque);
    if (std::fetestexcept(numpy_warnings)) {
        return Native::declined;
    }
    // Computed once; every forward step uses the same answer.
    const bool direct = globals_unchanged(
        context_of(f), f.globals,
        {Global::np, Global::radian_to_rotation_matrix, Global::single_radian_rotation_matrix});
    for (const ForwardStep& step : forward_steps) {
        const Native stepped =
            forward_step(context_of(f), types, self, step, direct, position, velocity, torque);
        // The first step that is not done returns its outcome. Slots written by earlier steps stay
        // in the local buffer only.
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
        // The arrays are built with self.dtype as by_dtype read it.
        if (!new_array(context, types, count, dtype, arrays[k], view)) {
            return PyErr_Occurred() ? Native::failed : Native::declined;
        }
        // Position, velocity and torque are contiguous, so vector k starts at position + k *
        // count.
        const T* source = position + k * count;
        for (std::size_t i = 0; i < count; ++i) {
            view[i] = source[i];
        }
        PyTuple_SetItem(tuple.get(), k, arrays[k].release());
    }
    result = std::move(tuple);
    return Native::done;
}

// The module's own closed form on a linkage object of the module's own class with its own
// inverse, as its inverse computes it for float64 pitch and roll or, with `single`, float32
// ones; false when it would not take its native path, the pose fails or numpy would warn (its
// own call then reports that).
bool direct_inverse(const Context& context, const SolverTypes& types, PyObject* linkage,
                    LinkageKind kind, double pitch, double roll, const SingleValues& single,
                    double& first, double& second)
{
    // Declines unless the linkage's class is exactly the captured class (subclasses do not match),
    // its inverse is that class's own, and every geometry attribute is plain.
    PyObject* const classes[] = {types.ankle_class, types.wrist_class, types.head_class};
    PyObject* const methods[] = {types.ankle_inverse, types.wrist_inverse, types.head_inverse};
    const int k = static_cast<int>(kind);
    TwoChainLinkage geometry{};
    if (reinterpret_cast<PyObject*>(Py_TYPE(linkage)) != classes[k] ||
        !own_method(linkage, name(Name::inverse), methods[k]) ||
        !read_geometry(context, linkage, geometry)) {
        return false;
    }
    int left = 0;
    if (kind != LinkageKind::head) {
        // Ankle and wrist read their side. For the head, left stays 0.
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
            // The ankle takes (pitch, roll) first and the wrist takes (roll, pitch). The other
            // four inputs are zeros.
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
    // Written even when the status is not ok. The caller reads them only when true is returned.
    first = actuators[0];
    second = actuators[1];
    return !float32_loops_raised() && status == InverseStatus::ok;
}

// The first two results of one linkage's inverse for (pitch, roll) in W; `direct` when the
// module globals the linkages use still hold what the import bound.
template <typename W>
Native actuator_angles(const Context& context, const SolverTypes& types, PyObject* self,
                       const InverseStep& step, bool direct, W pitch, W roll, W& first, W& second)
{
    // Declines when the linkage attribute cannot be read.
    Ref linkage;
    if (!attribute(self, step.linkage, linkage)) {
        return Native::declined;
    }
    // Pitch and roll in W; the rates and torques are the defaults, Python ints.
    const SingleValues single = single_values<W>(context, 2);
    double angles[2] = {0, 0};
    // Both angles must fit W before either is stored.
    if (direct && (std::is_same_v<W, double> || single.sin_cos != nullptr) &&
        direct_inverse(context, types, linkage.get(), step.kind, pitch, roll, single, angles[0],
                       angles[1]) &&
        fits<W>(angles)) {
        first = static_cast<W>(angles[0]);
        second = static_cast<W>(angles[1]);
        return Native::done;
    }
    Ref method(PyObject_GetAttr(linkage.get(), name(Name::inverse)));
    // A scalar is built only if the method was found. A missing method leaves its error set and
    // returns failed.
    Ref pitch_value(method ? scalar(types, pitch) : nullptr);
    Ref roll_value(pitch_value ? scalar(types, roll) : nullptr);
    if (!roll_value) {
        return Native::failed;
    }
    PyObject* names[2] = {name(step.pitch_keyword), name(step.roll_keyword)};
    PyObject* values[2] = {pitch_value.get(), roll_value.get()};
    Ref results[6];
    const Native called =
        call_linkage(method.get(), names, values, step.by_keyword ? 2 : 0, results);
    if (called != Native::done) {
        return called;
    }
    // Only the first two of the six results are used. A result that is not a plain element
    // declines.
    return to_element(types, results[0].get(), first) && to_element(types, results[1].get(), second)
               ? Native::done
               : Native::declined;
}

constexpr InverseStep ankle_left{Name::parallel_ankle_left, LinkageKind::ankle, true,
                                 Name::ankle_position_pitch_deg, Name::ankle_position_roll_deg};
constexpr InverseStep ankle_right{Name::parallel_ankle_right, LinkageKind::ankle, true,
                                  Name::ankle_position_pitch_deg, Name::ankle_position_roll_deg};
constexpr InverseStep wrist_left{Name::parallel_wrist_left, LinkageKind::wrist, true,
                                 Name::wrist_position_pitch_deg, Name::wrist_position_roll_deg};
constexpr InverseStep wrist_right{Name::parallel_wrist_right, LinkageKind::wrist, true,
                                  Name::wrist_position_pitch_deg, Name::wrist_position_roll_deg};
// The neck passes pitch and roll positionally, so its keyword names are never read.
constexpr InverseStep neck{Name::parallel_head, LinkageKind::head, false, Name::count, Name::count};

// A pair of linkages solved for (pitch slot, roll slot) each, written only when both have
// returned: the first result to the pitch slot, the second to the roll slot.
struct PairStep {
    // Inverse steps for a left and right linkage solved together, with the slots each one reads
    // and writes.
    const InverseStep& left;
    const InverseStep& right;
    LinkageSlots left_slots;  // (pitch, roll)
    LinkageSlots right_slots;
    bool negate_roll;
};

// The ankle pair reads (pitch, roll) from slots 4, 5 and 10, 11. The wrist pair reads pitch from
// 24 and 31 and roll from 23 and 30, with roll negated, so a work[23] of 0.2 is passed as -0.2.
constexpr PairStep inverse_pairs[] = {
    {ankle_left, ankle_right, {4, 5}, {10, 11}, false},
    {wrist_left, wrist_right, {24, 23}, {31, 30}, true},
};

template <typename W>
Native pair_step(const Context& context, const SolverTypes& types, PyObject* self,
                 const PairStep& pair, bool direct, W* work)
{
    // The negation applies only to the roll passed in. The results are written back as returned.
    const auto roll = [&](std::size_t slot) { return pair.negate_roll ? -work[slot] : work[slot]; };
    W angles[4];
    Native stepped =
        actuator_angles(context, types, self, pair.left, direct, work[pair.left_slots.a],
                        roll(pair.left_slots.b), angles[0], angles[1]);
    // The right linkage is solved only when the left one is done. All four slots are written only
    // after both succeed, so a decline leaves the work buffer as the target.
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

// R is the common type of target and tables: float when both are float, double otherwise. It is
// also the element type of the result array.
template <typename W, typename T>
Native inverse_as(FunctionObject& f, const SolverTypes& types, PyObject* self,
                  const ArrayView<W>& target, Ref& result)
{
    using R = std::common_type_t<W, T>;
    const Context& context = context_of(f);
    const std::size_t count = target.size();
    ArrayView<T> kinematic, direction, offset;
    if (count < kMinimumJoints ||
        !table(context, self, Name::joints_kinematic_reduction_ratio, kinematic) ||
        !table(context, self, Name::joints_direction, direction) ||
        !table(context, self, Name::joints_initial_pose, offset) || kinematic.size() != count ||
        direction.size() != count || offset.size() != count) {
        return Native::declined;
    }
    // Copying the target into W storage keeps the caller's array unchanged.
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
    // Both pairs are solved before the neck. The first pair that is not done returns its outcome.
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

    Ref array;
    ArrayView<R> commands;
    if (!new_array(context, types, count, Element<R>::type(types), array, commands)) {
        return PyErr_Occurred() ? Native::failed : Native::declined;
    }
    // The kinetic table is passed as nullptr.
    const JointTables<T> tables{kinematic.data(), nullptr, direction.data(), offset.data(), count};
    // Only the conversion's floating-point exceptions are tested. Any numpy warning declines
    // before the result is set.
    std::feclearexcept(FE_ALL_EXCEPT);
    targets_to_commands(tables, work.get(), commands.data());
    if (std::fetestexcept(numpy_warnings)) {
        return Native::declined;
    }
    result = std::move(array);
    return Native::done;
}

// Picks the table element type by trying a float view of the kinematic ratio, then a double view.
// It declines if neither opens.
template <typename W>
Native inverse_from(FunctionObject& f, const SolverTypes& types, PyObject* self,
                    const ArrayView<W>& target, Ref& result)
{
    ArrayView<float> single;
    if (table(context_of(f), self, Name::joints_kinematic_reduction_ratio, single)) {
        return inverse_as<W, float>(f, types, self, target, result);
    }
    ArrayView<double> twice;
    if (table(context_of(f), self, Name::joints_kinematic_reduction_ratio, twice)) {
        return inverse_as<W, double>(f, types, self, target, result);
    }
    return Native::declined;
}

// Declines unless the four encoder tables are plain vectors of T of equal length. It computes each
// encoder's initial pose into a new array of self.dtype, then assigns that array to
// encoders_initial_pose.
template <typename T>
Native encoders_initial_pose_as(FunctionObject& f, const SolverTypes& types, PyObject* self)
{
    const Context& context = context_of(f);
    ArrayView<T> poweron, calibration, direction, ratio;
    Ref dtype;
    if (!table(context, self, Name::encoders_poweron_pose, poweron) ||
        !table(context, self, Name::encoders_calibration_pose, calibration) ||
        !table(context, self, Name::encoders_direction, direction) ||
        !table(context, self, Name::encoders_reduction_ratio, ratio) ||
        !attribute(self, Name::dtype, dtype) || calibration.size() != poweron.size() ||
        direction.size() != poweron.size() || ratio.size() != poweron.size()) {
        return Native::declined;
    }
    const std::size_t count = poweron.size();
    Ref array;
    ArrayView<T> view;
    if (!new_array(context, types, count, dtype.get(), array, view)) {
        return PyErr_Occurred() ? Native::failed : Native::declined;
    }
    std::feclearexcept(FE_ALL_EXCEPT);
    for (std::size_t k = 0; k < count; ++k) {
        view[k] = encoder_initial_pose(poweron[k], calibration[k], direction[k], ratio[k]);
    }
    if (std::fetestexcept(numpy_warnings)) {
        return Native::declined;
    }
    // Assigned through setattr, so a property or __setattr__ on the class runs. An error there
    // gives failed.
    return PyObject_SetAttrString(self, "encoders_initial_pose", array.get()) < 0 ? Native::failed
                                                                                  : Native::done;
}

// Declines unless the encoder pose and joint tables are plain vectors of T, joints_initial_pose is
// writable, the current pose opens as a plain vector of T, and encoder_to_joint_index is an exact
// list as long as the encoder poses.
template <typename T>
Native joints_initial_pose_as(FunctionObject& f, PyObject* self, PyObject* current_list)
{
    const Context& context = context_of(f);
    ArrayView<T> encoder_pose, kinematic, direction, offset, current;
    Ref index;
    if (!table(context, self, Name::encoders_initial_pose, encoder_pose) ||
        !table(context, self, Name::joints_kinematic_reduction_ratio, kinematic) ||
        !table(context, self, Name::joints_direction, direction) ||
        !table(context, self, Name::joints_initial_pose, offset) || !offset.writable() ||
        !ArrayView<T>::open(current_list, context.ndarray, current) || !current ||
        !attribute(self, Name::encoder_to_joint_index, index) || !PyList_CheckExact(index.get()) ||
        static_cast<std::size_t>(PyList_Size(index.get())) != encoder_pose.size()) {
        PyErr_Clear();
        return Native::declined;
    }
    const std::size_t count = encoder_pose.size();
    Buffer<std::size_t> slots(count);
    Buffer<T> poses(count);
    if (!slots || !poses) {
        PyErr_NoMemory();
        return Native::failed;
    }
    for (std::size_t k = 0; k < count; ++k) {
        PyObject* slot = PyList_GetItem(index.get(), static_cast<Py_ssize_t>(k));
        // A non-int or negative index declines. So does an int too large for a long: PyLong_AsLong
        // returns -1 with an error, which is cleared below.
        const long value = PyLong_CheckExact(slot) ? PyLong_AsLong(slot) : -1;
        if (value < 0 || static_cast<std::size_t>(value) >= current.size() ||
            static_cast<std::size_t>(value) >= kinematic.size() ||
            static_cast<std::size_t>(value) >= direction.size() ||
            static_cast<std::size_t>(value) >= offset.size()) {
            PyErr_Clear();
            return Native::declined;
        }
        slots.get()[k] = static_cast<std::size_t>(value);
    }
    // Poses go to a separate buffer, and the offset table is written only after the floating-point
    // check passes, so declining leaves joints_initial_pose unchanged.
    std::feclearexcept(FE_ALL_EXCEPT);
    for (std::size_t k = 0; k < count; ++k) {
        const std::size_t j = slots.get()[k];
        poses.get()[k] =
            joint_initial_pose(encoder_pose[k], current[j], kinematic[j], direction[j]);
    }
    if (std::fetestexcept(numpy_warnings)) {
        return Native::declined;
    }
    for (std::size_t k = 0; k < count; ++k) {
        offset[slots.get()[k]] = poses.get()[k];  // a later encoder of the same joint wins
    }
    return Native::done;
}

// float or double, by the solver's `dtype`; declined for any other.
template <template <typename> class Body, typename... Args>
Native by_dtype(const SolverTypes& types, PyObject* self, Args&&... args)
{
    Ref dtype;
    if (!attribute(self, Name::dtype, dtype)) {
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
    // Passes on the dtype by_dtype read. EncodersBody and JointsBody ignore it and read their own
    // tables.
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

// Names are interned once and kept across calls; a failure stops at the first name that cannot be
// interned.
int capture_solver_types(PyObject* globals, SolverTypes& types)
{
    for (int i = 0; i < static_cast<int>(Name::count); ++i) {
        if (interned_names[i] == nullptr &&
            (interned_names[i] = PyUnicode_InternFromString(name_spelling[i])) == nullptr) {
            return -1;
        }
    }
    // Borrowed references from the module dict. Any missing name raises SystemError.
    PyObject* np = PyDict_GetItemString(globals, "np");
    PyObject* solver = PyDict_GetItemString(globals, "PoseSolver");
    PyObject* ankle = PyDict_GetItemString(globals, "ParallelAnkle");
    PyObject* wrist = PyDict_GetItemString(globals, "ParallelWrist");
    PyObject* head = PyDict_GetItemString(globals, "ParallelHead");
    if (np == nullptr || solver == nullptr || ankle == nullptr || wrist == nullptr ||
        head == nullptr) {
        PyErr_SetString(PyExc_SystemError, "PoseSolver captured before the module bound it");
        return -1;
    }
    Ref dtype(attribute_of(np, "dtype"));
    // Fields are filled into a local copy. On any failure the caller's types is left unchanged,
    // and it is replaced in one assignment only on success.
    SolverTypes captured{};
    captured.globals = new_ref(globals);
    captured.float32 = attribute_of(np, "float32");
    captured.float64 = attribute_of(np, "float64");
    captured.float32_dtype = dtype && captured.float32 ? PyObject_CallFunctionObjArgs(
                                                             dtype.get(), captured.float32, nullptr)
                                                       : nullptr;
    captured.float64_dtype = dtype && captured.float64 ? PyObject_CallFunctionObjArgs(
                                                             dtype.get(), captured.float64, nullptr)
                                                       : nullptr;
    captured.empty = attribute_of(np, "empty");
    captured.ankle_inverse_method = attribute_of(solver, name_spelling[int(Name::calculate_ankle)]);
    captured.wrist_inverse_method = attribute_of(solver, name_spelling[int(Name::calculate_wrist)]);
    captured.ankle_class = new_ref(ankle);
    captured.wrist_class = new_ref(wrist);
    captured.head_class = new_ref(head);
    captured.ankle_inverse = attribute_of(ankle, "inverse");
    captured.wrist_inverse = attribute_of(wrist, "inverse");
    captured.head_inverse = attribute_of(head, "inverse");
    // float32 and float64 are covered through their dtype objects, which are null when the scalar
    // type is missing.
    if (!captured.float32_dtype || !captured.float64_dtype || !captured.empty ||
        !captured.ankle_inverse_method || !captured.wrist_inverse_method ||
        !captured.ankle_inverse || !captured.wrist_inverse || !captured.head_inverse) {
        return -1;
    }
    // What an earlier import of the module captured stays alive with its objects.
    types = captured;
    return 0;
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

// Declines unless the solver's two calculate methods are its class's own. The target is tried as a
// plain float vector, then as a plain double vector; otherwise it declines.
Native inverse(FunctionObject& f, const SolverTypes& types, PyObject* const* args, Ref& result)
{
    PyObject* self = args[0];
    if (!own_method(self, name(Name::calculate_ankle), types.ankle_inverse_method) ||
        !own_method(self, name(Name::calculate_wrist), types.wrist_inverse_method)) {
        return Native::declined;
    }
    const Context& context = context_of(f);
    ArrayView<float> single;
    if (!ArrayView<float>::open(args[1], context.ndarray, single)) {
        PyErr_Clear();
        return Native::declined;
    }
    // A true view means args[1] is a plain float vector.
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
