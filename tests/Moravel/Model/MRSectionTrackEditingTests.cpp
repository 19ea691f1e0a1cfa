/*
 * Exercises MRSection while a track is drawn, closed, edited, reversed, chained and turned into a
 * screen path. Tests place points in metres around one fixed position, build closed sections with
 * sectionThrough or grow open ones with lineToGeoPoint, then check point counts, places and object
 * identity. Lengths are compared with legSum, which measures from the coordinates, so a stale
 * stored distance shows up as a difference. Refused calls are checked through failureText or a
 * local try block. The tests share only helpers and constants, so they can run in any order.
 */
#include "MRSection.h"
#include "MRSequence.h"
#include "ModelTestSupport.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/InvalidArgumentException.h"
#include "Platform/Foundation/KeyValueObserver.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>

namespace MRSectionTrackEditingTestsFile {

using modeltest::geoPoint;

// At 50 degrees a degree of longitude is only about 0.643 times as long as a degree of latitude,
// so code that treats the two alike gives visibly wrong lengths here.
constexpr double Lat = 50;
// In metres. One degree of latitude comes to 6378137 * pi / 180, about 111319.5 m.
constexpr double EarthRadius = 6378137.0;

// The position the given metres east and north of the point (on the test's sphere).
GeoPoint offset(const GeoPoint &from, double east, double north)
{
    // Longitude is divided by the cosine of the starting latitude. From 50 degrees, 20 m east is
    // 20 / 71555, about 0.00028 degrees, while 20 m north is about 0.00018. This flat
    // approximation is good for the few hundred metres used here; the cosine reaches zero at the
    // poles.
    const double metresPerDegree = EarthRadius * std::numbers::pi / 180;
    return geoPoint(from.lon + east / (metresPerDegree * std::cos(from.lat * std::numbers::pi / 180)),
                    from.lat + north / metresPerDegree);
}

double metres(const GeoPoint &a, const GeoPoint &b)
{
    // Uses the model's own distance function, so the metre values given to offset are matched with
    // a small tolerance where a test measures them, not exactly.
    return GeoUtils::distanceBetweenGeoPoint(a, b);
}

const GeoPoint Origin = geoPoint(10, Lat);

std::shared_ptr<MRWayPoint> wayPointAt(const GeoPoint &position)
{
    return MRWayPoint::wayPointWithGeoPoint(position);
}

std::shared_ptr<MRTrackPoint> pointAt(const GeoPoint &position)
{
    return MRTrackPoint::trackPointWithGeoPosition(position);
}

// A closed section through the positions, its ends the given way points (or new ones).
MRSectionPtr sectionThrough(const QList<GeoPoint> &positions, std::shared_ptr<MRWayPoint> start = nullptr,
                            std::shared_ptr<MRWayPoint> end = nullptr)
{
    // Needs at least one position, since first() and last() must not be called on an empty list. A
    // single position still gives two points, a start and an end at the same place.
    MRTrack::TrackPoints points;
    // A given way point takes the place of positions.first(), whose coordinates are then not used,
    // so callers must keep the two in agreement. Passing the same object as start and end makes a
    // loop.
    points.append(start ? start : wayPointAt(positions.first()));
    // Only inner positions become plain track points. With two positions the condition 1 + 1 < 2
    // fails at once and the section has just its ends.
    for (qsizetype i = 1; i + 1 < positions.size(); ++i)
        points.append(pointAt(positions.at(i)));
    points.append(end ? end : wayPointAt(positions.last()));
    return MRSection::sectionWithTrackPoints(points);
}

// Positions every `step` metres eastwards from the origin.
QList<GeoPoint> eastwards(int count, double step, const GeoPoint &from = Origin)
{
    QList<GeoPoint> positions;
    // A count of 3 and a step of 20 give 0, 20 and 40 m, so the line is (count - 1) * step long
    // and its last index is count - 1.
    for (int i = 0; i < count; ++i)
        positions.append(offset(from, step * i, 0));
    return positions;
}

// Gives the message of the platform exception thrown by the call, or an empty string when nothing
// was thrown. Tests of the text use contains(), so a message may carry more around the expected
// part. Other exception types pass through and fail the test.
QString failureText(const std::function<void()> &call)
{
    try {
        call();
    } catch (const platform::Exception &exception) {
        return QString::fromUtf8(exception.what());
    }
    return QString();
}

// The length of the section measured leg by leg, independent of what the points remember.
double legSum(const MRSection &section)
{
    // Starts at the second point, so a section with one point or none sums to 0.
    double sum = 0;
    for (std::size_t i = 1; i < section.trackPointCount(); ++i)
        sum += metres(section.trackPointAtIndex(i - 1)->geoPosition(), section.trackPointAtIndex(i)->geoPosition());
    return sum;
}

bool samePlace(const GeoPoint &a, const GeoPoint &b)
{
    // Compares longitude and latitude only; the other fields of GeoPoint are ignored. 1e-9 degrees
    // is about 0.1 mm, enough for rounding but far below the distances the tests move points by.
    return std::fabs(a.lon - b.lon) < 1e-9 && std::fabs(a.lat - b.lat) < 1e-9;
}

// Counts change notifications of one key.
struct ChangeCounter : platform::KeyValueObserver
{
    void observeValueForKeyPath(const QString &, platform::Object *, const platform::KeyValueChange &change, void *) override
    {
        ++changes;
        // Keeps just the latest old value, so after two notifications the first one's is gone. The
        // insertion test registers with KeyValueObservingOptionOld to read it.
        lastOld = change.oldValue;
    }
    int changes = 0;
    QVariant lastOld;
};

// ---- Lookup ----

TEST(MRSectionTrackEditing, CanExtendFromPoint)
{
    auto section = MRSection::sectionWithStartWayPoint(wayPointAt(Origin));
    struct Case
    {
        const char *what;
        GeoPoint to;
        bool expected;
    };
    // The cases bracket the 10 m limit from both sides, 9.9 m and 15 m. The last two are far from
    // the origin yet still refused, so distance alone is not enough: a zero position or a latitude
    // of 0 does not count as a target.
    const Case cases[] = {
        {"5 m", offset(Origin, 5, 0), false},
        {"exactly within 10 m", offset(Origin, 0, 9.9), false},
        {"15 m", offset(Origin, 15, 0), true},
        {"no position", HVZeroGeoPoint, false},
        {"latitude 0", geoPoint(10.1, 0), false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(section->canExtendFromPoint(Origin, c.to), c.expected) << c.what;

    // Zeroed after the table has run, because from here on the same question throws instead of
    // answering.
    section->setScale(0);
    EXPECT_TRUE(failureText([&] { section->canExtendFromPoint(Origin, offset(Origin, 15, 0)); })
                    .contains(QStringLiteral("cannot check canLineToPoint with invalid scaleFactor")));
}

TEST(MRSectionTrackEditing, ShouldCollapse)
{
    auto loopStart = wayPointAt(Origin);
    struct Case
    {
        const char *what;
        QList<GeoPoint> positions;
        bool loop;
        bool expected;
    };
    // 30 points round a square of 12.25 m sides (49 m), 3 points round a 51 m out and back.
    QList<GeoPoint> square{Origin};
    // Walks the outline in steps of 49 / 29, about 1.69 m, and gives points 1 to 28; with the
    // origin at both ends that makes 30. For i = 10, along is 16.9, which lies on the second side:
    // east 12.25, north 4.65.
    for (int i = 1; i < 29; ++i) {
        const double along = 49.0 * i / 29;
        const double side = 12.25;
        const double east = along < side ? along : along < 2 * side ? side : along < 3 * side ? 3 * side - along : 0;
        const double north = along < side ? 0 : along < 2 * side ? along - side : along < 3 * side ? side : 4 * side - along;
        square.append(offset(Origin, east, north));
    }
    square.append(Origin);
    // The 49 m loop has ten times the points of the 51 m one, yet it is the one that collapses, so
    // length decides and not the number of points. The last case is only 5 m long but stays, since
    // its ends are different way points.
    const Case cases[] = {
        {"two-point loop", {Origin, Origin}, true, true},
        {"49 m loop of 30 points", square, true, true},
        {"51 m loop of 3 points", {Origin, offset(Origin, 25.5, 0), Origin}, true, false},
        {"short section that is no loop", {Origin, offset(Origin, 5, 0)}, false, false},
    };
    for (const auto &c : cases) {
        auto section = MRSection::sectionWithStartWayPoint(loopStart);
        section->setTrackPoints([&] {
            MRTrack::TrackPoints points;
            for (const auto &position : c.positions)
                points.append(pointAt(position));
            return points;
        }());
        // A loop is made by passing the start object itself. A new way point at the same
        // coordinates would be a different object.
        section->setEndWayPoint(c.loop ? loopStart : wayPointAt(c.positions.last()));
        EXPECT_EQ(section->shouldCollapse(), c.expected) << c.what << " " << section->distance() << " m";
    }
}

TEST(MRSectionTrackEditing, WayPointAtOrigin)
{
    auto section = sectionThrough(eastwards(3, 20));
    EXPECT_TRUE(section->isWayPointAtOrigin(section->startWayPoint().get()));
    EXPECT_FALSE(section->isWayPointAtOrigin(section->endWayPoint().get()));
    // This way point lies exactly on the start but is not one of the section's ends, and the call
    // throws: the ends are matched by identity, not by place.
    EXPECT_FALSE(failureText([&] { section->isWayPointAtOrigin(wayPointAt(Origin).get()); }).isEmpty());
}

// ---- Drawing an open section ----

TEST(MRSectionTrackEditing, LineToGeoPointStartsOnlyBeyondTenMetres)
{
    auto section = MRSection::sectionWithStartWayPoint(wayPointAt(Origin));
    // 5 m is under the limit, so the call is ignored without an error and the start stays the only
    // point.
    section->lineToGeoPoint(offset(Origin, 5, 0));
    EXPECT_EQ(section->trackPointCount(), 1u);
    EXPECT_TRUE(samePlace(section->lastTrackPoint()->geoPosition(), Origin));

    section->lineToGeoPoint(offset(Origin, 15, 0));
    EXPECT_EQ(section->trackPointCount(), 2u);
    EXPECT_TRUE(samePlace(section->lastTrackPoint()->geoPosition(), offset(Origin, 15, 0)));
    // A freshly added end has no anchor. The anchor appears only once that end is dragged.
    EXPECT_TRUE(HVIsZeroGeoPoint(section->movingLastPoint()));

    // A zero position is dropped silently, whereas a section that has no point at all to draw from
    // throws below.
    section->lineToGeoPoint(HVZeroGeoPoint);
    EXPECT_EQ(section->trackPointCount(), 2u);

    auto empty = std::make_shared<MRSection>();
    EXPECT_TRUE(failureText([&] { empty->lineToGeoPoint(Origin); }).contains(QStringLiteral("invalid zero trackpoint")));
}

TEST(MRSectionTrackEditing, DraggingTheEndKeepsAnAnchor)
{
    auto section = MRSection::sectionWithStartWayPoint(wayPointAt(Origin));
    const GeoPoint fixedB = offset(Origin, 30, 0);
    section->lineToGeoPoint(fixedB);
    ASSERT_EQ(section->trackPointCount(), 2u);

    // 4 m on: B follows the pointer, its fixed place becomes the anchor.
    const GeoPoint pointer1 = offset(fixedB, 4, 0);
    section->lineToGeoPoint(pointer1);
    EXPECT_EQ(section->trackPointCount(), 2u);
    EXPECT_TRUE(samePlace(section->lastTrackPoint()->geoPosition(), pointer1));
    EXPECT_TRUE(samePlace(section->movingLastPoint(), fixedB));

    // Small moves go on dragging without moving the anchor.
    const GeoPoint pointer2 = offset(fixedB, 4, 0.5);
    // The pointer is now about 4.03 m from the anchor and 0.5 m from the dragged end, both under
    // 10 m, so the end follows again. If the anchor moved along, a slow drag could go any distance
    // without adding a point.
    section->lineToGeoPoint(pointer2);
    EXPECT_EQ(section->trackPointCount(), 2u);
    EXPECT_TRUE(samePlace(section->movingLastPoint(), fixedB));

    // 12 m from the anchor and 11 m from the dragged B: B goes back, a point is added.
    const GeoPoint pointer3 = offset(fixedB, 4.875, std::sqrt(144 - 4.875 * 4.875));
    // Guards the geometry of the test itself: the pointer lies 4.875 m east and about 10.97 m
    // north of the anchor, so it is beyond 10 m from both the anchor and the dragged end.
    ASSERT_NEAR(metres(pointer3, fixedB), 12, 0.05);
    ASSERT_GT(metres(pointer3, pointer2), 10);
    section->lineToGeoPoint(pointer3);
    ASSERT_EQ(section->trackPointCount(), 3u);
    // The dragged position was provisional. The middle point must be back at its fixed place,
    // otherwise the earlier 4 m of dragging would stay in the track as a kink.
    EXPECT_TRUE(samePlace(section->trackPointAtIndex(1)->geoPosition(), fixedB));
    EXPECT_TRUE(samePlace(section->lastTrackPoint()->geoPosition(), pointer3));
    EXPECT_TRUE(HVIsZeroGeoPoint(section->movingLastPoint()));
    // Moving the end back changes the first leg too, so the stored distances must be renewed from
    // there and not just for the added point.
    EXPECT_NEAR(section->distance(), legSum(*section), 1e-6);
}

TEST(MRSectionTrackEditing, DraggingBackNearTheAnchorButFarFromTheEnd)
{
    // Within 10 m of the last point but beyond 10 m of the anchor: back to the anchor, new point.
    auto section = MRSection::sectionWithStartWayPoint(wayPointAt(Origin));
    const GeoPoint fixedB = offset(Origin, 30, 0);
    section->lineToGeoPoint(fixedB);
    section->lineToGeoPoint(offset(fixedB, 8, 0));
    section->lineToGeoPoint(offset(fixedB, 14, 0));
    // The second move was 6 m from the dragged point, but 14 m from the anchor.
    ASSERT_EQ(section->trackPointCount(), 3u);
    EXPECT_TRUE(samePlace(section->trackPointAtIndex(1)->geoPosition(), fixedB));
    EXPECT_TRUE(samePlace(section->lastTrackPoint()->geoPosition(), offset(fixedB, 14, 0)));
}

TEST(MRSectionTrackEditing, AppendingAndRemovingPointsOfAnOpenSection)
{
    auto section = MRSection::sectionWithStartWayPoint(wayPointAt(Origin));
    auto p = pointAt(offset(Origin, 20, 0));
    section->appendTrackPoint(p);
    // appendTrackPoint takes the object itself, unlike appendTrackPoints below, which stores
    // copies.
    EXPECT_EQ(section->lastTrackPoint(), p);

    // Copies; the first new point replaces an equal last point.
    auto q = pointAt(offset(Origin, 20, 0));
    auto r = pointAt(offset(Origin, 40, 0));
    // q lies where p does, so it replaces p instead of following it: the start, a copy of q and a
    // copy of r make three points, not four.
    section->appendTrackPoints({q, r});
    ASSERT_EQ(section->trackPointCount(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_NE(section->trackPointAtIndex(i), p);
        EXPECT_NE(section->trackPointAtIndex(i), q);
        EXPECT_NE(section->trackPointAtIndex(i), r);
    }
    section->appendTrackPoints({});
    EXPECT_EQ(section->trackPointCount(), 3u);

    section->removeLastTrackPoint();
    section->removeLastTrackPoint();
    // The first two calls take away the points at 40 m and 20 m. This third one finds only the
    // start and leaves it, so an open section keeps its first point.
    section->removeLastTrackPoint();
    EXPECT_EQ(section->trackPointCount(), 1u);

    // With a single point left, the move shifts that point rather than starting a second one.
    section->moveToGeoPoint(offset(Origin, 1, 1));
    EXPECT_EQ(section->trackPointCount(), 1u);
    EXPECT_TRUE(samePlace(section->trackPointAtIndex(0)->geoPosition(), offset(Origin, 1, 1)));

    auto closed = sectionThrough(eastwards(3, 20));
    // Both calls throw on a closed section, whose last point belongs to its end way point.
    EXPECT_FALSE(failureText([&] { closed->appendTrackPoint(pointAt(Origin)); }).isEmpty());
    EXPECT_FALSE(failureText([&] { closed->removeLastTrackPoint(); }).isEmpty());
}

// ---- Closing ----

TEST(MRSectionTrackEditing, CloseTrack)
{
    auto start = wayPointAt(Origin);
    auto section = MRSection::sectionWithStartWayPoint(start);
    section->lineToGeoPoint(offset(Origin, 30, 0));
    auto end = section->closeTrack();
    ASSERT_NE(end, nullptr);
    // The track ends 30 m away from the start, so a new way point is made at the last point.
    EXPECT_NE(end, start);
    EXPECT_EQ(section->endWayPoint(), end);
    EXPECT_TRUE(samePlace(end->geoPosition(), offset(Origin, 30, 0)));

    // Back within 1e-5 degrees of the start: a loop at the start way point itself.
    auto loop = MRSection::sectionWithStartWayPoint(start);
    loop->lineToGeoPoint(offset(Origin, 30, 0));
    loop->lineToGeoPoint(offset(Origin, 30, 30));
    // Appended directly because the point is about 0.7 m off the start, 5e-6 degrees on each axis.
    // Closing must return the existing start object, not a second way point next to it.
    loop->appendTrackPoint(pointAt(geoPoint(Origin.lon + 5e-6, Origin.lat - 5e-6)));
    EXPECT_EQ(loop->closeTrack(), start);
    EXPECT_TRUE(loop->buildsLoop());
    EXPECT_TRUE(loop->validateForConsistencyWithError(nullptr));

    struct Case
    {
        const char *text;
        std::function<MRSectionPtr()> make;
    };
    // The table stores functions, so a section is built only when its case runs and the cases
    // cannot influence each other.
    const Case cases[] = {
        {"closeTrack: can't close with no start-waypoint", [] { return std::make_shared<MRSection>(); }},
        {"closeTrack: can't close with existing end-waypoint", [] { return sectionThrough(eastwards(3, 20)); }},
        {"closeTrack: can't close an empty track", [] { return MRSection::sectionWithStartWayPoint(wayPointAt(Origin)); }},
        {"closeTrack: invalid scale factor",
         [] {
             auto open = MRSection::sectionWithStartWayPoint(wayPointAt(Origin));
             open->lineToGeoPoint(offset(Origin, 30, 0));
             // Set after the line has been drawn, so that closeTrack is the call that meets the
             // invalid scale.
             open->setScale(0);
             return open;
         }},
    };
    for (const auto &c : cases) {
        auto broken = c.make();
        EXPECT_TRUE(failureText([&] { broken->closeTrack(); }).contains(QString::fromUtf8(c.text))) << c.text;
    }
}

TEST(MRSectionTrackEditing, TrackToWayPoint)
{
    auto start = wayPointAt(Origin);
    const GeoPoint last = offset(Origin, 30, 0);

    // A way point at the last point adds no point.
    auto atEnd = MRSection::sectionWithStartWayPoint(start);
    atEnd->lineToGeoPoint(last);
    auto there = wayPointAt(last);
    atEnd->trackToWayPoint(there);
    // Still two points: the existing last point becomes the end. A second point at the same place
    // would add a leg of zero length.
    EXPECT_EQ(atEnd->trackPointCount(), 2u);
    EXPECT_EQ(atEnd->endWayPoint(), there);

    // Elsewhere: a point at the way point closes the track.
    auto beyond = MRSection::sectionWithStartWayPoint(start);
    beyond->lineToGeoPoint(last);
    auto further = wayPointAt(offset(Origin, 60, 5));
    beyond->trackToWayPoint(further);
    // The way point is about 30.4 m from the last point, so it is added as a third point and
    // becomes the end.
    EXPECT_EQ(beyond->trackPointCount(), 3u);
    EXPECT_TRUE(samePlace(beyond->lastTrackPoint()->geoPosition(), further->geoPosition()));
    EXPECT_TRUE(beyond->validateForConsistencyWithError(nullptr));

    // The start of a single-point section is refused as an argument.
    auto single = MRSection::sectionWithStartWayPoint(start);
    // The exception type matters here as well as the text, so failureText, which catches the
    // general type, is not used. Another type of exception would leave the block and fail the
    // test.
    try {
        single->trackToWayPoint(start);
        ADD_FAILURE() << "no exception";
    } catch (const platform::InvalidArgumentException &exception) {
        EXPECT_TRUE(QString::fromUtf8(exception.what())
                        .contains(QStringLiteral("trackToWayPoint: line to section start will lead to a zero length section")));
    }

    auto open = MRSection::sectionWithStartWayPoint(start);
    EXPECT_TRUE(failureText([&] { open->trackToWayPoint(nullptr); }).contains(QStringLiteral("trackToWayPoint: can't track to NULL wayPoint")));
    auto closed = sectionThrough(eastwards(3, 20));
    EXPECT_TRUE(failureText([&] { closed->trackToWayPoint(there); })
                    .contains(QStringLiteral("trackToWayPoint: can't track with existing end-waypoint")));
    // Comes last because the null check above needs a section that is otherwise valid.
    open->setScale(0);
    EXPECT_TRUE(failureText([&] { open->trackToWayPoint(there); }).contains(QStringLiteral("trackToWayPoint: with no scale factor set")));
}

// ---- Editing points ----

TEST(MRSectionTrackEditing, SetLocationMovesTheWayPointAtAnEnd)
{
    auto section = sectionThrough(eastwards(4, 20));
    ChangeCounter counter;
    section->addObserver(&counter, QStringLiteral("trackPoints"));

    // Called for its side effect: the points now hold stored distances, so the check after
    // setLocation proves that these are renewed. Without it the length would be computed for the
    // first time afterwards and could not be stale.
    section->distance();
    section->setLocation(offset(Origin, 20, 5), 1);
    EXPECT_NEAR(section->distance(), legSum(*section), 1e-6);
    EXPECT_TRUE(samePlace(section->trackPointAtIndex(1)->geoPosition(), offset(Origin, 20, 5)));
    // One edit gives exactly one notification, although the legs on both sides of the moved point
    // change.
    EXPECT_EQ(counter.changes, 1);

    // Index 0 and index 3, the last of four, are the ends. Their way points must move with the
    // points, or the section would no longer be consistent.
    section->setLocation(offset(Origin, 0, 5), 0);
    EXPECT_TRUE(samePlace(section->startWayPoint()->geoPosition(), offset(Origin, 0, 5)));
    section->setLocation(offset(Origin, 60, 5), 3);
    EXPECT_TRUE(samePlace(section->endWayPoint()->geoPosition(), offset(Origin, 60, 5)));
    EXPECT_TRUE(section->validateForConsistencyWithError(nullptr));
    // The observer is a local object registered by address, so it is taken off before it goes out
    // of scope.
    section->removeObserver(&counter, QStringLiteral("trackPoints"));

    auto open = MRSection::sectionWithStartWayPoint(wayPointAt(Origin));
    EXPECT_FALSE(failureText([&] { open->setLocation(Origin, 0); }).isEmpty());
}

TEST(MRSectionTrackEditing, RemovingPoints)
{
    auto section = sectionThrough(eastwards(5, 20));
    // Bends the line so that the removal changes the length: two legs of 22.4 m and two of 20 m
    // give 84.7 m, and without the bent point 80 m remain. On a straight line a stale distance
    // would go unnoticed.
    section->setLocation(offset(Origin, 20, 10), 1);
    section->distance();
    auto second = section->trackPointAtIndex(1);
    section->removeTrackPointAtIndex(1);
    EXPECT_EQ(section->trackPointCount(), 4u);
    EXPECT_NEAR(section->distance(), legSum(*section), 1e-6);
    EXPECT_EQ(section->indexOfTrackPoint(second.get()), NSNotFound);
    // With four points left, 4 is the first index past the end. Both values must throw and leave
    // the count unchanged.
    for (std::size_t index : {std::size_t(4), NSNotFound}) {
        try {
            section->removeTrackPointAtIndex(index);
            ADD_FAILURE() << "no exception for " << index;
        } catch (const platform::Exception &exception) {
            EXPECT_EQ(exception.name(), QStringLiteral("NSRangeException"));
        }
    }
    EXPECT_EQ(section->trackPointCount(), 4u);

    // The selected point: only on a track of more than two points; the rest become clones.
    EXPECT_FALSE(section->canRemoveSelectedTrackPoint());
    section->setSelectedTrackPointIndex(2);
    EXPECT_TRUE(section->canRemoveSelectedTrackPoint());
    auto kept = section->trackPointAtIndex(1);
    auto selected = section->trackPointAtIndex(2);
    section->removeSelectedTrackPoint();
    EXPECT_EQ(section->trackPointCount(), 3u);
    // Removing the selection replaces the remaining points by copies, so a pointer fetched before
    // is no longer found, while its place is kept. Callers must fetch points again afterwards.
    EXPECT_EQ(section->indexOfTrackPoint(kept.get()), NSNotFound);
    EXPECT_TRUE(samePlace(section->trackPointAtIndex(1)->geoPosition(), kept->geoPosition()));
    EXPECT_TRUE(section->validateForConsistencyWithError(nullptr));

    auto two = sectionThrough(eastwards(2, 20));
    two->setSelectedTrackPointIndex(1);
    EXPECT_FALSE(two->canRemoveSelectedTrackPoint());
    // Does nothing here instead of throwing: a closed track needs both its ends.
    two->removeSelectedTrackPoint();
    EXPECT_EQ(two->trackPointCount(), 2u);
}

TEST(MRSectionTrackEditing, CompressForDuplicates)
{
    const GeoPoint a = Origin;
    const GeoPoint b = offset(Origin, 20, 0);
    const GeoPoint c = offset(Origin, 40, 0);
    struct Case
    {
        const char *what;
        QList<GeoPoint> positions;
        bool removes;
        int count;
    };
    // In a run of equal points one remains. Two points are left alone even when equal, while three
    // equal ones shrink to a single point.
    const Case cases[] = {
        {"[A, A', B]", {a, a, b}, true, 2},
        {"[A, B, B'] keeps B'", {a, b, b}, true, 2},
        {"three equal points", {a, a, a}, true, 1},
        {"[A, B, B', B'', C]", {a, b, b, b, c}, true, 3},
        {"two points", {a, a}, false, 2},
        {"nothing repeated", {a, b, c}, false, 3},
    };
    for (const auto &c : cases) {
        auto section = MRSection::sectionWithStartWayPoint(wayPointAt(a));
        MRTrack::TrackPoints points;
        for (const auto &position : c.positions)
            points.append(pointAt(position));
        // The objects are handed over uncopied so that lastTrackPoint() can be compared by
        // identity below.
        section->setTrackPointsNoCopy(points);
        EXPECT_EQ(section->compressForDuplicates(), c.removes) << c.what;
        EXPECT_EQ(section->trackPointCount(), std::size_t(c.count)) << c.what;
        // The last object must survive: in [A, B, B'] it is B that goes, not B'. Dropping the
        // later one would replace the end of the track by another object.
        EXPECT_EQ(section->lastTrackPoint(), points.last()) << c.what;
    }
}

TEST(MRSectionTrackEditing, UpdateTrackEdgesFollowsMovedWayPoints)
{
    auto section = sectionThrough(eastwards(3, 20));
    // Moved behind the section's back (no model controller re-tracks it).
    section->startWayPoint()->setGeoPosition(offset(Origin, 0, 3));
    section->endWayPoint()->setGeoPosition(offset(Origin, 40, 3));
    // Plants an anchor left from dragging, which updateTrackEdges must clear. With an anchor
    // already at zero the last check would prove nothing.
    section->setMovingLastPoint(Origin);
    section->updateTrackEdges();
    EXPECT_TRUE(samePlace(section->trackPointAtIndex(0)->geoPosition(), offset(Origin, 0, 3)));
    EXPECT_TRUE(samePlace(section->lastTrackPoint()->geoPosition(), offset(Origin, 40, 3)));
    EXPECT_TRUE(HVIsZeroGeoPoint(section->movingLastPoint()));
}

// ---- Direction, way points and chaining ----

TEST(MRSectionTrackEditing, ReverseKeepsTheSelectionOnItsPoint)
{
    auto section = sectionThrough(eastwards(5, 20));
    const auto start = section->startWayPoint();
    const auto end = section->endWayPoint();
    const double distance = section->distance();
    section->setSelectedTrackPointIndex(1);
    auto selected = section->selectedTrackPoint();

    section->reverse();
    EXPECT_EQ(section->startWayPoint(), end);
    EXPECT_EQ(section->endWayPoint(), start);
    // In a track of five points index 1 becomes 5 - 1 - 1 = 3. The selection stays on the same
    // point object, as the next line checks.
    EXPECT_EQ(section->selectedTrackPointIndex(), 3u);
    EXPECT_EQ(section->selectedTrackPoint(), selected);
    EXPECT_NEAR(section->distance(), distance, 1e-6);
    EXPECT_TRUE(section->validateForConsistencyWithError(nullptr));

    // NSNotFound means no selection and must come through unchanged; running it through the
    // mirroring arithmetic would give a meaningless index.
    section->setSelectedTrackPointIndex(NSNotFound);
    section->reverse();
    EXPECT_EQ(section->selectedTrackPointIndex(), NSNotFound);

    // The second reverse has put start first again, so both calls find the wanted origin in place
    // and must not turn the section round.
    section->reverseWithOrigin(start);
    EXPECT_EQ(section->startWayPoint(), start);
    section->reverseWithOrigin(start);
    EXPECT_EQ(section->startWayPoint(), start);
}

TEST(MRSectionTrackEditing, ExchangeWayPoint)
{
    auto section = sectionThrough(eastwards(3, 20));
    const auto start = section->startWayPoint();
    auto moved = wayPointAt(offset(Origin, 0, 4));
    const double before = section->modificationDate();
    section->exchangeWayPoint(start, moved);
    EXPECT_EQ(section->startWayPoint(), moved);
    // Exchanging the way point must also move the track's first point, here 4 m north, as track
    // and way point have to agree.
    EXPECT_TRUE(samePlace(section->trackPointAtIndex(0)->geoPosition(), moved->geoPosition()));
    EXPECT_GE(section->modificationDate(), before);

    // Exchanging a way point for itself is allowed. Below, start is no longer an end of the
    // section, so naming it as the one to replace throws.
    section->exchangeWayPoint(moved, moved);
    EXPECT_EQ(section->startWayPoint(), moved);
    EXPECT_FALSE(failureText([&] { section->exchangeWayPoint(start, moved); }).isEmpty());

    // A loop changes both ends.
    auto loopPoint = wayPointAt(Origin);
    auto loop = sectionThrough({Origin, offset(Origin, 30, 0), offset(Origin, 30, 30), Origin}, loopPoint, loopPoint);
    ASSERT_TRUE(loop->buildsLoop());
    auto other = wayPointAt(offset(Origin, 1, 1));
    // Replacing only one end would break the loop: start and end would be different way points 1.4
    // m apart.
    loop->exchangeWayPoint(loopPoint, other);
    EXPECT_EQ(loop->startWayPoint(), other);
    EXPECT_EQ(loop->endWayPoint(), other);
    EXPECT_TRUE(loop->validateForConsistencyWithError(nullptr));
}

TEST(MRSectionTrackEditing, ExchangeWayPointNear)
{
    auto section = sectionThrough(eastwards(3, 20));
    const auto end = section->endWayPoint();
    auto replacement = wayPointAt(offset(Origin, 40.001, 0));
    // The middle of the section is 20 m from either end, so nothing lies within the tolerance and
    // false is returned without a change.
    EXPECT_FALSE(section->exchangeWayPointNear(offset(Origin, 20, 0), replacement, 1.0));
    // The end is 1 mm from the given position, within the tolerance of 0.01, so only that end is
    // exchanged.
    EXPECT_TRUE(section->exchangeWayPointNear(replacement->geoPosition(), replacement, 0.01));
    EXPECT_EQ(section->endWayPoint(), replacement);
    EXPECT_NE(section->startWayPoint(), replacement);
    // Already the way point there: nothing to exchange.
    EXPECT_FALSE(section->exchangeWayPointNear(replacement->geoPosition(), replacement, 0.01));
}

TEST(MRSectionTrackEditing, AppendSection)
{
    auto a = wayPointAt(Origin);
    auto b = wayPointAt(offset(Origin, 100, 0));
    auto c = wayPointAt(offset(Origin, 200, 0));
    auto first = sectionThrough({Origin, offset(Origin, 50, 5), b->geoPosition()}, a, b);
    // Stored from c to b: it runs the wrong way and is reversed first.
    auto second = sectionThrough({c->geoPosition(), offset(Origin, 170, 5), offset(Origin, 130, 5), b->geoPosition()}, c, b);
    // Taken before appending, since the call lengthens first and reverses second.
    const double expected = first->distance() + second->distance();
    first->appendSection(second);
    // The argument itself is turned round, so a caller finds its section changed after the call.
    EXPECT_EQ(second->startWayPoint(), b);
    EXPECT_EQ(first->startWayPoint(), a);
    EXPECT_EQ(first->endWayPoint(), c);
    // Three points plus four, less the one at b that both sections share.
    EXPECT_EQ(first->trackPointCount(), 6u);
    EXPECT_NEAR(first->distance(), expected, 1e-6);
    EXPECT_TRUE(first->validateForConsistencyWithError(nullptr));

    // A two-point section adds no inner point.
    auto d = wayPointAt(offset(Origin, 300, 0));
    first->appendSection(sectionThrough({c->geoPosition(), d->geoPosition()}, c, d));
    EXPECT_EQ(first->trackPointCount(), 7u);
    EXPECT_EQ(first->endWayPoint(), d);

    // Inner points within 10 m of the growing end are absorbed by dragging.
    auto e = wayPointAt(offset(Origin, 340, 0));
    first->appendSection(sectionThrough({d->geoPosition(), offset(Origin, 304, 0), offset(Origin, 320, 0), e->geoPosition()}, d, e));
    // The point at 304 m is 4 m from d and only drags the end. The next, at 320 m, is 20 m from d,
    // so the end returns to d and a point is added; the way point at 340 m makes it nine.
    ASSERT_EQ(first->trackPointCount(), 9u);
    EXPECT_TRUE(samePlace(first->trackPointAtIndex(6)->geoPosition(), d->geoPosition()));
    EXPECT_TRUE(samePlace(first->trackPointAtIndex(7)->geoPosition(), offset(Origin, 320, 0)));
    EXPECT_TRUE(first->validateForConsistencyWithError(nullptr));

    EXPECT_TRUE(failureText([&] { first->appendSection(nullptr); }).contains(QStringLiteral("invalid NULL section to append")));
    // Shares no way point with first, so neither direction fits and the call throws.
    auto apart = sectionThrough({offset(Origin, 0, 100), offset(Origin, 50, 100)});
    EXPECT_TRUE(failureText([&] { first->appendSection(apart); }).contains(QStringLiteral("invalid direction of sections to append")));
}

TEST(MRSectionTrackEditing, JoinAtWayPoint)
{
    auto a = wayPointAt(Origin);
    auto b = wayPointAt(offset(Origin, 100, 0));
    auto c = wayPointAt(offset(Origin, 200, 0));
    auto ab = sectionThrough({Origin, offset(Origin, 50, 5), b->geoPosition()}, a, b);
    auto cb = sectionThrough({c->geoPosition(), offset(Origin, 150, 5), b->geoPosition()}, c, b);
    ab->setRating(4);
    ab->setComment(QStringLiteral("along the river"));

    auto joined = ab->joinAtWayPoint(b, cb);
    ASSERT_NE(joined, nullptr);
    // Unlike appendSection, the join returns a new section and leaves both inputs as they are,
    // even though cb runs towards b and is needed the other way round.
    EXPECT_NE(joined, ab);
    EXPECT_EQ(joined->startWayPoint(), a);
    EXPECT_EQ(joined->endWayPoint(), c);
    EXPECT_EQ(joined->trackPointCount(), 5u);
    // Rating and comment come from the section the call is made on.
    EXPECT_EQ(joined->rating(), 4);
    EXPECT_EQ(joined->comment(), QStringLiteral("along the river"));
    EXPECT_NEAR(joined->distance(), ab->distance() + cb->distance(), 1e-6);
    // The inputs stay as they were.
    EXPECT_EQ(ab->endWayPoint(), b);
    EXPECT_EQ(cb->startWayPoint(), c);
    EXPECT_EQ(ab->trackPointCount(), 3u);

    auto elsewhere = sectionThrough({offset(Origin, 0, 100), offset(Origin, 50, 100)});
    try {
        ab->joinAtWayPoint(b, elsewhere);
        ADD_FAILURE() << "no exception";
    } catch (const platform::InvalidArgumentException &exception) {
        EXPECT_TRUE(QString::fromUtf8(exception.what()).contains(QStringLiteral("joinAtWayPoint:withSection: cannot join section")));
    }
}

TEST(MRSectionTrackEditing, InsertTrackPointAtGeoPoint)
{
    // Legs of 100 m; the click is 3 m beside the middle of the second one.
    auto section = sectionThrough(eastwards(3, 100));
    ChangeCounter counter;
    section->addObserver(&counter, QStringLiteral("trackPoints"), platform::KeyValueObservingOptionOld);
    auto inserted = section->insertTrackPointAtGeoPoint(offset(Origin, 150, 3));
    ASSERT_NE(inserted, nullptr);
    ASSERT_EQ(section->trackPointCount(), 4u);
    // The click falls on the leg between indices 1 and 2, so the new point takes index 2 and the
    // old end moves to 3.
    EXPECT_EQ(section->trackPointAtIndex(2), inserted);
    // The point is set at the foot of the perpendicular on the leg, not at the click, so the track
    // keeps its shape and its length of about 200 m.
    EXPECT_NEAR(metres(inserted->geoPosition(), offset(Origin, 150, 0)), 0, 0.05);
    EXPECT_NEAR(section->distance(), legSum(*section), 1e-6);
    EXPECT_NEAR(section->distance(), 200, 0.1);
    // The change is posted once more with the old array.
    EXPECT_EQ(counter.changes, 2);
    // The old array must still hold three points. If it were the live list, the inserted point
    // would show up in it.
    EXPECT_EQ(platform::objectListFromVariant<MRTrackPoint>(counter.lastOld).size(), 3);
    section->removeObserver(&counter, QStringLiteral("trackPoints"));

    // On an existing point: that point, nothing inserted.
    auto existing = section->trackPointAtIndex(1);
    // The click is 2 m from the point at 100 m, so the caller gets that object and can go on with
    // it as with a new one.
    EXPECT_EQ(section->insertTrackPointAtGeoPoint(offset(Origin, 100, 2)), existing);
    EXPECT_EQ(section->trackPointCount(), 4u);

    // 20 m beside the track is too far to hit it; null tells the caller that nothing was inserted.
    EXPECT_EQ(section->insertTrackPointAtGeoPoint(offset(Origin, 150, 20)), nullptr);
    EXPECT_EQ(section->insertTrackPointAtGeoPoint(HVZeroGeoPoint), nullptr);
    EXPECT_EQ(section->trackPointCount(), 4u);
}

TEST(MRSectionTrackEditing, BezierPathWithCalibration)
{
    // A kilometre-sized map of 1000 by 1000 screen units at the origin.
    GeoRect calibration = HVZeroGeoRect;
    calibration.botLeft = HVMakeGeoPoint(0, 0, Origin.lon, Origin.lat);
    // 0.01 degrees spans 1000 units on both axes, so one degree is 1e5 units.
    calibration.topRight = HVMakeGeoPoint(1000, 1000, Origin.lon + 0.01, Origin.lat + 0.01);

    // Points on one line are thinned to its ends; a bend stays.
    auto straight = sectionThrough(eastwards(4, 20));
    const QPainterPath line = straight->bezierPathWithCalibration(calibration);
    ASSERT_EQ(line.elementCount(), 2);
    EXPECT_TRUE(line.elementAt(0).isMoveTo());
    EXPECT_NEAR(line.elementAt(0).x, 0, 1e-6);
    // 60 m east is about 0.000839 degrees, times 1e5 about 83.9 units.
    EXPECT_NEAR(line.elementAt(1).x, 60 / (EarthRadius * std::numbers::pi / 180 * std::cos(Lat * std::numbers::pi / 180)) * 1e5,
                0.01);

    auto bent = sectionThrough({Origin, offset(Origin, 20, 20), offset(Origin, 40, 0)});
    EXPECT_EQ(bent->bezierPathWithCalibration(calibration).elementCount(), 3);

    // While the end is dragged, the line runs through the anchor's screen point to the end.
    auto open = MRSection::sectionWithStartWayPoint(wayPointAt(Origin));
    open->lineToGeoPoint(offset(Origin, 30, 0));
    GeoPoint anchor = offset(Origin, 30, 30);
    // Screen coordinates that deliberately disagree with the geographic ones, which would map to
    // about (42, 27). The path must show (40, 200), so the anchor's stored x and y are used
    // without projecting it again.
    anchor.x = 40;
    anchor.y = 200;
    open->setMovingLastPoint(anchor);
    const QPainterPath dragged = open->bezierPathWithCalibration(calibration);
    ASSERT_EQ(dragged.elementCount(), 3);
    EXPECT_EQ(QPointF(dragged.elementAt(1)), QPointF(40, 200));
    EXPECT_NEAR(dragged.elementAt(2).y, 0, 1e-6);

    // A zero calibration and a section without points both give an empty path, not an exception.
    EXPECT_TRUE(straight->bezierPathWithCalibration(HVZeroGeoRect).isEmpty());
    EXPECT_TRUE(std::make_shared<MRSection>()->bezierPathWithCalibration(calibration).isEmpty());
}

TEST(MRSectionTrackEditing, ExchangedEndIsMeasuredAfresh)
{
    // A way point made from a point of another track carries that track's distance along.
    auto other = sectionThrough(eastwards(3, 300, offset(Origin, 0, 500)));
    // Fills in the stored distances along the 600 m track, so that the last point has a large
    // value to pass on.
    other->distance();
    auto far = other->lastTrackPoint();
    ASSERT_GT(far->storedDistance(), 500);
    auto moved = MRWayPoint::wayPointWithTrackPoint(far.get());
    // Only longitude and latitude are replaced; the other fields of the position stay as they came
    // from the other track.
    moved->setGeoPosition([&] {
        GeoPoint position = far->geoPosition();
        const GeoPoint place = offset(Origin, 0, 5);
        position.lon = place.lon;
        position.lat = place.lat;
        return position;
    }());

    auto section = sectionThrough(eastwards(3, 20));
    section->distance();
    section->exchangeWayPoint(section->startWayPoint(), moved);
    // The true length is about 40.6 m: a first leg of 20.6 m and a second of 20 m. If the new end
    // kept the distance from the other track, some 600 m would distort the result.
    EXPECT_NEAR(section->distance(), legSum(*section), 1e-6);
}

} // namespace MRSectionTrackEditingTestsFile
