#include "TestSupport.h"
#include "TNCloudTwoDevicesTest.h"
#include "TNTestLandmarkAdapter.h"
#include "UserDefaultScope.h"

#include "HVUndoManager.h"
#include "TBDispatchMainQueue.h"
#include "TBSerialDispatchQueue.h"
#include "TNCloudKitConfiguration.h"
#include "TNCloudKitLandmarkModelAdapter.h"
#include "TNCloudKitSyncManager.h"
#include "TNLandmark.h"
#include "TNModelDescription.h"
#include "TrackNetworkModelManager.h"

#include "Platform/Cloud/CloudError.h"
#include "Platform/Net/NetworkReachability.h"
#include "Platform/Store/ManagedObjectContext.h"
#include "Platform/Store/PersistentStore.h"
#include "Platform/Store/PersistentStoreCoordinator.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

using namespace platform;
using moraveltest::runMainLoopUntil;

namespace {

// One machine: its own track-network store, model manager and stored sync tokens.
class Device
{
public:
    Device()
    {
        coordinator = PersistentStoreCoordinator::create(TNModelDescription::model());
        Error error;
        store = coordinator->addPersistentStoreWithType(PersistentStore::SQLiteStoreType, {},
                                                        QUrl::fromLocalFile(storePath()), {}, &error);
        EXPECT_TRUE(store) << error.localizedDescription().toStdString();
        context = ManagedObjectContext::create(ManagedObjectContext::ConcurrencyType::MainQueue);
        context->setPersistentStoreCoordinator(coordinator);
        undoManager = std::make_shared<HVUndoManager>();
        context->setUndoManager(undoManager.get());
        manager = std::make_shared<TrackNetworkModelManager>();
        manager->setManagedObjectContext(context);
        adapter = std::make_shared<TNTestLandmarkAdapter>(manager, &tokens);
    }
    ~Device()
    {
        manager->dispose();
        context->setUndoManager(nullptr);
    }

    QString storePath() const { return folder.filePath(QStringLiteral("TrackNetwork.sqlite")); }

    std::shared_ptr<TNLandmark> add(const QString &title, double latitude, double longitude = 8.0)
    {
        auto landmark = manager->addLandmarkAtCoordinate({latitude, longitude});
        landmark->setTitle(title);
        landmark->setModificationDate(Date::now());
        save();
        return landmark;
    }
    std::shared_ptr<TNLandmark> landmark(const QString &identifier)
    {
        return std::dynamic_pointer_cast<TNLandmark>(manager->landmarkWithIdentifier(identifier));
    }
    void edit(const QString &identifier, const QString &title, std::optional<Date> when = std::nullopt)
    {
        auto found = landmark(identifier);
        ASSERT_TRUE(found) << identifier.toStdString();
        found->setTitle(title);
        found->setModificationDate(when.value_or(Date::now()));
        save();
    }
    void remove(const QString &identifier)
    {
        auto found = landmark(identifier);
        ASSERT_TRUE(found);
        manager->deleteLandmark(found);
        save();
    }
    void save()
    {
        Error error;
        manager->save(&error);
        EXPECT_TRUE(error.isNull()) << error.description().toStdString();
    }
    // Title by identifier, of every landmark.
    QMap<QString, QString> titles()
    {
        QMap<QString, QString> result;
        for (const auto &object : manager->allLandmarksModifiedSince(std::nullopt))
            result.insert(object->identifier(), object->title());
        return result;
    }

    Error sync(const std::shared_ptr<TNCloudKitConfiguration> &configuration,
               const std::function<void(TNCloudKitSyncManager &)> &prepare = {},
               std::shared_ptr<TNCloudKitModelAdapter> through = nullptr)
    {
        auto syncManager = TNCloudKitSyncManager::create(through ? through : adapter, TBDispatchQueue::mainQueue(), configuration);
        if (prepare)
            prepare(*syncManager);
        std::optional<Error> result;
        syncManager->synchronizeWithCompletionHandler([&](const Error &error) {
            EXPECT_TRUE(TBDispatchQueue::mainQueue()->isCurrentDispatchQueue());
            result = error;
        });
        EXPECT_TRUE(runMainLoopUntil([&] { return result.has_value(); }, 60000));
        transfers = syncManager->transfers();
        syncManager->dispose();
        // The model saves on the main queue after the run.
        runMainLoopUntil([] { return false; }, 50);
        return result.value_or(Error(QStringLiteral("timeout"), 1));
    }

    QString integrity() const
    {
        QProcess shell;
        shell.start(QStringLiteral("sqlite3"), {storePath(), QStringLiteral("PRAGMA integrity_check;")});
        shell.waitForFinished();
        return QString::fromUtf8(shell.readAllStandardOutput()).trimmed();
    }

    QTemporaryDir folder;
    PersistentStoreCoordinatorPtr coordinator;
    PersistentStorePtr store;
    ManagedObjectContextPtr context;
    std::shared_ptr<HVUndoManager> undoManager;
    std::shared_ptr<TrackNetworkModelManager> manager;
    QHash<QString, QVariant> tokens;
    std::shared_ptr<TNTestLandmarkAdapter> adapter;
    // What the last run carried.
    TNCloudKitSyncTransfers transfers;
};

class TNCloudKitSyncManagerTest : public TNCloudTwoDevicesTest
{
protected:
    Error syncA(const std::function<void(TNCloudKitSyncManager &)> &prepare = {}) { return a.sync(configurationA, prepare); }
    Error syncB(const std::function<void(TNCloudKitSyncManager &)> &prepare = {}) { return b.sync(configurationB, prepare); }

    Device a;
    Device b;
};

TNCloudKitSyncItem localItem(const std::shared_ptr<TNLandmark> &landmark, std::optional<Date> date = std::nullopt)
{
    TNCloudKitSyncItem item;
    item.identifier = landmark->identifier();
    item.modificationDate = date ? date : landmark->modificationDate();
    item.localRepresentedObject = TNCloudKitModelAdapter::ModelObjectPtr(landmark);
    return item;
}

TNCloudKitSyncItem remoteItem(const QString &identifier, Date date, bool deleted = false)
{
    TNCloudKitSyncItem item;
    item.identifier = identifier;
    item.modificationDate = date;
    if (deleted) {
        item.state = TNCloudKitSyncItemStateDeleted;
        item.remoteRepresentedObject = CloudRecordID{identifier, CloudRecordZoneID{QStringLiteral("Production Zone")}};
    } else {
        CloudRecord record;
        record.recordName = identifier;
        record.recordType = QStringLiteral("Landmark");
        record.modificationDate = date;
        item.remoteRepresentedObject = record;
    }
    return item;
}

// The zone's epoch document and the change feed, as the proxy logs their requests.
const QString EpochRequest = QStringLiteral("/moravel-production-zone/_local/moravel-zone");
const QString ChangesRequest = QStringLiteral("/moravel-production-zone/_changes");

// The feed position stored for the landmark manager, as JSON text; empty when none is stored.
QByteArray storedSequence(const QHash<QString, QVariant> &tokens)
{
    CloudServerChangeToken token;
    const QVariantMap stored = tokens.value(QStringLiteral("iCloud.com.halvern.moravelmini.Production Zone.Landmark")).toMap();
    if (!CloudServerChangeToken::fromData(stored.value(QStringLiteral("serverChangeToken")).toByteArray(), &token))
        return {};
    return token.sequence;
}

} // namespace

TEST_F(TNCloudKitSyncManagerTest, PairingDecidesWhichChangeStays)
{
    auto manager = TNCloudKitSyncManager::create(a.adapter, TBDispatchQueue::mainQueue(), configurationA);
    EXPECT_EQ(manager->defaulsKey(), QStringLiteral("iCloud.com.halvern.moravelmini.Production Zone.Landmark"));

    auto kept = a.add(QStringLiteral("Kept"), 47.0);
    auto gone = a.add(QStringLiteral("Gone"), 47.1);
    const QString goneID = gone->identifier();
    a.remove(goneID);
    ASSERT_TRUE(a.manager->deletedObjectEntryWithIdentifier(goneID));
    const Date t = *kept->modificationDate();

    struct Case
    {
        const char *what;
        std::optional<TNCloudKitSyncItem> first;
        TNCloudKitSyncItem second;
        std::optional<TNCloudKitSyncOperation> result;
    };
    const Case cases[] = {
        {"local only", std::nullopt, localItem(kept), TNCloudKitSyncOperationLocalToRemote},
        {"server only", std::nullopt, remoteItem(kept->identifier(), t), TNCloudKitSyncOperationRemoteToLocal},
        {"server later", localItem(kept), remoteItem(kept->identifier(), t.addingTimeInterval(1)), TNCloudKitSyncOperationRemoteToLocal},
        {"tie goes to the server", localItem(kept), remoteItem(kept->identifier(), t), TNCloudKitSyncOperationRemoteToLocal},
        {"local later", localItem(kept), remoteItem(kept->identifier(), t.addingTimeInterval(-1)), TNCloudKitSyncOperationLocalToRemote},
        {"deleted on the server, changed here", localItem(kept), remoteItem(kept->identifier(), t.addingTimeInterval(-100), true),
         TNCloudKitSyncOperationDeleteLocal},
        {"deleted here, changed on the server later", std::nullopt, remoteItem(goneID, Date::now().addingTimeInterval(1000)),
         TNCloudKitSyncOperationDeleteRemote},
        {"deleted on both sides", std::nullopt, remoteItem(goneID, t, true), std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::optional<TNCloudKitSyncItem> stays;
        manager->privateQueue()->synchronouslyDispatchBlock([&] {
            if (c.first)
                manager->p_appendSyncItem(*c.first);
            manager->p_appendSyncItem(c.second);
            const QList<TNCloudKitSyncItem> all = [&] {
                QList<TNCloudKitSyncItem> items;
                for (TNCloudKitSyncOperation op = 1; op <= 4; ++op)
                    items += manager->p_popSyncItemsForOperation(op);
                return items;
            }();
            EXPECT_LE(all.size(), 1);
            if (!all.isEmpty())
                stays = all.first();
        });
        ASSERT_EQ(stays.has_value(), c.result.has_value());
        if (stays) {
            EXPECT_EQ(stays->operation(), *c.result) << stays->description().toStdString();
            if (*c.result == TNCloudKitSyncOperationDeleteRemote) {
                // It carries the deletion record.
                EXPECT_TRUE(std::holds_alternative<ManagedObjectPtr>(stays->localRepresentedObject));
            }
        }
    }

    // 200 items of one direction leave in batches of 150.
    manager->privateQueue()->synchronouslyDispatchBlock([&] {
        for (int index = 0; index < 200; ++index)
            manager->p_appendSyncItem(remoteItem(QStringLiteral("TNLandmark_%1").arg(index), t));
        EXPECT_EQ(manager->p_popSyncItemsForOperation(TNCloudKitSyncOperationRemoteToLocal).size(), 150);
        EXPECT_EQ(manager->p_popSyncItemsForOperation(TNCloudKitSyncOperationLocalToRemote).size(), 0);
        EXPECT_EQ(manager->p_popSyncItemsForOperation(TNCloudKitSyncOperationRemoteToLocal).size(), 50);
    });
    manager->dispose();
}

TEST_F(TNCloudKitSyncManagerTest, TwoDevicesConvergeAfterEditsConflictsAndDeletions)
{
    const QString one = a.add(QStringLiteral("One"), 47.0)->identifier();
    const QString two = a.add(QStringLiteral("Two"), 47.1)->identifier();
    const QString three = a.add(QStringLiteral("Three"), 47.2)->identifier();
    ASSERT_TRUE(syncA().isNull());
    ASSERT_TRUE(syncB().isNull());
    EXPECT_EQ(b.titles(), a.titles());
    EXPECT_EQ(b.titles().size(), 3);
    // Nothing changed: a run changes nothing.
    ASSERT_TRUE(syncA().isNull());
    EXPECT_EQ(a.titles().size(), 3);

    // Both edit "One": B later, so B wins. A edits "Two" only, B deletes "Three".
    const Date now = Date::now();
    a.edit(one, QStringLiteral("One by A"), now);
    b.edit(one, QStringLiteral("One by B"), now.addingTimeInterval(5));
    a.edit(two, QStringLiteral("Two by A"));
    b.remove(three);
    ASSERT_TRUE(syncA().isNull());
    ASSERT_TRUE(syncB().isNull());
    ASSERT_TRUE(syncA().isNull());
    EXPECT_EQ(a.titles(), b.titles());
    EXPECT_EQ(a.titles().value(one), QStringLiteral("One by B"));
    EXPECT_EQ(a.titles().value(two), QStringLiteral("Two by A"));
    EXPECT_FALSE(a.titles().contains(three));

    // A tie goes to the server: A uploads first, B takes A's change.
    const Date tie = Date::now();
    a.edit(two, QStringLiteral("Two tie A"), tie);
    b.edit(two, QStringLiteral("Two tie B"), tie);
    ASSERT_TRUE(syncA().isNull());
    ASSERT_TRUE(syncB().isNull());
    EXPECT_EQ(b.titles().value(two), QStringLiteral("Two tie A"));

    // A local deletion wins over a later change on the server.
    a.edit(one, QStringLiteral("One edited late"), Date::now().addingTimeInterval(60));
    ASSERT_TRUE(syncA().isNull());
    b.remove(one);
    ASSERT_TRUE(syncB().isNull());
    ASSERT_TRUE(syncA().isNull());
    EXPECT_FALSE(a.titles().contains(one));
    EXPECT_FALSE(b.titles().contains(one));
    EXPECT_EQ(a.titles(), b.titles());
    EXPECT_EQ(a.integrity(), QStringLiteral("ok"));
    EXPECT_EQ(b.integrity(), QStringLiteral("ok"));
}

TEST_F(TNCloudKitSyncManagerTest, FourHundredLandmarksTravelInBatches)
{
    for (int index = 0; index < 400; ++index)
        a.add(QStringLiteral("L%1").arg(index), 40.0 + index * 0.01);
    ASSERT_TRUE(syncA().isNull());
    EXPECT_EQ(proxy->countRequests(QStringLiteral("_bulk_docs")), 3) << "batches of 150";
    int applied = 0;
    ASSERT_TRUE(syncB([&](TNCloudKitSyncManager &) {}).isNull());
    applied = b.adapter->appliedBatches;
    EXPECT_EQ(b.titles().size(), 400);
    EXPECT_EQ(b.titles(), a.titles());
    EXPECT_EQ(applied, 3);
}

// A run that read the whole zone knows which records the server lacks: those go up without a
// look-up of their revisions. One the server holds is still looked up, or its save would be refused.
TEST_F(TNCloudKitSyncManagerTest, OnlyRecordsTheServerHoldsAreLookedUpBeforeTheirUpload)
{
    for (int index = 0; index < 200; ++index)
        a.add(QStringLiteral("L%1").arg(index), 40.0 + index * 0.01);
    ASSERT_TRUE(syncA().isNull());
    EXPECT_EQ(proxy->countRequests(QStringLiteral("_bulk_docs")), 2);
    EXPECT_EQ(proxy->countRequests(QStringLiteral("_all_docs")), 0);
    ASSERT_TRUE(syncB().isNull());
    EXPECT_EQ(b.titles(), a.titles());

    // From the zone's beginning again, with one landmark the server holds and one it lacks.
    const QString kept = a.titles().firstKey();
    a.edit(kept, QStringLiteral("Edited"));
    a.add(QStringLiteral("New"), 20.0);
    const int lookUps = proxy->countRequests(QStringLiteral("_all_docs"));
    ASSERT_TRUE(syncA([](TNCloudKitSyncManager &manager) { manager.resetSyncSession(); }).isNull());
    EXPECT_EQ(proxy->countRequests(QStringLiteral("_all_docs")), lookUps + 1);
    ASSERT_TRUE(syncB().isNull());
    EXPECT_EQ(b.titles().value(kept), QStringLiteral("Edited"));
    EXPECT_EQ(b.titles(), a.titles());

    // A run that goes on from its token knows nothing of the rest of the zone: it looks up.
    a.add(QStringLiteral("Later"), 21.0);
    ASSERT_TRUE(syncA().isNull());
    EXPECT_EQ(proxy->countRequests(QStringLiteral("_all_docs")), lookUps + 2);
    ASSERT_TRUE(syncB().isNull());
    EXPECT_EQ(b.titles(), a.titles());
}

// The second batch is read while the first is on its way: when the first fails, the second is
// not sent, and the next run sends them all.
TEST_F(TNCloudKitSyncManagerTest, ABatchReadAheadIsNotSentAfterTheBatchBeforeItFailed)
{
    for (int index = 0; index < 400; ++index)
        a.add(QStringLiteral("L%1").arg(index), 40.0 + index * 0.01);
    proxy->failNext(QStringLiteral("_bulk_docs"), 500, R"({"error":"x","reason":"busy"})");
    EXPECT_EQ(syncA().code(), CloudError::NetworkFailure);
    EXPECT_EQ(proxy->countRequests(QStringLiteral("_bulk_docs")), 1);
    ASSERT_TRUE(syncB().isNull());
    EXPECT_TRUE(b.titles().isEmpty());

    ASSERT_TRUE(syncA().isNull());
    EXPECT_EQ(proxy->countRequests(QStringLiteral("_bulk_docs")), 1 + 3);
    ASSERT_TRUE(syncB().isNull());
    EXPECT_EQ(b.titles(), a.titles());
    EXPECT_EQ(b.titles().size(), 400);
}

TEST_F(TNCloudKitSyncManagerTest, AFailedUploadIsRetriedByTheNextRun)
{
    const QString one = a.add(QStringLiteral("One"), 47.0)->identifier();
    proxy->failNext(QStringLiteral("_bulk_docs"), 500, R"({"error":"x","reason":"busy"})");
    const Error failed = syncA();
    EXPECT_EQ(failed.code(), CloudError::NetworkFailure);
    ASSERT_TRUE(syncB().isNull());
    EXPECT_TRUE(b.titles().isEmpty());

    ASSERT_TRUE(syncA().isNull());
    ASSERT_TRUE(syncB().isNull());
    EXPECT_EQ(b.titles().value(one), QStringLiteral("One"));

    // A mapping failure is retried as well.
    a.edit(one, QStringLiteral("One again"));
    a.adapter->failNextMapping = Error(QStringLiteral("Payload"), 5);
    EXPECT_EQ(syncA().code(), 5);
    ASSERT_TRUE(syncA().isNull());
    ASSERT_TRUE(syncB().isNull());
    EXPECT_EQ(b.titles().value(one), QStringLiteral("One again"));
}

TEST_F(TNCloudKitSyncManagerTest, WithTheNetworkOffNothingIsLost)
{
    const QString one = a.add(QStringLiteral("One"), 47.0)->identifier();
    ASSERT_TRUE(syncA().isNull());
    const QHash<QString, QVariant> tokensBefore = a.tokens;
    a.edit(one, QStringLiteral("Offline edit"));

    proxy->setNetworkOff(true);
    const Error offline = syncA();
    EXPECT_EQ(offline.domain(), CloudError::Domain);
    EXPECT_EQ(offline.code(), CloudError::NetworkUnavailable);
    EXPECT_EQ(a.tokens, tokensBefore) << "the account check failed: tokens stay";
    proxy->setNetworkOff(false);

    ASSERT_TRUE(syncA().isNull());
    ASSERT_TRUE(syncB().isNull());
    EXPECT_EQ(b.titles().value(one), QStringLiteral("Offline edit"));
}

TEST_F(TNCloudKitSyncManagerTest, AnEditDuringTheUploadIsSentByTheNextRun)
{
    const QString one = a.add(QStringLiteral("One"), 47.0)->identifier();
    ASSERT_TRUE(syncA([&](TNCloudKitSyncManager &manager) {
                    manager.performAtMoment(0, [&] {
                        TBDispatchQueue::mainQueue()->synchronouslyDispatchBlock(
                            [&] { a.edit(one, QStringLiteral("Edited while uploading")); });
                    });
                }).isNull());
    ASSERT_TRUE(syncB().isNull());
    EXPECT_EQ(b.titles().value(one), QStringLiteral("One"));
    ASSERT_TRUE(syncA().isNull());
    ASSERT_TRUE(syncB().isNull());
    EXPECT_EQ(b.titles().value(one), QStringLiteral("Edited while uploading"));
}

// The objects sent are compared again when the server answers; one deleted while its record was
// on the way is no longer the object sent, and its deletion reaches the other device next run.
TEST_F(TNCloudKitSyncManagerTest, ADeletionDuringTheUploadIsSentByTheNextRun)
{
    const QString one = a.add(QStringLiteral("One"), 47.0)->identifier();
    const QString two = a.add(QStringLiteral("Two"), 47.1)->identifier();
    ASSERT_TRUE(syncA([&](TNCloudKitSyncManager &manager) {
                    manager.performAtMoment(0, [&] {
                        TBDispatchQueue::mainQueue()->synchronouslyDispatchBlock([&] { a.remove(one); });
                    });
                }).isNull());
    EXPECT_FALSE(a.titles().contains(one));
    ASSERT_TRUE(syncB().isNull());
    EXPECT_EQ(b.titles().value(one), QStringLiteral("One"));
    ASSERT_TRUE(syncA().isNull());
    ASSERT_TRUE(syncB().isNull());
    EXPECT_FALSE(b.titles().contains(one));
    EXPECT_EQ(b.titles().value(two), QStringLiteral("Two"));
    EXPECT_EQ(a.titles(), b.titles());
}

TEST_F(TNCloudKitSyncManagerTest, ADeletedZoneAndExpiredTokensStartOverWithoutLoss)
{
    const QString one = a.add(QStringLiteral("One"), 47.0)->identifier();
    ASSERT_TRUE(syncA().isNull());
    ASSERT_TRUE(syncB().isNull());

    // The zone goes while A holds it for made: A's run hears of it, makes it again and sends
    // everything, all in the one run the user asked for.
    server->deleteMoravelDatabases();
    const QString two = a.add(QStringLiteral("Two"), 47.1)->identifier();
    EXPECT_TRUE(syncA().isNull());
    EXPECT_EQ(a.transfers.sent, 2);
    EXPECT_FALSE(a.tokens.isEmpty());
    for (const QString &identifier : {one, two})
        EXPECT_EQ(server->request("GET", QStringLiteral("/moravel-production-zone/") + identifier).status, 200);

    // B's token is of the zone's former life: expired and forgotten, and the same run reads
    // everything again.
    EXPECT_TRUE(syncB().isNull());
    EXPECT_FALSE(b.tokens.isEmpty());
    EXPECT_EQ(b.titles().value(one), QStringLiteral("One"));
    EXPECT_EQ(b.titles().value(two), QStringLiteral("Two"));
    EXPECT_EQ(a.titles(), b.titles());
}

TEST_F(TNCloudKitSyncManagerTest, ARunCountsWhatItSentAndWhatItApplied)
{
    const QString one = a.add(QStringLiteral("One"), 47.0)->identifier();
    const QString two = a.add(QStringLiteral("Two"), 47.1)->identifier();
    a.add(QStringLiteral("Three"), 47.2);

    struct Step
    {
        const char *what;
        std::function<void()> change;
        Device *device;
        int sent;
        int received;
    };
    const Step steps[] = {
        {"A's first sync", [] {}, &a, 3, 0},
        {"B's first sync", [] {}, &b, 0, 3},
        {"nothing changed", [] {}, &a, 0, 0},
        {"A edits one and deletes another",
         [&] {
             a.edit(one, QStringLiteral("One, edited"));
             a.remove(two);
         },
         &a, 2, 0},
        {"B adds one and takes A's two", [&] { b.add(QStringLiteral("Four"), 47.3); }, &b, 1, 2},
        {"A takes B's one", [] {}, &a, 0, 1},
        {"in step", [] {}, &b, 0, 0},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        ASSERT_TRUE((step.device == &a ? syncA() : syncB()).isNull());
        EXPECT_EQ(step.device->transfers.sent, step.sent);
        EXPECT_EQ(step.device->transfers.received, step.received);
    }
    EXPECT_EQ(a.titles(), b.titles());
    EXPECT_EQ(a.titles().size(), 3);
}

TEST_F(TNCloudKitSyncManagerTest, TokensAreKeptOnlyForARunThatHappened)
{
    // No account: the run ends with the account error and touches neither the tokens nor the server.
    {
        UserDefaultScope noUser(CloudContainer::UserDefaultsKey, QString());
        a.add(QStringLiteral("One"), 47.0);
        EXPECT_EQ(syncA().code(), CloudError::NotAuthenticated);
        EXPECT_TRUE(a.tokens.isEmpty());
        EXPECT_TRUE(proxy->requests().isEmpty());
    }

    // The first run stores a local date and a server token under the record type's key.
    ASSERT_TRUE(syncA().isNull());
    const QVariantMap tokens = a.tokens.value(QStringLiteral("iCloud.com.halvern.moravelmini.Production Zone.Landmark")).toMap();
    EXPECT_TRUE(tokens.value(QStringLiteral("localChangeToken")).canConvert<Date>());
    CloudServerChangeToken token;
    EXPECT_TRUE(CloudServerChangeToken::fromData(tokens.value(QStringLiteral("serverChangeToken")).toByteArray(), &token));

    // A failed server fetch keeps the stored tokens as they were.
    proxy->failNext(QStringLiteral("_changes"), 500);
    EXPECT_EQ(syncA().code(), CloudError::NetworkFailure);
    EXPECT_EQ(a.tokens.value(QStringLiteral("iCloud.com.halvern.moravelmini.Production Zone.Landmark")).toMap().value(
                  QStringLiteral("serverChangeToken")),
              tokens.value(QStringLiteral("serverChangeToken")));
}

// A change feed that keeps saying more changes wait without moving on ends the run as a network
// failure after the one question that shows it: the tokens stay, nothing is uploaded, and the
// next run against a sound server sends what waited.
TEST_F(TNCloudKitSyncManagerTest, AChangeFeedThatDoesNotMoveOnEndsTheRun)
{
    const QString one = a.add(QStringLiteral("One"), 47.0)->identifier();
    ASSERT_TRUE(syncA().isNull());
    a.edit(one, QStringLiteral("Waiting"));
    const QHash<QString, QVariant> tokensBefore = a.tokens;

    proxy->answerAlways(QStringLiteral("/_changes"), 200,
                        [](int) { return QByteArray(R"({"results":[],"last_seq":"7-abc","pending":5})"); });
    const qsizetype before = proxy->requests().size();
    const Error stuck = syncA();
    EXPECT_EQ(stuck.domain(), CloudError::Domain);
    EXPECT_EQ(stuck.code(), CloudError::NetworkFailure);
    const QStringList run = proxy->requests().mid(before);
    EXPECT_EQ(run.filter(QStringLiteral("/_changes")).size(), 2) << run.join('\n').toStdString();
    EXPECT_LE(run.size(), 8) << run.join('\n').toStdString();
    EXPECT_EQ(run.filter(EpochRequest).size(), 1) << run.join('\n').toStdString();
    EXPECT_TRUE(run.filter(QStringLiteral("_bulk_docs")).isEmpty());
    EXPECT_EQ(a.tokens, tokensBefore);

    // From scratch the same: the first answer moves on from no token, the second does not.
    EXPECT_EQ(syncB().code(), CloudError::NetworkFailure);
    EXPECT_TRUE(b.titles().isEmpty());

    proxy->stopAnswering();
    ASSERT_TRUE(syncA().isNull());
    ASSERT_TRUE(syncB().isNull());
    EXPECT_EQ(b.titles().value(one), QStringLiteral("Waiting"));
}

// A change feed that moves on with every page but brings nothing, for ever: the run asks for the
// zone's epoch once, reads three empty pages in a row and goes on with what it has, without an
// error; nothing was lost, so the next run reads on from the token this one reached. Bounds: one
// epoch request, three change-feed requests, seven requests in all (the login check, the epoch,
// three pages, the upload's look-up and its write; the feed cost 203 before), the answer within
// 15 s (seven requests to a server on this machine; a run left waiting on a request would take
// the 60 s idle time-out).
TEST_F(TNCloudKitSyncManagerTest, AChangeFeedThatMovesOnWithNothingEndsTheRunEarly)
{
    ASSERT_TRUE(syncA().isNull());
    const QString one = a.add(QStringLiteral("One"), 47.0)->identifier();
    proxy->answerAlways(ChangesRequest, 200, [](int index) {
        return QStringLiteral(R"({"results":[],"last_seq":"%1-abc","pending":5})").arg(index + 1).toUtf8();
    });
    const qsizetype before = proxy->requests().size();
    QElapsedTimer clock;
    clock.start();
    const Error ended = syncA();
    EXPECT_LT(clock.elapsed(), 15000);
    EXPECT_TRUE(ended.isNull()) << ended.description().toStdString();
    const QStringList run = proxy->requests().mid(before);
    EXPECT_EQ(run.filter(EpochRequest).size(), 1) << run.join('\n').toStdString();
    EXPECT_EQ(run.filter(ChangesRequest).size(), 3) << run.join('\n').toStdString();
    EXPECT_LE(run.size(), 7) << run.join('\n').toStdString();
    // The run went on: the new landmark went up, and the token is the third page's.
    EXPECT_EQ(run.filter(QStringLiteral("_bulk_docs")).size(), 1);
    EXPECT_EQ(storedSequence(a.tokens), QByteArray(R"("3-abc")"));

    // The next run, with the tokens as stored, starts where this one ended and has nothing to send.
    const qsizetype first = proxy->requests().size();
    EXPECT_TRUE(syncA().isNull());
    const QStringList next = proxy->requests().mid(first).filter(ChangesRequest);
    ASSERT_EQ(next.size(), 3) << next.join('\n').toStdString();
    EXPECT_TRUE(next[0].contains(QStringLiteral("since=3-abc"))) << next[0].toStdString();
    EXPECT_EQ(proxy->requests().mid(first).filter(QStringLiteral("_bulk_docs")).size(), 0);
    EXPECT_EQ(storedSequence(a.tokens), QByteArray(R"("6-abc")"));
    EXPECT_EQ(a.titles(), (QMap<QString, QString>{{one, QStringLiteral("One")}}));
    EXPECT_EQ(a.integrity(), QStringLiteral("ok"));

    proxy->stopAnswering();
    ASSERT_TRUE(syncB().isNull());
    EXPECT_EQ(b.titles(), a.titles());
}

// A change feed that brings a change with every page (here one of a record type no manager takes)
// and always has more is read for a bounded number of pages in one run, with the zone's epoch
// asked once; the run then goes on with what it read. Bounds: 100 change-feed requests, one
// epoch request, 104 requests in all (the login check and the upload's two besides), the answer
// within 15 s (each request to this machine takes a few milliseconds).
TEST_F(TNCloudKitSyncManagerTest, OneRunReadsABoundedNumberOfPages)
{
    ASSERT_TRUE(syncA().isNull());
    a.add(QStringLiteral("One"), 47.0);
    proxy->answerAlways(ChangesRequest, 200, [](int index) {
        return QStringLiteral(R"({"results":[{"seq":"%1-abc","id":"Other_%1","changes":[{"rev":"1-a"}],)"
                              R"("doc":{"_id":"Other_%1","_rev":"1-a","recordType":"Other","fields":{}}}],)"
                              R"("last_seq":"%1-abc","pending":5})")
            .arg(index + 1)
            .toUtf8();
    });
    const qsizetype before = proxy->requests().size();
    QElapsedTimer clock;
    clock.start();
    const Error ended = syncA();
    EXPECT_LT(clock.elapsed(), 15000);
    EXPECT_TRUE(ended.isNull()) << ended.description().toStdString();
    const QStringList run = proxy->requests().mid(before);
    EXPECT_EQ(run.filter(ChangesRequest).size(), 100);
    EXPECT_EQ(run.filter(EpochRequest).size(), 1);
    EXPECT_LE(run.size(), 104) << run.join('\n').toStdString();
    EXPECT_EQ(storedSequence(a.tokens), QByteArray(R"("100-abc")"));
    EXPECT_EQ(a.titles().size(), 1);
}

// A change feed whose answer breaks off in the middle of a page (the head announces the whole
// page): the run ends with a network error at the break, applies and uploads nothing and keeps
// the tokens as they were, so the next run against a sound server brings and sends everything.
// Bounds: one change-feed request (nothing asks again), one epoch request, three requests in all
// (the login check, the epoch, the page; none after the break), the answer within 15 s.
TEST_F(TNCloudKitSyncManagerTest, AChangeFeedBrokenOffMidPageEndsTheRunWithTheTokensAsTheyWere)
{
    const QString one = a.add(QStringLiteral("One"), 47.0)->identifier();
    ASSERT_TRUE(syncA().isNull());
    ASSERT_TRUE(syncB().isNull());
    const QString two = b.add(QStringLiteral("Two"), 47.1)->identifier();
    const QString three = b.add(QStringLiteral("Three"), 47.2)->identifier();
    ASSERT_TRUE(syncB().isNull());
    a.edit(one, QStringLiteral("Waiting"));
    const QHash<QString, QVariant> tokensBefore = a.tokens;

    // The page the server has for A, cut in its middle.
    const CouchDBTestServer::Answer page =
        server->request("GET", ChangesRequest + QStringLiteral("?include_docs=true&attachments=true&since=")
                                   + QString::fromUtf8(storedSequence(a.tokens)));
    ASSERT_EQ(page.status, 200);
    ASSERT_TRUE(page.body.contains(two.toUtf8()) && page.body.contains(three.toUtf8())) << page.body.toStdString();
    proxy->answerAlways(ChangesRequest, 200, [page](int) { return page.body; }, page.body.size() / 2);
    const qsizetype before = proxy->requests().size();
    QElapsedTimer clock;
    clock.start();
    const Error broken = syncA();
    EXPECT_LT(clock.elapsed(), 15000);
    EXPECT_EQ(broken.domain(), CloudError::Domain) << broken.description().toStdString();
    EXPECT_EQ(broken.code(), CloudError::NetworkUnavailable) << broken.description().toStdString();
    const QStringList run = proxy->requests().mid(before);
    EXPECT_EQ(run.filter(ChangesRequest).size(), 1) << run.join('\n').toStdString();
    EXPECT_EQ(run.filter(EpochRequest).size(), 1);
    EXPECT_LE(run.size(), 3) << run.join('\n').toStdString();
    EXPECT_EQ(a.tokens, tokensBefore);
    EXPECT_EQ(a.titles(), (QMap<QString, QString>{{one, QStringLiteral("Waiting")}}));
    EXPECT_EQ(a.integrity(), QStringLiteral("ok"));

    proxy->stopAnswering();
    ASSERT_TRUE(syncA().isNull());
    ASSERT_TRUE(syncB().isNull());
    EXPECT_EQ(a.titles().value(two), QStringLiteral("Two"));
    EXPECT_EQ(a.titles().value(three), QStringLiteral("Three"));
    EXPECT_EQ(b.titles(), a.titles());
}

TEST_F(TNCloudKitSyncManagerTest, OtherRecordTypesAndForeignDeletionsAreLeftAlone)
{
    const QString one = a.add(QStringLiteral("One"), 47.0)->identifier();
    ASSERT_TRUE(syncA().isNull());
    server->request("POST", QStringLiteral("/moravel-production-zone/_bulk_docs"),
                    R"({"docs":[{"_id":"TNRoute_1","recordType":"Route","fields":{"name":"A route"}},)"
                    R"({"_id":"Other_1","recordType":"Other","fields":{}}]})");
    const CouchDBTestServer::Answer other = server->request("GET", QStringLiteral("/moravel-production-zone/Other_1"));
    const QString revision = QJsonDocument::fromJson(other.body).object().value(QStringLiteral("_rev")).toString();
    server->request("DELETE", QStringLiteral("/moravel-production-zone/Other_1?rev=") + revision);

    ASSERT_TRUE(syncB().isNull());
    EXPECT_EQ(b.titles(), (QMap<QString, QString>{{one, QStringLiteral("One")}}));
    ASSERT_TRUE(syncA().isNull());
    EXPECT_EQ(a.titles().size(), 1);

    // The header fetch lists every record of every type, without fields.
    auto manager = TNCloudKitSyncManager::create(a.adapter, TBDispatchQueue::mainQueue(), configurationA);
    std::optional<QList<CloudRecord>> headers;
    manager->fetchAllRecordHeadersWithCompletionHandler([&](const QList<CloudRecord> &records, const Error &error) {
        EXPECT_TRUE(error.isNull());
        headers = records;
    });
    ASSERT_TRUE(runMainLoopUntil([&] { return headers.has_value(); }, 15000));
    QStringList names;
    for (const CloudRecord &record : *headers) {
        names.append(record.recordName);
        EXPECT_TRUE(record.fields.isEmpty());
    }
    QStringList expected{QStringLiteral("TNRoute_1"), one};
    names.sort();
    expected.sort();
    EXPECT_EQ(names, expected);

    // Deleting the storage removes the zone and this record type's tokens; the next run makes
    // the zone again and sends everything.
    std::optional<Error> deleted;
    // The handler runs on the manager's queue: the answer goes to the main thread, which waits.
    manager->deleteStorageWithCompletionHandler([&](const Error &error) {
        TBDispatchQueue::mainQueue()->asynchronouslyDispatchBlock([&deleted, error] { deleted = error; });
    });
    ASSERT_TRUE(runMainLoopUntil([&] { return deleted.has_value(); }, 15000));
    EXPECT_TRUE(deleted->isNull());
    EXPECT_TRUE(a.adapter->restoreSessionTokensForKey(manager->defaulsKey()).isNull());
    EXPECT_EQ(server->request("GET", QStringLiteral("/moravel-production-zone")).status, 404);
    manager->dispose();
    ASSERT_TRUE(syncA().isNull());
    auto again = TNCloudKitSyncManager::create(a.adapter, TBDispatchQueue::mainQueue(), configurationA);
    headers.reset();
    again->fetchAllRecordHeadersWithCompletionHandler([&](const QList<CloudRecord> &records, const Error &) { headers = records; });
    ASSERT_TRUE(runMainLoopUntil([&] { return headers.has_value(); }, 15000));
    ASSERT_EQ(headers->size(), 1);
    again->dispose();
}

TEST_F(TNCloudKitSyncManagerTest, AnUploadWhoseAnswerIsLostIsSentAgain)
{
    const QString one = a.add(QStringLiteral("One"), 47.0)->identifier();
    const QString two = a.add(QStringLiteral("Two"), 47.1)->identifier();
    proxy->holdNextModify();
    auto manager = TNCloudKitSyncManager::create(a.adapter, TBDispatchQueue::mainQueue(), configurationA);
    std::optional<Error> result;
    manager->synchronizeWithCompletionHandler([&](const Error &error) { result = error; });
    ASSERT_TRUE(runMainLoopUntil([&] { return proxy->hasHeldAnswer(); }, 15000));
    // The server has applied the upload; its answer never arrives.
    proxy->dropHeldAnswer();
    ASSERT_TRUE(runMainLoopUntil([&] { return result.has_value(); }, 30000));
    EXPECT_FALSE(result->isNull());
    manager->dispose();

    a.edit(two, QStringLiteral("Two edited"));
    ASSERT_TRUE(syncA().isNull());
    ASSERT_TRUE(syncB().isNull());
    EXPECT_EQ(b.titles(), a.titles());
    EXPECT_EQ(b.titles().value(one), QStringLiteral("One"));
    EXPECT_EQ(b.titles().value(two), QStringLiteral("Two edited"));
}

TEST_F(TNCloudKitSyncManagerTest, TheLandmarkAdapterCarriesLandmarksAndTokensBetweenDevices)
{
    auto adapterA = std::make_shared<TNCloudKitLandmarkModelAdapter>(a.manager);
    auto adapterB = std::make_shared<TNCloudKitLandmarkModelAdapter>(b.manager);
    const QString one = a.add(QStringLiteral("Gipfelkreuz"), 47.0)->identifier();
    const QString two = a.add(QStringLiteral("Hütte"), 47.1)->identifier();
    ASSERT_TRUE(a.sync(configurationA, {}, adapterA).isNull());
    ASSERT_TRUE(b.sync(configurationB, {}, adapterB).isNull());
    EXPECT_EQ(b.titles(), a.titles());
    EXPECT_EQ(b.titles().size(), 2);
    ASSERT_TRUE(b.landmark(one));
    // The payload keeps coordinates in single precision.
    EXPECT_NEAR(b.landmark(one)->latitude(), 47.0, 1e-6);

    // The tokens are kept in the model's settings and read back by the next manager.
    const QVariantMap tokens = adapterA->restoreSessionTokensForKey(
                                          QStringLiteral("iCloud.com.halvern.moravelmini.Production Zone.Landmark"))
                                   .toMap();
    EXPECT_TRUE(tokens.value(QStringLiteral("localChangeToken")).canConvert<Date>());
    CloudServerChangeToken token;
    EXPECT_TRUE(CloudServerChangeToken::fromData(tokens.value(QStringLiteral("serverChangeToken")).toByteArray(), &token));

    b.edit(two, QStringLiteral("Hütte (geschlossen)"));
    b.remove(one);
    ASSERT_TRUE(b.sync(configurationB, {}, adapterB).isNull());
    ASSERT_TRUE(a.sync(configurationA, {}, adapterA).isNull());
    EXPECT_EQ(a.titles(), (QMap<QString, QString>{{two, QStringLiteral("Hütte (geschlossen)")}}));
    EXPECT_EQ(a.titles(), b.titles());
    adapterA->dispose();
    adapterB->dispose();
}
