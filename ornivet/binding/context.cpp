/*
 * Builds the per-module `Context`, a GC-tracked Python object made from a fresh heap type. It
 * interns the global, attribute, solver and linkage-parameter names, resolves the numpy objects,
 * and compiles the Python fallback source into functions whose globals are the module's dict. It
 * also probes whether a float32 sin/cos path can be used. Callers then use `lookup_global` to
 * resolve names as Python would, and use `remember_bound` with `globals_unchanged` to notice when
 * a module global has been rebound. `call_fallback` runs a fallback with the fallbacks dict as its
 * first argument.
 */
#include "context.hpp"

#include "fallback_source.hpp"
#include "function.hpp"
#include "held_references.hpp"

namespace ornivet::binding {
namespace {

// Entries are indexed by `Global` values. The assertion checks only the count, so the order must
// be kept in step with the enum by hand.
constexpr const char* global_spelling[] = {"np",
                                           "asin",
                                           "sqrt",
                                           "single_radian_rotation_matrix",
                                           "radian_to_rotation_matrix",
                                           "ParallelAnkle",
                                           "ParallelWrist",
                                           "ParallelHead",
                                           "PoseSolver"};
static_assert(sizeof(global_spelling) / sizeof(global_spelling[0]) ==
              static_cast<std::size_t>(Global::count));

// `create_context` interns `Attribute::count` entries from this table, in `Attribute` order.
constexpr const char* attribute_spelling[] = {
    "isLeft",      "initial_ra1",    "initial_ra2",   "initial_rb1",    "initial_rb2",
    "initial_rc1", "initial_rc2",    "length_bar1",   "length_bar2",    "length_rod1",
    "length_rod2", "initial_offset", "left_fk_nnfit", "right_fk_nnfit", "fk_nnfit"};

// It stops at the first failure with the Python error still set. Names interned before that stay
// in the array.
int intern_all(PyObject** names, const char* const* spellings, int count)
{
    for (int i = 0; i < count; ++i) {
        names[i] = PyUnicode_InternFromString(spellings[i]);
        if (names[i] == nullptr) {
            return -1;
        }
    }
    return 0;
}

using ContextReferences = HeldReferences<Context, &Context::builtins, &Context::array>;

// The GC and dealloc slots come from `ContextReferences`, which is built over `Context`'s
// `builtins` and `array` members.
PyType_Slot context_slots[] = {
    {Py_tp_traverse, reinterpret_cast<void*>(ContextReferences::traverse)},
    {Py_tp_clear, reinterpret_cast<void*>(ContextReferences::clear)},
    {Py_tp_dealloc, reinterpret_cast<void*>(ContextReferences::dealloc)},
    {0, nullptr},
};

// `Py_TPFLAGS_HAVE_GC` is what makes the traverse and clear slots take effect.
PyType_Spec context_spec = {"ornivet.context", sizeof(Context), 0,
                            Py_TPFLAGS_DEFAULT | Py_TPFLAGS_HAVE_GC, context_slots};

PyObject* attribute_of_module(const char* module, const char* name)
{
    Ref imported(PyImport_ImportModule(module));
    return imported ? PyObject_GetAttrString(imported.get(), name) : nullptr;
}

// Runs the fallback source and rebinds each function it defines to the module namespace, so
// that its global names resolve exactly as the module's own functions' do.
// {key: (names...)} of every linkage operation, for the Python steps' keywords.
PyObject* parameters_dict(const Context& context)
{
    // Maps each operation key to a 6-tuple of its interned names. `PyTuple_Pack` adds its own
    // references, so the context keeps its names. On failure it returns null, and the partial dict
    // is released.
    Ref dict(PyDict_New());
    for (int k = 0; dict && k < static_cast<int>(LinkageOperation::count); ++k) {
        PyObject* const* names = context.parameter_names[k];
        Ref tuple(PyTuple_Pack(6, names[0], names[1], names[2], names[3], names[4], names[5]));
        if (!tuple ||
            PyDict_SetItemString(dict.get(), linkage_parameters[k].key, tuple.get()) < 0) {
            return nullptr;
        }
    }
    return dict.release();
}

PyObject* compile_fallbacks(const Context& context, PyObject* module_dict)
{
    // The source is run in a scratch dict that serves as both globals and locals, so its
    // definitions do not touch the module.
    Ref code(Py_CompileString(fallback_source, "<ornivet>", Py_file_input));
    Ref scratch(PyDict_New());
    if (!code || !scratch) {
        return nullptr;
    }
    Ref ran(PyEval_EvalCode(code.get(), scratch.get(), scratch.get()));
    Ref function_type(attribute_of_module("types", "FunctionType"));
    Ref fallbacks(PyDict_New());
    if (!ran || !function_type || !fallbacks) {
        return nullptr;
    }
    PyObject* key = nullptr;
    PyObject* value = nullptr;
    Py_ssize_t position = 0;
    while (PyDict_Next(scratch.get(), &position, &key, &value)) {
        // Only functions are carried over; other names the source binds are skipped.
        if (!PyObject_IsInstance(value, function_type.get())) {
            continue;
        }
        Ref function_code(PyObject_GetAttrString(value, "__code__"));
        // `FunctionType(code, globals, name)` makes a new function from the same code with
        // `module_dict` as its globals. Only the code object carries over, not defaults or
        // closures.
        Ref rebound(function_code
                        ? PyObject_CallFunctionObjArgs(function_type.get(), function_code.get(),
                                                       module_dict, key, nullptr)
                        : nullptr);
        if (!rebound || PyDict_SetItem(fallbacks.get(), key, rebound.get()) < 0) {
            return nullptr;
        }
    }
    // Stored beside the functions because the fallbacks dict itself is passed to each fallback as
    // its first argument.
    Ref parameters(parameters_dict(context));
    if (!parameters ||
        PyDict_SetItemString(fallbacks.get(), "linkage_parameters", parameters.get()) < 0) {
        return nullptr;
    }
    return fallbacks.release();
}

}  // namespace

Context* create_context(PyObject* module_dict)
{
    // On any later failure, `owner` releases the partly filled object through its dealloc slot.
    Ref type(PyType_FromSpec(&context_spec));
    if (!type) {
        return nullptr;
    }
    Ref owner(PyType_GenericAlloc(reinterpret_cast<PyTypeObject*>(type.get()), 0));
    if (!owner) {
        return nullptr;
    }
    auto* context = reinterpret_cast<Context*>(owner.get());

    // `PyEval_GetBuiltins` returns a borrowed reference, hence the increment.
    context->builtins = PyEval_GetBuiltins();
    Py_XINCREF(context->builtins);
    if (intern_all(context->global_names, global_spelling, static_cast<int>(Global::count)) < 0 ||
        intern_all(context->attribute_names, attribute_spelling,
                   static_cast<int>(Attribute::count)) < 0 ||
        solver::intern_names(context->solver.names) < 0) {
        return nullptr;
    }
    for (int k = 0; k < static_cast<int>(LinkageOperation::count); ++k) {
        if (intern_all(context->parameter_names[k], linkage_parameters[k].names.data(), 6) < 0) {
            return nullptr;
        }
    }
    Ref held_np(lookup_global(*context, module_dict, Global::np));
    PyObject* np = held_np.get();
    if (np == nullptr) {
        return nullptr;
    }
    // Each step runs only if the one before it succeeded. A failure anywhere leaves `array` null,
    // so the single check below catches it with the first error still set.
    context->float64 = PyObject_GetAttrString(np, "float64");
    context->float32 = context->float64 ? PyObject_GetAttrString(np, "float32") : nullptr;
    context->ndarray = context->float32 ? PyObject_GetAttrString(np, "ndarray") : nullptr;
    Ref linalg(context->ndarray ? PyObject_GetAttrString(np, "linalg") : nullptr);
    context->lin_alg_error = linalg ? PyObject_GetAttrString(linalg.get(), "LinAlgError") : nullptr;
    context->method_type =
        context->lin_alg_error ? attribute_of_module("types", "MethodType") : nullptr;
    context->function_type = context->method_type ? create_function_type() : nullptr;
    context->fallbacks =
        context->function_type ? compile_fallbacks(*context, module_dict) : nullptr;
    context->array = context->fallbacks ? PyObject_GetAttrString(np, "array") : nullptr;
    if (context->builtins == nullptr || context->array == nullptr) {
        return nullptr;
    }
    // The float32 native path only where numpy promotes as it expects and its loops check out.
    Ref promotion(call_fallback(*context, "float32_promotion", nullptr, 0));
    const auto is = [&](const char* rules) {
        return promotion && PyUnicode_Check(promotion.get()) &&
               PyUnicode_CompareWithASCIIString(promotion.get(), rules) == 0;
    };
    const bool keep = is("keep");
    context->single_sin_cos =
        keep || is("widen") ? numpy_float32_sin_cos(np, context->float32_loops) : SingleSinCos{};
    context->single_sin_cos.python_numbers_keep = keep;
    // A failed probe only disables the float32 path, so its error must not leak out of a
    // successful creation.
    PyErr_Clear();
    return reinterpret_cast<Context*>(owner.release());
}

void remember_bound(Context& context, Global name, PyObject* value)
{
    // The new value is increfed before the old one is decrefed, so storing the same object again
    // cannot free it.
    PyObject*& slot = context.bound[static_cast<int>(name)];
    PyObject* old = slot;
    Py_XINCREF(value);
    slot = value;
    Py_XDECREF(old);
}

PyObject* fallback(Context& context, const char* name)
{
    // Borrowed from the dict, so it is increfed before being returned. A missing name gives a
    // `SystemError` and null.
    PyObject* function = PyDict_GetItemString(context.fallbacks, name);
    if (function == nullptr) {
        PyErr_Format(PyExc_SystemError, "no fallback named %s", name);
    }
    Py_XINCREF(function);
    return function;
}

PyObject* call_fallback(Context& context, const char* name, PyObject* const* args, Py_ssize_t count)
{
    Ref implementation(fallback(context, name));
    // The argument tuple is one longer than `count`, with the fallbacks dict in slot 0. For
    // example, a count of 0 passes just `(fallbacks,)`, and `args` may be null.
    Ref packed(implementation ? PyTuple_New(count + 1) : nullptr);
    if (!packed) {
        return nullptr;
    }
    // `PyTuple_SetItem` steals a reference, so each item is given a new one first.
    PyTuple_SetItem(packed.get(), 0, new_ref(context.fallbacks));
    for (Py_ssize_t i = 0; i < count; ++i) {
        PyTuple_SetItem(packed.get(), i + 1, new_ref(args[i]));
    }
    return PyObject_Call(implementation.get(), packed.get(), nullptr);
}

PyObject* lookup_global(Context& context, PyObject* globals, Global name)
{
    PyObject* key = context.global_names[static_cast<int>(name)];
    // Looks in the module globals first, then in builtins, like Python's own name lookup. Dict
    // lookup errors pass through unchanged, and NameError is raised only when both miss. The
    // result is a new reference.
    PyObject* value = PyDict_GetItemWithError(globals, key);
    if (value == nullptr && !PyErr_Occurred()) {
        value = PyDict_GetItemWithError(context.builtins, key);
        if (value == nullptr && !PyErr_Occurred()) {
            PyErr_Format(PyExc_NameError, "name '%U' is not defined", key);
        }
    }
    Py_XINCREF(value);
    return value;
}

bool globals_unchanged(Context& context, PyObject* globals, std::initializer_list<Global> names)
{
    for (Global name : names) {
        const int i = static_cast<int>(name);
        PyObject* value = PyDict_GetItemWithError(globals, context.global_names[i]);
        // Every listed name must be present in the module dict and be the identical object last
        // passed to `remember_bound`. A name found only in builtins therefore counts as changed,
        // and an empty list gives true.
        if (value == nullptr || value != context.bound[i]) {
            return false;
        }
    }
    return true;
}

}  // namespace ornivet::binding
