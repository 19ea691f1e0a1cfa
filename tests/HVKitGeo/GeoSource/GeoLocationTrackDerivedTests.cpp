/*
 * Checks the tracks derived from other tracks (split, reversed, joined, cut to a range) and the
 * comparisons between tracks. The inputs are short courses with known positions, so counts, titles
 * and times can be worked out by hand. The operations differ in what they carry over: a split or
 * trimmed track keeps its title, a reversed one keeps its colour but not its other properties, and
 * an appended one loses its times. The point path leaves out repeated locations, so an index in
 * the path and one in the track's list can mean different points.
 */
#include "GeoLocationTrackTestSupport.h"

#include "GeoLocationTrack.h"
#include "HVCGPointPath.h"
#include "HVFloatRange.h"
#include "OutputCapture.h"

#include <gtest/gtest.h>

namespace {

using namespace GeoTrackTestSupport;

TEST(GeoLocationTrackDerivedTests, SplittingSharesTheSplitLocation)
{
    // The arguments are latitude, longitude, altitude and time. Halfway between the two locations
    // lie 47.005 and 8.01, altitude 450 and time 200.
    const platform::Location a = location(47, 8, 400, 100);
    const platform::Location b = location(47.01, 8.02, 500, 300);
    const GeoLocationTrackPtr track = GeoLocationTrack::trackWithLocations({a, b}, QStringLiteral("Walk"));
    const QList<GeoLocationTrackPtr> halves = track->tracksBySplittingAtFraction(0.5);
    ASSERT_EQ(halves.size(), 2);
    ASSERT_EQ(halves.at(0)->count(), 2u);
    ASSERT_EQ(halves.at(1)->count(), 2u);
    const platform::Location middle = halves.at(0)->locations().last();
    EXPECT_NEAR(middle.coordinate().latitude, 47.005, 1e-12);
    EXPECT_NEAR(middle.coordinate().longitude, 8.01, 1e-12);
    EXPECT_EQ(middle.timestamp(), platform::Date(200));
    EXPECT_DOUBLE_EQ(middle.altitude(), 450);
    EXPECT_EQ(halves.at(0)->locations().first().coordinate(), a.coordinate());
    // The split location ends one half and begins the other, so no stretch between them is lost.
    EXPECT_EQ(halves.at(1)->locations().first().coordinate(), middle.coordinate());
    EXPECT_EQ(halves.at(1)->locations().last().coordinate(), b.coordinate());
    EXPECT_EQ(halves.at(0)->title(), QStringLiteral("Walk"));
    EXPECT_EQ(halves.at(1)->title(), QStringLiteral("Walk"));

    const QList<GeoLocationTrackPtr> atStart = track->tracksBySplittingAtFraction(0);
    ASSERT_EQ(atStart.size(), 2);
    EXPECT_EQ(coordinatesOf(atStart.at(0)->locations()), (QList<CLLocationCoordinate2D>{a.coordinate(), a.coordinate()}));
    // This compares pointers: the side holding the whole course is the track itself, not a copy,
    // so changing it changes the original. The other side is a track of no length, with the
    // location at that end twice.
    EXPECT_EQ(atStart.at(1), track);
    const QList<GeoLocationTrackPtr> atEnd = track->tracksBySplittingAtFraction(1);
    ASSERT_EQ(atEnd.size(), 2);
    EXPECT_EQ(atEnd.at(0), track);
    EXPECT_EQ(coordinatesOf(atEnd.at(1)->locations()), (QList<CLLocationCoordinate2D>{b.coordinate(), b.coordinate()}));

    // Inside a longer track the split point is added to both sides.
    const GeoLocationTrackPtr longer = GeoLocationTrack::trackWithLocations(locationsNorthwards(5, 100), {});
    // Five evenly spaced locations have four gaps, and 0.6 of the course is 2.4 of them. The first
    // part gets indexes 0 to 2 and the split point, four in all; the second gets the split point
    // and indexes 3 and 4.
    const QList<GeoLocationTrackPtr> parts = longer->tracksBySplittingAtFraction(0.6);
    EXPECT_EQ(parts.at(0)->count(), 4u);
    EXPECT_EQ(parts.at(1)->count(), 3u);

    OutputCapture capture;
    track->tracksBySplittingAtFraction(-0.5);
    const QByteArray log = capture.standardError();
    EXPECT_TRUE(log.contains("fraction >= 0 (0 >= 0)")) << log.constData();
}

TEST(GeoLocationTrackDerivedTests, ReversingKeepsOnlyTheColour)
{
    const GeoLocationTrackPtr track = GeoLocationTrack::trackWithLocations(locationsNorthwards(3, 100, {}, 5), QStringLiteral("Loop"));
    track->setColor(QColor(1, 2, 3));
    // The value comes first and the key second: "x" is stored under "other".
    track->setProperty(QStringLiteral("x"), QStringLiteral("other"));
    const GeoLocationTrackPtr twice = track->trackByReversing()->trackByReversing();
    EXPECT_EQ(twice->title(), QStringLiteral("Loop reversed reversed"));
    EXPECT_EQ(twice->color(), QColor(1, 2, 3));
    EXPECT_FALSE(twice->propertyForKey(QStringLiteral("other")).isValid());
    const GeoLocationTrackPtr once = track->trackByReversing();
    EXPECT_EQ(once->locations().first().coordinate(), track->locations().last().coordinate());
    // Times move with their locations, so the reversed track runs backwards in time.
    EXPECT_EQ(once->locations().first().timestamp(), track->locations().last().timestamp());

    const GeoLocationTrackPtr untitled = GeoLocationTrack::trackWithLocations(locationsNorthwards(2, 100), QString());
    // A missing title stays null instead of turning into a lone suffix.
    EXPECT_TRUE(untitled->trackByReversing()->title().isNull());
}

TEST(GeoLocationTrackDerivedTests, AppendingDropsAJoinCloserThanThreeMetres)
{
    const GeoLocationTrackPtr first = GeoLocationTrack::trackWithLocations(locationsNorthwards(3, 100, {300, 310, 320}, 10), QStringLiteral("A"));
    const CLLocationCoordinate2D end = first->locations().last().coordinate();
    struct Case
    {
        // Metres between the end of the first track and the start of the second. Three plus three
        // locations make 6; a gap of 2 m drops one of the two at the join and leaves 5.
        double gap;
        std::size_t count;
    };
    for (const Case c : {Case{2, 5}, Case{4, 6}}) {
        const double start = end.latitude + c.gap * DegreesPerMetre;
        const GeoLocationTrackPtr second = GeoLocationTrack::trackWithLocations(
            {location(start, 8, 0, 500), location(start + 0.001, 8, 0, 600), location(start + 0.002, 8, 0, 700)},
            QStringLiteral("B"));
        const GeoLocationTrackPtr joined = first->trackByAppendingTrack(second.get());
        EXPECT_EQ(joined->count(), c.count) << c.gap;
        EXPECT_EQ(joined->title(), QStringLiteral("A"));
        // The times go, though both inputs had them; the altitudes stay.
        EXPECT_FALSE(joined->locations().first().timestamp());
        EXPECT_EQ(joined->locations().at(1).altitude(), 310);
        EXPECT_GT(joined->distance(), 0);
        EXPECT_FALSE(joined->hasTiming());
        EXPECT_TRUE(joined->properties().isEmpty());
    }
}

TEST(GeoLocationTrackDerivedTests, ConcatenatingJoinsTheNearestEnds)
{
    const GeoLocationTrackPtr receiver = GeoLocationTrack::trackWithLocations(
        {location(47, 8), location(47.01, 8), location(47.02, 8)}, QStringLiteral("R"));
    struct Case
    {
        // The cases are the four ways in which two ends can meet. The shared location appears
        // once, so 3 + 2 - 1 = 4 remain. The title is that of the track that comes first, and "R
        // reversed" shows that the receiver itself was turned round.
        QList<platform::Location> other;
        QList<CLLocationCoordinate2D> expected;
        QString title;
    };
    const Case cases[] = {
        // Starts where the receiver ends: appended as it is.
        {{location(47.02, 8), location(47.03, 8)}, {{47, 8}, {47.01, 8}, {47.02, 8}, {47.03, 8}}, QStringLiteral("R")},
        // Ends where the receiver ends: appended reversed.
        {{location(47.03, 8), location(47.02, 8)}, {{47, 8}, {47.01, 8}, {47.02, 8}, {47.03, 8}}, QStringLiteral("R")},
        // Ends where the receiver starts: the other comes first.
        {{location(46.99, 8), location(47, 8)}, {{46.99, 8}, {47, 8}, {47.01, 8}, {47.02, 8}}, QStringLiteral("O")},
        // Starts where the receiver starts: the receiver reversed, then the other.
        {{location(47, 8), location(46.99, 8)}, {{47.02, 8}, {47.01, 8}, {47, 8}, {46.99, 8}}, QStringLiteral("R reversed")},
    };
    for (const Case &c : cases) {
        const GeoLocationTrackPtr other = GeoLocationTrack::trackWithLocations(c.other, QStringLiteral("O"));
        const GeoLocationTrackPtr joined = receiver->trackByConcatenatingTrack(other.get());
        // Comparing the coordinates in order catches a wrong direction, which a count would miss.
        EXPECT_EQ(coordinatesOf(joined->locations()), c.expected) << c.title.toStdString();
        EXPECT_EQ(joined->title(), c.title);
    }

    OutputCapture capture;
    receiver->trackByConcatenatingTrack(receiver.get());
    const QByteArray log = capture.standardError();
    EXPECT_TRUE(log.contains("#ensure failed for !(self == other)")) << log.constData();
}

TEST(GeoLocationTrackDerivedTests, RangesAndTrims)
{
    const GeoLocationTrackPtr track = GeoLocationTrack::trackWithLocations(locationsNorthwards(6, 100, {}, 10), QStringLiteral("T"));
    track->setProperty(5, QStringLiteral("n"));
    // Start 2 and length 3 take indexes 2 to 4.
    const GeoLocationTrackPtr part = track->trackWithLocationsFromRange(NSMakeRange(2, 3));
    EXPECT_EQ(coordinatesOf(part->locations()), coordinatesOf(track->locations().mid(2, 3)));
    // The title is empty but not null, which callers can tell apart from the missing title that a
    // reversed track passes on.
    EXPECT_EQ(part->title(), QStringLiteral(""));
    EXPECT_FALSE(part->title().isNull());
    // The times start at 1000 and step by 10, so index 2 has 1020.
    EXPECT_EQ(part->locations().first().timestamp(), platform::Date(1020));
    // A range running past the end is cut off there: of indexes 4 to 13 only 4 and 5 exist.
    EXPECT_EQ(track->trackWithLocationsFromRange(NSMakeRange(4, 10))->count(), 2u);

    // The range holds a start and a length as fractions of the course: 0.3 to 0.3 + 0.4 = 0.7.
    // Over five gaps these lie 1.5 and 3.5 gaps in, and both go back to the location before.
    const GeoLocationTrackPtr trimmed = track->trackByTrimmingToRange(HVFloatRange(0.3, 0.4));
    // From the point at or before 30 % (index 1) to the point at or before 70 % (index 3).
    EXPECT_EQ(coordinatesOf(trimmed->locations()), coordinatesOf(track->locations().mid(1, 3)));
    EXPECT_EQ(trimmed->title(), QStringLiteral("T"));
    // Trimming carries title and properties over, while the index range above lost the title.
    EXPECT_EQ(trimmed->propertyForKey(QStringLiteral("n")), 5);
    EXPECT_EQ(trimmed->locations().first().timestamp(), platform::Date(1010));
}

TEST(GeoLocationTrackDerivedTests, PointPathAndIndexedRange)
{
    QList<platform::Location> locations = locationsNorthwards(30, 50);
    // This makes 31 locations with two equal neighbours, of which the path keeps one.
    locations.insert(5, locations.at(5));
    const GeoLocationTrackPtr track = GeoLocationTrack::trackWithLocations(locations, {});
    const std::shared_ptr<HVCGPointPath> path = track->asPointPath();
    ASSERT_EQ(path->count(), 30u);
    // Latitude is the point's x and longitude its y. Index 3 lies before the repeat, so it means
    // the same point in the path and in the list.
    EXPECT_EQ(path->pointAtIndex(3).x, locations.at(3).coordinate().latitude);
    EXPECT_EQ(path->pointAtIndex(3).y, locations.at(3).coordinate().longitude);

    const GeoLocationTrackPtr plain = GeoLocationTrack::trackWithLocations(locationsNorthwards(30, 50), {});
    const GeoLocationTrackPtr stretch = GeoLocationTrack::trackWithLocations(plain->locations().mid(10, 10), {});
    EXPECT_EQ(plain->indexed_rangeOfPath(*stretch, -1), NSMakeRange(10, 10));
    EXPECT_EQ(plain->indexed_rangeOfPath(*stretch, 1), NSMakeRange(10, 10));
    // A longer course cannot lie within a shorter one. No match is answered with length 0; the
    // location alone does not tell, since 0 is also where a real match can start.
    EXPECT_EQ(stretch->indexed_rangeOfPath(*plain, -1), NSMakeRange(0, 0));
    EXPECT_EQ(plain->indexed_rangeOfPath(*GeoLocationTrack::trackWithLocations({location(10, 10), location(10.1, 10)}, {}), -1),
              NSMakeRange(0, 0));
}

TEST(GeoLocationTrackDerivedTests, EqualityAndDistanceBetweenTracks)
{
    // A bend, so that the reverse does not start where the track starts.
    const QList<platform::Location> locations{location(47, 8), location(47.002, 8), location(47.004, 8.001),
                                              location(47.006, 8.003)};
    const GeoLocationTrackPtr track = GeoLocationTrack::trackWithLocations(locations, {});
    const GeoLocationTrackPtr copy = GeoLocationTrack::trackWithLocations(locations, {});
    const GeoLocationTrackPtr reverse = track->trackByReversing();
    EXPECT_TRUE(track->isEqual(track.get(), 5, 0));
    EXPECT_TRUE(track->isEqual(copy.get(), 5, 0));
    // The third argument decides whether the opposite direction counts: the reverse equals the
    // track with 1 but not with 0.
    EXPECT_TRUE(track->isEqual(reverse.get(), 5, 1));
    EXPECT_FALSE(track->isEqual(reverse.get(), 5, 0));

    // The same course 50 m to the east: equal within 60 m, not within 40 m.
    QList<platform::Location> shifted;
    // A degree of longitude is about 75900 m at latitude 47°, so 50 m are about 0.00066°.
    for (const platform::Location &l : locations)
        shifted.append(location(l.coordinate().latitude, l.coordinate().longitude + 50 / 75900.0));
    const GeoLocationTrackPtr beside = GeoLocationTrack::trackWithLocations(shifted, {});
    EXPECT_NEAR(track->distanceToTrack(*beside), 50, 2);
    EXPECT_TRUE(track->isEqual(beside.get(), 60, 0));
    EXPECT_FALSE(track->isEqual(beside.get(), 40, 0));

    OutputCapture capture;
    EXPECT_FALSE(track->isEqual(nullptr, 5, 0));
    const QByteArray log = capture.standardError();
    EXPECT_TRUE(log.contains("#ensure failed for other != nil")) << log.constData();
}

TEST(GeoLocationTrackDerivedTests, RepeatedLocationsDoNotShiftTheMeasuredPoints)
{
    // The point path leaves out repeats; the metres must still be measured between the points
    // the search found, not between points shifted by the repeats.
    const GeoLocationTrackPtr withRepeats = GeoLocationTrack::trackWithLocations(
        {location(47, 8), location(47, 8), location(47, 8), location(47.01, 8), location(47.02, 8), location(47.03, 8)},
        {});
    // The same course without the repeats. Its index 1 is 47.01, but index 1 of the list with
    // repeats is still 47, and 47.01 sits at index 3 there; a path index used on that list would
    // measure from the wrong place.
    const GeoLocationTrackPtr withoutRepeats = GeoLocationTrack::trackWithLocations(
        {location(47, 8), location(47.01, 8), location(47.02, 8), location(47.03, 8)}, {});
    // 0.001° of longitude east, about 76 m at this latitude, bending away towards the end.
    const GeoLocationTrackPtr other = GeoLocationTrack::trackWithLocations(
        {location(46.995, 8.001), location(47.015, 8.001), location(47.03, 8.003)}, {});
    // Pins the figure itself first: the comparison below would also pass if both distances were
    // wrong alike.
    EXPECT_NEAR(withoutRepeats->distanceToTrack(*other), 76, 1);
    EXPECT_NEAR(withRepeats->distanceToTrack(*other), withoutRepeats->distanceToTrack(*other), 1e-9);
    // With about 76 m between them, the tracks agree within 200 m but not within 50 m, and the
    // repeats must not tip either answer.
    EXPECT_TRUE(withRepeats->isEqual(other.get(), 200, 2));
    EXPECT_FALSE(withRepeats->isEqual(other.get(), 50, 2));
}

} // namespace
