/*
 * Checks single track points, both free ones made with trackPointWithLocation and ones taken out
 * of a track. The tests cover which altitude counts, what the point's location carries, who hears
 * of a change and what remains after dispose. Points know their track through a back pointer,
 * which is null for free and interpolated points and decides whether a change is passed on. Calls
 * with bad input report on standard error and still go on, so those tests open an OutputCapture
 * before the call and read it afterwards.
 */
#include "GeoLocationTrackTestSupport.h"

#include "GeoLocationTrackPoint.h"
#include "OutputCapture.h"

#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/ObservationToken.h"

#include <gtest/gtest.h>

namespace {

using namespace GeoTrackTestSupport;

// The tolerance works on the size of the altitude, not its sign: 0.000001 counts as none, while
// -0.5 is kept. A point without altitude answers GeoLocationUndefinedValue and not the small
// number it was given.
TEST(GeoLocationTrackPointTests, AltitudeBelowTheToleranceCountsAsNone)
{
    struct Case
    {
        double altitude;
        bool hasAltitude;
        double pointAltitude;
    };
    const Case cases[] = {
        {0, false, GeoLocationUndefinedValue},
        {0.000001, false, GeoLocationUndefinedValue},
        {-0.5, true, -0.5},
        {520, true, 520},
    };
    for (const Case &c : cases) {
        const auto point = GeoLocationTrackPoint::trackPointWithLocation(location(47, 8, c.altitude, 10), 0);
        EXPECT_EQ(point->hasAltitude(), c.hasAltitude) << c.altitude;
        EXPECT_EQ(point->altitude(), c.pointAltitude) << c.altitude;
        // A fresh point has duration 0 and belongs to no track; a speed of -1 means that no speed
        // is known.
        EXPECT_EQ(point->duration(), 0);
        EXPECT_EQ(point->speed(), -1);
        EXPECT_EQ(point->track(), nullptr);
    }
}

TEST(GeoLocationTrackPointTests, LocationCarriesThePointsAltitude)
{
    // The altitude given here is below the tolerance, so the location handed out differs from the
    // one passed in: it carries the undefined value.
    const auto point = GeoLocationTrackPoint::trackPointWithLocation(location(47.25, 8.5, 0.000001, 1234.5), 0);
    const platform::Location &first = point->location();
    EXPECT_EQ(first.altitude(), GeoLocationUndefinedValue);
    EXPECT_EQ(first.coordinate(), CLLocationCoordinate2DMake(47.25, 8.5));
    EXPECT_EQ(first.timestamp(), platform::Date(1234.5));
    // The helper passes no accuracies, so 70 and 12 are the values a location gets by default.
    EXPECT_EQ(first.horizontalAccuracy(), 70);
    EXPECT_EQ(first.verticalAccuracy(), 12);
    // Asked again, the same stored location answers.
    EXPECT_EQ(&point->location(), &first);
    EXPECT_EQ(point->location().altitude(), GeoLocationUndefinedValue);

    // The stored location must follow the new altitude while its time stays. `first` was taken
    // before this change and is not read again after it.
    point->setAltitude(300);
    EXPECT_EQ(point->location().altitude(), 300);
    EXPECT_EQ(point->location().timestamp(), platform::Date(1234.5));

    // A location without time is stamped with the reference date.
    const auto untimed = GeoLocationTrackPoint::trackPointWithLocation(location(47, 8, 0), 0);
    EXPECT_EQ(untimed->location().timestamp(), platform::Date(0));
}

TEST(GeoLocationTrackPointTests, AltitudeChangesReachObserversAndTheTrackOnce)
{
    // Index 2 is what both track-side channels, the observation and the notification, must report
    // below.
    const GeoLocationTrackPtr track = GeoLocationTrack::trackWithLocations(locationsNorthwards(4, 100), QStringLiteral("t"));
    const GeoLocationTrackPointPtr point = track->trackPointAtIndex(2);
    int altitudeChanges = 0;
    const auto token = point->observe(QStringLiteral("altitude"), platform::KeyValueObservingOptionNew,
                                      [&](platform::Object *, const platform::KeyValueChange &change) {
                                          ++altitudeChanges;
                                          EXPECT_EQ(change.newValue.toDouble(), 250);
                                      });
    QList<platform::IndexList> trackPointsChanges;
    const auto trackToken = track->observe(QStringLiteral("trackPoints"), 0,
                                           [&](platform::Object *, const platform::KeyValueChange &change) {
                                               EXPECT_EQ(change.kind, platform::KeyValueChangeKind::Replacement);
                                               trackPointsChanges.append(change.indexes);
                                           });
    QList<QVariantMap> notifications;
    auto &center = platform::NotificationCenter::defaultCenter();
    const auto registration = center.addObserver(QStringLiteral("trackPoints"), track.get(),
                                                 [&](const platform::Notification &notification) {
                                                     notifications.append(notification.userInfo);
                                                 });

    // The second call sets the value the point already has and must stay silent, so two calls give
    // one altitude change, one replacement at index 2 and one notification.
    point->setAltitude(250);
    point->setAltitude(250);
    EXPECT_EQ(altitudeChanges, 1);
    EXPECT_EQ(trackPointsChanges, QList<platform::IndexList>{platform::IndexList{2}});
    ASSERT_EQ(notifications.size(), 1);
    EXPECT_EQ(notifications.first().value(QStringLiteral("indexes")).value<platform::IndexList>(),
              platform::IndexList{2});

    // An interpolated point belongs to no track and tells nobody.
    const GeoLocationTrackPointPtr between = track->trackPointAtDistance(track->distanceAtTrackpointIndex(1) + 30);
    // 30 metres past point 1 lies inside a segment of 100 metres, so the track has to build a new
    // point and not hand out one of its own.
    ASSERT_EQ(between->track(), nullptr);
    between->setAltitude(99);
    EXPECT_EQ(notifications.size(), 1);
    // The default centre outlives this test and the handler writes to a local list, so the
    // registration has to go before the list does.
    center.removeObserver(registration);
}

TEST(GeoLocationTrackPointTests, DescriptionNamesEveryField)
{
    const auto point = GeoLocationTrackPoint::trackPointWithLocation(location(47.25, 8.5), 0);
    const QString text = point->description();
    EXPECT_TRUE(text.startsWith(QStringLiteral("<GeoLocationTrackPoint: 0x"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral(">track: <0x0> location: <0x"))) << text.toStdString();
    // Without an altitude the third part of the coordinate is a dash. Once one is set it appears
    // with two decimals, 12.345 as 12.35.
    EXPECT_TRUE(text.endsWith(
        QStringLiteral("> coord: 47.2500/8.5000/- distance: 0.000 duration: 0.000 speed: -1.000 ")))
        << text.toStdString();

    point->setAltitude(12.345);
    EXPECT_TRUE(point->description().contains(QStringLiteral("/8.5000/12.35 distance:")));
}

TEST(GeoLocationTrackPointTests, InfiniteDurationIsReportedAndKept)
{
    const auto point = GeoLocationTrackPoint::trackPointWithLocation(location(47, 8), 0);
    OutputCapture capture;
    // The failed check only reports: the infinite duration is stored all the same, as the isinf
    // test below shows.
    point->setDuration(INFINITY);
    // A null point gives a huge distance and not 0, which would read as the same place.
    EXPECT_EQ(point->distanceTo(nullptr), 9999999.999999);
    const QByteArray log = capture.standardError();
    EXPECT_TRUE(std::isinf(point->duration()));
    EXPECT_TRUE(log.contains("#ensure failed for !std::isinf(duration)")) << log.constData();
    EXPECT_TRUE(log.contains("#ensure failed for other != nil")) << log.constData();
}

TEST(GeoLocationTrackPointTests, DisposeDropsTrackAndLocation)
{
    const GeoLocationTrackPtr track = GeoLocationTrack::trackWithLocations(locationsNorthwards(2, 10, {400, 410}), {});
    const GeoLocationTrackPointPtr point = track->trackPointAtIndex(0);
    EXPECT_EQ(point->track(), track.get());
    // The point is disposed while its track still holds it. It loses the back pointer, the
    // location and the altitude of 400 it was made with.
    point->dispose();
    EXPECT_EQ(point->track(), nullptr);
    EXPECT_FALSE(point->hasLocation());
    EXPECT_FALSE(point->hasAltitude());

    // A point that outlives its track does not point at it any more.
    GeoLocationTrackPointPtr survivor;
    {
        const GeoLocationTrackPtr shortLived = GeoLocationTrack::trackWithLocations(locationsNorthwards(2, 10), {});
        // Only the point leaves this block. The track ends with it and must clear the back
        // pointers of its points on the way out.
        survivor = shortLived->trackPointAtIndex(1);
    }
    EXPECT_EQ(survivor->track(), nullptr);
    // A change of altitude is passed on to the track when there is one, so this call would reach a
    // destroyed object if the back pointer were still set.
    survivor->setAltitude(5);
    EXPECT_EQ(survivor->altitude(), 5);
}

TEST(GeoLocationTrackPointTests, DistanceTo)
{
    const auto a = GeoLocationTrackPoint::trackPointWithLocation(location(47, 8), 0);
    const auto b = GeoLocationTrackPoint::trackPointWithLocation(location(47.001, 8), 0);
    // 0.001 degrees of latitude is about 111.2 m. The exact comparison after it holds distanceTo
    // to the same result as the distance between the two locations.
    EXPECT_NEAR(a->distanceTo(b.get()), 111.2, 0.2);
    EXPECT_EQ(a->distanceTo(b.get()), a->location().distanceFromLocation(b->location()));
}

// In a record, a range of length 2 stands for a segment and one of length 1 for a single point.
// The lengths decide the measure: 2 with 1 in either order is point to line, and 1 with 1 is point
// to point.
TEST(GeoLocationTrackPointTests, PointPathGeoDistanceBySegmentShape)
{
    const QList<GeoLocationTrackPointPtr> first{
        GeoLocationTrackPoint::trackPointWithLocation(location(47, 8), 0),
        GeoLocationTrackPoint::trackPointWithLocation(location(47, 8.01), 0),
    };
    const QList<GeoLocationTrackPointPtr> second{
        GeoLocationTrackPoint::trackPointWithLocation(location(47.001, 8.005), 0),
        GeoLocationTrackPoint::trackPointWithLocation(location(47.002, 8.005), 0),
    };
    const auto record = [](NSRange a, NSRange b) { return HVCGPointPathDistanceRange{0, a, b, {0, 0}}; };
    // The first point of `second` lies 0.001 degrees north of the east-west line through `first`,
    // halfway between its ends, hence about 111.2 m.
    const double toLine = GeoLocationCoordinate2DDistanceToLine({47.001, 8.005}, {47, 8}, {47, 8.01});
    EXPECT_NEAR(toLine, 111.2, 0.5);
    EXPECT_EQ(HVCGPointPathGeoDistance(first, second, record({0, 2}, {0, 1})), toLine);
    EXPECT_EQ(HVCGPointPathGeoDistance(second, first, record({0, 1}, {0, 2})), toLine);
    EXPECT_EQ(HVCGPointPathGeoDistance(first, second, record({1, 1}, {1, 1})),
              GeoLocationCoordinate2DDistance({47, 8.01}, {47.002, 8.005}));

    OutputCapture capture;
    // Two segments have no measure here: the call reports the pair and returns the same huge
    // distance as for a missing point.
    EXPECT_EQ(HVCGPointPathGeoDistance(first, second, record({0, 2}, {0, 2})), 9999999.999999);
    // A record of longer lists must not read past these.
    EXPECT_EQ(HVCGPointPathGeoDistance(first, second, record({1, 2}, {0, 1})), 9999999.999999);
    // Both messages are in this one capture. The second comes from range {1, 2}, which covers
    // indexes 1 and 2 while `first` ends at index 1.
    const QByteArray log = capture.standardError();
    EXPECT_TRUE(log.contains("unexpected range-range result")) << log.constData();
    EXPECT_TRUE(log.contains("#ensure failed for inside(")) << log.constData();
}

} // namespace
