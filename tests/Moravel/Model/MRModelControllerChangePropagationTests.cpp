/*
 * Tests how the model controller passes changes on to observers, and how it guards undoable
 * setting and observing. Entries put on the change-notification queue fold by target and context,
 * and reach observers when a scheduled flush falls due or when processChangeNotificationQueue is
 * called directly. Time is a manual clock that moves only through advance(), so a test decides
 * exactly when a flush can run. Moved way points and changed sections take another path: their
 * routes are announced at once, without waiting for the queue.
 */
#include "ModelControllerFixture.h"

#include "HVTaskQueue.h"
#include "MRTrack.h"
#include "Object+MRKitLegacy.h"
#include "TestSupport.h"

#include "Platform/Foundation/Clock.h"
#include "Platform/Foundation/ObservationToken.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <memory>
#include <thread>
#include <vector>

namespace MRModelControllerChangePropagationTestsFile {

using namespace routetest;

// A context value that cannot be compared.
struct Opaque
{
    int value = 0;
};

// The announcements that objects make, in order, as "<label>.<key>".
class Announcements
{
public:
    // Each callback holds a copy of its label and key but a bare pointer to this object, so an
    // Announcements must stay where it is while its tokens live.
    void listen(const std::shared_ptr<platform::Object> &object, const QString &label, const QStringList &keys)
    {
        for (const QString &key : keys) {
            tokens.push_back(object->observe(key, 0, [this, label, key](platform::Object *, const platform::KeyValueChange &) {
                // Recorded before onHeard runs, so an announcement whose hook throws is still in
                // the list.
                heard.append(label + QLatin1Char('.') + key);
                if (onHeard)
                    onHeard(label + QLatin1Char('.') + key);
            }));
        }
    }

    QStringList heard;
    // Optional hook run inside the announcement itself; tests use it to queue more entries or to
    // throw in the middle of a flush.
    std::function<void(const QString &)> onHeard;

private:
    // Declared last and therefore destroyed first, while the list and the hook that the callbacks
    // use still exist.
    std::vector<std::unique_ptr<platform::ObservationToken>> tokens;
};

class ChangePropagationTest : public modeltest::ModelControllerFixture
{
protected:
    void SetUp() override
    {
        // The flush runs on the shared task queue. What earlier tests queued there was timed on
        // the system clock, which the manual clock never reaches: let it run first, so that the
        // queue's timer starts again on this test's clock.
        HVTaskQueue::defaultMainQueue()->waitAllTasksDone();
        // Installed before the base SetUp, so that whatever is timed there already runs on the
        // manual clock.
        platform::Clock::install(clock);
        ModelControllerFixture::SetUp();
    }

    void TearDown() override
    {
        // The reverse of SetUp: the base is torn down while the manual clock is still installed.
        ModelControllerFixture::TearDown();
        platform::Clock::install(nullptr);
    }

    // Lets time pass on the manual clock in steps of the task queue's tick, turning the main
    // run loop after each step so that due tasks run.
    void advance(double seconds)
    {
        // The small tolerance absorbs rounding. Eight additions of 0.05 come to slightly less than
        // 0.4, so without it advance(0.4) would take a ninth step and end at 0.45 s.
        for (double passed = 0; passed < seconds - 1e-9; passed += 0.05) {
            clock->advance(0.05);
            moraveltest::runMainLoopFor(1);
        }
    }

    // Builds a complete entry. A null target still puts the key in the entry, with a null pointer
    // as its value, which the test of malformed entries relies on.
    static MRChangeNotificationEntry entry(const std::shared_ptr<platform::Object> &target, const QVariant &context,
                                           const QString &caller)
    {
        return {{MRChangeNotificationTargetKey, QVariant::fromValue(platform::ObjectPtr(target))},
                {MRChangeNotificationContextKey, context},
                {MRChangeNotificationCallerMethodKey, caller}};
    }

    // The queue as "<label>.<context>:<caller>" lines, targets named by the labels given.
    QStringList queued(const QList<QPair<platform::ObjectPtr, QString>> &labels) const
    {
        QStringList lines;
        for (const auto &queuedEntry : model->changeNotificationQueue()) {
            // Targets are compared by pointer, so two routes with equal content get separate
            // labels. A target that is not among the labels shows as "?".
            const auto target = platform::objectFromVariant(queuedEntry.value(MRChangeNotificationTargetKey));
            QString label = QStringLiteral("?");
            for (const auto &pair : labels)
                if (pair.first == target)
                    label = pair.second;
            lines.append(label + QLatin1Char('.') + queuedEntry.value(MRChangeNotificationContextKey).toString()
                         + QLatin1Char(':') + queuedEntry.value(MRChangeNotificationCallerMethodKey).toString());
        }
        return lines;
    }

    // Two routes of the model, A-B-C and C-D, with nothing queued.
    void addTwoRoutes()
    {
        abc = net.route({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")});
        cd = net.route({QStringLiteral("C"), QStringLiteral("D")});
        model->addRoute(abc);
        model->addRoute(cd);
        // Flushes whatever adding the routes has queued, so that a test sees only its own entries.
        model->processChangeNotificationQueue();
    }

    // GoogleTest builds a new fixture object for each test, so no test inherits the time another
    // one has reached.
    std::shared_ptr<platform::ManualClock> clock = std::make_shared<platform::ManualClock>();
    MRRoutePtr abc;
    MRRoutePtr cd;
};

TEST_F(ChangePropagationTest, EntriesFoldByTargetIdentityAndContextEquality)
{
    addTwoRoutes();
    // The contexts are equal strings made apart from each other.
    model->appendToChangeNotificationQueue(entry(abc, QString(QStringLiteral("key")), QStringLiteral("first")));
    model->appendToChangeNotificationQueue(entry(cd, QStringLiteral("key"), QStringLiteral("otherTarget")));
    model->appendToChangeNotificationQueue(entry(abc, QStringLiteral("other"), QStringLiteral("otherContext")));
    // Same target and an equal context as the first entry, so this one replaces it.
    model->appendToChangeNotificationQueue(entry(abc, QStringLiteral("ke") + QStringLiteral("y"), QStringLiteral("second")));
    // Equal content does not make two objects one target.
    const auto twin = net.route({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")});
    // The twin was never added to the model; the queue accepts it as a target all the same.
    model->appendToChangeNotificationQueue(entry(twin, QStringLiteral("key"), QStringLiteral("twin")));

    // Five appends leave four entries. The replacement keeps the place of the entry it replaces,
    // so "second" stands first although it was appended fourth.
    EXPECT_EQ(queued({{abc, "abc"}, {cd, "cd"}, {twin, "twin"}}),
              (QStringList{"abc.key:second", "cd.key:otherTarget", "abc.other:otherContext", "twin.key:twin"}));
}

TEST_F(ChangePropagationTest, AppendingForAKeyPathNamesItselfAsCaller)
{
    addTwoRoutes();
    // Setting the origin queues an entry by itself, with the model as target, ahead of the
    // explicit one below.
    model->setOriginGeoPoint(modeltest::geoPoint(8.5, 47.3));
    model->appendChangeNotificationForKeyPath(QStringLiteral("routeSectionsPath"), abc.get());
    EXPECT_EQ(queued({{model, "model"}, {abc, "abc"}}),
              (QStringList{"model.originGeoPoint:appendChangeNotificationForKeyPath:withTarget:",
                           "abc.routeSectionsPath:appendChangeNotificationForKeyPath:withTarget:"}));
}

TEST_F(ChangePropagationTest, MalformedEntriesRaiseWithTheirTextsAndQueueNothing)
{
    addTwoRoutes();
    // The second case has the target key but a null pointer in it, and must fail with the same
    // text as an entry without the key. The last has both keys, but a context that offers no
    // equality to fold by.
    const struct
    {
        MRChangeNotificationEntry entry;
        const char *text;
    } cases[] = {
        {{{MRChangeNotificationContextKey, QStringLiteral("name")}}, "missing MRChangeNotificationTarget key"},
        {entry(nullptr, QStringLiteral("name"), QStringLiteral("caller")), "missing MRChangeNotificationTarget key"},
        {{{MRChangeNotificationTargetKey, QVariant::fromValue(platform::ObjectPtr(abc))}},
         "missing MRChangeNotificationContext key"},
        {entry(abc, QVariant::fromValue(Opaque{1}), QStringLiteral("caller")),
         "no responder isEqual: for MRChangeNotificationContext"},
    };
    for (const auto &testCase : cases) {
        EXPECT_TRUE(modeltest::failureText([&] { model->appendToChangeNotificationQueue(testCase.entry); })
                        .contains(QLatin1String(testCase.text)))
            << testCase.text;
    }
    EXPECT_TRUE(modeltest::failureText([&] { model->appendChangeNotificationForKeyPath(QStringLiteral("name"), nullptr); })
                    .contains("missing target"));
    // The two spaces in the expected text are part of the message; the check fails if they are
    // merged into one.
    EXPECT_TRUE(modeltest::failureText([&] { model->appendChangeNotificationForKeyPath(QString(), abc.get()); })
                    .contains("missing  key"));
    // Entries keep their targets alive; an object that no shared pointer owns cannot be kept.
    platform::Object unowned;
    EXPECT_THROW(model->appendChangeNotificationForKeyPath(QStringLiteral("name"), &unowned), std::bad_weak_ptr);
    // Covers all seven refused calls above: a check that ran only after the entry had been stored
    // would show up here.
    EXPECT_TRUE(model->changeNotificationQueue().isEmpty());
}

// The flush comes one second after the first entry of a burst, however many follow, and only once.
TEST_F(ChangePropagationTest, ABurstIsAnnouncedOnceOneSecondAfterItsFirstEntry)
{
    addTwoRoutes();
    Announcements announcements;
    announcements.listen(abc, QStringLiteral("abc"), {QStringLiteral("routeSectionsPath")});
    announcements.listen(cd, QStringLiteral("cd"), {QStringLiteral("routeSectionsPath")});

    // Starts the one-second delay at 0 s. The appends in the loop come at 0.5 s; if they restarted
    // the delay, the flush would fall due at 1.5 s and the check at 1.15 s would fail.
    model->appendChangeNotificationForKeyPath(QStringLiteral("routeSectionsPath"), abc.get());
    advance(0.5);
    for (int i = 0; i < 5; ++i) {
        model->appendChangeNotificationForKeyPath(QStringLiteral("routeSectionsPath"), cd.get());
        model->appendChangeNotificationForKeyPath(QStringLiteral("routeSectionsPath"), abc.get());
    }
    advance(0.4);
    EXPECT_TRUE(announcements.heard.isEmpty()) << announcements.heard.join(' ').toStdString();
    // Eleven appends have folded into two entries by 0.9 s.
    EXPECT_EQ(model->changeNotificationQueue().size(), 2);

    // Due at 1.0 s; the task queue's tick may add up to a tenth of a second.
    advance(0.25);
    // The route abc comes first because its entry was queued first, even though cd was appended
    // before it in each turn of the loop.
    EXPECT_EQ(announcements.heard, (QStringList{"abc.routeSectionsPath", "cd.routeSectionsPath"}));
    EXPECT_TRUE(model->changeNotificationQueue().isEmpty());

    // Long enough for a second flush to show, had the later appends scheduled one of their own.
    advance(2.0);
    EXPECT_EQ(announcements.heard.size(), 2);
}

TEST_F(ChangePropagationTest, EntriesQueuedDuringAFlushAreAnnouncedInTheSamePass)
{
    addTwoRoutes();
    Announcements announcements;
    announcements.listen(abc, QStringLiteral("abc"), {QStringLiteral("routeSectionsPath")});
    announcements.listen(cd, QStringLiteral("cd"), {QStringLiteral("routeSectionsPath")});
    // Runs while the flush is announcing abc, so both appends reach a queue that is being worked
    // through.
    announcements.onHeard = [&](const QString &what) {
        if (what == QLatin1String("abc.routeSectionsPath")) {
            // A new pair joins this pass; the pair being announced replaces itself and is not repeated.
            model->appendChangeNotificationForKeyPath(QStringLiteral("routeSectionsPath"), cd.get());
            model->appendChangeNotificationForKeyPath(QStringLiteral("routeSectionsPath"), abc.get());
        }
    };
    model->appendChangeNotificationForKeyPath(QStringLiteral("routeSectionsPath"), abc.get());
    advance(1.2);
    EXPECT_EQ(announcements.heard, (QStringList{"abc.routeSectionsPath", "cd.routeSectionsPath"}));
    EXPECT_TRUE(model->changeNotificationQueue().isEmpty());
    // A flush scheduled by the two inner appends would fall due about a second after the first
    // one, well within this time.
    advance(2.0);
    EXPECT_EQ(announcements.heard.size(), 2) << "no second flush follows";
}

TEST_F(ChangePropagationTest, AnObserverThatRaisesLeavesTheQueueWorking)
{
    addTwoRoutes();
    Announcements announcements;
    announcements.listen(abc, QStringLiteral("abc"), {QStringLiteral("name")});
    bool raise = true;
    announcements.onHeard = [&](const QString &) {
        if (raise)
            throw std::runtime_error("observer failed");
    };
    model->appendChangeNotificationForKeyPath(QStringLiteral("name"), abc.get());
    // Flushes directly instead of through the timer, so that the exception reaches the test.
    EXPECT_THROW(model->processChangeNotificationQueue(), std::runtime_error);
    // The entry is dropped even though its announcement failed; it is not kept for another
    // attempt.
    EXPECT_TRUE(model->changeNotificationQueue().isEmpty());

    // A later burst schedules its own flush again.
    raise = false;
    model->appendChangeNotificationForKeyPath(QStringLiteral("name"), abc.get());
    advance(1.2);
    // The first is the announcement that threw, the second comes from the new flush. If the
    // failure left the model believing that a flush was still pending, the second would be
    // missing.
    EXPECT_EQ(announcements.heard, (QStringList{"abc.name", "abc.name"}));
}

TEST_F(ChangePropagationTest, DisposeDropsAScheduledFlush)
{
    addTwoRoutes();
    Announcements announcements;
    announcements.listen(abc, QStringLiteral("abc"), {QStringLiteral("routeSectionsPath")});
    model->appendChangeNotificationForKeyPath(QStringLiteral("routeSectionsPath"), abc.get());
    model->dispose();
    EXPECT_TRUE(model->changeNotificationQueue().isEmpty());
    // The flush would have come at about 1.0 s, so 1.5 s is enough to show that it was dropped.
    advance(1.5);
    EXPECT_TRUE(announcements.heard.isEmpty());
}

// B ends A-B and B-C, and lies on the route A-B-C but not on C-D.
TEST_F(ChangePropagationTest, AMovedWayPointRepinsItsSectionsAndReannouncesItsRoutes)
{
    addTwoRoutes();
    Announcements announcements;
    announcements.listen(abc, QStringLiteral("abc"), {QStringLiteral("arrangedRoutePoints")});
    announcements.listen(cd, QStringLiteral("cd"), {QStringLiteral("arrangedRoutePoints")});

    // During a search the relations are cached; a move drops them.
    model->setAllowsRelationCaching(true);
    // Fills the cache with the answer for A, so that the same question after the move tells a kept
    // cache from a dropped one.
    model->sectionsContainingWayPoint(wp("A").get());

    GeoPoint moved = wp("B")->geoPosition();
    moved.lon += 0.002;
    moved.lat -= 0.001;
    wp("B")->setGeoPosition(moved);

    const auto missesBefore = model->cacheMisses();
    // A itself has not moved, so a miss here shows that dropping is not limited to the answers for
    // the moved way point.
    model->sectionsContainingWayPoint(wp("A").get());
    EXPECT_EQ(model->cacheMisses(), missesBefore + 1) << "the cache was flushed";
    // Switched off again so that the checks below do not work on stored answers.
    model->setAllowsRelationCaching(false);

    for (const auto &pinned : {section("A", "B"), section("B", "C")}) {
        const auto points = pinned->trackPoints();
        ASSERT_FALSE(points.isEmpty());
        // B may be either the start or the end of a section, so the pinned end is chosen by
        // comparing the start way point.
        const auto &end = pinned->startWayPoint() == wp("B") ? points.first() : points.last();
        EXPECT_NEAR(end->geoPosition().lon, moved.lon, 1e-9);
        EXPECT_NEAR(end->geoPosition().lat, moved.lat, 1e-9);
    }
    // Once only, although B ends two sections of this route: the route is announced per move, not
    // per section.
    EXPECT_EQ(announcements.heard.count(QStringLiteral("abc.arrangedRoutePoints")), 1);
    EXPECT_FALSE(announcements.heard.contains(QStringLiteral("cd.arrangedRoutePoints")));
    EXPECT_TRUE(model->changeNotificationQueue().isEmpty()) << "handled at once, not deferred";
    expectInvariants();
}

// C-D lies on both routes; A-B only on the first.
TEST_F(ChangePropagationTest, ASectionDistanceChangeReannouncesPointsThenDistanceOfItsRoutes)
{
    addTwoRoutes();
    const auto acd = net.route({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("D")});
    model->addRoute(acd);
    Announcements announcements;
    const QStringList keys{QStringLiteral("arrangedRoutePoints"), QStringLiteral("distance")};
    announcements.listen(abc, QStringLiteral("abc"), keys);
    announcements.listen(cd, QStringLiteral("cd"), keys);
    announcements.listen(acd, QStringLiteral("acd"), keys);

    // The route's distance depends on its points, so observers of "distance" also hear changes
    // of "arrangedRoutePoints"; how often is the route's business and is measured here.
    Announcements probe;
    probe.listen(cd, QStringLiteral("cd"), {QStringLiteral("distance")});
    MRKitLegacy::triggerChangeValueForKey(cd.get(), QStringLiteral("arrangedRoutePoints"));
    // Read now because the probe keeps listening and will also hear the change made below.
    const qsizetype viaDependentKeys = probe.heard.size();
    // The trigger above was heard by this listener as well; without clearing, its announcements
    // would be counted with those of the section.
    announcements.heard.clear();

    const auto changed = section("C", "D");
    // The track points stay as they are. The will/did pair alone announces the change, and the
    // model reacts to that.
    changed->willChangeValueForKey(QStringLiteral("trackPoints"));
    changed->didChangeValueForKey(QStringLiteral("trackPoints"));
    QStringList collapsed;
    // Folds runs of the same announcement into one, so that the order can be checked without
    // fixing how often "distance" is repeated.
    for (const QString &what : announcements.heard)
        if (collapsed.isEmpty() || collapsed.last() != what)
            collapsed.append(what);
    EXPECT_EQ(collapsed, (QStringList{"cd.arrangedRoutePoints", "cd.distance", "acd.arrangedRoutePoints", "acd.distance"}));
    // The dependent announcements plus one made for the distance itself: if a change of points
    // yields one "distance", two are expected here.
    EXPECT_EQ(announcements.heard.count(QStringLiteral("cd.distance")), viaDependentKeys + 1);
    EXPECT_EQ(announcements.heard.count(QStringLiteral("acd.distance")), viaDependentKeys + 1);

    // Off the main thread nothing is announced.
    announcements.heard.clear();
    std::thread worker([&] { model->didChange(MRModelSectionDistanceChange, changed.get(), QVariant()); });
    // Joined before the list is read, so the check cannot run ahead of the worker or race with it.
    worker.join();
    EXPECT_TRUE(announcements.heard.isEmpty());
}

TEST_F(ChangePropagationTest, UndoableSettingAlternatesBetweenTheTwoValues)
{
    addTwoRoutes();
    const auto ab = section("A", "B");
    const auto compressed = ab->track()->copy();
    const struct
    {
        platform::ObjectPtr object;
        QString keyPath;
        QVariant value;
    } cases[] = {
        {abc, QStringLiteral("name"), QStringLiteral("Evening loop")},
        // Way point names are recorded by the undo controller too; the values still alternate.
        {wp("B"), QStringLiteral("name"), QStringLiteral("Bridge")},
        {ab, QStringLiteral("track"), platform::toVariant(compressed)},
        // An old value of nil comes back on undo.
        {cd, QStringLiteral("activityIdentifier"), QStringLiteral("activity-7")},
    };
    auto *undo = model->undoManager();
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.keyPath.toStdString());
        // Read before setting, since this is the value each undo has to bring back; for a property
        // that is not set it is an invalid QVariant.
        const QVariant before = testCase.object->valueForKeyPath(testCase.keyPath);
        // An explicit group for each case, so that one undo takes back this one setting and
        // nothing from the case before.
        undo->beginUndoGrouping();
        model->undoableSetValue(testCase.value, testCase.keyPath, testCase.object);
        undo->endUndoGrouping();
        EXPECT_TRUE(platform::isEqual(testCase.object->valueForKeyPath(testCase.keyPath), testCase.value));
        // The second round shows that a redo registers an undo again, which a single undo and redo
        // would not reveal.
        for (int round = 0; round < 2; ++round) {
            ASSERT_TRUE(undo->canUndo());
            undo->undo();
            EXPECT_TRUE(platform::isEqual(testCase.object->valueForKeyPath(testCase.keyPath), before));
            ASSERT_TRUE(undo->canRedo());
            undo->redo();
            EXPECT_TRUE(platform::isEqual(testCase.object->valueForKeyPath(testCase.keyPath), testCase.value));
        }
        expectInvariants();
    }
}

TEST_F(ChangePropagationTest, UndoableSettingRefusesMissingArgumentsAndForeignElements)
{
    addTwoRoutes();
    auto *undo = model->undoManager();
    const auto outside = net.route({QStringLiteral("D"), QStringLiteral("E")});
    const auto outsideSection = section("D", "E");
    // The first three calls lack the object, the key path and the value in turn; the other three
    // name a route, a section and a way point that are not in the model. Since an invalid value is
    // refused, a property cannot be cleared through this call, although undo can bring back nil,
    // as the test above shows.
    const std::function<void()> calls[] = {
        [&] { model->undoableSetValue(QStringLiteral("x"), QStringLiteral("name"), nullptr); },
        [&] { model->undoableSetValue(QStringLiteral("x"), QString(), abc); },
        [&] { model->undoableSetValue(QVariant(), QStringLiteral("name"), abc); },
        [&] { model->undoableSetValue(QStringLiteral("x"), QStringLiteral("name"), outside); },
        [&] { model->undoableSetValue(QStringLiteral("x"), QStringLiteral("comment"), outsideSection); },
        [&] { model->undoableSetValue(QStringLiteral("x"), QStringLiteral("name"), wp("E")); },
    };
    // The group is open during the refused calls, so anything they registered would land in it and
    // make canUndo true afterwards.
    undo->beginUndoGrouping();
    for (const auto &call : calls)
        EXPECT_FALSE(modeltest::failureText(call).isEmpty());
    undo->endUndoGrouping();
    EXPECT_FALSE(undo->canUndo());
    // A refusal must also come before the value is set, so the elements outside the model keep
    // what they had.
    EXPECT_NE(outside->name(), QStringLiteral("x"));
    EXPECT_NE(outsideSection->comment(), QStringLiteral("x"));
    EXPECT_NE(wp("E")->name(), QStringLiteral("x"));

    // With registration disabled the value is set and nothing is recorded.
    undo->disableUndoRegistration();
    undo->beginUndoGrouping();
    model->undoableSetValue(QStringLiteral("Quiet"), QStringLiteral("name"), abc);
    undo->endUndoGrouping();
    // Registration is on again before canUndo is asked, so the answer speaks for the recorded
    // actions and not for the switch.
    undo->enableUndoRegistration();
    EXPECT_EQ(abc->name(), QStringLiteral("Quiet"));
    EXPECT_FALSE(undo->canUndo());
}

TEST_F(ChangePropagationTest, ObservingRefusesSectionsOfAnotherModelAndRoutesOutsideThisOne)
{
    const auto ab = section("A", "B");
    model->addSection(ab);
    // Adding the section has already tied it to the model, and observing it once more is refused.
    EXPECT_FALSE(modeltest::failureText([&] { model->observeSection(ab); }).isEmpty());
    const auto route = net.route({QStringLiteral("A"), QStringLiteral("B")});
    EXPECT_FALSE(modeltest::failureText([&] { model->observeRoute(route); }).isEmpty());
    // The refused call must not leave the route linked to a controller it does not belong to.
    EXPECT_EQ(route->modelController(), nullptr);
    EXPECT_TRUE(modeltest::failureText([&] { model->unobserveRoute(route); }).contains("cannot unobserve route not in model"));
    EXPECT_TRUE(modeltest::failureText([&] { model->unobserveSection(section("B", "C")); })
                    .contains("cannot unobserve section not in map"));
    // Four refused calls later, the model with its single section must still be consistent.
    expectInvariants();
}

} // namespace MRModelControllerChangePropagationTestsFile
