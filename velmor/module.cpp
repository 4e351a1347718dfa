#include <pybind11/pybind11.h>

#include "context_class.hpp"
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

PYBIND11_MODULE(libvelmor_py311, module)
{
    bind_context_class(module);
#define BIND_OPERATION(Operation)                                                                  \
    bind_operation<Talvora::Operation##RequestPubSubType, Talvora::Operation##ResponsePubSubType>( \
        module);
    BIND_OPERATION(SystemState)
    BIND_OPERATION(PVCState)
    BIND_OPERATION(PositionControl)
    BIND_OPERATION(MotorControl)
    BIND_OPERATION(OperationMode)
    BIND_OPERATION(IMUState)
    BIND_OPERATION(EncoderState)
    BIND_OPERATION(PIDIMMSet)
    BIND_OPERATION(PIDIMMGet)
#undef BIND_OPERATION
}
