/*
 * Checks the controller that works out duration and calories of a sport activity from its kind,
 * speed, distance, heights and weight. A route double with observable properties is bound to it to
 * follow values in both directions, while an observer and a delegate double count what the
 * controller announces. Some results arrive later through the main loop, so those tests run the
 * loop until a condition holds. Weight, speeds and units go through the shared user defaults,
 * which the tests read and write directly.
 */
#include "SportActivityController.h"
#include "SportActivityControllerDelegate.h"
#include "SportActivityTools.h"

#include "HVUserDefaults.h"

#include "Platform/Foundation/ClassRegistration.h"
#include "Platform/Foundation/KeyValueObserver.h"

namespace {

// The five keys the controller follows of a track-network route.
class Route : public platform::Object
{
public:
    QVariant distance() const { return _distance; }
    void setDistance(const QVariant &value) { changeValueForKey("distance", _distance, value); }
    QVariant ascent() const { return _ascent; }
    void setAscent(const QVariant &value) { changeValueForKey("ascent", _ascent, value); }
    QVariant descent() const { return _descent; }
    void setDescent(const QVariant &value) { changeValueForKey("descent", _descent, value); }
    QVariant activityType() const { return _activityType; }
    void setActivityType(const QVariant &value)
    {
        // Counted before the change is made, so a call with an equal value counts as well and a
        // needless write by the controller is noticed.
        ++activityTypeWrites;
        changeValueForKey("activityType", _activityType, value);
    }
    QVariant activitySpeed() const { return _activitySpeed; }
    void setActivitySpeed(const QVariant &value)
    {
        ++activitySpeedWrites;
        changeValueForKey("activitySpeed", _activitySpeed, value);
    }
    int activityTypeWrites = 0;
    int activitySpeedWrites = 0;

private:
    // All of them start as invalid variants, which is how the route says that it has no kind or
    // speed yet.
    QVariant _distance, _ascent, _descent, _activityType, _activitySpeed;
};

// A constant at namespace scope, so the class is registered during start-up, before a test runs.
// The names must match the keys the setters pass to changeValueForKey, and the last list repeats
// all five.
const auto routeRegistration = platform::ClassRegistration<Route, platform::Object>(QStringLiteral("SportTestRoute"))
                                   .property("distance", &Route::distance, &Route::setDistance)
                                   .property("ascent", &Route::ascent, &Route::setAscent)
                                   .property("descent", &Route::descent, &Route::setDescent)
                                   .property("activityType", &Route::activityType, &Route::setActivityType)
                                   .property("activitySpeed", &Route::activitySpeed, &Route::setActivitySpeed)
                                   .manualNotification({"distance", "ascent", "descent", "activityType", "activitySpeed"});

// Counts the change notifications of the controller per key.
class ChangeCounter : public platform::KeyValueObserver
{
public:
    void observeValueForKeyPath(const QString &keyPath, platform::Object *, const platform::KeyValueChange &, void *) override
    {
        // A key not seen before starts at 0, so its first notification makes it 1. The object and
        // the change itself are ignored.
        ++counts[keyPath];
    }
    QHash<QString, int> counts;
};

class Delegate : public SportActivityControllerDelegate
{
public:
    void reloadController(SportActivityController *) override { ++reloads; }
    int reloads = 0;
};

// The same defaults the controller uses, so values stored by one test can be seen by the next.
HVUserDefaults &defaults()
{
    return *HVUserDefaults::standardUserDefaults();
}

TEST(SportActivityController, HikingDurationAddsHalfOfTheShorterPart)
{
    auto controller = std::make_shared<SportActivityController>();
    controller->setType(12);
    // The flat part follows from distance and speed: 9000 / 1.25 = 7200 s.
    controller->setSpeed(1.25);
    controller->setDistance(9000);
    // At these heights the way up and the way down take an hour each: 300 up in 3600 s and 500
    // down in 3600 s.
    controller->setAscent(300);
    controller->setDescent(500);
    controller->updateDuration();
    // Flat 7200 s, climbing 3600 + 3600 s: 7200 + 7200 / 2.
    EXPECT_DOUBLE_EQ(controller->duration().toDouble(), 10800.0);

    // The marker for unknown heights must not be used as a number. Just the flat 7200 s remain.
    controller->setAscent(SportActivityController::UnknownElevation);
    controller->setDescent(SportActivityController::UnknownElevation);
    controller->updateDuration();
    EXPECT_DOUBLE_EQ(controller->duration().toDouble(), 7200.0) << "unknown heights add no climbing time";
}

TEST(SportActivityController, FollowsABoundRouteAndWritesChoicesBack)
{
    auto controller = std::make_shared<SportActivityController>();
    auto route = std::make_shared<Route>();
    route->setDistance(10000.0);
    route->setAscent(100.0);
    route->setDescent(100.0);

    // Binding takes over the values the route already has, and since it has no kind or speed, the
    // controller fills in both.
    controller->bindToRoute(route);
    EXPECT_EQ(controller->type(), 4u) << "a route without a kind is biking";
    EXPECT_EQ(controller->distance(), 10000.0);
    EXPECT_EQ(controller->speed().toDouble(), SportActivityTools::baseSpeedForSportKind(4));
    EXPECT_EQ(defaults().stringForKey(QStringLiteral("MRSpeedUnits")), QStringLiteral("Distance"));
    // The kind the controller chose is also written to the route, so both sides agree from the
    // start.
    EXPECT_EQ(route->activityType().toUInt(), 4u);

    // A change on the route's side reaches the controller and switches the stored speed unit with
    // the kind: "Distance" for 4, "Time" for 3.
    route->setActivityType(3);
    EXPECT_EQ(controller->type(), 3u);
    EXPECT_EQ(defaults().stringForKey(QStringLiteral("MRSpeedUnits")), QStringLiteral("Time"));

    controller->setSpeed(3.5);
    EXPECT_EQ(route->activitySpeed().toDouble(), 3.5);
    // The route counts each call of its setter, so an unchanged count shows that the second, equal
    // speed was not passed on at all.
    const int writes = route->activitySpeedWrites;
    controller->setSpeed(3.5);
    EXPECT_EQ(route->activitySpeedWrites, writes) << "an equal speed changes nothing";

    // Binding to null ends the connection but keeps the values taken over so far, hence the old
    // distance below.
    controller->bindToRoute(nullptr);
    route->setDistance(1.0);
    EXPECT_EQ(controller->distance(), 10000.0) << "an unbound route is no longer followed";
}

TEST(SportActivityController, NonPositiveSpeedTakesTheBaseSpeedAndAnnouncesItAgainLater)
{
    auto controller = std::make_shared<SportActivityController>();
    ChangeCounter counter;
    controller->addObserver(&counter, QStringLiteral("speed"));
    controller->setType(3);
    // Choosing the kind may announce the speed as well, so counting starts afresh just before the
    // call under test.
    counter.counts.clear();
    controller->setSpeed(-1.0);
    EXPECT_EQ(controller->speed().toDouble(), SportActivityTools::baseSpeedForSportKind(3));
    EXPECT_EQ(counter.counts.value(QStringLiteral("speed")), 1);
    // The first notification came within setSpeed and the second comes from the main loop, so it
    // is seen only once the loop has run.
    EXPECT_TRUE(moraveltest::runMainLoopUntil([&] { return counter.counts.value(QStringLiteral("speed")) == 2; }));
    // The counter is declared after the controller and so destroyed before it. It has to be taken
    // off while it still exists.
    controller->removeObserver(&counter, QStringLiteral("speed"));
    controller->dispose();
}

TEST(SportActivityController, CaloriesOnlyWhileEnabledAndFlushedByDistance)
{
    auto controller = std::make_shared<SportActivityController>();
    ChangeCounter counter;
    controller->addObserver(&counter, QStringLiteral("calories"));
    controller->setType(3);
    controller->setDistance(10000);
    // While the controller is not enabled this call computes nothing, so both calories and
    // duration stay invalid and do not become 0.
    controller->updateCalories();
    EXPECT_FALSE(controller->calories().isValid()) << "not enabled";
    EXPECT_FALSE(controller->duration().isValid());

    controller->setEnabled(true);
    controller->directUpdateCalories();
    // The expected value uses the controller's own duration, which is set by the direct update
    // above, so that call has to come first.
    const double expected = SportActivityTools::sharedInstance().caloriesForSportActivity(
        3, controller->duration().toDouble(), 10000, controller->weight());
    EXPECT_GT(expected, 0);
    EXPECT_DOUBLE_EQ(controller->calories().toDouble(), expected);

    // An observed controller flushes on a new distance and computes again on the task queue.
    controller->setDistance(5000);
    EXPECT_FALSE(controller->calories().isValid());
    EXPECT_TRUE(moraveltest::runMainLoopUntil([&] { return controller->calories().isValid(); }));
    // Half the distance must give fewer calories, which shows that the new value was computed and
    // the old one not restored.
    EXPECT_LT(controller->calories().toDouble(), expected);
    controller->removeObserver(&counter, QStringLiteral("calories"));
    controller->dispose();
}

TEST(SportActivityController, WeightAndSpeedsInTheDefaults)
{
    const QString weightKey = SportActivityController::userDefaultsKeyForWeight();
    EXPECT_EQ(weightKey, QStringLiteral("SportActivityController.weight"));
    auto controller = std::make_shared<SportActivityController>();
    ChangeCounter counter;
    controller->addObserver(&counter, QStringLiteral("weight"));

    defaults().setDouble(72.5, weightKey);
    controller->restoreFromUserDefaults();
    EXPECT_EQ(controller->weight(), 72.5);
    // Gives delayed work time to run: restoring the weight must not lead to another value being
    // stored in its place.
    moraveltest::runMainLoopFor(300);
    EXPECT_EQ(defaults().doubleForKey(weightKey), 72.5);

    controller->setWeight(90);
    // A new weight is not expected in the defaults at once, so the loop runs until it has been
    // written.
    EXPECT_TRUE(moraveltest::runMainLoopUntil([&] { return defaults().doubleForKey(weightKey) == 90.0; }));

    controller->setUserSpeed(3.1, 3);
    EXPECT_EQ(controller->userSpeedForType(3), 3.1);
    EXPECT_EQ(defaults().doubleForKey(QStringLiteral("SportActivityController.running")), 3.1);
    // Setting the base speed leaves the stored 3.1 alone, so the lookup goes on answering the
    // earlier choice. Kind 12, with nothing stored, answers its base speed.
    controller->setUserSpeed(SportActivityTools::baseSpeedForSportKind(3), 3);
    EXPECT_EQ(controller->userSpeedForType(3), 3.1) << "the base speed is not stored over an earlier one";
    EXPECT_EQ(controller->userSpeedForType(12), SportActivityTools::baseSpeedForSportKind(12));

    EXPECT_EQ(controller->userSpeedUnitForType(12), QVariant(QStringLiteral("Time")));
    // The unit is kept per kind, under a key that contains the kind's name, and from then on
    // replaces the "Time" answered before.
    controller->setUserSpeedUnit(QStringLiteral("Distance"), 12);
    EXPECT_EQ(controller->userSpeedUnitForType(12), QVariant(QStringLiteral("Distance")));
    EXPECT_EQ(defaults().stringForKey(QStringLiteral("SportActivityController.hiking.speedUnit")), QStringLiteral("Distance"));
    controller->removeObserver(&counter, QStringLiteral("weight"));
    controller->dispose();
}

TEST(SportActivityController, ReloadTellsTheDelegateAndNilTypeIsZero)
{
    auto controller = std::make_shared<SportActivityController>();
    auto delegate = std::make_shared<Delegate>();
    controller->setDelegate(delegate);
    controller->reloadData();
    EXPECT_EQ(delegate->reloads, 1);
    controller->setType(5);
    // An invalid variant set by key stands for nil. The kind is set to 5 first, so that the 0
    // below is a real change.
    controller->setValueForKey(QVariant(), QStringLiteral("type"));
    EXPECT_EQ(controller->type(), 0u);
    EXPECT_EQ(SportActivityController::sharedController(), SportActivityController::sharedController());
    controller->dispose();
}

} // namespace
