#pragma once
// The participant's transports: the library's own, except the shared-memory transport of
// the Fast DDS releases that corrupt it, unless the operator chose the transports.

#include <cstddef>
#include <fastdds/dds/domain/qos/DomainParticipantQos.hpp>
#include <fastdds/rtps/attributes/BuiltinTransports.hpp>
#include <optional>
#include <string>

namespace korvix::dds {

struct FastDdsVersion {
    int major = 0;
    int minor = 0;
    int micro = 0;
};

// The version in a library file name such as "libfastdds.so.3.1.2"; all zero when it names
// none.
FastDdsVersion fastdds_version_in_file_name(const std::string& file_name);

// The real path of the Fast DDS library loaded in this process; empty when none is found.
std::string loaded_fastdds_file();

// The version in the loaded library's file name; the version of the headers built against
// when that name carries none.
FastDdsVersion running_fastdds_version();

// With statistics on, these releases allocate every shared-memory message longer than what
// they write into it, and the receiver parses the stale bytes after it: now and then a DATA
// with a sequence number far ahead, after which a best-effort reader drops every real sample
// of that writer for good. Fixed in 3.1.3 and 3.2.1.
bool shared_memory_loses_samples(const FastDdsVersion& version);

// Fast DDS matches a FASTDDS_BUILTIN_TRANSPORTS value with std::regex, which takes stack for
// every character: about 330 bytes (3.1.2), so that 26,000 characters overflow an 8 MB stack.
// The library is left to read no value longer than this, far longer than any meaningful one.
constexpr std::size_t fastdds_parser_stack_per_character = 330;
constexpr std::size_t longest_builtin_transports = 2048;
static_assert(longest_builtin_transports * fastdds_parser_stack_per_character < 1024 * 1024,
              "the library reads the longest value it is left within a 1 MB stack");

// The builtin transports a FASTDDS_BUILTIN_TRANSPORTS value names, when Fast DDS takes it: one
// of its names ("UDPv4", "LARGE_DATA", ...) alone, or followed by '?' and up to four of its
// options ("LARGE_DATA?max_msg_size=1MB&non_blocking=true"), in longest_builtin_transports
// characters at most. The library replaces any other value ("udpv4", " UDPv4",
// "UDPv4?size=1") with DEFAULT, and may overflow its stack on a longer one.
std::optional<eprosima::fastdds::rtps::BuiltinTransports> accepted_builtin_transports(
    const std::string& value);

// On a release whose shared memory loses samples: UDPv4 alone, as the library builds it,
// unless the operator chose the transports (an accepted FASTDDS_BUILTIN_TRANSPORTS value, or
// a QoS, the default profile's, that carries transports of its own or turns the builtin ones
// off). Prints one line, once per process, for a refused value it ignores and for a choice
// that includes shared memory. Elsewhere the QoS is left as it is, except that on every
// release a value too long for the library is ignored with its line: a QoS that would still
// have the library read it gets what the library makes of a refused value, DEFAULT.
void choose_transports(eprosima::fastdds::dds::DomainParticipantQos& qos);

}  // namespace korvix::dds
