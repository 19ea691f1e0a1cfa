#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Location/FixedLocationSource.h"
#include "Platform/Location/LocationManager.h"
#include "Platform/Location/QtPositioningLocationSource.h"
#include "ScriptedLocationSource.h"

#include "ManualClockScope.h"
#include "TestSupport.h"
#include "UserDefaultScope.h"

#include <QGeoCoordinate>
#include <QGeoPositionInfo>

#include <gtest/gtest.h>

#include <cmath>

// Named after the file: unity builds put several test files into one translation unit.
namespace LocationManagerTests {

using moraveltest::runMainLoopFor;
using moraveltest::runMainLoopUntil;
using platform::FixedLocationSource;
using platform::Location;
using platform::LocationManager;
using platform::ScriptedLocationSource;

// What a manager told its delegate.
struct Recorder : platform::LocationManagerDelegate
{
    void didChangeAuthorizationStatus(LocationManager *, int status) override { statuses.append(status); }
    void didUpdateLocations(LocationManager *, const QList<Location> &list) override { locations.append(list); }
    void didFailWithError(LocationManager *, const platform::Error &error) override { errors.append(error); }
    QList<int> statuses;
    QList<Location> locations;
    QList<platform::Error> errors;
};

// The process without a source and with an open status, before and after each test.
class LocationManagerTest : public ::testing::Test
{
protected:
    void SetUp() override { reset(); }
    void TearDown() override { reset(); }
    static void reset()
    {
        LocationManager::setSource(nullptr);
        LocationManager::setAuthorizationStatus(LocationManager::NotDetermined);
        runMainLoopFor(5);
    }
};

Location fixAt(double latitude, double longitude, double accuracy)
{
    return Location({latitude, longitude}, 0, accuracy, -1, platform::Date::now());
}

TEST_F(LocationManagerTest, WithoutASourceTheFirstManagerSettlesOnRestricted)
{
    EXPECT_FALSE(LocationManager::locationServicesEnabled());
    Recorder recorder;
    LocationManager manager;
    manager.setDelegate(&recorder);
    EXPECT_EQ(LocationManager::authorizationStatus(), LocationManager::Restricted);
    ASSERT_TRUE(runMainLoopUntil([&] { return !recorder.statuses.isEmpty(); }));
    EXPECT_EQ(recorder.statuses, QList<int>({LocationManager::Restricted}));
    // Updating without access starts nothing and reports nothing.
    manager.startUpdatingLocation();
    runMainLoopFor(10);
    EXPECT_TRUE(recorder.locations.isEmpty());
}

TEST_F(LocationManagerTest, TheSourceIsAskedByNewManagersAndItsAnswerReachesEveryDelegate)
{
    ManualClockScope clock;
    const auto source = std::make_shared<ScriptedLocationSource>();
    source->setAuthorizationAnswer(LocationManager::Denied, 2);
    LocationManager::setSource(source);
    EXPECT_TRUE(LocationManager::locationServicesEnabled());
    EXPECT_EQ(source->authorizationRequestCount(), 0);

    Recorder first;
    Recorder second;
    LocationManager a;
    a.setDelegate(&first);
    LocationManager b;
    b.setDelegate(&second);
    // Each manager made while the status is open asks; it stays open until the source answers.
    EXPECT_EQ(source->authorizationRequestCount(), 2);
    runMainLoopFor(10);
    EXPECT_EQ(LocationManager::authorizationStatus(), LocationManager::NotDetermined);
    clock.advanceSeconds(2);
    ASSERT_TRUE(runMainLoopUntil([&] { return !first.statuses.isEmpty() && !second.statuses.isEmpty(); }));
    EXPECT_EQ(first.statuses, QList<int>({LocationManager::Denied}));
    EXPECT_EQ(second.statuses, QList<int>({LocationManager::Denied}));

    // A new source makes the status open again and is asked at once, managers being there.
    const auto other = std::make_shared<ScriptedLocationSource>();
    LocationManager::setSource(other);
    EXPECT_EQ(other->authorizationRequestCount(), 1);
    ASSERT_TRUE(runMainLoopUntil([&] { return LocationManager::authorizationStatus() == LocationManager::Authorized; }));
    ASSERT_TRUE(runMainLoopUntil([&] { return first.statuses.size() == 3; }));
    EXPECT_EQ(first.statuses, QList<int>({LocationManager::Denied, LocationManager::NotDetermined, LocationManager::Authorized}));
}

TEST_F(LocationManagerTest, TheSourceRunsWhileAManagerUpdatesAndItsFixesReachOnlyThoseThatDo)
{
    ManualClockScope clock;
    const auto source = std::make_shared<ScriptedLocationSource>();
    source->setScript({{1, fixAt(47.37, 8.54, 30), {}},
                       {2, std::nullopt, platform::Error(QStringLiteral("kCLErrorDomain"), 0)},
                       {3, fixAt(47.38, 8.55, 20), {}}});
    LocationManager::setSource(source);
    Recorder updatingRecorder;
    Recorder idleRecorder;
    LocationManager updating;
    updating.setDelegate(&updatingRecorder);
    LocationManager idle;
    idle.setDelegate(&idleRecorder);
    ASSERT_TRUE(runMainLoopUntil([] { return LocationManager::authorizationStatus() == LocationManager::Authorized; }));

    updating.setDesiredAccuracy(100);
    updating.startUpdatingLocation();
    EXPECT_EQ(source->startCount(), 1);
    EXPECT_EQ(source->desiredAccuracy(), 100);
    // The finest accuracy of the updating managers is the source's.
    idle.setDesiredAccuracy(platform::LocationAccuracyBest);
    EXPECT_EQ(source->desiredAccuracy(), 100);
    updating.setDesiredAccuracy(platform::LocationAccuracyNearestTenMeters);
    EXPECT_EQ(source->desiredAccuracy(), 10);

    clock.advanceSeconds(1);
    ASSERT_TRUE(runMainLoopUntil([&] { return updatingRecorder.locations.size() == 1; }));
    EXPECT_EQ(updating.location()->coordinate().latitude, 47.37);
    clock.advanceSeconds(1);
    ASSERT_TRUE(runMainLoopUntil([&] { return updatingRecorder.errors.size() == 1; }));
    EXPECT_EQ(updatingRecorder.errors.first().domain(), QStringLiteral("kCLErrorDomain"));
    EXPECT_TRUE(idleRecorder.locations.isEmpty());
    EXPECT_TRUE(idleRecorder.errors.isEmpty());
    EXPECT_FALSE(idle.location().has_value());

    // The last manager to stop stops the source, and what it had not played yet is dropped.
    updating.stopUpdatingLocation();
    EXPECT_EQ(source->stopCount(), 1);
    EXPECT_FALSE(source->isUpdating());
    clock.advanceSeconds(5);
    runMainLoopFor(20);
    EXPECT_EQ(updatingRecorder.locations.size(), 1);
}

TEST_F(LocationManagerTest, AManagerAskingBeforeAccessIsGrantedStartsTheSourceOnceItIs)
{
    ManualClockScope clock;
    const auto source = std::make_shared<ScriptedLocationSource>();
    source->setAuthorizationAnswer(LocationManager::Authorized, 3);
    LocationManager::setSource(source);
    LocationManager manager;
    manager.startUpdatingLocation();
    EXPECT_EQ(source->startCount(), 0);
    clock.advanceSeconds(3);
    ASSERT_TRUE(runMainLoopUntil([&] { return source->startCount() == 1; }));
    // Access withdrawn stops it.
    LocationManager::setAuthorizationStatus(LocationManager::Denied);
    EXPECT_FALSE(source->isUpdating());
}

TEST_F(LocationManagerTest, TheFixedSourceStandsAtTheCoordinateOfItsSetting)
{
    const struct
    {
        QString setting;
        bool valid;
        double latitude;
        double longitude;
    } cases[] = {
        {QStringLiteral("47.376900, 8.541700"), true, 47.3769, 8.5417},
        {QStringLiteral("-33.9,18.4"), true, -33.9, 18.4},
        {QStringLiteral(""), false, 0, 0},
        {QStringLiteral("47.3769"), false, 0, 0},
        {QStringLiteral("47.3769, 8.5417, 400"), false, 0, 0},
        {QStringLiteral("north, east"), false, 0, 0},
        {QStringLiteral("91, 8"), false, 0, 0},
    };
    for (const auto &c : cases) {
        UserDefaultScope setting(FixedLocationSource::CoordinateKey, c.setting);
        const auto coordinate = FixedLocationSource::settingCoordinate();
        ASSERT_EQ(coordinate.has_value(), c.valid) << c.setting.toStdString();
        if (!c.valid)
            continue;
        EXPECT_DOUBLE_EQ(coordinate->latitude, c.latitude);
        EXPECT_DOUBLE_EQ(coordinate->longitude, c.longitude);
    }

    UserDefaultScope setting(FixedLocationSource::CoordinateKey, QStringLiteral("47.376900, 8.541700"));
    LocationManager::setSource(std::make_shared<FixedLocationSource>());
    Recorder recorder;
    LocationManager manager;
    manager.setDelegate(&recorder);
    EXPECT_EQ(LocationManager::authorizationStatus(), LocationManager::Authorized);
    manager.startUpdatingLocation();
    ASSERT_TRUE(runMainLoopUntil([&] { return !recorder.locations.isEmpty(); }));
    const Location fix = recorder.locations.first();
    EXPECT_DOUBLE_EQ(fix.coordinate().latitude, 47.3769);
    EXPECT_DOUBLE_EQ(fix.coordinate().longitude, 8.5417);
    EXPECT_EQ(fix.horizontalAccuracy(), FixedLocationSource::HorizontalAccuracy);
    ASSERT_TRUE(fix.timestamp().has_value());
    EXPECT_LT(std::fabs(fix.timestamp()->timeIntervalSinceNow()), 60);
    // One fix per start; a manager that starts while the source runs gets it too.
    runMainLoopFor(20);
    EXPECT_EQ(recorder.locations.size(), 1);
    Recorder lateRecorder;
    LocationManager late;
    late.setDelegate(&lateRecorder);
    late.startUpdatingLocation();
    ASSERT_TRUE(runMainLoopUntil([&] { return !lateRecorder.locations.isEmpty(); }));
    EXPECT_DOUBLE_EQ(lateRecorder.locations.first().coordinate().latitude, 47.3769);
    EXPECT_EQ(recorder.locations.size(), 1);
}

TEST_F(LocationManagerTest, TheFixedSourceWithoutACoordinateRestrictsAccess)
{
    UserDefaultScope setting(FixedLocationSource::CoordinateKey, QVariant());
    LocationManager::setSource(std::make_shared<FixedLocationSource>());
    LocationManager manager;
    EXPECT_EQ(LocationManager::authorizationStatus(), LocationManager::Restricted);
    EXPECT_FALSE(LocationManager::locationServicesEnabled());
}

TEST(QtPositioningLocationSourceTest, AFixOfThePositioningServiceKeepsWhatItKnows)
{
    QGeoPositionInfo full(QGeoCoordinate(46.95, 7.45, 540), QDateTime(QDate(2024, 5, 1), QTime(12, 0), Qt::UTC));
    full.setAttribute(QGeoPositionInfo::HorizontalAccuracy, 25);
    full.setAttribute(QGeoPositionInfo::VerticalAccuracy, 8);
    const Location fix = platform::QtPositioningLocationSource::locationFromPositionInfo(full);
    EXPECT_DOUBLE_EQ(fix.coordinate().latitude, 46.95);
    EXPECT_DOUBLE_EQ(fix.coordinate().longitude, 7.45);
    EXPECT_DOUBLE_EQ(fix.altitude(), 540);
    EXPECT_DOUBLE_EQ(fix.horizontalAccuracy(), 25);
    EXPECT_DOUBLE_EQ(fix.verticalAccuracy(), 8);
    ASSERT_TRUE(fix.timestamp().has_value());
    EXPECT_EQ(fix.timestamp()->toDateTime(), full.timestamp());

    // A bare fix: no height, accuracies unknown, no time.
    const QGeoPositionInfo bare(QGeoCoordinate(46.95, 7.45), QDateTime());
    const Location partial = platform::QtPositioningLocationSource::locationFromPositionInfo(bare);
    EXPECT_EQ(partial.altitude(), 0);
    EXPECT_EQ(partial.horizontalAccuracy(), -1);
    EXPECT_EQ(partial.verticalAccuracy(), -1);
    EXPECT_FALSE(partial.timestamp().has_value());
}

// A manager kept by a static object, as the application's shared user location keeps one, is
// destroyed among the exit handlers, after the statics that making the first manager made. It
// must still find its registry and the source's state alive: a freed registry was written to
// there, and glibc stopped the program at exit for the corrupted heap. The child process starts
// afresh (so that the manager comes first) and fills freed memory with a pattern (no per-thread cache
// keeps it from that), so that a read of freed memory goes astray.
TEST(LocationManagerDeathTest, AManagerKeptToTheEndOfTheProcessLeavesItCleanly)
{
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    qputenv("GLIBC_TUNABLES", "glibc.malloc.tcache_count=0:glibc.malloc.perturb=165");
    EXPECT_EXIT(
        {
            static std::unique_ptr<LocationManager> kept;
            kept = std::make_unique<LocationManager>();
            kept->startUpdatingLocation();
            std::exit(0);
        },
        testing::ExitedWithCode(0), "");
    qunsetenv("GLIBC_TUNABLES");
    GTEST_FLAG_SET(death_test_style, style);
}

} // namespace LocationManagerTests
