#include "MKMapPointPathCollection.h"

#include "MKMapPointPath.h"
#include "OutputCapture.h"

#include <QImage>

#include <gtest/gtest.h>

namespace mapPointPathCollectionTests {

const MKMapPoint origin = MKMapPointForCoordinate({48.1, 11.5});

// A square of map points (side in map points) whose south-west corner lies at the offset.
std::shared_ptr<MKMapPointPath> square(double dx, double dy, double side)
{
    auto path = HVCGPointPath::pointPath();
    for (const CGPoint &corner : {CGPoint{0, 0}, CGPoint{side, 0}, CGPoint{side, side}, CGPoint{0, side}})
        path->appendPoint({origin.x + dx + corner.x, origin.y + dy + corner.y});
    path->closePath();
    return MKMapPointPath::initWithPointPath(path, 1);
}

MKMapRect offsetRect(double dx, double dy, double width, double height)
{
    return MKMapRectMake(origin.x + dx, origin.y + dy, width, height);
}

void expectRectNear(const MKMapRect &actual, const MKMapRect &expected)
{
    EXPECT_NEAR(actual.origin.x, expected.origin.x, 1e-6);
    EXPECT_NEAR(actual.origin.y, expected.origin.y, 1e-6);
    EXPECT_NEAR(actual.size.width, expected.size.width, 1e-6);
    EXPECT_NEAR(actual.size.height, expected.size.height, 1e-6);
}

TEST(MKMapPointPathCollectionTests, BoundsAreTheUnionOfThePathsUntilTheNextAddition)
{
    MKMapPointPathCollection collection;
    EXPECT_EQ(collection.count(), 0u);
    EXPECT_TRUE(MKMapRectIsNull(collection.bounds()));

    collection.addPath(square(0, 0, 100));
    expectRectNear(collection.bounds(), offsetRect(0, 0, 100, 100));
    collection.addPaths({square(200, 0, 100), square(0, -50, 10)});
    expectRectNear(collection.bounds(), offsetRect(0, -50, 300, 150));
    EXPECT_EQ(collection.count(), 3u);
    EXPECT_EQ(collection.lastAdded().size(), 2);

    OutputCapture capture;
    collection.addPath(nullptr);
    EXPECT_TRUE(capture.standardError().contains("#ensure failed for path != nil"));
    EXPECT_EQ(collection.count(), 3u);
}

TEST(MKMapPointPathCollectionTests, IntersectingPathsComeStrictlyCloserThanTheAccuracy)
{
    MKMapPointPathCollection collection;
    collection.addPaths({square(0, 0, 100), square(1000, 0, 100), square(50, 50, 100)});
    // Crossing the outlines of the first and the third.
    const auto probe = square(95, 95, 60);
    EXPECT_EQ(collection.indexesForIntersectingPath(*probe, 1), (HVIndexSet{0, 2}));
    EXPECT_TRUE(collection.intersectsPath(*probe, 1));
    // Inside the first without reaching its outline: outlines are what come near.
    EXPECT_FALSE(collection.intersectsPath(*square(20, 20, 10), 1));
    // Paths whose outlines cross are 0 apart, which no accuracy of 0 is above.
    EXPECT_FALSE(collection.intersectsPath(*square(90, 90, 200), 0));
    EXPECT_TRUE(collection.intersectsPath(*square(90, 90, 200), 0.001));
    // A path 5 map points (half a metre) below the probe.
    EXPECT_EQ(MKMapPointPathCollection::indexesForIntersectingPath(*probe, {square(1000, 0, 10), square(85, 70, 20)}, 20),
              (HVIndexSet{1}));
}

TEST(MKMapPointPathCollectionTests, MergingUnitesTouchedPathsAndAddsTheNewOne)
{
    MKMapPointPathCollection collection;
    const auto first = square(0, 0, 100);
    collection.mergePath(first, 1);
    EXPECT_EQ(collection.paths(), QList<MKMapPointPathCollection::Path>{first});

    // Near nothing: appended.
    const auto far = square(1000, 0, 100);
    collection.mergePath(far, 1);
    EXPECT_EQ(collection.count(), 2u);

    // Overlapping the first: the first becomes the union piece, and the new path joins as well.
    const auto overlapping = square(50, 50, 100);
    collection.mergePath(overlapping, 1);
    const auto paths = collection.paths();
    ASSERT_EQ(paths.size(), 3);
    EXPECT_EQ(paths[0], far);
    expectRectNear(paths[1]->bounds(), offsetRect(0, 0, 150, 150));
    EXPECT_EQ(paths[2], overlapping);
    EXPECT_EQ(collection.lastAdded(), QList<MKMapPointPathCollection::Path>{overlapping});
    expectRectNear(collection.bounds(), offsetRect(0, 0, 1100, 150));
}

TEST(MKMapPointPathCollectionTests, MergingIntoOneAcrossSeveralPaths)
{
    MKMapPointPathCollection collection;
    collection.addPaths({square(0, 0, 100), square(150, 0, 100)});
    // A bridge overlapping both: one union piece replaces them.
    const auto bridge = square(50, 25, 150);
    collection.mergePath(bridge, 1);
    const auto paths = collection.paths();
    ASSERT_EQ(paths.size(), 2);
    expectRectNear(paths[0]->bounds(), offsetRect(0, 0, 250, 175));
    EXPECT_EQ(paths[1], bridge);
}

TEST(MKMapPointPathCollectionTests, PiecesThatStillTouchAreUnitedOnceMore)
{
    MKMapPointPathCollection collection;
    // The new path overlaps A and only comes near B (a gap of 0.05 map points, well within 1 m):
    // the first union leaves two pieces, which the second pass unites again around the first.
    const auto a = square(0, 0, 100);
    const auto b = square(150.05, 0, 100);
    collection.addPaths({a, b});
    collection.mergePath(square(50, 0, 100), 1);
    const auto paths = collection.paths();
    // Pieces of the first pass: A ∪ new and B; the second pass drops B for the pieces of
    // (A ∪ new) ∪ B, which do not overlap and so stay two; the probe stays as well.
    ASSERT_EQ(paths.size(), 4);
    expectRectNear(paths[0]->bounds(), offsetRect(0, 0, 150, 100));
    expectRectNear(MKMapRectUnion(paths[1]->bounds(), paths[2]->bounds()), offsetRect(0, 0, 250.05, 100));
    EXPECT_EQ(paths[3]->count(), 5u);
    EXPECT_FALSE(paths.contains(a));
    EXPECT_FALSE(paths.contains(b));
}

TEST(MKMapPointPathCollectionTests, DebugPicture)
{
    MKMapPointPathCollection collection;
    EXPECT_EQ(collection.debugQuickLookObject(), QVariant(QStringLiteral("empty collection")));
    collection.addPath(square(0, 0, 100));
    collection.addPath(square(0, 300, 100));
    const QImage image = collection.debugQuickLookObject().value<QImage>();
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), QSize(256, 1024));
    const int older = qAlpha(image.pixel(128, 100));
    const int newer = qAlpha(image.pixel(128, 900));
    EXPECT_GT(older, 0);
    EXPECT_GT(newer, older);
    EXPECT_EQ(qAlpha(image.pixel(128, 512)), 0);
}

} // namespace mapPointPathCollectionTests
