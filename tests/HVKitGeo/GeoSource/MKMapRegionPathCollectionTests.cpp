/*
 * Checks a collection of closed regions that grows in two ways: adding keeps each region as it is,
 * while merging replaces the regions that a new one touches by one convex hull around them all.
 * Bounds, count and the list of last additions are read after each kind of change, since all three
 * must follow it. The last test reads pixels of the debug picture.
 */
#include "MKMapRegionPathCollection.h"

#include "MKMapRegionPath.h"
#include "OutputCapture.h"

#include <QImage>

#include <gtest/gtest.h>

namespace mapRegionPathCollectionTests {

// Whole or half numbers this small are exact in a double, so the tests can compare rects for
// equality.
std::shared_ptr<MKMapRegionPath> rect(double x, double y, double width, double height)
{
    return MKMapRegionPath::initWithMapRect(MKMapRectMake(x, y, width, height));
}

TEST(MKMapRegionPathCollectionTests, BoundsFollowEveryChange)
{
    MKMapRegionPathCollection collection;
    EXPECT_EQ(collection.count(), 0u);
    EXPECT_TRUE(MKMapRectIsNull(collection.bounds()));

    const auto a = rect(0, 0, 10, 10);
    collection.addRegion(a);
    EXPECT_EQ(collection.bounds(), MKMapRectMake(0, 0, 10, 10));
    collection.addRegions({rect(20, 30, 5, 5), rect(-5, 0, 1, 1)});
    // x runs from -5 to 25 and y from 0 to 35, hence 30 by 35.
    EXPECT_EQ(collection.bounds(), MKMapRectMake(-5, 0, 30, 35));
    EXPECT_EQ(collection.lastAdded().size(), 2);

    // Another object with the same outline removes the region.
    collection.removeRegion(rect(20, 30, 5, 5));
    // Removal goes by equal outline, not by identity. The bounds shrink again, to x from -5 to 10,
    // and the region also leaves the last additions.
    EXPECT_EQ(collection.count(), 2u);
    EXPECT_EQ(collection.bounds(), MKMapRectMake(-5, 0, 15, 10));
    EXPECT_EQ(collection.lastAdded().size(), 1);

    OutputCapture capture;
    collection.addRegion(nullptr);
    EXPECT_TRUE(capture.standardError().contains("#ensure failed for region != nil"));
    EXPECT_EQ(collection.count(), 2u);

    const auto copy = collection.copy();
    collection.removeAllRegions();
    EXPECT_EQ(collection.count(), 0u);
    EXPECT_TRUE(collection.lastAdded().isEmpty());
    EXPECT_TRUE(MKMapRectIsNull(collection.bounds()));
    // The copy has its own list, so emptying the original leaves it alone, but the regions in it
    // are the same objects.
    ASSERT_EQ(copy->count(), 2u);
    EXPECT_EQ(copy->regionPaths().first(), a);
}

TEST(MKMapRegionPathCollectionTests, MergingAddsOrJoinsTouchingRegions)
{
    MKMapRegionPathCollection collection;
    const auto first = rect(0, 0, 10, 10);
    collection.mergeRegion(first, 1);
    ASSERT_EQ(collection.count(), 1u);
    // With nothing to touch, the region itself is stored, not a copy.
    EXPECT_EQ(collection.regionPaths().first(), first);

    // Too far to touch: added as it is.
    collection.mergeRegion(rect(100, 0, 10, 10), 1);
    EXPECT_EQ(collection.count(), 2u);

    // Within the accuracy of the first: the two become their hull.
    collection.mergeRegion(rect(10.5, 0, 5, 5), 1);
    // The gap is 10.5 - 10 = 0.5, within 1. The first region gives way to the hull, which goes to
    // the end of the list, so the count stays 2.
    ASSERT_EQ(collection.count(), 2u);
    EXPECT_EQ(collection.regionPaths().last()->bounds(), MKMapRectMake(0, 0, 15.5, 10));
    EXPECT_EQ(collection.lastAdded(), QList<MKMapRegionPathCollection::Region>{collection.regionPaths().last()});
}

TEST(MKMapRegionPathCollectionTests, ARegionTouchingTwoMergesAllThreeIntoOne)
{
    MKMapRegionPathCollection collection;
    collection.addRegions({rect(0, 0, 10, 10), rect(30, 0, 10, 10), rect(0, 100, 10, 10)});
    // A bridge that overlaps both lower squares.
    collection.mergeRegion(rect(5, 2, 30, 4), 0);
    // The bridge spans x from 5 to 35 and so reaches into 0 to 10 and 30 to 40. Two regions out,
    // one hull in: 3 becomes 2.
    ASSERT_EQ(collection.count(), 2u);
    EXPECT_EQ(collection.regionPaths().first()->bounds(), MKMapRectMake(0, 100, 10, 10));
    const auto merged = collection.regionPaths().last();
    EXPECT_EQ(merged->bounds(), MKMapRectMake(0, 0, 40, 10));
    // The hull is a plain rectangle: four corners and the first one repeated.
    EXPECT_EQ(merged->count(), 5u);
    EXPECT_EQ(collection.lastAdded(), QList<MKMapRegionPathCollection::Region>{merged});
}

TEST(MKMapRegionPathCollectionTests, MergeChainsThroughRegionsTheHullsReach)
{
    // The new region touches only A; the hull of both reaches B, which then joins too.
    MKMapRegionPathCollection collection;
    // All regions here share x from 0 to 10, so the hull is a single column, y from 0 to 40.
    collection.addRegions({rect(0, 0, 10, 10), rect(0, 30, 10, 10)});
    collection.mergeRegion(rect(0, 5, 10, 26), 0);
    ASSERT_EQ(collection.count(), 1u);
    EXPECT_EQ(collection.bounds(), MKMapRectMake(0, 0, 10, 40));
}

TEST(MKMapRegionPathCollectionTests, DebugPictureShowsTheRegionsNorthUp)
{
    MKMapRegionPathCollection collection;
    EXPECT_EQ(collection.debugQuickLookObject(), QVariant(QStringLiteral("empty collection")));

    // A wide collection: a region in the north-west, the last addition in the south-east.
    collection.addRegion(rect(0, 0, 100, 20));
    collection.addRegion(rect(300, 80, 100, 20));
    const QImage image = collection.debugQuickLookObject().value<QImage>();
    ASSERT_FALSE(image.isNull());
    // The collection is 400 by 100, drawn at 2.56 pixels per map point: 1024 by 256. The regions
    // fill x 0 to 256 at the top and 768 to 1024 at the bottom; a flipped picture would fill the
    // two corners expected empty.
    EXPECT_EQ(image.width(), 1024);
    EXPECT_EQ(image.height(), 256);
    const int northWest = qAlpha(image.pixel(100, 20));
    const int southEast = qAlpha(image.pixel(900, 236));
    EXPECT_GT(northWest, 0);
    EXPECT_GT(southEast, northWest); // the last addition is filled more strongly
    EXPECT_EQ(qAlpha(image.pixel(900, 20)), 0);
    EXPECT_EQ(qAlpha(image.pixel(100, 236)), 0);
}

} // namespace mapRegionPathCollectionTests
