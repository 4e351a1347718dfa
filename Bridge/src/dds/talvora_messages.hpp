#pragma once
// The 18 Talvora messages: for each operation a request (led by `target`) and a response
// (led by `source`, `timestamp`, `status`). Each struct's members are listed once, in
// member-id order, in its TALVORA_MEMBERS_<Struct> list; the structs and their
// `MessageDescription`s are generated from those lists.
//
// Iterating one struct's members (id = index in the list):
//
//   Talvora::for_each_member<Talvora::PVCStateRequest>([&](const auto& member, std::size_t id) {
//       using Value = typename std::decay_t<decltype(member)>::value_type;  // bool here
//       // member.name == "position", member.pointer == &Talvora::PVCStateRequest::position,
//       // member.of(message) is the member of a message.
//   });
//
// Iterating all 18 structs: TALVORA_MESSAGES(X) expands X(Struct) once per struct;
// Talvora::MessageDescription<Struct>::name is the bare struct name ("PVCStateRequest").

#include <cstdint>
#include <string>

#include "dds/message_members.hpp"
#include "dds/talvora_operations.hpp"

// clang-format off

// X(Struct) for each of the 18 message structs, in the operations' order, each request
// before its response.
#define TALVORA_OPERATION_MESSAGES(X, Operation, method, req_target) \
    X(Operation##Request) X(Operation##Response)
#define TALVORA_MESSAGES(X) TALVORA_OPERATION_ROWS(TALVORA_OPERATION_MESSAGES, X)

// M(Type, name) for each member, in member-id order.
// The members every response starts with; SystemStateResponse puts `state` before `status`.
#define TALVORA_RESPONSE_HEAD(M) M(std::string, source) M(std::uint64_t, timestamp)
#define TALVORA_RESPONSE_COMMON(M) TALVORA_RESPONSE_HEAD(M) M(std::string, status)

#define TALVORA_MEMBERS_SystemStateRequest(M) M(std::string, target)
#define TALVORA_MEMBERS_SystemStateResponse(M) \
    TALVORA_RESPONSE_HEAD(M) M(std::int32_t, state) M(std::string, status)

#define TALVORA_MEMBERS_PVCStateRequest(M) \
    M(std::string, target) M(bool, position) M(bool, velocity) M(bool, current)
#define TALVORA_MEMBERS_PVCStateResponse(M) \
    TALVORA_RESPONSE_COMMON(M) M(float, position) M(float, velocity) M(float, current)

#define TALVORA_MEMBERS_PositionControlRequest(M) \
    M(std::string, target) M(bool, reply_enable)  \
    M(float, position) M(float, velocity_ff) M(float, current_ff)
#define TALVORA_MEMBERS_PositionControlResponse(M)                  \
    TALVORA_RESPONSE_COMMON(M)                                      \
    M(float, position) M(float, velocity) M(float, current)         \
    M(std::int32_t, current_id)

#define TALVORA_MEMBERS_MotorControlRequest(M) M(std::string, target) M(std::int32_t, control_word)
#define TALVORA_MEMBERS_MotorControlResponse(M) TALVORA_RESPONSE_COMMON(M)

#define TALVORA_MEMBERS_OperationModeRequest(M) \
    M(std::string, target) M(std::int32_t, mode_of_operation)
#define TALVORA_MEMBERS_OperationModeResponse(M) TALVORA_RESPONSE_COMMON(M)

#define TALVORA_MEMBERS_EncoderStateRequest(M) M(std::string, target)
#define TALVORA_MEMBERS_EncoderStateResponse(M) \
    TALVORA_RESPONSE_COMMON(M) M(float, angle) M(float, radian)

#define TALVORA_MEMBERS_IMUStateRequest(M) M(std::string, target)
#define TALVORA_MEMBERS_IMUStateResponse(M)                                         \
    TALVORA_RESPONSE_COMMON(M)                                                      \
    M(std::string, frame_type) M(float, temperature) M(float, pressure)             \
    M(std::uint32_t, system_time_ms) M(float, sync_time)                            \
    M(float, roll) M(float, pitch) M(float, yaw)                                    \
    M(float, acceleration_x) M(float, acceleration_y) M(float, acceleration_z)      \
    M(float, gyroscope_x) M(float, gyroscope_y) M(float, gyroscope_z)               \
    M(float, magnetometer_x) M(float, magnetometer_y) M(float, magnetometer_z)      \
    M(float, quaternion_x) M(float, quaternion_y) M(float, quaternion_z)            \
    M(float, quaternion_w)

#define TALVORA_MEMBERS_PIDIMMGetRequest(M) M(std::string, target)
#define TALVORA_MEMBERS_PIDIMMGetResponse(M)                                 \
    TALVORA_RESPONSE_COMMON(M)                                               \
    M(float, control_position_kp_imm)                                        \
    M(float, control_velocity_kp_imm) M(float, control_velocity_ki_imm)      \
    M(float, control_current_kp_imm) M(float, control_current_ki_imm)

#define TALVORA_MEMBERS_PIDIMMSetRequest(M)                                  \
    M(std::string, target) M(float, control_position_kp_imm)                 \
    M(float, control_velocity_kp_imm) M(float, control_velocity_ki_imm)
#define TALVORA_MEMBERS_PIDIMMSetResponse(M) TALVORA_RESPONSE_COMMON(M)

// clang-format on

namespace Talvora {

// Member-wise equality of two messages of one type.
template <typename Struct>
bool members_equal(const Struct& a, const Struct& b)
{
    bool equal = true;
    for_each_member<Struct>(
        [&](const auto& member, std::size_t) { equal = equal && member.of(a) == member.of(b); });
    return equal;
}

#define TALVORA_DECLARE_MEMBER(Type, name) Type name{};
#define TALVORA_DESCRIBE_MEMBER(Type, name) Member<Self, Type>{#name, &Self::name},
#define TALVORA_DEFINE_MESSAGE(Struct)                                                          \
    struct Struct {                                                                             \
        TALVORA_MEMBERS_##Struct(TALVORA_DECLARE_MEMBER)                                        \
    };                                                                                          \
    template <>                                                                                 \
    struct MessageDescription<Struct> {                                                         \
        using Self = Struct;                                                                    \
        static constexpr const char* name = #Struct;                                            \
        static constexpr std::tuple members{TALVORA_MEMBERS_##Struct(TALVORA_DESCRIBE_MEMBER)}; \
    };                                                                                          \
    inline bool operator==(const Struct& a, const Struct& b) { return members_equal(a, b); }    \
    inline bool operator!=(const Struct& a, const Struct& b) { return !(a == b); }

TALVORA_MESSAGES(TALVORA_DEFINE_MESSAGE)

#undef TALVORA_DEFINE_MESSAGE
#undef TALVORA_DESCRIBE_MEMBER
#undef TALVORA_DECLARE_MEMBER

}  // namespace Talvora
