/*
 * Decides the participant's transports before it is created. choose_transports reads
 * FASTDDS_BUILTIN_TRANSPORTS and finds the running Fast DDS version, first from the loaded
 * library's real file name and otherwise from the headers. On a statistics build of an affected
 * 3.x release, it drops shared memory to UDPv4 unless the operator chose the transports. On every
 * release, it turns a value too long for the library's parser into DEFAULT. Each notice is printed
 * at most once per process through its own once_flag.
 */
#include "dds/transport_choice.hpp"

#include <limits.h>
#include <link.h>
#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fastdds/config.hpp>
#include <fastdds/rtps/transport/shared_mem/SharedMemTransportDescriptor.hpp>
#include <mutex>
#include <sstream>
#include <string_view>

#include "dds/builtin_transports_form.hpp"

namespace korvix::dds {

namespace {

using eprosima::fastdds::rtps::BuiltinTransports;

// The version number follows this prefix in the file name.
constexpr char kLibraryName[] = "libfastdds.so.";

#ifdef FASTDDS_STATISTICS
// Whether statistics are on is fixed by the headers built against, not by the loaded library.
constexpr bool kStatisticsOn = true;
#else
constexpr bool kStatisticsOn = false;
#endif

// Returning nonzero stops dl_iterate_phdr at the first matching object. The path is resolved so
// that a symlink name such as libfastdds.so.3 becomes the fully versioned file name.
int find_loaded_library(dl_phdr_info* info, size_t, void* found)
{
    if (std::strstr(info->dlpi_name, kLibraryName) == nullptr) {
        return 0;
    }
    char resolved[PATH_MAX];
    if (realpath(info->dlpi_name, resolved) != nullptr) {
        *static_cast<std::string*>(found) = resolved;
    }
    // This still returns 1 when realpath fails, so the search ends with an empty path.
    return 1;
}

// The kind the library's own output operator spells as `name`.
std::optional<BuiltinTransports> builtin_transports_named(std::string_view name)
{
    // Prints each enum value through the library's own operator and stops at the first value
    // printed as UNKNOWN. Only kinds numbered before any gap can be found.
    for (unsigned kind = 0; kind <= UINT16_MAX; ++kind) {
        std::ostringstream spelled;
        spelled << static_cast<BuiltinTransports>(kind);
        if (spelled.str() == "UNKNOWN") {
            break;
        }
        if (spelled.str() == name) {
            return static_cast<BuiltinTransports>(kind);
        }
    }
    return std::nullopt;
}

// These are the builtin kinds whose set includes the shared-memory transport.
bool includes_shared_memory(BuiltinTransports transports)
{
    switch (transports) {
        case BuiltinTransports::DEFAULT:
        case BuiltinTransports::DEFAULTv6:
        case BuiltinTransports::SHM:
        case BuiltinTransports::LARGE_DATA:
        case BuiltinTransports::LARGE_DATAv6:
            return true;
        default:
            return false;
    }
}

bool holds_shared_memory(const eprosima::fastdds::dds::DomainParticipantQos& qos)
{
    // Only user transports are examined here. The builtin set is judged separately from its kind.
    for (const auto& transport : qos.transport().user_transports) {
        if (dynamic_cast<const eprosima::fastdds::rtps::SharedMemTransportDescriptor*>(
                transport.get()) != nullptr) {
            return true;
        }
    }
    return false;
}

void print_once(std::once_flag& printed, const std::string& line)
{
    // call_once makes concurrent first callers print the line a single time.
    std::call_once(printed, [&line] {
        std::printf("%s\n", line.c_str());
        std::fflush(stdout);
    });
}

std::string version_text(const FastDdsVersion& version)
{
    return std::to_string(version.major) + "." + std::to_string(version.minor) + "." +
           std::to_string(version.micro);
}

void print_ignored(const std::string& value)
{
    // Both callers share this flag, so a refused value is reported once even when both paths reach
    // it.
    static std::once_flag printed;
    print_once(printed,
               "Ignored FASTDDS_BUILTIN_TRANSPORTS [" + value + "]: not a value Fast DDS accepts");
}

}  // namespace

FastDdsVersion fastdds_version_in_file_name(const std::string& file_name)
{
    // Worked example: for "/usr/lib/libfastdds.so.3.1.2", sscanf starts just past the prefix,
    // because sizeof counts the NUL and 1 is subtracted, and reads 3, 1 and 2, which is 3
    // conversions. "libfastdds.so.3.1.2x" also fills rest and gives 4 conversions, and
    // "libfastdds.so.3" gives 1, so both yield all zeros.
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
    // A major version of 0 means the file name carried no version.
    if (loaded.major != 0) {
        return loaded;
    }
    return {FASTDDS_VERSION_MAJOR, FASTDDS_VERSION_MINOR, FASTDDS_VERSION_MICRO};
}

bool shared_memory_loses_samples(const FastDdsVersion& version)
{
    // Only statistics builds of 3.x are affected.
    if (!kStatisticsOn || version.major != 3) {
        return false;
    }
    // Worked examples: 3.0.x, 3.1.2 and 3.2.0 give true, while 3.1.3, 3.2.1 and 3.3.0 give false.
    return version.minor == 0 || (version.minor == 1 && version.micro < 3) ||
           (version.minor == 2 && version.micro < 1);
}

std::optional<BuiltinTransports> accepted_builtin_transports(const std::string& value)
{
    // The length is checked before any parsing, so an overlong value never reaches the regex.
    if (value.size() > longest_builtin_transports) {
        return std::nullopt;
    }
    // The library reads the options' values afterwards and keeps the name when one of them
    // fails to parse.
    const auto name = name_in_builtin_transports_form(value);
    return name ? builtin_transports_named(*name) : std::nullopt;
}

namespace {

// UDPv4 alone unless the operator chose the transports; a line for a refused value and one for
// a choice with shared memory.
void leave_out_shared_memory(eprosima::fastdds::dds::DomainParticipantQos& qos,
                             const std::string& variable, const FastDdsVersion& version)
{
    const auto& transport = qos.transport();
    // A QoS that turns off the builtin transports or carries its own transports already counts as
    // the operator's choice.
    bool chosen = !transport.use_builtin_transports || !transport.user_transports.empty();
    bool shared_memory = holds_shared_memory(qos);
    // The library reads the variable only for a QoS that keeps the builtin transports.
    if (transport.use_builtin_transports) {
        BuiltinTransports builtin = BuiltinTransports::DEFAULT;
        // An unset variable arrives here as an empty string and is treated as no choice.
        if (!variable.empty()) {
            if (const auto accepted = accepted_builtin_transports(variable)) {
                builtin = *accepted;
                chosen = true;
            } else {
                print_ignored(variable);
            }
        }
        // Shared memory counts when it comes from the user transports or from the builtin kind
        // that stays in effect.
        shared_memory = shared_memory || includes_shared_memory(builtin);
    }
    if (!chosen) {
        // This replaces the builtin transports with UDPv4 alone.
        qos.setup_transports(BuiltinTransports::UDPv4);
    } else if (shared_memory) {
        // This flag is separate from the one for ignored values, so both lines can appear.
        static std::once_flag printed;
        print_once(printed, "Kept the chosen transports with shared memory: Fast DDS " +
                                version_text(version) +
                                " loses samples through it (fixed in 3.1.3 and 3.2.1)");
    }
}

}  // namespace

void choose_transports(eprosima::fastdds::dds::DomainParticipantQos& qos)
{
    const char* value = std::getenv("FASTDDS_BUILTIN_TRANSPORTS");
    // An unset variable becomes an empty string.
    const std::string variable = value != nullptr ? value : "";
    const FastDdsVersion version = running_fastdds_version();
    // The version check runs first, and the length check after it sees the QoS as that step left
    // it.
    if (shared_memory_loses_samples(version)) {
        leave_out_shared_memory(qos, variable, version);
    }
    // Left to the library, so long a value may overflow its stack; what it makes of a value it
    // refuses, set here, keeps it from reading the variable.
    if (qos.transport().use_builtin_transports && variable.size() > longest_builtin_transports) {
        print_ignored(variable);
        // Setting DEFAULT explicitly stops the library from reading the variable at all.
        qos.setup_transports(BuiltinTransports::DEFAULT);
    }
}

}  // namespace korvix::dds
