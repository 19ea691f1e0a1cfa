// The weather an entry gets from the weather service, asked of a local server: the present
// conditions for an entry close to now, that day's for an older one, and errors the user asked
// for shown at most once in 20 s while background look-ups stay silent.

#include "DiaryTestSupport.h"

#include "GeoWeatherService.h"
#include "HVNetworkMonitor.h"
#include "LocalHttpServer.h"
#include "TestSupport.h"

#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Net/NetworkReachability.h"

#include <QApplication>
#include <QMessageBox>

using namespace diarytest;
using moraveltest::runMainLoopFor;
using moraveltest::runMainLoopUntil;

namespace DiaryWindowControllerWeatherTests {

const QString GeoNamesPath = QStringLiteral("/geonames/findNearByWeatherXML");
const QString ObservationPath = QStringLiteral("/wui/auto/wui/geo/WXCurrentObXML/index.xml");
const QString HistoryPath = QStringLiteral("/history/cgi-bin/findweather/getForecast");

LocalHttpServer::Route reply(int status, const QByteArray &body, const QByteArray &type = "text/xml; charset=utf-8")
{
    LocalHttpServer::Route route;
    route.status = status;
    route.body = body;
    route.headers = {{"Content-Type", type}};
    return route;
}

QByteArray geoNamesReply(const QByteArray &temperature, const QByteArray &clouds)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<geonames><observation>"
           "<observationTime>2024-06-01T08:50:00Z</observationTime><temperature>"
        + temperature + "</temperature><clouds>" + clouds
        + "</clouds><weatherCondition>n/a</weatherCondition></observation></geonames>\n";
}

QByteArray historyPage(const QByteArray &celsius)
{
    return "<html><body><table id=\"historyTable\"><tr><td><span>Mean Temperature</span></td>"
           "<td><span class=\"wx-data\"><span class=\"wx-value\">"
        + celsius + "</span>&nbsp;<span class=\"wx-unit\">&deg;C</span></span></td></tr></table></body></html>\n";
}

// The warning boxes on screen: the presented errors.
QList<QMessageBox *> shownErrors()
{
    QList<QMessageBox *> boxes;
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (auto *box = qobject_cast<QMessageBox *>(widget); box && box->isVisible())
            boxes.append(box);
    return boxes;
}

class Weather : public DiaryTest
{
protected:
    void SetUp() override
    {
        DiaryTest::SetUp();
        platform::NetworkReachability::simulate(platform::kSCNetworkReachabilityFlagsReachable);
        ASSERT_TRUE(runMainLoopUntil([] { return HVNetworkMonitor::sharedMonitor()->state() == HVNetworkMonitorStateReachable; }));
        auto &defaults = platform::UserDefaults::standard();
        defaults.setObject(server.address(QStringLiteral("/geonames")), GeoWeatherService::GeoNamesBaseAddressKey);
        defaults.setObject(server.address(QStringLiteral("/wui")), GeoWeatherService::CurrentObservationBaseAddressKey);
        defaults.setObject(server.address(QStringLiteral("/history")), GeoWeatherService::DailyHistoryBaseAddressKey);
        defaults.setObject(QStringLiteral("diarytester"), GeoWeatherService::GeoNamesAccountUserNameKey);
        DiaryWindowController::lastWeatherErrorPresentation().reset();
    }

    void TearDown() override
    {
        for (QMessageBox *box : shownErrors())
            box->close();
        auto &defaults = platform::UserDefaults::standard();
        for (const QString &key : {GeoWeatherService::GeoNamesBaseAddressKey, GeoWeatherService::CurrentObservationBaseAddressKey,
                                   GeoWeatherService::DailyHistoryBaseAddressKey, GeoWeatherService::GeoNamesAccountUserNameKey})
            defaults.removeObjectForKey(key);
        platform::NetworkReachability::endSimulation();
        DiaryWindowController::lastWeatherErrorPresentation().reset();
        DiaryTest::TearDown();
    }

    // A workout of 30 minutes from the date along a line near the latitude. Each look-up goes to
    // a place of its own, in this run and in a repeated one: the download manager remembers
    // addresses that failed and answers them without asking the server.
    static std::shared_ptr<MRWorkout> workoutWithTrack(platform::Date start, double latitude)
    {
        static int lookups = 0;
        latitude += 0.0001 * ++lookups;
        auto workout = workoutAt(start, 30);
        int minute = 0;
        for (const auto &point : workout->workoutPoints()) {
            point->setLatitude(latitude + minute * 0.001);
            point->setLongitude(8.5 + minute * 0.001);
            ++minute;
        }
        workout->setWorkoutPoints(workout->workoutPoints());
        return workout;
    }

    // Runs the main loop until the condition holds; the download manager's own timers run on
    // the platform clock, which moves on a little each turn (a second in all at most).
    bool waitUntil(const std::function<bool()> &condition)
    {
        return runMainLoopUntil(
            [&] {
                clock.advanceSeconds(0.001);
                return condition();
            },
            10000);
    }

    // Lets replies that came in reach their completion (a few turns of the main loop).
    void settle()
    {
        for (int turn = 0; turn < 30; ++turn) {
            clock.advanceSeconds(0.001);
            runMainLoopFor(10);
        }
    }

    // Waits until the server has seen this many requests.
    bool waitForRequests(qsizetype count)
    {
        return waitUntil([&] { return server.requests().size() >= count; });
    }

    LocalHttpServer server;
};

TEST_F(Weather, AnEntrySevenHoursOldGetsThePresentWeatherAndOneNineHoursOldThatDays)
{
    const platform::Date now = at("2024-06-01T16:00:00");
    setNow(now);
    server.setRoute(GeoNamesPath, reply(200, geoNamesReply("14.5", "few clouds")));
    server.setRoute(HistoryPath, reply(200, historyPage("9.5"), "text/html"));

    platform::Error error;
    const auto recent = window->addEntryForWorkout(workoutWithTrack(now.addingTimeInterval(-7 * 3600), 47.1), diary, &error);
    ASSERT_NE(recent, nullptr) << error.localizedDescription().toStdString();
    ASSERT_TRUE(waitForRequests(1));
    EXPECT_TRUE(server.requests().first().startsWith(GeoNamesPath + QLatin1Char('?'))) << server.requests().first().toStdString();
    ASSERT_TRUE(waitUntil([&] { return recent->valueForKey(QStringLiteral("temperature")).isValid(); }));
    EXPECT_NEAR(recent->valueForKey(QStringLiteral("temperature")).toDouble(), 14.5, 1e-4);
    EXPECT_EQ(recent->valueForKey(QStringLiteral("weather")).toString(), QStringLiteral("cloudy"));

    const auto older = window->addEntryForWorkout(workoutWithTrack(now.addingTimeInterval(-9 * 3600), 47.3), diary, &error);
    ASSERT_NE(older, nullptr) << error.localizedDescription().toStdString();
    ASSERT_TRUE(waitForRequests(2));
    const QString history = server.requests().at(1);
    EXPECT_TRUE(history.startsWith(HistoryPath + QLatin1Char('?'))) << history.toStdString();
    // That day: 1 June 2024 (07:00 UTC, the same day in the zones the tests run in).
    EXPECT_TRUE(history.contains(QStringLiteral("month=6&day=1&year=2024"))) << history.toStdString();
    ASSERT_TRUE(waitUntil([&] { return older->valueForKey(QStringLiteral("temperature")).isValid(); }));
    EXPECT_NEAR(older->valueForKey(QStringLiteral("temperature")).toDouble(), 9.5, 1e-4);
    EXPECT_FALSE(older->valueForKey(QStringLiteral("weather")).isValid()) << "the history names no clouds";

    // Eight hours either way still count as the present; a day ahead asks for that day.
    const auto ahead = window->addEntryForWorkout(workoutWithTrack(now.addingTimeInterval(9 * 3600), 47.5), diary, &error);
    ASSERT_NE(ahead, nullptr);
    ASSERT_TRUE(waitForRequests(3));
    EXPECT_TRUE(server.requests().at(2).startsWith(HistoryPath + QLatin1Char('?')));
}

TEST_F(Weather, AFailedLookupTheUserAskedForIsShownOnceIn20Seconds)
{
    const platform::Date now = at("2024-06-01T16:00:00");
    setNow(now);
    server.setRoute(GeoNamesPath, reply(404, "gone"));
    server.setRoute(ObservationPath, reply(404, "gone"));

    // Added in the background: a failure changes nothing and shows nothing.
    platform::Error error;
    const auto entry = window->addEntryForWorkout(workoutWithTrack(now.addingTimeInterval(-3600), 48.1), diary, &error);
    ASSERT_NE(entry, nullptr) << error.localizedDescription().toStdString();
    ASSERT_TRUE(waitForRequests(2)) << "GeoNames, then the current observation";
    for (int turn = 0; turn < 5; ++turn)
        settle();
    EXPECT_TRUE(shownErrors().isEmpty());
    EXPECT_FALSE(entry->valueForKey(QStringLiteral("temperature")).isValid());
    EXPECT_FALSE(DiaryWindowController::lastWeatherErrorPresentation().has_value());

    // Asked for by the user: each entry at a place of its own, so that every look-up reaches
    // the server (the download manager answers an address that failed from its memory).
    // Waits for the error box when one is expected; otherwise gives the look-up's completion
    // ample time to show one.
    const auto askedFor = [&](double latitude, qsizetype boxesAfter) {
        auto other = this->entry(now.addingTimeInterval(-latitude * 60));
        other->setWorkout(workoutWithTrack(other->date(), latitude));
        const qsizetype before = server.requests().size();
        const qsizetype boxesBefore = shownErrors().size();
        window->updateWeatherConditionsForActivity(other, false);
        EXPECT_TRUE(waitForRequests(before + 2));
        if (boxesAfter > boxesBefore)
            EXPECT_TRUE(waitUntil([&] { return shownErrors().size() >= boxesAfter; }));
        else
            for (int turn = 0; turn < 5; ++turn)
                settle();
        return other;
    };
    const auto first = askedFor(48.3, 1);
    EXPECT_EQ(shownErrors().size(), 1);
    EXPECT_FALSE(first->valueForKey(QStringLiteral("temperature")).isValid());
    ASSERT_TRUE(DiaryWindowController::lastWeatherErrorPresentation().has_value());
    const platform::Date shown = *DiaryWindowController::lastWeatherErrorPresentation();

    // 15 s after the one shown: not shown.
    advance(15 - platform::Date::now().timeIntervalSinceDate(shown));
    askedFor(48.5, 1);
    ASSERT_LT(platform::Date::now().timeIntervalSinceDate(shown), 20);
    EXPECT_EQ(shownErrors().size(), 1) << "a second failure within 20 s is not shown";
    EXPECT_EQ(*DiaryWindowController::lastWeatherErrorPresentation(), shown);

    // 20 s after the one shown, the next failure shows again.
    advance(20 - platform::Date::now().timeIntervalSinceDate(shown));
    askedFor(48.7, 2);
    EXPECT_EQ(shownErrors().size(), 2);
}

} // namespace DiaryWindowControllerWeatherTests
