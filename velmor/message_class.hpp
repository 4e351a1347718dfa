/*
 * Member selection runs at compile time. select_members walks a struct's member description and
 * records, in order, the ids that member_constructed keeps, and constructor unpacks those ids into
 * the parameter list of a pybind11 factory. bind_message_class then adds a read-only property for
 * each member that member_exposed keeps, and a __repr__ only when some message_repr overload
 * accepts the struct.
 */
#pragma once
// One Python class per message struct, built from the struct's member description:
// a positional constructor over the members it takes, one read-only property per member
// it shows, and the struct's text form where it has one.

#include <pybind11/pybind11.h>

#include <array>
#include <cstddef>
#include <string_view>
#include <type_traits>
#include <utility>

#include "dds/talvora_messages.hpp"
#include "initialised_casters.hpp"
#include "message_repr.hpp"
#include "message_shape.hpp"

namespace message_class_detail {

// Ids of the chosen members in description order; the array is sized for every member, so only the
// first count entries are meaningful.
template <typename Struct>
struct MemberSelection {
    std::array<std::size_t, Talvora::member_count_v<Struct>> ids{};
    std::size_t count = 0;
};

template <typename Struct>
constexpr MemberSelection<Struct> select_members(bool (*keep)(std::string_view, std::string_view))
{
    MemberSelection<Struct> selection;
    Talvora::for_each_member<Struct>([&](const auto& member, std::size_t id) {
        if (keep(Talvora::MessageDescription<Struct>::name, member.name)) {
            // count never passes member_count_v, since each member is visited once.
            selection.ids[selection.count++] = id;
        }
    });
    return selection;
}

template <typename Struct>
inline constexpr MemberSelection<Struct> constructed_members =
    select_members<Struct>(member_constructed);

template <typename Struct, std::size_t Id>
inline constexpr auto member_v = std::get<Id>(Talvora::MessageDescription<Struct>::members);

template <typename Struct, std::size_t Id>
using member_value_t = typename std::decay_t<decltype(member_v<Struct, Id>)>::value_type;

template <typename Struct, std::size_t... K>
auto constructor(std::index_sequence<K...>)
{
    constexpr const auto& ids = constructed_members<Struct>.ids;
    // One parameter per selected member, typed by that member's value_type. For example, with ids
    // {0, 2} the factory takes two arguments and assigns them to members 0 and 2, while every
    // other member stays value-initialised from Struct message{}.
    return pybind11::init([](member_value_t<Struct, ids[K]>... values) {
        Struct message{};
        ((member_v<Struct, ids[K]>.of(message) = std::move(values)), ...);
        return message;
    });
}

template <typename Struct, typename = void>
struct has_repr : std::false_type {
};
template <typename Struct>
struct has_repr<Struct, std::void_t<decltype(message_repr(std::declval<const Struct&>()))>>
    : std::true_type {
};

}  // namespace message_class_detail

template <typename Struct>
void bind_message_class(pybind11::module_& module)
{
    namespace detail = message_class_detail;
    constexpr const char* name = Talvora::MessageDescription<Struct>::name;
    pybind11::class_<Struct> cls(module, name);
    cls.def(detail::constructor<Struct>(
        std::make_index_sequence<detail::constructed_members<Struct>.count>{}));
    Talvora::for_each_member<Struct>([&](const auto& member, std::size_t) {
        if (member_exposed(name, member.name)) {
            const auto pointer = member.pointer;
            // The lambda returns a copy of the member.
            cls.def_property_readonly(
                member.name, [pointer](const Struct& message) { return message.*pointer; });
        }
    });
    if constexpr (detail::has_repr<Struct>::value) {
        cls.def("__repr__", [](const Struct& message) { return message_repr(message); });
    }
}
