// PoseSolver: the constructor's tables as numpy arrays on the instance, solve and inverse on
// the native path where it applies, and the two calculation methods.
#include "module_body.hpp"
#include "plain_attributes.hpp"
#include "pose_solver_native.hpp"

namespace ornivet::binding {
namespace {

// The native path, once the module has captured its types and while `np` is what it bound.
const SolverTypes* native_types(FunctionObject& f)
{
    // The native path needs the solver types recorded by capture_solver_types (a non-null `empty`)
    // and an unchanged `np`; nullptr sends callers to the Python steps.
    const SolverTypes& types = context_of(f).solver;
    return types.empty != nullptr && globals_unchanged(context_of(f), f.globals, {Global::np})
               ? &types
               : nullptr;
}

int set(PyObject* self, const char* name, PyObject* value)
{
    // Steals `value`: the reference is released whether or not the set succeeds, and a null value
    // (its builder failed) returns -1 with that builder's error.
    Ref owned(value);
    return owned ? PyObject_SetAttrString(self, name, value) : -1;
}

// [mapping[k][key] for k in keys]
PyObject* column(PyObject* mapping, PyObject* keys, const char* key)
{
    Ref iterator(PyObject_GetIter(keys));
    Ref values(iterator ? PyList_New(0) : nullptr);
    if (!values) {
        return nullptr;
    }
    while (Ref k{PyIter_Next(iterator.get())}) {
        Ref entry(PyObject_GetItem(mapping, k.get()));
        // A missing key raises the lookup's error, and the partial list is dropped.
        Ref value(entry ? PyMapping_GetItemString(entry.get(), key) : nullptr);
        if (!value || PyList_Append(values.get(), value.get()) < 0) {
            return nullptr;
        }
    }
    // PyIter_Next returns null both at exhaustion and on error, so the error check keeps a failed
    // iteration from passing as a shorter list.
    return PyErr_Occurred() ? nullptr : values.release();
}

// np.<function>, `np` looked up now: at its use, as Python evaluates the expression.
PyObject* numpy_function(FunctionObject& f, const char* function)
{
    Ref np(lookup_global(context_of(f), f.globals, Global::np));
    return np ? PyObject_GetAttrString(np.get(), function) : nullptr;
}

// np.array(values(), dtype=dtype): numpy's function is found before the values are built.
template <typename Values>
PyObject* typed_array(FunctionObject& f, Values values, PyObject* dtype)
{
    // np.array is resolved before the values are built, so a missing `np` fails without running
    // the lambda's lookups.
    Ref array(numpy_function(f, "array"));
    Ref list(array ? values() : nullptr);
    Ref arguments(list ? PyTuple_Pack(1, list.get()) : nullptr);
    // dtype is passed as a keyword; Py_BuildValue's O takes its own reference to it.
    Ref keywords(arguments ? Py_BuildValue("{sO}", "dtype", dtype) : nullptr);
    return keywords ? PyObject_Call(array.get(), arguments.get(), keywords.get()) : nullptr;
}

// One linkage attribute of a PoseSolver: the name it is stored under, the module global holding
// its class, and the side argument for its constructor.
struct LinkageMember {
    const char* attribute;
    Global linkage_class;
    const char* side;  // nullptr: the class takes no argument
};

constexpr LinkageMember linkage_members[] = {
    {"parallel_ankle_left", Global::ParallelAnkle, "left"},
    {"parallel_ankle_right", Global::ParallelAnkle, "right"},
    {"parallel_wrist_left", Global::ParallelWrist, "left"},
    {"parallel_wrist_right", Global::ParallelWrist, "right"},
    {"parallel_head", Global::ParallelHead, nullptr},
};

// Attributes are set in linkage_members order, and a failure leaves the earlier ones set.
int set_linkages(FunctionObject& f, PyObject* self)
{
    for (const LinkageMember& member : linkage_members) {
        // The class is looked up at each construction, so a rebound ParallelAnkle, ParallelWrist
        // or ParallelHead global is what gets instantiated.
        Ref cls(lookup_global(context_of(f), f.globals, member.linkage_class));
        if (!cls || set(self, member.attribute,
                        member.side ? PyObject_CallFunction(cls.get(), "s", member.side)
                                    : PyObject_CallObject(cls.get(), nullptr)) < 0) {
            return -1;
        }
    }
    return 0;
}

// Runs the native arithmetic, or the Python-level steps `fallback_name` when it declines.
int initial_pose(FunctionObject& f, Native native, const char* fallback_name,
                 PyObject* const* arguments, Py_ssize_t count, const char* attribute)
{
    // Done and failed are final, with failed already carrying the native path's error; only
    // declined runs the fallback.
    if (native == Native::done || native == Native::failed) {
        return native == Native::done ? 0 : -1;
    }
    Ref result(call_fallback(context_of(f), fallback_name, arguments, count));
    // The fallback's result is stored on arguments[0] (self) under `attribute` when one is given,
    // and discarded otherwise.
    return !result     ? -1
           : attribute ? PyObject_SetAttrString(arguments[0], attribute, result.get())
                       : 0;
}

// [joints_current_pose[j].position for j in joints_name]
PyObject* current_positions(PyObject* joints_current_pose, PyObject* joints_name)
{
    Ref iterator(PyObject_GetIter(joints_name));
    Ref values(iterator ? PyList_New(0) : nullptr);
    if (!values) {
        return nullptr;
    }
    while (Ref name{PyIter_Next(iterator.get())}) {
        Ref pose(PyObject_GetItem(joints_current_pose, name.get()));
        Ref position(pose ? PyObject_GetAttrString(pose.get(), "position") : nullptr);
        if (!position || PyList_Append(values.get(), position.get()) < 0) {
            return nullptr;
        }
    }
    return PyErr_Occurred() ? nullptr : values.release();
}

PyObject* init(FunctionObject& f, PyObject* const* args)
{
    // Arguments arrive in the bound parameter order, with self first and dtype last.
    PyObject* self = args[0];
    PyObject* joints_name = args[1];
    PyObject* encoders_state = args[2];
    PyObject* encoders_configuration = args[3];
    PyObject* joints_configuration = args[4];
    PyObject* joints_current_pose = args[5];
    PyObject* dtype = args[6];
    // The linkages are built first, then the four inputs are stored as given; set steals the new
    // reference made for each.
    if (set_linkages(f, self) < 0 || set(self, "dtype", new_ref(dtype)) < 0 ||
        set(self, "encoders_configuration", new_ref(encoders_configuration)) < 0 ||
        set(self, "joints_configuration", new_ref(joints_configuration)) < 0 ||
        set(self, "encoders_state", new_ref(encoders_state)) < 0) {
        return nullptr;
    }
    // One slot per listed joint, also when the configuration holds more joints.
    const Py_ssize_t num_joints = PyObject_Size(joints_name);
    // A failed len() gives -1 with the error already set.
    if (num_joints < 0 || set(self, "num_joints", PyLong_FromSsize_t(num_joints)) < 0) {
        return nullptr;
    }
    // encoders_name is list(encoders_state.keys()), which fixes the encoder order used by every
    // per-encoder column below.
    Ref keys(PyObject_CallMethod(encoders_state, "keys", nullptr));
    Ref names(keys ? PySequence_List(keys.get()) : nullptr);
    if (!names || set(self, "encoders_name", new_ref(names.get())) < 0 ||
        set(self, "joints_name", new_ref(joints_name)) < 0) {
        return nullptr;
    }
    Ref related(column(encoders_state, names.get(), "joint_name"));
    if (!related || set(self, "encoders_related_joints_name", new_ref(related.get())) < 0) {
        return nullptr;
    }
    Ref index(PyList_New(0));
    for (Py_ssize_t k = 0; index && k < PyList_Size(related.get()); ++k) {
        // The list is the instance's attribute by now: caller code may empty it.
        Ref joint(new_ref(PyList_GetItem(related.get(), k)));
        // joints_name.index maps each related joint to its slot: joints ['hip', 'knee'] and
        // related ['knee', 'hip', 'knee'] give [1, 0, 1]; a joint that is not listed raises
        // ValueError.
        Ref slot(PyObject_CallMethod(joints_name, "index", "O", joint.get()));
        if (!slot || PyList_Append(index.get(), slot.get()) < 0) {
            return nullptr;
        }
    }
    const auto encoders_column = [&](PyObject* mapping, const char* key) {
        // Captures `names` by reference; the lambda runs inside typed_array while `names` is still
        // in scope.
        return [&names, mapping, key] { return column(mapping, names.get(), key); };
    };
    const auto joints_column = [&](const char* key) {
        // Joint columns follow joints_name's order, with one entry per listed joint.
        return [joints_configuration, joints_name, key] {
            return column(joints_configuration, joints_name, key);
        };
    };
    // The power-on and calibration poses are typed arrays in encoder order, built with the dtype
    // argument.
    if (!index || set(self, "encoder_to_joint_index", new_ref(index.get())) < 0 ||
        set(self, "encoders_poweron_pose",
            typed_array(f, encoders_column(encoders_state, "poweron_pose"), dtype)) < 0 ||
        set(self, "encoders_calibration_pose",
            typed_array(f, encoders_column(encoders_state, "calibration_pose"), dtype)) < 0) {
        return nullptr;
    }
    Ref encoder_to_joint(PyDict_New());
    // Re-reads each encoder's joint_name from encoders_state rather than reusing the related list,
    // mapping each encoder name to its joint name.
    for (Py_ssize_t k = 0; encoder_to_joint && k < PyList_Size(names.get()); ++k) {
        Ref name(new_ref(PyList_GetItem(names.get(), k)));
        Ref entry(PyObject_GetItem(encoders_state, name.get()));
        Ref joint(entry ? PyMapping_GetItemString(entry.get(), "joint_name") : nullptr);
        if (!joint || PyDict_SetItem(encoder_to_joint.get(), name.get(), joint.get()) < 0) {
            return nullptr;
        }
    }
    // The types are fetched once for both initial poses; encoders_initial_pose is computed
    // natively when they are present, else by the fallback with `self` alone, whose result is
    // stored as the attribute.
    const SolverTypes* types = native_types(f);
    if (!encoder_to_joint || set(self, "encoder_to_joint", new_ref(encoder_to_joint.get())) < 0 ||
        set(self, "encoders_direction",
            typed_array(f, encoders_column(encoders_configuration, "direction"), dtype)) < 0 ||
        set(self, "encoders_reduction_ratio",
            typed_array(f, encoders_column(encoders_configuration, "reduction_ratio"), dtype)) <
            0 ||
        initial_pose(f, types ? encoders_initial_pose(f, *types, self) : Native::declined,
                     "pose_solver_encoders_initial_pose", &self, 1, "encoders_initial_pose") < 0) {
        return nullptr;
    }
    // dtype is read back from the instance, so a value self.dtype has been given since it was set
    // is used for the current positions, while the other arrays use the argument.
    Ref stored_dtype(PyObject_GetAttrString(self, "dtype"));
    Ref current(stored_dtype ? typed_array(
                                   f,
                                   [joints_current_pose, joints_name] {
                                       // Each joint's current position is
                                       // joints_current_pose[name].position, taken in joints_name
                                       // order.
                                       return current_positions(joints_current_pose, joints_name);
                                   },
                                   stored_dtype.get())
                             : nullptr);
    // The three joint arrays are built after `current`, in the order kinematic ratio, kinetic
    // ratio, direction, and each failure stops the rest.
    if (!current ||
        set(self, "joints_kinematic_reduction_ratio",
            typed_array(f, joints_column("kinematic_reduction_ratio"), dtype)) < 0 ||
        set(self, "joints_kinetic_reduction_ratio",
            typed_array(f, joints_column("kinetic_reduction_ratio"), dtype)) < 0 ||
        set(self, "joints_direction", typed_array(f, joints_column("direction"), dtype)) < 0) {
        return nullptr;
    }
    // joints_initial_pose is created as np.zeros(num_joints, dtype) before the computation below,
    // which receives self and the current positions; the fallback's return value is not stored.
    Ref zeros(numpy_function(f, "zeros"));
    if (!zeros || set(self, "joints_initial_pose",
                      PyObject_CallFunction(zeros.get(), "nO", num_joints, dtype)) < 0) {
        return nullptr;
    }
    PyObject* formula_arguments[] = {self, current.get()};
    if (initial_pose(f,
                     types ? joints_initial_pose(f, *types, self, current.get()) : Native::declined,
                     "pose_solver_joints_initial_pose", formula_arguments, 2, nullptr) < 0) {
        return nullptr;
    }
    Py_RETURN_NONE;
}

// True when attribute reads of `self` take Python's generic path, as the native path's reads
// mirror the Python steps' one for one: no __getattribute__ or __getattr__ of a subclass,
// whose calls would count otherwise.
bool generic_attributes(PyObject* self)
{
    // Static types fail the heap-type test and always take the Python steps, as do heap types
    // whose tp_getattro is anything but the generic one.
    PyTypeObject* type = Py_TYPE(self);
    return (PyType_GetFlags(type) & Py_TPFLAGS_HEAPTYPE) != 0 &&
           PyType_GetSlot(type, Py_tp_getattro) == reinterpret_cast<void*>(PyObject_GenericGetAttr);
}

template <Native (*native)(FunctionObject&, const SolverTypes&, PyObject* const*, Ref&)>
PyObject* native_or(FunctionObject& f, PyObject* const* args, const char* fallback_name)
{
    // The native path's reads mirror the Python steps' one for one: a subclass's
    // __getattribute__ or __getattr__ would be called otherwise.
    const SolverTypes* types = native_types(f);
    if (types != nullptr && generic_attributes(args[0])) {
        Ref result;
        const Native outcome = native(f, *types, args, result);
        if (outcome != Native::declined) {
            // Failed returns nullptr with the native path's error set; only declined falls through
            // to the fallback.
            return outcome == Native::done ? result.release() : nullptr;
        }
    }
    // The fallback receives the same arguments, with `self` first.
    return call_fallback(f, fallback_name, args);
}

PyObject* solve_method(FunctionObject& f, PyObject* const* args)
{
    // solve and inverse share native_or, which takes the native path only when the types are
    // captured, `np` is unchanged and attribute reads are generic.
    return native_or<solve>(f, args, "pose_solver_solve");
}

PyObject* inverse_method(FunctionObject& f, PyObject* const* args)
{
    return native_or<inverse>(f, args, "pose_solver_inverse");
}

// These two calculation methods have no native path and always run their Python fallbacks.
PyObject* ankle_inverse_method(FunctionObject& f, PyObject* const* args)
{
    return call_fallback(f, "pose_solver_ankle_inverse", args);
}

PyObject* wrist_inverse_method(FunctionObject& f, PyObject* const* args)
{
    return call_fallback(f, "pose_solver_wrist_inverse", args);
}

// The numpy float32 type as the class is made, whatever later happens to `np`.
PyObject* float32_default(const ModuleBody& body)
{
    // Evaluated once, as the class is bound: the float32 type becomes the default for __init__'s
    // dtype, as a one-element tuple of defaults.
    Ref np(lookup_global(body.context, body.globals, Global::np));
    Ref float32(np ? PyObject_GetAttrString(np.get(), "float32") : nullptr);
    return float32 ? PyTuple_Pack(1, float32.get()) : nullptr;
}

// Docstrings attached to the two calculation methods.
constexpr const char* ankle_doc =
    "\n        Calculate parallel ankle inverse kinematic position\n\n        Input:\n"
    "        - left_leg_ankle_position_pitch_deg\n        - left_leg_ankle_position_roll_deg\n"
    "        - right_leg_ankle_position_pitch_deg\n        - right_leg_ankle_position_roll_deg\n"
    "        ";
constexpr const char* wrist_doc =
    "\n        Calculate parallel wrist inverse kinematic position\n\n        Input:\n"
    "        - left_leg_wrist_position_pitch_deg\n        - left_leg_wrist_position_roll_deg\n"
    "        - right_leg_wrist_position_pitch_deg\n        - right_leg_wrist_position_roll_deg\n"
    "        ";

}  // namespace

int expose_pose_solver(const ModuleBody& body)
{
    // Binds the class first; capture_solver_types then records the types the native path needs, so
    // until that succeeds native_types reports no native path.
    if (bind_class(
            body, "PoseSolver",
            {
                {{"__init__",
                  {"self", "joints_name", "encoders_state", "encoders_configuration",
                   "joints_configuration", "joints_current_pose", "dtype"},
                  init},
                 float32_default},
                {{"solve",
                  {"self", "joints_realtime_pose_angle", "joints_realtime_velocity",
                   "joints_realtime_current"},
                  solve_method}},
                {{"_calculate_parallel_ankle_inverse_kinematic",
                  {"self", "left_leg_ankle_position_pitch_deg", "left_leg_ankle_position_roll_deg",
                   "right_leg_ankle_position_pitch_deg", "right_leg_ankle_position_roll_deg"},
                  ankle_inverse_method,
                  ankle_doc}},
                {{"_calculate_parallel_wrist_inverse_kinematic",
                  {"self", "left_leg_wrist_position_pitch_deg", "left_leg_wrist_position_roll_deg",
                   "right_leg_wrist_position_pitch_deg", "right_leg_wrist_position_roll_deg"},
                  wrist_inverse_method,
                  wrist_doc}},
                {{"inverse", {"self", "target_position"}, inverse_method}},
            }) < 0) {
        return -1;
    }
    return capture_solver_types(body.context, body.globals);
}

}  // namespace ornivet::binding
