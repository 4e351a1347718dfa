/*
 * Registers the Python Context class, held by shared_ptr, whose constructor takes a domain that
 * defaults to 0 and initialises the participant on it.
 */
#include "context_class.hpp"

#include <memory>

#include "dds_layer.hpp"
#include "entity_repr.hpp"
#include "initialised_casters.hpp"

void bind_context_class(pybind11::module_& module)
{
    using korvix::dds::Context;
    pybind11::class_<Context, std::shared_ptr<Context>>(module, "Context")
        .def(pybind11::init([](int domain) {
                 std::shared_ptr<Context> context(new Context());
                 // A failed initialize returns an empty pointer, which pybind11 turns into a
                 // TypeError from the constructor.
                 if (!context->initialize(domain)) {
                     context.reset();
                 }
                 return context;
             }),
             pybind11::arg("domain") = 0)
        .def("__repr__", [](const Context& context) { return entity_repr("Context", &context); });
}
