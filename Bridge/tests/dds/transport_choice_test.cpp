// The transports a context's participant gets: the running Fast DDS release decides whether
// shared memory is left out, and an operator's choice (environment or XML profile) stands.
// The environment and the default profile are read once per process, so each case makes
// its participant in a child process of its own.

#include "dds/transport_choice.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fastdds/config.hpp>
#include <fastdds/rtps/transport/UDPv4TransportDescriptor.hpp>
#include <fastdds/rtps/transport/shared_mem/SharedMemTransportDescriptor.hpp>
#include <fstream>
#include <string>

#include "dds/context.hpp"
#include "private_netns.hpp"

namespace {

using korvix::dds::FastDdsVersion;

// "builtin", or the participant's user transports in order ("UDPv4", "SHM", "other").
std::string describe_transports(const eprosima::fastdds::dds::DomainParticipantQos& qos)
{
    using namespace eprosima::fastdds::rtps;
    if (qos.transport().use_builtin_transports) {
        return qos.transport().user_transports.empty() ? "builtin" : "builtin + user";
    }
    std::string text;
    for (const auto& transport : qos.transport().user_transports) {
        const char* name =
            dynamic_cast<const SharedMemTransportDescriptor*>(transport.get()) ? "SHM"
            : dynamic_cast<const UDPv4TransportDescriptor*>(transport.get())   ? "UDPv4"
                                                                               : "other";
        text += (text.empty() ? "" : " ") + std::string(name);
    }
    return text;
}

const char kShmAndUdpProfile[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<dds xmlns="http://www.eprosima.com">
  <profiles>
    <transport_descriptors>
      <transport_descriptor><transport_id>shm</transport_id><type>SHM</type></transport_descriptor>
      <transport_descriptor><transport_id>udp</transport_id><type>UDPv4</type></transport_descriptor>
    </transport_descriptors>
    <participant profile_name="operator" is_default_profile="true">
      <rtps>
        <userTransports><transport_id>shm</transport_id><transport_id>udp</transport_id></userTransports>
        <useBuiltinTransports>false</useBuiltinTransports>
      </rtps>
    </participant>
  </profiles>
</dds>
)";

struct Case {
    const char* name;
    const char* builtin_transports;  // FASTDDS_BUILTIN_TRANSPORTS, or null for unset
    const char* profile;             // the default profile file's text, or null for none
    std::string expected;            // on a release whose shared memory loses samples
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class TransportChoiceTest : public testing::TestWithParam<Case> {};

// The child's participant's transports, as describe_transports gives them.
std::string transports_in_child(const Case& c)
{
    int output[2];
    if (pipe(output) != 0) {
        return "no pipe";
    }
    const std::string profile_path = "/tmp/transport_choice_" + std::to_string(getpid()) + ".xml";
    const pid_t child = fork();
    if (child == 0) {
        close(output[0]);
        unsetenv("FASTDDS_BUILTIN_TRANSPORTS");
        unsetenv("FASTDDS_DEFAULT_PROFILES_FILE");
        if (c.builtin_transports != nullptr) {
            setenv("FASTDDS_BUILTIN_TRANSPORTS", c.builtin_transports, 1);
        }
        if (c.profile != nullptr) {
            std::ofstream(profile_path) << c.profile;
            setenv("FASTDDS_DEFAULT_PROFILES_FILE", profile_path.c_str(), 1);
        }
        std::string text = "no participant";
        {
            auto context = std::make_shared<korvix::dds::Context>();
            if (context->initialize(0)) {
                text = describe_transports(context->participant()->get_qos());
            }
        }
        const bool written =
            write(output[1], text.data(), text.size()) == static_cast<ssize_t>(text.size());
        _exit(written ? 0 : 1);
    }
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
    std::remove(profile_path.c_str());
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? text : "child failed: " + text;
}

TEST_P(TransportChoiceTest, ParticipantGetsTheChosenTransports)
{
    REQUIRE_PRIVATE_NETNS();
    const Case& c = GetParam();
    const bool affected =
        korvix::dds::shared_memory_loses_samples(korvix::dds::running_fastdds_version());
    const bool by_default = c.builtin_transports == nullptr && c.profile == nullptr;
    EXPECT_EQ(transports_in_child(c), affected || !by_default ? c.expected : "builtin");
}

INSTANTIATE_TEST_SUITE_P(
    Transports, TransportChoiceTest,
    testing::Values(Case{"LibraryDefaults", nullptr, nullptr, "UDPv4"},
                    Case{"BuiltinTransportsVariable", "DEFAULT", nullptr, "builtin"},
                    Case{"ProfileWithSharedMemory", nullptr, kShmAndUdpProfile, "SHM UDPv4"}),
    [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

struct VersionCase {
    std::string file_name;
    int major, minor, micro;
    bool loses_samples;
};

void PrintTo(const VersionCase& c, std::ostream* out) { *out << c.file_name; }

class FastDdsVersionTest : public testing::TestWithParam<VersionCase> {};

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
    const FastDdsVersion version =
        korvix::dds::fastdds_version_in_file_name(korvix::dds::loaded_fastdds_file());
    EXPECT_EQ(version.major, FASTDDS_VERSION_MAJOR);
    EXPECT_EQ(version.minor, FASTDDS_VERSION_MINOR);
    EXPECT_EQ(version.micro, FASTDDS_VERSION_MICRO);
}

}  // namespace
