#pragma once
// DDS tests run only inside a private network namespace whose only interface is the
// loopback one (the test command makes it); elsewhere they skip instead of multicasting
// discovery traffic on the host's network.

#include <gtest/gtest.h>
#include <net/if.h>

#include <cstring>

namespace test_support {

inline bool only_loopback_interface()
{
    struct if_nameindex* interfaces = if_nameindex();
    if (interfaces == nullptr) {
        return false;
    }
    bool only_lo = true;
    for (struct if_nameindex* it = interfaces; it->if_index != 0; ++it) {
        if (std::strcmp(it->if_name, "lo") != 0) {
            only_lo = false;
        }
    }
    if_freenameindex(interfaces);
    return only_lo;
}

}  // namespace test_support

// Put first in every test (or SetUp) that creates a DDS participant.
#define REQUIRE_PRIVATE_NETNS()                                                              \
    do {                                                                                     \
        if (!test_support::only_loopback_interface()) {                                      \
            GTEST_SKIP() << "not inside a private network namespace with only lo: run the " \
                            "suite through scripts/test.sh";                                 \
        }                                                                                    \
    } while (0)
