/*
 * Copies text byte by byte, escaping control bytes and DEL and doubling backslashes.
 */
#include "printable_text.hpp"

#include <cstdio>

std::string printable_text(const std::string& text)
{
    std::string printable;
    printable.reserve(text.size());
    for (unsigned char c : text) {
        if (c == '\\') {
            printable += "\\\\";
        } else if (c < 0x20 || c == 0x7F) {
            char escape[5];
            // Five bytes hold \x, two digits and the terminator: 0x1B gives \x1B.
            std::snprintf(escape, sizeof escape, "\\x%02X", c);
            printable += escape;
        } else {
            printable += static_cast<char>(c);
        }
    }
    return printable;
}
