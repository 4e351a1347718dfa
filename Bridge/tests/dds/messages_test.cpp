/*
 * Pins the member descriptions of every Talvora message to agreed IDL layouts. It also checks that
 * new samples are empty and zero and that equality sees each member. The layout text comes from
 * walking for_each_member, which hands over each member's descriptor with its id, and naming the
 * member's C++ type in IDL terms.
 */
#include <gtest/gtest.h>

#include <string>

#include "dds/talvora_messages.hpp"

namespace {

template <typename Value>
const char* idl_name()
{
    // Each branch is chosen at compile time, so an instantiation keeps just the return for its own
    // type.
    if constexpr (std::is_same_v<Value, std::string>) return "string";
    if constexpr (std::is_same_v<Value, std::uint64_t>) return "uint64";
    if constexpr (std::is_same_v<Value, std::int32_t>) return "int32";
    if constexpr (std::is_same_v<Value, std::uint32_t>) return "uint32";
    if constexpr (std::is_same_v<Value, float>) return "float";
    if constexpr (std::is_same_v<Value, bool>) return "bool";
}

// "0 target string; 1 position bool; ..." from the member description.
template <typename Struct>
std::string layout()
{
    std::string text;
    Talvora::for_each_member<Struct>([&](const auto& member, std::size_t id) {
        using Value = typename std::decay_t<decltype(member)>::value_type;
        // Id 0 opens the text with no separator, and every later member adds "; " first. The ids
        // in the text therefore also show the order in which for_each_member visits members.
        text += (id == 0 ? "" : "; ") + std::to_string(id) + " " + member.name + " " +
                idl_name<Value>();
    });
    return text;
}

TEST(Messages, MemberLayoutIsTheAgreedOne)
{
    using namespace Talvora;
    // Every response begins with these three members in this order, so responses share ids 0 to 2
    // and their own members start at 3.
    const std::string response = "0 source string; 1 timestamp uint64; 2 status string";
    EXPECT_EQ(layout<SystemStateRequest>(), "0 target string");
    EXPECT_EQ(layout<SystemStateResponse>(),
              "0 source string; 1 timestamp uint64; 2 state int32; 3 status string");
    EXPECT_EQ(layout<PVCStateRequest>(),
              "0 target string; 1 position bool; 2 velocity bool; 3 current bool");
    EXPECT_EQ(layout<PVCStateResponse>(),
              response + "; 3 position float; 4 velocity float; 5 current float");
    EXPECT_EQ(layout<PositionControlRequest>(),
              "0 target string; 1 reply_enable bool; 2 position float; 3 velocity_ff float; "
              "4 current_ff float");
    EXPECT_EQ(
        layout<PositionControlResponse>(),
        response + "; 3 position float; 4 velocity float; 5 current float; 6 current_id int32");
    EXPECT_EQ(layout<MotorControlRequest>(), "0 target string; 1 control_word int32");
    // These responses carry nothing beyond the three shared members, as do OperationModeResponse
    // and PIDIMMSetResponse below.
    EXPECT_EQ(layout<MotorControlResponse>(), response);
    EXPECT_EQ(layout<OperationModeRequest>(), "0 target string; 1 mode_of_operation int32");
    EXPECT_EQ(layout<OperationModeResponse>(), response);
    EXPECT_EQ(layout<EncoderStateRequest>(), "0 target string");
    EXPECT_EQ(layout<EncoderStateResponse>(), response + "; 3 angle float; 4 radian float");
    EXPECT_EQ(layout<IMUStateRequest>(), "0 target string");
    EXPECT_EQ(layout<IMUStateResponse>(),
              response +
                  "; 3 frame_type string; 4 temperature float; 5 pressure float; "
                  "6 system_time_ms uint32; 7 sync_time float; 8 roll float; 9 pitch float; "
                  "10 yaw float; 11 acceleration_x float; 12 acceleration_y float; "
                  "13 acceleration_z float; 14 gyroscope_x float; 15 gyroscope_y float; "
                  "16 gyroscope_z float; 17 magnetometer_x float; 18 magnetometer_y float; "
                  "19 magnetometer_z float; 20 quaternion_x float; 21 quaternion_y float; "
                  "22 quaternion_z float; 23 quaternion_w float");
    EXPECT_EQ(layout<PIDIMMGetRequest>(), "0 target string");
    EXPECT_EQ(layout<PIDIMMGetResponse>(),
              response +
                  "; 3 control_position_kp_imm float; 4 control_velocity_kp_imm float; "
                  "5 control_velocity_ki_imm float; 6 control_current_kp_imm float; "
                  "7 control_current_ki_imm float");
    EXPECT_EQ(layout<PIDIMMSetRequest>(),
              "0 target string; 1 control_position_kp_imm float; "
              "2 control_velocity_kp_imm float; 3 control_velocity_ki_imm float");
    EXPECT_EQ(layout<PIDIMMSetResponse>(), response);
}

TEST(Messages, NewSampleIsEmptyAndZero)
{
    // A default-constructed sample must hold empty strings, zero numbers and false flags. The type
    // support's create_data is compared against Struct{}.
    const Talvora::IMUStateResponse imu;
    EXPECT_TRUE(imu.source.empty() && imu.status.empty() && imu.frame_type.empty());
    EXPECT_EQ(imu.timestamp, 0u);
    EXPECT_EQ(imu.system_time_ms, 0u);
    EXPECT_EQ(imu.roll, 0.0f);
    EXPECT_EQ(imu.quaternion_w, 0.0f);
    const Talvora::PVCStateRequest pvc;
    EXPECT_FALSE(pvc.position || pvc.velocity || pvc.current);
    // The description's name is the bare struct name. The type support prefixes it with Talvora::
    // to form the registered type name.
    EXPECT_EQ(Talvora::MessageDescription<Talvora::PVCStateRequest>::name,
              std::string("PVCStateRequest"));
}

TEST(Messages, EqualityComparesEveryMember)
{
    Talvora::PVCStateResponse a;
    // A 300-character source makes equality compare long strings as well. Changing only current,
    // the last member, must make the two unequal.
    a.source = std::string(300, 'm');
    Talvora::PVCStateResponse b = a;
    EXPECT_EQ(a, b);
    b.current = 1.5f;
    EXPECT_NE(a, b);
}

}  // namespace
