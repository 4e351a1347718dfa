// The constructor's two formulas on the arrays it has just set, natively only while reading
// the solver's tables runs no caller code.
#include "../../core/pose_solver.hpp"
#include "../native_step.hpp"
#include "../plain_attributes.hpp"
#include "buffer.hpp"
#include "by_dtype.hpp"

namespace ornivet::binding {
namespace {

using namespace solver;

// Views the power-on poses first so that `count` is known. It then makes the result array, views
// the four tables again, and fills the result element by element. The array is attached to `self`
// only after the native step succeeds, so a declined run leaves `self` unchanged.
template <typename T>
Native encoders_initial_pose_as(FunctionObject& f, const SolverTypes& types, PyObject* self)
{
    const Context& context = context_of(f);
    Ref arrays[5];
    ArrayView<T> poweron, calibration, direction, ratio;
    if (!attributes(context, self,
                    {Name::encoders_poweron_pose, Name::encoders_calibration_pose,
                     Name::encoders_direction, Name::encoders_reduction_ratio, Name::dtype},
                    arrays)) {
        PyErr_Clear();  // a missing table: the Python steps report it
        return Native::declined;
    }
    // Only the power-on table is viewed here, just to size the result. The other tables are viewed
    // after the dtype conversion has run.
    if (!ArrayView<T>::open(arrays[0].get(), context.ndarray, poweron)) {
        return Native::declined;
    }
    // The result's dtype may be any object, whose conversion may run caller code: the array is
    // made before the tables are viewed.
    const std::size_t count = poweron.size();
    Ref array;
    ArrayView<T> view;
    if (const Native made = new_array(context, types, count, arrays[4].get(), array, view);
        made != Native::done) {
        // A declined or failed creation is passed back unchanged.
        return made;
    }
    // The tables are viewed again after the result is made, and every size is checked against
    // `count`. For example, 12 power-on poses with 11 reduction ratios decline.
    if (!views(context, arrays, {&poweron, &calibration, &direction, &ratio}) ||
        poweron.size() != count || calibration.size() != count || direction.size() != count ||
        ratio.size() != count) {
        return Native::declined;
    }
    const auto formula = [&] {
        for (std::size_t k = 0; k < count; ++k) {
            view[k] = encoder_initial_pose(poweron[k], calibration[k], direction[k], ratio[k]);
        }
        return elements(view);
    };
    // The four inputs are handed over with the formula. If the step returns false, the call
    // declines before anything is set on `self`.
    if (!native_step(formula, elements(poweron), elements(calibration), elements(direction),
                     elements(ratio))) {
        return Native::declined;
    }
    // Setting the attribute can fail, and a -1 from it becomes Native::failed.
    return PyObject_SetAttrString(self, "encoders_initial_pose", array.get()) < 0 ? Native::failed
                                                                                  : Native::done;
}

// Computes one pose per encoder, each through the joint that encoder maps to. All poses are
// computed into scratch buffers before any is written into the joints' initial pose table in
// place. Because nothing is touched until the native step has succeeded, a decline leaves no
// partial writes.
template <typename T>
Native joints_initial_pose_as(FunctionObject& f, PyObject* self, PyObject* current_list)
{
    const Context& context = context_of(f);
    // Read as numpy's steps read them, then viewed.
    Ref arrays[5];
    ArrayView<T> encoder_pose, kinematic, direction, offset, current;
    if (!attributes(
            context, self,
            {Name::encoder_to_joint_index, Name::joints_kinematic_reduction_ratio,
             Name::joints_direction, Name::encoders_initial_pose, Name::joints_initial_pose},
            arrays)) {
        PyErr_Clear();  // a missing table: the Python steps report it
        return Native::declined;
    }
    const Ref& index = arrays[0];
    // `arrays + 1` skips the index list, so the views line up with the last four attributes. The
    // offset table must be writable because results go into it in place. The index must be an
    // exact list with one entry per encoder.
    if (!views(context, arrays + 1, {&kinematic, &direction, &encoder_pose, &offset}) ||
        !offset.writable() || !ArrayView<T>::open(current_list, context.ndarray, current) ||
        !PyList_CheckExact(index.get()) ||
        static_cast<std::size_t>(PyList_Size(index.get())) != encoder_pose.size()) {
        PyErr_Clear();
        return Native::declined;
    }
    const std::size_t count = encoder_pose.size();
    // Slots are validated and poses are computed into these buffers first, so that a decline
    // happens before the offset table is touched.
    Buffer<std::size_t> slots(count);
    Buffer<T> poses(count);
    if (!slots || !poses) {
        PyErr_NoMemory();
        return Native::failed;
    }
    for (std::size_t k = 0; k < count; ++k) {
        PyObject* slot = PyList_GetItem(index.get(), static_cast<Py_ssize_t>(k));
        // Anything that is not an exact int becomes -1. An int too large for a long also yields
        // -1, and its error is cleared below.
        const long value = PyLong_CheckExact(slot) ? PyLong_AsLong(slot) : -1;
        // Each slot must index every per-joint table. For example, slot 7 with a current-pose
        // array of 6 elements declines.
        if (value < 0 || static_cast<std::size_t>(value) >= current.size() ||
            static_cast<std::size_t>(value) >= kinematic.size() ||
            static_cast<std::size_t>(value) >= direction.size() ||
            static_cast<std::size_t>(value) >= offset.size()) {
            PyErr_Clear();
            return Native::declined;
        }
        slots.get()[k] = static_cast<std::size_t>(value);
    }
    const auto formula = [&] {
        for (std::size_t k = 0; k < count; ++k) {
            const std::size_t j = slots.get()[k];
            // The encoder pose is indexed by the encoder, `k`. The current pose, ratio and
            // direction are indexed by that encoder's joint, `j`.
            poses.get()[k] =
                joint_initial_pose(encoder_pose[k], current[j], kinematic[j], direction[j]);
        }
        return Elements<T>{poses.get(), count};
    };
    if (!native_step(formula, elements(encoder_pose), elements(current), elements(kinematic),
                     elements(direction))) {
        return Native::declined;
    }
    for (std::size_t k = 0; k < count; ++k) {
        // For example, with slots {2, 2}, offset[2] ends up holding poses[1].
        offset[slots.get()[k]] = poses.get()[k];  // a later encoder of the same joint wins
    }
    // No attribute is set here, because the table was updated in place.
    return Native::done;
}

template <typename T>
struct EncodersBody {
    // The leading object parameter is unused. by_dtype instantiates this body with the element
    // type it selects.
    static Native run(PyObject*, FunctionObject& f, const SolverTypes& types, PyObject* self)
    {
        return encoders_initial_pose_as<T>(f, types, self);
    }
};

template <typename T>
struct JointsBody {
    // As in EncodersBody, the leading object parameter is unused.
    static Native run(PyObject*, FunctionObject& f, PyObject* self, PyObject* current)
    {
        return joints_initial_pose_as<T>(f, self, current);
    }
};

// Whether reading the formulas' tables runs caller code; a declined formula leaves nothing
// observable for the Python steps to repeat only when it does not.
int plain_tables(const Context& context, PyObject* self)
{
    constexpr Name tables[] = {
        Name::joints_kinematic_reduction_ratio,
        Name::joints_kinetic_reduction_ratio,
        Name::joints_direction,
        Name::joints_initial_pose,
        Name::encoders_poweron_pose,
        Name::encoders_calibration_pose,
        Name::encoders_direction,
        Name::encoders_reduction_ratio,
        Name::encoders_initial_pose,
        Name::encoder_to_joint_index,
        Name::dtype,
    };
    PyObject* names[sizeof(tables) / sizeof(tables[0])];
    for (std::size_t i = 0; i < sizeof(tables) / sizeof(tables[0]); ++i) {
        names[i] = name(context, tables[i]);
    }
    // The sign of the result carries the answer: positive means plain, zero means caller code may
    // run, and negative means an error is set.
    return plain_attributes(context, self, names, sizeof(names) / sizeof(names[0]));
}

}  // namespace

Native encoders_initial_pose(FunctionObject& f, const SolverTypes& types, PyObject* self)
{
    const int plain = plain_tables(context_of(f), self);
    // An error fails the call. A table whose read could run caller code declines, leaving the work
    // to the Python steps. Only plain tables reach the dtype dispatch.
    return plain <= 0 ? (plain < 0 ? Native::failed : Native::declined)
                      : by_dtype<EncodersBody>(context_of(f), types, self, f, types, self);
}

Native joints_initial_pose(FunctionObject& f, const SolverTypes& types, PyObject* self,
                           PyObject* joints_current_pose_list)
{
    // This is the same three-way split as for the encoders, before the joints' body is dispatched.
    const int plain = plain_tables(context_of(f), self);
    return plain <= 0 ? (plain < 0 ? Native::failed : Native::declined)
                      : by_dtype<JointsBody>(context_of(f), types, self, f, self,
                                             joints_current_pose_list);
}

}  // namespace ornivet::binding
