/*
 * Paths are built point by point, and the tests then check what is derived from the elements:
 * bounds, length, closedness, text, archives and drawing paths. Each element carries a point, a
 * move or line kind, a hidden flag, a user info number and a cached length. The cached length is
 * working state filled in by length(), so several cases call that first and then show that
 * equality, clones and archives disregard it. Bad arguments are reported on standard error and the
 * call carries on, which is why those cases capture the output and also check the state left
 * behind.
 */
#include "HVCGPointPath.h"
#include "Foundation/CollectionTypes/PointPathTestSupport.h"
#include "HVFloatRange.h"
#include "Value+HVKitAdditions.h"

#include "Platform/Foundation/KeyedArchiver.h"
#include "Platform/Foundation/KeyedUnarchiver.h"
#include "Platform/Foundation/PropertyList.h"

#include "OutputCapture.h"

#include <gtest/gtest.h>

#include <QImage>

#include <cmath>

namespace {

// Only the points are collected. Kind, hidden flag and user info have to be checked separately.
std::vector<CGPoint> pointsOf(const HVCGPointPath &path)
{
    std::vector<CGPoint> points;
    for (std::size_t index = 0; index < path.count(); ++index)
        points.push_back(path.pointAtIndex(index));
    return points;
}

} // namespace

// appendPoint() returns false and stores nothing for a repeat of the last point, for the void
// point and for a NaN coordinate. The first stored point becomes a move and the next one a line.
TEST(HVCGPointPath, AppendingSkipsRepeatsAndSetsKinds)
{
    auto path = HVCGPointPath::pointPath();
    EXPECT_TRUE(path->appendPoint({1, 1}));
    EXPECT_FALSE(path->appendPoint({1, 1}));
    EXPECT_TRUE(path->appendPoint({2, 1}));
    EXPECT_FALSE(path->appendPoint(CGPointVoid));
    EXPECT_FALSE(path->appendPoint({std::nan(""), 0}));
    ASSERT_EQ(path->count(), 2u);
    EXPECT_EQ(path->elementAtIndex(0).type, HVCGPointPathElementTypeMove);
    EXPECT_EQ(path->elementAtIndex(1).type, HVCGPointPathElementTypeLine);
    EXPECT_EQ(path->userInfoAtIndex(1), NSNotFound);

    // The explicit calls do not skip repeats: (2, 1) is already the last point, and both elements
    // are stored all the same.
    path->moveToPoint({2, 1});
    path->addLineToPoint({2, 1});
    EXPECT_EQ(path->count(), 4u);
    EXPECT_EQ(path->elementAtIndex(2).type, HVCGPointPathElementTypeMove);

    // Three removals leave only (1, 1). A repeat is judged against the current last element, so
    // (2, 1) is accepted again.
    path->removeLastElement();
    path->removeLastElement();
    path->removeLastElement();
    EXPECT_TRUE(path->appendPoint({2, 1}));
    EXPECT_EQ(path->count(), 2u);
}

// The fifth point does not fit into 4, so the store grows to 4 + 2 = 6. Half of an empty store
// would be 0, so growth from there has to give at least 1. removeAll() drops the elements but
// keeps the store.
TEST(HVCGPointPath, StoreGrowsByHalfItsCapacity)
{
    auto path = HVCGPointPath::pointPathWithCapacity(4);
    for (int index = 0; index < 5; ++index)
        path->appendPoint({double(index), 0});
    EXPECT_EQ(path->capacity(), 6u);

    HVCGPointPath empty;
    EXPECT_EQ(empty.capacity(), 0u);
    empty.appendPoint({1, 2});
    EXPECT_EQ(empty.capacity(), 1u);
    path->removeAll();
    EXPECT_EQ(path->count(), 0u);
    EXPECT_EQ(path->capacity(), 6u);
}

// A capacity of 0 is reported but still gives a usable path. With one element stored, reading
// index 7 returns the zero element and writing there changes nothing.
TEST(HVCGPointPath, CapacityZeroAndBadIndexesAreReported)
{
    OutputCapture capture;
    auto path = HVCGPointPath::pointPathWithCapacity(0);
    path->appendPoint({1, 1});
    const HVCGPointPathElement outside = path->elementAtIndex(7);
    path->setPoint({5, 5}, 7);
    const QByteArray log = capture.standardError();
    EXPECT_TRUE(log.contains("pointCount > 0 (0 > 0)")) << log.constData();
    EXPECT_TRUE(log.contains("index < _count")) << log.constData();
    EXPECT_TRUE(HVCGPointPathElementsAreEqual(outside, HVCGPointPathElementZero));
    EXPECT_EQ(path->count(), 1u);
}

TEST(HVCGPointPath, ClosingAndClosedPaths)
{
    auto triangle = pathOf({{0, 0}, {4, 0}, {0, 3}});
    triangle->closePath();
    EXPECT_EQ(triangle->count(), 4u);
    EXPECT_TRUE(triangle->isClosedPath());
    // Three elements are never closed, even with the first point repeated.
    auto three = pathOf({{0, 0}, {4, 0}});
    three->addLineToPoint({0, 0});
    EXPECT_FALSE(three->isClosedPath());

    // The corners run from the origin along x first, with 1 + 3 = 4 and 2 + 4 = 6 as the far
    // edges. The fifth point repeats the first, so the rectangle is closed.
    auto rect = HVCGPointPath::pointPathWithRect(CGRectMake(1, 2, 3, 4));
    EXPECT_EQ(pointsOf(*rect), (std::vector<CGPoint>{{1, 2}, {4, 2}, {4, 6}, {1, 6}, {1, 2}}));
}

TEST(HVCGPointPath, BoundsLeaveOutHiddenPoints)
{
    auto path = HVCGPointPath::pointPath();
    path->appendPoint({0, 0});
    path->appendPoint({100, 100}, true);
    path->appendPoint({2, 3});
    EXPECT_EQ(path->bounds(), CGRectMake(0, 0, 2, 3));
    EXPECT_EQ(path->hiddenCount(), 1u);
    path->setHidden(false, 1);
    EXPECT_EQ(path->bounds(), CGRectMake(0, 0, 100, 100));
    EXPECT_EQ(path->hiddenCount(), 0u);
    // Moving the point away from (100, 100) must shrink the bounds again: x now runs from -1 to 2
    // and y from 0 to 3.
    path->setPoint({-1, 0}, 1);
    EXPECT_EQ(path->bounds(), CGRectMake(-1, 0, 3, 3));

    auto hidden = HVCGPointPath::pointPath();
    hidden->appendPoint({1, 1}, true);
    hidden->appendPoint({2, 2}, true);
    // With no visible point, or an empty range, the result is the null rectangle and not a
    // zero-sized one at the origin.
    EXPECT_TRUE(CGRectIsNull(hidden->bounds()));
    EXPECT_TRUE(CGRectIsNull(hidden->boundsForRange(NSMakeRange(0, 0))));
}

// The first point of b equals the last point of a and is stored once, so 2 + 3 points give 4. The
// user info moves with its element, from index 2 in b to index 3 in a.
TEST(HVCGPointPath, AppendingPathsForwardAndReversed)
{
    auto a = pathOf({{0, 0}, {1, 0}});
    auto b = pathOf({{1, 0}, {2, 0}, {3, 0}});
    b->setUserInfo(7, 2);
    a->appendPath(*b);
    EXPECT_EQ(pointsOf(*a), (std::vector<CGPoint>{{0, 0}, {1, 0}, {2, 0}, {3, 0}}));
    EXPECT_EQ(a->userInfoAtIndex(3), 7u);

    auto c = pathOf({{5, 5}});
    c->appendPathReversed(*b);
    EXPECT_EQ(pointsOf(*c), (std::vector<CGPoint>{{5, 5}, {3, 0}, {2, 0}, {1, 0}}));
    // This element was the move that starts b. Reversed it comes last and has to be a line, or the
    // joined path would break there.
    EXPECT_EQ(c->elementAtIndex(3).type, HVCGPointPathElementTypeLine);

    auto joined = HVCGPointPathAppend(pathOf({{9, 9}}), b);
    EXPECT_EQ(joined->count(), 4u);
    // With nothing to append to, the result is b itself and not a copy, so a change made through
    // the result also reaches b.
    EXPECT_EQ(HVCGPointPathAppend(nullptr, b), b);
    EXPECT_EQ(HVCGPointPathAppend(nullptr, nullptr), nullptr);
}

TEST(HVCGPointPath, CloneAndEqualityIgnoreCachedLengths)
{
    auto path = pathOf({{0, 0}, {3, 0}, {3, 4}});
    path->setHidden(true, 1);
    path->setUserInfo(42, 2);
    path->setDistanceComparator([](CGPoint a, CGPoint b) { return std::fabs(a.x - b.x) + std::fabs(a.y - b.y); });
    // Asking for the length stores lengths in the elements of path: 3 + 4 = 7 at the last one. The
    // clone starts with undefined lengths and must still compare equal, while it does take over
    // the comparator, which gives 2 for (1, 1) where the straight distance is about 1.41.
    EXPECT_EQ(path->length(), 7);
    auto copy = path->clone();
    EXPECT_TRUE(path->isEqual(copy.get()));
    EXPECT_TRUE(HVCGPointPathLengthIsUndefined(copy->elementAtIndex(2).cachedLength_));
    EXPECT_EQ(copy->distanceComparator()({0, 0}, {1, 1}), 2);
    copy->setUserInfo(43, 2);
    EXPECT_FALSE(path->isEqual(copy.get()));

    HVCGPointPathElement a = HVCGPointPathElementZero;
    HVCGPointPathElement b = a;
    b.cachedLength_ = 5;
    EXPECT_TRUE(HVCGPointPathElementsAreEqual(a, b));
    b.hidden = true;
    EXPECT_FALSE(HVCGPointPathElementsAreEqual(a, b));
}

TEST(HVCGPointPath, Enumeration)
{
    auto path = pathOf({{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}});
    std::vector<std::size_t> visited;
    // The range is a location and a length, so (2, 3) visits 2, 3 and 4 and not 2 to 3.
    path->enumerateInRange(NSMakeRange(2, 3), [&](std::size_t index, bool *, const HVCGPointPathElement &element) {
        visited.push_back(index);
        EXPECT_EQ(element.point.x, double(index));
    });
    EXPECT_EQ(visited, (std::vector<std::size_t>{2, 3, 4}));

    // The count is read before each step, so elements appended on the way are visited.
    visited.clear();
    // The path starts with six elements. The block appends a seventh while at index 5, and the
    // stop flag set at index 6 then ends the walk.
    path->enumerateFromIndex(4, [&](std::size_t index, bool *stop, const HVCGPointPathElement &) {
        visited.push_back(index);
        if (index == 5)
            path->appendPoint({6, 0});
        if (index == 6)
            *stop = true;
    });
    EXPECT_EQ(visited, (std::vector<std::size_t>{4, 5, 6}));

    std::vector<CGPointLine> lines;
    // Line n joins points n and n + 1. The line for which stop is set has already been delivered,
    // so stopping at index 1 gives two lines.
    path->enumerateLines([&](std::size_t index, bool *stop, const CGPointLine &line) {
        lines.push_back(line);
        *stop = index == 1;
    });
    EXPECT_EQ(lines, (std::vector<CGPointLine>{CGPointLineMake(0, 0, 1, 0), CGPointLineMake(1, 0, 2, 0)}));
}

TEST(HVCGPointPath, ArchiveRoundTripKeepsElementsButNotLengths)
{
    auto path = HVCGPointPath::pointPath();
    path->appendPoint({1.5, -2.25});
    path->appendPoint({3, 4}, true);
    path->moveToPoint({3, 4});
    path->setUserInfo(12, 1);
    path->setDistanceComparator([](CGPoint, CGPoint) { return 1.0; });
    // Lengths are computed before archiving, so the undefined length checked after decoding shows
    // that they were not stored.
    path->length();

    platform::Error error;
    const QByteArray data = platform::KeyedArchiver::archivedData(path, &error);
    ASSERT_FALSE(data.isEmpty()) << error.localizedDescription().toStdString();
    auto decoded = platform::KeyedUnarchiver::unarchivedObjectOfClass<HVCGPointPath>(data, &error);
    ASSERT_TRUE(decoded) << error.localizedDescription().toStdString();
    EXPECT_TRUE(path->isEqual(decoded.get())) << decoded->description().toStdString();
    EXPECT_EQ(decoded->elementAtIndex(2).type, HVCGPointPathElementTypeMove);
    EXPECT_TRUE(HVCGPointPathLengthIsUndefined(decoded->elementAtIndex(2).cachedLength_));
    // The comparator is not archived either. The decoded path measures straight distances, 5 for a
    // 3-4-5 triangle, where the custom one would return 1.
    EXPECT_EQ(decoded->distanceComparator()({0, 0}, {3, 4}), 5);

    // The stored layout: "version" 1 and one dictionary per element.
    const QVariant plist = platform::PropertyList::read(data, &error);
    const QVariantMap archive = plist.toMap();
    // A keyed archive keeps its objects in one flat list, so the path's own dictionary is
    // recognised by its "encodedElements" key and the element dictionaries by "NS.keys", with four
    // keys each.
    const QVariantList objects = archive.value(QStringLiteral("$objects")).toList();
    bool sawVersion = false;
    bool sawElementKeys = false;
    for (const QVariant &object : objects) {
        const QVariantMap map = object.toMap();
        if (map.contains(QStringLiteral("encodedElements")))
            sawVersion = map.value(QStringLiteral("version")).toInt() == 1;
        if (map.contains(QStringLiteral("NS.keys")))
            sawElementKeys = map.value(QStringLiteral("NS.keys")).toList().size() == 4;
    }
    EXPECT_TRUE(sawVersion);
    EXPECT_TRUE(sawElementKeys);
}

// The text lists at most the elements 0 to 101 and ends with the total. V or H marks visible or
// hidden, and a user info number follows only where one is set.
TEST(HVCGPointPath, DescriptionListsTheFirstElementsAndTheTotal)
{
    auto path = HVCGPointPath::pointPath();
    for (int index = 0; index < 150; ++index)
        path->appendPoint({double(index), 0});
    path->setHidden(true, 1);
    path->setUserInfo(9, 2);
    const QString text = path->description();
    EXPECT_TRUE(text.contains(QStringLiteral("\n 0: {0, 0} V")));
    EXPECT_TRUE(text.contains(QStringLiteral("\n 1: {1, 0} H")));
    EXPECT_TRUE(text.contains(QStringLiteral("\n 2: {2, 0} V9")));
    EXPECT_TRUE(text.contains(QStringLiteral("\n 101: ")));
    EXPECT_FALSE(text.contains(QStringLiteral("\n 102: ")));
    EXPECT_TRUE(text.endsWith(QStringLiteral("\n...total 150 elements")));
    // Once lengths are cached they are printed as well. The points are 1 apart, so element 3 shows
    // 3.000.
    path->length();
    EXPECT_TRUE(path->description().contains(QStringLiteral("\n 3: {3, 0} V3.000")));
}

TEST(HVCGPointPath, DrawingPathsBreakAtHiddenAndCloseElements)
{
    // The two points are about 1.12 apart, less than √2, so the second is skipped and no line is
    // left to draw.
    auto close = pathOf({{0, 0}, {1, 0.5}});
    EXPECT_TRUE(close->CGPath().isEmpty());

    auto path = HVCGPointPath::pointPath();
    path->appendPoint({0, 0});
    path->appendPoint({10, 0});
    path->appendPoint({20, 0}, true);
    path->appendPoint({30, 0});
    path->appendPoint({30.5, 0}); // closer than √2 to the last kept point
    path->appendPoint({40, 0});
    // The origin is subtracted from each point, so x = 0, 10, 30 and 40 become -10, 0, 20 and 30.
    // The hidden point at 20 is left out and makes the next one a move, and 30.5 is dropped, which
    // leaves four elements.
    const QPainterPath cg = path->newPathRefWithOrigin({10, 0});
    ASSERT_EQ(cg.elementCount(), 4);
    EXPECT_TRUE(cg.elementAt(0).isMoveTo());
    EXPECT_EQ(QPointF(cg.elementAt(0)), QPointF(-10, 0));
    EXPECT_TRUE(cg.elementAt(1).isLineTo());
    EXPECT_TRUE(cg.elementAt(2).isMoveTo());
    EXPECT_EQ(QPointF(cg.elementAt(2)), QPointF(20, 0));
    EXPECT_TRUE(cg.elementAt(3).isLineTo());
    EXPECT_EQ(QPointF(cg.elementAt(3)), QPointF(30, 0));

    // No origin is subtracted here, and 30.5 is kept: the elements are a move to 0, a line to 10,
    // a move to 30 and lines to 30.5 and 40.
    const auto bezier = path->bezierPath();
    ASSERT_TRUE(bezier);
    EXPECT_EQ(bezier->lineCapStyle, Qt::RoundCap);
    // Moves at the hidden point and after it (the drawing path keeps the later of two moves in
    // a row); no point is skipped.
    ASSERT_EQ(bezier->path.elementCount(), 5);
    EXPECT_TRUE(bezier->path.elementAt(1).isLineTo());
    EXPECT_TRUE(bezier->path.elementAt(2).isMoveTo());
    EXPECT_EQ(QPointF(bezier->path.elementAt(2)), QPointF(30, 0));
    EXPECT_TRUE(bezier->path.elementAt(3).isLineTo());
    // An empty path gives no bezier path at all, so callers have to check for null before using
    // the result.
    EXPECT_EQ(HVCGPointPath().bezierPath(), nullptr);

    // This point gives the path a height; its bounds become 40 × 20, and the image below has the
    // same 2 to 1 shape.
    path->appendPoint({40, 20});
    const QImage image = path->debugQuickLookObject();
    EXPECT_EQ(image.width(), 1024);
    EXPECT_EQ(image.height(), 512);
}

TEST(HVCGPointPath, DisposeReleasesTheStore)
{
    auto path = pathOf({{0, 0}, {1, 1}});
    path->dispose();
    EXPECT_TRUE(path->isDisposed());
    EXPECT_EQ(path->capacity(), 0u);
    EXPECT_FALSE(path->distanceComparator());
    OutputCapture capture;
    // dispose() also lets go of the comparator that length() needs, so this late call is reported.
    path->length();
    EXPECT_TRUE(capture.standardError().contains("_distanceComparator"));
}
