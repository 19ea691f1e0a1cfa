/*
 * Exercises single way points: creation, moves, matching, merging, undo, observation and the keyed
 * archive. Points come from wayPointAt, and tests that need a model join one to a recording
 * controller through Fixture, so that the log of will and did calls shows what a setter reported
 * and in which order. Archive tests feed the decoder from two sides, with bytes written by the
 * program's own archiver and with JSON that a Python script turns into an archive. The JSON route
 * makes it possible to write older versions and wrong value types.
 */
#include "MRWayPoint.h"
#include "ModelTestSupport.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/ObservationToken.h"

#include <gtest/gtest.h>

namespace MRWayPointTestsFile {

using modeltest::geoPoint;
using modeltest::RecordingModelController;

// Longitude comes first, as in geoPoint: wayPointAt(10, 50) lies at latitude 50.
std::shared_ptr<MRWayPoint> wayPointAt(double lon, double lat, double alt = 0)
{
    return MRWayPoint::wayPointWithGeoPoint(geoPoint(lon, lat, alt));
}

// A JSON member without its braces, so that it can be spliced as %1 into a larger object. The
// class chain runs from the most derived class to the root.
QString wayPointClasses()
{
    return QStringLiteral(R"("$classes": ["MRWayPoint", "MRTrackPoint", "HVObservableObject", "NSObject"])");
}

// A way point held by a recording controller, with a record of "latitude" notifications.
struct Fixture
{
    // The members are built before this body runs, so the initial position is set before anyone
    // observes it, and both records start empty. The callback keeps a pointer to this Fixture,
    // which must therefore stay where it was built.
    Fixture()
    {
        wayPoint->setModelController(controller);
        token = wayPoint->observe(QStringLiteral("latitude"), 0,
                                  [this](platform::Object *, const platform::KeyValueChange &) { ++latitudeChanges; });
    }

    std::shared_ptr<RecordingModelController> controller = std::make_shared<RecordingModelController>();
    std::shared_ptr<MRWayPoint> wayPoint = wayPointAt(10, 50, 300);
    // Declared after the way point, so it is destroyed before the way point it observes.
    std::unique_ptr<platform::ObservationToken> token;
    int latitudeChanges = 0;
};

TEST(MRWayPoint, NewWayPoint)
{
    MRWayPoint wayPoint;
    EXPECT_EQ(wayPoint.perimeter(), 20.0);
    EXPECT_EQ(wayPoint.labelColor(), 111u);
    EXPECT_EQ(wayPoint.type(), 0);
    EXPECT_EQ(wayPoint.state(), 0);
    EXPECT_TRUE(wayPoint.name().isNull());
    EXPECT_TRUE(wayPoint.isUnnamed());
    EXPECT_FALSE(wayPoint.hasPriority());
    EXPECT_FALSE(wayPoint.lockedForWGS84Position());
    EXPECT_EQ(wayPoint.time(), 0);
    // With no controller to ask, the distance is 0. QueriesOfTheModelController covers the case
    // with one.
    EXPECT_EQ(wayPoint.distanceToOrigin(), 0);
    EXPECT_TRUE(wayPoint.identifier().startsWith(QStringLiteral("MRWayPoint_")));
    // The prefix must be followed by exactly 22 characters.
    EXPECT_EQ(wayPoint.identifier().size(), QStringLiteral("MRWayPoint_").size() + 22);
    EXPECT_EQ(wayPoint.undoableKeys(), (QStringList{QStringLiteral("altitude"), QStringLiteral("name")}));
    // Copies and class constructors keep the class.
    EXPECT_NE(std::dynamic_pointer_cast<MRWayPoint>(wayPointAt(10, 50)->copy()), nullptr);
    // The template argument decides the class of the new object. The identifier prefix proves it,
    // because it carries the name of the class that was really built.
    EXPECT_TRUE(MRTrackPoint::trackPointWithGeoPosition<MRWayPoint>(geoPoint(10, 50))
                    ->identifier()
                    .startsWith(QStringLiteral("MRWayPoint_")));
}

TEST(MRWayPoint, CreationChecksThePosition)
{
    EXPECT_THROW(MRWayPoint::wayPointWithGeoPoint(HVZeroGeoPoint), platform::InternalInconsistencyException);
    // One zero coordinate is enough to be refused: longitude 0 throws although the latitude is 50.
    EXPECT_THROW(MRWayPoint::wayPointWithGeoPoint(geoPoint(0, 50)), platform::InternalInconsistencyException);
    EXPECT_THROW(MRWayPoint::wayPointWithTrackPoint(nullptr), platform::InternalInconsistencyException);
    auto trackPoint = MRTrackPoint::trackPointWithGeoPosition(geoPoint(10, 50, 7));
    EXPECT_EQ(MRWayPoint::wayPointWithTrackPoint(trackPoint.get())->geoPosition(), trackPoint->geoPosition());

    // The parts are longitude, latitude, altitude and name. The leading space is accepted and the
    // fifth part is ignored.
    auto parsed = MRWayPoint::wayPointWithString(QStringLiteral(" 8.123456789, 47.5, 410,Summit,extra"));
    EXPECT_FLOAT_EQ(float(parsed->longitude()), 8.123456789f);
    // Comparing with the widened float shows that the digits beyond single precision are gone.
    // 47.5 has an exact float form, so the latitude below can be compared directly.
    EXPECT_EQ(parsed->longitude(), double(8.123456789f)); // single precision
    EXPECT_EQ(parsed->latitude(), 47.5);
    EXPECT_EQ(parsed->altitude(), 410);
    EXPECT_EQ(parsed->name(), QStringLiteral("Summit"));
    EXPECT_FALSE(parsed->hasDistance());
    // Too few parts: the range failure, not a read past the list.
    try {
        // Three parts leave no name to read. The exception's name is checked too, since another
        // failure would also throw.
        MRWayPoint::wayPointWithString(QStringLiteral("8.5,47.25,400"));
        FAIL() << "no exception";
    } catch (const platform::Exception &exception) {
        EXPECT_EQ(exception.name(), QStringLiteral("NSRangeException"));
    }
}

TEST(MRWayPoint, MovesAreReportedAroundTheChange)
{
    Fixture f;
    const MRWayPoint *wayPoint = f.wayPoint.get();

    // Same latitude and longitude, other altitude and time: ignored.
    GeoPoint same = f.wayPoint->geoPosition();
    // Only latitude and longitude decide whether this is a move. As they are equal, the whole call
    // is dropped, so the altitude stays 300 and does not become 999.
    same.alt = 999;
    same.time = 5;
    f.wayPoint->setGeoPosition(same);
    EXPECT_EQ(f.wayPoint->altitude(), 300);
    EXPECT_TRUE(f.controller->calls.isEmpty());
    EXPECT_EQ(f.latitudeChanges, 0);

    const struct
    {
        const char *name;
        std::function<void(MRWayPoint &)> move;
        // A full geo position brings its own altitude, here 120. The ways of moving that give only
        // coordinates reset the altitude to 0, whatever it was before.
        double expectedAltitude;
    } moves[] = {
        {"setGeoPosition", [](MRWayPoint &w) { w.setGeoPosition(geoPoint(10.5, 50.5, 120)); }, 120},
        {"setWgs84Position", [](MRWayPoint &w) { w.setWgs84Position(CGPoint{11, 51}); }, 0},
        {"setLatitude", [](MRWayPoint &w) { w.setLatitude(52); }, 0},
        {"setLongitude", [](MRWayPoint &w) { w.setLongitude(12); }, 0},
        {"key-value coding", [](MRWayPoint &w) { w.setValueForKey(53.0, QStringLiteral("latitude")); }, 0},
    };
    for (const auto &m : moves) {
        SCOPED_TRACE(m.name);
        f.controller->calls.clear();
        f.latitudeChanges = 0;
        // Brings the altitude back to 300, since the row before left it at 120 or 0. That is
        // itself a reported change, so the log is cleared once more below. The latitude counter is
        // not cleared again, which also shows that an altitude change sends no "latitude"
        // notification.
        f.wayPoint->setAltitude(300);
        f.controller->calls.clear();
        m.move(*f.wayPoint);
        // Stops the test here on a wrong count, because the next lines index both entries.
        ASSERT_EQ(f.controller->calls.size(), 2);
        EXPECT_EQ(f.controller->calls[0].what, QStringLiteral("will"));
        EXPECT_EQ(f.controller->calls[1].what, QStringLiteral("did"));
        for (const auto &call : f.controller->calls) {
            EXPECT_EQ(call.change, MRModelWayPointLocationChange);
            EXPECT_EQ(call.object, wayPoint);
        }
        // One notification for every row, including setLongitude, where the latitude keeps its
        // value: coordinates are announced together.
        EXPECT_EQ(f.latitudeChanges, 1);
        EXPECT_EQ(f.wayPoint->altitude(), m.expectedAltitude);
        EXPECT_TRUE(f.wayPoint->fixedWGS84Position());
    }
    // The rows build on each other: longitude 12 comes from the setLongitude row and latitude 53
    // from the last one.
    EXPECT_EQ(f.wayPoint->latitude(), 53);
    EXPECT_EQ(f.wayPoint->longitude(), 12);

    // The altitude alone is reported too, but once only for a real change.
    f.controller->calls.clear();
    // The first call logs will and did, and the second finds 450 already there and logs nothing,
    // so the total is 2 and not 4.
    f.wayPoint->setAltitude(450);
    f.wayPoint->setAltitude(450);
    EXPECT_EQ(f.controller->calls.size(), 2);
    EXPECT_EQ(f.wayPoint->altitude(), 450);

    // Without a controller the move happens all the same.
    auto alone = wayPointAt(10, 50);
    // Guards against a setter that does its work only inside the controller's will and did calls.
    alone->setLatitude(51);
    EXPECT_EQ(alone->latitude(), 51);
}

TEST(MRWayPoint, LockedPositionRefusesMoves)
{
    Fixture f;
    f.wayPoint->setLockedForWGS84Position(true);
    // The lock alone gives priority, as this way point has no name.
    EXPECT_TRUE(f.wayPoint->hasPriority());
    // These two setters ignore the move without a failure, whereas setGeoPosition below fails with
    // a message. Callers can't treat the three alike.
    f.wayPoint->setWgs84Position(CGPoint{11, 51});
    f.wayPoint->setLatitude(52);
    EXPECT_EQ(f.wayPoint->longitude(), 10);
    EXPECT_EQ(f.wayPoint->latitude(), 50);
    const QString text = modeltest::failureText([&] { f.wayPoint->setGeoPosition(geoPoint(11, 51)); });
    EXPECT_NE(text.indexOf(QStringLiteral("cannot set geoLocation for waypoint with lockedForWGS84Position")), -1);
    EXPECT_EQ(f.wayPoint->latitude(), 50);
    // The lock is tested before anything is announced: not even a "will" call goes out for a
    // refused move.
    EXPECT_TRUE(f.controller->calls.isEmpty());
    EXPECT_EQ(f.latitudeChanges, 0);
}

TEST(MRWayPoint, Matching)
{
    auto wayPoint = wayPointAt(10, 50);
    // Metres north along the meridian, by the great-circle distance itself.
    const double metre = 1 / GeoUtils::distanceBetweenGeoPoint(geoPoint(10, 50), geoPoint(10, 51));
    // metre holds degrees of latitude per metre, so 50 + 9 * metre lies 9 m to the north. The
    // first two rows enclose the default accuracy of 10 m from both sides. A missing way point and
    // one without a position are answered with false and not with a failure.
    const struct
    {
        const char *name;
        std::shared_ptr<MRWayPoint> other;
        bool expected;
    } cases[] = {
        {"9 m apart", wayPointAt(10, 50 + 9 * metre), true},
        {"11 m apart", wayPointAt(10, 50 + 11 * metre), false},
        {"itself", wayPoint, true},
        {"zero position", std::make_shared<MRWayPoint>(), false},
        {"nil", nullptr, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(wayPoint->matchesWayPoint(c.other.get()), c.expected);
    }
    // The same pair that is 11 m apart and fails by default matches once the caller passes 12 m.
    EXPECT_TRUE(wayPoint->matchesWayPoint(cases[1].other.get(), 12));
    EXPECT_TRUE(wayPoint->matchesGeoPoint(geoPoint(10, 50 + 9 * metre)));
    EXPECT_FALSE(wayPoint->matchesGeoPoint(geoPoint(10, 50 + 11 * metre)));
}

TEST(MRWayPoint, MatchingDueEastAtEveryLatitude)
{
    // The box test before the distance must reach the accuracy east and west wherever the way
    // point lies: a degree of longitude shrinks with the cosine of the latitude.
    const struct
    {
        double latitude;
        double metresEast;
        // With a box as wide in degrees as at the equator, 10 m would shrink to 10 * cos(70°),
        // about 3.4 m, and the row with 9 m at 70 degrees would be lost. The rows with 11 m and 30
        // m show that a wider box must not let far points through.
        bool expected;
    } cases[] = {{47, 9, true}, {60, 9, true}, {70, 9, true}, {-70, 9, true}, {70, 11, false}, {70, 30, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.latitude << " degrees, " << c.metresEast << " m east");
        // Metres east along the parallel, by the great-circle distance itself.
        const double metre = 0.001 / GeoUtils::distanceBetweenGeoPoint(geoPoint(10, c.latitude), geoPoint(10.001, c.latitude));
        // The step of 0.001 degrees above is kept small because a great circle leaves the parallel
        // over longer spans, which would spoil the scale.
        const auto wayPoint = wayPointAt(10, c.latitude);
        const auto other = wayPointAt(10 + c.metresEast * metre, c.latitude);
        EXPECT_EQ(wayPoint->matchesWayPoint(other.get()), c.expected);
        // Asked from both ends, because the answer must not depend on which of the two points the
        // box is drawn around.
        EXPECT_EQ(other->matchesWayPoint(wayPoint.get()), c.expected);
    }
    // With an accuracy wide enough, 30 m due east at 70 degrees match too.
    const double metre = 0.001 / GeoUtils::distanceBetweenGeoPoint(geoPoint(10, 70), geoPoint(10.001, 70));
    EXPECT_TRUE(wayPointAt(10, 70)->matchesWayPoint(wayPointAt(10 + 30 * metre, 70).get(), 31));
}

TEST(MRWayPoint, MergeAndState)
{
    auto unnamed = wayPointAt(10, 50, 0);
    auto other = wayPointAt(10, 50, 250);
    other->setName(QStringLiteral("Pass"));
    // Merging only fills gaps: this way point has no name and altitude 0, so it takes "Pass" and
    // 250.
    unnamed->mergeWithWayPoint(other.get());
    EXPECT_EQ(unnamed->name(), QStringLiteral("Pass"));
    EXPECT_EQ(unnamed->altitude(), 250);

    auto named = wayPointAt(10, 50, 120);
    named->setName(QStringLiteral("Hut"));
    // Name and altitude are both set here, so "Hut" and 120 stay and nothing comes over from the
    // other way point.
    named->mergeWithWayPoint(other.get());
    EXPECT_EQ(named->name(), QStringLiteral("Hut"));
    EXPECT_EQ(named->altitude(), 120);
    EXPECT_TRUE(named->hasPriority());

    auto emptyName = wayPointAt(10, 50);
    emptyName->setName(QStringLiteral(""));
    EXPECT_FALSE(emptyName->hasPriority());
    emptyName->mergeWithWayPoint(other.get());
    EXPECT_EQ(emptyName->name(), QStringLiteral("Pass"));

    const struct
    {
        std::int32_t state, expected;
    } states[] = {{3, 0}, {4, 0}, {1, 1}, {2, 2}, {0, 0}};
    // resetState turns 3 and 4 into 0 and leaves 0, 1 and 2 as they are. Each row sets the state
    // first, so the shared way point carries nothing over.
    for (const auto &s : states) {
        SCOPED_TRACE(s.state);
        named->setState(s.state);
        named->resetState();
        EXPECT_EQ(named->state(), s.expected);
    }
}

TEST(MRWayPoint, QueriesOfTheModelController)
{
    Fixture f;
    f.controller->distanceToOrigin = 4200;
    // The answer is the controller's, passed on unchanged: 4200 as set on the line above.
    EXPECT_EQ(f.wayPoint->distanceToOrigin(), 4200);
    EXPECT_TRUE(f.wayPoint->validateForConsistency());

    auto alone = wayPointAt(10, 50);
    // The failure text quotes the condition that did not hold, so these checks depend on the
    // wording of the condition in the validating code. The first case lacks a controller, the
    // second has one but no position.
    EXPECT_NE(modeltest::failureText([&] { alone->validateForConsistency(); }).indexOf(QStringLiteral("self.modelController")), -1);
    auto nowhere = std::make_shared<MRWayPoint>();
    nowhere->setModelController(f.controller);
    EXPECT_NE(modeltest::failureText([&] { nowhere->validateForConsistency(); })
                  .indexOf(QStringLiteral("HVIsZeroGeoPoint(self.geoPosition) == 0")),
              -1);

    // The controller is not kept alive by its way points.
    std::weak_ptr<RecordingModelController> weak = f.controller;
    // Drops the last strong reference. The way point outlives its controller and must then answer
    // null instead of a dangling pointer.
    f.controller.reset();
    EXPECT_TRUE(weak.expired());
    EXPECT_EQ(f.wayPoint->modelController(), nullptr);
}

TEST(MRWayPoint, UndoOfSingleKeyPaths)
{
    Fixture f;
    platform::UndoManager &undo = *f.controller->undo;
    // Without grouping by event, every undo step below has to be opened and closed by hand.
    undo.setGroupsByEvent(false);

    // Nothing is registered while registration is off.
    undo.disableUndoRegistration();
    f.wayPoint->undoableSetValue(QStringLiteral("Ridge"), QStringLiteral("name"));
    undo.enableUndoRegistration();
    EXPECT_EQ(f.wayPoint->name(), QStringLiteral("Ridge"));
    EXPECT_FALSE(undo.canUndo());
    // The plain setter registers no undo step. It puts the null name back, which the undo of "Col"
    // must restore further down.
    f.wayPoint->setName(QString());

    undo.beginUndoGrouping();
    f.wayPoint->undoableSetValue(QStringLiteral("Col"), QStringLiteral("name"));
    undo.endUndoGrouping();
    EXPECT_EQ(f.wayPoint->name(), QStringLiteral("Col"));
    undo.undo();
    EXPECT_TRUE(f.wayPoint->name().isNull());
    undo.redo();
    EXPECT_EQ(f.wayPoint->name(), QStringLiteral("Col"));

    // A drag: many changes, one undo step back to the value before it.
    f.wayPoint->undoableSnapshotValueForKeyPath(QStringLiteral("perimeter"));
    // These setters register nothing. The snapshot taken before them holds 20, and the commit
    // registers that value, so one undo leads from 45 straight to 20 and skips 30.
    f.wayPoint->setPerimeter(30);
    f.wayPoint->setPerimeter(45);
    undo.beginUndoGrouping();
    f.wayPoint->undoableCommitValueForKeyPath(QStringLiteral("perimeter"));
    undo.endUndoGrouping();
    undo.undo();
    EXPECT_EQ(f.wayPoint->perimeter(), 20);

}

TEST(MRWayPoint, ObservationArgumentsAreChecked)
{
    auto wayPoint = wayPointAt(10, 50);
    // A null observer is refused on both paths, when adding and when removing.
    EXPECT_THROW(wayPoint->addObserver(nullptr, QStringLiteral("name")), platform::InternalInconsistencyException);
    EXPECT_THROW(wayPoint->removeObserver(nullptr, QStringLiteral("name")), platform::InternalInconsistencyException);
}

// ---- Archive ----

TEST(MRWayPoint, ArchiveRoundTripGivesIdenticalBytes)
{
    auto wayPoint = wayPointAt(10.25, 50.5, 880);
    wayPoint->setName(QStringLiteral("Alp"));
    wayPoint->setComment(QStringLiteral("water"));
    wayPoint->setUrlString(QStringLiteral("https://example.org/alp"));
    wayPoint->setCreator(QStringLiteral("import"));
    wayPoint->setPerimeter(35);
    // Type, state, label colour and lock get values that differ from those of a new way point.
    // Only so can the checks below tell a value that was left out of the archive from one that was
    // read back.
    wayPoint->setType(2);
    wayPoint->setState(3);
    wayPoint->setLabelColor(200);
    wayPoint->setLockedForWGS84Position(true);
    wayPoint->setModelController(std::make_shared<RecordingModelController>());

    platform::Error error;
    const QByteArray data = platform::KeyedArchiver::archivedData(wayPoint, &error);
    ASSERT_FALSE(data.isEmpty()) << error.description().toStdString();
    auto decoded = modeltest::decode<MRWayPoint>(data, &error);
    ASSERT_NE(decoded, nullptr) << error.description().toStdString();
    EXPECT_EQ(decoded->identifier(), wayPoint->identifier());
    EXPECT_EQ(decoded->name(), QStringLiteral("Alp"));
    EXPECT_EQ(decoded->comment(), QStringLiteral("water"));
    EXPECT_EQ(decoded->urlString(), QStringLiteral("https://example.org/alp"));
    EXPECT_EQ(decoded->creator(), QStringLiteral("import"));
    EXPECT_EQ(decoded->perimeter(), 35);
    EXPECT_EQ(decoded->altitude(), 880);
    // Not archived.
    EXPECT_EQ(decoded->type(), 0);
    EXPECT_EQ(decoded->state(), 0);
    EXPECT_EQ(decoded->labelColor(), 111u);
    EXPECT_FALSE(decoded->lockedForWGS84Position());
    EXPECT_EQ(decoded->modelController(), nullptr);
    // Equal bytes are a stronger test than equal getters: identifiers, key order and number
    // formats must all survive the round trip.
    EXPECT_EQ(platform::KeyedArchiver::archivedData(decoded), data);
}

TEST(MRWayPoint, SharedWayPointDecodesToOneObject)
{
    // Written by our archiver and by plistlib.
    auto wayPoint = wayPointAt(10, 50);
    // The same pointer twice, so the archive has to express identity and not just equal contents.
    const QList<platform::ObjectPtr> twice{wayPoint, wayPoint};
    const QByteArray ours = platform::KeyedArchiver::archivedData(platform::toVariant(twice));
    // "$ref" gives the first object a label and "$same" points back to it, which gives the
    // script's archive the same sharing.
    const QByteArray python = modeltest::pythonArchive(
        QStringLiteral(R"([{%1, "$ref": "w", "MRWayPoint_version": 3, "MRTrackPoint_version": 8, "lat": 50.0, "lon": 10.0, "identifier": "w1"}, {"$same": "w"}])")
            .arg(wayPointClasses()));
    for (const QByteArray &data : {ours, python}) {
        platform::Error error;
        const QVariant root = platform::KeyedUnarchiver::unarchivedObject(
            data, {QStringLiteral("NSArray"), QStringLiteral("MRWayPoint")}, &error);
        ASSERT_TRUE(error.isNull()) << error.description().toStdString();
        const auto points = platform::objectListFromVariant<MRWayPoint>(root);
        ASSERT_EQ(points.size(), 2);
        // Compares the pointers, so two separate way points with equal values would fail.
        EXPECT_EQ(points[0], points[1]);
    }
}

TEST(MRWayPoint, OlderArchiveVersionsDecodeWithTheirDefaults)
{
    // Adds the class chain to the given fields, so each call lists only what its version wrote.
    const auto decode = [](const QString &fields) {
        return modeltest::decode<MRWayPoint>(
            modeltest::pythonArchive(QStringLiteral("{%1, %2}").arg(wayPointClasses(), fields)));
    };
    // Without a version key the archive counts as version 0. Its position is one point, longitude
    // first, and its altitude is stored as "height".
    auto v0 = decode(QStringLiteral(
        R"("WGS84Location": {"$point": [8.5, 47.25]}, "height": 512.0, "name": "Old", "comment": "c", "urlString": "u", "creator": "me", "perimeter": 99.0)"));
    ASSERT_NE(v0, nullptr);
    EXPECT_EQ(v0->longitude(), 8.5);
    EXPECT_EQ(v0->latitude(), 47.25);
    EXPECT_EQ(v0->altitude(), 512);
    EXPECT_EQ(v0->name(), QStringLiteral("Old"));
    EXPECT_EQ(v0->comment(), QStringLiteral("c"));
    EXPECT_EQ(v0->urlString(), QStringLiteral("u"));
    EXPECT_EQ(v0->creator(), QStringLiteral("me"));
    // The stored 99 is not read for version 0, nor for version 1 below, and both get the default
    // of 20. Version 3 reads it.
    EXPECT_EQ(v0->perimeter(), 20);

    const QString track = QStringLiteral(R"("MRTrackPoint_version": 8, "lat": 50.0, "lon": 10.0, "alt": 3.0)");
    auto v1 = decode(QStringLiteral(R"("MRWayPoint_version": 1, %1, "perimeter": 99.0, "name": "One")").arg(track));
    ASSERT_NE(v1, nullptr);
    EXPECT_EQ(v1->perimeter(), 20);
    EXPECT_EQ(v1->name(), QStringLiteral("One"));
    EXPECT_EQ(v1->altitude(), 3);

    auto v3 = decode(QStringLiteral(R"("MRWayPoint_version": 3, %1, "perimeter": 99.0)").arg(track));
    ASSERT_NE(v3, nullptr);
    EXPECT_EQ(v3->perimeter(), 99);
    EXPECT_TRUE(v3->name().isNull());

    platform::Error error;
    // A number where the name belongs rejects the whole way point and sets the error. It is
    // neither converted to text nor skipped.
    EXPECT_EQ(modeltest::decode<MRWayPoint>(
                  modeltest::pythonArchive(
                      QStringLiteral(R"({%1, "MRWayPoint_version": 3, %2, "name": 12})").arg(wayPointClasses(), track)),
                  &error),
              nullptr);
    EXPECT_FALSE(error.isNull());
}

} // namespace MRWayPointTestsFile
