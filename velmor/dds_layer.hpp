#pragma once
// The parts of the DDS layer the client module stands on.

#include "dds/context.hpp"
#include "dds/publisher_instance.hpp"
#include "dds/subscriber_instance.hpp"
#include "dds/talvora_pub_sub_types.hpp"
