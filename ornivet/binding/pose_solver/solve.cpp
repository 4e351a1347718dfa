// solve: readings to joint state in the solver's element type, then each linkage's forward.
// Every attribute, reading and linkage is reached as often and in the order numpy's steps
// reach it; where the native path cannot go on, numpy's own steps go on from there.
#include "../linkage_native.hpp"
#include "../values.hpp"
#include "chain.hpp"
#include "linkage_calls.hpp"
#include "row.hpp"

namespace ornivet::binding {
namespace {

using namespace solver;

// One linkage's forward pass: the solver attribute that holds the linkage, the native body its
// forward must match, the two joint slots its six values are read from and written back to, and
// the keyword set for the Python call.
struct ForwardStep {
    Name linkage;
    LinkageKind kind;
    LinkageSlots slots;
    // Its forward's parameters: position, velocity and torque of slot a, then b.
    LinkageOperation keywords;
};

// Ankles left and right, then wrists left and right, then the head. Each step reads its linkage
// afresh and writes its two slots before the next step reads, so changing the order changes what
// later steps see.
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

// One reading as numpy's steps take it: np.array, looked up first, then the values
// [mapping[name] for name in self.joints_name], then self.dtype.
struct Reading {
    // np.array as found on the module's globals during this reading; convert goes native only
    // while this is still the array function captured in the context.
    Ref function;
    // Owned references to mapping[name] for each name of joints_name, in that order.
    Row values;
    // Read after every value, so a dtype property runs at the point the Python expression would
    // run it.
    Ref dtype;
    Ref array;  // numpy's array of the values, where the native path did not convert them
};

// Fills one Reading in the order the Python expression evaluates: np and np.array, then
// joints_name, each mapping item, then dtype. Returns failed with the error left set on the first
// lookup, iteration or item that raises; the partly filled reading is then dropped by the caller.
Native take_reading(FunctionObject& f, PyObject* self, PyObject* mapping, Reading& reading)
{
    const Context& context = context_of(f);
    // np is looked up in the function's globals on each reading, so rebinding np in the module
    // takes effect.
    Ref np(lookup_global(context_of(f), f.globals, Global::np));
    reading.function.reset(np ? PyObject_GetAttr(np.get(), name(context, Name::array)) : nullptr);
    Ref names;
    if (!reading.function || !attribute(context, self, Name::joints_name, names)) {
        return Native::failed;
    }
    // Any iterable joints_name is accepted and iterated once per reading; a one-shot iterator
    // attribute yields nothing the second time.
    Ref iterator(PyObject_GetIter(names.get()));
    if (!iterator) {
        return Native::failed;
    }
    // PyIter_Next returns null both at the end and on error; the PyErr_Occurred test after the
    // loop tells the two apart.
    while (Ref joint{PyIter_Next(iterator.get())}) {
        PyObject* value = PyObject_GetItem(mapping, joint.get());
        // push releases the value itself when it cannot grow, so no reference is left behind on
        // either failure.
        if (value == nullptr || !reading.values.push(value)) {
            return Native::failed;
        }
    }
    return PyErr_Occurred() || !attribute(context, self, Name::dtype, reading.dtype)
               ? Native::failed
               : Native::done;
}

// np.array(values, dtype=dtype) with the function the steps looked up.
PyObject* numpy_array(Reading& reading)
{
    // A fresh list with new references; the Row keeps its own, so numpy_array can be called again
    // on the same reading.
    Ref list(reading.values.list());
    Ref arguments(list ? PyTuple_Pack(1, list.get()) : nullptr);
    // The dict maps "dtype" to the reading's dtype with a new reference, so the call receives
    // dtype as a keyword and the list as its only positional argument.
    Ref keywords(arguments ? Py_BuildValue("{sO}", "dtype", reading.dtype.get()) : nullptr);
    return keywords ? PyObject_Call(reading.function.get(), arguments.get(), keywords.get())
                    : nullptr;
}

// Identity only: the scalar type or the dtype object captured at import. Any other object, even
// one numpy treats as the same type, is not T's and goes through numpy.
template <typename T>
bool is_element_type(const SolverTypes& types, PyObject* dtype)
{
    return std::is_same_v<T, float> ? dtype == types.float32 || dtype == types.float32_dtype
                                    : dtype == types.float64 || dtype == types.float64_dtype;
}

// The reading's `count` values converted to T in `out`, natively where numpy's own array
// function would convert plain values to T, else by that function (`reading.array`, kept
// unless it is a plain vector of T).
template <typename T>
Native convert(const Context& context, const SolverTypes& types, Reading& reading,
               std::size_t count, T* out)
{
    // Native only while np.array is numpy's own, the dtype is T's and the reading has exactly
    // `count` values, count being the first reading's length. A reading of another length goes to
    // numpy, so numpy produces the array and any error.
    bool native = reading.function.get() == context.array &&
                  is_element_type<T>(types, reading.dtype.get()) && reading.values.size() == count;
    // Stops at the first value to_element refuses. Values already written to `out` are then
    // overwritten by copy_plain or left unused.
    for (std::size_t i = 0; native && i < count; ++i) {
        native = to_element(types, reading.values[i], out[i]);
    }
    if (native) {
        return Native::done;
    }
    // numpy builds the array from the whole reading, including values already converted natively.
    reading.array.reset(numpy_array(reading));
    if (!reading.array) {
        return Native::failed;
    }
    // When numpy's result is a plain vector of T holding `count` elements, its values are copied
    // out and the array is dropped, so the native path can go on. Otherwise the array is kept and
    // solve_as hands over to Python.
    if (copy_plain(context, reading.array.get(), count, out)) {
        reading.array.reset();
    }
    return Native::done;
}

// Hands the three vectors, native ones as the arrays numpy's steps hold, to the Python steps
// `fallback_name`.
template <typename T>
Native continue_in_python(FunctionObject& f, const SolverTypes& types, PyObject* self,
                          const char* fallback_name, Ref (&objects)[3], const T* values,
                          std::size_t count, Ref& result)
{
    // A vector that numpy already built is passed as it is. Any other vector gets a new array made
    // from its native values, vector k starting at values + k * count.
    const Context& context = context_of(f);
    for (int k = 0; k < 3; ++k) {
        if (!objects[k] &&
            !(objects[k] = Ref(array_of(context, types, values + k * count, count)))) {
            return Native::failed;
        }
    }
    // self first, then position, velocity and torque, as four positional arguments.
    PyObject* const arguments[] = {self, objects[0].get(), objects[1].get(), objects[2].get()};
    result.reset(call_fallback(context_of(f), fallback_name, arguments, 4));
    return result ? Native::done : Native::failed;
}

// Reads the linkage and its forward afresh. It takes the module's native forward when the globals
// are as imported, T is double or float32 sine and cosine are available, and forward runs the
// module's own body. Otherwise it calls forward with six scalars of T by keyword. The results go
// back into the slots in either case.
template <typename T>
Native forward_step(FunctionObject& f, const SolverTypes& types, PyObject* self,
                    const ForwardStep& step, T* position, T* velocity, T* torque)
{
    Context& context = context_of(f);
    Ref linkage;
    if (!attribute(context, self, step.linkage, linkage)) {
        return Native::failed;
    }
    Ref forward(PyObject_GetAttr(linkage.get(), name(context, Name::forward)));
    if (!forward) {
        return Native::failed;
    }
    const std::size_t a = step.slots.a;
    const std::size_t b = step.slots.b;
    // In the forward's value order, so index i pairs an input, a native output and a Python
    // result.
    T* const slots[6] = {&position[a], &position[b], &velocity[a],
                         &velocity[b], &torque[a],   &torque[b]};
    const SingleValues single = single_values<T>(context, 6);
    const bool direct = globals_unchanged(
        context, f.globals,
        {Global::np, Global::radian_to_rotation_matrix, Global::single_radian_rotation_matrix});
    // float needs numpy's float32 sine and cosine, so the native float arithmetic gives the values
    // numpy would.
    if (direct && (std::is_same_v<T, double> || single.sin_cos) &&
        runs_native(context, forward.get(), forward_body(step.kind))) {
        LinkageValues platform{};
        const Native outcome = native_forward(
            context, step.kind, linkage.get(),
            {position[a], position[b], velocity[a], velocity[b], torque[a], torque[b]}, single,
            platform);
        // failed ends the solve. Any outcome other than done or failed falls through to the Python
        // call, with the slots still holding their inputs.
        if (outcome == Native::failed) {
            return outcome;
        }
        if (outcome == Native::done) {
            for (int i = 0; i < 6; ++i) {
                // Any store that is not done ends the solve as failed. Slots stored before it keep
                // their new values.
                if (store(context, types, platform[i], *slots[i]) != Native::done) {
                    return Native::failed;
                }
            }
            return Native::done;
        }
    }
    Ref values[6];
    PyObject* borrowed[6];
    for (int i = 0; i < 6; ++i) {
        // Each input becomes a numpy scalar of T, which is what indexing the joint arrays would
        // give the Python call.
        values[i].reset(scalar(types, *slots[i]));
        if (!values[i]) {
            return Native::failed;
        }
        borrowed[i] = values[i].get();
    }
    Ref results[6];
    // Six values by the keyword names parameter_names gives for this step's operation.
    const Native called =
        call_linkage(forward.get(), parameter_names(context, step.keywords), borrowed, 6, results);
    // Results are stored only when the call is done, in slot order.
    for (int i = 0; called == Native::done && i < 6; ++i) {
        if (store(context, types, results[i].get(), *slots[i]) != Native::done) {
            return Native::failed;
        }
    }
    // When the call was not done, its own outcome is returned unchanged.
    return called;
}

// Each of the three vectors .astype(self.dtype), in their order.
template <typename T>
Native results(const Context& context, const SolverTypes& types, PyObject* self, const T* values,
               std::size_t count, Ref& result)
{
    // A tuple of the three converted vectors.
    Ref tuple(PyTuple_New(3));
    if (!tuple) {
        return Native::failed;
    }
    for (int k = 0; k < 3; ++k) {
        const T* source = values + k * count;
        Ref dtype;
        // self.dtype is read once per vector, three times in all, as three separate
        // .astype(self.dtype) calls would read it.
        if (!attribute(context, self, Name::dtype, dtype)) {
            return Native::failed;
        }
        Ref array;
        // When the dtype is T's, the plain vector already is what astype would return, so no
        // astype call is made.
        if (is_element_type<T>(types, dtype.get())) {
            array.reset(array_of(context, types, source, count));
        } else {
            Ref vector(array_of(context, types, source, count));
            array.reset(vector
                            ? PyObject_CallMethodObjArgs(vector.get(), name(context, Name::astype),
                                                         dtype.get(), nullptr)
                            : nullptr);
        }
        if (!array) {
            return Native::failed;
        }
        // PyTuple_SetItem steals the released reference, so the tuple owns each array.
        PyTuple_SetItem(tuple.get(), k, array.release());
    }
    result = std::move(tuple);
    return Native::done;
}

// From the first reading on, its dtype being T's.
template <typename T>
Native solve_as(FunctionObject& f, const SolverTypes& types, PyObject* const* args,
                Reading (&readings)[3], Ref& result)
{
    // Converts the three readings into one buffer and runs the position, velocity and torque
    // chains, then the linkage forwards. It hands over to Python at the first point where an array
    // is not a plain vector of T.
    const Context& context = context_of(f);
    PyObject* self = args[0];
    const std::size_t count = readings[0].values.size();
    // Holds six vectors of `count`: readings 0 to 2, then the joint position, velocity and torque.
    // For example, count 30 gives 180 elements, with the joints starting at 90.
    Buffer<T> values(6 * count);
    if (!values) {
        PyErr_NoMemory();
        return Native::failed;
    }
    T* const lists = values.get();
    // Reading 0 was taken in solve. Readings 1 and 2 are taken here, each right before its
    // conversion, so the order matches numpy's steps: take, convert, take, convert.
    for (int r = 0; r < 3; ++r) {
        if ((r > 0 && take_reading(f, self, args[1 + r], readings[r]) != Native::done) ||
            convert(context, types, readings[r], count, lists + r * count) != Native::done) {
            return Native::failed;
        }
    }
    // A non-null array means numpy's conversion was not a plain vector of T. The joint steps then
    // continue in Python from the readings as converted.
    Ref arrays[3] = {std::move(readings[0].array), std::move(readings[1].array),
                     std::move(readings[2].array)};
    if (arrays[0] || arrays[1] || arrays[2]) {
        return continue_in_python(f, types, self, "pose_solver_solve_joints", arrays, lists, count,
                                  result);
    }
    // The joint vectors follow the three readings.
    T* const joints = lists + 3 * count;  // position, velocity, torque
    Ref objects[3];
    // Reads the chain's first table, runs the chain from reading k into joint vector k, and copies
    // a numpy result the chain left when it proves to be a plain vector of T.
    const auto chain = [&](const auto& steps, int k) {
        Ref first;
        if (!attribute(context, self, table_name(steps[0].table), first)) {
            return Native::failed;
        }
        T* out = joints + k * count;
        const Native ran = run_chain<T>(context, types, self, steps, std::move(first),
                                        lists + k * count, count, out, objects[k]);
        if (ran == Native::done && objects[k] &&
            copy_plain(context, objects[k].get(), count, out)) {
            objects[k].reset();
        }
        return ran;
    };
    // Position, then velocity, then torque. The first chain that is not done stops the rest.
    if (chain(kPositionChain, 0) != Native::done || chain(kVelocityChain, 1) != Native::done ||
        chain(kTorqueChain, 2) != Native::done) {
        return Native::failed;
    }
    // If a chain left a numpy object, or there are too few joints for the linkage slots, the
    // linkage steps continue in Python from the joint vectors.
    if (objects[0] || objects[1] || objects[2] || count < kMinimumJoints) {
        return continue_in_python(f, types, self, "pose_solver_solve_linkages", objects, joints,
                                  count, result);
    }
    // Each forward writes its slots before the next one reads.
    for (const ForwardStep& step : forward_steps) {
        if (forward_step(f, types, self, step, joints, joints + count, joints + 2 * count) !=
            Native::done) {
            return Native::failed;
        }
    }
    return results(context, types, self, joints, count, result);
}

}  // namespace

// Reading 0 decides the element type through its dtype. float32 and float64 solve natively; any
// other element type has numpy build all three arrays and continues with the joint steps in
// Python.
Native solve(FunctionObject& f, const SolverTypes& types, PyObject* const* args, Ref& result)
{
    Reading readings[3];
    if (take_reading(f, args[0], args[1], readings[0]) != Native::done) {
        return Native::failed;
    }
    PyObject* dtype = readings[0].dtype.get();
    if (is_element_type<float>(types, dtype)) {
        return solve_as<float>(f, types, args, readings, result);
    }
    if (is_element_type<double>(types, dtype)) {
        return solve_as<double>(f, types, args, readings, result);
    }
    // Another element type: numpy's own arrays, then its steps.
    Ref arrays[3];
    // Readings 1 and 2 are taken only after the previous array is built, in the same order
    // solve_as uses.
    for (int r = 0; r < 3; ++r) {
        if ((r > 0 && take_reading(f, args[0], args[1 + r], readings[r]) != Native::done) ||
            !(arrays[r] = Ref(numpy_array(readings[r])))) {
            return Native::failed;
        }
    }
    // Every array is set by this point, so continue_in_python never reads from the null values and
    // the zero count.
    return continue_in_python<double>(f, types, args[0], "pose_solver_solve_joints", arrays,
                                      nullptr, 0, result);
}

}  // namespace ornivet::binding
