/*
 * Pins down how route points and workout points get, scale, merge, copy and archive their values.
 * A workout point is a route point, and a route point is a track point that can also stand as a
 * proxy for another track point. Appending to a previous point sets distance, time and lap in
 * turn, and the track that owns a point scales the distance it reports. Workout points tell
 * missing values from present ones, which supplementing and undoing a merge depend on. In an
 * archive the three point classes have version keys of their own, so fields are read or passed
 * over class by class.
 */
#include "MRRoutePoint.h"
#include "MRWorkoutPoint.h"
#include "ManualClockScope.h"
#include "ModelTestSupport.h"

#include "Platform/Foundation/Clock.h"
#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/Exception.h"

#include <gtest/gtest.h>

namespace MRRoutePointTestsFile {

using modeltest::geoPoint;
using modeltest::TestTrack;

// Longitude comes first, so routePoint(10, 50) lies at latitude 50.
std::shared_ptr<MRRoutePoint> routePoint(double lon, double lat)
{
    return MRRoutePoint::routePointWithGeoPoint(geoPoint(lon, lat));
}

// One dictionary entry for a hand-written archive, naming the class chain from the class itself
// down to the root. The tests splice it in as text, so it carries no trailing comma.
QString routePointClasses()
{
    return QStringLiteral(R"("$classes": ["MRRoutePoint", "MRTrackPoint", "HVObservableObject", "NSObject"])");
}

// The same chain with MRWorkoutPoint in front; that first name is what makes a decode build a
// workout point.
QString workoutPointClasses()
{
    return QStringLiteral(
        R"("$classes": ["MRWorkoutPoint", "MRRoutePoint", "MRTrackPoint", "HVObservableObject", "NSObject"])");
}

TEST(MRRoutePoint, DefaultsDependOnHowThePointIsMade)
{
    MRRoutePoint plain;
    // A plain route point counts its 0 as a real distance, whereas the workout point further down
    // starts with none. Code that asks hasDistance() gets different answers from the two fresh
    // objects.
    EXPECT_TRUE(plain.hasDistance());
    EXPECT_EQ(plain.distance(), 0);
    EXPECT_EQ(plain.lap(), 0u);
    EXPECT_TRUE(plain.directions().isNull());
    EXPECT_TRUE(plain.identifier().startsWith(QStringLiteral("MRRoutePoint_")));

    GeoPoint position = geoPoint(10, 50);
    position.distance = 75;
    EXPECT_EQ(MRRoutePoint::routePointWithGeoPoint(position)->distance(), 75);
    // A null track point is accepted here and gives the default position, while createAsProxy
    // below throws for null, since a proxy needs a point to stand for.
    EXPECT_EQ(MRRoutePoint::routePointWithTrackPoint(nullptr)->geoPosition(), GeoPoint{});

    auto trackPoint = MRTrackPoint::trackPointWithGeoPosition(position);
    auto proxy = MRRoutePoint::createAsProxy(trackPoint);
    EXPECT_EQ(proxy->proxy(), trackPoint);
    EXPECT_EQ(proxy->distance(), 75);
    EXPECT_THROW(MRRoutePoint::createAsProxy(nullptr), platform::InternalInconsistencyException);

    MRWorkoutPoint sample;
    EXPECT_FALSE(sample.hasDistance());
    EXPECT_EQ(sample.lap(), 0u);
    EXPECT_EQ(sample.dataType(), MRWorkoutPointDataTypeGenuine);
    // An unset temperature is a value of its own, NoTemperature, and an unset merge position is
    // HVZeroGeoPoint. Compare with these constants to find out whether something is there.
    EXPECT_EQ(sample.temperature(), MRWorkoutPoint::NoTemperature);
    EXPECT_EQ(sample.mergeOriginalGeoPoint(), HVZeroGeoPoint);
    auto timed = MRWorkoutPoint::workoutPointWithDistance(1200, 3600);
    EXPECT_EQ(timed->distance(), 1200);
    EXPECT_EQ(timed->time(), 3600);
    // The factory with a distance starts in lap 1; the default constructor above leaves the lap at
    // 0.
    EXPECT_EQ(timed->lap(), 1u);
    // An implausible distance is traced and kept.
    EXPECT_EQ(MRWorkoutPoint::workoutPointWithDistance(9e9, 1)->distance(), 9e9);
}

TEST(MRRoutePoint, AppendingComputesDistanceThenTimeThenLap)
{
    auto previous = routePoint(10, 50);
    previous->setDistance(250);
    previous->setTime(10000);
    previous->setLap(3);
    // 0.0009 degrees of latitude are about 100 m (one degree is roughly 111 km). The assertion
    // below makes sure the leg is long enough for the two scales to give clearly different
    // results.
    auto next = routePoint(10, 50.0009);
    const double leg = GeoUtils::distanceBetweenGeoPoint(previous->geoPosition(), next->geoPosition());
    ASSERT_NEAR(leg, 100, 1);

    const struct
    {
        double scale;
    } cases[] = {{1.0}, {1.1}};
    // With the leg taken as 100 m, scale 1.0 gives distance 350 and time 10000 + 100 / 2.5 =
    // 10040; scale 1.1 gives 360 and 10044. The time follows from the scaled leg, so the distance
    // has to be known first. The same point is appended twice, which also shows that appending
    // replaces the earlier values and does not add to them.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.scale);
        next->appendTo(previous.get(), 2.5, c.scale);
        EXPECT_DOUBLE_EQ(next->distance(), 250 + c.scale * leg);
        EXPECT_DOUBLE_EQ(next->time(), 10000 + c.scale * leg / 2.5);
        EXPECT_EQ(next->lap(), 3u);
    }
}

TEST(MRRoutePoint, AppendingToNothingStartsNow)
{
    // The last check compares two readings of the current time, one taken inside appendTo and one
    // here. They only agree reliably if the clock does not run on in between.
    ManualClockScope clock;
    auto point = routePoint(10, 50);
    // Set beforehand so that the 0 below shows a reset and not just an untouched default.
    point->setDistance(80);
    point->appendTo(nullptr, 2.5, 1);
    EXPECT_EQ(point->distance(), 0);
    EXPECT_DOUBLE_EQ(point->time(), platform::Date::now().timeIntervalSinceReferenceDate());
}

TEST(MRRoutePoint, PreviousPointWithoutTimeFailsAnAssertion)
{
    auto previous = routePoint(10, 50);
    auto next = routePoint(10, 50.001);
    // Caught by hand because the message matters too: the same exception type stands for other
    // failed assertions. The previous point never got a time, so there is no base to which leg /
    // speed could be added.
    try {
        next->setTimeWithAppendTo(previous.get(), 2.5);
        FAIL() << "no assertion";
    } catch (const platform::InternalInconsistencyException &exception) {
        EXPECT_NE(QString::fromUtf8(exception.what()).indexOf(QStringLiteral("no time for previous")), -1);
    }
}

TEST(MRRoutePoint, DistanceIsScaledByTheOwner)
{
    auto point = routePoint(10, 50);
    point->setDistance(500);
    EXPECT_EQ(point->cumulativeDistance(), 500);
    auto track = std::make_shared<TestTrack>();
    track->trackScale = 2;
    // Adopting makes the track the owner, and from then on distance() is the stored value times
    // the scale: 500 * 2 = 1000. The stored value itself is not rewritten, as storedDistance()
    // shows.
    track->adopt({point});
    EXPECT_EQ(point->distance(), 1000);
    EXPECT_EQ(point->storedDistance(), 500);
}

TEST(MRRoutePoint, AltitudeReachesTheProxiedPoint)
{
    auto trackPoint = MRTrackPoint::trackPointWithGeoPosition(geoPoint(10, 50));
    auto proxy = MRRoutePoint::createAsProxy(trackPoint);
    // The altitude is written through to the track point, so everyone else who holds that track
    // point sees the change as well.
    proxy->setAltitude(640);
    EXPECT_EQ(trackPoint->altitude(), 640);
    EXPECT_EQ(proxy->altitude(), 640);
}

TEST(MRRoutePoint, CopyKeepsRouteFields)
{
    auto trackPoint = MRTrackPoint::trackPointWithGeoPosition(geoPoint(10, 50));
    auto point = MRRoutePoint::createAsProxy(trackPoint);
    point->setLap(4);
    point->setDirections(QStringLiteral("turn left"));
    // copy() returns a more general type, hence the cast. The copy shares the very same proxy
    // object and does not duplicate it, but it gets an identifier of its own.
    auto copy = std::dynamic_pointer_cast<MRRoutePoint>(point->copy());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->lap(), 4u);
    EXPECT_EQ(copy->directions(), QStringLiteral("turn left"));
    EXPECT_EQ(copy->proxy(), trackPoint);
    EXPECT_NE(copy->identifier(), point->identifier());
    EXPECT_TRUE(copy->description().contains(QStringLiteral("\n lap:4\n directions:turn left\n owner:<")));
}

// Directions and proxy are held apart from the point: each is set and cleared on its own, and
// an empty text stays an empty text, not a missing one.
TEST(MRRoutePoint, DirectionsAndProxyChangeIndependently)
{
    auto trackPoint = MRTrackPoint::trackPointWithGeoPosition(geoPoint(10, 50));
    auto point = MRRoutePoint::routePointWithGeoPoint(geoPoint(11, 51));
    point->setDirections(QStringLiteral(""));
    EXPECT_FALSE(point->directions().isNull());
    EXPECT_TRUE(point->directions().isEmpty());
    auto copy = std::dynamic_pointer_cast<MRRoutePoint>(point->copy());
    ASSERT_NE(copy, nullptr);
    EXPECT_FALSE(copy->directions().isNull());
    EXPECT_EQ(copy->proxy(), nullptr);

    point->setProxy(trackPoint);
    // A null QString takes the directions away. The check has to use isNull(), because isEmpty()
    // is true for null and for empty text alike.
    point->setDirections(QString());
    EXPECT_TRUE(point->directions().isNull());
    EXPECT_EQ(point->proxy(), trackPoint);
    point->setDirections(QStringLiteral("keep right"));
    point->setProxy(nullptr);
    EXPECT_EQ(point->proxy(), nullptr);
    EXPECT_EQ(point->directions(), QStringLiteral("keep right"));
    // Only the local pointer is left: clearing the proxy released the point's reference, and the
    // copy was made before the proxy was set. A reference kept by mistake would give 2.
    EXPECT_EQ(trackPoint.use_count(), 1);
}

TEST(MRWorkoutPoint, SupplementTakesOnlyMissingValues)
{
    auto sample = MRWorkoutPoint::workoutPoint();
    sample->setCadence(85);
    // A temperature of 0 counts as missing when supplementing, so the 18.5 of the other point
    // replaces it. The cadence of 85 counts as present and wins over 90.
    sample->setTemperature(0);
    auto other = MRWorkoutPoint::workoutPointWithGeoPoint(geoPoint(10, 50, 300));
    other->setTime(777);
    other->setDistance(42);
    other->setSpeed(3);
    other->setHeartRate(150);
    other->setCadence(90);
    other->setPower(200);
    other->setCalories(12);
    other->setTemperature(18.5);
    sample->supplementWith(other.get());
    EXPECT_EQ(sample->time(), 777);
    EXPECT_EQ(sample->longitude(), 10);
    EXPECT_EQ(sample->latitude(), 50);
    EXPECT_EQ(sample->altitude(), 300);
    EXPECT_EQ(sample->distance(), 42);
    EXPECT_EQ(sample->speed(), 3);
    EXPECT_EQ(sample->heartRate(), 150u);
    EXPECT_EQ(sample->cadence(), 85u);
    EXPECT_EQ(sample->power(), 200u);
    EXPECT_EQ(sample->calories(), 12u);
    EXPECT_EQ(sample->temperature(), 18.5);

    // Values it has stay.
    auto third = MRWorkoutPoint::workoutPointWithGeoPoint(geoPoint(20, 40, 5));
    third->setTemperature(30);
    third->setTime(1);
    // The values taken over in the first round now count as the sample's own, so a second
    // supplement cannot replace them. The order of the calls therefore decides which source wins.
    sample->supplementWith(third.get());
    EXPECT_EQ(sample->longitude(), 10);
    EXPECT_EQ(sample->temperature(), 18.5);
    EXPECT_EQ(sample->time(), 777);
    EXPECT_THROW(sample->supplementWith(nullptr), platform::InternalInconsistencyException);
}

TEST(MRWorkoutPoint, MergeAndUndo)
{
    // Without a distance before the merge: the distance and time given since stay.
    auto sample = MRWorkoutPoint::workoutPointWithGeoPoint(geoPoint(10, 50, 100));
    sample->setTime(50);
    // Taken before the merge, which overwrites the position; the sample keeps this one as
    // mergeOriginalGeoPoint so that undoMerge can put it back.
    const GeoPoint before = sample->geoPosition();
    sample->mergeWithGeoPoint(geoPoint(11, 51, 200));
    EXPECT_EQ(sample->dataType(), MRWorkoutPointDataTypeMerged);
    EXPECT_EQ(sample->longitude(), 11);
    EXPECT_EQ(sample->altitude(), 200);
    EXPECT_EQ(sample->time(), 50);
    EXPECT_EQ(sample->mergeOriginalGeoPoint(), before);
    sample->setDistance(120);
    sample->setTime(60);
    sample->undoMerge();
    EXPECT_EQ(sample->longitude(), 10);
    EXPECT_EQ(sample->altitude(), 100);
    EXPECT_EQ(sample->distance(), 120);
    EXPECT_EQ(sample->time(), 60);
    EXPECT_EQ(sample->dataType(), MRWorkoutPointDataTypeGenuine);
    // Undoing also drops the remembered position and resets the type, leaving no trace of the
    // merge.
    EXPECT_EQ(sample->mergeOriginalGeoPoint(), HVZeroGeoPoint);

    // With a distance before the merge: the earlier distance and time come back.
    auto measured = MRWorkoutPoint::workoutPointWithDistance(80, 30);
    measured->mergeWithGeoPoint(geoPoint(11, 51));
    measured->setDistance(120);
    measured->setTime(60);
    measured->undoMerge();
    EXPECT_EQ(measured->distance(), 80);
    EXPECT_EQ(measured->time(), 30);

    // Longitude 190 is beyond the limit of 180, and HVZeroGeoPoint stands for no position. Neither
    // can be a merge target, and both are refused with an exception.
    EXPECT_THROW(measured->mergeWithGeoPoint(geoPoint(190, 51)), platform::InternalInconsistencyException);
    EXPECT_THROW(measured->mergeWithGeoPoint(HVZeroGeoPoint), platform::InternalInconsistencyException);
}

TEST(MRWorkoutPoint, CopyLeavesOutOscillationAndMergedPosition)
{
    auto sample = MRWorkoutPoint::workoutPointWithDistance(10, 20);
    sample->setHeartRate(140);
    sample->setCadence(80);
    sample->setPower(250);
    sample->setCalories(3);
    sample->setTemperature(21);
    sample->setVerticalOscillation(9);
    // Merged so that the copy has a type other than the default to carry over. The copy then
    // reports the merged type, yet its mergeOriginalGeoPoint is the zero point.
    sample->mergeWithGeoPoint(geoPoint(10, 50));
    auto copy = sample->clone();
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->heartRate(), 140u);
    EXPECT_EQ(copy->cadence(), 80u);
    EXPECT_EQ(copy->power(), 250u);
    EXPECT_EQ(copy->calories(), 3u);
    EXPECT_EQ(copy->temperature(), 21);
    EXPECT_EQ(copy->dataType(), MRWorkoutPointDataTypeMerged);
    EXPECT_EQ(copy->lap(), 1u);
    EXPECT_EQ(copy->verticalOscillation(), 0);
    EXPECT_EQ(copy->mergeOriginalGeoPoint(), HVZeroGeoPoint);
    EXPECT_TRUE(copy->description().contains(QStringLiteral("\n heartRate:140\n cadence:80\n calories:3")));
}

TEST(MRRoutePoint, ArchiveRoundTripsGiveIdenticalBytes)
{
    auto route = MRRoutePoint::routePointWithGeoPoint(geoPoint(10, 50, 12));
    route->setDistance(345.5);
    route->setLap(2);
    route->setDirections(QStringLiteral("straight on"));
    auto sample = MRWorkoutPoint::workoutPointWithDistance(99, 1234);
    sample->setHeartRate(151);
    sample->setCadence(88);
    sample->setPower(240);
    sample->setCalories(7);
    sample->setTemperature(-3.5);
    sample->mergeWithGeoPoint(geoPoint(11, 51));

    // Both kinds of point go into one list, so a single archive has to keep their classes apart.
    const QList<platform::ObjectPtr> points{route, sample};
    platform::Error error;
    const QByteArray data = platform::KeyedArchiver::archivedData(platform::toVariant(points), &error);
    ASSERT_FALSE(data.isEmpty()) << error.description().toStdString();
    // Only the array and MRRoutePoint are named as allowed; the workout point passes as a subclass
    // and still comes back as its own type, which the cast below confirms.
    const QVariant decoded = platform::KeyedUnarchiver::unarchivedObject(
        data, {QStringLiteral("NSArray"), QStringLiteral("MRRoutePoint")}, &error);
    ASSERT_TRUE(error.isNull()) << error.description().toStdString();
    const auto objects = platform::objectListFromVariant<MRRoutePoint>(decoded);
    ASSERT_EQ(objects.size(), 2);
    EXPECT_EQ(objects[0]->distance(), 345.5);
    EXPECT_EQ(objects[0]->lap(), 2u);
    EXPECT_EQ(objects[0]->directions(), QStringLiteral("straight on"));
    auto decodedSample = std::dynamic_pointer_cast<MRWorkoutPoint>(objects[1]);
    ASSERT_NE(decodedSample, nullptr);
    EXPECT_EQ(decodedSample->heartRate(), 151u);
    EXPECT_EQ(decodedSample->power(), 240u);
    EXPECT_EQ(decodedSample->temperature(), -3.5);
    EXPECT_EQ(decodedSample->dataType(), MRWorkoutPointDataTypeMerged);
    EXPECT_EQ(decodedSample->mergeOriginalGeoPoint(), HVZeroGeoPoint);
    EXPECT_EQ(decodedSample->lap(), 1u);
    // Encoding the decoded list again must give the same bytes. This also covers fields not
    // checked one by one above, such as the sample's cadence and calories.
    EXPECT_EQ(platform::KeyedArchiver::archivedData(decoded), data);
}

TEST(MRRoutePoint, OlderArchiveVersionsDecodeWithTheirDefaults)
{
    // The track point part brings its own distance of 300, different from the cumulativeDistance
    // values below, so each result shows which of the two was used.
    const QString track = QStringLiteral(R"("MRTrackPoint_version": 8, "lat": 50.0, "lon": 10.0, "distance": 300.0)");
    const auto decode = [&](const QString &fields) {
        return modeltest::decode<MRRoutePoint>(
            modeltest::pythonArchive(QStringLiteral("{%1, %2, %3}").arg(routePointClasses(), track, fields)));
    };
    // Version 1 takes the distance from cumulativeDistance (120, not 300) and passes over the
    // directions although the archive holds them.
    auto v1 = decode(QStringLiteral(
        R"("MRRoutePoint_version": 1, "cumulativeDistance": 120.0, "lap": 2, "directions": "left")"));
    ASSERT_NE(v1, nullptr);
    EXPECT_TRUE(v1->directions().isNull());
    EXPECT_EQ(v1->distance(), 120);
    EXPECT_EQ(v1->lap(), 2u);

    // From version 2 the directions are read; the distance still comes from cumulativeDistance.
    auto v2 = decode(QStringLiteral(
        R"("MRRoutePoint_version": 2, "cumulativeDistance": 140.0, "lap": 1, "directions": "left")"));
    ASSERT_NE(v2, nullptr);
    EXPECT_EQ(v2->directions(), QStringLiteral("left"));
    EXPECT_EQ(v2->distance(), 140);

    // In version 3 cumulativeDistance no longer counts, even when present: the distance is the 300
    // of the track point part.
    auto v3 = decode(QStringLiteral(R"("MRRoutePoint_version": 3, "cumulativeDistance": 140.0, "lap": 1)"));
    ASSERT_NE(v3, nullptr);
    EXPECT_EQ(v3->distance(), 300);

    const QString route = QStringLiteral(R"("MRRoutePoint_version": 3, "lap": 1)");
    // Power and temperature are in this archive, but a version 3 sample does not read them and
    // keeps the defaults 0 and NoTemperature. Heart rate, calories and the data type are read,
    // with 2 standing for merged.
    auto sampleV3 = modeltest::decode<MRWorkoutPoint>(modeltest::pythonArchive(
        QStringLiteral(
            R"({%1, %2, %3, "MRWorkoutPoint_version": 3, "heartRate": 140, "cadence": 80, "calories": 9, "power": 250, "temperature": 20.0, "MRWorkoutPointDataType": 2})")
            .arg(workoutPointClasses(), track, route)));
    ASSERT_NE(sampleV3, nullptr);
    EXPECT_EQ(sampleV3->heartRate(), 140u);
    EXPECT_EQ(sampleV3->calories(), 9u);
    EXPECT_EQ(sampleV3->dataType(), MRWorkoutPointDataTypeMerged);
    EXPECT_EQ(sampleV3->power(), 0u);
    EXPECT_EQ(sampleV3->temperature(), MRWorkoutPoint::NoTemperature);
    EXPECT_EQ(sampleV3->distance(), 300);

    // The same stored type 2 is ignored in version 1, so the sample counts as genuine.
    auto sampleV1 = modeltest::decode<MRWorkoutPoint>(modeltest::pythonArchive(
        QStringLiteral(R"({%1, %2, %3, "MRWorkoutPoint_version": 1, "heartRate": 140, "MRWorkoutPointDataType": 2})")
            .arg(workoutPointClasses(), track, route)));
    ASSERT_NE(sampleV1, nullptr);
    EXPECT_EQ(sampleV1->dataType(), MRWorkoutPointDataTypeGenuine);
}

TEST(MRRoutePoint, DamagedArchiveIsAnErrorAndNoObject)
{
    platform::Error error;
    // The archive has no track point fields and gives a number where the directions should be
    // text. The decode returns null and fills in the error instead of handing out a half-filled
    // point, so callers have to check for null.
    const QByteArray data = modeltest::pythonArchive(
        QStringLiteral(R"({%1, "MRRoutePoint_version": 3, "lap": 1, "directions": 5})").arg(routePointClasses()));
    EXPECT_EQ(modeltest::decode<MRRoutePoint>(data, &error), nullptr);
    EXPECT_FALSE(error.isNull());
}

} // namespace MRRoutePointTestsFile
