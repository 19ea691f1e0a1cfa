#include "HVMapKit/AnnotationTestSupport.h"

#include "GeoLocationCoordinate2D.h"
#include "GeoLocationTrack.h"
#include "MVPath.h"
#include "MVPathTrackingLocation.h"
#include "MVPathTrackingLocationView.h"

#include "Platform/Location/Location.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace annotationtest;

namespace {

constexpr double MetresPerDegreeLatitude = 110574.0;
const double MetresPerDegreeLongitude = 111320.0 * std::cos(47.0 * M_PI / 180);
constexpr platform::LocationCoordinate2D Origin{47.0, 8.0};

// A track from the origin, a point every 10 metres: first north, then east, by the given metres.
GeoLocationTrackPtr trackNorthThenEast(double north, double east)
{
    QList<platform::Location> locations;
    for (double d = 0; d <= north; d += 10)
        locations.append(platform::Location({Origin.latitude + d / MetresPerDegreeLatitude, Origin.longitude}, 400, 5, 5,
                                            std::nullopt));
    const double top = Origin.latitude + north / MetresPerDegreeLatitude;
    for (double d = 10; d <= east; d += 10)
        locations.append(platform::Location({top, Origin.longitude + d / MetresPerDegreeLongitude}, 400, 5, 5, std::nullopt));
    return GeoLocationTrack::trackWithLocations(locations, QString());
}

struct TrackedPath
{
    TrackedPath(AnnotationMap &map, const GeoLocationTrackPtr &track, std::uint64_t type)
    {
        path = MVPath::pathWithTrack(track, represented);
        path->setMapView(&map.view);
        map.view.setCenterCoordinate(path->coordinateAtFraction(0.5), 15, false);
        location = MVPathTrackingLocation::initWithPath(path, type);
        path->addSubElement(location, 0);
        map.view.addAnnotation(location);
        view = qobject_cast<MVPathTrackingLocationView *>(map.view.viewForAnnotation(location));
    }

    std::shared_ptr<platform::Object> represented = std::make_shared<platform::Object>();
    MVPathPtr path;
    MVPathTrackingLocationPtr location;
    MVPathTrackingLocationView *view = nullptr;
};

bool whiteAt(const QImage &image, int x, int y)
{
    const QColor colour = image.pixelColor(x, y);
    return colour.red() > 220 && colour.green() > 220 && colour.blue() > 220;
}

} // namespace

TEST(MVPathTrackingLocationTests, BadgeFollowsItsFraction)
{
    AnnotationMap map;
    TrackedPath tracked(map, trackNorthThenEast(1000, 0), MVPathTrackingLocation::TypeDirectionArrow);
    ASSERT_NE(tracked.view, nullptr);
    EXPECT_EQ(tracked.view->reuseIdentifier(), QStringLiteral("trackingLocation"));
    EXPECT_EQ(tracked.location->mapView(), &map.view);

    for (double fraction : {0.25, 0.5, 1.0}) {
        SCOPED_TRACE(fraction);
        tracked.location->setFraction(fraction);
        const platform::LocationCoordinate2D expected = tracked.path->track()->coordinateAtCourseFraction(fraction);
        EXPECT_TRUE(GeoLocationCoordinate2DEquals(tracked.location->coordinate(), expected));
        const CGPoint point = map.view.convertCoordinateToViewPoint(expected);
        EXPECT_NEAR(QRectF(tracked.view->geometry()).center().x(), point.x, 1);
        EXPECT_NEAR(QRectF(tracked.view->geometry()).center().y(), point.y, 1);
    }

    // Removing the path takes the badge off the map.
    tracked.path->removeFromMapView();
    EXPECT_EQ(map.view.viewForAnnotation(tracked.location), nullptr);
}

TEST(MVPathTrackingLocationTests, PositionIsInvalidatedOncePerChangeAndCached)
{
    AnnotationMap map;
    TrackedPath tracked(map, trackNorthThenEast(1000, 0), MVPathTrackingLocation::TypeDirectionArrow);
    ChangeCounter coordinate(*tracked.location, QStringLiteral("coordinate"));
    tracked.location->setFraction(0.3);
    tracked.location->setFraction(0.3);
    EXPECT_EQ(coordinate.count, 1);
    // A NaN is never equal, not even to itself.
    tracked.location->setFraction(std::numeric_limits<double>::quiet_NaN());
    tracked.location->setFraction(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(coordinate.count, 3);

    tracked.location->setFraction(0.4);
    const platform::LocationCoordinate2D computed = tracked.location->coordinate();
    // The cached position is returned, not the track's again: a stored one stands until the next
    // move.
    tracked.location->setCoordinate({computed.latitude + 0.001, computed.longitude});
    EXPECT_EQ(coordinate.count, 5);
    EXPECT_NEAR(tracked.location->coordinate().latitude, computed.latitude + 0.001, 1e-12);
    // Moves below the tolerance send nothing.
    tracked.location->setCoordinate({computed.latitude + 0.001 + 1e-7, computed.longitude});
    EXPECT_EQ(coordinate.count, 5);
}

TEST(MVPathTrackingLocationTests, ArrowPointsAlongThePath)
{
    AnnotationMap map;
    struct Case
    {
        const char *name;
        double north, east, fraction;
        double heading;
        QPoint white, clear;
    };
    // Paths have to be drawn at least 26 points wide and high to carry the badge. The badge is
    // 26 points with the symbol square (8, 8)–(18, 18): the arrow's tip lies on
    // the side it points to, its notch on the other.
    const Case cases[] = {
        {"north", 1000, 100, 0.5, 0, {13, 10}, {13, 16}},
        {"east", 300, 1000, 0.9, 269.9, {14, 13}, {10, 13}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TrackedPath tracked(map, trackNorthThenEast(c.north, c.east), MVPathTrackingLocation::TypeDirectionArrow);
        tracked.location->setFraction(c.fraction);
        EXPECT_NEAR(tracked.location->headingDirection(), c.heading, 0.5);
        ASSERT_TRUE(tracked.view->canDrawRect(QRectF()));
        const QImage image = drawn(*tracked.view);
        EXPECT_TRUE(whiteAt(image, c.white.x(), c.white.y()));
        EXPECT_FALSE(whiteAt(image, c.clear.x(), c.clear.y()));
        // The badge is blue around the symbol.
        EXPECT_GT(image.pixelColor(6, 13).blue(), 200);
        map.view.removeAnnotation(tracked.location);
    }
}

TEST(MVPathTrackingLocationTests, PartnerSymbolAndSmallPaths)
{
    AnnotationMap map;
    TrackedPath partner(map, trackNorthThenEast(1000, 100), MVPathTrackingLocation::TypePartner);
    // A new view stands at the origin with its own size, before the map places it.
    MVPathTrackingLocationView fresh(partner.location, QStringLiteral("trackingLocation"),
                                     MVPathTrackingLocation::TypePartner);
    EXPECT_EQ(fresh.geometry(), QRect(0, 0, 26, 26));

    partner.location->setFraction(0.5);
    QImage image = drawn(*partner.view);
    int white = 0;
    for (int y = 8; y < 18; ++y) {
        for (int x = 8; x < 18; ++x)
            white += whiteAt(image, x, y) ? 1 : 0;
    }
    EXPECT_GT(white, 10);
    EXPECT_GT(image.pixelColor(6, 13).alpha(), 200);

    // A path 200 points wide but only a few high carries no badge.
    map.view.removeAnnotation(partner.location);
    TrackedPath flat(map, trackNorthThenEast(10, 1600), MVPathTrackingLocation::TypeDirectionArrow);
    const CGRect bounds = flat.path->viewPointPath()->bounds();
    EXPECT_GE(bounds.size.width, 200);
    EXPECT_LT(bounds.size.height, 26);
    EXPECT_FALSE(flat.view->canDrawRect(QRectF()));
    image = drawn(*flat.view);
    EXPECT_EQ(image.pixelColor(13, 13).alpha(), 0);
}
