#pragma once

#include <string>

// The bytes as a quoted JSON string: quotation mark and backslash escaped, \b \f \n \r \t,
// other bytes below 0x20 as \u00XX (upper-case hex), every other byte unchanged.
void append_json_quoted(std::string& out, const std::string& bytes);
