// The constructor's two formulas on the arrays it has just set.
#include "../../core/pose_solver.hpp"
#include "../native_step.hpp"
#include "buffer.hpp"
#include "by_dtype.hpp"

namespace ornivet::binding {
namespace {

using namespace solver;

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
        !attribute(context, self, Name::dtype, dtype) || calibration.size() != poweron.size() ||
        direction.size() != poweron.size() || ratio.size() != poweron.size()) {
        return Native::declined;
    }
    const std::size_t count = poweron.size();
    Ref array;
    ArrayView<T> view;
    if (const Native made = new_array(context, types, count, dtype.get(), array, view);
        made != Native::done) {
        return made;
    }
    const auto formula = [&] {
        for (std::size_t k = 0; k < count; ++k) {
            view[k] = encoder_initial_pose(poweron[k], calibration[k], direction[k], ratio[k]);
        }
        return elements(view);
    };
    if (!native_step(formula, elements(poweron), elements(calibration), elements(direction),
                     elements(ratio))) {
        return Native::declined;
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
    if (!table(context, self, Name::encoders_initial_pose, encoder_pose) ||
        !table(context, self, Name::joints_kinematic_reduction_ratio, kinematic) ||
        !table(context, self, Name::joints_direction, direction) ||
        !table(context, self, Name::joints_initial_pose, offset) || !offset.writable() ||
        !ArrayView<T>::open(current_list, context.ndarray, current) ||
        !attribute(context, self, Name::encoder_to_joint_index, index) ||
        !PyList_CheckExact(index.get()) ||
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
    const auto formula = [&] {
        for (std::size_t k = 0; k < count; ++k) {
            const std::size_t j = slots.get()[k];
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
        offset[slots.get()[k]] = poses.get()[k];  // a later encoder of the same joint wins
    }
    return Native::done;
}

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

}  // namespace

Native encoders_initial_pose(FunctionObject& f, const SolverTypes& types, PyObject* self)
{
    return by_dtype<EncodersBody>(context_of(f), types, self, f, types, self);
}

Native joints_initial_pose(FunctionObject& f, const SolverTypes& types, PyObject* self,
                           PyObject* joints_current_pose_list)
{
    return by_dtype<JointsBody>(context_of(f), types, self, f, self, joints_current_pose_list);
}

}  // namespace ornivet::binding
