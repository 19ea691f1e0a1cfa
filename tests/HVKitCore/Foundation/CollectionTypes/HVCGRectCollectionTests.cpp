/*
 * Rectangles are added to a collection, and the tests check their order, their joint bounds,
 * overlap lookups and merging. They are kept sorted by minimum x, so an expected index is a place
 * in that order and not the order of adding. Overlap means shared area; touching edges do not
 * count. unionRect() replaces what it overlaps with one covering rectangle, so indexes obtained
 * earlier no longer hold after it.
 */
#include "HVCGRectCollection.h"

#include "OutputCapture.h"

#include <QImage>
#include <QPixmap>

#include <gtest/gtest.h>

#include <vector>

namespace {

// The rectangles come out in stored order, so one comparison checks order and contents together.
std::vector<CGRect> rectsOf(const HVCGRectCollection &collection)
{
    std::vector<CGRect> rects;
    collection.enumerateRects([&](const CGRect &rect) { rects.push_back(rect); });
    return rects;
}

TEST(HVCGRectCollection, EmptyCollection)
{
    auto collection = HVCGRectCollection::collection();
    EXPECT_EQ(collection->count(), 0u);
    EXPECT_TRUE(CGRectIsNull(collection->bounds()));
    EXPECT_FALSE(collection->intersectsRect(CGRectMake(0, 0, 10, 10)));
    // Even the infinite rectangle overlaps nothing when the collection is empty.
    EXPECT_FALSE(collection->intersectsRect(CGRectInfinite));
    EXPECT_EQ(collection->indexBeforePosition(5), NSNotFound);
    EXPECT_TRUE(collection->debugQuickLookObject().isNull());
}

TEST(HVCGRectCollection, RectsAreKeptInOrderOfTheirMinimumX)
{
    HVCGRectCollection collection;
    collection.addRect(CGRectMake(0, 0, 10, 10));
    collection.addRect(CGRectMake(20, 0, 10, 10));
    // Added last, but its minimum x of 5 places it between 0 and 20.
    collection.addRect(CGRectMake(5, 20, 10, 10));
    EXPECT_EQ(rectsOf(collection),
              (std::vector<CGRect>{CGRectMake(0, 0, 10, 10), CGRectMake(5, 20, 10, 10), CGRectMake(20, 0, 10, 10)}));
    EXPECT_EQ(collection.bounds(), CGRectMake(0, 0, 30, 30));
    collection.addRect(CGRectMake(-5, 40, 2, 2));
    EXPECT_EQ(rectsOf(collection).front(), CGRectMake(-5, 40, 2, 2));
    EXPECT_EQ(collection.count(), 4u);

    // The minimum x values are now -5, 0, 5 and 20. The last one before 25 is at index 3, and only
    // -5 lies before -4, which gives index 0.
    EXPECT_EQ(collection.indexBeforePosition(25), 3u);
    EXPECT_EQ(collection.indexBeforePosition(-4), 0u);
}

TEST(HVCGRectCollection, OverlapQueries)
{
    HVCGRectCollection collection;
    collection.addRect(CGRectMake(0, 0, 10, 10));
    collection.addRect(CGRectMake(20, 0, 10, 10));
    collection.addRect(CGRectMake(5, 20, 10, 10));
    struct Case
    {
        CGRect rect;
        std::size_t index;
    };
    // After sorting, index 0 is the rectangle at x 0, 1 the one at x 5 and 2 the one at x 20. The
    // query at (14, 25) shares only x 14 to 15 with index 1, which is enough. (12, 12) lies inside
    // the joint bounds but in a gap, so a test against the bounds alone would give a wrong hit.
    const Case cases[] = {
        {CGRectMake(25, 5, 2, 2), 2},
        {CGRectMake(12, 12, 2, 2), NSNotFound},
        {CGRectMake(8, 8, 4, 4), 0},
        {CGRectMake(14, 25, 10, 2), 1},
        {CGRectMake(10, 0, 10, 10), NSNotFound}, // touches two rects, overlaps none
        {CGRectMake(40, 0, 5, 5), NSNotFound}, // outside the bounds
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.rect.origin.x << "," << c.rect.origin.y);
        EXPECT_EQ(collection.indexOfIntersectingRectForRect(c.rect), c.index);
        EXPECT_EQ(collection.intersectsRect(c.rect), c.index != NSNotFound);
    }

    HVCGRectCollection single;
    single.addRect(CGRectMake(0, 0, 10, 10));
    EXPECT_EQ(single.indexOfIntersectingRectForRect(CGRectMake(5, 5, 1, 1)), 0u);
    // The query starts at y = 10, exactly where the rectangle ends, so the two only touch.
    EXPECT_EQ(single.indexOfIntersectingRectForRect(CGRectMake(5, 10, 1, 1)), NSNotFound);
}

TEST(HVCGRectCollection, WideRectsBeforeTheSearchStartAreFound)
{
    // The binary search for x = 50 settles on the narrow rect; the wide one before it still
    // reaches x = 50.
    HVCGRectCollection collection;
    collection.addRect(CGRectMake(0, 0, 100, 10));
    collection.addRect(CGRectMake(20, 20, 10, 10));
    EXPECT_EQ(collection.indexOfIntersectingRectForRect(CGRectMake(50, 2, 5, 5)), 0u);
    // Here x matches the wide rectangle but y does not: it ends at y 10, and the query runs from
    // 12 to 17.
    EXPECT_FALSE(collection.intersectsRect(CGRectMake(50, 12, 5, 5)));
}

TEST(HVCGRectCollection, UnionMergesEveryOverlappedRect)
{
    HVCGRectCollection collection;
    collection.addRect(CGRectMake(0, 0, 10, 10));
    collection.addRect(CGRectMake(20, 0, 10, 10));
    // The query spans x 8 to 22 and so overlaps both rectangles. All three are replaced by their
    // common cover, x 0 to 30 and y 0 to 10.
    collection.unionRect(CGRectMake(8, 0, 14, 5));
    EXPECT_EQ(rectsOf(collection), (std::vector<CGRect>{CGRectMake(0, 0, 30, 10)}));

    // A merge that grows into a further rect takes that one too.
    collection.addRect(CGRectMake(40, 20, 10, 10));
    collection.addRect(CGRectMake(60, 0, 10, 10));
    // The query covers x 25 to 45 and y 5 to 25. Joined with the rectangles it meets, it reaches x
    // 0 to 50 and y 0 to 30; the one at x 60 stays separate.
    collection.unionRect(CGRectMake(25, 5, 20, 20));
    EXPECT_EQ(rectsOf(collection), (std::vector<CGRect>{CGRectMake(0, 0, 50, 30), CGRectMake(60, 0, 10, 10)}));
    EXPECT_EQ(collection.bounds(), CGRectMake(0, 0, 70, 30));
}

TEST(HVCGRectCollection, RemovingAllAndDisposing)
{
    HVCGRectCollection collection;
    collection.addRect(CGRectMake(0, 0, 10, 10));
    collection.removeAllRects();
    EXPECT_EQ(collection.count(), 0u);
    EXPECT_TRUE(CGRectIsNull(collection.bounds()));
    // Removing everything leaves the collection usable, so it can be filled again before it is
    // disposed of.
    collection.addRect(CGRectMake(0, 0, 10, 10));
    collection.dispose();
    EXPECT_EQ(collection.count(), 0u);
    EXPECT_TRUE(collection.isDisposed());
}

TEST(HVCGRectCollection, EmptyAndNullRectsAreReportedAndNotStored)
{
    OutputCapture capture;
    HVCGRectCollection collection;
    collection.addRect(CGRectMake(0, 0, 0, 10));
    collection.addRect(CGRectNull);
    // The infinite rectangle is reported but kept, which accounts for the count of 1. The null
    // rectangle also counts as empty, so the empty check is reported twice and the null check
    // once.
    collection.unionRect(CGRectInfinite);
    EXPECT_EQ(collection.count(), 1u);
    const QByteArray log = capture.standardError();
    EXPECT_EQ(log.count("#ensure failed for !(CGRectIsEmpty(aRect))"), 2) << log.constData();
    EXPECT_EQ(log.count("#ensure failed for !(CGRectIsNull(aRect))"), 1) << log.constData();
    EXPECT_TRUE(log.contains("#ensure failed for !(CGRectIsInfinite(rect))")) << log.constData();
}

TEST(HVCGRectCollection, QuickLookDrawsTheRectsWithTheLastInRed)
{
    HVCGRectCollection collection;
    collection.addRect(CGRectMake(0, 0, 512, 320));
    collection.addRect(CGRectMake(600, 0, 400, 300));
    collection.addRect(CGRectMake(0, 0, 512, 320)); // equal to the first, but added last
    const QIcon icon = collection.debugQuickLookObject();
    ASSERT_FALSE(icon.isNull());
    // The rectangles reach x = 1000 and y = 320 together, which is the size asked for here.
    const QImage image = icon.pixmap(QSize(1000, 320)).toImage();
    ASSERT_FALSE(image.isNull());
    int red = 0;
    int black = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor color = image.pixelColor(x, y);
            // Mostly transparent pixels are skipped as background. The colour tests use ranges
            // instead of exact values, since blended edges may shift the colours.
            if (color.alpha() < 128)
                continue;
            if (color.red() > 150 && color.green() < 100)
                ++red;
            else if (color.red() < 100 && color.green() < 100 && color.blue() < 100)
                ++black;
        }
    }
    EXPECT_GT(red, 0);
    EXPECT_GT(black, 0);
}

} // namespace
