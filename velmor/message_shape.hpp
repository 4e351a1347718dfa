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

// The column `column` picks from that member's rule; true for members without a rule.
// (A lambda rather than a pointer to member: GCC's UBSan null checks make `.*` non-constant.)
template <typename Column>
constexpr bool member_rule(std::string_view message, std::string_view member, Column column)
{
    for (const MemberRule& rule : member_rules) {
        if (rule.message == message && rule.member == member) {
            return column(rule);
        }
    }
    return true;
}

constexpr bool member_constructed(std::string_view message, std::string_view member)
{
    return member_rule(message, member, [](const MemberRule& rule) { return rule.constructed; });
}

constexpr bool member_exposed(std::string_view message, std::string_view member)
{
    return member_rule(message, member, [](const MemberRule& rule) { return rule.exposed; });
}
