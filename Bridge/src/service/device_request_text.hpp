#pragma once
// The JSON device request written straight into a reused buffer, byte for byte what the
// JSON library's compact writer makes of the same object: {"method", "reqTarget"} plus
// every request member but `target`, in ascending byte order of the keys, then a line feed.
// The IMU state request (method null) is the JSON integer 1.

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>

#include "dds/talvora_messages.hpp"
#include "json_compact_text.hpp"

namespace device_request {

template <typename Req>
struct Field {
    const char* key;
    void (*write)(std::string& out, const Req& request, const char* method, const char* req_target);
};

template <typename Value>
void append_value(std::string& out, const Value& value)
{
    if constexpr (std::is_same_v<Value, std::string>) {
        Json::append_compact_string(out, value);
    } else if constexpr (std::is_same_v<Value, bool>) {
        Json::append_compact_bool(out, value);
    } else if constexpr (std::is_same_v<Value, std::int32_t>) {
        Json::append_compact_int(out, value);
    } else {
        static_assert(std::is_same_v<Value, float>, "no request conversion");
        Json::append_compact_real(out, static_cast<double>(value));  // 0.1f: 0.10000000149011612
    }
}

template <typename Req, std::size_t Id>
void write_member(std::string& out, const Req& request, const char*, const char*)
{
    append_value(out, std::get<Id>(Talvora::MessageDescription<Req>::members).of(request));
}

// Member 0, `target`, only chooses the device.
template <typename Req, std::size_t... Id>
constexpr auto member_fields(std::index_sequence<Id...>)
{
    return std::array<Field<Req>, sizeof...(Id)>{
        Field<Req>{std::get<Id + 1>(Talvora::MessageDescription<Req>::members).name,
                   &write_member<Req, Id + 1>}...};
}

// Every field of the request object of `Req`, sorted as the library sorts an object's keys.
template <typename Req>
const auto& sorted_fields()
{
    static const auto fields = [] {
        constexpr std::size_t count = Talvora::member_count_v<Req> - 1;
        const auto members = member_fields<Req>(std::make_index_sequence<count>{});
        std::array<Field<Req>, count + 2> all{};
        all[0] = {"method", [](std::string& out, const Req&, const char* method, const char*) {
                      Json::append_compact_string(out, method);
                  }};
        all[1] = {"reqTarget", [](std::string& out, const Req&, const char*, const char* target) {
                      Json::append_compact_string(out, target);
                  }};
        std::copy(members.begin(), members.end(), all.begin() + 2);
        std::sort(all.begin(), all.end(), [](const Field<Req>& a, const Field<Req>& b) {
            return std::strcmp(a.key, b.key) < 0;
        });
        return all;
    }();
    return fields;
}

}  // namespace device_request

// Writes the request text over `out`, keeping its capacity.
template <typename Req>
void write_device_request(std::string& out, const char* method, const char* req_target,
                          const Req& request)
{
    out.clear();
    if (method == nullptr) {
        out += "1\n";
        return;
    }
    char separator = '{';
    for (const auto& field : device_request::sorted_fields<Req>()) {
        out += separator;
        separator = ',';
        Json::append_compact_string(out, field.key);
        out += ':';
        field.write(out, request, method, req_target);
    }
    out += "}\n";
}
