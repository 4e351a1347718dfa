/*
 * Writes the bytes into out as one quoted JSON string, escaping byte by byte; bytes from 0x80 up
 * pass through untouched.
 */
#include "json_string_escape.hpp"

void append_json_quoted(std::string& out, const std::string& bytes)
{
    static const char hex_digits[] = "0123456789ABCDEF";
    out += '"';
    for (const char c : bytes) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (static_cast<unsigned char>(c) < 0x20) {
                    out += "\\u00";
                    out += hex_digits[(c >> 4) & 0xF];
                    out += hex_digits[c & 0xF];
                } else {
                    out += c;
                }
        }
    }
    out += '"';
}
