/*
 * Checks how road tiles go to disk and come back: their paths, their encoded bytes, the order of
 * queued reads and writes, and what is left after a damaged file or a killed writer. Most tests
 * write a tile through the fixture's serializer, wait for its queues, read the tile back, and then
 * filter its ways against look-ups that stand in for the routing model. Requests are asynchronous,
 * so a test has to drain the queues before it looks at a result or at the folder. The last test
 * has a separate helper process do the writing, so that it can be killed halfway.
 */
#include "OSMTestNetwork.h"

#include "OSMNode.h"
#include "OSMTile.h"
#include "OSMTileSerializer.h"
#include "OSMWay.h"

#include "TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <atomic>
#include <condition_variable>
#include <csignal>
#include <mutex>
#include <unordered_map>

namespace OSMTileTests {

using osmtest::node;
using osmtest::row;
using osmtest::way;

constexpr OSMTileIndexCoordinate SomeTile{4297, 2777, 13};

// A node look-up over a table of nodes, as the routing model answers.
OSMNodeLookup lookupOf(const std::vector<OSMNodePtr> &known)
{
    // The returned closure shares ownership of the table, so it can outlive the argument, and
    // copies of the look-up use one table. If two nodes have the same ID, the later one wins.
    auto table = std::make_shared<std::unordered_map<std::uint64_t, OSMNodePtr>>();
    for (const OSMNodePtr &n : known)
        (*table)[n->nodeID()] = n;
    return [table](std::uint64_t nodeID) -> OSMNodePtr {
        const auto found = table->find(nodeID);
        return found == table->end() ? nullptr : found->second;
    };
}
OSMWayLookup wayLookupOf(const std::vector<OSMWayPtr> &known)
{
    // The vector is captured by value, so the look-up keeps its ways alive. It is a linear scan in
    // which the first match wins, and an empty list answers null for every ID.
    return [known](std::uint64_t wayID) -> OSMWayPtr {
        for (const OSMWayPtr &w : known)
            if (w->wayID() == wayID)
                return w;
        return nullptr;
    };
}

std::vector<std::uint64_t> nodeIDsOf(const OSMWayPtr &w)
{
    std::vector<std::uint64_t> ids;
    for (const OSMNodePtr &n : w->nodes())
        ids.push_back(n->nodeID());
    return ids;
}

// A serializer of its own folder, with what its reads answer.
class TileSerializerTest : public ::testing::Test
{
protected:
    // The default state is no tile and not done. The flag tells a callback that answered with a
    // null tile from one that has not run.
    struct Read
    {
        OSMTilePtr tile;
        platform::Error error;
        bool done = false;
    };

    std::shared_ptr<Read> read(OSMTileIndexCoordinate index)
    {
        // The callback holds its own reference to the result, so a late answer still has somewhere
        // to go when the caller has dropped its pointer, as the done-block test does.
        auto result = std::make_shared<Read>();
        serializer->loadTileAtIndexCoordinate(index, [result](const OSMTilePtr &tile, const platform::Error &error) {
            result->tile = tile;
            result->error = error;
            result->done = true;
        });
        return result;
    }
    std::shared_ptr<Read> readAndWait(OSMTileIndexCoordinate index)
    {
        const auto result = read(index);
        waitUntilIdle();
        EXPECT_TRUE(result->done);
        return result;
    }
    // Every request handed over and carried out.
    void waitUntilIdle()
    {
        // An empty block run synchronously waits for its turn on a queue. Work on one queue can
        // hand more work to another, so a single round could return too early; the rounds are
        // repeated to let such hand-overs settle.
        for (int pass = 0; pass < 4; ++pass) {
            serializer->dispatchQueue()->synchronouslyDispatchBlock([] {});
            serializer->backgroundQueue()->synchronouslyDispatchBlock([] {});
            serializer->fileManager()->dispatchQueue()->synchronouslyDispatchBlock([] {});
        }
    }
    QString pathOf(OSMTileIndexCoordinate index) const
    {
        return OSMTileSerializer::filePathForIndexCoordinate(folder.path(), index);
    }

    QTemporaryDir folder;
    // Declared after the folder because its initializer uses the folder's path. Destruction runs
    // the other way, so this reference is dropped before the folder is deleted.
    std::shared_ptr<OSMTileSerializer> serializer = std::make_shared<OSMTileSerializer>(folder.path());
};

TEST(OSMTileFiles, tilesLieInBucketFoldersNamedByTheirHash)
{
    EXPECT_EQ(OSMTileSerializer::filePathForIndexCoordinate("/cache", {0, 0, 13}), "/cache/vl/0,0,13.osmtile");
    EXPECT_EQ(OSMTileSerializer::filePathForIndexCoordinate("/cache", {4297, 2777, 13}), "/cache/42/4297,2777,13.osmtile");
    const QString root = OSMTileSerializer::applicationCachesDirectoryURL().toLocalFile();
    EXPECT_TRUE(root.endsWith("/OSMRoutingTile")) << root.toStdString();
    // The same tile gets the same bucket, vl, under either root: the bucket depends on the
    // coordinate and not on the folder.
    EXPECT_EQ(OSMTileSerializer::fileURLForIndexCoodinate({0, 0, 13}).toLocalFile(), root + "/vl/0,0,13.osmtile");
}

TEST_F(TileSerializerTest, aWrittenTileReadsBackAndSharesTheModelsNodes)
{
    const std::vector<OSMNodePtr> nodes = row(1, 4);
    // Set before the write so that one node, number 3, carries an altitude in the file while the
    // others have none.
    nodes[2]->setAltitude(431.25);
    const OSMWayPtr street = way(10, nodes, {{"highway", "residential"}, {"name", "Lindenstraße"}});
    // The spur shares node 2 with the street, and the untagged way shares nodes 1 and 4 with it.
    // These overlaps let the test see whether nodes stay shared after decoding.
    const OSMWayPtr spur = way(11, {nodes[1], node(9, 48.01, 11.001)}, {{"highway", "footway"}});
    const OSMWayPtr untagged = way(12, {nodes[0], nodes[3]});
    serializer->writeTile(OSMTile::initWithIndexCoordinate(SomeTile, {street, spur, untagged}));
    waitUntilIdle();
    ASSERT_TRUE(QFileInfo::exists(pathOf(SomeTile)));

    const auto result = readAndWait(SomeTile);
    ASSERT_FALSE(result->error) << result->error.description().toStdString();
    ASSERT_TRUE(result->tile);
    EXPECT_TRUE(result->tile->ways().empty()) << "a read tile holds its ways until it is filtered";

    // The model knows way 11 already and node 2.
    const OSMNodePtr modelNode = node(2, 48.0, 11.001);
    // Of the written ways 10, 11 and 12, the model already holds 11, so 10 and 12 come back in the
    // order written. Node 2 is taken from the model; nodes 1, 3 and 4 come from the file.
    const std::vector<OSMWayPtr> ways =
        result->tile->filterDecodedWaysWithNodeLookup(lookupOf({modelNode}), wayLookupOf({spur}));
    ASSERT_EQ(ways.size(), 2u);
    EXPECT_EQ(ways[0]->wayID(), 10u);
    EXPECT_EQ(ways[1]->wayID(), 12u);
    EXPECT_EQ(nodeIDsOf(ways[0]), (std::vector<std::uint64_t>{1, 2, 3, 4}));
    EXPECT_EQ(ways[0]->nodes()[1], modelNode) << "a node the model has is the model's object";
    EXPECT_EQ(ways[0]->nodes()[0], ways[1]->nodes()[0]) << "the file's nodes are shared between its ways";
    EXPECT_EQ(ways[0]->nodes()[2]->altitude(), std::optional<double>(431.25));
    EXPECT_EQ(ways[1]->nodes()[0]->altitude(), std::optional<double>(0.0)) << "no altitude reads as 0";
    EXPECT_EQ(*ways[0]->tags(), (OSMTags{{"highway", "residential"}, {"name", "Lindenstraße"}}));
    EXPECT_EQ(ways[1]->tags(), nullptr);
    EXPECT_EQ(ways[0]->wayTypes(), street->wayTypes());

    // A tile is filtered once.
    EXPECT_TRUE(result->tile->filterDecodedWaysWithNodeLookup(lookupOf({}), wayLookupOf({})).empty());
}

TEST_F(TileSerializerTest, aTileWhoseWaysTheModelHoldsGivesNoWays)
{
    const OSMWayPtr street = way(10, row(1, 3));
    serializer->writeTile(OSMTile::initWithIndexCoordinate(SomeTile, {street}));
    waitUntilIdle();
    const auto result = readAndWait(SomeTile);
    ASSERT_TRUE(result->tile);
    // The tile itself is found, and only its list of new ways is empty. That is a different
    // outcome from a missing tile, which reads as null with an error.
    EXPECT_TRUE(result->tile->filterDecodedWaysWithNodeLookup(lookupOf({}), wayLookupOf({street})).empty());
}

TEST_F(TileSerializerTest, aTileNeverWrittenIsMissingAndNothingIsMade)
{
    const auto result = readAndWait({0, 0, 13});
    EXPECT_EQ(result->tile, nullptr);
    EXPECT_EQ(result->error.domain(), platform::Error::CocoaDomain);
    EXPECT_EQ(result->error.code(), 260);
    // A failed read must not even create the bucket folder.
    EXPECT_TRUE(QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
}

TEST_F(TileSerializerTest, writingATileAgainReplacesItsFile)
{
    serializer->writeTile(OSMTile::initWithIndexCoordinate(SomeTile, {way(10, row(1, 3))}));
    waitUntilIdle();
    serializer->writeTile(OSMTile::initWithIndexCoordinate(SomeTile, {way(20, row(5, 2)), way(21, row(8, 2))}));
    waitUntilIdle();
    const auto result = readAndWait(SomeTile);
    ASSERT_TRUE(result->tile);
    const std::vector<OSMWayPtr> ways = result->tile->filterDecodedWaysWithNodeLookup(lookupOf({}), wayLookupOf({}));
    ASSERT_EQ(ways.size(), 2u);
    EXPECT_EQ(ways[0]->wayID(), 20u);
    // Hidden files are counted too, so a temporary file left beside the tile would also fail this.
    EXPECT_EQ(QDir(QFileInfo(pathOf(SomeTile)).path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

// Every way a file can fail to be a tile reads as missing, and the file goes, so that the tile
// is fetched again instead of standing for an empty region.
TEST_F(TileSerializerTest, aFileThatIsNoTileReadsAsMissingAndIsRemoved)
{
    const QByteArray good = OSMTile::initWithIndexCoordinate(SomeTile, {way(10, row(1, 3), {{"highway", "path"}})})->encode();
    // Works on a copy, so the good bytes stay intact for the other cases and for the final check.
    const auto withByte = [&](qsizetype at, char value) {
        QByteArray bytes = good;
        bytes[at] = value;
        return bytes;
    };
    const QByteArray otherTile = OSMTile::initWithIndexCoordinate({4297, 2778, 13}, {way(10, row(1, 3))})->encode();
    // The flipped byte keeps the length unchanged, so a length check alone would not notice it.
    // The other tile's file is well formed and differs only in holding y 2778 instead of 2777, so
    // the coordinate inside has to be compared with the one asked for.
    const struct
    {
        const char *what;
        QByteArray bytes;
    } cases[] = {
        {"empty", QByteArray()},
        {"cut in the header", good.left(10)},
        {"cut in the payload", good.left(good.size() - 5)},
        {"longer than it says", good + "x"},
        {"a flipped payload byte", withByte(good.size() - 3, char(good.at(good.size() - 3) ^ 0x40))},
        {"another format version", withByte(7, 2)},
        {"another magic", withByte(0, 'X')},
        {"another tile's file", otherTile},
        {"a keyed archive", QByteArray("bplist00\xd4\x01\x02\x03\x04", 12)},
    };
    for (const auto &damaged : cases) {
        SCOPED_TRACE(damaged.what);
        const QString path = pathOf(SomeTile);
        // The file is put in place without the serializer, so its bucket folder has to be made
        // here.
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(damaged.bytes);
        // Closing flushes the buffered bytes, so the read meets the whole damaged file.
        file.close();

        const auto result = readAndWait(SomeTile);
        EXPECT_EQ(result->tile, nullptr);
        EXPECT_EQ(result->error.code(), 260);
        EXPECT_FALSE(QFileInfo::exists(path));
    }
    // The undamaged bytes still decode, so the refusals above come from the damage and not from a
    // bad sample.
    EXPECT_TRUE(OSMTile::initWithData(good, SomeTile));
}

TEST_F(TileSerializerTest, readsGoNewestFirstAndBeforeWritesQueuedEarlier)
{
    const OSMTileIndexCoordinate tiles[] = {{1, 1, 13}, {2, 2, 13}, {3, 3, 13}};
    for (const OSMTileIndexCoordinate &index : tiles) {
        serializer->writeTile(OSMTile::initWithIndexCoordinate(index, {way(10, row(1, 2))}));
        waitUntilIdle();
    }

    // The front queue is held while the write and the three reads arrive.
    std::mutex mutex;
    std::condition_variable released;
    bool release = false;
    // The block refers to locals of this test, so it has to finish before they go out of scope;
    // the wait after the release sees to that.
    serializer->dispatchQueue()->asynchronouslyDispatchBlock([&] {
        std::unique_lock lock(mutex);
        released.wait(lock, [&] { return release; });
    });
    serializer->writeTile(OSMTile::initWithIndexCoordinate(SomeTile, {way(10, row(1, 2))}));
    std::mutex orderMutex;
    std::vector<std::int64_t> order;
    std::vector<int> errors;
    for (const OSMTileIndexCoordinate &index : tiles)
        serializer->loadTileAtIndexCoordinate(index, [&, index](const OSMTilePtr &, const platform::Error &) {
            // The callbacks run on a thread of the serializer's, not on the test's.
            const std::lock_guard lock(orderMutex);
            order.push_back(index.x);
        });
    const auto lateRead = read(SomeTile);
    {
        // The flag changes under the mutex, so the wake-up cannot be lost. If the block has not
        // started yet, it finds the flag set and does not wait.
        const std::lock_guard lock(mutex);
        release = true;
    }
    released.notify_all();
    waitUntilIdle();

    // The read of the tile being written was the newest request: it found no file yet.
    EXPECT_EQ(lateRead->error.code(), 260);
    // Requested as 1, 2, 3 and answered newest first.
    EXPECT_EQ(order, (std::vector<std::int64_t>{3, 2, 1}));
    EXPECT_TRUE(QFileInfo::exists(pathOf(SomeTile))) << "the write came after every read";
}

TEST_F(TileSerializerTest, doneBlocksWaitForThePassThatFindsNothingPending)
{
    std::atomic<bool> ran{false};
    serializer->performAfterProcessDone([&] { ran = true; });
    // Gives the front queue a chance to run the done block, so the check that follows is not
    // passed merely by being early.
    serializer->dispatchQueue()->synchronouslyDispatchBlock([] {});
    EXPECT_FALSE(ran) << "nothing starts a pass";
    // The tile does not exist, but the request still starts a pass, and that is enough to release
    // the done block.
    read({5, 5, 13});
    waitUntilIdle();
    EXPECT_TRUE(ran);
}

// A writer killed while it writes leaves the tile it had or the one it wrote, never a part.
TEST_F(TileSerializerTest, aWriterKilledInTheMiddleLeavesAWholeTile)
{
    for (int run = 0; run < 4; ++run) {
        SCOPED_TRACE(run);
        QProcess helper;
        helper.setProgram(QCoreApplication::applicationDirPath() + QStringLiteral("/OSMTileWriteHelper"));
        helper.setArguments({folder.path()});
        helper.start();
        ASSERT_TRUE(helper.waitForStarted(30000));
        // Once the small tile and a large one are in place, the next large write is cut.
        QByteArray output;
        QElapsedTimer largeWrite;
        qint64 largeWriteMs = 0;
        int killedWhileWriting = -1;
        // Ends when the helper has been killed, has exited by itself, or has printed nothing for a
        // minute. In the last two cases the marker stays at -1 and the assertion after the loop
        // fails.
        while (killedWhileWriting < 0 && helper.state() == QProcess::Running) {
            if (!helper.waitForReadyRead(60000))
                break;
            // Output is gathered because one read can bring part of a line or several lines.
            output += helper.readAllStandardOutput();
            if (output.contains("writing 1\n") && !largeWrite.isValid())
                largeWrite.start();
            // Zero means not yet measured, so a write too quick for the clock counts as 1 ms.
            if (output.contains("written 1\n") && largeWriteMs == 0)
                largeWriteMs = std::max<qint64>(largeWrite.elapsed(), 1);
            if (largeWriteMs > 0 && output.contains("writing 3\n")) {
                // Part of the way into the write, a different part each run.
                QThread::msleep(std::uint64_t(largeWriteMs * (run + 1) / 5));
                ::kill(pid_t(helper.processId()), SIGKILL);
                killedWhileWriting = 3;
            }
        }
        // The helper has to be gone before its file is examined. The folder is kept between runs,
        // so a later run starts with whatever the killed one left.
        helper.waitForFinished(30000);
        ASSERT_EQ(killedWhileWriting, 3) << output.toStdString();

        QFile file(pathOf(SomeTile));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const OSMTilePtr tile = OSMTile::initWithData(file.readAll(), SomeTile);
        ASSERT_TRUE(tile) << "a torn tile file";
        const std::size_t ways = tile->filterDecodedWaysWithNodeLookup(lookupOf({}), wayLookupOf({})).size();
        // One way is the small tile and 600 the large one; any other count would mean a mixture.
        EXPECT_TRUE(ways == 1 || ways == 600) << ways;
        // Whatever else the bucket holds, no other file passes for a tile.
        QDirIterator files(folder.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (files.hasNext())
            if (const QString path = files.next(); path.endsWith(".osmtile")) {
                EXPECT_EQ(path, pathOf(SomeTile));
            }
    }
}

} // namespace OSMTileTests
