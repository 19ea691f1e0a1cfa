#include "CloudServerTest.h"
#include "ManualClockScope.h"
#include "TestSupport.h"
#include "UserDefaultScope.h"

#include "TBDebugOptionSubGroup.h"
#include "TBDebugSwitchOption.h"
#include "TBDispatchMainQueue.h"
#include "TBRootDebugOptionGroup.h"
#include "TNCloudKitConfiguration.h"
#include "TNCloudKitSyncCoordinator.h"
#include "TNCollection.h"
#include "TNDocument.h"
#include "TNLandmark.h"
#include "TNRoute.h"
#include "TrackNetworkModelManager.h"

#include "Platform/Cloud/CloudDatabase.h"
#include "Platform/Cloud/CloudError.h"
#include "Platform/Location/Location.h"
#include "Platform/Net/URLError.h"
#include "Platform/Net/NetworkReachability.h"
#include "Platform/Store/ManagedObjectContext.h"

#include <gtest/gtest.h>

// Named after the file: unity builds put several test files into one translation unit.
namespace TNCloudKitSyncCoordinatorTests {

using namespace platform;
using moraveltest::runMainLoopFor;
using moraveltest::runMainLoopUntil;

// A route needs a course to be one of the network's routes.
QList<Location> shortCourse()
{
    return {Location({47.0, 8.0}, 500, 0, 0, std::nullopt), Location({47.01, 8.02}, 520, 0, 0, std::nullopt)};
}

// One machine: a track-network document of its own and the coordinator that syncs it.
struct Device
{
    std::shared_ptr<TNDocument> document = TNDocument::testDocument();
    std::shared_ptr<TNCloudKitSyncCoordinator> coordinator = TNCloudKitSyncCoordinator::create();
    ManualClockScope *clock = nullptr;

    ~Device()
    {
        coordinator->dispose();
        // Runs still under way end before the document goes.
        runMainLoopUntil([&] { return !coordinator->isSyncing(); }, 30000);
        document->dispose();
    }

    TrackNetworkModelManager &manager() const { return *document->modelManager(); }

    // The test's clock stands still: each step moves it on a little, so that an edit is later
    // than the sync before it, as on a real machine.
    void tick() const
    {
        if (clock)
            clock->advanceSeconds(0.01);
    }
    void save() const
    {
        tick();
        Error error;
        EXPECT_TRUE(manager().save(&error)) << error.description().toStdString();
    }
    // Announces the context's changes, as the end of an event does.
    void announce() const { document->managedObjectContext()->processPendingChanges(); }

    QString addLandmark(const QString &title, double latitude)
    {
        tick();
        auto landmark = manager().addLandmarkAtCoordinate({latitude, 8.0});
        landmark->setTitle(title);
        landmark->setModificationDate(Date::now());
        save();
        return landmark->identifier();
    }
    QString addRoute(const QString &title)
    {
        tick();
        auto route = manager().addRoute();
        route->setTitle(title);
        route->setCourseLocations(shortCourse());
        route->setModificationDate(Date::now());
        save();
        return route->identifier();
    }
    QMap<QString, QString> titles() const
    {
        QMap<QString, QString> result;
        for (const auto &landmark : manager().allLandmarksModifiedSince(std::nullopt))
            result.insert(landmark->identifier(), landmark->title());
        for (const auto &route : manager().allRoutesModifiedSince(std::nullopt))
            result.insert(route->identifier(), route->title());
        return result;
    }

    // Asks for a sync and waits for its handler; the handler must come once. A sync already
    // under way (one a change started) would answer a request made now: it ends first.
    Error sync()
    {
        EXPECT_TRUE(runMainLoopUntil([&] { return !coordinator->isSyncing(); }, 30000));
        tick();
        int calls = 0;
        Error result;
        coordinator->synchronizeWithCompletionQueue(TBDispatchQueue::mainQueue(), [&](const Error &error) {
            EXPECT_TRUE(TBDispatchQueue::mainQueue()->isCurrentDispatchQueue());
            ++calls;
            result = error;
        });
        EXPECT_TRUE(runMainLoopUntil([&] { return calls > 0; }, 60000));
        // The managers go, and the model saves on the main queue, after the handlers.
        EXPECT_TRUE(runMainLoopUntil([&] { return !coordinator->isSyncing(); }, 30000));
        runMainLoopFor(50);
        EXPECT_EQ(calls, 1);
        return result;
    }
};

class TNCloudKitSyncCoordinatorTest : public CloudServerTest
{
protected:
    void SetUp() override
    {
        NetworkReachability::simulate(kSCNetworkReachabilityFlagsReachable);
        CloudServerTest::SetUp();
        a->clock = &clock;
        b->clock = &clock;
    }
    void TearDown() override
    {
        b.reset();
        a.reset();
        NetworkReachability::simulate(std::nullopt);
    }

    // Starts the device's coordinator the way a host does, after a delay on the clock.
    void start(Device &device)
    {
        device.coordinator->startWithDocument(device.document, 2.0);
        runMainLoopFor(20);
        EXPECT_FALSE(device.coordinator->cloudKitConfiguration()->hasChangeUpdateTimer()) << "not before the delay";
        clock.advanceSeconds(2.0);
        EXPECT_TRUE(runMainLoopUntil([&] { return device.coordinator->cloudKitConfiguration()->hasChangeUpdateTimer(); }));
        EXPECT_TRUE(runMainLoopUntil([&] { return !device.coordinator->cloudKitConfiguration()->isSubscriptionSuspended(); }));
    }

    // The managers' server fetches (the poll's ask for no record bytes).
    int fetches() const
    {
        int count = 0;
        for (const QString &request : proxy->requests())
            count += request.contains(QLatin1String("/_changes")) && request.contains(QLatin1String("attachments=true")) ? 1 : 0;
        return count;
    }

    ManualClockScope clock;
    std::unique_ptr<Device> a = std::make_unique<Device>();
    std::unique_ptr<Device> b = std::make_unique<Device>();
};

TEST_F(TNCloudKitSyncCoordinatorTest, TwoDevicesKeepLandmarksAndRoutesInStep)
{
    start(*a);
    start(*b);
    const QString hut = a->addLandmark(QStringLiteral("Hut"), 47.0);
    const QString loop = a->addRoute(QStringLiteral("Loop"));
    const QString ridge = a->addRoute(QStringLiteral("Ridge"));
    ASSERT_TRUE(a->sync().isNull());
    ASSERT_TRUE(b->sync().isNull());
    EXPECT_EQ(b->titles(), a->titles());
    EXPECT_EQ(b->titles().size(), 3);

    // Routes edited and deleted on B travel back to A through the route run.
    b->tick();
    auto route = b->manager().routeWithIdentifier(loop);
    ASSERT_TRUE(route);
    route->setTitle(QStringLiteral("Loop by B"));
    route->setModificationDate(Date::now().addingTimeInterval(1));
    b->manager().deleteRoute(b->manager().routeWithIdentifier(ridge));
    b->save();
    ASSERT_TRUE(b->sync().isNull());
    ASSERT_TRUE(a->sync().isNull());
    EXPECT_EQ(a->titles(), b->titles());
    EXPECT_EQ(a->titles().value(loop), QStringLiteral("Loop by B"));
    EXPECT_FALSE(a->titles().contains(ridge));
    EXPECT_EQ(a->titles().value(hut), QStringLiteral("Hut"));
}

TEST_F(TNCloudKitSyncCoordinatorTest, TheTwoRunsOfASyncReadTheChangeFeedOnce)
{
    start(*a);
    start(*b);
    a->addLandmark(QStringLiteral("Hut"), 47.0);
    a->addRoute(QStringLiteral("Loop"));
    ASSERT_TRUE(a->sync().isNull());
    // Both runs start together and ask for the same page: the later one waits for the other's.
    const int before = fetches();
    ASSERT_TRUE(b->sync().isNull());
    EXPECT_EQ(fetches() - before, 1);
    EXPECT_EQ(b->titles(), a->titles());
    EXPECT_EQ(b->titles().size(), 2);
}

TEST_F(TNCloudKitSyncCoordinatorTest, OnlyLandmarksAndRoutesStartASync)
{
    start(*a);
    // Collections and settings are no records of the cloud.
    a->manager().addCollection();
    a->announce();
    EXPECT_FALSE(a->coordinator->isSyncing());
    EXPECT_EQ(fetches(), 0);

    struct Case
    {
        const char *what;
        std::function<void()> change;
    };
    QString landmark;
    QString route;
    const Case cases[] = {
        {"landmark inserted", [&] { landmark = a->addLandmark(QStringLiteral("Hut"), 47.0); }},
        {"route inserted", [&] { route = a->addRoute(QStringLiteral("Loop")); }},
        {"landmark changed", [&] { std::dynamic_pointer_cast<TNLandmark>(a->manager().landmarkWithIdentifier(landmark))->setTitle(QStringLiteral("Hut 2")); }},
        {"route deleted", [&] { a->manager().deleteRoute(a->manager().routeWithIdentifier(route)); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(runMainLoopUntil([&] { return !a->coordinator->isSyncing(); }, 30000));
        const int before = fetches();
        c.change();
        a->announce();
        EXPECT_TRUE(a->coordinator->isSyncing());
        ASSERT_TRUE(runMainLoopUntil([&] { return !a->coordinator->isSyncing(); }, 30000));
        EXPECT_EQ(fetches(), before + 1) << "one run per record type, both reading the feed once";
    }
    EXPECT_EQ(server->request("GET", QStringLiteral("/moravel-production-zone/") + landmark).status, 200);
}

TEST_F(TNCloudKitSyncCoordinatorTest, ARequestDuringASyncWaitsSixtySecondsAndLaterOnesKeepTheDeadline)
{
    start(*a);
    const QString hut = a->addLandmark(QStringLiteral("Hut"), 47.0);
    ASSERT_TRUE(runMainLoopUntil([&] { return !a->coordinator->isSyncing(); }, 30000));
    // The poll would start syncs of its own as the clock moves.
    a->coordinator->cloudKitConfiguration()->subscribeToRemoteChangesWithDistatchQueue(TBDispatchQueue::mainQueue(), nullptr);

    // A run whose upload hangs on the server's answer.
    proxy->holdNextModify();
    a->addLandmark(QStringLiteral("Spring"), 47.1);
    ASSERT_TRUE(a->coordinator->isSyncing());
    ASSERT_TRUE(runMainLoopUntil([&] { return proxy->hasHeldAnswer(); }, 15000));
    const auto editHut = [&](const QString &title) {
        a->tick();
        auto landmark = std::dynamic_pointer_cast<TNLandmark>(a->manager().landmarkWithIdentifier(hut));
        landmark->setTitle(title);
        landmark->setModificationDate(Date::now());
        a->save();
    };
    editHut(QStringLiteral("Hut 2"));
    EXPECT_TRUE(a->coordinator->hasScheduledSync());
    clock.advanceSeconds(30);
    editHut(QStringLiteral("Hut 3"));
    proxy->releaseHeldAnswer();
    ASSERT_TRUE(runMainLoopUntil([&] { return !a->coordinator->isSyncing(); }, 30000));
    runMainLoopFor(100);
    const int before = fetches();
    clock.advanceSeconds(29.5);
    runMainLoopFor(300);
    EXPECT_EQ(fetches(), before) << "the deadline is 60 s after the first deferred change";
    EXPECT_TRUE(a->coordinator->hasScheduledSync());
    clock.advanceSeconds(1);
    EXPECT_TRUE(runMainLoopUntil([&] { return fetches() == before + 1; }, 15000));
    ASSERT_TRUE(runMainLoopUntil([&] { return !a->coordinator->isSyncing(); }, 30000));
    EXPECT_FALSE(a->coordinator->hasScheduledSync());
    start(*b);
    ASSERT_TRUE(b->sync().isNull());
    EXPECT_EQ(b->titles().value(hut), QStringLiteral("Hut 3"));
}

TEST_F(TNCloudKitSyncCoordinatorTest, SwitchedOffNothingStartsAndWaitingHandlersWaitForALaterSync)
{
    start(*a);
    struct Switch
    {
        const char *what;
        std::function<std::shared_ptr<void>()> turnOff;
    };
    const Switch switches[] = {
        {"user default",
         [] { return std::make_shared<UserDefaultScope>(TNCloudKitSyncCoordinator::SuspendedDefaultsKey, true); }},
        {"debug switch",
         [] {
             dbgCloudKitSyncDisabled = true;
             return std::shared_ptr<void>(nullptr, [](void *) { dbgCloudKitSyncDisabled = false; });
         }},
    };
    for (const Switch &s : switches) {
        SCOPED_TRACE(s.what);
        int calls = 0;
        {
            const auto off = s.turnOff();
            const int before = fetches();
            a->addLandmark(QStringLiteral("Hut"), 47.0);
            a->coordinator->synchronizeWithCompletionQueue(TBDispatchQueue::mainQueue(), [&](const Error &) { ++calls; });
            a->coordinator->trySyncWithRemoteNotification(
                {{QStringLiteral("ck"), QVariantMap{{QStringLiteral("cid"), QStringLiteral("iCloud.com.halvern.moravelmini")}}}});
            clock.advanceSeconds(5.1);
            runMainLoopFor(500);
            EXPECT_FALSE(a->coordinator->isSyncing());
            EXPECT_EQ(fetches(), before);
            EXPECT_EQ(calls, 0);
        }
        // Switched on again: the next sync calls the handler that waited.
        ASSERT_TRUE(a->sync().isNull());
        EXPECT_EQ(calls, 1);
    }
}

TEST_F(TNCloudKitSyncCoordinatorTest, OnlyACloudNotificationStartsASync)
{
    start(*a);
    const QVariantMap unknown[] = {
        {},
        {{QStringLiteral("aps"), QVariantMap{{QStringLiteral("alert"), QStringLiteral("Hello")}}}},
        {{QStringLiteral("ck"), QStringLiteral("not a dictionary")}},
        {{QStringLiteral("ck"), QVariantMap{{QStringLiteral("zid"), QStringLiteral("Production Zone")}}}},
    };
    for (const QVariantMap &userInfo : unknown) {
        a->coordinator->trySyncWithRemoteNotification(userInfo);
        EXPECT_FALSE(a->coordinator->isSyncing());
    }
    a->coordinator->trySyncWithRemoteNotification(
        {{QStringLiteral("ck"), QVariantMap{{QStringLiteral("cid"), QStringLiteral("iCloud.com.halvern.moravelmini")}}}});
    EXPECT_TRUE(a->coordinator->isSyncing());
}

TEST_F(TNCloudKitSyncCoordinatorTest, ThePollBringsAnotherDevicesChangesWithinFiveSeconds)
{
    start(*a);
    start(*b);
    const QString hut = a->addLandmark(QStringLiteral("Hut"), 47.0);
    ASSERT_TRUE(runMainLoopUntil([&] { return !a->coordinator->isSyncing(); }, 30000));
    ASSERT_TRUE(b->titles().isEmpty());
    clock.advanceSeconds(5.1);
    EXPECT_TRUE(runMainLoopUntil([&] { return b->titles().value(hut) == QStringLiteral("Hut"); }, 30000));
    ASSERT_TRUE(runMainLoopUntil([&] { return !b->coordinator->isSyncing(); }, 30000));
}

TEST_F(TNCloudKitSyncCoordinatorTest, EveryWaitingHandlerGetsTheErrorOfTheFailedRun)
{
    start(*a);
    start(*b);
    a->addRoute(QStringLiteral("Loop"));
    ASSERT_TRUE(a->sync().isNull());
    // Only the landmark run uploads, and its upload fails; the route run succeeds.
    proxy->failNext(QStringLiteral("_bulk_docs"), 500, R"({"error":"x","reason":"busy"})");
    a->addLandmark(QStringLiteral("Hut"), 47.0);
    ASSERT_TRUE(a->coordinator->isSyncing());
    QList<Error> received;
    for (int index = 0; index < 2; ++index)
        a->coordinator->synchronizeWithCompletionQueue(TBDispatchQueue::mainQueue(),
                                                       [&](const Error &error) { received.append(error); });
    ASSERT_TRUE(runMainLoopUntil([&] { return received.size() == 2; }, 30000));
    for (const Error &error : received) {
        EXPECT_EQ(error.domain(), CloudError::Domain);
        EXPECT_EQ(error.code(), CloudError::NetworkFailure);
    }
    // The next sync carries the landmark.
    ASSERT_TRUE(runMainLoopUntil([&] { return !a->coordinator->isSyncing(); }, 30000));
    ASSERT_TRUE(a->sync().isNull());
    ASSERT_TRUE(b->sync().isNull());
    EXPECT_EQ(b->titles(), a->titles());
    EXPECT_EQ(b->titles().size(), 2);
}

// A change feed that keeps saying more changes wait without moving on: both runs end, the user
// hears of it once, as a network failure, and the next sync against a sound server goes through.
TEST_F(TNCloudKitSyncCoordinatorTest, AChangeFeedThatDoesNotMoveOnEndsTheSyncWithOneError)
{
    start(*a);
    a->addRoute(QStringLiteral("Loop"));
    ASSERT_TRUE(a->sync().isNull());
    proxy->answerAlways(QStringLiteral("/_changes"), 200,
                        [](int) { return QByteArray(R"({"results":[],"last_seq":"7-abc","pending":5})"); });
    const Error stuck = a->sync();
    EXPECT_EQ(stuck.domain(), CloudError::Domain);
    EXPECT_EQ(stuck.code(), CloudError::NetworkFailure);

    proxy->stopAnswering();
    a->addLandmark(QStringLiteral("Hut"), 47.0);
    ASSERT_TRUE(runMainLoopUntil([&] { return !a->coordinator->isSyncing(); }, 30000));
    ASSERT_TRUE(a->sync().isNull());
    start(*b);
    ASSERT_TRUE(b->sync().isNull());
    EXPECT_EQ(b->titles(), a->titles());
    EXPECT_EQ(b->titles().size(), 2);
}

// A change feed larger than any page may be (one byte past the bound): the request stops at the
// announced length, the user hears of it once, as a network failure, and nothing asks again on
// its own; the next sync against a sound server goes through.
TEST_F(TNCloudKitSyncCoordinatorTest, AChangeFeedPastTheSizeBoundEndsTheSyncWithOneError)
{
    start(*a);
    a->addRoute(QStringLiteral("Loop"));
    ASSERT_TRUE(a->sync().isNull());
    proxy->answerAlways(QStringLiteral("/_changes"), 200,
                        [](int) { return QByteArray(platform::CloudDatabase::maximumAnswerLength + 1, ' '); });
    const int asked = proxy->countRequests(QStringLiteral("/_changes"));
    const Error tooLarge = a->sync();
    EXPECT_EQ(tooLarge.domain(), CloudError::Domain);
    EXPECT_EQ(tooLarge.code(), CloudError::NetworkFailure);
    EXPECT_EQ(tooLarge.underlyingError().code(), platform::URLError::DataLengthExceedsMaximum)
        << tooLarge.description().toStdString();
    ASSERT_TRUE(runMainLoopUntil([&] { return !a->coordinator->isSyncing(); }, 30000));
    const int askedByTheSync = proxy->countRequests(QStringLiteral("/_changes")) - asked;
    // One change feed each for the landmark and the route run, none sent again.
    EXPECT_EQ(askedByTheSync, 2);

    proxy->stopAnswering();
    a->addLandmark(QStringLiteral("Hut"), 47.0);
    ASSERT_TRUE(runMainLoopUntil([&] { return !a->coordinator->isSyncing(); }, 30000));
    ASSERT_TRUE(a->sync().isNull());
}

TEST_F(TNCloudKitSyncCoordinatorTest, ARequestMadeAfterASyncEndedIsAnsweredByASyncOfItsOwn)
{
    start(*a);
    // A sync that fails; the moment its runs have ended the user asks again.
    proxy->failNext(QStringLiteral("_bulk_docs"), 500, R"({"error":"x","reason":"busy"})");
    a->addLandmark(QStringLiteral("Hut"), 47.0);
    ASSERT_TRUE(a->coordinator->isSyncing());
    ASSERT_TRUE(runMainLoopUntil([&] { return !a->coordinator->isSyncing(); }, 30000));
    std::optional<Error> received;
    a->coordinator->synchronizeWithCompletionQueue(TBDispatchQueue::mainQueue(), [&](const Error &error) { received = error; });
    EXPECT_TRUE(a->coordinator->isSyncing());
    ASSERT_TRUE(runMainLoopUntil([&] { return received.has_value(); }, 30000));
    EXPECT_TRUE(received->isNull()) << "the earlier sync's error is not this request's: "
                                    << received->description().toStdString();
    ASSERT_TRUE(runMainLoopUntil([&] { return !a->coordinator->isSyncing(); }, 30000));
    start(*b);
    ASSERT_TRUE(b->sync().isNull());
    EXPECT_EQ(b->titles(), a->titles());
}

TEST_F(TNCloudKitSyncCoordinatorTest, HandlersHearAfterSixtySecondsWhileTheRunGoesOn)
{
    start(*a);
    a->addLandmark(QStringLiteral("Hut"), 47.0);
    ASSERT_TRUE(a->sync().isNull());
    proxy->holdNextModify();
    a->addLandmark(QStringLiteral("Spring"), 47.1);
    ASSERT_TRUE(a->coordinator->isSyncing());
    std::optional<Error> received;
    int calls = 0;
    a->coordinator->synchronizeWithCompletionQueue(TBDispatchQueue::mainQueue(), [&](const Error &error) {
        ++calls;
        received = error;
    });
    ASSERT_TRUE(runMainLoopUntil([&] { return proxy->hasHeldAnswer(); }, 15000));
    clock.advanceSeconds(59);
    runMainLoopFor(200);
    EXPECT_EQ(calls, 0);
    clock.advanceSeconds(1.5);
    ASSERT_TRUE(runMainLoopUntil([&] { return calls == 1; }, 15000));
    EXPECT_TRUE(received->isNull()) << "no error known yet";
    EXPECT_TRUE(a->coordinator->isSyncing()) << "the run goes on";
    proxy->releaseHeldAnswer();
    ASSERT_TRUE(runMainLoopUntil([&] { return !a->coordinator->isSyncing(); }, 30000));
    runMainLoopFor(100);
    EXPECT_EQ(calls, 1) << "its later result reaches no handler";
}

TEST_F(TNCloudKitSyncCoordinatorTest, AfterAResetTheNextRunsFetchEverything)
{
    start(*a);
    a->addLandmark(QStringLiteral("Hut"), 47.0);
    ASSERT_TRUE(a->sync().isNull());
    ASSERT_TRUE(a->sync().isNull());
    const auto fetchesWithoutToken = [&] {
        int count = 0;
        for (const QString &request : proxy->requests())
            count += request.contains(QLatin1String("/_changes")) && !request.contains(QLatin1String("since=")) ? 1 : 0;
        return count;
    };
    const int before = fetchesWithoutToken();
    a->coordinator->resetSyncState();
    ASSERT_TRUE(a->sync().isNull());
    EXPECT_EQ(fetchesWithoutToken(), before + 1) << "one fetch from the start, read for both record types";
    ASSERT_TRUE(a->sync().isNull());
    EXPECT_EQ(fetchesWithoutToken(), before + 1) << "the flags are consumed";
}

TEST(TNCloudKitSyncDebugGroup, TheDebugMenuHasTheCloudKitGroupWithItsSwitch)
{
    const auto root = TBRootDebugOptionGroup::createRootGroup();
    const auto sub = std::dynamic_pointer_cast<TBDebugOptionSubGroup>(root->optionWithTitle(QStringLiteral("CloudKit")));
    ASSERT_TRUE(sub);
    EXPECT_TRUE(sub->toolTip().isEmpty());
    const auto option = std::dynamic_pointer_cast<TBDebugSwitchOption>(sub->subGroup()->optionWithTitle(QStringLiteral("Disabled Sync")));
    ASSERT_TRUE(option);
    EXPECT_EQ(option->target(), &dbgCloudKitSyncDisabled);
    EXPECT_EQ(option->defaultsKey(), QStringLiteral("DebugOption dbgCloudKitSyncDisabled"));
    EXPECT_FALSE(dbgCloudKitSyncDisabled.load());
    option->setCurrentValue(true);
    EXPECT_TRUE(dbgCloudKitSyncDisabled.load());
    option->setCurrentValue(false);
}

} // namespace TNCloudKitSyncCoordinatorTests
