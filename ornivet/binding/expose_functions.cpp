/*
 * Exposes three module functions: global_init, which imports torch and sets its thread count to
 * one, and two rotation-matrix builders that compute the core's matrix natively and return it as a
 * float64 array. Each builder takes the native path only when `np` is still what the import bound,
 * its arguments are plain reals and native_step accepts the arithmetic. Otherwise it passes the
 * unchanged arguments to the Python fallback of the same name.
 */
#include "../core/rotation.hpp"
#include "module_body.hpp"
#include "native_step.hpp"
#include "values.hpp"

namespace ornivet::binding {
namespace {

PyObject* global_init(FunctionObject&, PyObject* const*)
{
    // Each step runs only when the previous one succeeded, so the first failure's Python error is
    // the one returned.
    Ref torch(PyImport_ImportModule("torch"));
    Ref set_num_threads(torch ? PyObject_GetAttrString(torch.get(), "set_num_threads") : nullptr);
    Ref one(set_num_threads ? PyLong_FromLong(1) : nullptr);
    Ref result(one ? PyObject_CallFunctionObjArgs(set_num_threads.get(), one.get(), nullptr)
                   : nullptr);
    if (!result) {
        return nullptr;
    }
    Py_RETURN_NONE;
}

PyObject* single_radian_rotation_matrix(FunctionObject& f, PyObject* const* args)
{
    Context& context = context_of(f);
    double angle = 0;
    Mat3 matrix{};
    if (!globals_unchanged(context, f.globals, {Global::np}) ||
        !plain_real(context, args[0], angle) ||
        !native_step([&] { return matrix = rotation_about_y(angle); }, angle)) {
        return call_fallback(f, "single_radian_rotation_matrix", args);
    }
    return float64_matrix(context, matrix);
}

PyObject* radian_to_rotation_matrix(FunctionObject& f, PyObject* const* args)
{
    Context& context = context_of(f);
    double roll = 0;
    double pitch = 0;
    Mat3 matrix{};
    if (!globals_unchanged(context, f.globals, {Global::np}) ||
        !plain_real(context, args[0], roll) || !plain_real(context, args[1], pitch) ||
        !native_step([&] { return matrix = roll_pitch_rotation(roll, pitch); }, roll, pitch)) {
        return call_fallback(f, "radian_to_rotation_matrix", args);
    }
    return float64_matrix(context, matrix);
}

}  // namespace

int expose_functions(const ModuleBody& body)
{
    // Each spec gives the Python name, the parameter names, the native body, a docstring slot and
    // the annotation strings.
    const FunctionSpec functions[] = {
        {"global_init", {}, global_init},
        {"single_radian_rotation_matrix",
         {"angle_radian"},
         single_radian_rotation_matrix,
         nullptr,
         {{"angle_radian", "np.float64"}, {"return", "np.ndarray"}}},
        {"radian_to_rotation_matrix",
         {"roll", "pitch"},
         radian_to_rotation_matrix,
         nullptr,
         {{"roll", "np.float64"}, {"pitch", "np.float64"}, {"return", "np.ndarray"}}},
    };
    for (const FunctionSpec& spec : functions) {
        if (bind_function(body, spec) < 0) {
            return -1;
        }
    }
    return 0;
}

}  // namespace ornivet::binding
