#include "json_compact_text.hpp"

#include <json/json.h>

#include <algorithm>
#include <charconv>
#include <cmath>

namespace Json {

void append_compact_bool(std::string& out, bool value) { out += value ? "true" : "false"; }

void append_compact_int(std::string& out, std::int64_t value)
{
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out.append(digits, end);
}

void append_compact_real(std::string& out, double value)
{
    if (std::isnan(value)) {
        out += "null";
        return;
    }
    if (std::isinf(value)) {
        out += value < 0 ? "-1e+9999" : "1e+9999";
        return;
    }
    // to_chars is printf's %.17g in the C locale, whatever the process's locale.
    char digits[32];
    const auto end =
        std::to_chars(digits, digits + sizeof digits, value, std::chars_format::general, 17).ptr;
    out.append(digits, end);
    if (std::none_of(digits, end, [](char c) { return c == '.' || c == 'e'; })) {
        out += ".0";
    }
}

void append_compact_string(std::string& out, std::string_view text)
{
    const bool plain = std::all_of(text.begin(), text.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte >= 0x20 && byte < 0x80 && c != '"' && c != '\\';
    });
    if (plain) {
        out += '"';
        out += text;
        out += '"';
        return;
    }
    // Control characters and UTF-8 sequences become \u escapes; rare in what the bridge
    // writes, so the library's own writer keeps them byte for byte.
    thread_local FastWriter writer;
    writer.omitEndingLineFeed();
    out += writer.write(Value(text.data(), text.data() + text.size()));
}

}  // namespace Json
