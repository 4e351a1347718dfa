/*
 * Defines the extension module: Context first, then the four classes of each operation through
 * TALVORA_OPERATIONS.
 */
#include <pybind11/pybind11.h>

#include "context_class.hpp"
#include "dds/talvora_operations.hpp"
#include "dds_layer.hpp"
#include "message_class.hpp"
#include "request_publisher_class.hpp"
#include "response_subscriber_class.hpp"

namespace {

// An operation's four classes: request, response, request publisher, response subscriber.
template <typename RequestPubSubType, typename ResponsePubSubType>
void bind_operation(pybind11::module_& module)
{
    bind_message_class<typename RequestPubSubType::type>(module);
    bind_message_class<typename ResponsePubSubType::type>(module);
    bind_request_publisher_class<RequestPubSubType>(module);
    bind_response_subscriber_class<ResponsePubSubType>(module);
}

}  // namespace

// The module name must match the built library's file name, or Python's import cannot find its
// init function.
PYBIND11_MODULE(libvelmor_py311, module)
{
    bind_context_class(module);
// Only the operation name is used; method and req_target are ignored here.
#define BIND_OPERATION(Operation, method, req_target)                                              \
    bind_operation<Talvora::Operation##RequestPubSubType, Talvora::Operation##ResponsePubSubType>( \
        module);
    TALVORA_OPERATIONS(BIND_OPERATION)
#undef BIND_OPERATION
}
