/*
 * Checks the image a track is drawn into: its size, where the line runs and when no image comes
 * out. It is asked for either through the static imageForTrack or through a renderer that gets
 * setTrack before renderImage and can then be asked for its corners and scale. In the cases drawn
 * here the region's width fills 400 pixels and the height follows from the same scale.
 */
#include "GeoLocationTrackTestSupport.h"

#include "GeoLocationTrack.h"
#include "GeoLocationTrackRenderer.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

using namespace GeoTrackTestSupport;

TEST(GeoLocationTrackRendererTests, ImageKeepsEqualAngleProportions)
{
    // Each track spans 2 degrees of longitude and 1 of latitude, so 400 by 200 must come out at
    // every latitude. A projection that stretches towards the poles would change the height.
    for (double latitude : {0.0, 45.0, 70.0}) {
        const GeoLocationTrackPtr track = GeoLocationTrack::trackWithLocations(
            {location(latitude, 10), location(latitude + 0.5, 10.6), location(latitude + 1, 12)}, {});
        const QImage image = GeoLocationTrackRenderer::imageForTrack(track);
        EXPECT_EQ(image.size(), QSize(400, 200)) << latitude;
    }
}

TEST(GeoLocationTrackRendererTests, LineFollowsThePointsInRed)
{
    const GeoLocationTrackPtr track =
        GeoLocationTrack::trackWithLocations({location(10, 10), location(11, 11), location(10, 12)}, {});
    GeoLocationTrackRenderer renderer;
    renderer.setTrack(track);
    const QImage image = renderer.renderImage();
    ASSERT_EQ(image.size(), QSize(400, 200));
    // The corners are held in whole grid units, degrees divided by GridUnit and rounded; the scale
    // is pixels per such unit.
    EXPECT_EQ(renderer.blp().x, std::round(10 / GeoLocationTrackRenderer::GridUnit));
    EXPECT_EQ(renderer.trp().y, std::round(11 / GeoLocationTrackRenderer::GridUnit));
    EXPECT_DOUBLE_EQ(renderer.scale(), 400 / (renderer.trp().x - renderer.blp().x));

    // North is up: the middle point (north) is drawn at the top, the ends at the bottom corners.
    const auto stroked = [&](int x, int y) {
        const QColor pixel = image.pixelColor(x, y);
        return pixel.alpha() > 40 && pixel.red() > 150 && pixel.green() < 60;
    };
    // Longitudes 10, 11 and 12 fall on x 0, 200 and 400. (100, 100) is halfway up the first leg,
    // while (200, 199) lies below the peak and must stay unpainted.
    EXPECT_TRUE(stroked(200, 0));
    EXPECT_TRUE(stroked(1, 199));
    EXPECT_TRUE(stroked(398, 199));
    EXPECT_TRUE(stroked(100, 100));
    EXPECT_FALSE(stroked(200, 199));
    EXPECT_EQ(image.pixelColor(5, 5).alpha(), 0);

    EXPECT_EQ(track->debugQuickLookObject(), image);
    // Nothing is left in the shared temporary folder.
    EXPECT_FALSE(QFileInfo::exists(QDir::tempPath() + QStringLiteral("/imageSnapshot.tiff")));
}

TEST(GeoLocationTrackRendererTests, NoScaleFitsARegionWithoutWidthOrHeight)
{
    // One point, the same point twice, a line due north and a line due east: at least one side of
    // each region is 0, and the answer is a null image.
    const QList<QList<platform::Location>> shapes{
        {location(47, 8)},
        {location(47, 8), location(47, 8)},
        {location(47, 8), location(48, 8)},
        {location(47, 8), location(47, 9)},
    };
    for (const QList<platform::Location> &shape : shapes)
        EXPECT_TRUE(GeoLocationTrackRenderer::imageForTrack(GeoLocationTrack::trackWithLocations(shape, {})).isNull());
    EXPECT_TRUE(GeoLocationTrackRenderer::imageForTrack(nullptr).isNull());
}

TEST(GeoLocationTrackRendererTests, RegionIsClampedAtTheProjectionsLatitudeLimit)
{
    // From 80° to 90°: drawn against 80° … 85.051125°, 10° of longitude wide.
    const GeoLocationTrackPtr track =
        GeoLocationTrack::trackWithLocations({location(80, 0), location(90, 10)}, {});
    const QImage image = GeoLocationTrackRenderer::imageForTrack(track);
    // Each edge is rounded to grid units before subtracting, as the renderer's corners are. The
    // height comes to about 5.05 / 10 * 400, or 202 pixels.
    const double unit = GeoLocationTrackRenderer::GridUnit;
    const double height = std::round(85.051125 / unit) - std::round(80 / unit);
    const double width = std::round(10 / unit);
    EXPECT_EQ(image.size(), QSize(400, int(std::lround(height * 400 / width))));
}

} // namespace
