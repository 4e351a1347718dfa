#pragma once
// Generic description of a message's members: one `Member` per member (its name and
// pointer-to-member, its type as `value_type`), held in member-id order by the struct's
// `MessageDescription`. Encoding, type supports, type objects and the Python classes
// all walk this one description.

#include <cstddef>
#include <tuple>
#include <type_traits>
#include <utility>

namespace Talvora {

template <typename Struct, typename Value>
struct Member {
    using struct_type = Struct;
    using value_type = Value;

    const char* name;
    Value Struct::*pointer;

    constexpr Value& of(Struct& message) const { return message.*pointer; }
    constexpr const Value& of(const Struct& message) const { return message.*pointer; }
};

// Specialised for every message struct: `name` (the bare struct name) and `members`
// (a tuple of `Member`, index = member id).
template <typename Struct>
struct MessageDescription;

template <typename Struct>
inline constexpr std::size_t member_count_v =
    std::tuple_size_v<std::decay_t<decltype(MessageDescription<Struct>::members)>>;

namespace detail {
template <typename Struct, typename Visitor, std::size_t... Id>
constexpr void for_each_member(Visitor& visit, std::index_sequence<Id...>)
{
    (visit(std::get<Id>(MessageDescription<Struct>::members), Id), ...);
}
}  // namespace detail

// Calls `visit(member, id)` for every member of `Struct`, in member-id order.
template <typename Struct, typename Visitor>
constexpr void for_each_member(Visitor&& visit)
{
    detail::for_each_member<Struct>(visit, std::make_index_sequence<member_count_v<Struct>>{});
}

}  // namespace Talvora
