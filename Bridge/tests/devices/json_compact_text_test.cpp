// The compact value texts against the JSON library's own compact writer.

#include "json_compact_text.hpp"

#include <gtest/gtest.h>
#include <json/json.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>

namespace {

// The reference text is the library's compact writer without the line feed it would otherwise end
// with.
std::string library_text(const Json::Value& value)
{
    Json::FastWriter writer;
    writer.omitEndingLineFeed();
    return writer.write(value);
}

std::string real_text(double value)
{
    // substr(1) later drops this seed character, so only the appended text is compared.
    std::string out = "[";  // appends, never replaces
    Json::append_compact_real(out, value);
    return out.substr(1);
}

TEST(CompactText, RealsAsTheLibraryWritesThem)
{
    constexpr double inf = std::numeric_limits<double>::infinity();
    // Covers signed zeros, values at the edge of 17-digit precision, integers past 2^53, the
    // extremes and denormals of double and float, small exponents, both infinities and NaNs of
    // both signs, where a hand-written formatter is most likely to part from the library.
    for (const double value : {0.0,
                               -0.0,
                               1.0,
                               -1.0,
                               2.0,
                               1.5,
                               0.1,
                               static_cast<double>(0.1f),
                               1e16,
                               1e17,
                               123456789012345678.0,
                               9007199254740993.0,
                               1e21,
                               1e300,
                               -1e-300,
                               5e-324,
                               DBL_MAX,
                               -DBL_MAX,
                               DBL_MIN,
                               static_cast<double>(FLT_MAX),
                               static_cast<double>(FLT_MIN),
                               static_cast<double>(std::numeric_limits<float>::denorm_min()),
                               1e-5,
                               1e-4,
                               0.001,
                               16777216.0,
                               2147483648.0,
                               -2147483649.0,
                               inf,
                               -inf,
                               std::numeric_limits<double>::quiet_NaN(),
                               -std::numeric_limits<double>::quiet_NaN()}) {
        EXPECT_EQ(real_text(value), library_text(Json::Value(value))) << value;
    }
}

TEST(CompactText, RealsOfRandomBitPatternsAsTheLibraryWritesThem)
{
    // Doubles, and floats widened as the requests widen them.
    std::mt19937_64 bits(11);
    // The fixed seed gives the same 20000 patterns on every run, so a failure is reproducible from
    // the printed pattern.
    for (int i = 0; i < 20000; ++i) {
        const std::uint64_t pattern = bits();
        double value;
        std::memcpy(&value, &pattern, sizeof value);
        float narrow;
        // The float takes the first four bytes of the same pattern, so float bit patterns, NaNs
        // and denormals are covered after widening too.
        std::memcpy(&narrow, &pattern, sizeof narrow);
        for (const double widened : {value, static_cast<double>(narrow)}) {
            // ASSERT stops at the first mismatch instead of flooding the output over thousands of
            // patterns.
            ASSERT_EQ(real_text(widened), library_text(Json::Value(widened))) << pattern;
        }
    }
}

TEST(CompactText, IntegersAndBooleans)
{
    // One- and two-digit boundaries and the 32- and 64-bit limits; UINT32_MAX fits in int64, so
    // both sides write it as a signed value.
    for (const std::int64_t value : std::initializer_list<std::int64_t>{
             0, 1, -1, 9, 10, -10, INT32_MAX, INT32_MIN, UINT32_MAX, INT64_MAX, INT64_MIN}) {
        std::string out = "x";
        Json::append_compact_int(out, value);
        EXPECT_EQ(out, "x" + library_text(Json::Value(static_cast<Json::Int64>(value))));
    }
    std::string out;
    // Each call appends a bare, unquoted word, so two calls run together as "truefalse".
    Json::append_compact_bool(out, true);
    Json::append_compact_bool(out, false);
    EXPECT_EQ(out, "truefalse");
}

TEST(CompactText, StringsEscapedAsTheLibraryEscapesThem)
{
    using namespace std::string_literals;
    // Plain text, every short escape, other control bytes, an embedded NUL, DEL, valid two-,
    // three- and four-byte UTF-8, and invalid sequences (a lone 0xFF, a cut sequence, an overlong
    // form) must all be escaped exactly as the library does.
    for (const std::string& text :
         {""s, "GET"s, "/pid_param_imm"s, "a b~"s, "quote\"d"s, "back\\slash"s, "/"s, "\b\f\n\r\t"s,
          "\x01\x1f"s, "nul\0inside"s, "\x7f"s, "caf\xc3\xa9"s, "\xe2\x82\xac"s,
          "\xf0\x9f\x98\x80"s, "\xff"s, "cut \xc3"s, "\xc0\xaf"s}) {
        std::string out = "x";
        Json::append_compact_string(out, text);
        EXPECT_EQ(out, "x" + library_text(Json::Value(text))) << text;
    }
}

}  // namespace
