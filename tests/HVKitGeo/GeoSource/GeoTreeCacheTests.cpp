/*
 * Checks a cache of tiles whose keys combine zoom level, column, row, layer and source. Entries
 * are stored and read by key, while walks pass each entry with its rebuilt key to a block that can
 * match it or stop the walk. Walks follow key order and can be narrowed to a region of one zoom
 * level. The cache guards its entries with a dispatch queue: enumeration is meant to be called on
 * that queue through synchronized, while the other calls can come from several threads.
 */
#include "GeoTreeCache.h"

#include "OutputCapture.h"

#include <QImage>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace GeoTreeCacheTests {

// Adds nothing, because only the address of a source counts in a key: two instances are two
// sources. The tests declare sources before the cache, so the pointers in the keys stay valid for
// as long as the cache lives.
class TileSource : public GeoTreeReferenceSource
{
};

using Cache = GeoTreeCache<std::shared_ptr<QString>>;

// Makes a new object on each call, so comparing the pointers shows which object the cache
// returned, not just an equal text.
std::shared_ptr<QString> text(const char *value)
{
    return std::make_shared<QString>(QString::fromLatin1(value));
}

QStringList texts(const QList<std::shared_ptr<QString>> &objects)
{
    QStringList result;
    for (const auto &object : objects)
        result.append(*object);
    return result;
}

// Leaves the stop flag alone, so a walk with this block covers its whole scope.
Cache::TestBlock matchAll()
{
    return [](const std::shared_ptr<QString> &, const GeoTreeReference &, bool *match, bool *) { *match = true; };
}

TEST(GeoTreeCache, CountsEntriesByTheirFiveFields)
{
    TileSource a;
    TileSource b;
    Cache cache;
    EXPECT_FALSE(cache.hasObjectForReference(GeoTreeReferenceMake({1, 2, 12}, 0, &a)));
    EXPECT_TRUE(cache.allObjects().isEmpty());

    const GeoTreeReference key = GeoTreeReferenceMake({2140, 1420, 12}, 0, &a);
    const auto first = text("first");
    cache.setObject(first, key);
    // Storing under a key that is already taken must leave the count at one, both for the same
    // object and for another.
    cache.setObject(first, key); // the same object again
    EXPECT_EQ(cache.count(), 1u);
    const auto second = text("second");
    cache.setObject(second, key); // replaces
    EXPECT_EQ(cache.count(), 1u);
    EXPECT_EQ(cache.objectForReference(key), second);

    // Keys differing only in layer or only in source hold entries of their own.
    cache.setObject(text("layer 1"), GeoTreeReferenceMake({2140, 1420, 12}, 1, &a));
    cache.setObject(text("source b"), GeoTreeReferenceMake({2140, 1420, 12}, 0, &b));
    cache.setObject(text("zoom 13"), GeoTreeReferenceMake({2140, 1420, 13}, 0, &a));
    // One entry under the first key, plus one each for another layer, another source and another
    // zoom level.
    EXPECT_EQ(cache.count(), 4u);
    EXPECT_EQ(cache.objectForReference(key), second);
    EXPECT_EQ(*cache.objectForReference(GeoTreeReferenceMake({2140, 1420, 12}, 0, &b)), QStringLiteral("source b"));
    EXPECT_FALSE(cache.hasObjectForReference(GeoTreeReferenceMake({2140, 1421, 12}, 0, &a)));
    EXPECT_FALSE(cache.hasObjectForReference(GeoTreeReferenceMake({2140, 1420, 12}, 2, &a)));

    // All layers and sources of the tile, whatever the key's own layer and source.
    QStringList inTile;
    // Enumeration expects to run on the cache's queue, and synchronized takes the block there.
    cache.synchronized([&] {
        cache.enumerateObjectsInLayersForReference(GeoTreeReferenceMake({2140, 1420, 12}, 77, nullptr),
                                                   [&](const std::shared_ptr<QString> &object,
                                                       const GeoTreeReference &reference, bool *) {
                                                       inTile.append(*object);
                                                       EXPECT_EQ(reference.indexCoordinate,
                                                                 (GeoLocationIndexCoordinate{2140, 1420, 12}));
                                                   });
    });
    // Layer 0 of source a, layer 0 of source b and layer 1. The entry at zoom 13 belongs to
    // another tile.
    EXPECT_EQ(inTile.size(), 3);
    // Only the last place is checked: the two entries before it share layer 0 and differ in source
    // alone.
    EXPECT_EQ(inTile.last(), QStringLiteral("layer 1")); // layers ascending

    cache.removeObjectForReference(GeoTreeReferenceMake({9, 9, 12}, 0, &a)); // holds nothing
    EXPECT_EQ(cache.count(), 4u);
    cache.removeObjectForReference(key);
    EXPECT_EQ(cache.count(), 3u);
    EXPECT_FALSE(cache.hasObjectForReference(key));
    // A nil object empties its key.
    cache.setObject(nullptr, GeoTreeReferenceMake({2140, 1420, 13}, 0, &a));
    // Of the four entries, the removed key and the emptied one are gone; "layer 1" and "source b"
    // remain.
    EXPECT_EQ(cache.count(), 2u);
}

TEST(GeoTreeCache, WalksInZoomColumnRowLayerOrderAndRebuildsKeys)
{
    TileSource source;
    Cache cache;
    // Stored out of order.
    cache.setObject(text("14/1/0/0"), GeoTreeReferenceMake({1, 0, 14}, 0, &source));
    // The texts read zoom/column/row/layer, while a key lists column, row, zoom: {5, 3, 10} in
    // layer 1 is "10/5/3/1".
    cache.setObject(text("10/5/3/1"), GeoTreeReferenceMake({5, 3, 10}, 1, &source));
    cache.setObject(text("10/5/3/0"), GeoTreeReferenceMake({5, 3, 10}, 0, &source));
    cache.setObject(text("10/5/2/0"), GeoTreeReferenceMake({5, 2, 10}, 0, &source));
    cache.setObject(text("10/4/9/0"), GeoTreeReferenceMake({4, 9, 10}, 0, &source));
    // Column ranks before row: 10/4/9 comes before 10/5/2 although its row is larger.
    const QStringList order{"10/4/9/0", "10/5/2/0", "10/5/3/0", "10/5/3/1", "14/1/0/0"};
    EXPECT_EQ(texts(cache.allObjects()), order);

    QStringList rebuilt;
    cache.synchronized([&] {
        cache.enumerateObjects([&](const std::shared_ptr<QString> &, const GeoTreeReference &reference, bool *) {
            EXPECT_EQ(reference.type_uu, &source);
            rebuilt.append(QStringLiteral("%1/%2/%3/%4")
                               .arg(reference.indexCoordinate.z)
                               .arg(reference.indexCoordinate.x)
                               .arg(reference.indexCoordinate.y)
                               .arg(reference.layer));
        });
    });
    EXPECT_EQ(rebuilt, order);

    // The first match in walk order ends the walk.
    int tested = 0;
    const auto first = cache.objectMatching(
        [&](const std::shared_ptr<QString> &object, const GeoTreeReference &, bool *match, bool *) {
            ++tested;
            *match = object->startsWith(QStringLiteral("10/5"));
        });
    EXPECT_EQ(*first, QStringLiteral("10/5/2/0"));
    // "10/4/9/0" fails and "10/5/2/0" matches, so the other three entries are never tested.
    EXPECT_EQ(tested, 2);

    const QString description = cache.description();
    EXPECT_TRUE(description.contains(QStringLiteral("\n\t10,5,3,1,") + source.description() + QStringLiteral(" : <")))
        << description.toStdString();
    // Each of the five entries starts a line of its own, so the newlines count the entries.
    EXPECT_EQ(description.count(QLatin1Char('\n')), 5);
}

TEST(GeoTreeCache, RemovingTheLastEntriesLeavesNoTrace)
{
    TileSource source;
    Cache cache;
    for (std::int64_t x = 0; x < 10; ++x)
        cache.setObject(text("tile"), GeoTreeReferenceMake({x, x, 11}, 0, &source));
    cache.setObject(text("other"), GeoTreeReferenceMake({3, 3, 15}, 0, &source));

    // A test that stops at once removes at most that entry.
    cache.removeMatching([](const std::shared_ptr<QString> &, const GeoTreeReference &, bool *match, bool *stop) {
        *match = true;
        *stop = true;
    });
    // Eleven entries were stored. The block sets match and stop together, and the entry it was
    // called for is still removed, leaving ten.
    EXPECT_EQ(cache.count(), 10u);

    // The zoom level's entries go; its zoom level leaves no line.
    cache.removeMatching([](const std::shared_ptr<QString> &, const GeoTreeReference &reference, bool *match, bool *) {
        *match = reference.indexCoordinate.z == 11;
    });
    // The nine entries left at zoom 11 are removed and the one at zoom 15 stays.
    EXPECT_EQ(cache.count(), 1u);
    EXPECT_FALSE(cache.description().contains(QStringLiteral("\t11,")));
    cache.removeMatching(matchAll());
    EXPECT_EQ(cache.count(), 0u);
    // The qualified call reaches the base class's text past the override. An empty cache must
    // describe itself just like that, with no entry lines left over.
    EXPECT_EQ(cache.description(), static_cast<const platform::Object &>(cache).platform::Object::description());

    // An emptied cache must take new entries at a zoom level that was removed before.
    cache.setObject(text("again"), GeoTreeReferenceMake({1, 1, 11}, 0, &source));
    cache.removeAllObjects();
    EXPECT_EQ(cache.count(), 0u);
    EXPECT_TRUE(cache.allObjects().isEmpty());
}

// A block of tiles over zooms 10 to 18, asked by region at one zoom level.
TEST(GeoTreeCache, RegionQueriesSelectTheBlockAtItsZoomLevel)
{
    TileSource source;
    Cache cache;
    for (std::uint64_t zoom = 10; zoom <= 18; ++zoom)
        for (std::int64_t x = 0; x < 12; ++x)
            for (std::int64_t y = 0; y < 12; ++y)
                cache.setObject(std::make_shared<QString>(QStringLiteral("%1/%2/%3").arg(zoom).arg(x).arg(y)),
                                GeoTreeReferenceMake({x, y, zoom}, GeoTreeReferenceNoLayer, &source));
    // Nine zoom levels with 12 by 12 tiles each, 1296 in all. The sums below rest on this number.
    ASSERT_EQ(cache.count(), 9u * 144u);

    // Columns 4..8, rows 5..7 at zoom 14.
    const GeoLocationIndexRegion block{{6, 6, 14}, 5, 3};
    // A region is a centre with a width and a height, and it reaches half of each, rounded down,
    // to both sides. Width 5 around column 6 gives 6 ± 2, height 3 around row 6 gives 6 ± 1.
    const QList<std::shared_ptr<QString>> inside = cache.objectsMatchingRegion(block, GeoTreeCacheScopeRegion, matchAll());
    EXPECT_EQ(inside.size(), 5 * 3);
    EXPECT_EQ(*inside.first(), QStringLiteral("14/4/5"));
    EXPECT_EQ(*inside.last(), QStringLiteral("14/8/7"));

    // At the west and north edges the bounds start at column and row 0.
    const GeoLocationIndexRegion corner{{1, 0, 17}, 6, 4};
    // Half of 6 is 3, so the columns run from 1 - 3 = -2, cut to 0, up to 4: five columns. Half of
    // 4 is 2, so the rows run from -2, cut to 0, up to 2: three rows.
    EXPECT_EQ(cache.objectsMatchingRegion(corner, GeoTreeCacheScopeRegion, matchAll()).size(), 5 * 3);
    // Scope 0 ignores the region; scope 2 visits the other zoom levels outside the block.
    EXPECT_EQ(cache.objectsMatchingRegion(block, GeoTreeCacheScopeAll, matchAll()).size(), 9 * 144);
    // The block's own zoom level is left out entirely. At the other eight, the same column and row
    // numbers are excluded without scaling, which leaves 144 - 15 tiles each.
    EXPECT_EQ(cache.objectsMatchingRegion(block, GeoTreeCacheScopeOutsideRegion, matchAll()).size(), 8 * (144 - 15));

    cache.removeMatchingRegion(block, GeoTreeCacheScopeRegion, matchAll());
    EXPECT_EQ(cache.count(), 9u * 144u - 15u);
    // The centre is gone, but the tile with the same column and row at zoom 15 stays, and so does
    // column 9, the first one past the block's east edge.
    EXPECT_FALSE(cache.hasObjectForReference(GeoTreeReferenceMake({6, 6, 14}, GeoTreeReferenceNoLayer, &source)));
    EXPECT_TRUE(cache.hasObjectForReference(GeoTreeReferenceMake({6, 6, 15}, GeoTreeReferenceNoLayer, &source)));
    EXPECT_TRUE(cache.hasObjectForReference(GeoTreeReferenceMake({9, 6, 14}, GeoTreeReferenceNoLayer, &source)));
}

TEST(GeoTreeCache, PurgeOnMemoryWarningAndDispose)
{
    TileSource source;
    GeoTreeCache<QImage> cache; // the application's image cache stores images by value
    QImage image(4, 4, QImage::Format_ARGB32);
    image.fill(Qt::red);
    for (std::int64_t x = 0; x < 5; ++x)
        cache.setObject(image, GeoTreeReferenceMake({x, 0, 16}, 0, &source));
    EXPECT_EQ(cache.count(), 5u);
    cache.purge(); // what a memory warning runs
    EXPECT_EQ(cache.count(), 0u);
    // With values instead of pointers, a missing entry reads as a default-made object, here a null
    // image.
    EXPECT_TRUE(cache.objectForReference(GeoTreeReferenceMake({0, 0, 16}, 0, &source)).isNull());

    cache.setObject(image, GeoTreeReferenceMake({0, 0, 16}, 0, &source));
    // Capturing starts after the cache has been filled, so the check covers what dispose prints:
    // it must not break the queue rule that the next test provokes.
    OutputCapture capture;
    cache.dispose();
    EXPECT_EQ(cache.count(), 0u);
    EXPECT_FALSE(capture.standardError().contains("#ensure failed"));
}

TEST(GeoTreeCache, WalksAskedOffTheQueueAreReportedAndStillWork)
{
    TileSource source;
    Cache cache;
    cache.setObject(text("one"), GeoTreeReferenceMake({1, 1, 10}, 0, &source));
    OutputCapture capture;
    int visited = 0;
    // Called without synchronized, so the queue check fails and is logged, but the walk still
    // visits the entry.
    cache.enumerateObjects([&](const std::shared_ptr<QString> &, const GeoTreeReference &, bool *) { ++visited; });
    cache.unobserveMemoryWarningNotification();
    const QByteArray log = capture.standardError();
    EXPECT_EQ(visited, 1);
    // One report for each of the two calls made off the queue.
    EXPECT_EQ(log.count("#ensure failed for _dispatchQueue.isCurrentDispatchQueue"), 2) << log.constData();
}

TEST(GeoTreeCache, BlocksOnTheQueueMayCallTheCacheAndThreadsShareIt)
{
    TileSource source;
    Cache cache;
    std::vector<std::thread> threads;
    // The thread number is captured by value because the loop variable changes while the threads
    // run. It serves as the row, so the threads never share a key and 4 times 500 entries must
    // remain.
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (std::int64_t i = 0; i < 500; ++i) {
                const GeoTreeReference key = GeoTreeReferenceMake({i, t, 12}, 0, &source);
                cache.setObject(text("x"), key);
                EXPECT_TRUE(cache.hasObjectForReference(key));
            }
        });
    for (std::thread &thread : threads)
        thread.join();
    EXPECT_EQ(cache.count(), 2000u);

    // A test block reads the cache it walks (nested on its queue).
    const auto found = cache.objectsMatching(
        [&](const std::shared_ptr<QString> &, const GeoTreeReference &reference, bool *match, bool *) {
            *match = reference.indexCoordinate.x == 7
                     && cache.hasObjectForReference(GeoTreeReferenceMake({8, reference.indexCoordinate.y, 12}, 0, &source));
        });
    // Column 7 exists once in each of the four rows, and its neighbour in column 8 was stored too.
    // The inner call has to run directly on the queue it is already on; if it waited for its turn,
    // the walk could not finish.
    EXPECT_EQ(found.size(), 4);
}

TEST(GeoTreeCache, AWalkSurvivesABlockThatChangesTheCache)
{
    // Against the rules, but it must not crash: removed entries read as absent, and the walk
    // goes on over the tiles it began with.
    TileSource source;
    Cache cache;
    for (std::int64_t x = 0; x < 200; ++x)
        cache.setObject(text("tile"), GeoTreeReferenceMake({x, 0, 12}, 0, &source));
    int visited = 0;
    cache.synchronized([&] {
        cache.enumerateObjects([&](const std::shared_ptr<QString> &, const GeoTreeReference &reference, bool *) {
            ++visited;
            // Column 0 is the first tile in walk order, so the changes happen while all the others
            // are still ahead.
            if (reference.indexCoordinate.x == 0) {
                for (std::int64_t x = 1; x < 100; ++x)
                    cache.removeObjectForReference(GeoTreeReferenceMake({x, 0, 12}, 0, &source));
                for (std::int64_t x = 0; x < 2000; ++x)
                    cache.setObject(text("new"), GeoTreeReferenceMake({x, 5, 13}, 0, &source));
            }
        });
    });
    // The first tile plus columns 100 to 199. The 99 removed ones are skipped, and the 2000 new
    // ones at zoom 13 are not visited although they sort after zoom 12.
    EXPECT_EQ(visited, 101);
    // 200 tiles less the 99 removed, and the new entries stored during the walk are all kept.
    EXPECT_EQ(cache.count(), 101u + 2000u);
}

} // namespace GeoTreeCacheTests
