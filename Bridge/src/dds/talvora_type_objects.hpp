#pragma once
// XTypes type objects of the Talvora messages, registered with the participant factory's
// registry: appendable structs, members in member-id order, every member flag clear.

#include <fastdds/dds/xtypes/type_representation/detail/dds_xtypes_typeobject.hpp>
#include <string>

namespace Talvora {

// Fills `type_ids` from the registry, registering the type object under `type_name` first
// when the registry does not know it yet. Errors are logged, never thrown.
template <typename Struct>
void register_type_object(const std::string& type_name,
                          eprosima::fastdds::dds::xtypes::TypeIdentifierPair& type_ids);

}  // namespace Talvora
