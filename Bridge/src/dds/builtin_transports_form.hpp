#pragma once
// The form in which Fast DDS reads a FASTDDS_BUILTIN_TRANSPORTS value, checked in one pass
// over it, whatever its length.

#include <optional>
#include <string_view>

namespace korvix::dds {

// The name a value gives when it has the form the library reads: a word (letters, digits,
// '_') alone, or followed by '?' and up to four options, each with an optional '&' after it:
// "max_msg_size=" or "sockets_size=" (a digit, then word characters), "non_blocking=" (a
// word), "tcp_negotiation_timeout=" (digits). Nothing for any other value. The name is not
// checked against the library's names, nor the option values parsed.
std::optional<std::string_view> name_in_builtin_transports_form(std::string_view value);

}  // namespace korvix::dds
