#pragma once
// JSON values appended to a text exactly as the JSON library's compact writer writes them,
// so a caller can write an object into a reused buffer without building a value first.

#include <cstdint>
#include <string>
#include <string_view>

namespace Json {

void append_compact_bool(std::string& out, bool value);
void append_compact_int(std::string& out, std::int64_t value);
// 17 significant digits, ".0" added when that shows neither point nor exponent; NaN as
// null, infinities as 1e+9999 and -1e+9999.
void append_compact_real(std::string& out, double value);
// Quoted; ASCII from the blank up, quotation mark and backslash aside, is copied as it is;
// any other text is escaped by the library itself.
void append_compact_string(std::string& out, std::string_view text);

}  // namespace Json
