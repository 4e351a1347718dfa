#pragma once

#include <initializer_list>

#include "../core/linkages.hpp"
#include "context.hpp"
#include "function.hpp"
#include "native.hpp"

namespace ornivet::binding {

enum class LinkageKind { ankle, wrist, head };

// A linkage object's inverse as the module's own method computes it once the module globals
// and the six values (`single` marks the float32 ones) are the import's own: done with
// `actuators` set, failed with the error the method raises, or declined when a geometry value
// is not plain or numpy would warn. Used by the method and by the pose solver.
Native native_inverse(Context& context, LinkageKind kind, PyObject* self,
                      const LinkageValues& platform, const SingleValues& single,
                      LinkageValues& actuators);

// The same for forward, from the actuators' values to the platform's.
Native native_forward(Context& context, LinkageKind kind, PyObject* self,
                      const LinkageValues& actuators, const SingleValues& single,
                      LinkageValues& platform);

// The native bodies of the linkage classes' inverse and forward methods.
NativeBody inverse_body(LinkageKind kind);
NativeBody forward_body(LinkageKind kind);

using NativeAttempt = Native (*)(Context& context, LinkageKind kind, PyObject* self,
                                 const LinkageValues& in, const SingleValues& single,
                                 LinkageValues& out);

// The body of a linkage method: `attempt` when the `globals` its steps use are the import's
// own and the six values after `self` are plain, else (or when it declines) the Python steps
// `fallback`.
PyObject* linkage_method(FunctionObject& f, PyObject* const* args, LinkageKind kind,
                         NativeAttempt attempt, std::initializer_list<Global> globals,
                         const char* fallback);

}  // namespace ornivet::binding
