#pragma once
// Which members of a message struct its Python class takes in its constructor and shows
// as properties. Every member is taken and shown, except for the rows of this table.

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

constexpr const MemberRule* find_member_rule(std::string_view message, std::string_view member)
{
    for (const MemberRule& rule : member_rules) {
        if (rule.message == message && rule.member == member) {
            return &rule;
        }
    }
    return nullptr;
}

constexpr bool member_constructed(std::string_view message, std::string_view member)
{
    const MemberRule* rule = find_member_rule(message, member);
    return rule == nullptr || rule->constructed;
}

constexpr bool member_exposed(std::string_view message, std::string_view member)
{
    const MemberRule* rule = find_member_rule(message, member);
    return rule == nullptr || rule->exposed;
}
