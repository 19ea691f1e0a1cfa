#include "TNCloudSyncDevice.h"
#include "TNCloudTwoDevicesTest.h"
#include "TestSupport.h"

#include "TNCloudKitConfiguration.h"
#include "TNCloudKitSharedChangeFeed.h"

#include "Platform/Cloud/CloudDatabase.h"
#include "Platform/Location/Location.h"
#include "Platform/Net/NetworkReachability.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <mutex>

// Named after the file: unity builds put several test files into one translation unit.
namespace TNCloudKitSharedChangeFeedTests {

using namespace platform;
using moraveltest::runMainLoopUntil;

const QString ChangesRequest = QStringLiteral("/moravel-production-zone/_changes");

class TNCloudKitSharedChangeFeedTest : public TNCloudTwoDevicesTest
{
protected:
    QString storePath(const QString &name) const { return folder.filePath(name + QStringLiteral(".sqlite")); }

    // The requests of the proxy from `from` on.
    QStringList requestsSince(qsizetype from) const { return proxy->requests().mid(from); }

    QTemporaryDir folder;
};

void addLandmarksAndRoutes(TNCloudSyncDevice &device, int count)
{
    for (int index = 0; index < count; ++index) {
        auto landmark = device.manager()->addLandmarkAtCoordinate({45.0 + index * 0.001, 7.0});
        landmark->setTitle(QStringLiteral("Landmark %1").arg(index));
        landmark->setModificationDate(Date::now());
        auto route = device.manager()->addRoute();
        route->setTitle(QStringLiteral("Route %1").arg(index));
        route->setCourseLocations({Location({46.0 + index * 0.001, 8.0}, 500, 0, 0, std::nullopt),
                                   Location({46.01 + index * 0.001, 8.02}, 520, 0, 0, std::nullopt)});
        route->setModificationDate(Date::now());
    }
}

// What one reading through the feed brought, filled on the feed's or the database's queue.
struct Reading
{
    std::mutex mutex;
    QStringList names;
    bool done = false;
    Error error;

    std::shared_ptr<CloudFetchRecordChangesOperation> operation()
    {
        auto operation = std::make_shared<CloudFetchRecordChangesOperation>();
        operation->recordZoneID = CloudRecordZoneID{QStringLiteral("Production Zone")};
        operation->resultsLimit = 400;
        operation->recordChangedBlock = [this](const CloudRecord &record) {
            std::lock_guard lock(mutex);
            names.append(record.recordName);
        };
        operation->fetchRecordChangesCompletionBlock = [this](const std::optional<CloudServerChangeToken> &, bool,
                                                              const Error &fetchError) {
            std::lock_guard lock(mutex);
            error = fetchError;
            done = true;
        };
        return operation;
    }
    bool isDone()
    {
        std::lock_guard lock(mutex);
        return done;
    }
};

TEST_F(TNCloudKitSharedChangeFeedTest, AFirstSyncOfBothRecordTypesReadsEachDocumentOnce)
{
    {
        TNCloudSyncDevice a(storePath(QStringLiteral("A")));
        addLandmarksAndRoutes(a, 250);
        ASSERT_TRUE(a.save().isNull());
        const qsizetype before = proxy->requests().size();
        ASSERT_TRUE(a.sync(configurationA).isNull());
        // The zone was empty when the landmarks read it; the route run is handed that reading
        // and does not download the 250 landmarks the landmark run has just sent.
        EXPECT_EQ(requestsSince(before).filter(ChangesRequest).size(), 1) << requestsSince(before).join(QLatin1Char('\n')).toStdString();
    }

    TNCloudSyncDevice a(storePath(QStringLiteral("A")));
    TNCloudSyncDevice b(storePath(QStringLiteral("B")));
    const qsizetype before = proxy->requests().size();
    ASSERT_TRUE(b.sync(configurationB).isNull());
    const QStringList run = requestsSince(before);
    // 500 documents: a page of 400 and one of 100, read once for both record types. Besides
    // them: each run's account and zone check (the session and the zone's epoch) and the epoch
    // the first page asks; seven requests, where each run reading for itself made ten.
    EXPECT_EQ(run.filter(ChangesRequest).size(), 2) << run.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(run.size(), 7) << run.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(b.titles().size(), 500);
    EXPECT_EQ(b.titles(), a.titles());
}

TEST_F(TNCloudKitSharedChangeFeedTest, APageIsHandedToEachOtherReaderOnceAndAFailedOneToNobody)
{
    {
        TNCloudSyncDevice a(storePath(QStringLiteral("A")));
        addLandmarksAndRoutes(a, 2);
        ASSERT_TRUE(a.save().isNull());
        ASSERT_TRUE(a.sync(configurationA).isNull());
    }
    const std::shared_ptr<CloudDatabase> database = configurationB->database();
    const auto feed = TNCloudKitSharedChangeFeed::create(database, {QStringLiteral("Landmark"), QStringLiteral("Route")});

    // The first reading fails; the route reader, asking for the same page at once, is not given
    // the failure but reads the page itself.
    proxy->failNext(ChangesRequest, 500, R"({"error":"x","reason":"busy"})");
    Reading landmarks;
    Reading routes;
    feed->addOperation(landmarks.operation(), QStringLiteral("Landmark"));
    feed->addOperation(routes.operation(), QStringLiteral("Route"));
    ASSERT_TRUE(runMainLoopUntil([&] { return landmarks.isDone() && routes.isDone(); }, 15000));
    EXPECT_FALSE(landmarks.error.isNull());
    EXPECT_TRUE(routes.error.isNull()) << routes.error.description().toStdString();
    EXPECT_EQ(routes.names.size(), 4);
    EXPECT_EQ(feed->fetchedPageCount(), 2);
    EXPECT_EQ(feed->sharedPageCount(), 0);

    // A page read by one reader is handed to the other; the same reader asking again (a run
    // that starts over) reads it from the server.
    Reading first;
    Reading handed;
    Reading again;
    const auto next = TNCloudKitSharedChangeFeed::create(database, {QStringLiteral("Landmark"), QStringLiteral("Route")});
    const qsizetype before = proxy->requests().size();
    next->addOperation(first.operation(), QStringLiteral("Landmark"));
    ASSERT_TRUE(runMainLoopUntil([&] { return first.isDone(); }, 15000));
    next->addOperation(handed.operation(), QStringLiteral("Route"));
    next->addOperation(again.operation(), QStringLiteral("Landmark"));
    ASSERT_TRUE(runMainLoopUntil([&] { return handed.isDone() && again.isDone(); }, 15000));
    EXPECT_EQ(handed.names, first.names);
    EXPECT_EQ(again.names, first.names);
    EXPECT_EQ(first.names.size(), 4);
    EXPECT_EQ(next->fetchedPageCount(), 2);
    EXPECT_EQ(next->sharedPageCount(), 1);
    EXPECT_EQ(requestsSince(before).filter(ChangesRequest).size(), 2);
}

} // namespace TNCloudKitSharedChangeFeedTests
