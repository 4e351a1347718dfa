// When polling passes start, for passes that end in time, on a boundary, or late.

#include "polling_schedule.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = PollingSchedule::Clock;

Clock::time_point at(std::chrono::microseconds offset) { return Clock::time_point(offset); }

struct ScheduleCase {
    const char* name;
    std::vector<std::chrono::microseconds> pass_ends;  // the first pass starts at 0
    std::vector<std::chrono::microseconds> next_starts;
};

void PrintTo(const ScheduleCase& c, std::ostream* os) { *os << c.name; }

class PollingScheduleTest : public testing::TestWithParam<ScheduleCase> {};

TEST_P(PollingScheduleTest, NextPassStartsWhereExpected)
{
    PollingSchedule schedule(at(0us), 1000us);
    std::vector<std::chrono::microseconds> starts;
    for (std::chrono::microseconds end : GetParam().pass_ends) {
        starts.push_back(std::chrono::duration_cast<std::chrono::microseconds>(
            schedule.next_pass(at(end)).time_since_epoch()));
    }
    EXPECT_EQ(starts, GetParam().next_starts);
}

INSTANTIATE_TEST_SUITE_P(
    Passes, PollingScheduleTest,
    testing::Values(
        // The time a pass takes does not move the boundaries.
        ScheduleCase{"InTime", {100us, 1300us, 2999us}, {1000us, 2000us, 3000us}},
        ScheduleCase{"EndingOnTheBoundary", {1000us, 1100us}, {1000us, 2000us}},
        ScheduleCase{"OverrunOfOnePeriod", {1200us, 1500us}, {1200us, 2000us}},
        // After several boundaries are missed, one pass at once, then the grid again.
        ScheduleCase{"OverrunOfSeveralPeriods", {3500us, 3600us, 4100us}, {3500us, 4000us, 5000us}},
        ScheduleCase{"OverrunsInARow", {1500us, 2700us, 2800us}, {1500us, 2700us, 3000us}}),
    [](const testing::TestParamInfo<ScheduleCase>& info) { return info.param.name; });

// 1000 Hz asked and every pass taking 300 us: 1000 passes in one second, not 1000 / 1.3.
TEST(PollingScheduleRate, HoldsTheRateWhateverEachPassTakes)
{
    PollingSchedule schedule(at(0us), 1000us);
    Clock::time_point start = at(0us);
    int passes = 0;
    while (start < at(1000000us)) {
        ++passes;
        start = schedule.next_pass(start + 300us);
    }
    EXPECT_EQ(passes, 1000);
}

}  // namespace
