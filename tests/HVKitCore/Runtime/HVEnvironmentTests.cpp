/*
 * Checks version numbers, entitlement flags, the performance profiler, the startup log and the
 * shared GMT calendar. The parsing and threshold functions get fixed inputs, and the calls that
 * read the running system are then held against the same rules. Timed tests install a manual clock
 * before they create or start what they measure, so the elapsed time is what they advance and no
 * real waiting is involved.
 */
#include "Application+HVKitAdditions.h"
#include "Calendar+TBExtensions.h"
#include "HVEnvironment.h"
#include "HVPerformanceProfiler.h"

#include "OutputCapture.h"
#include "TestSupport.h"

#include "Platform/Foundation/Clock.h"
#include "ManualClockScope.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Installs a manual clock for the test's lifetime.
} // namespace

TEST(HVEnvironment, SystemVersionNumbers)
{
    using HVKitAdditions::detail::systemVersionFromProductVersion;
    // Major times ten, plus minor, plus a hundredth per patch level: 10.9.5 gives 100 + 9 + 0.05 =
    // 109.05. This ranks 10.10 (110) above 10.9 (109), which reading the text as a decimal number
    // would not.
    EXPECT_DOUBLE_EQ(systemVersionFromProductVersion(QStringLiteral("10.10")), 110);
    EXPECT_DOUBLE_EQ(systemVersionFromProductVersion(QStringLiteral("10.9.5")), 109.05);
    EXPECT_DOUBLE_EQ(systemVersionFromProductVersion(QStringLiteral("10.8")), 108);
    EXPECT_DOUBLE_EQ(systemVersionFromProductVersion(QStringLiteral("12")), 120);
    // Text without numbers gives 0, which sorts below every release number used here.
    EXPECT_DOUBLE_EQ(systemVersionFromProductVersion(QStringLiteral("unknown")), 0);
    // The running system's number is cached and the release tests follow from it.
    const double version = HVKitAdditions::systemVersion();
    EXPECT_EQ(HVKitAdditions::systemVersion(), version);
    // 107 stands for 10.7 by the same formula.
    EXPECT_EQ(HVKitAdditions::isOSLionOrNewer(), version >= 107);
}

TEST(HVEnvironment, VersionThresholds)
{
    // The two 1010 flags have different thresholds, and 1300.7 lies between them: it reaches the
    // first and not the second.
    const auto between = hvenvironment::osFlagsForAppKitVersion(1300.7);
    EXPECT_TRUE(between.osxAtLeastVersion_1010);
    EXPECT_FALSE(between.runningOnOSOrBetter_1010);
    EXPECT_TRUE(between.runningOnOSOrBetter_109);
    const auto at1265 = hvenvironment::osFlagsForAppKitVersion(1265.9);
    EXPECT_TRUE(at1265.runningOnOSOrBetter_109);
    EXPECT_FALSE(at1265.osxAtLeastVersion_1010);
    // The toolkit stand-in is newer than every threshold.
    EXPECT_TRUE(HVIsRunningOnOSOrBetter_109());
    EXPECT_TRUE(HVIsRunningOnOSOrBetter_1010());
    EXPECT_TRUE(HVIsOSXAtLeastVersion_1010());
}

TEST(HVEnvironment, EntitlementsFromList)
{
    // The two entitlements differ in shape: maps holds a boolean, while the services entry holds a
    // list of names that includes CloudKit.
    const QVariantMap list{{hvenvironment::MapsEntitlementKey, true},
                           {hvenvironment::ICloudServicesEntitlementKey, QStringList{QStringLiteral("CloudDocuments"),
                                                                                    QStringLiteral("CloudKit")}}};
    const auto flags = hvenvironment::entitlementFlagsFromList(list);
    EXPECT_TRUE(flags.maps);
    EXPECT_TRUE(flags.cloudKit);
    // The key being present is not enough; its value has to be true.
    const auto none = hvenvironment::entitlementFlagsFromList(QVariantMap{{hvenvironment::MapsEntitlementKey, false}});
    EXPECT_FALSE(none.maps);
    EXPECT_FALSE(none.cloudKit);
    // An invalid variant stands for having no list and leaves the flag off.
    EXPECT_FALSE(hvenvironment::entitlementFlagsFromList(QVariant()).maps);
    // No entitlements list ships with the tests: both kinds and any other answer NO.
    EXPECT_FALSE(HVIsEntitlementExisting(HVEntitlementMaps));
    EXPECT_FALSE(HVIsEntitlementExisting(HVEntitlementCloudKit));
    EXPECT_FALSE(HVIsEntitlementExisting(7));
}

TEST(HVEnvironment, ProfilerCountsRunningSpansOnly)
{
    ManualClockScope time;
    auto profiler = HVPerformanceProfiler::profiler();
    EXPECT_FALSE(profiler->suspended());
    time.advanceSeconds(2);
    profiler->suspend();
    time.advanceSeconds(5);
    // The 2 seconds before suspend() count, the 5 after it do not.
    EXPECT_NEAR(profiler->elapsed(), 2, 1e-6);
    // Suspending twice must neither add time nor need a second resume(), as the 3 seconds below
    // confirm.
    profiler->suspend();
    EXPECT_NEAR(profiler->elapsed(), 2, 1e-6);
    profiler->resume();
    time.advanceSeconds(1);
    EXPECT_NEAR(profiler->elapsed(), 3, 1e-6);

    auto suspended = HVPerformanceProfiler::profilerWithSuspended(true);
    time.advanceSeconds(4);
    EXPECT_NEAR(suspended->elapsed(), 0, 1e-6);
    suspended->resume();
    time.advanceSeconds(0.5);
    EXPECT_NEAR(suspended->elapsed(), 0.5, 1e-6);
}

TEST(HVEnvironment, StartupTimeIsLoggedAfterTwoTurnsOfTheMainQueue)
{
    ManualClockScope time;
    // Taken before the clock advances, so that the 1.5 seconds lie between the start and the
    // validation.
    const double start = HVInitializeStartupTime();
    EXPECT_EQ(hvenvironment::startupTime(), start);
    time.advanceSeconds(1.5);
    OutputCapture capture;
    HVValidateStartupTime();
    // The line is written from the main queue, so the loop must turn before it appears. The
    // capture is polled while it stays open.
    EXPECT_TRUE(moraveltest::runMainLoopUntil(
        [&] { return capture.standardErrorSoFar().contains("Launched in 1.500000 sec"); }))
        << capture.standardError().constData();
}

TEST(HVEnvironment, GMTCalendarIsSharedGregorianAtZeroOffset)
{
    const auto &calendar = TBExtensions::GMTCalendar();
    // Compares addresses, so an equal copy would not pass.
    EXPECT_EQ(&calendar, &TBExtensions::GMTCalendar());
    EXPECT_TRUE(calendar.calendar.isGregorian());
    EXPECT_EQ(calendar.timeZone.offsetFromUtc(QDateTime::currentDateTimeUtc()), 0);
}
