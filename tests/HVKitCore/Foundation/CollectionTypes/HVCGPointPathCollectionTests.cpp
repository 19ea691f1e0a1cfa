/*
 * Checks polygon clipping on point paths by comparing the areas, counts and closedness of results
 * with known answers, some of them computed by shapely in a separate Python process. Helpers build
 * paths from point lists and turn results back into one number by summing signed ring areas, so
 * holes subtract themselves. Paths go into a collection, where the order matters for a difference,
 * or into a GPCPolygon that is handed to the clipper directly. The remaining cases cover the small
 * coordinate shift at the axes, cached bounds, reports on standard error, refused input and the
 * debug image.
 */
#include "GPCPolygon.h"
#include "GPCPolygonClip.h"
#include "HVCGPointPath.h"
#include "HVCGPointPathCollection.h"

#include "OutputCapture.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryFile>

#include <cmath>

namespace {

using Points = std::vector<CGPoint>;

// The points are appended in order and the path is left as it is, without closePath(), so a test
// that needs a closed input has to close it itself.
std::shared_ptr<HVCGPointPath> pathOf(const Points &points)
{
    auto path = HVCGPointPath::pointPath();
    for (const CGPoint &point : points)
        path->appendPoint(point);
    return path;
}

// Corners run counter-clockwise from the lower left with y up, and the first is not repeated:
// square(1, 1, 2) gives (1, 1), (3, 1), (3, 3), (1, 3).
Points square(double x, double y, double side)
{
    return {{x, y}, {x + side, y}, {x + side, y + side}, {x, y + side}};
}

// Shoelace area, positive for counter-clockwise rings in a y-up plane.
double signedArea(const HVCGPointPath &path)
{
    double twice = 0;
    const std::size_t count = path.count();
    for (std::size_t index = 0; index < count; ++index) {
        const CGPoint a = path.pointAtIndex(index);
        // The modulo joins the last point to the first, so an open ring is measured as if closed.
        // In a ring that repeats its first point the extra pair is two equal points and adds 0, so
        // both forms give the same area.
        const CGPoint b = path.pointAtIndex((index + 1) % count);
        twice += a.x * b.y - b.x * a.y;
    }
    return twice / 2;
}

// The covered area of a result: outer outlines run counter-clockwise and holes clockwise.
double coveredArea(const HVCGPointPathCollection &collection)
{
    // Holes need no special handling because their area is already negative: a 10 × 10 outline
    // with a 2 × 2 hole sums to 100 + (−4) = 96. A hole wound like its outline would give 104
    // instead.
    double area = 0;
    for (const auto &path : collection.pointPaths())
        area += signedArea(*path);
    return area;
}

QJsonArray jsonRing(const Points &points)
{
    QJsonArray ring;
    for (const CGPoint &point : points)
        ring.append(QJsonArray{point.x, point.y});
    return ring;
}

// Two polygons as the kit sees them (one contour each, even-odd) and as shapely sees them
// (a shell with holes).
struct PolygonPair
{
    const char *name;
    Points subject;
    Points clip;
    // Left empty when the subject has no hole; the subject itself then serves as the shell.
    Points subjectShell;
    std::vector<Points> subjectHoles;
};

// Areas of difference, intersection, exclusive-or and union of every pair, computed by shapely.
std::vector<std::array<double, 4>> shapelyAreas(const std::vector<PolygonPair> &pairs)
{
    QJsonArray cases;
    for (const PolygonPair &pair : pairs) {
        QJsonArray holes;
        for (const Points &hole : pair.subjectHoles)
            holes.append(jsonRing(hole));
        cases.append(QJsonObject{{"shell", jsonRing(pair.subjectShell.empty() ? pair.subject : pair.subjectShell)},
                                 {"holes", holes},
                                 {"clip", jsonRing(pair.clip)}});
    }
    QTemporaryFile input;
    // The function returns a value, so the fatal ASSERT macros cannot be used here. A failure is
    // recorded and the code runs on, and the caller has to check the number of rows it gets.
    EXPECT_TRUE(input.open());
    input.write(QJsonDocument(cases).toJson());
    // Python opens the file by name, so buffered data must reach it before the process starts. The
    // object also has to outlive the process, since its destructor removes the file.
    input.flush();

    // The four areas in each answer are matched by position with the operations in the test:
    // difference, intersection, exclusive-or, union. Reordering one list without the other
    // compares unrelated areas.
    static const char *script = R"(
import json, sys
from shapely.geometry import Polygon
answers = []
for case in json.load(open(sys.argv[1])):
    a = Polygon(case["shell"], case["holes"])
    b = Polygon(case["clip"])
    answers.append([a.difference(b).area, a.intersection(b).area,
                    a.symmetric_difference(b).area, a.union(b).area])
print(json.dumps(answers))
)";
    QProcess python;
    // With -c the script text takes the place of argv[0], so the file name arrives as sys.argv[1].
    python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromUtf8(script), input.fileName()});
    EXPECT_TRUE(python.waitForFinished(60000));
    EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().constData();
    std::vector<std::array<double, 4>> areas;
    // If Python fails and prints nothing, the document parses to an empty array, the loop does not
    // run and the result is empty.
    for (const QJsonValue &row : QJsonDocument::fromJson(python.readAllStandardOutput()).array()) {
        const QJsonArray values = row.toArray();
        areas.push_back({values.at(0).toDouble(), values.at(1).toDouble(), values.at(2).toDouble(),
                         values.at(3).toDouble()});
    }
    return areas;
}

} // namespace

TEST(HVCGPointPathCollection, OperationAreasMatchShapely)
{
    // A square with a square hole as one contour: the outline, a slit in, the hole traced the
    // other way and back along the slit; even-odd leaves the hole out.
    const Points keyhole{{1, 1}, {11, 1}, {11, 11}, {1, 11}, {1, 1}, {4, 4}, {4, 8}, {8, 8}, {8, 4}, {4, 4}};
    const Points concave{{1, 1}, {9, 1}, {9, 9}, {5, 3}, {1, 9}}; // a notched "M" roof
    // Only the pair with a hole fills the last two fields, because its one-contour form touches
    // itself along the slit and shapely is given a plain shell and hole instead. Both forms cover
    // 100 − 16 = 84.
    const std::vector<PolygonPair> pairs{
        {"overlapping squares", square(1, 1, 10), square(6, 4, 10), {}, {}},
        {"concave and square", concave, square(3, 2, 4), {}, {}},
        {"square with a hole", keyhole, square(6, -2, 8.5), square(1, 1, 10), {square(4, 4, 4)}},
        {"disjoint squares", square(1, 1, 2), square(5.5, 7.25, 3), {}, {}},
        {"fractional coordinates", square(0.123456789, 1.987654321, 0.75), square(0.5, 2.1, 1.333333), {}, {}},
    };
    const auto expected = shapelyAreas(pairs);
    // Fatal on purpose: the loop below indexes the expected rows by pair, so a short answer would
    // be read past its end.
    ASSERT_EQ(expected.size(), pairs.size());

    for (std::size_t index = 0; index < pairs.size(); ++index) {
        const PolygonPair &pair = pairs[index];
        const auto collection = HVCGPointPathCollection::collectionWithPaths({pathOf(pair.subject), pathOf(pair.clip)});
        // Same order as the areas in the Python script. For the square with a hole the clip covers
        // 5 × 5.5 of the shell, less 2 × 2.5 of the hole, which is 22.5; the difference is then 84
        // − 22.5 = 61.5.
        const std::array<std::shared_ptr<HVCGPointPathCollection>, 4> results{
            collection->diffCollection(), collection->intersectionCollection(), collection->xorCollection(),
            collection->unionCollection()};
        for (int operation = 0; operation < 4; ++operation) {
            const double want = expected[index][std::size_t(operation)];
            const double got = coveredArea(*results[std::size_t(operation)]);
            // The tolerance is relative, with a floor of 1e-9 for areas that should be 0, such as
            // the intersection of the disjoint squares, where a relative tolerance alone would
            // shrink to nothing.
            EXPECT_NEAR(got, want, std::max(std::fabs(want) * 1e-6, 1e-9))
                << pair.name << ", operation " << operation;
            for (const auto &path : results[std::size_t(operation)]->pointPaths())
                EXPECT_TRUE(path->isClosedPath()) << pair.name << ", operation " << operation;
        }
    }
}

TEST(HVCGPointPathCollection, FoldRunsFromTheFirstPathInOrder)
{
    // (0 − 1) − 2 on a 10 × 10 square with two 2 × 2 squares cut from it, then the other way
    // round: 1 − 0 − 2 leaves nothing.
    const auto outer = pathOf(square(1, 1, 10));
    const auto a = pathOf(square(2, 2, 2));
    const auto b = pathOf(square(6, 6, 2));
    const auto cut = HVCGPointPathCollection::collectionWithPaths({outer, a, b})->diffCollection();
    // One outline and two holes, since the small squares lie apart from each other and strictly
    // inside the large one.
    EXPECT_EQ(cut->count(), 3u);
    EXPECT_NEAR(coveredArea(*cut), 100 - 4 - 4, 1e-9);
    EXPECT_EQ(HVCGPointPathCollection::collectionWithPaths({a, outer, b})->diffCollection()->count(), 0u);
    // The small squares add nothing to a union that already covers them.
    EXPECT_NEAR(coveredArea(*HVCGPointPathCollection::collectionWithPaths({outer, a, b})->unionCollection()), 100,
                1e-9);
}

TEST(HVCGPointPathCollection, ResultShapes)
{
    const auto overlapping =
        HVCGPointPathCollection::collectionWithPaths({pathOf(square(1, 1, 4)), pathOf(square(3, 3, 4))});
    const auto joined = overlapping->unionCollection();
    // Fatal because the lines below read the path at index 0.
    ASSERT_EQ(joined->count(), 1u);
    EXPECT_TRUE(joined->pointPathAtIndex(0)->isClosedPath());
    // The outline of two overlapping squares: eight corners and the closing point.
    EXPECT_EQ(joined->pointPathAtIndex(0)->count(), 9u);

    const auto disjoint =
        HVCGPointPathCollection::collectionWithPaths({pathOf(square(1, 1, 2)), pathOf(square(5, 5, 2))});
    // A union does not merge outlines that do not touch, so two paths remain.
    EXPECT_EQ(disjoint->unionCollection()->count(), 2u);
    EXPECT_EQ(disjoint->intersectionCollection()->count(), 0u);

    // Outline and hole both come back as closed paths.
    const auto holed =
        HVCGPointPathCollection::collectionWithPaths({pathOf(square(1, 1, 10)), pathOf(square(4, 4, 2))});
    const auto ring = holed->diffCollection();
    ASSERT_EQ(ring->count(), 2u);
    EXPECT_TRUE(ring->pointPathAtIndex(0)->isClosedPath());
    EXPECT_TRUE(ring->pointPathAtIndex(1)->isClosedPath());
    EXPECT_NEAR(coveredArea(*ring), 96, 1e-9);
}

TEST(HVCGPointPathCollection, OnePathOrNoneAnswersItself)
{
    const auto empty = std::make_shared<HVCGPointPathCollection>();
    const auto single = HVCGPointPathCollection::collectionWithPaths({pathOf(square(1, 1, 2))});
    for (const auto &collection : {empty, single}) {
        // Comparing shared pointers compares identity: with fewer than two paths the very same
        // collection comes back, not an equal copy.
        EXPECT_EQ(collection->diffCollection(), collection);
        EXPECT_EQ(collection->intersectionCollection(), collection);
        EXPECT_EQ(collection->xorCollection(), collection);
        EXPECT_EQ(collection->unionCollection(), collection);
    }
    EXPECT_EQ(empty->calculateWithOperation(GPC_UNION)->count(), 0u);
}

TEST(HVCGPointPathCollection, PathsOnTheAxesEnterShifted)
{
    const auto atOrigin = pathOf(square(0, 0, 10));
    const auto other = pathOf(square(5, 5, 10));
    // The shift stays in the coordinates the clipper made ...
    const auto joined = HVCGPointPathCollection::collectionWithPaths({atOrigin, other})->unionCollection();
    ASSERT_EQ(joined->count(), 1u);
    // Compared exactly, as the left and lower edges of the union come straight from the shifted
    // corner at the origin.
    EXPECT_EQ(joined->bounds().origin.x, 0.00001);
    EXPECT_EQ(joined->bounds().origin.y, 0.00001);
    // ... and is taken back from a path that never went through it.
    const auto alone = HVCGPointPathCollection::collectionWithPaths({atOrigin})->calculateWithOperation(GPC_UNION);
    ASSERT_EQ(alone->count(), 1u);
    EXPECT_EQ(alone->bounds().origin.x, 0);
    EXPECT_EQ(alone->bounds().origin.y, 0);
    // The far edge gets a tolerance, unlike the origin, because adding and subtracting the shift
    // at 10 may leave a rounding error.
    EXPECT_NEAR(CGRectGetMaxX(alone->bounds()), 10, 1e-12);

    // Shows that the shift happens when the polygon is built from the path, before any clipping.
    const GPCPolygon polygon(*atOrigin);
    EXPECT_EQ(polygon.poly()->contour.at(0).vertex.at(0).x, 0.00001);
    EXPECT_TRUE(polygon.poly()->hole.empty());

    // A vertex on an axis that the bounds do not start at is reported and kept.
    OutputCapture capture;
    // The capture above must already exist, since the report is written during construction. The
    // bounds start at x = −1, so the middle vertex stays at exactly 0.
    const GPCPolygon onAxis(*pathOf({{-1, 1}, {0, 2}, {1, 1}}));
    EXPECT_TRUE(capture.standardError().contains("p.x != 0 (0 != 0)"));
    EXPECT_EQ(onAxis.poly()->contour.at(0).vertex.at(1).x, 0);
}

TEST(HVCGPointPathCollection, BoundsAreCachedUntilAPathIsAdded)
{
    HVCGPointPathCollection collection;
    // Reading the bounds before the first path is added matters: a cached null rectangle must not
    // survive the next call.
    EXPECT_TRUE(CGRectIsNull(collection.bounds()));
    collection.addPointPath(pathOf(square(1, 1, 2)));
    EXPECT_EQ(collection.bounds(), CGRectMake(1, 1, 2, 2));
    collection.addPointPath(pathOf(square(5, -1, 1)));
    // The union of x 1 to 3, y 1 to 3 with x 5 to 6, y −1 to 0 spans x 1 to 6 and y −1 to 3, hence
    // 5 wide and 4 high.
    EXPECT_EQ(collection.bounds(), CGRectMake(1, -1, 5, 4));
    EXPECT_EQ(collection.count(), 2u);

    OutputCapture capture;
    collection.addPointPath(nullptr);
    // Index 2 equals the count, one past the last path, and answers null. The null path added just
    // before was refused, so it did not take that place.
    EXPECT_EQ(collection.pointPathAtIndex(2), nullptr);
    const QByteArray log = capture.standardError();
    EXPECT_TRUE(log.contains("pointPath != nil")) << log.constData();
    EXPECT_EQ(collection.count(), 2u);
}

TEST(HVCGPointPathCollection, PolygonTurnsBackIntoPaths)
{
    const auto path = pathOf(square(1, 1, 2));
    GPCPolygon fromPath(*path);
    // The polygon keeps its own copy.
    EXPECT_NE(fromPath.asPointPath(), path);
    EXPECT_TRUE(fromPath.asPointPath()->isEqual(path.get()));

    // Lies strictly inside the 2 × 2 square, so the difference has an outline and a separate hole.
    const GPCPolygon clip(*pathOf(square(1.5, 1.5, 1)));
    GPCPolygon result;
    gpc_polygon_clip(GPC_DIFF, fromPath.poly(), clip.poly(), result.poly());
    ASSERT_EQ(result.poly()->num_contours(), 2);
    // The flags run parallel to the contours: the outline first, then the hole.
    EXPECT_EQ(result.poly()->hole, (std::vector<bool>{false, true}));
    EXPECT_EQ(result.asPointPathArray().size(), 2);

    // A polygon of two contours still answers its first one as the path, after a report.
    OutputCapture capture;
    const auto first = result.asPointPath();
    EXPECT_TRUE(capture.standardError().contains("polyCount < 2 (2 < 2)"));
    ASSERT_NE(first, nullptr);
    EXPECT_NEAR(signedArea(*first), 4, 1e-9);
    // Asking again returns the same object, so the path is kept after it has been made.
    EXPECT_EQ(result.asPointPath(), first);

    // Empties the contours and hole flags, but the structure still belongs to the GPCPolygon and
    // can be read afterwards.
    gpc_free_polygon(result.poly());
    EXPECT_EQ(result.poly()->num_contours(), 0);
    EXPECT_TRUE(result.poly()->hole.empty());
}

TEST(HVCGPointPathCollection, ClippingRefusesWhatItCannotRepresent)
{
    const GPCPolygon unit(*pathOf(square(1, 1, 1)));
    const struct
    {
        const char *name;
        gpc_polygon clip;
        // Kept as an int so that the table can hold a value outside the operations; it is cast at
        // the call.
        int operation;
    } cases[] = {
        {"not a number", gpc_polygon{{}, {gpc_vertex_list{{{1, 1}, {std::nan(""), 2}, {2, 2}}}}}, GPC_UNION},
        {"beyond the range", gpc_polygon{{}, {gpc_vertex_list{{{1, 1}, {5e9, 2}, {2, 2}}}}}, GPC_UNION},
        {"unknown operation", *unit.poly(), 7},
    };
    for (const auto &entry : cases) {
        gpc_polygon result;
        // The result starts with a contour so that a count of 0 proves the refused call cleared
        // it, rather than merely leaving it untouched.
        result.contour.push_back(gpc_vertex_list{{{9, 9}}});
        OutputCapture capture;
        gpc_polygon_clip(gpc_op(entry.operation), unit.poly(), &entry.clip, &result);
        EXPECT_FALSE(capture.standardError().isEmpty()) << entry.name;
        EXPECT_EQ(result.num_contours(), 0) << entry.name;
    }
}

TEST(HVCGPointPathCollection, DebugImageFramesThePaths)
{
    EXPECT_TRUE(HVCGPointPathCollection().debugQuickLookObject().isNull());
    auto open = HVCGPointPath::pointPath();
    open->appendPoint({0, 0});
    open->appendPoint({20, 5});
    auto closed = pathOf(square(1, 1, 8));
    closed->closePath();
    const QImage image = HVCGPointPathCollection::collectionWithPaths({closed, open})->debugQuickLookObject();
    // Bounds (0, 0, 20, 9): 1024 wide, the scale a little below the fitting one, 2 pixels margin.
    EXPECT_EQ(image.size(), QSize(1024, 460));
    const double scale = 1024 / 20.0 * 0.9921875;
    // The closed square is filled lightly: its middle is neither empty nor opaque.
    const QColor middle = image.pixelColor(int(5 * scale + 2), 460 - int(5 * scale + 2));
    EXPECT_GT(middle.alpha(), 0);
    EXPECT_LT(middle.alpha(), 64);
}
