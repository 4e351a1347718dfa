// The one-pass check of a FASTDDS_BUILTIN_TRANSPORTS value against the library's own
// patterns, on values short enough for their recursion: the same values have the form, with
// the same name.

#include "dds/builtin_transports_form.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <regex>
#include <string>
#include <vector>

namespace {

// The library's two patterns: a name alone, or a name with options.
std::optional<std::string> name_by_library_patterns(const std::string& value)
{
    static const std::regex alone(R"((\w+))");
    static const std::regex with_options(
        R"((\w+)\?(((max_msg_size|sockets_size)=(\d+)(\w*)&?)|(non_blocking=(\w+)&?)|)"
        R"((tcp_negotiation_timeout=(\d+)&?)){0,4})");
    std::smatch parts;
    if (std::regex_match(value, parts, alone) || std::regex_match(value, parts, with_options)) {
        return parts[1].str();
    }
    return std::nullopt;
}

// Values near the form: a name, '?' and up to six options glued in every way, half of them
// from well-formed parts only, then up to two characters changed.
class NearValues {
public:
    std::string next()
    {
        well_formed_ = up_to(1) == 0;
        std::string value = pick({"UDPv4", "LARGE_DATA", "x_1"}, {""});
        value += pick({"?"}, {"", "??"});
        for (int options = up_to(6); options > 0; --options) {
            value +=
                pick({"max_msg_size", "sockets_size", "non_blocking", "tcp_negotiation_timeout"},
                     {"size", "", "non_blocking_size"});
            value += pick({"="}, {""});
            value +=
                pick({"1", "42", "1MB", "0x", "007"}, {"true", "x", "_", "", "#", " ", "\xe9"});
            value += pick({"", "&"}, {"&&", "="});
        }
        for (int changes = up_to(2); changes > 0 && !value.empty(); --changes) {
            const std::size_t at = static_cast<std::size_t>(up_to(value.size() - 1));
            value[at] = "=&?_1a#"[up_to(6)];
        }
        return value;
    }

private:
    int up_to(std::size_t most)
    {
        return std::uniform_int_distribution<int>(0, static_cast<int>(most))(random_);
    }

    // One of the well-formed parts, or of all parts.
    std::string pick(const std::vector<std::string>& well_formed,
                     const std::vector<std::string>& others)
    {
        const std::size_t at = static_cast<std::size_t>(
            up_to(well_formed.size() + (well_formed_ ? 0 : others.size()) - 1));
        return at < well_formed.size() ? well_formed[at] : others[at - well_formed.size()];
    }

    std::mt19937 random_{28};
    bool well_formed_ = false;
};

TEST(BuiltinTransportsForm, SameAsTheLibraryPatterns)
{
    NearValues values;
    int accepted = 0;
    int refused = 0;
    for (int round = 0; round < 200000; ++round) {
        const std::string value = values.next();
        const std::optional<std::string> expected = name_by_library_patterns(value);
        const std::optional<std::string_view> name =
            korvix::dds::name_in_builtin_transports_form(value);
        ASSERT_EQ(name.has_value(), expected.has_value()) << "[" << value << "]";
        if (expected) {
            EXPECT_EQ(*name, *expected) << "[" << value << "]";
        }
        ++(expected ? accepted : refused);
    }
    // Both sides of the form are well covered.
    EXPECT_GT(accepted, 5000);
    EXPECT_GT(refused, 5000);
}

}  // namespace
