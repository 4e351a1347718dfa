#pragma once
// What each of the nine operations (dds/talvora_operations.hpp) sends to a device and how
// a reply becomes its response. Requests are {"method", "reqTarget"} plus every request member but
// `target`, under its own name; responses take every member after `source` and `timestamp` from the
// reply key of the same name. So one row per operation says all that differs between them.

#include <json/json.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include "dds/talvora_messages.hpp"
#include "device_request_text.hpp"
#include "json_member_reader.hpp"

// Nanoseconds since the epoch of the system clock: the responses' `timestamp`.
inline std::uint64_t now_nanoseconds()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

namespace detail {

template <typename Value>
Value read_reply_member(Json::MemberReader& reader, const char* key)
{
    if constexpr (std::is_same_v<Value, std::string>) {
        return reader.get_string(key);
    } else if constexpr (std::is_same_v<Value, float>) {
        return reader.get_float(key);
    } else if constexpr (std::is_same_v<Value, std::int32_t>) {
        return reader.get_int(key);
    } else {
        static_assert(std::is_same_v<Value, std::uint32_t>, "no reply conversion");
        return reader.get_uint(key);
    }
}

}  // namespace detail

// The response to `request` from a JSON object reply. An absent member reads as 0 or "";
// a member of a type the conversion refuses gives no response and its reason in `error`.
template <typename Resp, typename Req>
std::optional<Resp> device_reply_response(const Req& request, Json::Value reply, std::string& error)
{
    Resp response;
    response.source = request.target;
    response.timestamp = now_nanoseconds();
    Json::MemberReader reader(std::move(reply));
    Talvora::for_each_member<Resp>([&](const auto& member, std::size_t id) {
        using Value = typename std::decay_t<decltype(member)>::value_type;
        if constexpr (!std::is_same_v<Value, std::uint64_t>) {  // `timestamp` is ours
            if (id > 0) {                                       // and `source`
                member.of(response) = detail::read_reply_member<Value>(reader, member.name);
            }
        }
    });
    if (!reader.ok()) {
        error = reader.error();
        return std::nullopt;
    }
    return response;
}

// FastBinary form of the PVC state exchange: the request byte and the 13-byte reply
// (byte 0 not examined; position, velocity, current as big-endian floats).
namespace pvc_binary {

inline constexpr char request_byte = 0x1A;
inline constexpr std::size_t reply_size = 13;

inline float big_endian_float(const std::string& bytes, std::size_t offset)
{
    std::uint32_t bits = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        bits = (bits << 8) | static_cast<unsigned char>(bytes[offset + i]);
    }
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

inline Talvora::PVCStateResponse response(const Talvora::PVCStateRequest& request,
                                          const std::string& reply)
{
    Talvora::PVCStateResponse response;
    response.source = request.target;
    response.timestamp = now_nanoseconds();
    response.position = big_endian_float(reply, 1);
    response.velocity = big_endian_float(reply, 5);
    response.current = big_endian_float(reply, 9);
    response.status = "OK";
    return response;
}

}  // namespace pvc_binary
