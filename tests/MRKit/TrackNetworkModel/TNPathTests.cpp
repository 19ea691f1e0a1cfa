/*
 * Checks how a path keeps its course and what it derives from it: the binary form, the stored box
 * and region query, the zoom outlines, distance, ascent and descent, nodes and profiles. Tests
 * that need a store build on TNPathTest, which inserts objects into the fixture's context, saves
 * them and fetches them again after reopen(). Setting a changed course marks the derived values
 * for update; updateTrackDependencies or a read of the distance then works them out, while ascent
 * and descent arrive later through the task queue and the event loop. The threshold tests write to
 * the shared user defaults and put the earlier value back before their last expectations.
 */
#include "TNStoreFixture.h"

#include "GeoLocationTrack.h"
#include "HVTaskQueue.h"
#include "HVUserDefaults.h"
#include "MKMapRegionPath.h"
#include "TNCourseLocationsValueTransformer.h"
#include "TNLocation.h"
#include "TNPath.h"

#include "Platform/Foundation/KeyValueObserver.h"
#include "Platform/Store/FetchRequest.h"

#include <QCoreApplication>
#include <QDataStream>

#include <algorithm>
#include <bit>
#include <cmath>

namespace TNPathTests {

using platform::Location;

// 2147483647, the index of the map's east edge at +180 degrees. The shift is done in 64 bits
// because 2^31 does not fit a 32-bit int.
constexpr qint64 largestIndex = (qint64(1) << 31) - 1;

// The accuracies are fixed at 5 and 3, the values the round-trip test expects back. Without
// seconds the location has no timestamp at all, which differs from a time of 0.
Location at(double latitude, double longitude, double altitude = 0, std::optional<double> seconds = std::nullopt)
{
    std::optional<platform::Date> time;
    if (seconds)
        time = platform::Date(*seconds);
    return Location({latitude, longitude}, altitude, 5, 3, time);
}

// A course running north-east from (47.0, 8.0), about 150 m per step.
QList<Location> course(int count = 3, double fromLatitude = 47.0, double fromLongitude = 8.0)
{
    QList<Location> locations;
    // Altitude grows by 10 and time by one second per step, so course(3) ends at (47.002, 8.002),
    // altitude 420, time 1002. A shorter course from the same start is the beginning of a longer
    // one, which the containment test uses.
    for (int i = 0; i < count; ++i)
        locations << at(fromLatitude + i * 0.001, fromLongitude + i * 0.001, 400 + i * 10, 1000.0 + i);
    return locations;
}

platform::FetchRequest inRegion(const GeoLocationRegion &region)
{
    platform::FetchRequest request(QStringLiteral("TNPath"));
    request.predicate = TNPath::predicateForIntersectingGeoLocationRegion(region);
    return request;
}

// Counts notifications per key path and ignores the object and the change. A key that was not
// heard has no entry, so an empty hash means silence. It is registered by address and therefore
// has to be removed before it goes out of scope.
class HeardKeys : public platform::KeyValueObserver
{
public:
    void observeValueForKeyPath(const QString &keyPath, platform::Object *, const platform::KeyValueChange &, void *) override
    {
        ++heard[keyPath];
    }
    QHash<QString, int> heard;
};

TEST(TNCourseLocationsValueTransformerTest, aCourseReadsBackWholeAndBrokenDataReadsAsNil)
{
    TNCourseLocationsValueTransformer transformer;
    // One location with a time and one without, so both states of the optional timestamp pass
    // through the transformer.
    const QList<Location> locations{at(47.5, 8.25, 512.5, 12.75), at(-33.9, 151.2, -1, std::nullopt)};
    const QByteArray data = transformer.transformedValue(QVariant::fromValue(locations)).toByteArray();
    const auto back = transformer.reverseTransformedValue(data).value<QList<Location>>();
    ASSERT_EQ(back.size(), 2);
    EXPECT_EQ(back[0].coordinate(), locations[0].coordinate());
    EXPECT_EQ(back[0].altitude(), 512.5);
    EXPECT_EQ(back[0].horizontalAccuracy(), 5);
    EXPECT_EQ(back[0].verticalAccuracy(), 3);
    ASSERT_TRUE(back[0].timestamp());
    EXPECT_EQ(back[0].timestamp()->timeIntervalSinceReferenceDate(), 12.75);
    EXPECT_FALSE(back[1].timestamp());

    // Cut short, or with another format byte: nothing rather than a shorter course.
    EXPECT_FALSE(transformer.reverseTransformedValue(data.left(data.size() - 1)).isValid());
    QByteArray otherFormat = data;
    // The first byte is the format number, written as 1; with any other content left intact, a 2
    // there is enough to refuse the data.
    otherFormat[0] = 2;
    EXPECT_FALSE(transformer.reverseTransformedValue(otherFormat).isValid());
    EXPECT_FALSE(transformer.transformedValue(QStringLiteral("not a course")).isValid());
}

// Stores written before hold the courses as QDataStream wrote them: the transformer writes those
// very bytes and reads them back bit for bit, odd values (a NaN, a negative zero, a huge time) too.
TEST(TNCourseLocationsValueTransformerTest, theBytesAreThoseOfTheStoresWrittenBefore)
{
    const QList<Location> locations{at(47.5, 8.25, 512.5, 12.75), at(-33.9, 151.2, -1, std::nullopt),
                                    Location({-0.0, 1e-300}, std::nan(""), -1, 0, platform::Date(8.5e12)),
                                    at(90, -180, 8848.86, -1e9)};
    QByteArray written;
    {
        QDataStream stream(&written, QIODevice::WriteOnly);
        // Version and precision are pinned so that the expected bytes don't follow the defaults of
        // the Qt in use. The header takes 1 + 4 bytes and each location six doubles and a bool, 49
        // bytes, so these four locations give 5 + 4 * 49 = 201 bytes.
        stream.setVersion(QDataStream::Qt_6_4);
        stream.setFloatingPointPrecision(QDataStream::DoublePrecision);
        // size() is a 64-bit number; the cast fixes the count at four bytes.
        stream << quint8(1) << quint32(locations.size());
        // A missing time still fills its eight bytes, as 0.0 after a false flag, so every record
        // has the same length.
        for (const Location &location : locations)
            stream << location.coordinate().latitude << location.coordinate().longitude << location.altitude()
                   << location.horizontalAccuracy() << location.verticalAccuracy() << bool(location.timestamp())
                   << (location.timestamp() ? location.timestamp()->timeIntervalSinceReferenceDate() : 0.0);
    }
    EXPECT_EQ(TNCourseLocationsValueTransformer::dataWithLocations(locations), written);

    const auto back = TNCourseLocationsValueTransformer::locationsWithData(written);
    ASSERT_TRUE(back);
    ASSERT_EQ(back->size(), locations.size());
    // Doubles are compared by bit pattern because NaN is unequal to itself and -0.0 equals 0.0: a
    // plain comparison would fail on the first and overlook a lost sign on the second.
    const auto bits = [](double value) { return std::bit_cast<quint64>(value); };
    for (qsizetype i = 0; i < locations.size(); ++i) {
        SCOPED_TRACE(i);
        const Location &a = locations[i];
        const Location &b = (*back)[i];
        EXPECT_EQ(bits(b.coordinate().latitude), bits(a.coordinate().latitude));
        EXPECT_EQ(bits(b.coordinate().longitude), bits(a.coordinate().longitude));
        EXPECT_EQ(bits(b.altitude()), bits(a.altitude()));
        EXPECT_EQ(b.horizontalAccuracy(), a.horizontalAccuracy());
        EXPECT_EQ(b.verticalAccuracy(), a.verticalAccuracy());
        // Has to stop the test on a mismatch, since the block below dereferences both timestamps
        // after testing only one.
        ASSERT_EQ(bool(b.timestamp()), bool(a.timestamp()));
        if (a.timestamp()) {
            EXPECT_EQ(b.timestamp()->timeIntervalSinceReferenceDate(), a.timestamp()->timeIntervalSinceReferenceDate());
        }
    }
    // An empty course is the header alone; fewer bytes than a header read as nothing.
    EXPECT_EQ(TNCourseLocationsValueTransformer::dataWithLocations({}), QByteArray::fromHex("0100000000"));
    EXPECT_TRUE(TNCourseLocationsValueTransformer::locationsWithData(QByteArray::fromHex("0100000000")));
    EXPECT_FALSE(TNCourseLocationsValueTransformer::locationsWithData(QByteArray::fromHex("01000000")));
}

class TNPathTest : public TNStoreFixture
{
protected:
    // An empty list leaves the course unset, for paths without one. The check is an EXPECT because
    // ASSERT returns without a value and can't be used in a function that returns something.
    std::shared_ptr<TNPath> newPath(const QList<Location> &locations = course())
    {
        auto path = std::dynamic_pointer_cast<TNPath>(insert(QStringLiteral("TNPath")));
        EXPECT_TRUE(path);
        if (path && !locations.isEmpty())
            path->setCourseLocations(locations);
        return path;
    }

    // Gives a free-standing location; it becomes a node once it is passed to addPathNodes. Most
    // callers place it on an end of the path's course.
    std::shared_ptr<TNLocation> node(double latitude, double longitude)
    {
        auto location = std::dynamic_pointer_cast<TNLocation>(insert(QStringLiteral("TNLocation")));
        location->setCoordinate({latitude, longitude});
        return location;
    }

    // Fetches the single path of the store. The result is null when there is none, so callers
    // assert it before use; with several, the expectation fails and the first is returned.
    std::shared_ptr<TNPath> fetchOnly()
    {
        const auto all = context->fetchObjects(platform::FetchRequest(QStringLiteral("TNPath")));
        EXPECT_EQ(all.size(), 1);
        return all.isEmpty() ? nullptr : std::dynamic_pointer_cast<TNPath>(all.first());
    }

    // Callers save before this and fetch their objects anew afterwards, so what they then check
    // comes from the store and not from objects still in memory.
    void reopen()
    {
        close();
        open();
    }
};

TEST_F(TNPathTest, theCourseAndItsBoxOutliveTheStore)
{
    auto path = newPath();
    const QString identifier = path->identifier();
    ASSERT_TRUE(context->save());
    reopen();

    auto read = fetchOnly();
    ASSERT_TRUE(read);
    EXPECT_EQ(read->identifier(), identifier);
    const auto locations = read->courseLocations();
    EXPECT_TRUE(TNAbstractPath::isEqualCourseLocations(locations, course()));
    // Read back from the four stored integers.
    const GeoLocationRegion region = read->coordinateRegion();
    // course() spans 47.0 to 47.002 and 8.0 to 8.002, hence the centre (47.001, 8.001) and spans
    // of 0.002. The tolerance leaves room for the rounding of degrees to integer indexes.
    EXPECT_NEAR(region.center.latitude, 47.001, 1e-6);
    EXPECT_NEAR(region.center.longitude, 8.001, 1e-6);
    EXPECT_NEAR(region.span.latitudeDelta, 0.002, 1e-6);
    EXPECT_NEAR(region.span.longitudeDelta, 0.002, 1e-6);
    EXPECT_EQ(sqlite(QStringLiteral("PRAGMA integrity_check")), QStringLiteral("ok"));
    // The course lives in a table of its own, one row for the one path.
    EXPECT_EQ(sqlite(QStringLiteral("SELECT count(*) FROM TNPathCourse")), QStringLiteral("1"));
}

TEST_F(TNPathTest, aCourseOfOneLocationIsNoCourse)
{
    auto path = newPath();
    ASSERT_EQ(path->courseLocations().size(), 3);
    // A course needs two locations to have any length. Setting a single one on a path that has a
    // course clears it and removes the course object too, instead of keeping a one-point course.
    path->setCourseLocations({at(47, 8)});

    EXPECT_TRUE(path->courseLocations().isEmpty());
    EXPECT_FALSE(path->valueForKey(QStringLiteral("course")).isValid());
    // Nothing has been saved here, so the fetch also has to take the context's pending deletion
    // into account.
    EXPECT_EQ(context->fetchObjects(platform::FetchRequest(QStringLiteral("TNPathCourse"))).size(), 0);
    const GeoLocationRegion region = path->coordinateRegion();
    EXPECT_EQ(region.center, GeoLocationRegionZero.center);
    EXPECT_FALSE(path->track());

    // The update that follows then finds no track: no distance, ascent or descent.
    path->updateTrackDependencies();
    EXPECT_FALSE(path->distance());
    EXPECT_FALSE(path->ascent());
    EXPECT_FALSE(path->descent());
}

TEST_F(TNPathTest, anEqualCourseChangesNothingAndARefillKeepsTheCourseObject)
{
    auto path = newPath();
    const auto courseObject = path->valueForKey(QStringLiteral("course"));
    // The first course counts as change number 1. The observer is added after it, so it hears only
    // what the later calls do.
    ASSERT_EQ(path->courseChangeCount(), 1u);
    HeardKeys observer;
    for (const char *key : {"course", "courseLocations", "courseChangeCount"})
        path->addObserver(&observer, QString::fromLatin1(key));

    // Within the tolerances: 1e-6 degrees, half a metre, half a second.
    QList<Location> nearlySame;
    for (const auto &location : course())
        nearlySame << Location({location.coordinate().latitude + 1e-6, location.coordinate().longitude}, location.altitude() + 0.5,
                               5, 3, platform::Date(location.timestamp()->timeIntervalSinceReferenceDate() + 0.5));
    // Each difference lies below its limit, so the call must return without a notification, a new
    // count or a replaced course.
    path->setCourseLocations(nearlySame);
    EXPECT_TRUE(observer.heard.isEmpty());
    EXPECT_EQ(path->courseChangeCount(), 1u);

    path->setCourseLocations(course(4));
    EXPECT_EQ(path->courseChangeCount(), 2u);
    EXPECT_EQ(path->courseLocations().size(), 4);
    // A refill puts the new locations into the existing course object instead of creating another,
    // so references to that object stay valid.
    EXPECT_EQ(platform::objectFromVariant(path->valueForKey(QStringLiteral("course"))),
              platform::objectFromVariant(courseObject));
    // Exactly one notification per key: a second would make observers do their work twice for one
    // change.
    for (const char *key : {"course", "courseLocations", "courseChangeCount"})
        EXPECT_EQ(observer.heard.value(QString::fromLatin1(key)), 1) << key;
    // The refill counts as a course change for the derived values.
    EXPECT_TRUE(path->requiresUpdateForKey(QStringLiteral("distance")));
    EXPECT_TRUE(path->requiresUpdateForKey(QStringLiteral("ascent")));
    for (const char *key : {"course", "courseLocations", "courseChangeCount"})
        path->removeObserver(&observer, QString::fromLatin1(key));
}

TEST(TNAbstractPathCompareTest, courseListsDifferByCountOrBeyondATolerance)
{
    const auto base = course(2);
    // Shifts only the first location; a single location beyond a limit is enough to make two lists
    // differ.
    auto moved = [&](double dLat, double dAlt, double dTime) {
        QList<Location> result = base;
        const auto &first = base[0];
        result[0] = Location({first.coordinate().latitude + dLat, first.coordinate().longitude}, first.altitude() + dAlt, 5, 3,
                             platform::Date(first.timestamp()->timeIntervalSinceReferenceDate() + dTime));
        return result;
    };
    EXPECT_TRUE(TNAbstractPath::isEqualCourseLocations({}, {}));
    EXPECT_FALSE(TNAbstractPath::isEqualCourseLocations(base, course(3)));
    // The limits are 0.00001 degrees, one metre and one second. Values just below them, all three
    // at once, still count as equal; a difference that reaches one limit does not.
    EXPECT_TRUE(TNAbstractPath::isEqualCourseLocations(base, moved(0.000009, 0.99, 0.99)));
    EXPECT_FALSE(TNAbstractPath::isEqualCourseLocations(base, moved(0.00001, 0, 0)));
    EXPECT_FALSE(TNAbstractPath::isEqualCourseLocations(base, moved(0, 1.0, 0)));
    EXPECT_FALSE(TNAbstractPath::isEqualCourseLocations(base, moved(0, 0, 1.0)));
}

TEST_F(TNPathTest, theStoredBoxIsClampedAndTheCachedOneIsNot)
{
    // The map ends at latitude 85.051125, so this whole course lies north of it. The stored
    // integers are cut to that edge, while the box kept in memory has its true centre, (88 + 89.5)
    // / 2 = 88.75.
    auto path = newPath({at(88, 179), at(89.5, 180)});
    const qint64 maxLat = TNLocation::tranformLocationDegreesToLocationIndex(85.051125);
    // region() lists the four stored integers, separated by commas, as minimum and maximum
    // latitude, then minimum and maximum longitude.
    const QStringList parts = path->region().split(QLatin1Char(','));
    ASSERT_EQ(parts.size(), 4);
    EXPECT_EQ(parts[0].toLongLong(), maxLat); // minimum latitude 88 clamps to the map's edge too
    EXPECT_EQ(parts[1].toLongLong(), maxLat);
    EXPECT_EQ(parts[2].toLongLong(), TNLocation::tranformLocationDegreesToLocationIndex(179));
    // +180 stays on the east edge instead of wrapping to -180.
    EXPECT_EQ(parts[3].toLongLong(), largestIndex);
    EXPECT_EQ(path->valueForKey(QStringLiteral("regionMaxLongitude_i")).toLongLong(), largestIndex);
    EXPECT_NEAR(path->coordinateRegion().center.latitude, 88.75, 1e-9);

    // A query reaching past the map's edge is clamped the same way and finds the path.
    ASSERT_TRUE(context->save());
    // The query runs from 85.045 to 85.055 north, past the edge, and from 179.985 to 179.995 east.
    // Its north side is cut to 85.051125, the very index stored as the path's minimum latitude, so
    // the boxes meet only because both are clamped alike and equal indexes count as touching.
    const auto found = context->fetchObjects(inRegion({{85.05, 179.99}, {0.01, 0.01}}));
    EXPECT_EQ(found.size(), 1);
}

TEST_F(TNPathTest, outlinesExistForZoomLevelsUpToTwentyOne)
{
    auto path = newPath();
    // Each doubling of the scale is one level: 1.0 gives 20, 2.0 gives 21 and 4.0 gives 22. A
    // scale of 1.1 lies between 20 and 21 and falls to 20, so it gets the outline already made.
    auto outline = path->convexRegionPathForZoomScale(1.0); // level 20
    ASSERT_TRUE(outline);
    EXPECT_EQ(path->convexRegionPathForZoomScale(1.1), outline); // same level, same slot
    EXPECT_TRUE(path->convexRegionPathForZoomScale(2.0));       // level 21
    EXPECT_FALSE(path->convexRegionPathForZoomScale(4.0));      // level 22 has no slot
    path->setCourseLocations(course(5));
    // A new course must drop the outlines made from the old one, or the map would go on using the
    // former shape.
    EXPECT_NE(path->convexRegionPathForZoomScale(1.0), outline);
}

TEST_F(TNPathTest, readingTheDistanceRunsAPendingUpdateFirst)
{
    auto path = newPath();
    ASSERT_TRUE(path->requiresUpdateForKey(QStringLiteral("distance")));
    // Reading through the key is what triggers the update; nothing calls updateTrackDependencies
    // here. The pending mark is gone afterwards, so a second read needs no new calculation.
    const auto distance = path->valueForKey(QStringLiteral("distance"));
    ASSERT_TRUE(distance.isValid());
    EXPECT_NEAR(distance.toDouble(), path->track()->distance(), 1e-9);
    // Two steps of roughly 135 m each give about 270 m, well above the bound.
    EXPECT_GT(distance.toDouble(), 200);
    EXPECT_FALSE(path->requiresUpdateForKey(QStringLiteral("distance")));
}

TEST_F(TNPathTest, ascentAndDescentArriveFromTheTaskQueue)
{
    // Climbs 50 m and then drops 30 m. The test compares the two results instead of expecting 50
    // and 30, as the ascent threshold has a say in the exact figures.
    auto path = newPath({at(47.0, 8.0, 400), at(47.001, 8.0, 450), at(47.002, 8.0, 420)});
    path->updateTrackDependencies();
    HVTaskQueue::defaultMainQueue()->waitAllTasksDone();
    // The finished tasks hand their results over through the main event loop, so events have to be
    // processed before ascent() has a value. The limit of 20 rounds turns a result that fails to
    // come into a failed assertion instead of a hang.
    for (int i = 0; i < 20 && !path->ascent(); ++i)
        QCoreApplication::processEvents();
    ASSERT_TRUE(path->ascent());
    ASSERT_TRUE(path->descent());
    EXPECT_GT(*path->ascent(), *path->descent());
    EXPECT_GT(*path->ascent(), 0);
}

// A new ascent threshold reaches every awake path, inserted or read back from the store, and no
// disposed one; the paths share one observer of the defaults.
TEST_F(TNPathTest, aNewAscentThresholdMarksTheAscentOfEveryAwakePathForUpdate)
{
    newPath(course(3, 47.0, 8.0));
    newPath(course(3, 47.1, 8.1));
    platform::Error error;
    ASSERT_TRUE(context->save(&error));
    // The two paths saved above come back as fetched objects; the third, added below, is freshly
    // inserted. The test thus covers both ways for a path to wake.
    reopen();
    QList<std::shared_ptr<TNPath>> paths;
    for (const auto &object : context->fetchObjects(platform::FetchRequest(QStringLiteral("TNPath"))))
        paths << std::dynamic_pointer_cast<TNPath>(object);
    ASSERT_EQ(paths.size(), 2);
    paths << newPath(course(3, 47.2, 8.2));
    auto disposed = newPath(course(3, 47.3, 8.3));
    // Clears the ascent mark that the new or fetched course left behind. Without this the paths
    // would count as marked before the threshold changes, and the test would prove nothing.
    for (const auto &path : paths)
        path->updateTrackDependencies();
    disposed->updateTrackDependencies();
    disposed->dispose();
    const QString ascent = QStringLiteral("ascent");
    for (const auto &path : paths)
        ASSERT_FALSE(path->requiresUpdateForKey(ascent));
    ASSERT_FALSE(disposed->requiresUpdateForKey(ascent));

    auto defaults = HVUserDefaults::standardUserDefaults();
    const QString key = TNAbstractPath::ascentThresholdDefaultsKey();
    const QVariant before = defaults->objectForKey(key);
    defaults->setObject(before.toDouble() + 7, key);
    auto allMarked = [&] {
        return std::all_of(paths.cbegin(), paths.cend(), [&](const auto &path) { return path->requiresUpdateForKey(ascent); });
    };
    // The change arrives through the event loop, so events are processed until all paths are
    // marked, at most 200 rounds.
    for (int i = 0; i < 200 && !allMarked(); ++i)
        QCoreApplication::processEvents();
    // The earlier state is restored before the expectations, so a failure doesn't leave the
    // changed threshold to other tests. A key that had no value is removed instead of being set to
    // an invalid one.
    if (before.isValid())
        defaults->setObject(before, key);
    else
        defaults->removeObjectForKey(key);
    EXPECT_TRUE(allMarked());
    EXPECT_FALSE(disposed->requiresUpdateForKey(ascent));
}

// A private queue's paths are read and saved on that queue; the main queue, where the change is
// delivered, must not mark them meanwhile.
TEST_F(TNPathTest, aNewAscentThresholdLeavesThePathsOfAPrivateQueueAlone)
{
    newPath(course(3, 47.0, 8.0));
    ASSERT_TRUE(context->save());
    auto background = platform::ManagedObjectContext::create(platform::ManagedObjectContext::ConcurrencyType::PrivateQueue);
    background->setPersistentStoreCoordinator(coordinator);
    background->setUndoManager(nullptr);
    std::shared_ptr<TNPath> read;
    const QString ascent = QStringLiteral("ascent");
    // Objects of a private-queue context may be touched only on its queue, so each access to this
    // path goes through performBlockAndWait.
    background->performBlockAndWait([&] {
        const auto objects = background->fetchObjects(platform::FetchRequest(QStringLiteral("TNPath")));
        ASSERT_EQ(objects.size(), 1);
        read = std::dynamic_pointer_cast<TNPath>(objects.first());
        read->courseLocations(); // wakes the object
        // With the mark removed, one found at the end can come only from the threshold change.
        read->removeRequiresUpdateForKey(ascent);
    });
    // An ASSERT inside the block leaves only the block, so a failed fetch has to be caught again
    // out here.
    ASSERT_TRUE(read);

    // A main-queue path woken at the same time tells when the change has been delivered.
    auto shown = newPath(course(3, 47.1, 8.1));
    shown->updateTrackDependencies();
    auto defaults = HVUserDefaults::standardUserDefaults();
    const QString key = TNAbstractPath::ascentThresholdDefaultsKey();
    const QVariant before = defaults->objectForKey(key);
    defaults->setObject(before.toDouble() + 7, key);
    for (int i = 0; i < 200 && !shown->requiresUpdateForKey(ascent); ++i)
        QCoreApplication::processEvents();
    if (before.isValid())
        defaults->setObject(before, key);
    else
        defaults->removeObjectForKey(key);
    ASSERT_TRUE(shown->requiresUpdateForKey(ascent));
    // Starts as true so that the test fails if the block doesn't run and set it.
    bool marked = true;
    background->performBlockAndWait([&] {
        marked = read->requiresUpdateForKey(ascent);
        // The path is disposed and the test's reference dropped on the path's own queue, not when
        // the test function ends on the main thread.
        read->dispose();
        read.reset();
    });
    EXPECT_FALSE(marked);
}

TEST_F(TNPathTest, anOlderFlagMovesToItsAttributeWithoutUndo)
{
    auto path = newPath();
    // Puts the flag where older stores have it, among the additional properties, and not into the
    // attribute.
    path->setAdditionalProperty(true, QStringLiteral("flagged"));
    ASSERT_TRUE(context->save());
    reopen();

    auto read = fetchOnly();
    ASSERT_TRUE(read);
    read->courseLocations(); // wakes the object
    EXPECT_TRUE(read->isFlagged());
    EXPECT_FALSE(read->additionalProperties().contains(QStringLiteral("flagged")));
    // The move happens on waking, without any action of the user, so it must not leave a step to
    // undo.
    EXPECT_FALSE(undoManager->canUndo());
}

TEST_F(TNPathTest, disposingKeepsWhatIsStored)
{
    auto path = newPath();
    auto a = node(47.0, 8.0);
    auto b = node(47.002, 8.002);
    path->addPathNodes({a, b});
    ASSERT_TRUE(context->save());
    // Disposing releases what the object holds in memory. If it cleared the course or the nodes
    // through the ordinary setters, the context would have changes and the next save would write
    // the loss to the store.
    path->dispose();
    EXPECT_FALSE(context->hasChanges());
    ASSERT_TRUE(context->save());
    reopen();
    auto read = fetchOnly();
    ASSERT_TRUE(read);
    EXPECT_EQ(read->courseLocations().size(), 3);
    EXPECT_EQ(read->nodes().size(), 2);
}

TEST_F(TNPathTest, deletingTakesCourseNodesAndProfilesAlong)
{
    auto path = newPath();
    path->addPathNodes({node(47.0, 8.0), node(47.002, 8.002)});
    path->appendPathProfileForActivityType(1);
    ASSERT_TRUE(context->save());
    // Called before deleteObject, while the path is still a live object of the context.
    path->updateBeforeDelete();
    context->deleteObject(path);
    ASSERT_TRUE(context->save());
    EXPECT_EQ(sqlite(QStringLiteral("SELECT count(*) FROM TNPathCourse")), QStringLiteral("0"));
    EXPECT_EQ(sqlite(QStringLiteral("SELECT count(*) FROM TNPathProfile")), QStringLiteral("0"));
    // Nodes are independent objects that other paths may share, so both outlast the path; only its
    // course and profiles go with it.
    EXPECT_EQ(context->fetchObjects(platform::FetchRequest(QStringLiteral("TNLocation"))).size(), 2);
}

// ---- Nodes and orientation ----

TEST_F(TNPathTest, startAndEndFollowTheStartIdentifier)
{
    auto path = newPath();
    auto a = node(47.0, 8.0);
    auto b = node(47.002, 8.002);
    path->addPathNodes({a, b});
    // Changes only which node counts as the start. The course locations are not turned round:
    // track() still begins at 47.0 although b lies at 47.002.
    path->setStartNode(b);
    EXPECT_EQ(path->startLocationIdentifier(), b->identifier());
    EXPECT_EQ(path->startNode(), b);
    EXPECT_EQ(path->endNode(), a);
    EXPECT_EQ(path->opositeNode(a), b);
    EXPECT_EQ(path->opositeNode(b), a);

    // The stored course begins at the start node; from the end node it runs reversed.
    const auto fromStart = path->track();
    ASSERT_TRUE(fromStart);
    EXPECT_NEAR(fromStart->locations().first().coordinate().latitude, 47.0, 1e-9);
    // a is now the end node, so the course is reversed and begins at 47.002. The choice rests on
    // the node's role and not on its coordinate; a node that doesn't belong to the path gets no
    // track.
    const auto fromEnd = path->trackBeginningAtNode(a);
    ASSERT_TRUE(fromEnd);
    EXPECT_NEAR(fromEnd->locations().first().coordinate().latitude, 47.002, 1e-9);
    EXPECT_FALSE(path->trackBeginningAtNode(node(10, 10)));

    // Nodes already there change nothing.
    path->addPathNodes({b, a});
    // The order stays a, b even though the second call named them the other way round.
    EXPECT_EQ(path->nodes(), (QList<std::shared_ptr<TNLocation>>{a, b}));
}

TEST_F(TNPathTest, aLoopHasOneNodeAsStartAndEnd)
{
    auto loop = newPath({at(47, 8), at(47.001, 8.001), at(47, 8.002), at(47, 8)});
    auto a = node(47, 8);
    loop->addPathNodes({a});
    EXPECT_EQ(loop->startNode(), a);
    EXPECT_EQ(loop->endNode(), a);
    EXPECT_EQ(loop->opositeNode(a), a);
    // The second location tells the direction: 47.001 in stored order, 47.0 if the course ran
    // backwards. The first location can't tell, since a loop begins and ends at the same point.
    EXPECT_NEAR(loop->track()->locations()[1].coordinate().latitude, 47.001, 1e-9);
}

TEST_F(TNPathTest, aStartIdentifierMatchingNoNodeAnswersNoStart)
{
    auto path = newPath();
    path->addPathNodes({node(47.0, 8.0), node(47.002, 8.002)});
    path->setStartLocationIdentifier(QStringLiteral("TNLocation_elsewhere"));
    EXPECT_FALSE(path->startNode());
    // A missing node is the missing start node: the course keeps its stored direction.
    ASSERT_TRUE(path->trackBeginningAtNode(nullptr));
    EXPECT_NEAR(path->trackBeginningAtNode(nullptr)->locations().first().coordinate().latitude, 47.0, 1e-9);
}

TEST_F(TNPathTest, onlyTheFirstAndLastCourseIndexAreNodes)
{
    auto path = newPath(course(4));
    // Four locations have the indexes 0 to 3. Index 4 is one past the end and must answer false
    // instead of being taken for the last.
    const std::pair<std::size_t, bool> cases[] = {{0, true}, {1, false}, {2, false}, {3, true}, {4, false}};
    for (const auto &[index, expected] : cases)
        EXPECT_EQ(path->isIndexForNode(index), expected) << index;
    const auto indexes = path->courseLocationIndexesAtCoordinate({47.001, 8.001}, 5);
    ASSERT_TRUE(indexes);
    EXPECT_TRUE(indexes->count(1));
}

TEST_F(TNPathTest, coursesCompareInEitherDirection)
{
    auto path = newPath();
    auto a = node(47.0, 8.0);
    auto b = node(47.002, 8.002);
    path->addPathNodes({a, b});
    auto reversed = newPath();
    reversed->addPathNodes({a, b});
    // Both paths hold the same locations, but this one starts at b. From a common node their
    // courses therefore run in opposite directions, and they still have to compare as equal.
    reversed->setStartNode(b);
    EXPECT_TRUE(path->isEqualCourseToPath(reversed, 5));
    EXPECT_TRUE(path->isEqualCourseToPath(path, 5));
    // course(2) is the first two of the three locations: a part of the course is contained, though
    // it isn't equal to the whole.
    EXPECT_TRUE(path->isContainingCourseOfTrack(GeoLocationTrack::trackWithLocations(course(2)), 5));
    auto elsewhere = newPath(course(3, 48.0, 9.0));
    EXPECT_FALSE(path->isEqualCourseToPath(elsewhere, 5));
}

TEST_F(TNPathTest, aProfileIsAddedOnlyForANewActivity)
{
    auto path = newPath();
    // The types are bits in a mask: 1 | 8 is 9. Asking for 8 shares a bit with 9 and adds nothing,
    // 16 shares none and adds a second profile, and 32 matches neither.
    path->appendPathProfileForActivityType(1 | 8);
    ASSERT_EQ(path->profiles().size(), 1);
    const auto profile = path->profiles().first();
    EXPECT_TRUE(profile->valueForKey(QStringLiteral("identifier")).toString().startsWith(path->identifier() + QStringLiteral("/profile:")));
    EXPECT_EQ(path->pathProfileForActivityTypeMask(8), profile);

    path->appendPathProfileForActivityType(8); // shares a bit
    EXPECT_EQ(path->profiles().size(), 1);
    path->appendPathProfileForActivityType(16);
    EXPECT_EQ(path->profiles().size(), 2);
    EXPECT_FALSE(path->hasPathProfileForActivityTypeMask(32));

    path->removeAllPathProfiles();
    EXPECT_TRUE(path->profiles().isEmpty());
    // Removing the profiles also deletes their objects; emptying the relationship alone would
    // leave orphans in the context.
    EXPECT_EQ(context->fetchObjects(platform::FetchRequest(QStringLiteral("TNPathProfile"))).size(), 0);
}

TEST_F(TNPathTest, theRegionQueryFindsIntersectingBoxesOnly)
{
    // Query box: 47.0 ... 47.1 north, 8.0 ... 8.1 east.
    const GeoLocationRegion query{{47.05, 8.05}, {0.1, 0.1}};
    // The first case has no corner inside the query, so a test of corners alone would miss it. The
    // fourth overlaps in latitude only and fails if the longitude condition is lost.
    const struct
    {
        const char *name;
        QList<Location> course;
        bool found;
    } cases[] = {
        {"contains the query", {at(46.9, 7.9), at(47.2, 8.2)}, true},
        {"inside the query", {at(47.02, 8.02), at(47.03, 8.03)}, true},
        {"over the north-east edge", {at(47.08, 8.08), at(47.2, 8.2)}, true},
        {"same latitudes, apart in longitude", {at(47.02, 8.3), at(47.03, 8.4)}, false},
        {"far away", {at(10, 10), at(10.1, 10.1)}, false},
    };
    // The title carries the case name through the store, so the fetched paths can be matched to
    // their cases whatever their order.
    for (const auto &entry : cases)
        newPath(entry.course)->setTitle(QString::fromLatin1(entry.name));
    ASSERT_TRUE(context->save());
    QStringList found;
    for (const auto &object : context->fetchObjects(
             inRegion(query)))
        found << object->valueForKey(QStringLiteral("title")).toString();
    for (const auto &entry : cases)
        EXPECT_EQ(found.contains(QString::fromLatin1(entry.name)), entry.found) << entry.name;
    // Two ranges meet when each begins no later than the other ends, so the format opens by
    // comparing the path's minimum latitude with the upper bound of the query.
    EXPECT_TRUE(TNPath::predicateFormatForIntersectingGeoLocationRegion(query).startsWith(
        QStringLiteral("(regionMinLatitude_i <= ")));
}

} // namespace TNPathTests
