/*
 * Exercises how paths are created from courses, given end nodes, tiles and profiles, looked up by
 * identifier, place or region, and deleted or freed of duplicates. Fetches through the context see
 * unsaved work, while the SQL queries read the store, so the two may differ until a save. Tests of
 * reading back use a second context or reopen the store, because objects still in memory would
 * hide what was not stored. Read-only mode is switched on after the setup and off again before
 * further writing.
 */
#include "TNStoreFixture.h"

#include "TNLocation.h"
#include "TNPath.h"
#include "TNPathProfile.h"
#include "TNRegion.h"

#include "Platform/Store/EntityDescription.h"
#include "Platform/Store/FetchRequest.h"

#include "OutputCapture.h"

#include <QFile>

#include <limits>

namespace TrackNetworkModelManagerPathsTests {

using platform::Location;

// The fixed arguments keep locations comparable: two with the same latitude and longitude are
// equal in every other value too.
Location at(double latitude, double longitude)
{
    return Location({latitude, longitude}, 400, 5, 3, std::nullopt);
}

// About 220 m north-east from (47.0, 8.0) in two steps.
QList<Location> course(double fromLatitude = 47.0, double fromLongitude = 8.0)
{
    // Calls with the same start give equal courses, which the duplicate tests need; a shifted
    // start gives a course of its own.
    return {at(fromLatitude, fromLongitude), at(fromLatitude + 0.001, fromLongitude + 0.001),
            at(fromLatitude + 0.002, fromLongitude + 0.002)};
}

// Adds two readers to the store fixture, one for the number of objects of an entity and one for
// the tiles a path is linked to.
class TrackNetworkModelManagerPathsTest : public TNStoreFixture
{
protected:
    // Counts what the context holds at the moment, so insertions and deletions show before they
    // are saved.
    qsizetype count(const QString &entity)
    {
        return context->fetchObjects(platform::FetchRequest(entity)).size();
    }

    // Names each linked tile by its index as "x/y". The names are sorted, so two results can be
    // compared whatever order the relation returns.
    QStringList tileNames(const std::shared_ptr<TNAbstractPath> &path)
    {
        QStringList names;
        for (const auto &object : path->objectsForKey(QStringLiteral("regions"))) {
            const auto index = std::dynamic_pointer_cast<TNRegion>(object)->indexCoordinate();
            names << QStringLiteral("%1/%2").arg(index.x).arg(index.y);
        }
        names.sort();
        return names;
    }
};

TEST_F(TrackNetworkModelManagerPathsTest, aPathFromACourseGetsItsEndNodesAndTiles)
{
    auto path = manager->addPathWithCourseLocations(course());
    ASSERT_TRUE(path);
    // The course has three locations, but just its two ends become nodes.
    ASSERT_EQ(path->nodes().size(), 2);
    EXPECT_TRUE(path->startNode()->isEqualToCoordinate({47.0, 8.0}));
    EXPECT_TRUE(path->endNode()->isEqualToCoordinate({47.002, 8.002}));
    EXPECT_TRUE(path->startNode()->isLinkedToPath(path));
    EXPECT_EQ(path->courseLocations().size(), 3);
    // Computed from the first location alone, as the whole course lies within this one tile.
    const auto tile = TNRegion::indexCoordinateForCoordinate({47.0, 8.0});
    EXPECT_EQ(tileNames(path), QStringList{QStringLiteral("%1/%2").arg(tile.x).arg(tile.y)});

    // A second path from the same end meets the stored node instead of making another.
    auto second = manager->addPathWithCourseLocations({at(47.0, 8.0), at(46.999, 7.999)});
    ASSERT_TRUE(second);
    EXPECT_EQ(second->startNode(), path->startNode());
    // Two nodes from the first path and one from the second, since both start at (47.0, 8.0).
    EXPECT_EQ(count(QStringLiteral("TNLocation")), 3);

    ASSERT_TRUE(manager->save(nullptr));
    EXPECT_EQ(sqlite(QStringLiteral("PRAGMA integrity_check")), QStringLiteral("ok"));
    EXPECT_TRUE(manager->hasPathWithCourseLocations(course()));
}

TEST_F(TrackNetworkModelManagerPathsTest, brokenCoursesOrNodeListsInsertNothing)
{
    auto a = manager->addLocationAtCoordinate({47.0, 8.0});
    auto b = manager->addLocationAtCoordinate({47.002, 8.002});
    auto c = manager->addLocationAtCoordinate({47.004, 8.004});
    EXPECT_FALSE(manager->addPathWithCourseLocations({at(47.0, 8.0)}));
    // Two good nodes do not make up for a course of a single location.
    EXPECT_FALSE(manager->addPathWithCourseLocations({at(47.0, 8.0)}, {a, b}));
    EXPECT_FALSE(manager->addPathWithCourseLocations(course(), {a}));
    // A path has exactly two end nodes, so three are refused just as one is.
    EXPECT_FALSE(manager->addPathWithCourseLocations(course(), {a, b, c}));
    EXPECT_EQ(count(QStringLiteral("TNPath")), 0);
    // Courses are entities of their own; a refusal must not leave one behind without its path.
    EXPECT_EQ(count(QStringLiteral("TNPathCourse")), 0);

    manager->setReadOnly(true);
    // Course and nodes are valid here, so the read-only state is the sole reason for the refusal.
    EXPECT_FALSE(manager->addPathWithCourseLocations(course(), {a, b}));
    EXPECT_FALSE(manager->addPath());
    manager->setReadOnly(false);
    EXPECT_EQ(count(QStringLiteral("TNPath")), 0);
}

// A coordinate that is no number has no place: it becomes neither a location (its whole-number
// form would put it at some other place and link it to the tiles there) nor a point of a path,
// and a refused course leaves no end node behind.
TEST_F(TrackNetworkModelManagerPathsTest, coordinatesThatAreNoNumbersAreRefused)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Covers each coordinate separately, both together, and both signs of infinity, so a check of
    // one component or for NaN alone would not pass.
    const struct
    {
        const char *what;
        CLLocationCoordinate2D coordinate;
    } cases[] = {
        {"latitude not a number", {nan, 8.0}},
        {"longitude not a number", {47.0, nan}},
        {"both not a number", {nan, nan}},
        {"infinite latitude", {inf, 8.0}},
        {"infinite negative longitude", {47.0, -inf}},
    };
    for (const auto &each : cases) {
        SCOPED_TRACE(each.what);
        OutputCapture capture;
        EXPECT_FALSE(manager->addLocationAtCoordinate(each.coordinate));
        EXPECT_FALSE(manager->addLandmarkAtCoordinate(each.coordinate));
        // The refusal is reported under the name of the failed check, which tells it apart from
        // other reasons for returning nothing.
        EXPECT_TRUE(capture.standardError().contains("isStorableCoordinate")) << capture.standardError().toStdString();

        const Location bad(each.coordinate, 400, 5, 3, std::nullopt);
        // The bad location stands in the middle, at the end and at the start. In the first two the
        // starting location is valid, so its node could already have been created when the bad one
        // is met.
        for (const QList<Location> &refused : {QList<Location>{at(47.0, 8.0), bad, at(47.002, 8.002)},
                                               QList<Location>{at(47.0, 8.0), at(47.001, 8.001), bad},
                                               QList<Location>{bad, at(47.001, 8.001), at(47.002, 8.002)}}) {
            EXPECT_FALSE(manager->addPathWithCourseLocations(refused));
            auto a = manager->locationAtCoordinate({47.0, 8.0}, -1);
            EXPECT_FALSE(a) << "no end node is left behind";
        }
        // Nothing is cleaned up between cases, so these zeros also cover the cases before.
        EXPECT_EQ(count(QStringLiteral("TNLocation")), 0);
        EXPECT_EQ(count(QStringLiteral("TNRegion")), 0);
        EXPECT_EQ(count(QStringLiteral("TNPath")), 0);
    }

    // Between nodes already placed, the same.
    auto a = manager->addLocationAtCoordinate({47.0, 8.0});
    auto b = manager->addLocationAtCoordinate({47.002, 8.002});
    // Both ends and both nodes are valid. A check of the ends alone would let this course through.
    EXPECT_FALSE(manager->addPathWithCourseLocations({at(47.0, 8.0), Location({nan, nan}, 0, 5, 3, std::nullopt),
                                                      at(47.002, 8.002)},
                                                     {a, b}));
    EXPECT_EQ(count(QStringLiteral("TNPath")), 0);
    // And what is a number still goes in.
    EXPECT_TRUE(manager->addPathWithCourseLocations(course(), {a, b}));
    // Close to the limits of 90 and 180 degrees, but still a proper place.
    EXPECT_TRUE(manager->addLocationAtCoordinate({-89.9, -179.9}));
}

TEST_F(TrackNetworkModelManagerPathsTest, aPathIsLinkedToTheTilesOfItsCoursePointsOnly)
{
    // Points in two tiles far apart: the tiles crossed between them are not linked.
    auto path = manager->addPathWithCourseLocations({at(47.0, 8.0), at(47.0, 8.2)});
    ASSERT_TRUE(path);
    const auto west = TNRegion::indexCoordinateForCoordinate({47.0, 8.0});
    const auto east = TNRegion::indexCoordinateForCoordinate({47.0, 8.2});
    // Makes sure that at least one tile lies between the two; otherwise a count of two would not
    // show that crossed tiles are left out.
    ASSERT_GT(east.x - west.x, 1);
    EXPECT_EQ(tileNames(path).size(), 2);

    // A new course moves the path to its new tile only.
    path->setCourseLocations({at(47.0, 8.2), at(47.0005, 8.2005)});
    // The old links must go as well as the new one be added: the path had two tiles and keeps just
    // the eastern one.
    manager->updateRegionsForPath(path);
    EXPECT_EQ(tileNames(path), QStringList{QStringLiteral("%1/%2").arg(east.x).arg(east.y)});

    // Without a course it stays unlinked.
    path->setCourseLocations({});
    // An empty course leads to no tile, so the update takes away the last link and adds none.
    manager->updateRegionsForPathObject(path);
    EXPECT_TRUE(tileNames(path).isEmpty());
}

TEST_F(TrackNetworkModelManagerPathsTest, pathsNearACoordinateAreFoundThroughTheirNodes)
{
    // The path runs from 150 m north of the pair southwards past it.
    const CLLocationCoordinate2D pair{47.0, 8.0};
    // The start lies 0.00135° north of the pair (about 150 m) and the end 0.001° south of it
    // (about 111 m), so neither node is at the place searched.
    auto path = manager->addPathWithCourseLocations({at(47.00135, 8.0), at(46.9990, 8.0001)});
    ASSERT_TRUE(path);
    EXPECT_TRUE(manager->pathsAtCoordinate(pair, -1).isEmpty());
    // A distance of 0 is not an exact match: it finds this path although its nearer node is about
    // 111 m away. A distance of -1 found nothing at the same place.
    const auto found = manager->pathsAtCoordinate(pair, 0);
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found.first(), path);
    EXPECT_TRUE(manager->pathsAtCoordinate({48.0, 9.0}, 100).isEmpty());

    manager->addProfilesForPath(path, 2);
    // Direction 2 is stored as one profile valid both ways, not as two profiles.
    EXPECT_EQ(manager->pathProfilesAtCoordinate(pair, 0).size(), 1);
}

TEST_F(TrackNetworkModelManagerPathsTest, profilesAreNumberedPerPathAndNeedADirection)
{
    auto path = manager->addPathWithCourseLocations(course());
    ASSERT_TRUE(path);
    const QString x = path->identifier();
    // The number follows the path's own identifier and starts at 1, so profiles of different paths
    // keep different identifiers.
    EXPECT_EQ(manager->addPathProfileForPath(path)->identifier(), x + QStringLiteral("/profile:1"));
    EXPECT_EQ(manager->addPathProfileForPath(path)->identifier(), x + QStringLiteral("/profile:2"));

    // 0 is no direction. Nothing is added, and the two profiles made above remain.
    EXPECT_TRUE(manager->addProfilesForPath(path, 0).isEmpty());
    EXPECT_EQ(path->profiles().size(), 2);
    const auto backward = manager->addProfilesForPath(path, -1);
    ASSERT_EQ(backward.size(), 1);
    EXPECT_EQ(backward.first()->accessibility().toLongLong(), -1);
    // The direction is all that is set; the activities stay unset until someone assigns them.
    EXPECT_FALSE(backward.first()->qualifiedForActivities().isValid());
}

TEST_F(TrackNetworkModelManagerPathsTest, aProfileIsTravelledOnlyInItsDirection)
{
    auto path = manager->addPathWithCourseLocations(course());
    ASSERT_TRUE(path);
    auto profile = manager->addPathProfileForPath(path);
    const auto start = path->startNode();
    const auto end = path->endNode();
    const auto elsewhere = manager->addLocationAtCoordinate({48, 9});
    // 1 allows travel from the start, -1 from the end and 2 from both. 0 and an unset value allow
    // neither.
    const struct
    {
        QVariant accessibility;
        bool fromStart, fromEnd;
    } cases[] = {
        {qint64(1), true, false}, {qint64(-1), false, true}, {qint64(2), true, true}, {qint64(0), false, false}, {QVariant(), false, false},
    };
    for (const auto &entry : cases) {
        profile->setAccessibility(entry.accessibility);
        EXPECT_EQ(profile->canVisitFromNode(start), entry.fromStart) << entry.accessibility.toLongLong();
        EXPECT_EQ(profile->canVisitFromNode(end), entry.fromEnd) << entry.accessibility.toLongLong();
        // A location that is not an end of the path is refused in every case, even when both
        // directions are open.
        EXPECT_FALSE(profile->canVisitFromNode(elsewhere));
    }
    // The last case left the direction unset, so finding the other end does not depend on whether
    // the profile can be travelled.
    EXPECT_EQ(profile->opositeNode(start), end);

    profile->setAccessibility(qint64(1));
    // Asking at a location gives the profiles that can be left from there: with direction 1 that
    // is the start and not the end.
    EXPECT_EQ(manager->pathProfilesForLocation(start), QList<std::shared_ptr<TNPathProfile>>{profile});
    EXPECT_TRUE(manager->pathProfilesForLocation(end).isEmpty());
}

TEST_F(TrackNetworkModelManagerPathsTest, profilesCompareByDirectionAndActivitiesAndCountVisitsTwiceADayAtMost)
{
    auto path = manager->addPathWithCourseLocations(course());
    auto a = manager->addPathProfileForPath(path);
    auto b = manager->addPathProfileForPath(path);
    EXPECT_FALSE(a->isEqualPathProfile(b)); // nothing set
    a->setAccessibility(qint64(2));
    b->setAccessibility(qint64(2));
    a->setQualifiedForActivities(qint64(16));
    b->setQualifiedForActivities(qint64(16));
    // Set on one profile alone: the rating takes no part in the comparison, so the two still count
    // as equal.
    a->setRating(3.0);
    EXPECT_TRUE(a->isEqualPathProfile(b));
    b->setQualifiedForActivities(qint64(32));
    EXPECT_FALSE(a->isEqualPathProfile(b));

    EXPECT_TRUE(a->touchVisited());
    // The second call follows at once and is refused, so the number of visits stays at 1.
    EXPECT_FALSE(a->touchVisited());
    EXPECT_EQ(a->visits(), 1);
}

TEST_F(TrackNetworkModelManagerPathsTest, copiedProfilesReplaceTheTargetsAndStartTheirVisitsAgain)
{
    auto from = manager->addPathWithCourseLocations(course());
    auto to = manager->addPathWithCourseLocations(course(47.1, 8.1));
    auto original = manager->addProfilesForPath(from, 1).first();
    original->setQualifiedForActivities(qint64(8));
    original->setRating(4.5);
    // Gives the original a visit, so the check below can show that visits are not copied.
    original->touchVisited();
    // Two profiles that the copy has to remove; if it merely added to them the target would end
    // with three.
    manager->addProfilesForPath(to, 2);
    manager->addProfilesForPath(to, -1);

    manager->copyPathProfilesFrom(from, to);
    const auto copies = to->profiles();
    ASSERT_EQ(copies.size(), 1);
    auto copy = std::dynamic_pointer_cast<TNPathProfile>(copies.first());
    EXPECT_TRUE(copy->isEqualPathProfile(original));
    EXPECT_EQ(copy->rating().toDouble(), 4.5);
    // Unset, not zero: the copy has no visits value at all.
    EXPECT_FALSE(copy->valueForKey(QStringLiteral("visits")).isValid());
    // The original and its copy. The target's two earlier profiles are deleted from the context,
    // not just unlinked from the path.
    EXPECT_EQ(count(QStringLiteral("TNPathProfile")), 2);
}

TEST_F(TrackNetworkModelManagerPathsTest, deletionIsRefusedWhileReadOnlyAndKeepsTheEndNodes)
{
    auto first = manager->addPathWithCourseLocations(course());
    auto second = manager->addPathWithCourseLocations(course(47.1, 8.1));
    manager->addProfilesForPath(first, 2);
    // Stores the paths with their courses and profiles first, so the counts of 0 after deletion
    // show that rows were really removed.
    ASSERT_TRUE(manager->save(nullptr));

    manager->setReadOnly(true);
    QList<std::shared_ptr<TNPath>> remaining;
    manager->attemptToDeletePaths({second, first}, [&](const auto &paths) { remaining = paths; });
    // The callback receives the paths that were not deleted, in the order they were passed. In
    // read-only mode that is the whole list.
    EXPECT_EQ(remaining, (QList<std::shared_ptr<TNPath>>{second, first}));
    manager->setReadOnly(false);
    EXPECT_EQ(count(QStringLiteral("TNPath")), 2);

    bool called = false;
    manager->attemptToDeletePaths({second, first}, [&](const auto &paths) {
        called = true;
        remaining = paths;
    });
    // The callback also runs when everything was deleted, then with an empty list.
    EXPECT_TRUE(called);
    EXPECT_TRUE(remaining.isEmpty());
    ASSERT_TRUE(manager->save(nullptr));
    // Courses and profiles go with their paths, so no rows are left in either table after the
    // save.
    for (const char *table : {"TNPathCourse", "TNPathProfile"})
        EXPECT_EQ(sqlite(QStringLiteral("SELECT count(*) FROM %1").arg(QString::fromLatin1(table))), QStringLiteral("0")) << table;
    EXPECT_EQ(count(QStringLiteral("TNPath")), 0);
    // Two end nodes for each of the two paths; the nodes outlive the paths that used them.
    EXPECT_EQ(count(QStringLiteral("TNLocation")), 4);
    EXPECT_EQ(sqlite(QStringLiteral("PRAGMA integrity_check")), QStringLiteral("ok"));
}

TEST_F(TrackNetworkModelManagerPathsTest, identifiersFindPaths)
{
    auto path = manager->addPathWithCourseLocations(course());
    ASSERT_TRUE(path);
    EXPECT_EQ(manager->pathWithIdentifier(path->identifier()), path);
    EXPECT_TRUE(manager->hasPathWithIdentifier(path->identifier()));
    // The identifier is matched as a whole; one more character is enough to miss.
    EXPECT_FALSE(manager->hasPathWithIdentifier(path->identifier() + QStringLiteral("x")));
    EXPECT_EQ(manager->pathsWithIdentifierPrefix(QStringLiteral("TNPath_")).size(), 1);
    EXPECT_EQ(manager->allPaths().size(), 1);

    auto like = manager->addPathWithCourseLocations(course());
    // Adding an equal course is allowed and makes a second path. The lookup returns that other
    // path, not the one it was asked about.
    EXPECT_EQ(manager->pathWithCourseLikePath(path, 0), like);
}

TEST_F(TrackNetworkModelManagerPathsTest, aRegionQueryKeepsOneOfEqualCoursesAndLeavesTheSaveToItsOwner)
{
    // Three equal courses, and with the different one below four rows in the store.
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(manager->addPathWithCourseLocations(course()));
    auto other = manager->addPathWithCourseLocations(course(47.0005, 8.0));
    ASSERT_TRUE(manager->save(nullptr));
    ASSERT_EQ(sqlite(QStringLiteral("SELECT count(*) FROM TNPathCourse")), QStringLiteral("4"));

    const auto found = manager->pathsIntersectingRegion({{47.001, 8.001}, {0.01, 0.01}});
    // One of the three equal paths and the different one.
    ASSERT_EQ(found.size(), 2);
    EXPECT_TRUE(found.contains(other));
    // The two surplus paths are already deleted in the context, while the store still has all four
    // courses.
    EXPECT_EQ(count(QStringLiteral("TNPath")), 2);
    // The query wrote nothing: the clean-up goes to the store with the next save.
    EXPECT_EQ(sqlite(QStringLiteral("SELECT count(*) FROM TNPathCourse")), QStringLiteral("4"));
    EXPECT_TRUE(context->hasChanges());
    ASSERT_TRUE(manager->save(nullptr));
    EXPECT_EQ(sqlite(QStringLiteral("SELECT count(*) FROM TNPathCourse")), QStringLiteral("2"));

    // A region with no paths gives an empty list.
    EXPECT_TRUE(manager->pathsIntersectingRegion({{10, 10}, {0.01, 0.01}}).isEmpty());
}

// Paths are told apart by the ends their courses keep, not by where their nodes lie: a node may
// stand well away from the end of a course it was found for, and equal courses are still equal.
TEST_F(TrackNetworkModelManagerPathsTest, equalCoursesAreDuplicatesWhereverTheirOtherNodesLie)
{
    const auto locations = course();
    auto start = manager->addLocationAtCoordinate(locations.first().coordinate());
    auto end = manager->addLocationAtCoordinate(locations.last().coordinate());
    // 60 m east of the course's end.
    auto aside = manager->addLocationAtCoordinate({locations.last().coordinate().latitude, locations.last().coordinate().longitude + 0.0008});
    // The two paths share course and start node but end at different nodes, so comparing nodes
    // would call them different.
    auto first = manager->addPathWithCourseLocations(locations, {start, end});
    auto second = manager->addPathWithCourseLocations(locations, {start, aside});
    ASSERT_TRUE(first && second);
    EXPECT_EQ(manager->pathWithCourseLikePath(first, 0), second);
    // A course with one end moved by 5 m is another course, told by the stored ends alone.
    auto moved = locations;
    // 0.000045° of latitude is about 5 m. The path below gets the same two nodes as the first, so
    // just the course can tell them apart.
    moved.last() = at(locations.last().coordinate().latitude + 0.000045, locations.last().coordinate().longitude);
    auto third = manager->addPathWithCourseLocations(moved, {start, end});
    ASSERT_TRUE(third);
    // With a tolerance of 0 the shift of 5 m counts; with 10 it does not.
    EXPECT_FALSE(third->isEqualCourseToPath(first, 0));
    EXPECT_TRUE(third->isEqualCourseToPath(first, 10));
}

TEST_F(TrackNetworkModelManagerPathsTest, aReadOnlyManagerAnswersDuplicatesWithoutDeletingThem)
{
    QList<std::shared_ptr<TNPath>> paths;
    for (int i = 0; i < 2; ++i)
        paths << manager->addPathWithCourseLocations(course());
    manager->setReadOnly(true);
    // Both duplicates come back, as dropping one from the answer would hide a path that still
    // exists.
    EXPECT_EQ(manager->deleteCourseDuplicates(paths).size(), 2);
    manager->setReadOnly(false);
    EXPECT_EQ(count(QStringLiteral("TNPath")), 2);
    // The same call on the same list now deletes one path and returns the one that is left.
    EXPECT_EQ(manager->deleteCourseDuplicates(paths).size(), 1);
    EXPECT_EQ(count(QStringLiteral("TNPath")), 1);
}

// Paths a context has not read yet are faults, whose box reads as the empty region: a network just
// opened must still show them, whether a few or many wait to be read.
TEST_F(TrackNetworkModelManagerPathsTest, aRegionQueryOfAReopenedNetworkFindsItsStoredPaths)
{
    for (const int stored : {2, 40}) {
        SCOPED_TRACE(stored);
        close();
        // Each round needs an empty store, or the paths of the previous round would be counted
        // too. The store is closed first and opened again as a new one.
        ASSERT_TRUE(QFile::remove(storePath()));
        open();
        // The shift of 0.0003° keeps the courses different, so the region query does not remove
        // any as duplicates. The last of 40 starts at 47.0117 and ends at 47.0137.
        for (int i = 0; i < stored; ++i)
            ASSERT_TRUE(manager->addPathWithCourseLocations(course(47.0 + 0.0003 * i, 8.0)));
        platform::Error error;
        ASSERT_TRUE(manager->save(&error)) << error.localizedDescription().toStdString();

        // A second manager on a new context has none of the paths in memory and must read them
        // from the store.
        auto reopened = std::make_shared<TrackNetworkModelManager>();
        reopened->setManagedObjectContext(newContext());
        // Reaches from 46.99 to 47.02 in latitude and so covers all 40 courses.
        const auto found = reopened->pathsIntersectingRegion({{47.005, 8.001}, {0.03, 0.01}});
        EXPECT_EQ(found.size(), stored);
        // A view beside them finds none.
        EXPECT_TRUE(reopened->pathsIntersectingRegion({{47.005, 8.05}, {0.01, 0.01}}).isEmpty());
        // Releases the second manager before the next round closes and removes the store.
        reopened->dispose();
    }
}

// A course along a parallel or a meridian has a box of no height or no width. Read back from the
// store it is still the path's box: map views across the path and a tap on it find it.
TEST_F(TrackNetworkModelManagerPathsTest, aPathAlongAParallelOrAMeridianIsFoundAfterAReopen)
{
    // A course along one axis with the extent its box must have; one of the two deltas is zero in
    // each case.
    struct Case
    {
        const char *name;
        QList<Location> course;
        GeoLocationSpan span;
    };
    const QList<Case> cases = {
        {"parallel", {at(47.0, 8.0), at(47.0, 8.001), at(47.0, 8.003)}, {0, 0.003}},
        {"meridian", {at(47.0, 8.0), at(47.001, 8.0), at(47.003, 8.0)}, {0.003, 0}},
    };
    for (const auto &[name, course, span] : cases) {
        SCOPED_TRACE(name);
        close();
        ASSERT_TRUE(QFile::remove(storePath()));
        open();
        auto path = manager->addPathWithCourseLocations(course);
        ASSERT_TRUE(path);
        // Taken before the save, to be compared with what is read back after reopening.
        const QString region = path->region();
        const QStringList tiles = tileNames(path);
        platform::Error error;
        ASSERT_TRUE(manager->save(&error)) << error.localizedDescription().toStdString();
        // Closing and opening gives a fresh manager and context, so the path found below comes
        // from the store and not from memory.
        close();
        open();

        const auto found = manager->pathsIntersectingRegion({{47.001, 8.001}, {0.01, 0.01}});
        ASSERT_EQ(found.size(), 1);
        const GeoLocationRegion box = found.first()->coordinateRegion();
        // The course starts at (47.0, 8.0), so the centre lies half the extent away. For the
        // parallel that is (47.0, 8.0015), with a height of 0 and a width of 0.003.
        EXPECT_NEAR(box.center.latitude, 47.0 + span.latitudeDelta / 2, 1e-6);
        EXPECT_NEAR(box.center.longitude, 8.0 + span.longitudeDelta / 2, 1e-6);
        EXPECT_NEAR(box.span.latitudeDelta, span.latitudeDelta, 1e-6);
        EXPECT_NEAR(box.span.longitudeDelta, span.longitudeDelta, 1e-6);
        EXPECT_EQ(found.first()->region(), region);
        // The start of the course stands for the tap on the path.
        EXPECT_EQ(manager->pathsAtCoordinate({47.0, 8.0}, 0).size(), 1);
        // Updating the read path's tiles keeps them.
        manager->updateRegionsForPath(found.first());
        // A box without height or width must still lead to its tiles; if it were taken for an
        // empty one, the links would be lost here.
        EXPECT_EQ(tileNames(found.first()), tiles);
        // A view beside the line still misses it.
        EXPECT_TRUE(manager->pathsIntersectingRegion({{47.0 - 0.01, 8.0 - 0.01}, {0.005, 0.005}}).isEmpty());
    }
}

// Finding duplicates among the paths of a node compares courses only where the paths' nodes could
// stand at the ends of equal courses: a map view over paths that merely share a node reads none of
// their courses.
TEST_F(TrackNetworkModelManagerPathsTest, aRegionQueryReadsNoCourseOfPathsThatOnlyShareANode)
{
    // Three ways out of one node, about 200 m each. (Equal courses are still found: see the
    // region query that keeps one of equal courses.)
    const QList<std::pair<Location, double>> ends = {
        {at(47.002, 8.0), 8.0001}, {at(47.0, 8.003), 8.0001}, {at(46.998, 7.999), 8.0001}};
    // The middle location lies 0.0001° north of halfway in latitude and at longitude 8.0001. For
    // the first end that is (47.0011, 8.0001). The three courses share their start and have
    // different ends.
    for (const auto &[end, middleLongitude] : ends)
        ASSERT_TRUE(manager->addPathWithCourseLocations(
            {at(47.0, 8.0), at((47.0 + end.coordinate().latitude) / 2 + 0.0001, middleLongitude), end}));
    platform::Error error;
    ASSERT_TRUE(manager->save(&error)) << error.localizedDescription().toStdString();

    auto reopened = std::make_shared<TrackNetworkModelManager>();
    // Kept in a variable of its own, because the objects it has registered are inspected after the
    // query.
    auto readContext = newContext();
    reopened->setManagedObjectContext(readContext);
    const auto found = reopened->pathsIntersectingRegion({{47.0, 8.0}, {0.01, 0.01}});
    // All three stay, so sharing a node does not make paths duplicates.
    EXPECT_EQ(found.size(), 3);
    qsizetype coursesRead = 0;
    // A registered object may still be a fault, known to the context but not read. Just the
    // courses that are no longer faults were read by the query.
    for (const auto &object : readContext->registeredObjects())
        if (object->entity()->name() == QStringLiteral("TNPathCourse") && !object->isFault())
            ++coursesRead;
    EXPECT_EQ(coursesRead, 0);
    reopened->dispose();
}

} // namespace TrackNetworkModelManagerPathsTests
