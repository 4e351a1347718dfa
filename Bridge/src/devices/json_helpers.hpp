#pragma once
// The bridge's JSON helpers: parsing files and texts, and member reads with defaults.

#include <json/json.h>

#include <string>

namespace Json {

// Reads the file up to its end or its first byte 0xFF and parses it as one document: null
// when the file cannot be read, the text does not parse, or anything but white space and
// comments follows the value (a second value, a stray bracket); nothing is printed.
Value parse_file(const std::string& path);

// Parses a text (a device reply); null when its value does not parse completely (never a
// partly filled value). What follows a complete value is not looked at.
Value parse_string(const std::string& text);

// The member's value when it exists, is not null and converts; else the default.
int get_int(const Value& object, const std::string& key, int default_value);
float get_float(const Value& object, const std::string& key, float default_value);
std::string get_string(const Value& object, const std::string& key,
                       const std::string& default_value);

}  // namespace Json
