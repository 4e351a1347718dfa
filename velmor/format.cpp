/*
 * Formats printf-style text through a fixed stack buffer into a std::string.
 */
#include "format.hpp"

#include <cstdarg>
#include <cstdio>

std::string format(const char* fmt, ...)
{
    char buffer[2048];
    va_list args;
    va_start(args, fmt);
    const int written = std::vsnprintf(buffer, sizeof buffer, fmt, args);
    va_end(args);
    // An encoding error gives an empty string.
    if (written < 0) {
        return std::string();
    }
    return std::string(buffer);
}
