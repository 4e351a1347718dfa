/*
 * Checks that DDS samples cross to a separate echo peer process and back, and that matching
 * follows the peer's lifetime. EchoPeer spawns the peer with the two topics as arguments and its
 * standard input on a pipe whose write end the test keeps. stop closes that end and reaps the
 * child. The test creates its endpoints before spawning, so matching is seen false, then true,
 * then false again after the peer exits.
 */
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include "payload_bytes.hpp"
#include "pub_sub_support.hpp"

// Passed to posix_spawn so the peer inherits this process's environment.
extern char** environ;

namespace {

using namespace dds_test;
using ImuType = Talvora::IMUStateResponsePubSubType;
using Imu = Talvora::IMUStateResponse;

// The echo peer as a child process that runs until its standard input is closed.
class EchoPeer {
public:
    EchoPeer(const std::string& in_topic, const std::string& out_topic)
    {
        int fds[2];
        if (pipe(fds) != 0) {
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[0], STDIN_FILENO);
        // The child must not keep a copy of the write end, or closing the parent's copy would
        // never give the peer end of file.
        posix_spawn_file_actions_addclose(&actions, fds[1]);
        std::string program = ECHO_PEER_PATH;
        char* argv[] = {program.data(), const_cast<char*>(in_topic.c_str()),
                        const_cast<char*>(out_topic.c_str()), nullptr};
        // A failed spawn leaves pid_ at -1, so running() is false, while stop still closes the
        // write end.
        if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv, environ) != 0) {
            pid_ = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        close(fds[0]);
        stdin_ = fds[1];
    }

    ~EchoPeer() { stop(); }

    bool running() const { return pid_ > 0; }

    // Closes the peer's input and answers its exit status.
    int stop()
    {
        if (stdin_ >= 0) {
            close(stdin_);
            stdin_ = -1;
        }
        int status = -1;
        if (pid_ > 0) {
            // Blocks until the peer ends, which it does once it reads end of file; a second stop
            // finds nothing to wait for and returns -1.
            waitpid(pid_, &status, 0);
            pid_ = -1;
        }
        return status;
    }

private:
    pid_t pid_ = -1;
    int stdin_ = -1;
};

TEST(TwoProcesses, SamplesCrossAndMatchFollowsThePeer)
{
    REQUIRE_PRIVATE_NETNS();
    const std::string to_peer = unique_topic("to_peer");
    const std::string from_peer = unique_topic("from_peer");
    auto context = make_context();
    Inbox<Imu> inbox;
    auto subscriber =
        korvix::dds::create_dds_subscriber<ImuType>(context, from_peer, inbox.callback(), false, 0);
    auto publisher = korvix::dds::create_dds_publisher<ImuType>(context, to_peer, false, 0);
    ASSERT_TRUE(subscriber && publisher);
    EXPECT_FALSE(publisher->matched());

    EchoPeer peer(to_peer, from_peer);
    ASSERT_TRUE(peer.running());
    ASSERT_TRUE(eventually([&] { return publisher->matched() && subscriber->matched(); }));
    const Imu sent = filled_message<Imu>(2);
    ASSERT_TRUE(publish_until_received(*publisher, sent, inbox));
    for (const Imu& received : inbox.messages()) {
        EXPECT_EQ(received, sent);
    }

    const int status = peer.stop();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_TRUE(eventually([&] { return !publisher->matched() && !subscriber->matched(); }));
}

}  // namespace
