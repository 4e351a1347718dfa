// The real bridge under a robot's control loop (the client on the DDS layer's context, as
// the Python module's): responses keep coming for as long as the loop runs.

#include <gtest/gtest.h>
#include <unistd.h>

#include "control_loop_load.hpp"
#include "private_netns.hpp"

namespace {

using namespace std::chrono_literals;
using bridge_test::ControlLoopLoad;

// On a release whose shared memory loses samples, both the client's response readers and
// the bridge's request readers went deaf for good within seconds.
TEST(ControlLoop, ResponsesAndDeviceRequestsArriveInEverySecond)
{
    REQUIRE_PRIVATE_NETNS();
    ControlLoopLoad load("127.5.8.", 23343, 23363, "loop" + std::to_string(getpid()) + "/");
    ASSERT_TRUE(load.start());
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (load.totals().states_answered == 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(10ms);
    }
    ASSERT_GT(load.totals().states_answered, 0);
    // The seconds in which nothing came, per stream.
    std::string silent_states, silent_positions, silent_devices;
    ControlLoopLoad::Totals before = load.totals();
    for (int second = 1; second <= 20; ++second) {
        std::this_thread::sleep_for(1s);  // the counting window, not a synchronisation
        const ControlLoopLoad::Totals now = load.totals();
        const std::string mark = " " + std::to_string(second);
        silent_states += now.states_answered > before.states_answered ? "" : mark;
        silent_positions += now.positions_answered > before.positions_answered ? "" : mark;
        silent_devices += now.positions_at_devices > before.positions_at_devices ? "" : mark;
        before = now;
    }
    EXPECT_EQ(silent_states, "") << "SystemState responses at the client";
    EXPECT_EQ(silent_positions, "") << "PositionControl responses at the client";
    EXPECT_EQ(silent_devices, "") << "/position_control at the devices";
}

}  // namespace
