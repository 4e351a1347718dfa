// The bridge's participant starts from the factory's default QoS, so an operator's XML
// profile applies to it.

#include <gtest/gtest.h>
#include <stdlib.h>

#include "bridge_process.hpp"
#include "global_resources.hpp"
#include "private_netns.hpp"

namespace {

// Checks that a participant profile marked as default in an XML file reaches the bridge's
// participant, while the bridge still sets the participant's name.
TEST(ParticipantProfileTest, DefaultProfileFromXmlIsApplied)
{
    REQUIRE_PRIVATE_NETNS();
    bridge_test::TemporaryDirectory directory;
    directory.write("profile.xml", R"(<?xml version="1.0" encoding="UTF-8"?>
<dds xmlns="http://www.eprosima.com">
  <profiles>
    <participant profile_name="restricted" is_default_profile="true">
      <rtps>
        <builtin><discovery_config><leaseDuration><sec>42</sec></leaseDuration>
        </discovery_config></builtin>
      </rtps>
    </participant>
  </profiles>
</dds>
)");
    directory.write("config.json", R"({"devices": {}})");
    // Fast DDS takes its default XML profiles from this variable, so it is set before the
    // resources, and with them the participant, are created. The 1 overwrites any value already in
    // the environment.
    setenv("FASTDDS_DEFAULT_PROFILES_FILE", directory.file("profile.xml").c_str(), 1);
    std::string mode = "no_imu";
    auto resources = GlobalResources::create(directory.file("config.json"), mode);
    ASSERT_TRUE(resources);
    const auto qos = resources->dds_context()->participant()->get_qos();
    // 42 is the lease duration written in the profile above, so seeing it proves the XML was
    // applied.
    EXPECT_EQ(qos.wire_protocol().builtin.discovery_config.leaseDuration.seconds, 42);
    // The name is not in the profile, so "participant" comes from the bridge itself.
    EXPECT_EQ(qos.name().to_string(), "participant");
}

}  // namespace
