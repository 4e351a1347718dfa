// The transports a context's participant opens: the running Fast DDS release decides
// whether shared memory is left out, and an operator's choice (an accepted environment value
// or an XML profile) stands, with one line where it holds shared memory; a refused value is
// no choice, with one line saying so. No value crashes start-up, however long: one too long
// for the library's parser is ignored with its line on every release.
// The environment and the default profile are read once per process, so each case makes
// its participant in a child process of its own.

#include "dds/transport_choice.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fastdds/config.hpp>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "dds/context.hpp"
#include "private_netns.hpp"

namespace {

using korvix::dds::FastDdsVersion;

// Socket inode → transport kind, from the tables of /proc/self/net (the tenth column).
std::map<std::string, std::string> socket_kinds()
{
    // Each table lists sockets of one family and protocol, so the table a socket appears in
    // decides its kind.
    const std::pair<const char*, const char*> tables[] = {
        {"udp", "UDPv4"}, {"udp6", "UDPv6"}, {"tcp", "TCPv4"}, {"tcp6", "TCPv6"}};
    std::map<std::string, std::string> kinds;
    for (const auto& [table, kind] : tables) {
        std::ifstream file(std::string("/proc/self/net/") + table);
        std::string line;
        // Discards the header row.
        std::getline(file, line);
        while (std::getline(file, line)) {
            std::istringstream fields(line);
            std::string field;
            // After ten extractions, field holds column 10, the socket's inode. This is the same
            // number that an fd link shows as socket:[inode].
            for (int column = 0; column < 10; ++column) {
                fields >> field;
            }
            kinds[field] = kind;
        }
    }
    return kinds;
}

// The transports this process really opened: "SHM" for a mapped Fast DDS segment, and the
// kind of every socket it holds, in name order.
std::string opened_transports()
{
    // A set keeps each kind once and in name order; a participant with shared memory and UDPv4
    // yields "SHM UDPv4".
    std::set<std::string> kinds;
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);) {
        // Either segment prefix counts as shared memory.
        if (line.find("/dev/shm/fastdds_") != std::string::npos ||
            line.find("/dev/shm/fastrtps_") != std::string::npos) {
            kinds.insert("SHM");
        }
    }
    const std::map<std::string, std::string> kind_of_socket = socket_kinds();
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        // The error_code overload reports errors instead of throwing, so a descriptor closed
        // during the scan gives an empty target and is skipped.
        const std::string target = std::filesystem::read_symlink(entry.path(), error).string();
        if (target.rfind("socket:[", 0) != 0) {
            continue;
        }
        // Strips "socket:[" (8 characters) and the closing "]"; for example, "socket:[12345]"
        // gives "12345".
        const auto found = kind_of_socket.find(target.substr(8, target.size() - 9));
        // Sockets found in none of the four tables, such as Unix sockets, add no kind.
        if (found != kind_of_socket.end()) {
            kinds.insert(found->second);
        }
    }
    std::string text;
    for (const std::string& kind : kinds) {
        text += (text.empty() ? "" : " ") + kind;
    }
    return text.empty() ? "none" : text;
}

// What a context's participant opened, while it lives.
std::string transports_of_a_context()
{
    // The context lives until the function returns, so its sockets and mapping are still open
    // while they are scanned.
    auto context = std::make_shared<korvix::dds::Context>();
    return context->initialize(0) ? opened_transports() : "no participant";
}

// Declares a shm and a udp transport and makes the "operator" participant the default profile,
// placing rtps inside its rtps element.
std::string profile_with(const std::string& rtps)
{
    return R"(<?xml version="1.0" encoding="UTF-8"?>
<dds xmlns="http://www.eprosima.com">
  <profiles>
    <transport_descriptors>
      <transport_descriptor><transport_id>shm</transport_id><type>SHM</type></transport_descriptor>
      <transport_descriptor><transport_id>udp</transport_id><type>UDPv4</type></transport_descriptor>
    </transport_descriptors>
    <participant profile_name="operator" is_default_profile="true">
      <rtps>)" +
           rtps + R"(</rtps>
    </participant>
  </profiles>
</dds>
)";
}

// Uses only explicit user transports with the builtins turned off, so the operator's choice
// includes shared memory.
const std::string kShmAndUdpProfile = profile_with(
    "<userTransports><transport_id>shm</transport_id><transport_id>udp</transport_id>"
    "</userTransports><useBuiltinTransports>false</useBuiltinTransports>");
const std::string kBuiltinUdpProfile = profile_with("<builtinTransports>UDPv4</builtinTransports>");
const std::string kBuiltinDefaultProfile =
    profile_with("<builtinTransports>DEFAULT</builtinTransports>");
// User transports beside the builtin ones, which still read the variable.
const std::string kUdpBesideBuiltinProfile =
    profile_with("<userTransports><transport_id>udp</transport_id></userTransports>");
// Changes only discovery and names no transports, so the transports fall to the variable and the
// release.
const std::string kLeaseOnlyProfile = profile_with(
    "<builtin><discovery_config><leaseDuration><sec>42</sec></leaseDuration>"
    "</discovery_config></builtin>");

// Where the child writes the profile: nowhere, at a path named by FASTDDS_DEFAULT_PROFILES_FILE,
// or as DEFAULT_FASTDDS_PROFILES.xml in its working folder.
enum class ProfileAt { none, variable, working_folder };

// Which warning lines come before the transports line, and in which order.
enum class Line { none, ignored, shared_memory_kept, ignored_then_shared_memory_kept };

// Each case carries two outcomes. The test picks one by whether the running release loses samples
// through shared memory.
struct Case {
    const char* name;
    std::optional<std::string> builtin_transports;  // FASTDDS_BUILTIN_TRANSPORTS, or unset
    ProfileAt profile_at;
    std::string profile;                // the default profile file's text
    const char* expected;               // opened on a release whose shared memory loses samples
    Line line;                          // lines printed there
    const char* by_library;             // opened on a fixed release, where the library decides
    Line by_library_line = Line::none;  // lines printed there
};

// Makes gtest print a case by its name, so failures stay readable for the 100000-character values.
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

std::string version_text(const FastDdsVersion& version)
{
    return std::to_string(version.major) + "." + std::to_string(version.minor) + "." +
           std::to_string(version.micro);
}

// The ignored line quotes the variable's whole value, so any case whose line includes ignored must
// set builtin_transports.
std::vector<std::string> expected_lines(const Case& c, Line line)
{
    std::vector<std::string> lines;
    if (line == Line::ignored || line == Line::ignored_then_shared_memory_kept) {
        lines.push_back("Ignored FASTDDS_BUILTIN_TRANSPORTS [" + *c.builtin_transports +
                        "]: not a value Fast DDS accepts");
    }
    if (line == Line::shared_memory_kept || line == Line::ignored_then_shared_memory_kept) {
        // The version quoted is the running one, so the expected text follows whichever release
        // the binary loaded.
        lines.push_back("Kept the chosen transports with shared memory: Fast DDS " +
                        version_text(korvix::dds::running_fastdds_version()) +
                        " loses samples through it (fixed in 3.1.3 and 3.2.1)");
    }
    return lines;
}

// getline drops the newlines, and a trailing newline adds no empty entry.
std::vector<std::string> lines_of(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) {
        lines.push_back(line);
    }
    return lines;
}

// Every line the child prints on standard output, the last one naming what it opened.
std::vector<std::string> lines_of_child(const Case& c)
{
    // mkdtemp replaces the XXXXXX in place, so folder holds the created path afterwards.
    char folder[] = "/tmp/transport_choice_XXXXXX";
    int output[2];
    if (mkdtemp(folder) == nullptr || pipe(output) != 0) {
        return {"no folder or pipe"};
    }
    // Only the working-folder case needs the fixed default file name; the variable case can use
    // any name because the variable points to it.
    const std::string profile_path =
        std::string(folder) + "/" +
        (c.profile_at == ProfileAt::working_folder ? "DEFAULT_FASTDDS_PROFILES.xml"
                                                   : "profile.xml");
    // The environment and default profile are read once per process, so the child sets its own
    // environment before it creates any participant.
    const pid_t child = fork();
    if (child == 0) {
        close(output[0]);
        // The child's stdout goes into the pipe, so both the warning lines and the final
        // transports line are captured.
        dup2(output[1], STDOUT_FILENO);
        for (const char* name :
             {"FASTDDS_BUILTIN_TRANSPORTS", "FASTDDS_DEFAULT_PROFILES_FILE",
              "FASTRTPS_DEFAULT_PROFILES_FILE", "SKIP_DEFAULT_XML", "FASTDDS_ENVIRONMENT_FILE"}) {
            // Clears every variable that could bring in transports or a profile from the test's
            // own environment, so only the case's settings apply.
            unsetenv(name);
        }
        if (c.builtin_transports) {
            setenv("FASTDDS_BUILTIN_TRANSPORTS", c.builtin_transports->c_str(), 1);
        }
        if (c.profile_at != ProfileAt::none) {
            std::ofstream(profile_path) << c.profile;
        }
        if (c.profile_at == ProfileAt::variable) {
            setenv("FASTDDS_DEFAULT_PROFILES_FILE", profile_path.c_str(), 1);
        }
        // Entering the folder lets the library find DEFAULT_FASTDDS_PROFILES.xml there.
        const bool entered = chdir(folder) == 0;
        std::printf("%s\n", entered ? transports_of_a_context().c_str() : "no working folder");
        // Flushes before _exit, which skips stdio flushing and would otherwise lose the buffered
        // line.
        std::fflush(stdout);
        _exit(0);
    }
    // The parent closes its write end so that read returns end of file once the child has exited.
    close(output[1]);
    std::string text;
    char buffer[256];
    ssize_t size;
    while ((size = read(output[0], buffer, sizeof buffer)) > 0) {
        text.append(buffer, static_cast<std::size_t>(size));
    }
    close(output[0]);
    int status = 0;
    waitpid(child, &status, 0);
    // The file is removed before the folder because rmdir deletes only an empty folder. remove
    // simply fails when no file was written.
    std::remove(profile_path.c_str());
    rmdir(folder);
    // A crash or a nonzero exit appends a line, so the comparison fails even if the output looked
    // complete.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        text += "child failed\n";
    }
    return lines_of(text);
}

class TransportChoiceTest : public testing::TestWithParam<Case> {};

TEST_P(TransportChoiceTest, ParticipantOpensTheChosenTransports)
{
    REQUIRE_PRIVATE_NETNS();
    const Case& c = GetParam();
    // Asks the code under test whether this release loses samples, and expects the matching half
    // of the case.
    const bool loses_samples =
        korvix::dds::shared_memory_loses_samples(korvix::dds::running_fastdds_version());
    std::vector<std::string> expected =
        expected_lines(c, loses_samples ? c.line : c.by_library_line);
    // The transports line always comes last, after any warning lines.
    expected.push_back(loses_samples ? c.expected : c.by_library);
    EXPECT_EQ(lines_of_child(c), expected);
}

// `length` characters: `start`, then `filler` up to the length, then `end`.
std::string of_length(std::size_t length, const std::string& start, char filler,
                      const std::string& end = "")
{
    // For example, of_length(25, kHugeSize, '9') gives the 19-character prefix followed by six
    // nines. length must be at least the sizes of start and end together.
    return start + std::string(length - start.size() - end.size(), filler) + end;
}

// The HugeSize cases sit exactly at this length and one past it; only the longer value is ignored,
// on every release.
const std::size_t kLongest = korvix::dds::longest_builtin_transports;
const char kHugeSize[] = "UDPv4?max_msg_size=";
const char kWordOption[] = "UDPv4?non_blocking=";
const char kBoth[] = "SHM UDPv4";
const char kLargeData[] =
    "LARGE_DATA?max_msg_size=1MB&sockets_size=1MB&non_blocking=true&tcp_negotiation_timeout=50";

// In each row, "expected" and "line" describe a release whose shared memory loses samples, and the
// two values after them describe a fixed release. Unset, for instance, opens only UDPv4 on an
// affected release but "SHM UDPv4" where the library decides. On a fixed release, Letters1000
// prints no line, while Letters30000 and longer are ignored there too.
INSTANTIATE_TEST_SUITE_P(
    Transports, TransportChoiceTest,
    testing::Values(
        Case{"Unset", std::nullopt, ProfileAt::none, "", "UDPv4", Line::none, kBoth},
        Case{"Empty", "", ProfileAt::none, "", "UDPv4", Line::none, kBoth},
        Case{"UDPv4", "UDPv4", ProfileAt::none, "", "UDPv4", Line::none, "UDPv4"},
        Case{"Default", "DEFAULT", ProfileAt::none, "", kBoth, Line::shared_memory_kept, kBoth},
        Case{"SharedMemoryAlone", "SHM", ProfileAt::none, "", "SHM", Line::shared_memory_kept,
             "SHM"},
        Case{"LowerCase", "udpv4", ProfileAt::none, "", "UDPv4", Line::ignored, kBoth},
        Case{"UnknownName", "FOO", ProfileAt::none, "", "UDPv4", Line::ignored, kBoth},
        Case{"LeadingSpace", " UDPv4", ProfileAt::none, "", "UDPv4", Line::ignored, kBoth},
        Case{"WithOptions", "UDPv4?non_blocking=true&sockets_size=1MB", ProfileAt::none, "",
             "UDPv4", Line::none, "UDPv4"},
        Case{"WithUnparsedUnit", "UDPv4?max_msg_size=1XB", ProfileAt::none, "", "UDPv4", Line::none,
             "UDPv4"},
        Case{"LargeDataWithEveryOption", kLargeData, ProfileAt::none, "", "SHM TCPv4 UDPv4",
             Line::shared_memory_kept, "SHM TCPv4 UDPv4"},
        Case{"UnknownOption", "UDPv4?size=1", ProfileAt::none, "", "UDPv4", Line::ignored, kBoth},
        Case{"LowerCaseWithOptions", "udpv4?non_blocking=true", ProfileAt::none, "", "UDPv4",
             Line::ignored, kBoth},
        Case{"ProfileWithSharedMemory", std::nullopt, ProfileAt::variable, kShmAndUdpProfile, kBoth,
             Line::shared_memory_kept, kBoth},
        Case{"ProfileTurnsTheVariableOff", "udpv4", ProfileAt::variable, kShmAndUdpProfile, kBoth,
             Line::shared_memory_kept, kBoth},
        Case{"ProfileBesideRefusedValue", "udpv4", ProfileAt::variable, kUdpBesideBuiltinProfile,
             kBoth, Line::ignored_then_shared_memory_kept, kBoth},
        Case{"ProfileBesideLetters30000", of_length(30000, "", 'A'), ProfileAt::variable,
             kUdpBesideBuiltinProfile, kBoth, Line::ignored_then_shared_memory_kept, kBoth,
             Line::ignored},
        Case{"ProfileWithoutTransports", std::nullopt, ProfileAt::variable, kLeaseOnlyProfile,
             "UDPv4", Line::none, kBoth},
        Case{"WorkingFolderProfileUDPv4", std::nullopt, ProfileAt::working_folder,
             kBuiltinUdpProfile, "UDPv4", Line::none, "UDPv4"},
        Case{"WorkingFolderProfileDefault", std::nullopt, ProfileAt::working_folder,
             kBuiltinDefaultProfile, kBoth, Line::shared_memory_kept, kBoth},
        Case{"Letters1000", of_length(1000, "", 'A'), ProfileAt::none, "", "UDPv4", Line::ignored,
             kBoth},
        Case{"Letters30000", of_length(30000, "", 'A'), ProfileAt::none, "", "UDPv4", Line::ignored,
             kBoth, Line::ignored},
        Case{"Letters100000", of_length(100000, "", 'A'), ProfileAt::none, "", "UDPv4",
             Line::ignored, kBoth, Line::ignored},
        Case{"HugeSize1000", of_length(1000, kHugeSize, '9'), ProfileAt::none, "", "UDPv4",
             Line::none, "UDPv4"},
        Case{"HugeSizeLongest", of_length(kLongest, kHugeSize, '9'), ProfileAt::none, "", "UDPv4",
             Line::none, "UDPv4"},
        Case{"HugeSizePastLongest", of_length(kLongest + 1, kHugeSize, '9'), ProfileAt::none, "",
             "UDPv4", Line::ignored, kBoth, Line::ignored},
        Case{"HugeSize30000", of_length(30000, kHugeSize, '9'), ProfileAt::none, "", "UDPv4",
             Line::ignored, kBoth, Line::ignored},
        Case{"HugeSize100000", of_length(100000, kHugeSize, '9'), ProfileAt::none, "", "UDPv4",
             Line::ignored, kBoth, Line::ignored},
        Case{"JunkAfterOption1000", of_length(1000, kWordOption, 'x', "!"), ProfileAt::none, "",
             "UDPv4", Line::ignored, kBoth},
        Case{"JunkAfterOption30000", of_length(30000, kWordOption, 'x', "!"), ProfileAt::none, "",
             "UDPv4", Line::ignored, kBoth, Line::ignored},
        Case{"JunkAfterOption100000", of_length(100000, kWordOption, 'x', "!"), ProfileAt::none, "",
             "UDPv4", Line::ignored, kBoth, Line::ignored}),
    [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

struct VersionCase {
    std::string file_name;
    int major, minor, micro;
    bool loses_samples;
};

void PrintTo(const VersionCase& c, std::ostream* out) { *out << c.file_name; }

class FastDdsVersionTest : public testing::TestWithParam<VersionCase> {};

// Parses the version from a library file name. Names without exactly three numbers after ".so."
// give 0.0.0, as the last two rows show.
TEST_P(FastDdsVersionTest, ReleasesWhoseSharedMemoryLosesSamples)
{
    const VersionCase& c = GetParam();
    const FastDdsVersion version = korvix::dds::fastdds_version_in_file_name(c.file_name);
    EXPECT_EQ(version.major, c.major);
    EXPECT_EQ(version.minor, c.minor);
    EXPECT_EQ(version.micro, c.micro);
#ifdef FASTDDS_STATISTICS
    EXPECT_EQ(korvix::dds::shared_memory_loses_samples(version), c.loses_samples);
#else
    EXPECT_FALSE(korvix::dds::shared_memory_loses_samples(version));
#endif
}

// 3.0.2, 3.1.2 and 3.2.0 lose samples, while 3.1.3, 3.2.1 and 3.3.0 do not. A full path is parsed
// as well as a bare file name.
INSTANTIATE_TEST_SUITE_P(
    Versions, FastDdsVersionTest,
    testing::Values(VersionCase{"/usr/lib/x86_64-linux-gnu/libfastdds.so.3.1.2", 3, 1, 2, true},
                    VersionCase{"libfastdds.so.3.0.2", 3, 0, 2, true},
                    VersionCase{"libfastdds.so.3.1.3", 3, 1, 3, false},
                    VersionCase{"libfastdds.so.3.2.0", 3, 2, 0, true},
                    VersionCase{"libfastdds.so.3.2.1", 3, 2, 1, false},
                    VersionCase{"libfastdds.so.3.3.0", 3, 3, 0, false},
                    VersionCase{"libfastdds.so.3.1", 0, 0, 0, false},
                    VersionCase{"libfastdds.so.3.1.2.x", 0, 0, 0, false}));

// The library this process loaded is found, and here it is the one built against.
TEST(LoadedFastDds, NamesTheVersionBuiltAgainst)
{
    // Compares the file actually loaded with the headers' version macros, so a different library
    // picked up at load time fails here.
    const FastDdsVersion version =
        korvix::dds::fastdds_version_in_file_name(korvix::dds::loaded_fastdds_file());
    EXPECT_EQ(version.major, FASTDDS_VERSION_MAJOR);
    EXPECT_EQ(version.minor, FASTDDS_VERSION_MINOR);
    EXPECT_EQ(version.micro, FASTDDS_VERSION_MICRO);
}

}  // namespace
