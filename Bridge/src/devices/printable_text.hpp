#pragma once
// Text from outside (a request's target, a device's address) made safe to print on one line.

#include <string>

// Control characters and backslashes as \xNN and \\; everything else unchanged.
std::string printable_text(const std::string& text);
