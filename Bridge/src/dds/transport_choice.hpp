#pragma once
// The participant's transports: the library's own, except the shared-memory transport of
// the Fast DDS releases that corrupt it, unless the operator chose the transports.

#include <fastdds/dds/domain/qos/DomainParticipantQos.hpp>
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

// FASTDDS_BUILTIN_TRANSPORTS is set, or the QoS (the default profile's) carries transports
// of its own or turns the builtin ones off.
bool operator_chose_transports(const eprosima::fastdds::dds::DomainParticipantQos& qos);

// UDPv4 alone, as the library builds it, when the running library's shared memory loses
// samples and the operator chose no transports; otherwise the QoS is left as it is.
void choose_transports(eprosima::fastdds::dds::DomainParticipantQos& qos);

}  // namespace korvix::dds
