#pragma once

#include <string>

#include "format.hpp"

// "<ClassName this=0x...>" with the address of the wrapped object.
inline std::string entity_repr(const std::string& class_name, const void* wrapped)
{
    return format("<%s this=%p>", class_name.c_str(), wrapped);
}
