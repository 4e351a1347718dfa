/*
 * Runs a linkage method natively when the globals are unchanged and the six values are plain
 * reals; otherwise it runs the named Python fallback steps.
 */
#include "linkage_native.hpp"

#include "linkage_values.hpp"
#include "values.hpp"

namespace ornivet::binding {

PyObject* linkage_method(FunctionObject& f, PyObject* const* args, LinkageKind kind,
                         NativeAttempt attempt, std::initializer_list<Global> globals,
                         const char* fallback)
{
    Context& context = context_of(f);
    LinkageValues in{};
    SingleValues single{context.single_sin_cos, {}};
    if (!globals_unchanged(context, f.globals, globals)) {
        return call_fallback(f, fallback, args);
    }
    // args[0] is `self`, so the six values start at args[1].
    for (int i = 0; i < 6; ++i) {
        if (!native_real(context, args[i + 1], in[i], single.value[i])) {
            return call_fallback(f, fallback, args);
        }
    }
    LinkageValues out{};
    switch (attempt(context, kind, args[0], in, single, out)) {
        case Native::done:
            return result_tuple(context, out);
        case Native::failed:
            // The attempt has already set the error, so it propagates without trying the fallback.
            return nullptr;
        case Native::declined:
            break;
    }
    return call_fallback(f, fallback, args);
}

}  // namespace ornivet::binding
