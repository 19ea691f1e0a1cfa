/*
 * Checks a track point through its public calls: which values count as present, how bounds,
 * distances, durations and weighted means come out, and what an archive gives back. Tests build a
 * point from longitude, latitude and altitude, store a distance on it where a sum needs one, and
 * hand it to a TestTrack where ownership matters. The owner changes several answers, and a point
 * holds it weakly, so a test keeps its own shared pointer to the track for as long as the owner is
 * meant to count. The archive tests at the end encode a live point and decode it again, or decode
 * hand-written fields of older versions, so a change to the format or its defaults shows up there.
 */
#include "MRTrackPoint.h"
#include "MRWorkoutLap.h"
#include "ModelTestSupport.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/KeyValueObserver.h"
#include "Platform/Foundation/ObservationToken.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace MRTrackPointTestsFile {

using modeltest::geoPoint;
using modeltest::TestTrack;

// Longitude comes first, then latitude. The point has no owner, time or stored distance, and the
// altitude of 0 counts as no altitude where means are taken.
std::shared_ptr<MRTrackPoint> pointAt(double lon, double lat, double alt = 0)
{
    return MRTrackPoint::trackPointWithGeoPosition(geoPoint(lon, lat, alt));
}

// The distance is stored, not measured, so it may contradict the coordinates. Tests use that
// difference to tell which of the two an answer came from.
std::shared_ptr<MRTrackPoint> pointWithDistance(double lon, double lat, double distance)
{
    auto point = pointAt(lon, lat);
    point->setDistance(distance);
    return point;
}

TEST(MRTrackPoint, NewPointHasNoValuesAndAGeneratedIdentifier)
{
    MRTrackPoint point;
    EXPECT_FALSE(point.hasCoordinates());
    EXPECT_FALSE(point.hasTime());
    EXPECT_FALSE(point.hasDistance());
    EXPECT_FALSE(point.hasCourse());
    EXPECT_FALSE(point.hasSpeed());
    EXPECT_EQ(point.distance(), 0);
    // distance() gives 0 for a point without one, storedDistance() gives the marker. Code that
    // must tell "no distance" from "at the start" needs the marker or hasDistance().
    EXPECT_EQ(point.storedDistance(), MRTrackPoint::NoDistance);
    EXPECT_EQ(point.geoBounds(), HVZeroGeoRect);
    EXPECT_EQ(point.geoPosition(), HVZeroGeoPoint);
    EXPECT_TRUE(point.fixedWGS84Position());
    EXPECT_FALSE(point.isImmutable());
    EXPECT_EQ(point.owner(), nullptr);
    EXPECT_TRUE(point.identifier().startsWith(QStringLiteral("MRTrackPoint_")));
    EXPECT_NE(point.identifier(), MRTrackPoint().identifier());
}

TEST(MRTrackPoint, HasCoordinatesOnlyInsideTheWorldAndOffTheAxes)
{
    // NaN compares false with every limit, so a check written as "less than the minimum or greater
    // than the maximum" would let it through. The corners -180/-90 and 180/90 are accepted, so the
    // limits are inclusive, while a 0 on either axis alone is enough to count as unplaced.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct
    {
        double lon, lat;
        bool expected;
    } cases[] = {
        {10, 50, true},   {-180, -90, true}, {180, 90, true}, {0, 50, false},    {10, 0, false},
        {181, 50, false}, {10, -91, false},  {nan, 50, false}, {-366, -188, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.lon << ", " << c.lat);
        EXPECT_EQ(pointAt(c.lon, c.lat)->hasCoordinates(), c.expected);
    }
}

TEST(MRTrackPoint, Wgs84PositionResetsAltitude)
{
    auto point = pointAt(10, 50, 350);
    // The CGPoint carries longitude in x and latitude in y. The whole place is replaced, so the
    // altitude of 350 does not survive the move.
    point->setWgs84Position(CGPoint{11, 51});
    EXPECT_EQ(point->longitude(), 11);
    EXPECT_EQ(point->latitude(), 51);
    EXPECT_EQ(point->altitude(), 0);
    EXPECT_EQ(point->coordinate2D().latitude, 51);
    EXPECT_EQ(point->coordinate2D().longitude, 11);
}

TEST(MRTrackPoint, GeoBounds)
{
    GeoPoint position = geoPoint(10, 50);
    position.x = 300;
    position.y = 200;
    // The box reaches 0.0001 degrees and 10 screen units to each side of the point: longitude 10
    // gives 9.9999 to 10.0001, and x 300 gives 290 to 310.
    GeoRect bounds = MRTrackPoint::trackPointWithGeoPosition(position)->geoBounds();
    EXPECT_DOUBLE_EQ(bounds.botLeft.lon, 9.9999);
    EXPECT_DOUBLE_EQ(bounds.topRight.lon, 10.0001);
    EXPECT_DOUBLE_EQ(bounds.botLeft.lat, 49.9999);
    EXPECT_DOUBLE_EQ(bounds.topRight.lat, 50.0001);
    EXPECT_EQ(bounds.botLeft.x, 290);
    EXPECT_EQ(bounds.topRight.x, 310);
    EXPECT_EQ(bounds.botLeft.y, 190);
    EXPECT_EQ(bounds.topRight.y, 210);
    // Only place, no track data, in the corners.
    EXPECT_EQ(bounds.botLeft.weightCount, 0u);
    EXPECT_EQ(bounds.topRight.distance, 0);

    // Without screen position the screen corners stay 0.
    position.x = 0;
    // y is still 200 here: an x of 0 alone is enough for the point to count as having no screen
    // position, and then no margin of 10 is applied on either axis.
    bounds = MRTrackPoint::trackPointWithGeoPosition(position)->geoBounds();
    EXPECT_EQ(bounds.botLeft.x, 0);
    EXPECT_EQ(bounds.botLeft.y, 0);
    EXPECT_EQ(bounds.topRight.x, 0);
    EXPECT_EQ(bounds.topRight.y, 0);

    // A corner pushed past the date line is capped.
    bounds = pointAt(179.99995, 50)->geoBounds();
    // 179.99995 + 0.0001 would be 180.00005. The corner stops at 180 instead of wrapping to the
    // west, and the opposite corner keeps its full margin.
    EXPECT_EQ(bounds.topRight.lon, 180);
    EXPECT_DOUBLE_EQ(bounds.botLeft.lon, 179.99985);

    // Outside the world: the no-value pair in both corners.
    bounds = pointAt(200, 50)->geoBounds();
    EXPECT_EQ(bounds.botLeft.lon, HVGeoZeroLongitude);
    EXPECT_EQ(bounds.topRight.lat, HVGeoZeroLatitude);
}

TEST(MRTrackPoint, GeoBoundsObserversHearPositionKeys)
{
    auto point = pointAt(10, 50);
    int changes = 0;
    auto token = point->observe(QStringLiteral("geoBounds"), 0,
                                [&](platform::Object *, const platform::KeyValueChange &) { ++changes; });
    point->setValueForKey(11.0, QStringLiteral("latitude"));
    point->setValueForKey(12.0, QStringLiteral("longitude"));
    point->setValueForKey(100.0, QStringLiteral("altitude"));
    point->setValueForKey(QVariant::fromValue(geoPoint(1, 2)), QStringLiteral("geoPosition"));
    // Four assignments give four changes. The altitude counts although it does not move the box,
    // and geoPosition, which sets several fields at once, is heard once and not once per field.
    EXPECT_EQ(changes, 4);
    EXPECT_EQ(point->longitude(), 1);
}

TEST(MRTrackPoint, DistanceToUsesStoredDistancesOnlyWithinOneOwner)
{
    // Points far apart whose stored distances differ by 40.
    auto a = pointWithDistance(10, 50, 120);
    // The stored distances give |120 - 80| = 40 in both directions, while the places are more than
    // 100 km apart, so the expected values cannot be confused.
    auto b = pointWithDistance(11, 51, 80);
    EXPECT_DOUBLE_EQ(a->distanceTo(b.get()), 40); // both without owner count as one owner
    EXPECT_DOUBLE_EQ(b->distanceTo(a.get()), 40);

    auto track = std::make_shared<TestTrack>();
    track->adopt({a, b});
    EXPECT_DOUBLE_EQ(a->distanceTo(b.get()), 40);

    auto other = std::make_shared<TestTrack>();
    // b now belongs to another track while a stays with the first. Stored distances count from the
    // start of their own track, so across two owners they say nothing about each other and the
    // coordinates have to be measured.
    other->adopt({b});
    const double greatCircle = GeoUtils::distanceBetweenGeoPoint(a->geoPosition(), b->geoPosition());
    EXPECT_GT(greatCircle, 100000);
    EXPECT_DOUBLE_EQ(a->distanceTo(b.get()), greatCircle);

    // An owner that went away leaves its points as ownerless as points that never had one.
    auto c = pointWithDistance(12, 52, 200);
    auto d = pointWithDistance(14, 54, 210);
    {
        auto gone = std::make_shared<TestTrack>();
        gone->adopt({c, d});
    }
    auto loose = pointWithDistance(13, 53, 150);
    EXPECT_DOUBLE_EQ(c->distanceTo(loose.get()), 50);
    EXPECT_DOUBLE_EQ(c->distanceTo(d.get()), 10);

    EXPECT_EQ(a->distanceTo(a.get()), 0);
    // Neither distance nor coordinates: no value.
    auto empty = std::make_shared<MRTrackPoint>();
    // The marker comes back as an ordinary double, so a caller that adds up distances has to leave
    // it out itself.
    EXPECT_EQ(a->distanceTo(empty.get()), MRTrackPoint::NoDistance);

    EXPECT_THROW(a->distanceTo(nullptr), platform::InternalInconsistencyException);
}

TEST(MRTrackPoint, OwnerIsHeldWeakly)
{
    auto point = pointAt(10, 50);
    {
        // Track and point refer to each other, and a strong link back to the track would keep both
        // alive for good. ownerTrack() gives a raw pointer, so it too has to become null once the
        // track is gone.
        auto track = std::make_shared<TestTrack>();
        track->adopt({point});
        EXPECT_EQ(point->owner(), track);
        EXPECT_EQ(point->ownerTrack(), track.get());
    }
    EXPECT_EQ(point->owner(), nullptr);
    EXPECT_EQ(point->ownerTrack(), nullptr);
}

// The lap check remembers its answer for the last owner class: it must follow each change of
// class, both ways.
TEST(MRTrackPoint, AWorkoutLapIsNeverAnOwner)
{
    auto point = pointAt(10, 50);
    const auto track = std::make_shared<TestTrack>();
    const auto lap = std::make_shared<MRWorkoutLap>();
    const auto workout = std::make_shared<MRWorkout>();
    // failureText is empty when the call goes through. The lap is tried twice in a row so that the
    // second attempt meets the answer remembered from the first, and the second round adds the
    // change from the workout back to the track.
    for (int round = 0; round < 2; ++round) {
        EXPECT_TRUE(modeltest::failureText([&] { point->setOwner(track); }).isEmpty());
        EXPECT_EQ(point->owner(), track);
        EXPECT_FALSE(modeltest::failureText([&] { point->setOwner(lap); }).isEmpty());
        EXPECT_FALSE(modeltest::failureText([&] { point->setOwner(lap); }).isEmpty());
        EXPECT_TRUE(modeltest::failureText([&] { point->setOwner(workout); }).isEmpty());
        EXPECT_EQ(point->owner(), workout);
    }
}

TEST(MRTrackPoint, SpeedAndDuration)
{
    auto a = pointWithDistance(10, 50, 0);
    auto b = pointWithDistance(10, 50.01, 100);
    a->setTime(1000);
    b->setTime(1000);
    // Equal times give a duration of 0; the speed is then 0 and not the result of a division by
    // zero.
    EXPECT_EQ(a->speedTo(b.get()), 0);
    b->setTime(1020);
    EXPECT_DOUBLE_EQ(a->durationTo(b.get()), 20);
    // 100 m of stored distance in 20 s is 5 m/s. The coordinates lie more than a kilometre apart,
    // so a measured distance would give a far higher speed.
    EXPECT_DOUBLE_EQ(a->speedTo(b.get()), 5);
    EXPECT_EQ(a->durationTo(a.get()), 0);
}

TEST(MRTrackPoint, DurationTimeCountsFromTheOwnersFirstPoint)
{
    auto first = pointAt(10, 50);
    auto second = pointAt(10, 50.1);
    first->setTime(500);
    second->setTime(530);
    // Without an owner there is no first point to count from, so the time itself answers. With the
    // owner it is 530 - 500 = 30.
    EXPECT_EQ(second->durationTime(), 530);
    auto track = std::make_shared<TestTrack>();
    track->adopt({first, second});
    EXPECT_EQ(second->durationTime(), 30);
    // The list is emptied behind the point's back: the point still has its owner, but there is no
    // first point, and the answer must be 0 and not a read past the end.
    track->points.clear();
    EXPECT_EQ(second->durationTime(), 0);

    // An owner that is no track.
    auto notATrack = std::make_shared<platform::Object>();
    second->setOwner(notATrack);
    // The text of the exception is checked as well as its type, because it names the class that
    // was expected; that is why EXPECT_THROW is not enough here.
    try {
        second->durationTime();
        FAIL() << "no assertion";
    } catch (const platform::InternalInconsistencyException &exception) {
        EXPECT_NE(QString::fromUtf8(exception.what()).indexOf(QStringLiteral("invalid object of class MRTrack")), -1);
    }
}

TEST(MRTrackPoint, NewAltitudeAsksTheOwnerToDropItsAggregates)
{
    auto point = pointAt(10, 50);
    auto track = std::make_shared<TestTrack>();
    track->adopt({point});
    point->setAltitude(420);
    EXPECT_EQ(point->altitude(), 420);
    // Comparing the whole list checks two things at once: the altitude change made exactly one
    // request, and it passed false.
    EXPECT_EQ(track->aggregateRequests, QList<bool>{false});
}

TEST(MRTrackPoint, ImmutablePointRefusesTimingChanges)
{
    auto point = pointAt(10, 50);
    // A NaN distance is refused while the point can still be changed, so this check does not
    // depend on the immutable flag set next.
    EXPECT_THROW(point->setDistance(std::numeric_limits<double>::quiet_NaN()), platform::InternalInconsistencyException);
    point->setImmutable(true);
    EXPECT_THROW(point->setTime(5), platform::InternalInconsistencyException);
    EXPECT_THROW(point->setSpeed(5), platform::InternalInconsistencyException);
    EXPECT_THROW(point->setDistance(5), platform::InternalInconsistencyException);
    // A refused setter must leave the point as it was, which means the guard has to come before
    // the assignment.
    EXPECT_FALSE(point->hasTime());
    EXPECT_FALSE(point->hasDistance());
    point->setCourse(90); // unguarded
    EXPECT_TRUE(point->hasCourse());
}

TEST(MRTrackPoint, IntermediatePoints)
{
    GeoPoint heavy = geoPoint(10, 50, 0);
    heavy.weightCount = 3;
    GeoPoint light = geoPoint(14, 54, 500);
    light.weightCount = 1;
    auto a = MRTrackPoint::trackPointWithGeoPosition(heavy);
    auto b = MRTrackPoint::trackPointWithGeoPosition(light);
    // The weights 3 and 1 pull the place towards the heavy point: longitude (3 * 10 + 14) / 4 =
    // 11, latitude (3 * 50 + 54) / 4 = 51. The new point carries the summed weight of 4.
    auto middle = a->intermediateTrackPointWith(b.get());
    EXPECT_DOUBLE_EQ(middle->longitude(), 11);
    EXPECT_DOUBLE_EQ(middle->latitude(), 51);
    EXPECT_EQ(middle->geoPosition().weightCount, 4u);
    // An altitude of 0 means none, so the heavy point has no say: the result is 500, not 500 / 4 =
    // 125.
    EXPECT_EQ(middle->altitude(), 500);
    EXPECT_FALSE(middle->hasDistance());

    // Both altitudes present: weighted mean.
    a->setAltitude(100);
    EXPECT_DOUBLE_EQ(a->intermediateTrackPointWith(b.get())->altitude(), (3 * 100 + 500) / 4.0);

    // The first point has no altitude and is left out of that mean alone: (100 + 300) / 2 = 200,
    // while the longitude is taken over all three, (10 + 12 + 14) / 3 = 12.
    const GeoPoint mean = MRTrackPoint::intermediateGeoPointForTrackPoints(
        {pointAt(10, 50, 0), pointAt(12, 52, 100), pointAt(14, 54, 300)});
    EXPECT_DOUBLE_EQ(mean.alt, 200);
    EXPECT_DOUBLE_EQ(mean.lon, 12);
    EXPECT_EQ(mean.weightCount, 1u);
    EXPECT_EQ(mean.distance, MRTrackPoint::NoDistance);
    EXPECT_EQ(mean.speed, -1);
    // An empty list gives the zero point and not the NaN that dividing by a count of 0 would give.
    EXPECT_EQ(MRTrackPoint::intermediateGeoPointForTrackPoints({}), HVZeroGeoPoint);
}

TEST(MRTrackPoint, CopyIsANewPointOfTheSameClass)
{
    auto point = pointWithDistance(10, 50, 70);
    auto track = std::make_shared<TestTrack>();
    track->adopt({point});
    point->setImmutable(true);
    point->setFixedWGS84Position(false);
    // The copy takes the whole position, the stored distance of 70 included. Identifier, owner,
    // immutability and the fixed flag start afresh, which is why the flags were set to other than
    // their defaults before.
    auto copy = point->copy();
    EXPECT_NE(copy->identifier(), point->identifier());
    EXPECT_EQ(copy->owner(), nullptr);
    EXPECT_EQ(copy->geoPosition(), point->geoPosition());
    EXPECT_FALSE(copy->isImmutable());
    EXPECT_TRUE(copy->fixedWGS84Position());
    EXPECT_EQ(point->owner(), track);

    // Unlike copy(), this takes the place but drops the distance, and it accepts null, answering a
    // point at 0/0.
    auto coordinates = MRTrackPoint::trackPointWithCoordinateFromTrackPoint(point.get());
    EXPECT_EQ(coordinates->longitude(), 10);
    EXPECT_FALSE(coordinates->hasDistance());
    auto none = MRTrackPoint::trackPointWithCoordinateFromTrackPoint(nullptr);
    EXPECT_EQ(none->longitude(), 0);
    EXPECT_EQ(none->latitude(), 0);
}

TEST(MRTrackPoint, Comparisons)
{
    auto a = pointAt(10, 50);
    // Differs by 0.000005 degrees on both axes and by 300 in altitude: the place is within the
    // tolerance, and the altitude plays no part in the comparison.
    auto near = pointAt(10.000005, 50.000005, 300);
    auto fiveMetres = pointAt(10, 50.000045);
    EXPECT_TRUE(a->isEqualToTrackPoint(near.get()));
    EXPECT_FALSE(a->isEqualToTrackPoint(fiveMetres.get()));
    EXPECT_FALSE(a->isEqualToTrackPoint(nullptr));
    EXPECT_TRUE(a->isUnsharpEqualToTrackPoint(fiveMetres.get()));
    EXPECT_FALSE(a->isUnsharpEqualToTrackPoint(pointAt(10, 50.001).get()));
    // The unsharp test treats null as a broken precondition and raises, whereas the exact test
    // simply answers false.
    EXPECT_THROW(a->isUnsharpEqualToTrackPoint(nullptr), platform::InternalInconsistencyException);
    EXPECT_EQ(a->sketchyDistanceTo(a.get()), 0);
    EXPECT_GT(a->sketchyDistanceTo(fiveMetres.get()), 0);
    EXPECT_NEAR(a->distanceForWGS84To(fiveMetres.get()), 5, 0.1);
    EXPECT_THROW(a->distanceToGeoPoint(HVZeroGeoPoint), platform::InternalInconsistencyException);
}

TEST(MRTrackPoint, ScreenPosition)
{
    auto point = pointAt(10, 50);
    EXPECT_EQ(point->screenPositionWithCalibration(HVZeroGeoRect), (CGPoint{0, 0}));
    GeoPoint bl = geoPoint(9, 49);
    bl.x = 0;
    bl.y = 0;
    GeoPoint tr = geoPoint(11, 51);
    tr.x = 200;
    tr.y = 200;
    const GeoRect calibration{bl, tr};
    // The expected place comes from the same GeoUtils transform, so this checks that the point
    // uses that transform, not the transform's own numbers.
    const CGPoint expected = GeoUtils::transformedScreenPointForGeoPoint(point->geoPosition(), calibration);
    EXPECT_EQ(point->screenPositionWithCalibration(calibration), expected);
    // Offsets of 3 and 4 on the screen make a distance of 5.
    EXPECT_DOUBLE_EQ(point->distanceToScreenPoint(CGPoint{expected.x + 3, expected.y + 4}, calibration), 5);
    EXPECT_EQ(MRTrackPoint().screenPositionWithCalibration(calibration), (CGPoint{0, 0}));
}

TEST(MRTrackPoint, Description)
{
    auto point = pointWithDistance(10, 50, 12.5);
    const QString text = point->description();
    EXPECT_TRUE(text.contains(QStringLiteral("\n identifier:") + point->identifier()));
    EXPECT_TRUE(text.contains(QStringLiteral("\n geoPosition:{{0.000000, 0.000000}, {10.000000, 50.000000}, 0.000000}")));
    EXPECT_TRUE(text.contains(QStringLiteral(" distance:12.500000")));
    EXPECT_FALSE(MRTrackPoint().description().contains(QStringLiteral("geoPosition:")));
}

// ---- Archive ----

TEST(MRTrackPoint, ArchiveRoundTripGivesIdenticalBytes)
{
    GeoPoint position = geoPoint(10.5, 50.25, 312);
    position.x = 40;
    position.y = 30;
    position.weightCount = 5;
    position.time = 123456.5;
    position.distance = 1500;
    position.course = 45;
    position.speed = 3.5;
    auto point = MRTrackPoint::trackPointWithGeoPosition(position);
    point->setFixedWGS84Position(false);
    point->setImmutable(true);

    platform::Error error;
    const QByteArray data = platform::KeyedArchiver::archivedData(point, &error);
    ASSERT_FALSE(data.isEmpty()) << error.description().toStdString();
    auto decoded = modeltest::decode<MRTrackPoint>(data, &error);
    ASSERT_NE(decoded, nullptr) << error.description().toStdString();
    EXPECT_EQ(decoded->identifier(), point->identifier());
    // Screen position and weight do not reach the archive: x 40 and y 30 come back as 0, the
    // weight of 5 as 1. The other fields must match exactly.
    GeoPoint expected = position;
    expected.x = expected.y = 0;
    expected.weightCount = 1;
    EXPECT_EQ(decoded->geoPosition(), expected);
    EXPECT_FALSE(decoded->fixedWGS84Position());
    // Immutability is not archived either, so a decoded point can be changed, while the fixed flag
    // does come back as it was set.
    EXPECT_FALSE(decoded->isImmutable());
    EXPECT_EQ(platform::KeyedArchiver::archivedData(decoded), data);
}

TEST(MRTrackPoint, OlderArchiveVersionsDecodeWithTheirDefaults)
{
    const QString classes = QStringLiteral(R"("$classes": ["MRTrackPoint", "HVObservableObject", "NSObject"])");
    const auto archive = [&](const QString &fields) {
        return modeltest::pythonArchive(QStringLiteral("{%1, %2}").arg(classes, fields));
    };

    // Version 4: 0/0 meant no position.
    auto v4 = modeltest::decode<MRTrackPoint>(
        archive(QStringLiteral(R"("MRTrackPoint_version": 4, "lat": 0.0, "lon": 0.0, "alt": 5.0, "time": 7.0)")));
    ASSERT_NE(v4, nullptr);
    EXPECT_EQ(v4->longitude(), HVGeoZeroLongitude);
    EXPECT_EQ(v4->latitude(), HVGeoZeroLatitude);
    EXPECT_EQ(v4->altitude(), 5);
    EXPECT_EQ(v4->time(), 7);
    EXPECT_FALSE(v4->hasDistance());
    EXPECT_FALSE(v4->fixedWGS84Position());

    // Version 5 keeps the generated identifier, whatever the archive holds.
    auto v5 = modeltest::decode<MRTrackPoint>(archive(
        QStringLiteral(R"("MRTrackPoint_version": 5, "identifier": "stored", "lat": 50.0, "lon": 0.0, "distance": 9.0)")));
    ASSERT_NE(v5, nullptr);
    EXPECT_TRUE(v5->identifier().startsWith(QStringLiteral("MRTrackPoint_")));
    EXPECT_EQ(v5->longitude(), 0); // from version 5 on, 0 is a coordinate
    // The archive holds a distance of 9.0, but at version 5 the field is not read.
    EXPECT_FALSE(v5->hasDistance());

    // Version 7 reads the distance but not speed and course.
    auto v7 = modeltest::decode<MRTrackPoint>(archive(QStringLiteral(
        R"("MRTrackPoint_version": 7, "identifier": "p7", "lat": 50.0, "lon": 10.0, "distance": 9.5, "speed": 4.0, "course": 8.0, "fixedWGS84Position": true)")));
    ASSERT_NE(v7, nullptr);
    EXPECT_EQ(v7->identifier(), QStringLiteral("p7"));
    EXPECT_EQ(v7->distance(), 9.5);
    EXPECT_EQ(v7->speed(), -1);
    EXPECT_EQ(v7->course(), -1);
    EXPECT_TRUE(v7->fixedWGS84Position());

    // No version at all is version 0.
    auto v0 = modeltest::decode<MRTrackPoint>(archive(QStringLiteral(R"("lat": 50.0, "lon": 0.0)")));
    ASSERT_NE(v0, nullptr);
    // The old rule works on each coordinate by itself: longitude 0 becomes the no-value longitude
    // although latitude 50 is kept.
    EXPECT_EQ(v0->longitude(), HVGeoZeroLongitude);
    EXPECT_EQ(v0->latitude(), 50);
}

TEST(MRTrackPoint, DamagedArchiveIsAnErrorAndNoObject)
{
    const QString classes = QStringLiteral(R"("$classes": ["MRTrackPoint", "HVObservableObject", "NSObject"])");
    const struct
    {
        const char *name;
        QString fields;
    } cases[] = {
        {"identifier of another class", QStringLiteral(R"("MRTrackPoint_version": 8, "identifier": {"$point": [1, 2]})")},
        {"text where a number belongs", QStringLiteral(R"("MRTrackPoint_version": 8, "lat": "fifty")")},
        {"version that is no number", QStringLiteral(R"("MRTrackPoint_version": "8")")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        platform::Error error;
        const QByteArray data = modeltest::pythonArchive(QStringLiteral("{%1, %2}").arg(classes, c.fields));
        // Empty data would decode to no object as well, and the case would pass without having
        // tested the damaged field.
        ASSERT_FALSE(data.isEmpty());
        EXPECT_EQ(modeltest::decode<MRTrackPoint>(data, &error), nullptr);
        EXPECT_FALSE(error.isNull());
    }
}

} // namespace MRTrackPointTestsFile
