#pragma once

#include <string>

// printf-style formatting into a 2048-byte buffer: the text is cut at 2047 bytes
// and at its first NUL.
std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
