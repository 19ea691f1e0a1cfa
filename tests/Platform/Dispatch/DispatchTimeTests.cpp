/*
 * Checks how deadlines are built and measured, on a manual clock whose monotonic time starts at 0
 * and whose wall time starts at a fixed date. A deadline belongs to one of the two clocks, and its
 * remaining time follows that clock alone. Delays too large for 64-bit nanoseconds become a
 * deadline that never passes.
 */
#include "DispatchTestSupport.h"

#include "Platform/Dispatch/DispatchTime.h"

#include <gtest/gtest.h>

using namespace platform;

namespace {
// The manual clock's wall time at its start, in nanoseconds since 1970.
constexpr std::int64_t wallStart = 1'700'000'000'000'000'000LL;
}

TEST(DispatchTime, DeadlinesAreMeasuredOnTheCurrentClock)
{
    dispatchtest::ManualClockScope manual;
    manual.clock->advance(5.0);
    struct Case
    {
        const char *name;
        DispatchTime time;
        std::int64_t nanoseconds;
        bool wall;
    };
    // The clock stands at 5 s, so a delay of 1.5 s gives 6.5 s. A date is absolute and takes
    // nothing from the current time.
    const Case cases[] = {
        {"now", DispatchTime::now(), 5'000'000'000, false},
        {"monotonic delay", DispatchTime::afterSeconds(1.5), 6'500'000'000, false},
        {"delay cut to whole nanoseconds", DispatchTime::afterSeconds(1e-9 * 2.9), 5'000'000'002, false},
        {"negative delay", DispatchTime::afterSeconds(-2.0), 3'000'000'000, false},
        {"wall delay", DispatchTime::afterSeconds(0.25, true), wallStart + 5'250'000'000, true},
        {"date", DispatchTime::atDate(Date::fromTimeIntervalSince1970(1'700'000'010.5)), 1'700'000'010'500'000'000, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.time.nanoseconds(), c.nanoseconds);
        EXPECT_EQ(c.time.isWallClock(), c.wall);
        EXPECT_FALSE(c.time.isForever());
    }
}

TEST(DispatchTime, RemainingFollowsItsOwnClock)
{
    dispatchtest::ManualClockScope manual;
    const DispatchTime monotonic = DispatchTime::afterSeconds(10);
    const DispatchTime wall = DispatchTime::afterSeconds(10, true);
    manual.clock->setWallNanoseconds(wallStart + 10'000'000'000);
    EXPECT_EQ(monotonic.remainingNanoseconds(), 10'000'000'000);
    EXPECT_FALSE(monotonic.hasPassed());
    // Nothing left counts as passed: the deadline itself is already too late.
    EXPECT_EQ(wall.remainingNanoseconds(), 0);
    EXPECT_TRUE(wall.hasPassed());
    // Setting the wall clock back revives a passed deadline: 60 s before the start plus the 10 s
    // delay leaves 70 s.
    manual.clock->setWallNanoseconds(wallStart - 60'000'000'000);
    EXPECT_EQ(wall.remainingNanoseconds(), 70'000'000'000);
    manual.clock->advance(10);
    EXPECT_TRUE(monotonic.hasPassed());
}

TEST(DispatchTime, ForeverNeverPassesAndHugeDelaysBecomeForever)
{
    dispatchtest::ManualClockScope manual;
    // 9.3e9 s is 9.3e18 ns, just above the 64-bit limit of about 9.22e18, so it tests the edge
    // that 1e300 jumps over.
    const DispatchTime cases[] = {DispatchTime::forever(), DispatchTime::afterSeconds(1e300),
                                  DispatchTime::afterSeconds(9.3e9), DispatchTime::atDate(Date(1e300))};
    manual.clock->advance(1e9);
    for (const DispatchTime &time : cases) {
        EXPECT_TRUE(time.isForever());
        EXPECT_FALSE(time.hasPassed());
        EXPECT_EQ(time.remainingNanoseconds(), DispatchTime::foreverNanoseconds);
    }
    // Huge values in the other direction must count as long past, not wrap around or become
    // forever.
    EXPECT_TRUE(DispatchTime::afterSeconds(-1e300).hasPassed());
    EXPECT_TRUE(DispatchTime::atDate(Date::distantPast()).hasPassed());
}
