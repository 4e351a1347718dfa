/*
 * Registers one Python class per response type, named after the struct plus Subscriber. Its
 * methods forward to the collection's per-source polling calls.
 */
#pragma once
// The Python response subscriber of one response type: the latest "OK" response per device.

#include <pybind11/pybind11.h>

#include <memory>
#include <string>

#include "dds_layer.hpp"
#include "entity_constructor.hpp"
#include "entity_repr.hpp"
#include "initialised_casters.hpp"
#include "subscriber_message_collection.hpp"

template <typename ResponsePubSubType>
void bind_response_subscriber_class(pybind11::module_& module)
{
    using Collection = SubscriberMessageCollection<ResponsePubSubType>;
    using Response = typename ResponsePubSubType::type;
    // static for the same reason as in the publisher: class_ gets name.c_str(), and the __repr__
    // lambda uses the name without a capture.
    static const std::string name =
        std::string(Talvora::MessageDescription<Response>::name) + "Subscriber";

    // current_message maps to take_current_message, so reading a source also clears its
    // new-message flag.
    pybind11::class_<Collection, std::shared_ptr<Collection>>(module, name.c_str())
        .def(entity_constructor(&create_dds_subscriber_message_collection<ResponsePubSubType>))
        .def("current_message", &Collection::take_current_message)
        .def("have_new_message", &Collection::have_new_message)
        .def("message_latency_ns", &Collection::message_latency_ns)
        .def("__repr__",
             [](const Collection& collection) { return entity_repr(name, &collection); });
}
