#pragma once
// Which members of a message struct its Python class takes in its constructor and shows
// as properties. Every member is taken and shown, except for the rows of this table.

#include <cstddef>
#include <iterator>
#include <string_view>

struct MemberRule {
    std::string_view message;
    std::string_view member;
    bool constructed;
    bool exposed;
};

// clang-format off
inline constexpr MemberRule member_rules[] = {
    {"PVCStateRequest",        "position",     true,  false},
    {"PVCStateRequest",        "velocity",     true,  false},
    {"PVCStateRequest",        "current",      true,  false},
    {"PositionControlRequest", "reply_enable", false, false},
    {"PositionControlRequest", "velocity_ff",  false, false},
    {"PositionControlRequest", "current_ff",   false, false},
};
// clang-format on

// The rule's column `flag` for that member; true for members without a rule.
constexpr bool member_rule(std::string_view message, std::string_view member,
                           bool MemberRule::*flag)
{
    for (std::size_t i = 0; i < std::size(member_rules); ++i) {
        if (member_rules[i].message == message && member_rules[i].member == member) {
            return member_rules[i].*flag;
        }
    }
    return true;
}

constexpr bool member_constructed(std::string_view message, std::string_view member)
{
    return member_rule(message, member, &MemberRule::constructed);
}

constexpr bool member_exposed(std::string_view message, std::string_view member)
{
    return member_rule(message, member, &MemberRule::exposed);
}
