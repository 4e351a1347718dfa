#include "dds/talvora_messages.hpp"

#include <type_traits>

namespace Talvora {
namespace {

// Every message is a plain value type whose first member names the device.
template <typename Struct>
constexpr bool check_message()
{
    static_assert(std::is_copy_constructible_v<Struct> &&
                  std::is_nothrow_move_constructible_v<Struct>);
    static_assert(!std::is_polymorphic_v<Struct>);
    constexpr auto& first = std::get<0>(MessageDescription<Struct>::members);
    static_assert(std::is_same_v<typename std::decay_t<decltype(first)>::value_type, std::string>);
    return true;
}

#define TALVORA_CHECK_MESSAGE(Struct) static_assert(check_message<Struct>());
TALVORA_MESSAGES(TALVORA_CHECK_MESSAGE)
#undef TALVORA_CHECK_MESSAGE

}  // namespace
}  // namespace Talvora
