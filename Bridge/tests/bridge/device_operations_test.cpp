// What each of the nine workers sends to a device and makes of its reply.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <type_traits>
#include <vector>

#include "describe_message.hpp"
#include "json_helpers.hpp"
#include "workers.hpp"

namespace {

// A named conversion whose text is produced only when the test body calls convert(), with the text
// it should give.
struct ConversionCase {
    std::string name;
    std::function<std::string()> convert;
    std::string expected;
};

using bridge_test::describe;

template <typename Worker, typename Fill>
ConversionCase request_case(const std::string& name, Fill fill, const std::string& expected)
{
    return {name,
            [fill] {
                // Workers are built from a null JSON configuration, since these conversions do not
                // use one.
                const Worker worker{Json::Value()};
                typename Worker::Req request;
                request.target = "m1";
                fill(request);
                // The buffer starts longer than any expected text, so each case also shows that
                // message_to_request_json replaces the contents rather than appending to them.
                std::string text = "left from an earlier request, longer than this one";
                worker.message_to_request_json(request, text);
                return text;
            },
            expected};
}

// Leaves every member but the target at its default value.
template <typename Worker>
ConversionCase request_case(const std::string& name, const std::string& expected)
{
    return request_case<Worker>(
        name, [](auto&) {}, expected);
}

template <typename Worker>
ConversionCase reply_case(const std::string& name, const std::string& reply,
                          const std::string& expected)
{
    return {name,
            [reply] {
                const Worker worker{Json::Value()};
                typename Worker::Req request;
                request.target = "m1";
                std::string error;
                const auto response =
                    worker.response_json_to_message(request, Json::parse_string(reply), error);
                // Success and refusal both become text, so the same string comparison covers both;
                // a refusal shows as "refused: " followed by the error.
                return response ? describe(*response) : "refused: " + error;
            },
            expected};
}

// Makes gtest print a case by its name instead of by its bytes.
void PrintTo(const ConversionCase& c, std::ostream* out) { *out << c.name; }

class ConversionTest : public testing::TestWithParam<ConversionCase> {};

TEST_P(ConversionTest, GivesTheExpectedText)
{
    EXPECT_EQ(GetParam().convert(), GetParam().expected);
}

// The names become test names, so each must be unique within its suite.
std::string case_name(const testing::TestParamInfo<ConversionCase>& info)
{
    return info.param.name;
}

// The expected texts list keys alphabetically, end in a newline, and leave out the target;
// IMUState is the bare "1\n" that library_request_text writes for an operation without a method.
INSTANTIATE_TEST_SUITE_P(
    DeviceRequests, ConversionTest,
    testing::Values(
        request_case<SystemStateWorker>("SystemState",
                                        "{\"method\":\"GET\",\"reqTarget\":\"/state\"}\n"),
        request_case<PVCStateWorker>(
            "PVCState",
            [](auto& r) {
                r.position = true;
                r.current = true;
            },
            "{\"current\":true,\"method\":\"GET\",\"position\":true,\"reqTarget\":\"/measured\","
            "\"velocity\":false}\n"),
        request_case<PVCStateWorker>(
            "PVCStateNoFlags",
            "{\"current\":false,\"method\":\"GET\",\"position\":false,\"reqTarget\":\"/measured\","
            "\"velocity\":false}\n"),
        request_case<PositionControlWorker>(
            "PositionControl",
            [](auto& r) {
                r.reply_enable = true;
                // 0.1f widened to double is 0.10000000149011612, which is what the expected text
                // carries.
                r.position = 0.1f;
                r.velocity_ff = 1.5f;
                r.current_ff = 2.0f;
            },
            "{\"current_ff\":2.0,\"method\":\"SET\",\"position\":0.10000000149011612,"
            "\"reply_enable\":true,\"reqTarget\":\"/position_control\",\"velocity_ff\":1.5}\n"),
        request_case<MotorControlWorker>(
            "MotorControl", [](auto& r) { r.control_word = 15; },
            "{\"control_word\":15,\"method\":\"SET\",\"reqTarget\":\"/control_word\"}\n"),
        request_case<OperationModeWorker>(
            "OperationMode", [](auto& r) { r.mode_of_operation = -3; },
            "{\"method\":\"SET\",\"mode_of_operation\":-3,\"reqTarget\":\"/mode_of_operation\"}\n"),
        request_case<EncoderStateWorker>("EncoderState",
                                         "{\"method\":\"GET\",\"reqTarget\":\"/measured\"}\n"),
        request_case<IMUStateWorker>("IMUState", "1\n"),
        request_case<PIDIMMGetWorker>("PIDIMMGet",
                                      "{\"method\":\"GET\",\"reqTarget\":\"/pid_param_imm\"}\n"),
        request_case<PIDIMMSetWorker>(
            "PIDIMMSet",
            [](auto& r) {
                r.control_position_kp_imm = 0.5f;
                r.control_velocity_kp_imm = 0.25f;
                r.control_velocity_ki_imm = 3.0f;
            },
            "{\"control_position_kp_imm\":0.5,\"control_velocity_ki_imm\":3.0,"
            "\"control_velocity_kp_imm\":0.25,\"method\":\"SET\",\"reqTarget\":\"/pid_param_imm\"}"
            "\n")),
    case_name);

// Members missing from a reply take default values (state=0, pitch=0, current_id=0), a boolean
// reads as 1, and 3000000000 fits an unsigned 32-bit member; the last four cases show the errors
// for values that do not convert.
INSTANTIATE_TEST_SUITE_P(
    DeviceReplies, ConversionTest,
    testing::Values(
        reply_case<SystemStateWorker>("SystemStateStatusOnly", R"({"status": "OK"})",
                                      "source=m1 state=0 status=OK"),
        reply_case<SystemStateWorker>("SystemStateNumericStatus", R"({"state": 5, "status": 3})",
                                      "source=m1 state=5 status=3"),
        reply_case<PVCStateWorker>(
            "PVCState", R"({"status": "OK", "position": 1.5, "velocity": true, "current": -2})",
            "source=m1 status=OK position=1.5 velocity=1 current=-2"),
        reply_case<PositionControlWorker>(
            "PositionControlWithoutCurrentId",
            R"({"status": "OK", "position": 0.25, "velocity": 2, "current": 3.5})",
            "source=m1 status=OK position=0.25 velocity=2 current=3.5 current_id=0"),
        reply_case<MotorControlWorker>("MotorControl", R"({"status": "Busy"})",
                                       "source=m1 status=Busy"),
        reply_case<OperationModeWorker>("OperationModeEmptyObject", "{}", "source=m1 status="),
        reply_case<EncoderStateWorker>("EncoderState",
                                       R"({"status": "OK", "angle": 90, "radian": 1.5})",
                                       "source=m1 status=OK angle=90 radian=1.5"),
        reply_case<IMUStateWorker>(
            "IMUState",
            R"({"status": "OK", "frame_type": "0x91", "system_time_ms": 3000000000,
                "roll": 1.25, "quaternion_w": 1, "temperature": 21.5})",
            "source=m1 status=OK frame_type=0x91 temperature=21.5 pressure=0 "
            "system_time_ms=3000000000 sync_time=0 roll=1.25 pitch=0 yaw=0 acceleration_x=0 "
            "acceleration_y=0 acceleration_z=0 gyroscope_x=0 gyroscope_y=0 gyroscope_z=0 "
            "magnetometer_x=0 magnetometer_y=0 magnetometer_z=0 quaternion_x=0 quaternion_y=0 "
            "quaternion_z=0 quaternion_w=1"),
        reply_case<PIDIMMGetWorker>(
            "PIDIMMGet",
            R"({"status": "OK", "control_position_kp_imm": 1, "control_velocity_kp_imm": 2,
                "control_velocity_ki_imm": 3, "control_current_kp_imm": 4,
                "control_current_ki_imm": 5})",
            "source=m1 status=OK control_position_kp_imm=1 control_velocity_kp_imm=2 "
            "control_velocity_ki_imm=3 control_current_kp_imm=4 control_current_ki_imm=5"),
        reply_case<PIDIMMSetWorker>("PIDIMMSet", R"({"status": "OK"})", "source=m1 status=OK"),
        reply_case<PVCStateWorker>("TextWhereANumberIsRead", R"({"position": "x"})",
                                   "refused: member \"position\" is not a number"),
        reply_case<SystemStateWorker>("IntegerOutOfRange", R"({"state": 1.5e10})",
                                      "refused: member \"state\" is not a 32-bit integer"),
        reply_case<IMUStateWorker>(
            "NegativeUnsigned", R"({"system_time_ms": -1})",
            "refused: member \"system_time_ms\" is not an unsigned 32-bit integer"),
        reply_case<MotorControlWorker>("ArrayWhereAStringIsRead", R"({"status": [1]})",
                                       "refused: member \"status\" is not a string")),
    case_name);

Json::Value library_value(const std::string& value) { return Json::Value(value); }
Json::Value library_value(bool value) { return Json::Value(value); }
Json::Value library_value(std::int32_t value) { return Json::Value(value); }
Json::Value library_value(float value) { return Json::Value(static_cast<double>(value)); }

// The request as the JSON library builds and writes it: the text the bridge always sent.
template <typename Operation, typename Req>
std::string library_request_text(const Req& request)
{
    // Starts as the integer 1, which is written as "1\n" for an operation whose method is null.
    Json::Value object(1);
    if (Operation::method != nullptr) {
        object = Json::Value();
        object["method"] = Operation::method;
        object["reqTarget"] = Operation::req_target;
        Talvora::for_each_member<Req>([&](const auto& member, std::size_t id) {
            // Member 0 is left out; the bridge's texts above carry no target.
            if (id > 0) {
                object[member.name] = library_value(member.of(request));
            }
        });
    }
    return Json::FastWriter().write(object);
}

// Signed zero, the ends of each range, the smallest subnormal, reals with integral values,
// NaN and the infinities.
template <typename Value>
std::vector<Value> awkward_values()
{
    using Limits = std::numeric_limits<Value>;
    // Fifteen values, so a worker with float members gets fifteen rounds.
    if constexpr (std::is_same_v<Value, float>) {
        return {-0.0f,
                0.0f,
                0.1f,
                -2.5f,
                3.0f,
                16777216.0f,
                1e17f,
                1e-30f,
                Limits::max(),
                Limits::lowest(),
                Limits::min(),
                Limits::denorm_min(),
                Limits::quiet_NaN(),
                Limits::infinity(),
                -Limits::infinity()};
    } else if constexpr (std::is_same_v<Value, std::int32_t>) {
        // Both ends of the range, zero, and single- and two-digit integers.
        return {Limits::min(), Limits::min() + 1, -1, 0, 9, 10, Limits::max()};
    } else {
        return {true, false};
    }
}

// Every value of the tables in every member, one buffer reused throughout.
template <typename Operation, typename Worker>
void expect_library_text(std::string& text)
{
    const Worker worker{Json::Value()};
    // The round count follows the float table, the longest one, so every float value is used in
    // each float member.
    for (std::size_t round = 0; round < awkward_values<float>().size(); ++round) {
        typename Worker::Req request;
        request.target = "motor \"7\"";
        Talvora::for_each_member<typename Worker::Req>([&](const auto& member, std::size_t id) {
            using Value = typename std::decay_t<decltype(member)>::value_type;
            // The string member, the target, keeps its quoted value and is never written.
            if constexpr (!std::is_same_v<Value, std::string>) {
                const std::vector<Value> values = awkward_values<Value>();
                // Offsetting by the member's id gives neighbouring members different values in one
                // round; e.g. round 3, id 2 of a float gives values[5], 16777216.0f.
                member.of(request) = values[(round + id) % values.size()];
            }
        });
        // One buffer across every round and worker, so leftover text from a longer request would
        // show up as a mismatch.
        worker.message_to_request_json(request, text);
        // ASSERT returns from this function, so a worker stops at its first mismatch while the
        // next worker is still checked.
        ASSERT_EQ(text, library_request_text<Operation>(request))
            << worker.name() << " round " << round;
    }
}

TEST(RequestTextTest, EveryWorkerWritesWhatTheLibraryWrites)
{
    std::string text;
// Expands once per entry of TALVORA_OPERATIONS, pairing its Operation and Worker types.
#define BRIDGE_EXPECT_LIBRARY_TEXT(Op, method, target) \
    expect_library_text<Op##Operation, Op##Worker>(text);
    TALVORA_OPERATIONS(BRIDGE_EXPECT_LIBRARY_TEXT)
#undef BRIDGE_EXPECT_LIBRARY_TEXT
}

TEST(ConversionTest, ResponseTimestampIsTakenAtConversion)
{
    const PVCStateWorker worker{Json::Value()};
    const std::uint64_t before = now_nanoseconds();
    std::string error;
    // Even an empty reply converts, so the timestamp can be bracketed by the two clock readings.
    const auto response =
        worker.response_json_to_message(PVCStateWorker::Req(), Json::parse_string("{}"), error);
    ASSERT_TRUE(response);
    EXPECT_GE(response->timestamp, before);
    EXPECT_LE(response->timestamp, now_nanoseconds());
}

template <typename Worker>
std::string binary_request()
{
    const Worker worker{Json::Value()};
    return worker.message_to_request_binary(typename Worker::Req());
}

TEST(FastBinaryTest, OnlyThePVCStateWorkerHasABinaryRequest)
{
    // The PVCState binary request is the single byte 0x1A.
    EXPECT_EQ(binary_request<PVCStateWorker>(), std::string(1, '\x1A'));
#define BRIDGE_EXPECT_NO_BINARY_FORM(Op, method, target)    \
    if (std::string(#Op) != "PVCState") {                   \
        EXPECT_EQ(binary_request<Op##Worker>(), "") << #Op; \
    }
    TALVORA_OPERATIONS(BRIDGE_EXPECT_NO_BINARY_FORM)
#undef BRIDGE_EXPECT_NO_BINARY_FORM
}

TEST(FastBinaryTest, ThirteenByteReplyGivesBigEndianFloats)
{
    const PVCStateWorker worker{Json::Value()};
    // A zero status byte, then three big-endian floats that the expected text reads as 1, 2 and
    // -1.
    const std::string reply("\x00\x3F\x80\x00\x00\x40\x00\x00\x00\xBF\x80\x00\x00", 13);
    ASSERT_TRUE(worker.check_response_binary(reply));
    PVCStateWorker::Req request;
    request.target = "m7";
    EXPECT_EQ(describe(worker.response_binary_to_message(request, reply)),
              "source=m7 status=OK position=1 velocity=2 current=-1");
}

TEST(FastBinaryTest, OtherLengthsAreRefused)
{
    const PVCStateWorker worker{Json::Value()};
    // Lengths on either side of 13 and far from it.
    for (std::size_t size : {0, 1, 12, 14, 1024}) {
        EXPECT_FALSE(worker.check_response_binary(std::string(size, '\0'))) << size;
    }
}

}  // namespace
