/*
 * Exercises MRSection through its public interface: building, copying, attributes, selection,
 * validation, undo, archiving and the relations between sections. The small builders supply the
 * geometry, so most cases start from lineSection, while the relation cases join sections by
 * passing the same way point objects to between and loopAt. Way points are shared by pointer and
 * track points are normally cloned, and many expectations compare pointers to hold that line.
 * Expected failures come back as text from modeltest::failureText, which the tests search for a
 * fragment. Archive cases decode hand-written JSON through modeltest::pythonArchive. The tests
 * share no mutable state, so they can run in any order.
 */
#include "MRSection.h"
#include "ModelTestSupport.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/InvalidArgumentException.h"
#include "Platform/Foundation/ObservationToken.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

namespace MRSectionTestsFile {

using modeltest::geoPoint;
using modeltest::RecordingModelController;

// Longitude comes first here and in the other builders, although the JSON fragments further down
// write the latitude first.
std::shared_ptr<MRWayPoint> wayPointAt(double lon, double lat, double alt = 0)
{
    return MRWayPoint::wayPointWithGeoPoint(geoPoint(lon, lat, alt));
}

std::shared_ptr<MRTrackPoint> pointAt(double lon, double lat, double alt = 0)
{
    return MRTrackPoint::trackPointWithGeoPosition(geoPoint(lon, lat, alt));
}

// A closed section along a line of points from (10, 50) eastwards, 0.001 degrees apart.
MRSectionPtr lineSection(int points = 4, double lat = 50)
{
    MRTrack::TrackPoints track;
    // The altitude climbs by 10 per point from 100, so point 1 lies at 110 and point 3 at 130. The
    // selection tests rely on exactly these numbers.
    for (int i = 0; i < points; ++i)
        track.append(pointAt(10 + 0.001 * i, lat, 100 + 10 * i));
    return MRSection::sectionWithTrackPoints(track);
}

QString sectionClasses()
{
    // A fragment without surrounding braces, to be spliced into an archive object next to the
    // fields. The chain runs from the class itself to its root.
    return QStringLiteral(R"("$classes": ["MRSection", "MRMapModelObject", "HVObservableObject", "NSObject"])");
}

QString wayPointJson(double lon, double lat)
{
    // Coordinates are written with six decimals. The identifier depends on the longitude alone,
    // cut to a whole number of thousandths: longitude 10 gives w10000, and two way points at 0, 0
    // both get w0.
    return QStringLiteral(
               R"({"$classes": ["MRWayPoint", "MRTrackPoint", "HVObservableObject", "NSObject"], "MRWayPoint_version": 3, "MRTrackPoint_version": 8, "lat": %1, "lon": %2, "identifier": "w%3"})")
        .arg(lat, 0, 'f', 6)
        .arg(lon, 0, 'f', 6)
        .arg(int(lon * 1000));
}

QString trackPointJson(double lon, double lat)
{
    return QStringLiteral(
               R"({"$classes": ["MRTrackPoint", "HVObservableObject", "NSObject"], "MRTrackPoint_version": 8, "lat": %1, "lon": %2})")
        .arg(lat, 0, 'f', 6)
        .arg(lon, 0, 'f', 6);
}

// ---- Construction ----

TEST(MRSection, NewSectionDefaults)
{
    // Taken before the section is made, so that the creation date can be bounded from below
    // without a fixed clock.
    const double before = platform::Date::now().timeIntervalSinceReferenceDate();
    auto section = std::make_shared<MRSection>();
    EXPECT_TRUE(section->identifier().startsWith(QStringLiteral("MRSection_")));
    EXPECT_NE(section->track(), nullptr);
    EXPECT_EQ(section->trackPointCount(), 0u);
    // 111 is the default colour. It comes back in the tests for merging, a nil colour, failed
    // validation and old archives, so a new default has to be changed there too.
    EXPECT_EQ(section->labelColor(), 111u);
    EXPECT_EQ(section->accuracy(), 1.0);
    EXPECT_EQ(section->rating(), 0);
    EXPECT_FALSE(section->multiuse());
    EXPECT_EQ(section->interactionState(), std::uint64_t(MRSectionInteractionStateIdle));
    EXPECT_EQ(section->selectedTrackPointIndex(), NSNotFound);
    EXPECT_TRUE(HVIsZeroGeoPoint(section->movingLastPoint()));
    EXPECT_GE(section->creationDate(), before);
    // The two doubles must match exactly. Separate readings of the clock for the two dates could
    // differ and fail here.
    EXPECT_EQ(section->creationDate(), section->modificationDate());
    EXPECT_FALSE(section->valid());
    EXPECT_NE(std::make_shared<MRSection>()->identifier(), section->identifier());
}

TEST(MRSection, SectionWithTrackPoints)
{
    auto section = lineSection(4);
    ASSERT_NE(section, nullptr);
    EXPECT_TRUE(section->isClosed());
    EXPECT_EQ(section->trackPointCount(), 4u);
    // lineSection passes plain track points only, so the section has to supply both way points
    // itself. They are compared with the outer points of the track, not by pointer.
    EXPECT_TRUE(section->startWayPoint()->isUnsharpEqualToTrackPoint(section->trackPointAtIndex(0).get()));
    EXPECT_TRUE(section->endWayPoint()->isUnsharpEqualToTrackPoint(section->lastTrackPoint().get()));

    // Two of three points at latitude 0 have no coordinates.
    EXPECT_EQ(MRSection::sectionWithTrackPoints({pointAt(10, 0), pointAt(10.001, 50), pointAt(10.002, 0)}), nullptr);

    // A way point at either end becomes the end itself; other points are cloned.
    auto start = wayPointAt(10, 50);
    // A plain track point between two way points: it is the one element of this input that the
    // section must clone, whereas the ends are kept by pointer.
    auto middle = pointAt(10.001, 50);
    auto end = wayPointAt(10.002, 50);
    auto withEnds = MRSection::sectionWithTrackPoints({start, middle, end});
    ASSERT_NE(withEnds, nullptr);
    EXPECT_EQ(withEnds->startWayPoint(), start);
    EXPECT_EQ(withEnds->endWayPoint(), end);
    EXPECT_NE(withEnds->trackPointAtIndex(1), middle);

    // The failure text is only searched for the fragment, so its remaining wording may change. An
    // index of -1 would mean that the fragment is absent or that nothing failed.
    EXPECT_NE(modeltest::failureText([] { MRSection::sectionWithStartWayPoint(nullptr); })
                  .indexOf(QStringLiteral("sectionWithStartWayPoint invalid NULL wayPoint")),
              -1);
    // The overload that also takes a section reports a nil way point in different words, hence a
    // fragment of its own.
    EXPECT_NE(modeltest::failureText([&] { MRSection::sectionWithStartWayPoint(nullptr, withEnds.get()); })
                  .indexOf(QStringLiteral("invalid nil waypoint")),
              -1);
}

// A recording's samples carry times, speeds and distances: the section's copies carry only the
// positions, whether they are read at once or long after, and measure as copies made one by one.
TEST(MRSection, SectionWithTrackPointsCopiesOnlyThePositionsAsPointObjectsWould)
{
    MRTrack::TrackPoints samples;
    for (int i = 0; i < 6; ++i) {
        // Odd points are shifted east by a further 0.0003 degrees, which makes the line a zigzag.
        // Point 1 therefore lies at 10 + 0.001 + 0.0003 = 10.0013, the value checked at the end of
        // the test.
        GeoPoint position = geoPoint(10 + 0.001 * i + 0.0003 * (i % 2), 50 + 0.0002 * i);
        position.alt = 400 + i;
        // Time, speed and, after the first sample, distance are non-zero, so a value carried over
        // into the section's copies would show up against the reference section.
        position.time = 1000 + 10 * i;
        position.speed = 2.5;
        position.distance = 75.0 * i;
        samples.append(MRTrackPoint::trackPointWithGeoPosition(position));
    }
    // A sample without a position has no place in the section.
    samples.insert(3, MRTrackPoint::trackPointWithGeoPosition(HVZeroGeoPoint));
    // Seven samples go in, and the one without a position, at index 3, must be left out. Six
    // points remain.
    const auto section = MRSection::sectionWithTrackPoints(samples);
    ASSERT_NE(section, nullptr);

    // The same section made of copies one by one.
    MRTrack::TrackPoints placed = samples;
    // Removes the sample without a position from the list, so that index i means the same point in
    // placed, in the section and in the reference.
    placed.removeAt(3);
    // The reference section is opened with its start way point, filled through setTrackPoints and
    // closed with its end last. It goes through the per-point path, so it shows what the copies
    // made in bulk must look like.
    const auto oneByOne = MRSection::sectionWithStartWayPoint(MRWayPoint::wayPointWithGeoPoint(placed.first()->geoPosition()));
    oneByOne->setTrackPoints(placed);
    oneByOne->setEndWayPoint(MRWayPoint::wayPointWithGeoPoint(placed.last()->geoPosition()));

    EXPECT_DOUBLE_EQ(section->distance(), oneByOne->distance());
    const MRTrack::TrackPoints copies = section->trackPoints();
    ASSERT_EQ(copies.size(), placed.size());
    for (qsizetype i = 0; i < copies.size(); ++i) {
        SCOPED_TRACE(i);
        const auto &copy = copies.at(i);
        const auto &expected = oneByOne->trackPoints().at(i);
        // The position must be equal but the object must not be the sample, otherwise editing the
        // section would alter the recording.
        EXPECT_NE(copy, placed.at(i));
        EXPECT_EQ(copy->owner(), section->track());
        EXPECT_DOUBLE_EQ(copy->longitude(), placed.at(i)->longitude());
        EXPECT_DOUBLE_EQ(copy->latitude(), placed.at(i)->latitude());
        EXPECT_DOUBLE_EQ(copy->altitude(), placed.at(i)->altitude());
        // Compared with the reference and not with constants, so the test holds whatever time,
        // speed and distance a cloned point is given, as long as both paths agree.
        EXPECT_EQ(copy->time(), expected->time());
        EXPECT_EQ(copy->speed(), expected->speed());
        EXPECT_EQ(copy->hasDistance(), expected->hasDistance());
    }
    // The copies are the section's own: changing one leaves the sample as it was.
    copies.at(1)->setGeoPosition(geoPoint(11, 51));
    // The sample still has its own longitude after the copy at the same index was moved to 11.
    EXPECT_DOUBLE_EQ(placed.at(1)->longitude(), 10.0013);
}

// Reading is not changing: two threads that read one such section at the same moment (the
// import window's list and a worker measuring it) get the very same copies, made once.
TEST(MRSection, SectionWithTrackPointsReadOnTwoThreadsAtOnceMakesItsCopiesOnce)
{
    MRTrack::TrackPoints samples;
    // With 2000 points and a step of 97, each thread reads the positions at 0, 97, 194 and so on
    // up to 1940, which makes 21 of them.
    for (int i = 0; i < 2000; ++i)
        samples.append(pointAt(10 + 0.0001 * i, 50 + 0.00005 * i));
    const auto section = MRSection::sectionWithTrackPoints(samples);
    ASSERT_NE(section, nullptr);
    const std::shared_ptr<MRTrack> track = section->track();
    // Checked before the threads start. Asking for the point objects on this thread first would
    // make the copies here and leave the threads nothing to compete for.
    ASSERT_TRUE(track->hasSharedCoordinates());

    // A simple starting gate. Each thread lowers the count and then spins until it is zero, so 2
    // goes to 1 and then 0, and neither thread reads the track before both have arrived.
    std::atomic<int> waiting{2};
    // Each thread gets its own list and vector to write into. Only the track and the gate are
    // touched by both.
    const auto read = [&](MRTrack::TrackPoints &into, std::vector<GeoPoint> &positions) {
        --waiting;
        while (waiting.load() > 0) {
        }
        // Positions are read before the point objects are requested, so one thread may still be
        // reading coordinates while the other is already having the copies made.
        for (std::size_t i = 0; i < track->count(); i += 97)
            positions.push_back(track->geoPositionAtIndex(i));
        into = track->trackPoints();
    };
    MRTrack::TrackPoints first, second;
    std::vector<GeoPoint> firstPositions, secondPositions;
    std::thread one([&] { read(first, firstPositions); });
    std::thread other([&] { read(second, secondPositions); });
    // Both joins come before the first expectation. After them the results belong to this thread
    // alone and can be read without a lock.
    one.join();
    other.join();

    ASSERT_EQ(first.size(), samples.size());
    ASSERT_EQ(second.size(), samples.size());
    ASSERT_EQ(firstPositions.size(), secondPositions.size());
    for (std::size_t i = 0; i < firstPositions.size(); ++i) {
        // Entry i was read at track index i * 97, so entry 2 belongs to sample 194. The comparison
        // is exact because the coordinates must pass through without any rounding.
        EXPECT_EQ(firstPositions[i].lon, samples.at(qsizetype(i * 97))->longitude());
        EXPECT_EQ(secondPositions[i].lon, samples.at(qsizetype(i * 97))->longitude());
    }
    for (qsizetype i = 0; i < first.size(); ++i) {
        // Pointer equality shows that both threads received the same objects, not merely equal
        // ones. The assertion stops at the first mismatch instead of reporting up to 2000 of them.
        ASSERT_EQ(first.at(i), second.at(i)) << i;
        EXPECT_EQ(first.at(i)->owner(), track);
        EXPECT_DOUBLE_EQ(first.at(i)->latitude(), samples.at(i)->latitude());
    }
    // A later read on this thread still gets the objects that the two threads were given.
    EXPECT_EQ(track->trackPoints().first(), first.first());
}

TEST(MRSection, SectionWithTrackTakesTheTrackNameAsComment)
{
    auto track = MRTrack::trackWithTrackPoints({pointAt(10, 50), pointAt(10.001, 50.001)});
    // The name has to be set before the section is made, because this test expects it to be picked
    // up during construction.
    track->setName(QStringLiteral("Ridge"));
    platform::Error error;
    auto section = MRSection::sectionWithTrack(track, &error);
    ASSERT_NE(section, nullptr);
    EXPECT_EQ(section->comment(), QStringLiteral("Ridge"));
    EXPECT_TRUE(error.isNull());
}

// ---- Copying ----

TEST(MRSection, CloneSharesWayPointsAndMergesAttributes)
{
    auto section = lineSection(3);
    // Every attribute set here differs from that of a fresh section, so it is visible below which
    // side wins for each of them.
    section->setLabelColor(10);
    section->setRating(-2);
    section->setComment(QStringLiteral("Lake"));
    section->setInteractionState(MRSectionInteractionStateBlocked);
    section->setScale(2.0);
    // Setting the colour of a section also colours its way points, which is what makes the change
    // to the source further down possible.
    EXPECT_EQ(section->startWayPoint()->labelColor(), 10u);

    // Cloning keeps the way points by pointer, clones the points between them, and merges the
    // attributes into a section that already has its defaults.
    auto clone = MRSection::sectionWithSection(*section);
    EXPECT_EQ(clone->startWayPoint(), section->startWayPoint());
    EXPECT_EQ(clone->endWayPoint(), section->endWayPoint());
    EXPECT_NE(clone->trackPointAtIndex(1), section->trackPointAtIndex(1));
    EXPECT_EQ(clone->trackPointCount(), 3u);
    EXPECT_EQ(clone->scale(), 2.0);
    EXPECT_EQ(clone->comment(), QStringLiteral("Lake"));
    // A fresh section's 111, state 1 and rating 0 win the merge.
    EXPECT_EQ(clone->labelColor(), 111u);
    // The source's own way point has gone from 10 to 111 although only a clone was made: both
    // sections hold the same way point object, and the clone's colour was written to it.
    EXPECT_EQ(section->startWayPoint()->labelColor(), 111u);
    EXPECT_EQ(clone->interactionState(), std::uint64_t(MRSectionInteractionStateIdle));
    EXPECT_EQ(clone->rating(), 0);
    EXPECT_NE(clone->identifier(), section->identifier());

    // Reversing swaps the two shared way points together with the order of the points. If only one
    // of the two were swapped, the edges would no longer match and the validation below would
    // fail.
    auto reversed = MRSection::sectionWithReversedSection(*section);
    EXPECT_EQ(reversed->startWayPoint(), section->endWayPoint());
    EXPECT_EQ(reversed->endWayPoint(), section->startWayPoint());
    EXPECT_EQ(reversed->trackPointAtIndex(0)->longitude(), section->lastTrackPoint()->longitude());
    EXPECT_TRUE(reversed->validateForConsistencyWithError(nullptr));
}

TEST(MRSection, CopyPropertiesWithAndWithoutMerge)
{
    auto older = lineSection(2);
    auto newer = lineSection(2);
    older->setCreationDate(100);
    newer->setCreationDate(200);
    older->setAccuracy(1.5);
    newer->setAccuracy(3);
    newer->setRating(4);
    newer->setMultiuse(true);
    newer->setComment(QStringLiteral("new"));
    newer->setLabelColor(220);

    auto merged = lineSection(2);
    // 150 lies between the dates of the two sources. Merging the older one lowers it to 100, and
    // merging the newer one with 200 must not raise it again.
    merged->setCreationDate(150);
    merged->setComment(QStringLiteral("kept"));
    merged->copyPropertiesFromSection(*older, true);
    merged->copyPropertiesFromSection(*newer, true);
    EXPECT_EQ(merged->creationDate(), 100);
    // A comment that is already present survives the merge and is not replaced by the one from the
    // newer section.
    EXPECT_EQ(merged->comment(), QStringLiteral("kept"));
    // The accuracy goes from the default 1 through 1.5 to 3 as the two sections are merged in
    // turn.
    EXPECT_EQ(merged->accuracy(), 3);
    EXPECT_EQ(merged->rating(), 4);
    EXPECT_TRUE(merged->multiuse());
    EXPECT_EQ(merged->labelColor(), 220u);
    EXPECT_EQ(merged->endWayPoint()->labelColor(), 220u);
    EXPECT_GT(merged->modificationDate(), 200);

    auto taken = lineSection(2);
    taken->setComment(QStringLiteral("mine"));
    taken->setRating(5);
    // Without merging, the source's values replace the existing ones even where the source has
    // nothing to offer: the comment is cleared and the rating drops from 5 to 0.
    taken->copyPropertiesFromSection(*older, false);
    EXPECT_EQ(taken->comment(), QString());
    EXPECT_EQ(taken->rating(), 0);
    EXPECT_EQ(taken->creationDate(), 100);
    EXPECT_EQ(taken->accuracy(), 1.5);
}

// ---- Attributes ----

TEST(MRSection, RatingAndRatingString)
{
    // Each row holds the rating set, the rating stored, the expected stars and whether the string
    // is null. 9 is capped at 5, whereas -2 is stored as it is. A rating of 0 gives a null string,
    // a negative one an empty string that is not null.
    const struct
    {
        std::int64_t rating;
        std::int64_t stored;
        QString text;
        bool isNull;
    } cases[] = {
        {9, 5, QStringLiteral("★★★★★"), false},
        {3, 3, QStringLiteral("★★★"), false},
        {0, 0, QString(), true},
        {-2, -2, QStringLiteral(""), false},
    };
    for (const auto &c : cases) {
        MRSection section;
        section.setRating(c.rating);
        EXPECT_EQ(section.rating(), c.stored) << c.rating;
        EXPECT_EQ(section.ratingString(), c.text) << c.rating;
        // QString treats a null and an empty string as equal, so the comparison above cannot tell
        // 0 from -2. This check can.
        EXPECT_EQ(section.ratingString().isNull(), c.isNull) << c.rating;
    }
    // A fractional rating is cut and not rounded: 2.9 gives two stars.
    EXPECT_EQ(MRSection::stringForRatingLabelWithSection(2.9), QStringLiteral("★★"));
}

TEST(MRSection, NilLabelColorIsTheDefault)
{
    auto section = lineSection(2);
    section->setLabelColor(200);
    // An invalid QVariant stands for nil in key-value coding. For this key it must end in the
    // default colour, on the section and also on its way point.
    section->setValueForKey(QVariant(), QStringLiteral("labelColor"));
    EXPECT_EQ(section->labelColor(), 111u);
    EXPECT_EQ(section->startWayPoint()->labelColor(), 111u);
}

TEST(MRSection, InteractionStateAndVisiting)
{
    // Idle can be visited without multiuse, and used only with it. Blocked and used repeatedly
    // refuse a visit even though multiuse is on.
    const struct
    {
        std::uint64_t state;
        bool multiuse;
        bool canBeVisited;
    } cases[] = {
        {MRSectionInteractionStateBlocked, true, false}, {MRSectionInteractionStateIdle, false, true},
        {MRSectionInteractionStateUsed, false, false},   {MRSectionInteractionStateUsed, true, true},
        {MRSectionInteractionStateUsedRepeatedly, true, false},
    };
    for (const auto &c : cases) {
        MRSection section;
        section.setMultiuse(c.multiuse);
        section.setInteractionState(c.state);
        EXPECT_EQ(section.canBeVisited(), c.canBeVisited) << c.state;
    }
    MRSection used;
    used.setInteractionState(MRSectionInteractionStateUsed);
    MRSection idle;
    // The result is the order of the two states, idle before used, as -1, 0 or 1. Swapping the
    // sections flips the sign.
    EXPECT_EQ(idle.compareInteractionState(used), -1);
    EXPECT_EQ(used.compareInteractionState(idle), 1);
    EXPECT_EQ(used.compareInteractionState(used), 0);

    // The same value notifies again.
    int changes = 0;
    // The token is declared after the counter that its handler captures by reference, so it is
    // destroyed first and the handler can't outlive the counter through it.
    auto token = idle.observe(QStringLiteral("interactionState"), 0,
                              [&](platform::Object *, const platform::KeyValueChange &) { ++changes; });
    // The section is idle already, so neither call changes the value, yet both must be counted.
    // Skipping equal values in the setter would break observers that rely on this.
    idle.setInteractionState(MRSectionInteractionStateIdle);
    idle.setInteractionState(MRSectionInteractionStateIdle);
    EXPECT_EQ(changes, 2);
}

// ---- Identity ----

TEST(MRSection, SignatureIsComputedOnceAndOnlyWhenValid)
{
    MRSection empty;
    // A new section comes with an empty track. Taking it away leaves the section without any
    // geometry to compute a signature from.
    empty.setTrack(nullptr);
    EXPECT_EQ(empty.signature(), QStringLiteral("invalid-signature"));

    auto section = lineSection(3);
    // The name must be set before the first call of signature, since the result is kept from then
    // on and later changes do not reach it.
    section->startWayPoint()->setName(QStringLiteral("A"));
    const QString signature = section->signature();
    EXPECT_NE(signature, QStringLiteral("invalid-signature"));
    bool isNumber = false;
    // The signature is text but must read as a signed 64-bit decimal number. The flag tells
    // whether the conversion worked.
    signature.toLongLong(&isNumber);
    EXPECT_TRUE(isNumber);
    section->setComment(QStringLiteral("changed"));
    EXPECT_EQ(section->signature(), signature);

    // The same content gives the same signature.
    auto twin = lineSection(3);
    twin->startWayPoint()->setName(QStringLiteral("A"));
    // The twin has an identifier of its own, so equal signatures also show that the identifier
    // does not enter into them.
    EXPECT_EQ(twin->signature(), signature);
}

TEST(MRSection, ShortDescriptionNamesCommentOrIdentifier)
{
    auto section = lineSection(2);
    EXPECT_NE(section->shortDescription().indexOf(section->identifier()), -1);
    section->setComment(QStringLiteral("Pass road"));
    EXPECT_NE(section->description().indexOf(QStringLiteral("Pass road")), -1);
    // The trailing number agrees with the two points that lineSection(2) put into the track.
    EXPECT_TRUE(section->description().endsWith(QStringLiteral(" 2")));
}

// ---- Selection and position ----

TEST(MRSection, SelectionResetsWhenTheTrackShrinks)
{
    auto section = lineSection(4);
    section->setSelectedTrackPointIndex(3);
    EXPECT_EQ(section->selectedTrackPoint(), section->trackPointAtIndex(3));
    // Point 3 of lineSection has the altitude 100 + 10 * 3 = 130.
    EXPECT_EQ(section->selectedAltitude(), 130);

    int pointChanges = 0;
    int altitudeChanges = 0;
    auto pointToken = section->observe(QStringLiteral("selectedTrackPoint"), 0,
                                       [&](platform::Object *, const platform::KeyValueChange &) { ++pointChanges; });
    auto altitudeToken = section->observe(
        QStringLiteral("selectedAltitude"), 0, [&](platform::Object *, const platform::KeyValueChange &) { ++altitudeChanges; });
    // Only the indices 0 and 1 are left, so the selected index 3 now points past the end of the
    // track.
    MRTrack::TrackPoints shorter = section->trackPoints().mid(0, 2);
    section->setTrackPointsNoCopy(shorter);
    EXPECT_EQ(section->selectedTrackPointIndex(), NSNotFound);
    // The second read matters for the counters below. The stale index is reset once, with one
    // notification for each key, and reading it again must not notify any further.
    EXPECT_EQ(section->selectedTrackPointIndex(), NSNotFound);
    EXPECT_EQ(pointChanges, 1);
    EXPECT_EQ(altitudeChanges, 1);
    EXPECT_EQ(section->selectedTrackPoint(), nullptr);
    EXPECT_EQ(section->selectedAltitude(), 0);

    // The selection can also be set by the point itself, which is looked up in the track and gives
    // index 1. A null point clears the selection.
    section->setSelectedTrackPoint(section->trackPointAtIndex(1).get());
    EXPECT_EQ(section->selectedTrackPointIndex(), 1u);
    section->setSelectedTrackPoint(nullptr);
    EXPECT_EQ(section->selectedTrackPointIndex(), NSNotFound);
}

TEST(MRSection, GeoPositionFollowsTheSelection)
{
    auto controller = std::make_shared<RecordingModelController>();
    auto section = lineSection(3);
    section->setModelController(controller);
    const double modified = section->modificationDate();

    EXPECT_TRUE(HVIsZeroGeoPoint(section->geoPosition()));
    // With nothing selected there is no point to move, so the call must have no effect: no message
    // to the controller and no new modification date.
    section->setGeoPosition(geoPoint(11, 51));
    EXPECT_TRUE(controller->calls.isEmpty());
    EXPECT_EQ(section->modificationDate(), modified);

    section->setSelectedTrackPointIndex(1);
    const double before = section->distance();
    // The middle point moves 0.01 degrees north, off the straight line between its neighbours, so
    // the path must get longer. A distance kept from the reading before would fail the next check.
    section->setGeoPosition(geoPoint(10.001, 50.01));
    EXPECT_EQ(section->geoPosition().lat, 50.01);
    EXPECT_GT(section->distance(), before);
    ASSERT_FALSE(controller->calls.isEmpty());
    // Only the last message is checked, so others may come before it, but the distance change has
    // to close the sequence.
    EXPECT_EQ(controller->calls.last().change, MRModelSectionDistanceChange);
    EXPECT_EQ(controller->calls.last().object, section.get());
}

TEST(MRSection, SelectedAltitudeStoresClones)
{
    auto section = lineSection(3);
    section->setSelectedTrackPointIndex(1);
    // Holding the pointer keeps the former point alive, so it can be examined after the section
    // has replaced it.
    const auto old = section->trackPointAtIndex(1);
    section->setSelectedAltitude(555);
    EXPECT_EQ(section->selectedAltitude(), 555);
    EXPECT_NE(section->trackPointAtIndex(1), old);
    // The former point still has 100 + 10 * 1 = 110. Whoever else holds it, such as an undo
    // snapshot, does not see the new altitude.
    EXPECT_EQ(old->altitude(), 110);
}

// ---- Track and measures ----

TEST(MRSection, SetTrackPointsClonesAndKeepsTheSameArray)
{
    auto section = lineSection(3);
    const MRTrack::TrackPoints points = section->trackPoints();
    // Giving the section its own array back must not clone anything: the point at index 1 stays
    // the same object.
    section->setTrackPoints(points);
    EXPECT_EQ(section->trackPointAtIndex(1), points[1]);

    const MRTrack::TrackPoints others{pointAt(10, 50), pointAt(10.002, 50)};
    section->setTrackPoints(others);
    EXPECT_EQ(section->trackPointCount(), 2u);
    // Foreign points are cloned, and the clones belong to the section's track. The caller's points
    // are left to the caller.
    EXPECT_NE(section->trackPointAtIndex(0), others[0]);
    EXPECT_EQ(section->trackPointAtIndex(0)->owner(), section->track());

    section->setTrackPoints({});
    EXPECT_EQ(section->trackPointCount(), 0u);
}

TEST(MRSection, DistanceOnPath)
{
    auto section = lineSection(5);
    const double total = section->distance();
    EXPECT_GT(total, 0);
    EXPECT_DOUBLE_EQ(section->distanceOnPathFromTrackPointAtIndex(0, 4), total);
    EXPECT_DOUBLE_EQ(section->distanceOnPathFromTrackPointAtIndex(3, 1), section->distanceOnPathFromTrackPointAtIndex(1, 3));
    // Five points make four legs of nearly equal length. Points 1 to 3 span two of them, which is
    // half the total. The tolerance covers the small differences between the legs.
    EXPECT_NEAR(section->distanceOnPathFromTrackPointAtIndex(1, 3), total / 2, 0.01);
    EXPECT_EQ(section->distanceOnPathFromTrackPointAtIndex(0, 0), 0);
    // The range is a location and a length counted in points: {1, 3} covers the points 1, 2 and 3
    // and therefore ends at index 3, not at 4. A length of 0 measures nothing.
    EXPECT_DOUBLE_EQ(section->distanceOnPathForTrackPointRange(NSRange{1, 3}),
                     section->distanceOnPathFromTrackPointAtIndex(1, 3));
    EXPECT_EQ(section->distanceOnPathForTrackPointRange(NSRange{1, 0}), 0);
    // The bound in the message is the last valid index, 4, not the number of points, 5.
    EXPECT_NE(modeltest::failureText([&] { section->distanceOnPathFromTrackPointAtIndex(1, 9); })
                  .indexOf(QStringLiteral("endIndex 9 out of bounds 4")),
              -1);

    // A hit on a point, and a hit halfway along the leg ending at point 2.
    GeoRange onEdge = HVMakeGeoRangeWithLocationAtIndex(section->trackPointAtIndex(2)->geoPosition(), 2, true);
    EXPECT_DOUBLE_EQ(section->distanceOnPathForGeoRange(onEdge), section->distanceOnPathFromTrackPointAtIndex(0, 2));
    GeoRange onLeg =
        HVMakeGeoRangeWithLocationAtIndex(section->geoPointOnLegBeforeTrackPointAtIndex(2, 0.5), 2, false);
    // The hit lies one whole leg and half of the second from the start, so 1.5 of the 4 legs.
    // Index 2 names the point at the end of the leg that was hit.
    EXPECT_NEAR(section->distanceOnPathForGeoRange(onLeg), total * 1.5 / 4, 0.01);
}

TEST(MRSection, CalibratedForWGS84)
{
    MRSection empty;
    EXPECT_FALSE(empty.calibratedForWGS84());
    // A section with a start only is open: it has one track point and no end, yet it already
    // counts as calibrated, unlike the empty one.
    auto open = MRSection::sectionWithStartWayPoint(wayPointAt(10, 50));
    EXPECT_TRUE(open->calibratedForWGS84());
    EXPECT_FALSE(open->isClosed());
    EXPECT_EQ(open->trackPointCount(), 1u);
}

// ---- Validation ----

TEST(MRSection, FailedValidationMarksTheSectionRed)
{
    auto section = lineSection(3);
    // The section has to be consistent at first, so that the failure below can only come from
    // moving the end way point.
    ASSERT_TRUE(section->validateForConsistencyWithError(nullptr));
    int colourChanges = 0;
    auto token = section->observe(QStringLiteral("labelColor"), 0,
                                  [&](platform::Object *, const platform::KeyValueChange &) { ++colourChanges; });

    // The end way point moves away without its section following.
    section->endWayPoint()->setGeoPosition(geoPoint(10.5, 50.5));
    platform::Error error;
    // Validating is not a mere query: a failure also changes the section's colour, as the checks
    // below show.
    EXPECT_FALSE(section->validateForConsistencyWithError(&error));
    EXPECT_EQ(error.domain(), QStringLiteral("MRModelDomain"));
    EXPECT_EQ(error.code(), 1);
    EXPECT_EQ(error.userInfo().value(platform::Error::LocalizedDescriptionKey).toString(), QStringLiteral("invalid section"));
    EXPECT_TRUE(error.userInfo()
                    .value(platform::Error::LocalizedFailureReasonKey)
                    .toString()
                    .startsWith(QStringLiteral("path-edge differs from endWayPoint-position ")));
    // The colour goes to 200 on the section alone. Its way point keeps 111 and observers hear
    // nothing, unlike a call of setLabelColor, which passes the colour on to the way points.
    EXPECT_EQ(section->labelColor(), 200u);
    EXPECT_EQ(section->endWayPoint()->labelColor(), 111u);
    EXPECT_EQ(colourChanges, 0);

    // Without a track: not valid, hence consistent.
    section->setTrack(nullptr);
    EXPECT_FALSE(section->valid());
    EXPECT_TRUE(section->validateForConsistencyWithError(nullptr));
}

TEST(MRSection, StartEdgeFailure)
{
    auto section = lineSection(3);
    // The same break at the other end. The reason names the start way point, so a caller can tell
    // which edge is wrong.
    section->startWayPoint()->setGeoPosition(geoPoint(9.5, 50.5));
    platform::Error error;
    EXPECT_FALSE(section->validateForConsistencyWithError(&error));
    EXPECT_TRUE(error.userInfo()
                    .value(platform::Error::LocalizedFailureReasonKey)
                    .toString()
                    .startsWith(QStringLiteral("path-edge differs from startWayPoint-position ")));
    // A way point that is neither end of the section is a caller's mistake and is raised as a
    // failure, not returned as a validation error.
    auto stranger = wayPointAt(1, 1);
    EXPECT_NE(modeltest::failureText([&] { section->validateTrackForWayPoint(stranger); })
                  .indexOf(QStringLiteral("waypoint not part of section")),
              -1);
}

TEST(MRSection, ReplacingAnEndReTracksTheEdge)
{
    auto section = lineSection(3);
    const double modified = section->modificationDate();
    auto end = wayPointAt(10.003, 50.001);
    // The new end lies away from the old one, so the section must bring the last track point to
    // it. Otherwise path and way point would disagree and the validation at the end would fail.
    section->setEndWayPoint(end);
    EXPECT_EQ(section->lastTrackPoint()->longitude(), 10.003);
    EXPECT_EQ(section->lastTrackPoint()->latitude(), 50.001);
    // Not strictly greater, because both readings of the clock may fall on the same value.
    EXPECT_GE(section->modificationDate(), modified);
    EXPECT_TRUE(section->validateForConsistencyWithError(nullptr));
}

// ---- Undo ----

TEST(MRSection, UndoableSetSectionRestoresTheSnapshot)
{
    platform::UndoManager undo;
    auto section = lineSection(3);
    section->setComment(QStringLiteral("before"));
    // Four points against the section's three, and at another place, so that the counts alone show
    // which geometry is in force before and after the undo.
    auto other = MRSection::sectionWithTrackPoints({pointAt(11, 51), pointAt(11.001, 51), pointAt(11.002, 51),
                                                    pointAt(11.003, 51)});
    other->setComment(QStringLiteral("after"));
    const auto start = section->startWayPoint();

    section->undoableSetSection(other, &undo);
    EXPECT_EQ(section->comment(), QStringLiteral("after"));
    EXPECT_EQ(section->trackPointCount(), 4u);
    // The way points of the other section are taken over by pointer and not copied.
    EXPECT_EQ(section->startWayPoint(), other->startWayPoint());

    undo.undo();
    EXPECT_EQ(section->comment(), QStringLiteral("before"));
    EXPECT_EQ(section->trackPointCount(), 3u);
    // Undo brings back the very same start way point, not an equal one, so other sections attached
    // to it stay connected.
    EXPECT_EQ(section->startWayPoint(), start);
    EXPECT_TRUE(section->validateForConsistencyWithError(nullptr));

    // The comparison of string lists includes the order, so moving a key fails here just as adding
    // or removing one does.
    EXPECT_EQ(MRSection::undoableKeysOfClass(), (QStringList{QStringLiteral("track"), QStringLiteral("trackPoints"),
                                                     QStringLiteral("comment"), QStringLiteral("multiuse"),
                                                     QStringLiteral("rating"), QStringLiteral("accuracy")}));
}

TEST(MRSection, UndoableSetTrack)
{
    platform::UndoManager undo;
    auto section = lineSection(3);
    const auto oldTrack = section->track();
    // The points are cloned so that the new track has its own and the section's track is left
    // untouched for the undo. The ends stay where the way points are, and only the middle moves.
    auto newTrack = MRTrack::trackWithTrackPoints(MRTrack::clonedTrackPoints(
        {section->trackPointAtIndex(0), pointAt(10.001, 50.002), section->lastTrackPoint()}));
    section->undoableSetTrack(newTrack, &undo);
    // The track itself is installed, not a copy of it, and undo puts the former track object back.
    EXPECT_EQ(section->track(), newTrack);
    undo.undo();
    EXPECT_EQ(section->track(), oldTrack);

    // Neither end of this track lies at the section's way points, so setting it must be refused.
    // The wording of the failure is left open.
    auto wrong = MRTrack::trackWithTrackPoints({pointAt(1, 1), pointAt(2, 2)});
    EXPECT_FALSE(modeltest::failureText([&] { section->undoableSetTrack(wrong, &undo); }).isEmpty());
}

// ---- Archive ----

TEST(MRSection, ArchiveRoundTripGivesIdenticalBytes)
{
    auto section = lineSection(4);
    // The attributes are given values other than their defaults, so a field lost in the archive
    // can't pass by falling back to its default.
    section->setMultiuse(true);
    section->setRating(4);
    section->setComment(QStringLiteral("Col"));
    section->setLabelColor(120);
    section->setAccuracy(2.5);
    // Both dates are exact in binary, .5 and .25, so they can be compared for equality after the
    // round trip.
    section->setCreationDate(1000.5);
    section->setModificationDate(2000.25);
    // State and selection are set only to show that they are left behind: the decoded section is
    // idle and has nothing selected.
    section->setInteractionState(MRSectionInteractionStateUsed);
    section->setSelectedTrackPointIndex(2);

    platform::Error error;
    const QByteArray data = platform::KeyedArchiver::archivedData(section, &error);
    ASSERT_FALSE(data.isEmpty()) << error.description().toStdString();
    auto decoded = modeltest::decode<MRSection>(data, &error);
    ASSERT_NE(decoded, nullptr) << error.description().toStdString();
    EXPECT_EQ(decoded->identifier(), section->identifier());
    EXPECT_TRUE(decoded->multiuse());
    EXPECT_EQ(decoded->rating(), 4);
    EXPECT_EQ(decoded->comment(), QStringLiteral("Col"));
    EXPECT_EQ(decoded->labelColor(), 120u);
    EXPECT_EQ(decoded->startWayPoint()->labelColor(), 120u);
    EXPECT_EQ(decoded->accuracy(), 2.5);
    EXPECT_EQ(decoded->creationDate(), 1000.5);
    EXPECT_EQ(decoded->modificationDate(), 2000.25);
    EXPECT_EQ(decoded->trackPointCount(), 4u);
    // Decoding has to link the points to their new track as well, not just restore their
    // positions.
    EXPECT_EQ(decoded->trackPointAtIndex(0)->owner(), decoded->track());
    // Not archived.
    EXPECT_EQ(decoded->interactionState(), std::uint64_t(MRSectionInteractionStateIdle));
    EXPECT_EQ(decoded->selectedTrackPointIndex(), NSNotFound);
    EXPECT_TRUE(decoded->validateForConsistencyWithError(nullptr));
    // Archiving the decoded section again must give the same bytes. This also catches losses in
    // fields that have no check of their own, and any order of keys that is not stable.
    EXPECT_EQ(platform::KeyedArchiver::archivedData(decoded), data);
}

TEST(MRSection, OlderArchiveVersionsDecodeWithTheirDefaults)
{
    const double before = platform::Date::now().timeIntervalSinceReferenceDate();
    const QString ends = QStringLiteral(R"("sectionStart": %1, "sectionEnd": %2)")
                             .arg(wayPointJson(10, 50), wayPointJson(10.002, 50));
    const QString points = QStringLiteral(R"("trackPoints": [%1, %2, %3])")
                               .arg(trackPointJson(10, 50), trackPointJson(10.001, 50.001), trackPointJson(10.002, 50));
    // Builds one archive object from the class list, the two way points and the fields of the
    // case. The three texts are filled in by a single call of arg, so a percent sign inside one of
    // them would not be taken for another place marker.
    const auto decode = [&](const QString &fields) {
        return modeltest::decode<MRSection>(
            modeltest::pythonArchive(QStringLiteral("{%1, %2, %3}").arg(sectionClasses(), ends, fields)));
    };

    // Only the old "version" key: version 7 reads the colour, dates become now.
    auto v7 = decode(QStringLiteral(
                         R"("version": 7, %1, "bidirectional": true, "rating": 9, "comment": "Old", "labelColor": 220, "creationDate": 5.0, "accuracy": 4.0, "identifier": "keep")")
                         .arg(points));
    ASSERT_NE(v7, nullptr);
    EXPECT_EQ(v7->trackPointCount(), 3u);
    EXPECT_EQ(v7->labelColor(), 220u);
    EXPECT_EQ(v7->endWayPoint()->labelColor(), 220u);
    // The archived creation date of 5.0 is passed over in version 7. Both dates are taken from the
    // clock during decoding.
    EXPECT_GE(v7->creationDate(), before);
    EXPECT_GE(v7->modificationDate(), before);
    EXPECT_TRUE(v7->multiuse());
    EXPECT_EQ(v7->rating(), 9); // stored as read, without the cap
    EXPECT_EQ(v7->comment(), QStringLiteral("Old"));
    // The archive says 4.0 and names an identifier, but version 7 reads neither: the accuracy
    // stays at its default and the section gets another identifier.
    EXPECT_EQ(v7->accuracy(), 1.0);
    EXPECT_NE(v7->identifier(), QStringLiteral("keep"));
    EXPECT_TRUE(v7->validateForConsistencyWithError(nullptr));

    // Version 5: default colour; the larger of the two version keys counts.
    auto v5 = decode(QStringLiteral(R"("version": 2, "MRSection_version": 5, %1, "labelColor": 220)").arg(points));
    ASSERT_NE(v5, nullptr);
    // The archive does hold the colour 220, but version 5 is too old for it to be read.
    EXPECT_EQ(v5->labelColor(), 111u);

    // Version 8: the creation date is read, the modification date is now.
    auto v8 = decode(
        QStringLiteral(R"("MRSection_version": 8, %1, "creationDate": 5.0, "modificationDate": 6.0)").arg(points));
    ASSERT_NE(v8, nullptr);
    EXPECT_EQ(v8->creationDate(), 5.0);
    // The archived 6.0 is ignored. Only the creation date beside it is taken from a version 8
    // archive.
    EXPECT_GE(v8->modificationDate(), before);
}

TEST(MRSection, OldArchiveGivesWayPointsTheTrackEnds)
{
    // Way points without coordinates take the positions of the first and last track points.
    const QString points = QStringLiteral(R"("trackPoints": [%1, %2, %3])")
                               .arg(trackPointJson(10, 50), trackPointJson(10.001, 50.001), trackPointJson(10.002, 50));
    auto section = modeltest::decode<MRSection>(modeltest::pythonArchive(
        QStringLiteral(R"({%1, "MRSection_version": 8, "sectionStart": %2, "sectionEnd": %3, %4})")
            .arg(sectionClasses(), wayPointJson(0, 0), wayPointJson(0, 0), points)));
    ASSERT_NE(section, nullptr);
    // The way points were archived at 0, 0, which counts as having no coordinates, so 10 and
    // 10.002 can only come from the outer track points.
    EXPECT_EQ(section->startWayPoint()->longitude(), 10);
    EXPECT_EQ(section->endWayPoint()->longitude(), 10.002);

    // No track points to take them from: the section is not read.
    EXPECT_EQ(modeltest::decode<MRSection>(modeltest::pythonArchive(
                  QStringLiteral(R"({%1, "MRSection_version": 8, "sectionStart": %2, "sectionEnd": %3})")
                      .arg(sectionClasses(), wayPointJson(0, 0), wayPointJson(0, 0)))),
              nullptr);
}

TEST(MRSection, NewerArchiveWithoutTrackDataHasNoTrack)
{
    auto section = modeltest::decode<MRSection>(modeltest::pythonArchive(
        QStringLiteral(R"({%1, "MRSection_version": 12, "sectionStart": %2, "sectionEnd": %3, "accuracy": -1.0, "weightCount": 3, "identifier": ""})")
            .arg(sectionClasses(), wayPointJson(10, 50), wayPointJson(10.002, 50))));
    ASSERT_NE(section, nullptr);
    // The track is null here and not an empty one as in a new section, so code that handles
    // decoded sections has to allow for that.
    EXPECT_EQ(section->track(), nullptr);
    EXPECT_FALSE(section->valid());
    EXPECT_TRUE(section->validateForConsistencyWithError(nullptr));
    // The archived accuracy is negative and gives way to the weight count of 3.
    EXPECT_EQ(section->accuracy(), 3.0);
    EXPECT_TRUE(section->identifier().startsWith(QStringLiteral("MRSection_")));

    // A value of the wrong kind is damaged data: a document error, no section.
    platform::Error error;
    // The start way point is a text where an object belongs. Decoding must report this through the
    // error and return null, not hand out a half-read section.
    EXPECT_EQ(modeltest::decode<MRSection>(
                  modeltest::pythonArchive(QStringLiteral(R"({%1, "MRSection_version": 12, "sectionStart": "text"})")
                                               .arg(sectionClasses())),
                  &error),
              nullptr);
    EXPECT_FALSE(error.isNull());
}

TEST(MRSection, DisposeDropsWayPointsAndPoints)
{
    auto section = lineSection(3);
    // Something is selected when the section is disposed of, so the clean-up has to cope with a
    // selection whose point goes away.
    section->setSelectedTrackPointIndex(1);
    section->dispose();
    EXPECT_EQ(section->startWayPoint(), nullptr);
    EXPECT_EQ(section->endWayPoint(), nullptr);
    EXPECT_EQ(section->trackPointCount(), 0u);
    EXPECT_TRUE(section->identifier().isNull());
    EXPECT_TRUE(section->comment().isNull());
}

// ---- Relations ----

// A section from one way point to another along a straight line of three points.
MRSectionPtr between(const std::shared_ptr<MRWayPoint> &a, const std::shared_ptr<MRWayPoint> &b)
{
    // Fraction 0.5 puts the middle point halfway. The two way points go in as they are and become
    // the ends, so sections built with the same way point are connected by pointer.
    auto middle = MRTrackPoint::trackPointWithGeoPosition(
        GeoUtils::geoPointBetweenGeoPoint(a->geoPosition(), b->geoPosition(), 0.5));
    return MRSection::sectionWithTrackPoints({a, middle, b});
}

// A loop at the way point through two further points.
MRSectionPtr loopAt(const std::shared_ptr<MRWayPoint> &a)
{
    // The way point is both the first and the last element, so the section starts and ends at one
    // object, which is what makes it a loop.
    return MRSection::sectionWithTrackPoints(
        {a, pointAt(a->longitude() + 0.001, a->latitude()), pointAt(a->longitude(), a->latitude() + 0.001), a});
}

TEST(MRSectionRelations, OppositeAndNearWayPoints)
{
    auto a = wayPointAt(10, 50, 100);
    auto b = wayPointAt(10.01, 50, 150);
    auto section = between(a, b);
    EXPECT_EQ(section->opositeWayPoint(a), b);
    EXPECT_EQ(section->opositeWayPoint(b), a);
    // Another object within 10 m of the end stands for the end.
    EXPECT_EQ(section->opositeWayPoint(wayPointAt(10.01, 50.00001)), a);
    // This way point is far from both ends, so there is no opposite one to return, and the call
    // fails instead of returning null.
    EXPECT_NE(modeltest::failureText([&] { section->opositeWayPoint(wayPointAt(11, 51)); })
                  .indexOf(QStringLiteral("Invalid waypoint not in section")),
              -1);

    // At latitude 50, 0.002 degrees of longitude are about 143 m, which the default limit must
    // still accept.
    EXPECT_EQ(section->wayPointNearGeoPoint(geoPoint(10.002, 50)), a);
    EXPECT_EQ(section->wayPointNearGeoPoint(geoPoint(10.009, 50)), b);
    // The same position is about 72 m from the end, so a limit of 10 leaves no way point in reach.
    EXPECT_EQ(section->wayPointNearGeoPoint(geoPoint(10.009, 50), 10), nullptr);
    // Exactly halfway: the start.
    EXPECT_EQ(section->wayPointNearGeoPoint(geoPoint(10.005, 50), 5000), a);

    EXPECT_EQ(section->arrangedWayPoints(), (QList<std::shared_ptr<MRWayPoint>>{a, b}));
    auto loop = loopAt(a);
    EXPECT_TRUE(loop->buildsLoop());
    // A loop lists its only way point twice, so callers that walk the arranged way points always
    // find a first and a last one for a closed section.
    EXPECT_EQ(loop->arrangedWayPoints(), (QList<std::shared_ptr<MRWayPoint>>{a, a}));
    EXPECT_EQ(loop->opositeWayPoint(a), a);
    EXPECT_TRUE(MRSection().arrangedWayPoints().isEmpty());
}

TEST(MRSectionRelations, ParallelCirclesAndEdges)
{
    auto a = wayPointAt(10, 50);
    auto b = wayPointAt(10.01, 50);
    auto c = wayPointAt(10.01, 50.01);
    auto ab = between(a, b);
    auto ba = between(b, a);
    auto bc = between(b, c);

    EXPECT_TRUE(ab->isParallelWith(ba.get()));
    EXPECT_TRUE(ab->buildsCircleWithSection(ba.get()));
    // Parallel sections meet at both ends, so no single way point can be named as the edge between
    // them. This throws instead of choosing one.
    EXPECT_THROW(ab->wayPointOnEdgeToSection(ba.get()), platform::InvalidArgumentException);

    EXPECT_FALSE(ab->isParallelWith(bc.get()));
    EXPECT_FALSE(ab->buildsCircleWithSection(bc.get()));
    EXPECT_FALSE(ab->buildsCircleWithSection(nullptr));
    EXPECT_TRUE(ab->connectedWith(bc.get()));
    // The sections ab and bc share only b, which makes b the edge and a the free end of ab.
    EXPECT_EQ(ab->wayPointOnEdgeToSection(bc.get()), b);
    EXPECT_EQ(ab->wayPointNotOnEdgeToSection(bc.get()), a);
    EXPECT_EQ(ab->wayPointNotOnEdgeToSection(nullptr), nullptr);
    EXPECT_NE(modeltest::failureText([&] { ab->wayPointNotOnEdgeToSection(ab.get()); })
                  .indexOf(QStringLiteral("wayPointNotOnEdgeToSection undefined with self")),
              -1);

    // Two loops at one way point build a circle; a loop and a section through its way point don't.
    auto loop1 = loopAt(a);
    auto loop2 = loopAt(a);
    // Both loops start and end at the same way point, so going round one and then the other leads
    // back to it.
    EXPECT_TRUE(loop1->buildsCircleWithSection(loop2.get()));
    EXPECT_FALSE(loop1->buildsCircleWithSection(ab.get()));
    EXPECT_FALSE(ab->buildsCircleWithSection(loop1.get()));
    EXPECT_TRUE(ab->containsWayPoint(a.get()));
    EXPECT_FALSE(ab->containsWayPoint(c.get()));
}

TEST(MRSectionRelations, BetterQuality)
{
    auto a = wayPointAt(10, 50);
    auto b = wayPointAt(10.01, 50);
    auto older = between(a, b);
    // The second section runs the opposite way. The two are still parallel, and only parallel
    // sections may be compared.
    auto newer = between(b, a);
    older->setCreationDate(10);
    newer->setCreationDate(20);
    // With equal accuracy the section created first wins.
    EXPECT_TRUE(older->isBetterQualityAs(newer.get()));
    EXPECT_FALSE(newer->isBetterQualityAs(older.get()));
    newer->setAccuracy(2);
    // The higher accuracy outweighs the age: with 2 against 1 the newer section is now the better
    // one.
    EXPECT_TRUE(newer->isBetterQualityAs(older.get()));
    // This section shares only the way point a, so it isn't parallel to the other and the
    // comparison must fail.
    auto other = between(a, wayPointAt(10.02, 50));
    EXPECT_NE(modeltest::failureText([&] { older->isBetterQualityAs(other.get()); })
                  .indexOf(QStringLiteral("attempt to compare two sections that are not parallel")),
              -1);
}

TEST(MRSectionRelations, CompareLocationComparesGridCells)
{
    const double latStep = HVGeoLatitudeDegreesPerMeter;
    const double lonStep = HVGeoLongitudeDegreesPerMeter;
    // A start way point is enough, since the comparison looks at where the sections start.
    const auto at = [](double lon, double lat) { return MRSection::sectionWithStartWayPoint(wayPointAt(lon, lat)); };
    const double lat0 = 50.0;
    const double lon0 = 10.0;

    auto base = at(lon0, lat0);
    EXPECT_EQ(base->compareLocation(base.get()), 0);
    // Two cell widths always cross at least one border, wherever 10 degrees falls inside its own
    // cell. One width could be lost to rounding.
    EXPECT_EQ(base->compareLocation(at(lon0 + 2 * lonStep, lat0).get()), -1);
    EXPECT_EQ(at(lon0 + 2 * lonStep, lat0)->compareLocation(base.get()), 1);
    EXPECT_EQ(base->compareLocation(at(lon0, lat0 + 2 * latStep).get()), -1);
    // Longitude decides before latitude.
    EXPECT_EQ(at(lon0, lat0 + 1)->compareLocation(at(lon0 + 2 * lonStep, lat0).get()), -1);

    // Positions in one cell are equal, neighbouring cells are not, however close the points.
    const double cellStart = std::floor(lat0 / latStep) * latStep;
    // Low and high are 0.8 of a cell apart but inside one cell, hence equal. High and next are
    // only 0.2 apart but have a border between them, hence ordered.
    auto low = at(lon0, cellStart + 0.1 * latStep);
    auto high = at(lon0, cellStart + 0.9 * latStep);
    auto next = at(lon0, cellStart + 1.1 * latStep);
    EXPECT_EQ(low->compareLocation(high.get()), 0);
    EXPECT_EQ(high->compareLocation(next.get()), -1);

    // A chain of starts 0.6 cells apart: every step is below the old 1e-5 tolerance, yet the
    // order is transitive and a stable sort keeps equal cells in their given order.
    QList<MRSectionPtr> chain;
    // The starts lie at 0.05, 0.65, 1.25, 1.85 and 2.45 cells and so on, so the first two fall
    // into cell 0 and the next two into cell 1. The offset of 0.05 keeps each of them off a
    // border, where rounding could decide the cell.
    for (int i = 0; i < 12; ++i)
        chain.append(at(lon0, cellStart + (0.05 + 0.6 * i) * latStep));
    QList<MRSectionPtr> shuffled{chain[7], chain[2], chain[11], chain[0], chain[5], chain[9],
                                 chain[3], chain[10], chain[1], chain[8], chain[4], chain[6]};
    // The sort requires a strict weak ordering, and its behaviour is undefined without one. That
    // is why equality has to be transitive and can't be a mere tolerance between two positions.
    std::stable_sort(shuffled.begin(), shuffled.end(),
                     [](const MRSectionPtr &x, const MRSectionPtr &y) { return x->compareLocation(y.get()) < 0; });
    for (qsizetype i = 1; i < shuffled.size(); ++i) {
        EXPECT_LE(shuffled[i - 1]->compareLocation(shuffled[i].get()), 0);
        // Two starts in one cell may stand in either order after the sort, so a latitude may fall
        // back by up to one cell height.
        EXPECT_LE(shuffled[i - 1]->startWayPoint()->latitude(), shuffled[i]->startWayPoint()->latitude() + latStep);
    }
    // Tries all 12 * 12 * 12 triples: whenever x is not after y and y is not after z, x must not
    // be after z either.
    for (const auto &x : chain) {
        for (const auto &y : chain) {
            for (const auto &z : chain) {
                if (x->compareLocation(y.get()) <= 0 && y->compareLocation(z.get()) <= 0) {
                    EXPECT_LE(x->compareLocation(z.get()), 0);
                }
            }
        }
    }

    // Without a start way point the position counts as 0, 0.
    MRSection none;
    EXPECT_EQ(none.compareLocation(base.get()), -1);
}

TEST(MRSectionRelations, MeasuresFromAnEnd)
{
    auto a = wayPointAt(10, 50, 100);
    auto b = wayPointAt(10.01, 50, 150);
    // The altitudes run 100, 300, 120, 150, so rise and fall along the way differ clearly from the
    // plain difference of 50 between the ends.
    MRTrack::TrackPoints points{a, pointAt(10.003, 50, 300), pointAt(10.006, 50, 120), b};
    auto section = MRSection::sectionWithTrackPoints(points);
    ASSERT_NE(section, nullptr);

    // From the start way point the track already runs the right way, and the same object is
    // returned instead of a copy.
    EXPECT_EQ(section->trackFromEdge(a), section->track());
    const auto fromEnd = section->trackPointsFromEdge(b);
    // Seen from the other end the order is turned round, but the points are the same objects.
    // Changing one of them changes the section.
    EXPECT_EQ(fromEnd.first(), section->lastTrackPoint());
    EXPECT_EQ(section->trackFromEdge(b)->trackPointAtIndex(0), section->lastTrackPoint());

    // Going the other way, each fall becomes a climb of the same size. The two values are
    // therefore equal in amount and opposite in sign.
    EXPECT_DOUBLE_EQ(section->descentWithStartingPoint(a), -section->ascentWithStartingPoint(b));
    EXPECT_EQ(section->altitudeDiffWithStartingPoint(a), 50);
    EXPECT_EQ(section->altitudeDiffWithStartingPoint(b), -50);
    // The slope is in percent of the distance: 50 m over roughly 716 m gives about 7.
    EXPECT_DOUBLE_EQ(section->slopeWithStartingPoint(a), 50 / section->distance() * 100);
    // A loop comes back to its own way point, so the difference is 0 whatever lies between.
    EXPECT_EQ(loopAt(a)->altitudeDiffWithStartingPoint(a), 0);
}

TEST(MRSectionRelations, ConnectionCache)
{
    auto a = wayPointAt(10, 50);
    auto b = wayPointAt(10.01, 50);
    auto c = wayPointAt(10.01, 50.01);
    auto ab = between(a, b);
    auto bc = between(b, c);
    EXPECT_EQ(ab->cachedConnectedSections(), nullptr);

    ab->addSectionToCachedConnectedSections(bc);
    ASSERT_NE(ab->cachedConnectedSections(), nullptr);
    // One call leaves two entries, so creating the cache puts in one besides bc. Adding bc a
    // second time must not give a duplicate.
    EXPECT_EQ(ab->cachedConnectedSections()->size(), 2);
    ab->addSectionToCachedConnectedSections(bc);
    EXPECT_EQ(ab->cachedConnectedSections()->size(), 2);
    ab->keepCachedConnectedSections(true);
    EXPECT_NE(ab->cachedConnectedSections(), nullptr);
    ab->removeSectionFromCachedConnectedSections(bc.get());
    // Taking bc out leaves no cache at all, not a cache with the remaining entry.
    EXPECT_EQ(ab->cachedConnectedSections(), nullptr);

    // Any geometry change drops the cache, and the cache does not keep its section alive.
    ab->addSectionToCachedConnectedSections(bc);
    // This also releases ab's hold on bc, which the check of the lifetime below depends on.
    ab->setTrackPoints(bc->trackPoints());
    EXPECT_EQ(ab->cachedConnectedSections(), nullptr);
    std::weak_ptr<MRSection> weak = bc;
    // Gives bc a cache of its own before the last outside pointer is dropped. If that cache held
    // bc strongly, the section would keep itself alive and the weak pointer would not expire.
    bc->addSectionToCachedConnectedSections(nullptr);
    bc.reset();
    EXPECT_TRUE(weak.expired());
}

} // namespace MRSectionTestsFile
