#include "dds/transport_choice.hpp"

#include <limits.h>
#include <link.h>
#include <stdlib.h>

#include <cstdio>
#include <cstring>
#include <fastdds/config.hpp>
#include <fastdds/rtps/attributes/BuiltinTransports.hpp>

namespace korvix::dds {

namespace {

constexpr char kLibraryName[] = "libfastdds.so.";

#ifdef FASTDDS_STATISTICS
constexpr bool kStatisticsOn = true;
#else
constexpr bool kStatisticsOn = false;
#endif

int find_loaded_library(dl_phdr_info* info, size_t, void* found)
{
    if (std::strstr(info->dlpi_name, kLibraryName) == nullptr) {
        return 0;
    }
    char resolved[PATH_MAX];
    if (realpath(info->dlpi_name, resolved) != nullptr) {
        *static_cast<std::string*>(found) = resolved;
    }
    return 1;
}

}  // namespace

FastDdsVersion fastdds_version_in_file_name(const std::string& file_name)
{
    const std::size_t at = file_name.rfind(kLibraryName);
    FastDdsVersion version;
    char rest = 0;
    if (at == std::string::npos ||
        std::sscanf(file_name.c_str() + at + sizeof kLibraryName - 1, "%d.%d.%d%c", &version.major,
                    &version.minor, &version.micro, &rest) != 3) {
        return FastDdsVersion();
    }
    return version;
}

std::string loaded_fastdds_file()
{
    std::string path;
    dl_iterate_phdr(find_loaded_library, &path);
    return path;
}

FastDdsVersion running_fastdds_version()
{
    const FastDdsVersion loaded = fastdds_version_in_file_name(loaded_fastdds_file());
    if (loaded.major != 0) {
        return loaded;
    }
    return {FASTDDS_VERSION_MAJOR, FASTDDS_VERSION_MINOR, FASTDDS_VERSION_MICRO};
}

bool shared_memory_loses_samples(const FastDdsVersion& version)
{
    if (!kStatisticsOn || version.major != 3) {
        return false;
    }
    return version.minor == 0 || (version.minor == 1 && version.micro < 3) ||
           (version.minor == 2 && version.micro < 1);
}

bool operator_chose_transports(const eprosima::fastdds::dds::DomainParticipantQos& qos)
{
    const char* builtin = std::getenv("FASTDDS_BUILTIN_TRANSPORTS");
    return (builtin != nullptr && *builtin != '\0') || !qos.transport().use_builtin_transports ||
           !qos.transport().user_transports.empty();
}

void choose_transports(eprosima::fastdds::dds::DomainParticipantQos& qos)
{
    if (shared_memory_loses_samples(running_fastdds_version()) && !operator_chose_transports(qos)) {
        qos.setup_transports(eprosima::fastdds::rtps::BuiltinTransports::UDPv4);
    }
}

}  // namespace korvix::dds
