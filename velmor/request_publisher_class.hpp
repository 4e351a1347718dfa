/*
 * Registers one Python class per request type, named after the request struct plus Publisher. It
 * uses the shared entity constructor and exposes publish.
 */
#pragma once
// The Python request publisher of one request type: a data writer on one topic.

#include <pybind11/pybind11.h>

#include <memory>
#include <string>

#include "dds_layer.hpp"
#include "entity_constructor.hpp"
#include "entity_repr.hpp"
#include "initialised_casters.hpp"

template <typename RequestPubSubType>
void bind_request_publisher_class(pybind11::module_& module)
{
    using Instance = korvix::dds::PublisherInstance<RequestPubSubType>;
    using Request = typename RequestPubSubType::type;
    // static keeps the string alive for the c_str given to class_, and lets the capture-less
    // __repr__ lambda use it; one string exists per template instance.
    static const std::string name =
        std::string(Talvora::MessageDescription<Request>::name) + "Publisher";

    pybind11::class_<Instance, std::shared_ptr<Instance>>(module, name.c_str())
        .def(entity_constructor(&korvix::dds::create_dds_publisher<RequestPubSubType>))
        .def("publish", [](Instance& publisher,
                           const Request& request) { return publisher.publish_message(request); })
        .def("__repr__", [](const Instance& publisher) { return entity_repr(name, &publisher); });
}
