/*
 * Tests the JSON helpers. parse_string and parse_file give a null value on any failure, never a
 * partial value or an exception. The typed read_* functions return nullopt when a member cannot be
 * converted. MemberReader keeps the first failure's message while later reads go on. The get_*
 * functions fall back to a given default. Each member case is wrapped into a one-member object
 * under key "k" and the read result printed to text for comparison.
 */
#include "json_helpers.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "json_member_reader.hpp"

namespace {

TEST(ParseString, WholeObject)
{
    const Json::Value value = Json::parse_string("{\"status\":\"OK\",\"position\":1.5}\n");
    ASSERT_TRUE(value.isObject());
    EXPECT_EQ(value["status"].asString(), "OK");
    EXPECT_EQ(value["position"].asDouble(), 1.5);
}

TEST(ParseString, FailedParseIsNullNeverPartial)
{
    // The reader leaves "status" filled in before it meets the cut.
    for (const char* text : {"{\"status\":\"OK\",\"position\":1.0", "{\"status\":\"OK\",", "",
                             "not json", "null", "{\"a\":1,}"}) {
        // Cut, empty, non-JSON and trailing-comma texts all come back null; the "null" case shows
        // that a parsed null and a failure look the same to the caller.
        EXPECT_TRUE(Json::parse_string(text).isNull()) << text;
    }
}

TEST(ParseString, NestingBeyondTheReadersLimitIsNullNotAnException)
{
    // An unclosed run of brackets and a deep but balanced nesting both give null.
    EXPECT_TRUE(Json::parse_string(std::string(1020, '[')).isNull());
    EXPECT_TRUE(Json::parse_string(std::string(2000, '[') + std::string(2000, ']')).isNull());
}

TEST(ParseString, CommentsAreAccepted)
{
    // Line and block comments both parse without error.
    const Json::Value value = Json::parse_string("// head\n{\"a\": /* one */ 1}");
    EXPECT_EQ(value["a"].asInt(), 1);
}

class ParseFile : public ::testing::Test {
protected:
    // Binary mode writes the 0xFF byte and every other byte unchanged.
    void write(const std::string& bytes) { std::ofstream(path_, std::ios::binary) << bytes; }
    void TearDown() override { unlink(path_.c_str()); }

    // The process id keeps test processes running side by side from sharing one file.
    std::string path_ = ::testing::TempDir() + "parse_file_" + std::to_string(getpid());
};

TEST_F(ParseFile, ReadsUpToTheFirstByteFF)
{
    // The text after the 0xFF byte is not valid JSON, yet the parse still succeeds, because
    // reading stops at that byte.
    write("{\"devices\": {}}\xFF this is never read {");
    const Json::Value value = Json::parse_file(path_);
    ASSERT_TRUE(value.isObject());
    EXPECT_TRUE(value["devices"].isObject());
}

TEST_F(ParseFile, NothingButWhiteSpaceOrCommentsMayFollowTheValue)
{
    // Each piece after a complete value fails the whole file, a second complete value included.
    for (const char* extra : {"}", " robot", "{\"devices\": {}}", "[", ",", "null"}) {
        write(std::string("{\"devices\": {}}\n") + extra);
        EXPECT_TRUE(Json::parse_file(path_).isNull()) << extra;
    }
    write("{\"devices\": {}}\n// the end\n/* really */ \n\t");
    EXPECT_TRUE(Json::parse_file(path_).isObject());
}

TEST_F(ParseFile, MissingEmptyOrBrokenFileIsNull)
{
    // Nothing has been written yet, so the path does not exist.
    EXPECT_TRUE(Json::parse_file(path_).isNull());
    write("");
    EXPECT_TRUE(Json::parse_file(path_).isNull());
    write("{\"devices\": {\"m\": {\"type\": \"MotorV2\"");
    EXPECT_TRUE(Json::parse_file(path_).isNull());
}

// One member read: the member's JSON text ("" for an absent member), the conversion, and
// what it gives (nullopt: refused).
struct MemberCase {
    // Inserted after "k": as it stands; an empty text means the object has no member at all.
    const char* member;
    const char* kind;
    std::optional<std::string> expected;
};

// Maps a kind name to its read function, with any unknown kind falling to read_bool, and prints
// the result with boolalpha so bool reads come out as true or false; a refused read stays nullopt.
std::optional<std::string> read_as_text(const Json::Value& object, const std::string& kind)
{
    auto text = [](auto value) -> std::optional<std::string> {
        if (!value) {
            return std::nullopt;
        }
        std::ostringstream out;
        out << std::boolalpha << *value;
        return out.str();
    };
    if (kind == "string") return text(Json::read_string(object, "k"));
    if (kind == "exact string") return text(Json::read_exact_string(object, "k"));
    if (kind == "int") return text(Json::read_int(object, "k"));
    if (kind == "exact int") return text(Json::read_exact_int(object, "k"));
    if (kind == "uint") return text(Json::read_uint(object, "k"));
    if (kind == "float") return text(Json::read_float(object, "k"));
    return text(Json::read_bool(object, "k"));
}

class MemberRead : public ::testing::TestWithParam<MemberCase> {};

TEST_P(MemberRead, ConvertsLikeTheLibraryOrRefuses)
{
    const MemberCase& c = GetParam();
    // Member "3" gives {"k":3}; an empty member gives {}.
    const std::string text = std::string("{") + (*c.member ? "\"k\":" : "") + c.member + "}";
    const Json::Value object = Json::parse_string(text);
    ASSERT_TRUE(object.isObject()) << text;
    EXPECT_EQ(read_as_text(object, c.kind), c.expected) << text << " as " << c.kind;
}

// Plain reads convert across types (true as string "true", 2.9 as int 2, true as int 1), while
// exact reads refuse any type change or fraction; absent or null members read as the type's empty
// value; out-of-range numbers, 3000000000 as a 32-bit int and -1 as uint, are refused.
INSTANTIATE_TEST_SUITE_P(
    Conversions, MemberRead,
    ::testing::Values(
        MemberCase{"", "string", ""}, MemberCase{"null", "string", ""},
        MemberCase{"\"ab\"", "string", "ab"}, MemberCase{"true", "string", "true"},
        MemberCase{"3", "string", "3"}, MemberCase{"[1]", "string", std::nullopt},
        MemberCase{"{}", "string", std::nullopt}, MemberCase{"", "exact string", ""},
        MemberCase{"null", "exact string", ""}, MemberCase{"\"ab\"", "exact string", "ab"},
        MemberCase{"true", "exact string", std::nullopt},
        MemberCase{"3", "exact string", std::nullopt},
        MemberCase{"[\"a\"]", "exact string", std::nullopt}, MemberCase{"", "int", "0"},
        MemberCase{"-7", "int", "-7"}, MemberCase{"2.9", "int", "2"},
        MemberCase{"true", "int", "1"}, MemberCase{"\"5\"", "int", std::nullopt},
        MemberCase{"3000000000", "int", std::nullopt}, MemberCase{"", "exact int", "0"},
        MemberCase{"null", "exact int", "0"}, MemberCase{"-7", "exact int", "-7"},
        MemberCase{"2333.0", "exact int", "2333"}, MemberCase{"1e3", "exact int", "1000"},
        MemberCase{"2333.9", "exact int", std::nullopt},
        MemberCase{"1000000.5", "exact int", std::nullopt},
        MemberCase{"true", "exact int", std::nullopt},
        MemberCase{"\"5\"", "exact int", std::nullopt},
        MemberCase{"3000000000", "exact int", std::nullopt},
        MemberCase{"3000000000", "uint", "3000000000"}, MemberCase{"-1", "uint", std::nullopt},
        MemberCase{"", "float", "0"}, MemberCase{"1.5", "float", "1.5"},
        MemberCase{"false", "float", "0"}, MemberCase{"\"1.5\"", "float", std::nullopt},
        MemberCase{"[]", "float", std::nullopt}, MemberCase{"", "bool", "false"},
        MemberCase{"1", "bool", "true"}, MemberCase{"\"yes\"", "bool", std::nullopt}));

TEST(MemberRead, NullReadsAsEmptyObjectOtherValuesAreRefused)
{
    // A null value counts as an object without members, so the read gives the empty default; an
    // array or a number is not an object and is refused.
    EXPECT_EQ(Json::read_int(Json::Value(), "k"), 0);
    EXPECT_EQ(Json::read_string(Json::parse_string("[1,2]"), "k"), std::nullopt);
    EXPECT_EQ(Json::read_float(Json::Value(3), "k"), std::nullopt);
}

TEST(MemberReader, KeepsTheFirstFailureAndReadsOn)
{
    Json::MemberReader reader(Json::parse_string(
        R"({"baud_rate": "fast", "ip": {}, "serial_port": "ttyS0", "sleep_microseconds": 5})"));
    // Each failed read returns the type's empty value, and later members still read, yet error()
    // names only the first failure, baud_rate, not ip.
    EXPECT_EQ(reader.get_int("baud_rate"), 0);
    EXPECT_EQ(reader.get_string("ip"), "");
    EXPECT_EQ(reader.get_string("serial_port"), "ttyS0");
    EXPECT_EQ(reader.get_int("sleep_microseconds"), 5);
    EXPECT_FALSE(reader.ok());
    EXPECT_EQ(reader.error(), "member \"baud_rate\" is not a 32-bit integer");
}

TEST(MemberReader, ValueThatIsNotAnObject)
{
    const Json::Value number(1);
    Json::MemberReader reader(number);
    // A non-object value fails at the first read, and the message names the member being read.
    EXPECT_EQ(reader.get_string("status"), "");
    EXPECT_EQ(reader.error(), "not an object where member \"status\" is read");
}

TEST(GetWithDefault, DefaultForAbsentNullOrUnconvertibleMembers)
{
    const Json::Value object =
        Json::parse_string(R"({"port": 4000, "none": null, "text": "x", "ratio": 0.5})");
    // get_* follow the plain conversions: the number 4000 reads as the string "4000", while the
    // string "x" cannot become an int and gives the default.
    EXPECT_EQ(Json::get_int(object, "port", 2333), 4000);
    EXPECT_EQ(Json::get_int(object, "absent", 2333), 2333);
    EXPECT_EQ(Json::get_int(object, "none", 2333), 2333);
    EXPECT_EQ(Json::get_int(object, "text", 2333), 2333);
    EXPECT_EQ(Json::get_float(object, "ratio", 1.0f), 0.5f);
    EXPECT_EQ(Json::get_string(object, "text", "d"), "x");
    EXPECT_EQ(Json::get_string(object, "port", "d"), "4000");
    EXPECT_EQ(Json::get_string(Json::Value(7), "text", "d"), "d");
}

}  // namespace
