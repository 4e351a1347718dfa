#pragma once
// Argument casters of the module's 37 classes that refuse, with TypeError, an object whose
// C++ value was never constructed (made by Cls.__new__(Cls) and never initialised): pybind11
// would allocate the value there and then and hand on that uninitialised memory. They serve
// `self` and every other argument alike. Included before any binding code uses the classes.

#include <pybind11/pybind11.h>

#include <memory>
#include <string>

#include "dds_layer.hpp"
#include "subscriber_message_collection.hpp"

namespace pybind11::detail {

template <typename T, typename Caster>
class initialised_caster : public Caster {
public:
    bool load(handle source, bool convert)
    {
        const type_info* info = get_type_info(typeid(T));
        if (source && info != nullptr && PyObject_TypeCheck(source.ptr(), info->type) &&
            !reinterpret_cast<instance*>(source.ptr())
                 ->get_value_and_holder(info)
                 .holder_constructed()) {
            throw type_error(std::string(info->type->tp_name) + " object is not initialised");
        }
        return Caster::load(source, convert);
    }
};

template <typename T>
using initialised_value_caster = initialised_caster<T, type_caster_base<T>>;

template <>
class type_caster<korvix::dds::Context> : public initialised_value_caster<korvix::dds::Context> {
};

template <>
class type_caster<std::shared_ptr<korvix::dds::Context>>
    : public initialised_caster<
          korvix::dds::Context,
          copyable_holder_caster<korvix::dds::Context, std::shared_ptr<korvix::dds::Context>>> {
};

template <typename PubSubType>
class type_caster<korvix::dds::PublisherInstance<PubSubType>>
    : public initialised_value_caster<korvix::dds::PublisherInstance<PubSubType>> {
};

template <typename PubSubType>
class type_caster<SubscriberMessageCollection<PubSubType>>
    : public initialised_value_caster<SubscriberMessageCollection<PubSubType>> {
};

#define VELMOR_INITIALISED_MESSAGE_CASTER(Struct)                                           \
    template <>                                                                             \
    class type_caster<Talvora::Struct> : public initialised_value_caster<Talvora::Struct> { \
    };
TALVORA_MESSAGES(VELMOR_INITIALISED_MESSAGE_CASTER)
#undef VELMOR_INITIALISED_MESSAGE_CASTER

}  // namespace pybind11::detail
