/*
 * Finds numpy's own float32 sine and cosine inner loops by reading the leading members of the
 * np.sin and np.cos ufunc objects, and hands them out as a SingleSinCos only after checking them.
 * float32_loop trusts the raw members only where they agree with what Python reports of the same
 * ufunc. loops_agree then runs every probe angle through the found loops and through Python calls
 * of np.sin, np.cos and np.deg2rad, and requires identical bits. Any mismatch or error gives an
 * empty SingleSinCos, and the errors met along the way are cleared at the end.
 */
#include "numpy_float32.hpp"

#include <cstring>

#include "../core/angles.hpp"
#include "values.hpp"

namespace ornivet::binding {
namespace {

// The leading members of numpy's ufunc object, in numpy's order.
struct UfuncHead {
    PyObject base;
    int nin;
    int nout;
    int nargs;
    int identity;
    // One inner loop per entry of the type table; `data` holds each loop's extra argument at the
    // same index.
    InnerLoop* functions;
    void** data;
    int ntypes;
    int reserved1;
    const char* name;
    // Two type numbers per entry, input then output, for these one-input, one-output ufuncs.
    const char* types;
};

void run(const Float32Loop& loop, const float* in, std::size_t count, float* out)
{
    // The loop runs once over `count` contiguous floats in and out, each step one float wide.
    const Py_ssize_t n = static_cast<Py_ssize_t>(count);
    const Py_ssize_t steps[2] = {sizeof(float), sizeof(float)};
    // numpy's loop signature takes non-const pointers, hence the const_cast of the input.
    char* args[2] = {reinterpret_cast<char*>(const_cast<float*>(in)), reinterpret_cast<char*>(out)};
    loop.function(args, &n, steps, loop.data);
}

void numpy_sin_cos(const void* state, const float* angles, std::size_t count, float* sines,
                   float* cosines)
{
    // What the loops raise stays raised, for the native step that called them to see.
    const auto& loops = *static_cast<const NumpyFloat32*>(state);
    run(loops.sin, angles, count, sines);
    run(loops.cos, angles, count, cosines);
}

long int_attribute(PyObject* object, const char* name)
{
    Ref value(PyObject_GetAttrString(object, name));
    // -1 stands for a missing or non-int attribute; any error left set is cleared later by
    // numpy_float32_sin_cos.
    return value && PyLong_Check(value.get()) ? PyLong_AsLong(value.get()) : -1;
}

// numpy's type number of a type character.
long type_number(PyObject* dtype, PyObject* character)
{
    Ref descriptor(PyObject_CallFunctionObjArgs(dtype, character, nullptr));
    return descriptor ? int_attribute(descriptor.get(), "num") : -1;
}

// The float32 loop of the ufunc `np.<expected>`, when it is named so and its members match its
// Python attributes: counts, name and every entry of its type table ("f->f" ...).
bool float32_loop(PyObject* np, const char* expected, Float32Loop& loop)
{
    Ref held(PyObject_GetAttrString(np, expected));
    PyObject* ufunc = held.get();
    Ref ufunc_type(PyObject_GetAttrString(np, "ufunc"));
    Ref dtype(ufunc_type ? PyObject_GetAttrString(np, "dtype") : nullptr);
    if (!dtype || ufunc == nullptr ||
        reinterpret_cast<PyObject*>(Py_TYPE(ufunc)) != ufunc_type.get() ||
        int_attribute(ufunc_type.get(), "__basicsize__") < static_cast<long>(sizeof(UfuncHead))) {
        return false;
    }
    const auto& head = *reinterpret_cast<const UfuncHead*>(ufunc);
    Ref types(PyObject_GetAttrString(ufunc, "types"));
    Ref name(PyObject_GetAttrString(ufunc, "__name__"));
    if (!types || !name || !PyList_Check(types.get()) || head.nin != 1 || head.nout != 1 ||
        head.nargs != 2 || int_attribute(ufunc, "nin") != 1 || int_attribute(ufunc, "nout") != 1 ||
        head.ntypes != int_attribute(ufunc, "ntypes") || head.ntypes != PyList_Size(types.get()) ||
        head.name == nullptr || std::strcmp(head.name, expected) != 0 ||
        PyUnicode_CompareWithASCIIString(name.get(), head.name) != 0) {
        return false;
    }
    Ref float32_character(PyUnicode_FromString("f"));
    const long float32_number = type_number(dtype.get(), float32_character.get());
    int found = -1;
    for (int i = 0; i < head.ntypes; ++i) {
        Ref text(PyUnicode_AsUTF8String(PyList_GetItem(types.get(), i)));
        const char* signature = text ? PyBytes_AsString(text.get()) : nullptr;
        // Each entry must read like "f->f": four characters with the arrow at index 1, the type
        // characters at 0 and 3, reached by signature + 3 * k.
        if (signature == nullptr || std::strlen(signature) != 4 ||
            std::strncmp(signature + 1, "->", 2) != 0) {
            return false;
        }
        for (int k = 0; k < 2; ++k) {
            Ref character(PyUnicode_FromStringAndSize(signature + 3 * k, 1));
            // Each character's dtype number must equal the raw table's number, tying that table to
            // Python's view of it.
            if (!character || type_number(dtype.get(), character.get()) != head.types[2 * i + k]) {
                return false;
            }
        }
        // If several entries are float32 to float32, the last one wins.
        if (head.types[2 * i] == float32_number && head.types[2 * i + 1] == float32_number) {
            found = i;
        }
    }
    if (found < 0 || head.functions == nullptr || head.functions[found] == nullptr) {
        return false;
    }
    loop = {head.functions[found], head.data == nullptr ? nullptr : head.data[found]};
    return true;
}

// A bitwise comparison tells 0.0 from -0.0 and demands numpy's exact rounding; a float widened to
// double keeps its value exactly.
bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Angles over the range the linkages see and far beyond, where numpy's loops change method.
constexpr float probes[] = {0.0f,        -0.0f,     1e-30f,     0.001f,     0.25f,     -0.5f,
                            0.7853982f,  1.0f,      -1.2f,      1.5707964f, 2.0f,      3.1415927f,
                            -3.1415927f, 4.712389f, 6.2831855f, -10.0f,     45.0f,     -90.0f,
                            100.25f,     -359.5f,   1000.5f,    12345.678f, 71476.06f, 71476.07f,
                            -1e5f,       3.0e7f,    -8.5e9f,    1e20f,      -2.5e30f,  3.4e38f};

// numpy's result for one float32 value, as Python computes it; false unless it is a float32.
bool numpy_result(PyObject* function, PyObject* float32, float value, double& out)
{
    Ref number(PyFloat_FromDouble(value));
    Ref scalar(number ? PyObject_CallFunctionObjArgs(float32, number.get(), nullptr) : nullptr);
    Ref result(scalar ? PyObject_CallFunctionObjArgs(function, scalar.get(), nullptr) : nullptr);
    // Only a result of exactly type np.float32 counts, so a result of any other type fails the
    // check.
    if (!result || reinterpret_cast<PyObject*>(Py_TYPE(result.get())) != float32) {
        return false;
    }
    out = PyFloat_AsDouble(result.get());
    return !PyErr_Occurred();
}

bool loops_agree(PyObject* np, const NumpyFloat32& loops)
{
    Ref sin(PyObject_GetAttrString(np, "sin"));
    Ref cos(sin ? PyObject_GetAttrString(np, "cos") : nullptr);
    Ref float32(PyObject_GetAttrString(np, "float32"));
    Ref deg2rad_function(float32 ? PyObject_GetAttrString(np, "deg2rad") : nullptr);
    if (!cos || !deg2rad_function) {
        return false;
    }
    for (const float angle : probes) {
        float sine = 0;
        float cosine = 0;
        // One angle at a time goes through the loops, by the same numpy_sin_cos that the native
        // step is given.
        numpy_sin_cos(&loops, &angle, 1, &sine, &cosine);
        double expected_sine = 0;
        double expected_cosine = 0;
        double expected_radians = 0;
        if (!numpy_result(sin.get(), float32.get(), angle, expected_sine) ||
            !numpy_result(cos.get(), float32.get(), angle, expected_cosine) ||
            !numpy_result(deg2rad_function.get(), float32.get(), angle, expected_radians) ||
            !same_bits(sine, expected_sine) || !same_bits(cosine, expected_cosine) ||
            !same_bits(deg2rad(angle, true), expected_radians)) {
            return false;
        }
    }
    return true;
}

}  // namespace

SingleSinCos numpy_float32_sin_cos(PyObject* np, NumpyFloat32& loops)
{
    const bool valid = float32_loop(np, "sin", loops.sin) && float32_loop(np, "cos", loops.cos) &&
                       loops_agree(np, loops);
    // A failed check is no error for the import: errors left by lookups and conversions are
    // cleared, and float32 values then take the Python steps.
    PyErr_Clear();
    return valid ? SingleSinCos{numpy_sin_cos, &loops} : SingleSinCos{};
}

}  // namespace ornivet::binding
