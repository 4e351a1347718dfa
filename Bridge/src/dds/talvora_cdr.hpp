#pragma once
// Fast CDR hooks of the Talvora messages: XCDR1 plain, XCDR2 delimited (appendable),
// every member in member-id order with no member headers.

#include <fastcdr/Cdr.h>

#include <fastcdr/CdrSizeCalculator.hpp>

#include "dds/talvora_messages.hpp"

namespace eprosima::fastcdr {

#define TALVORA_DECLARE_CDR_HOOKS(Struct)                           \
    template <>                                                     \
    void serialize(Cdr& cdr, const Talvora::Struct& message);       \
    template <>                                                     \
    void deserialize(Cdr& cdr, Talvora::Struct& message);           \
    template <>                                                     \
    size_t calculate_serialized_size(CdrSizeCalculator& calculator, \
                                     const Talvora::Struct& message, size_t& alignment);

TALVORA_MESSAGES(TALVORA_DECLARE_CDR_HOOKS)

#undef TALVORA_DECLARE_CDR_HOOKS

}  // namespace eprosima::fastcdr
