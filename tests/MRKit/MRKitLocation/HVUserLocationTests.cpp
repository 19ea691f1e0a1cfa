#include "HVUserLocation.h"

#include "CLLocation+CLLocationAdditions.h"
#include "GeoLocationCoordinate2D.h"
#include "HVTaskQueue.h"
#include "HVUserDefaults.h"

#include "ManualClockScope.h"
#include "OutputCapture.h"
#include "TestSupport.h"
#include "UserDefaultScope.h"

#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Dispatch/DispatchTimerThread.h"
#include "Platform/Foundation/Exception.h"
#include "ScriptedLocationSource.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <limits>

// Named after the file: unity builds put several test files into one translation unit.
namespace HVUserLocationTests {

using moraveltest::runMainLoopFor;
using moraveltest::runMainLoopUntil;
using platform::LocationManager;
using platform::ScriptedLocationSource;

// Zurich as the time-zone table lists it.
constexpr double ZurichLatitude = 47.383333;
constexpr double ZurichLongitude = 8.533333;

CLLocation fixAt(double latitude, double longitude, double accuracy, double ageSeconds = 0)
{
    return CLLocation({latitude, longitude}, 0, accuracy, 0, platform::Date::now().addingTimeInterval(-ageSeconds));
}

// What one best-location request reported.
struct RequestLog
{
    QList<CLLocation> updates;
    int completions = 0;
    std::optional<CLLocation> final;
    // Sets the stop flag at this update (1-based); 0: never.
    int stopAtUpdate = 0;
};

// A completion that comes on a later pass of the main loop (the answer of a source that refuses)
// is waited for; one due at a deadline has come by the end of advance().
int completionsOnceDue(const RequestLog &log)
{
    runMainLoopUntil([&log] { return log.completions > 0; });
    return log.completions;
}

// A service of its own with no saved coordinate, the IP-address lookup off (as shipped), a
// manual clock, and the test's time zone.
class HVUserLocationTest : public ::testing::Test
{
protected:
    static void setTimeZone(const char *zone)
    {
        setenv("TZ", zone, 1);
        tzset();
    }

    // A scripted device that grants access at the next pass of the main queue.
    std::shared_ptr<ScriptedLocationSource> installSource(const QList<ScriptedLocationSource::Step> &steps = {})
    {
        auto source = std::make_shared<ScriptedLocationSource>();
        source->setScript(steps);
        LocationManager::setSource(source);
        return source;
    }

    void request(RequestLog &log, double accuracy = 600, double timeout = 20)
    {
        service->bestUserLocationWithAccuracy(
            accuracy, timeout,
            [&log](const CLLocation &location, bool *stop) {
                log.updates.append(location);
                if (log.stopAtUpdate == log.updates.size())
                    *stop = true;
            },
            [&log](const std::optional<CLLocation> &location) {
                ++log.completions;
                log.final = location;
            });
    }

    // Moves the clock in steps of the main task queue's tick; after each, what became due has run.
    void advance(double seconds)
    {
        constexpr std::int64_t tick = 100'000'000;
        for (std::int64_t left = std::llround(seconds * 1e9); left > 0; left -= tick) {
            clock.clock->advanceNanoseconds(std::min(tick, left));
            settle();
        }
        settle();
    }

    // Delayed dispatch (a request's ticks and deadline, the scripted source's fixes) is handed
    // to the main queue by the dispatch timer thread, however late that thread gets to run on a
    // busy machine. A marker due now on the wall clock is handed over after every deadline due by
    // now on either clock (the thread takes the monotonic ones first, each clock's by time and
    // then by the order they were set), and the main queue runs its blocks in the order they
    // came: once the marker's block has run, theirs have. The passes after it run what they
    // posted in turn, and the run loop's delayed calls, which the clock's advance posts.
    void settle()
    {
        const auto handedOver = std::make_shared<std::atomic<bool>>(false);
        platform::DispatchTimerThread::shared().schedule(
            platform::DispatchTime::fromNanoseconds(clock.clock->wallNanoseconds(), true), [handedOver] {
                platform::DispatchQueue::main()->async([handedOver] { handedOver->store(true); });
            });
        ASSERT_TRUE(runMainLoopUntil([&handedOver] { return handedOver->load(); }));
        runMainLoopFor(0);
    }

    static QString savedText()
    {
        return platform::UserDefaults::standard().stringForKey(HVUserLocation::GeoLocationCoordinateKey);
    }

    static void saveCoordinate(const QString &text, double accuracy, platform::Date timestamp)
    {
        platform::UserDefaults::standard().setString(text, HVUserLocation::GeoLocationCoordinateKey);
        platform::UserDefaults::standard().setDouble(accuracy, HVUserLocation::GeoLocationAccuracyKey);
        HVUserDefaults::standardUserDefaults()->setDate(timestamp, HVUserLocation::GeoLocationTimestampKey);
    }

    // What earlier tests left on the main task queue runs first, on the system clock (its timer
    // would otherwise wait for a time the manual clock never reaches), and before the saved
    // location's keys are cleared: an earlier service's deferred save would otherwise land in them.
    struct DrainedTaskQueue
    {
        DrainedTaskQueue() { HVTaskQueue::defaultMainQueue()->waitAllTasksDone(); }
    } drainedTaskQueue;
    UserDefaultScope savedCoordinate{HVUserLocation::GeoLocationCoordinateKey, QVariant()};
    UserDefaultScope savedAccuracy{HVUserLocation::GeoLocationAccuracyKey, QVariant()};
    UserDefaultScope savedTimestamp{HVUserLocation::GeoLocationTimestampKey, QVariant()};
    UserDefaultScope trackingAccuracy{HVUserLocation::TrackingAccuracyKey, QVariant()};
    UserDefaultScope ipLookup{HVUserLocation::IPLookupEnabledKey, QVariant()};
    ManualClockScope clock;
    std::shared_ptr<HVUserLocation> service = std::make_shared<HVUserLocation>();
};

// ---- Candidates ----

TEST_F(HVUserLocationTest, CandidatesAreTakenByTheRankOfTheirSourceAndTheirAccuracy)
{
    const struct
    {
        const char *name;
        std::uint64_t currentSource;
        double currentAccuracy;
        std::uint64_t candidateSource;
        double candidateAccuracy;
        bool taken;
    } cases[] = {
        {"less trusted, same accuracy", HVUserLocationSourceTimeZone, 600000, HVUserLocationSourceSaved, 600000, false},
        {"less trusted, worse accuracy", HVUserLocationSourceIPAddress, 40000, HVUserLocationSourceTimeZone, 600000, false},
        {"less trusted, better accuracy", HVUserLocationSourceTimeZone, 600000, HVUserLocationSourceSaved, 50, true},
        {"same source, worse accuracy", HVUserLocationSourceIPAddress, 40000, HVUserLocationSourceIPAddress, 90000, true},
        {"more trusted, worse accuracy", HVUserLocationSourceIPAddress, 40000, HVUserLocationSourceDevice, 500000, true},
    };
    for (const auto &c : cases) {
        const auto userLocation = std::make_shared<HVUserLocation>();
        ASSERT_TRUE(userLocation->updateLocationWithCandidateLocation(fixAt(46.95, 7.45, c.currentAccuracy), c.currentSource));
        EXPECT_EQ(userLocation->updateLocationWithCandidateLocation(fixAt(46.0, 7.0, c.candidateAccuracy), c.candidateSource),
                  c.taken)
            << c.name;
        EXPECT_EQ(userLocation->locationSource(), c.taken ? c.candidateSource : c.currentSource) << c.name;
        EXPECT_EQ(userLocation->location()->coordinate().latitude, c.taken ? 46.0 : 46.95) << c.name;
    }

    // Nothing, and the location it has (within 3 m of accuracy), are refused even from the device.
    EXPECT_FALSE(service->updateLocationWithCandidateLocation(std::nullopt, HVUserLocationSourceDevice));
    EXPECT_EQ(service->locationSource(), HVUserLocationSourceNone);
    ASSERT_TRUE(service->updateLocationWithCandidateLocation(fixAt(46.95, 7.45, 100), HVUserLocationSourceSaved));
    EXPECT_FALSE(service->updateLocationWithCandidateLocation(fixAt(46.95, 7.45, 102), HVUserLocationSourceDevice));
    EXPECT_EQ(service->locationSource(), HVUserLocationSourceSaved);
}

TEST_F(HVUserLocationTest, ALocationNeedsAnUpdateWhenMissingCoarseOrADayOld)
{
    EXPECT_TRUE(service->locationNeedsUpdateForAccuracy(600));
    const struct
    {
        double accuracy;
        double age;
        double asked;
        bool needsUpdate;
    } cases[] = {
        {50, 0, 600, false},
        {700, 0, 600, true},
        {50, 86400 + 60, 600, true},
        {50, 86400 - 60, 600, false},
        // The best accuracy is met by every location, an accuracy of 0 means 70 m.
        {600000, 0, platform::LocationAccuracyBest, false},
        {60, 0, 0, false},
        {80, 0, 0, true},
    };
    for (const auto &c : cases) {
        const auto userLocation = std::make_shared<HVUserLocation>();
        userLocation->setLocation(fixAt(46.95, 7.45, c.accuracy, c.age));
        EXPECT_EQ(userLocation->locationNeedsUpdateForAccuracy(c.asked), c.needsUpdate)
            << c.accuracy << " m, " << c.age << " s old, asked " << c.asked;
    }
    EXPECT_TRUE(HVUserLocation::isAccuracyValidForLocation(fixAt(46.95, 7.45, 70)));
    EXPECT_FALSE(HVUserLocation::isAccuracyValidForLocation(fixAt(46.95, 7.45, 71)));
    EXPECT_FALSE(HVUserLocation::isAccuracyValidForLocation(fixAt(46.95, 7.45, -1)));
    EXPECT_FALSE(HVUserLocation::isAccuracyValidForLocation(std::nullopt));
}

// ---- The best-location request ----

TEST_F(HVUserLocationTest, AnAccurateSavedFixIsReportedOnceAndCompletesAtTheFirstTick)
{
    const auto source = installSource();
    setTimeZone("Europe/Zurich");
    saveCoordinate(QStringLiteral("46.948000, 7.447400"), 50, platform::Date::now());
    RequestLog log;
    request(log);
    // The first tick runs within the call: the saved location, good enough, ends the request.
    ASSERT_EQ(log.updates.size(), 1);
    EXPECT_DOUBLE_EQ(log.updates.first().coordinate().latitude, 46.948);
    EXPECT_DOUBLE_EQ(log.updates.first().coordinate().longitude, 7.4474);
    EXPECT_EQ(log.updates.first().horizontalAccuracy(), 50);
    EXPECT_EQ(completionsOnceDue(log), 1);
    ASSERT_TRUE(log.final.has_value());
    EXPECT_DOUBLE_EQ(log.final->coordinate().latitude, 46.948);
    // The time zone was not asked: the location is still the saved one.
    EXPECT_EQ(service->locationSource(), HVUserLocationSourceSaved);
    EXPECT_EQ(service->locationManagerUpdateStack(), 0);
    // Nothing more comes, neither at the ticks nor at the deadline.
    advance(20);
    advance(20);
    EXPECT_EQ(log.updates.size(), 1);
    EXPECT_EQ(completionsOnceDue(log), 1);
    EXPECT_FALSE(source->isUpdating());
}

TEST_F(HVUserLocationTest, WithoutLocationServicesTheTimeZoneCityEndsTheRequestAtTwiceItsTimeout)
{
    setTimeZone("Europe/Zurich");
    RequestLog log;
    request(log, 600, 20);
    EXPECT_FALSE(LocationManager::locationServicesEnabled());
    ASSERT_EQ(log.updates.size(), 1);
    EXPECT_NEAR(log.updates.first().coordinate().latitude, ZurichLatitude, 1e-6);
    EXPECT_NEAR(log.updates.first().coordinate().longitude, ZurichLongitude, 1e-6);
    EXPECT_EQ(log.updates.first().horizontalAccuracy(), HVUserLocation::TimeZoneAccuracy);
    EXPECT_EQ(service->locationSource(), HVUserLocationSourceTimeZone);
    // 600 km never meets 600 m: the request waits for better until its deadline.
    advance(39);
    EXPECT_EQ(log.completions, 0);
    EXPECT_EQ(service->locationManagerUpdateStack(), 1);
    advance(1);
    EXPECT_EQ(completionsOnceDue(log), 1);
    ASSERT_TRUE(log.final.has_value());
    EXPECT_NEAR(log.final->coordinate().latitude, ZurichLatitude, 1e-6);
    EXPECT_EQ(log.updates.size(), 1);
    EXPECT_EQ(service->locationManagerUpdateStack(), 0);
}

TEST_F(HVUserLocationTest, WithNothingKnownTheRequestEndsWithoutALocation)
{
    installSource();
    RequestLog log;
    request(log, 600, 5);
    advance(5);
    EXPECT_EQ(log.completions, 0);
    advance(5);
    EXPECT_EQ(completionsOnceDue(log), 1);
    EXPECT_FALSE(log.final.has_value());
    EXPECT_TRUE(log.updates.isEmpty());
}

// Nothing known and nothing left that could answer: without a location service the request
// ends at once, and a service that refuses while the request waits ends it then; the clock does
// not have to reach the deadline.
TEST_F(HVUserLocationTest, WithNothingKnownAndNoServiceThatCouldAnswerTheRequestEndsAtOnce)
{
    setTimeZone("UTC");
    RequestLog withoutService;
    request(withoutService, 600, 20);
    EXPECT_FALSE(LocationManager::locationServicesEnabled());
    EXPECT_EQ(completionsOnceDue(withoutService), 1);
    EXPECT_FALSE(withoutService.final.has_value());
    EXPECT_TRUE(withoutService.updates.isEmpty());
    EXPECT_EQ(service->locationManagerUpdateStack(), 0);

    installSource();
    RequestLog refused;
    request(refused, 600, 20);
    ASSERT_TRUE(runMainLoopUntil([] { return LocationManager::authorizationStatus() == LocationManager::Authorized; }));
    EXPECT_EQ(refused.completions, 0);
    LocationManager::setAuthorizationStatus(LocationManager::Denied);
    EXPECT_EQ(completionsOnceDue(refused), 1);
    EXPECT_FALSE(refused.final.has_value());
    EXPECT_EQ(service->locationManagerUpdateStack(), 0);
}

TEST_F(HVUserLocationTest, ARequestWithoutATimeoutEndsRightAfterItsFirstSteps)
{
    installSource();
    setTimeZone("Europe/Zurich");
    for (const double timeout : {0.0, -5.0, std::numeric_limits<double>::quiet_NaN()}) {
        RequestLog log;
        request(log, 600, timeout);
        EXPECT_EQ(log.completions, 0) << timeout;
        runMainLoopFor(20);
        EXPECT_EQ(completionsOnceDue(log), 1) << timeout;
        EXPECT_NEAR(log.final->coordinate().latitude, ZurichLatitude, 1e-6) << timeout;
    }
    EXPECT_EQ(service->locationManagerUpdateStack(), 0);
}

TEST_F(HVUserLocationTest, ADeviceFixIsReportedAtTheNextTickEndsTheRequestAndIsSaved)
{
    const auto source = installSource({{3, fixAt(46.951, 7.4391, 30), {}}});
    setTimeZone("Europe/Zurich");
    RequestLog log;
    request(log, 600, 20);
    ASSERT_EQ(log.updates.size(), 1);
    EXPECT_EQ(log.updates.first().horizontalAccuracy(), HVUserLocation::TimeZoneAccuracy);
    advance(0);
    EXPECT_TRUE(source->isUpdating());
    EXPECT_EQ(source->desiredAccuracy(), platform::LocationAccuracyNearestTenMeters);

    advance(3);
    EXPECT_EQ(service->locationSource(), HVUserLocationSourceDevice);
    // Reported at the tick, not when it came.
    EXPECT_EQ(log.updates.size(), 1);
    // The save waits 0.1 s on the main task queue, whose timer turns on the run loop.
    advance(0.2);
    EXPECT_TRUE(runMainLoopUntil([] { return savedText() == QStringLiteral("46.951000, 7.439100"); })) << savedText().toStdString();
    EXPECT_EQ(platform::UserDefaults::standard().doubleForKey(HVUserLocation::GeoLocationAccuracyKey), 30);

    advance(17);
    ASSERT_EQ(log.updates.size(), 2);
    EXPECT_DOUBLE_EQ(log.updates.last().coordinate().latitude, 46.951);
    EXPECT_EQ(completionsOnceDue(log), 1);
    EXPECT_DOUBLE_EQ(log.final->coordinate().latitude, 46.951);
    EXPECT_FALSE(source->isUpdating());
    EXPECT_EQ(service->locationManager()->desiredAccuracy(), platform::LocationAccuracyThreeKilometers);
}

TEST_F(HVUserLocationTest, AnAccurateLocationDuringTheFirstStepsIsReportedAndTheFirstTickCompletes)
{
    installSource();
    setTimeZone("Europe/Zurich");
    RequestLog log;
    // Any location meets the best accuracy, the time zone's too; the first tick ends the request.
    request(log, platform::LocationAccuracyBest, 20);
    EXPECT_EQ(log.updates.size(), 1);
    EXPECT_EQ(completionsOnceDue(log), 1);
}

TEST_F(HVUserLocationTest, TheStopFlagOfTheUpdateBlockCompletesInTheSameCheck)
{
    setTimeZone("Europe/Zurich");
    RequestLog log;
    log.stopAtUpdate = 1;
    request(log, 600, 20);
    EXPECT_EQ(log.updates.size(), 1);
    EXPECT_EQ(completionsOnceDue(log), 1);
    EXPECT_NEAR(log.final->coordinate().latitude, ZurichLatitude, 1e-6);
    EXPECT_EQ(service->locationManagerUpdateStack(), 0);
}

TEST_F(HVUserLocationTest, CancellingEndsTheRequestAtTheNextCheckWithoutAnotherUpdate)
{
    installSource({{3, fixAt(46.951, 7.4391, 900), {}}});
    setTimeZone("Europe/Zurich");
    RequestLog log;
    request(log, 600, 20);
    ASSERT_EQ(log.updates.size(), 1);
    service->setCancelBestUserLocation(true);
    advance(3);
    EXPECT_EQ(log.completions, 0);
    advance(17);
    EXPECT_EQ(completionsOnceDue(log), 1);
    EXPECT_EQ(log.updates.size(), 1);
    ASSERT_TRUE(log.final.has_value());
    EXPECT_DOUBLE_EQ(log.final->coordinate().latitude, 46.951);
    // The next request clears the flag.
    RequestLog next;
    request(next, platform::LocationAccuracyBest, 20);
    EXPECT_FALSE(service->cancelBestUserLocation());
    EXPECT_EQ(completionsOnceDue(next), 1);
    EXPECT_EQ(next.updates.size(), 1);
}

TEST_F(HVUserLocationTest, PlacesThatAreNoPlaceAreNeverReportedNorComplete)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct
    {
        const char *name;
        double latitude;
        double longitude;
    } cases[] = {{"(0, 0)", 0, 0}, {"the missing coordinate", -188, -366}, {"off the globe", 95, 8}, {"NaN", nan, 8}};
    for (const auto &c : cases) {
        const auto userLocation = std::make_shared<HVUserLocation>();
        installSource({{0, fixAt(c.latitude, c.longitude, 10), {}}});
        RequestLog log;
        userLocation->bestUserLocationWithAccuracy(
            600, 5, [&log](const CLLocation &location, bool *) { log.updates.append(location); },
            [&log](const std::optional<CLLocation> &location) {
                ++log.completions;
                log.final = location;
            });
        advance(1);
        // The device's fix is the location now, but no place to show.
        EXPECT_EQ(userLocation->locationSource(), HVUserLocationSourceDevice) << c.name;
        advance(5);
        EXPECT_TRUE(log.updates.isEmpty()) << c.name;
        EXPECT_EQ(log.completions, 0) << c.name;
        advance(5);
        EXPECT_EQ(completionsOnceDue(log), 1) << c.name;
        EXPECT_FALSE(log.final.has_value()) << c.name;
    }
}

TEST_F(HVUserLocationTest, TheManagersOwnLocationReplacesASavedOneWhateverItsAccuracy)
{
    const auto source = installSource({{0, fixAt(46.951, 7.4391, 900), {}}});
    // The manager runs (tracking) and holds a coarse fix.
    service->startUpdatingLocationManagerLocation();
    advance(1);
    ASSERT_TRUE(service->locationManager()->location().has_value());
    // A better saved coordinate is offered first, then the manager's fix takes its place.
    saveCoordinate(QStringLiteral("46.948000, 7.447400"), 50, platform::Date::now());
    RequestLog log;
    request(log, 600, 20);
    EXPECT_EQ(service->locationSource(), HVUserLocationSourceDevice);
    ASSERT_EQ(log.updates.size(), 2);
    EXPECT_EQ(log.updates.at(0).horizontalAccuracy(), 50);
    EXPECT_EQ(log.updates.at(1).horizontalAccuracy(), 900);
    EXPECT_EQ(log.completions, 0);
    service->stopUpdatingLocationManagerLocation();
}

TEST_F(HVUserLocationTest, TwoRequestsEachGiveBackTheirOwnLevelOfUpdates)
{
    const auto source = installSource();
    RequestLog first;
    RequestLog second;
    request(first, 600, 5);
    request(second, 600, 10);
    EXPECT_EQ(service->locationManagerUpdateStack(), 2);
    advance(10);
    EXPECT_EQ(completionsOnceDue(first), 1);
    EXPECT_EQ(second.completions, 0);
    EXPECT_EQ(service->locationManagerUpdateStack(), 1);
    EXPECT_TRUE(source->isUpdating());
    advance(10);
    EXPECT_EQ(completionsOnceDue(second), 1);
    EXPECT_EQ(service->locationManagerUpdateStack(), 0);
    EXPECT_FALSE(source->isUpdating());
    EXPECT_EQ(service->locationManager()->desiredAccuracy(), platform::LocationAccuracyThreeKilometers);
}

TEST_F(HVUserLocationTest, ADeviceFixOlderThanADayIsTakenStampedNow)
{
    service->ensureLocationManager();
    const CLLocation old({46.951, 7.4391}, 540, 25, 10, platform::Date::now().addingTimeInterval(-3 * 86400));
    service->didUpdateLocations(service->locationManager(), {old});
    ASSERT_TRUE(service->location().has_value());
    EXPECT_EQ(service->locationSource(), HVUserLocationSourceDevice);
    EXPECT_LT(std::fabs(service->location()->timestamp()->timeIntervalSinceNow()), 1);
    EXPECT_EQ(service->location()->horizontalAccuracy(), 25);
    EXPECT_EQ(service->location()->altitude(), 0);
    EXPECT_EQ(service->location()->verticalAccuracy(), 0);

    const CLLocation fresh({46.952, 7.4391}, 540, 25, 10, platform::Date::now().addingTimeInterval(-60));
    service->didUpdateLocations(service->locationManager(), {fresh});
    EXPECT_EQ(service->location()->altitude(), 540);
}

// ---- The saved coordinate ----

TEST_F(HVUserLocationTest, TheLastCoordinateIsSavedAsLatitudeCommaLongitudeAndReadBack)
{
    const platform::Date taken = platform::Date::now().addingTimeInterval(-3600);
    service->setLocation(CLLocation({47.3769, 8.5417}, 400, 35, 10, taken));
    service->saveLastCoordinate();
    EXPECT_EQ(platform::UserDefaults::standard().stringForKey(HVUserLocation::GeoLocationCoordinateKey),
              QStringLiteral("47.376900, 8.541700"));

    const auto restored = std::make_shared<HVUserLocation>();
    const std::optional<CLLocation> location = restored->lastKnownLocation();
    ASSERT_TRUE(location.has_value());
    EXPECT_DOUBLE_EQ(location->coordinate().latitude, 47.3769);
    EXPECT_DOUBLE_EQ(location->coordinate().longitude, 8.5417);
    EXPECT_EQ(location->horizontalAccuracy(), 35);
    EXPECT_EQ(location->altitude(), 0);
    EXPECT_NEAR(location->timestamp()->timeIntervalSinceDate(taken), 0, 0.01);
    EXPECT_EQ(restored->locationSource(), HVUserLocationSourceSaved);

    // Without a location the keys go.
    service->setLocation(std::nullopt);
    service->saveLastCoordinate();
    EXPECT_FALSE(platform::UserDefaults::standard().objectForKey(HVUserLocation::GeoLocationCoordinateKey).isValid());
    EXPECT_FALSE(platform::UserDefaults::standard().objectForKey(HVUserLocation::GeoLocationAccuracyKey).isValid());
    EXPECT_FALSE(platform::UserDefaults::standard().objectForKey(HVUserLocation::GeoLocationTimestampKey).isValid());
}

TEST_F(HVUserLocationTest, OnlyTheSavedFormIsRead)
{
    for (const QString &text : {QStringLiteral(""), QStringLiteral("47.3769"), QStringLiteral("47.3769; 8.5417"),
                                QStringLiteral("north, east"), QStringLiteral("47.3769, 8.5417, 400"),
                                QStringLiteral("0.000000, 0.000000"), QStringLiteral("120.0, 8.5")}) {
        platform::UserDefaults::standard().setString(text, HVUserLocation::GeoLocationCoordinateKey);
        const auto userLocation = std::make_shared<HVUserLocation>();
        userLocation->restoreLastCoordinate();
        EXPECT_FALSE(userLocation->location().has_value()) << text.toStdString();
    }
    // Without accuracy and time the location is 0 m accurate and taken now.
    platform::UserDefaults::standard().setString(QStringLiteral("-33.9, 18.4"), HVUserLocation::GeoLocationCoordinateKey);
    service->restoreLastCoordinate();
    ASSERT_TRUE(service->location().has_value());
    EXPECT_EQ(service->location()->horizontalAccuracy(), 0);
    EXPECT_LT(std::fabs(service->location()->timestamp()->timeIntervalSinceNow()), 1);
}

TEST_F(HVUserLocationTest, SavesRequestedTogetherFoldIntoOne)
{
    service->setLocation(fixAt(47.3769, 8.5417, 35));
    service->delayedSaveLastCoordinate();
    service->setLocation(fixAt(46.948, 7.4474, 35));
    service->delayedSaveLastCoordinate();
    EXPECT_FALSE(platform::UserDefaults::standard().objectForKey(HVUserLocation::GeoLocationCoordinateKey).isValid());
    advance(0.2);
    EXPECT_TRUE(runMainLoopUntil([] { return !savedText().isEmpty(); }));
    EXPECT_EQ(savedText(), QStringLiteral("46.948000, 7.447400"));
}

// ---- The location manager and tracking ----

TEST_F(HVUserLocationTest, TheTrackingAccuracyIsTenMetresUntilSetAndReachesTheRunningManager)
{
    const auto source = installSource();
    EXPECT_EQ(service->trackingAccuracy(), 10);
    service->startUpdatingLocationManagerLocation();
    advance(0);
    EXPECT_EQ(service->locationManager()->desiredAccuracy(), 10);
    service->setTrackingAccuracy(50);
    EXPECT_EQ(service->trackingAccuracy(), 50);
    EXPECT_EQ(platform::UserDefaults::standard().doubleForKey(HVUserLocation::TrackingAccuracyKey), 50);
    EXPECT_EQ(service->locationManager()->desiredAccuracy(), 50);
    EXPECT_EQ(source->desiredAccuracy(), 50);
    service->stopUpdatingLocationManagerLocation();
    // Stopped, the manager keeps the accuracy of its last stop.
    service->setTrackingAccuracy(20);
    EXPECT_EQ(service->locationManager()->desiredAccuracy(), platform::LocationAccuracyThreeKilometers);
}

TEST_F(HVUserLocationTest, TrackingHoldsTheUpdatesFromItsFirstRequestUntilTheLastStop)
{
    const auto source = installSource();
    service->startTracking();
    service->startTracking();
    EXPECT_EQ(service->trackLocationStack(), 2);
    EXPECT_TRUE(service->isTracking());
    // One request (5 s time-out, so at the latest 10 s), then the held level.
    EXPECT_EQ(service->locationManagerUpdateStack(), 1);
    advance(10);
    EXPECT_EQ(service->locationManagerUpdateStack(), 1);
    EXPECT_TRUE(source->isUpdating());
    service->stopTracking();
    EXPECT_TRUE(source->isUpdating());
    service->stopTracking();
    EXPECT_FALSE(service->isTracking());
    EXPECT_EQ(service->locationManagerUpdateStack(), 0);
    EXPECT_FALSE(source->isUpdating());

    // A stop without a start is reported, and the count stays at 0.
    OutputCapture capture;
    service->stopTracking();
    const QByteArray written = capture.standardError();
    EXPECT_TRUE(written.contains("self.trackLocationStack > 0 (0 > 0)")) << written.toStdString();
    EXPECT_EQ(service->trackLocationStack(), 0);
    EXPECT_FALSE(service->isTracking());
}

TEST_F(HVUserLocationTest, TrackingStoppedBeforeItsFirstRequestEndedHoldsNothing)
{
    const auto source = installSource();
    service->startTracking();
    // The request holds the device's updates once access is granted, on a pass of the main loop.
    ASSERT_TRUE(runMainLoopUntil([&] { return service->locationManagerUpdateStack() == 1; }));
    service->stopTracking();
    advance(10);
    EXPECT_EQ(service->locationManagerUpdateStack(), 0);
    EXPECT_FALSE(source->isUpdating());
}

TEST_F(HVUserLocationTest, DisposingDropsTheLocationAndOneLevelOfUpdates)
{
    const auto source = installSource();
    service->setLocation(fixAt(47.3769, 8.5417, 35));
    service->startUpdatingLocationManagerLocation();
    advance(0);
    EXPECT_TRUE(source->isUpdating());
    service->startUpdatingLocationManagerLocation();
    service->dispose();
    EXPECT_FALSE(service->location().has_value());
    EXPECT_EQ(service->locationManagerUpdateStack(), 1);
    EXPECT_TRUE(service->isDisposed());
    service->dispose();
    EXPECT_EQ(service->locationManagerUpdateStack(), 1);
    EXPECT_TRUE(source->isUpdating());
}

// ---- Authorisation ----

struct TaskLog
{
    QStringList calls;
    HVUserLocation::AuthorizationTask task(const QString &name)
    {
        return [this, name](const platform::Error &error) {
            calls.append(name + (error ? QStringLiteral(": ") + error.localizedDescription() : QString()));
        };
    }
};

const QString Refused = QStringLiteral(": Cannot access location services");

TEST_F(HVUserLocationTest, AuthorisedTasksRunAtOnceAndQueuedOnesWhenTheSourceGrantsAccess)
{
    const auto source = installSource();
    source->setAuthorizationAnswer(LocationManager::Authorized, 2);
    TaskLog log;
    service->performWhenAuthorized(log.task(QStringLiteral("first")));
    service->performWhenAuthorized(log.task(QStringLiteral("second")));
    EXPECT_EQ(source->authorizationRequestCount(), 1);
    advance(1);
    EXPECT_TRUE(log.calls.isEmpty());
    advance(1);
    ASSERT_EQ(log.calls, QStringList({QStringLiteral("first"), QStringLiteral("second")}));
    service->performWhenAuthorized(log.task(QStringLiteral("third")));
    EXPECT_EQ(log.calls.last(), QStringLiteral("third"));
}

TEST_F(HVUserLocationTest, WhileUndeterminedTasksWait)
{
    const auto source = installSource();
    source->setAuthorizationAnswer(LocationManager::NotDetermined);
    TaskLog log;
    service->performWhenAuthorized(log.task(QStringLiteral("waiting")));
    advance(60);
    EXPECT_TRUE(log.calls.isEmpty());
    // A later answer reaches it, with the error for a refusal.
    LocationManager::setAuthorizationStatus(LocationManager::Restricted);
    ASSERT_TRUE(runMainLoopUntil([&] { return !log.calls.isEmpty(); }));
    EXPECT_EQ(log.calls, QStringList({QStringLiteral("waiting") + Refused}));
}

TEST_F(HVUserLocationTest, RestrictedOrDeniedTasksGetTheErrorNotSilence)
{
    // No source: restricted, at once.
    TaskLog restricted;
    service->ensureLocationManager();
    service->performWhenAuthorized(restricted.task(QStringLiteral("restricted")));
    EXPECT_EQ(restricted.calls, QStringList({QStringLiteral("restricted") + Refused}));

    // Denied: the first request of the service asks again and hears the refusal from the next
    // pass of the main queue; later ones hear it at once.
    LocationManager::setAuthorizationStatus(LocationManager::Denied);
    const auto userLocation = std::make_shared<HVUserLocation>();
    TaskLog denied;
    userLocation->performWhenAuthorized(denied.task(QStringLiteral("first")));
    EXPECT_TRUE(denied.calls.isEmpty());
    runMainLoopFor(20);
    ASSERT_EQ(denied.calls, QStringList({QStringLiteral("first") + Refused}));
    userLocation->performWhenAuthorized(denied.task(QStringLiteral("second")));
    EXPECT_EQ(denied.calls.last(), QStringLiteral("second") + Refused);

    // The error's reason.
    platform::Error error;
    service->performWhenAuthorized([&error](const platform::Error &e) { error = e; });
    EXPECT_EQ(error.localizedFailureReason(),
              QStringLiteral("To display your current location, please make sure that location services are enabled"));
}

} // namespace HVUserLocationTests
