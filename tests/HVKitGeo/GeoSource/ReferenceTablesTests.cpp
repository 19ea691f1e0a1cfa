// The projections and distances against tables that PROJ wrote (tools/geo-reference-tables.py):
// EPSG:4326 -> EPSG:3857 as bitmap pixels and map points, tile indexes, and distances on the
// sphere and on the WGS-84 ellipsoid.

#include "CLLocation+CLLocationAdditions.h"
#include "GeoLocationPixelProjection.h"
#include "MKGeometry.h"
#include "TileGridReferenceTables.h"

#include <QFile>
#include <QStringList>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// A table row holds latitude, longitude, zoom, pixel x and y, and map point x and y, so the reader
// is asked for 7 columns and skips lines of another width.
TEST(ReferenceTables, PixelsAndMapPointsAgreeWithWebMercatorAtEveryZoom)
{
    const GeoLocationPixelProjection &projection = GeoLocationPixelProjection::sharedInstance();
    for (const std::vector<double> &row : TileGridReferenceTables::read(QStringLiteral("mercator.csv"), 7)) {
        const CLLocationCoordinate2D coordinate{row[0], row[1]};
        const auto zoom = static_cast<std::uint64_t>(row[2]);
        SCOPED_TRACE(testing::Message() << row[0] << "," << row[1] << " z" << zoom);
        // The world bitmap is 256 · 2^zoom pixels wide, 1024 at zoom 2. Taking the tolerance as a
        // fraction of that width keeps the check equally strict at each zoom, since doubles lose
        // absolute precision as the numbers grow.
        const double bitmapWidth = 256 * std::ldexp(1.0, static_cast<int>(zoom));

        const GeoLocationPixelCoordinate pixel = projection.pixelCoordinateForCoordinate(coordinate, zoom);
        EXPECT_NEAR(pixel.x, row[3], 1e-12 * bitmapWidth);
        EXPECT_NEAR(pixel.y, row[4], 1e-12 * bitmapWidth);
        // The way back starts from the table's pixels, not from the ones just computed, so that
        // errors of the two directions cannot cancel out.
        const CLLocationCoordinate2D back = projection.coordinateForPixelCoordinate({row[3], row[4], zoom});
        EXPECT_NEAR(back.latitude, row[0], 1e-9);
        EXPECT_NEAR(back.longitude, row[1], 1e-9);

        // Map points do not depend on the zoom, hence one tolerance measured on the whole world's
        // width.
        const MKMapPoint point = MKMapPointForCoordinate(coordinate);
        EXPECT_NEAR(point.x, row[5], 1e-12 * MKMapSizeWorld.width);
        EXPECT_NEAR(point.y, row[6], 1e-12 * MKMapSizeWorld.width);
    }
}

TEST(ReferenceTables, TileIndexesAgreeBetweenCorePixelsAndWebMercator)
{
    const GeoLocationPixelProjection &projection = GeoLocationPixelProjection::sharedInstance();
    for (const std::vector<double> &row : TileGridReferenceTables::read(QStringLiteral("tiles.csv"), 5)) {
        const CLLocationCoordinate2D coordinate{row[0], row[1]};
        const int zoom = static_cast<int>(row[2]);
        const auto column = static_cast<std::int64_t>(row[3]);
        const auto rowFromNorth = static_cast<std::int64_t>(row[4]);
        // Counting rows from the other edge mirrors them: at zoom 3 there are 8 rows, and row 2
        // from the north is 8 - 1 - 2 = 5 from the south.
        const std::int64_t rowFromSouth = (std::int64_t{1} << zoom) - 1 - rowFromNorth;
        SCOPED_TRACE(testing::Message() << row[0] << "," << row[1] << " z" << zoom);

        const MKMapPoint point = MKMapPointForCoordinate(coordinate);
        EXPECT_EQ(platform::mapTileForMapPoint(point, zoom, platform::MapTileRows::FromNorth),
                  (platform::MapTile{column, rowFromNorth, zoom}));
        EXPECT_EQ(platform::mapTileForMapPoint(point, zoom, platform::MapTileRows::FromSouth).row, rowFromSouth);
        const auto z = static_cast<std::uint64_t>(zoom);
        EXPECT_EQ(projection.tileIndexCoordinateForLocation(coordinate, z),
                  (GeoLocationIndexCoordinate{column, rowFromNorth, z}));
        // The third argument false asks for rows counted from the south; the call above relies on
        // the default, which counts from the north.
        EXPECT_EQ(projection.tileIndexCoordinateForLocation(coordinate, z, false),
                  (GeoLocationIndexCoordinate{column, rowFromSouth, z}));
    }
}

TEST(ReferenceTables, DistancesOnTheSphereAndTheEllipsoid)
{
    for (const std::vector<double> &row : TileGridReferenceTables::read(QStringLiteral("distances.csv"), 6)) {
        const CLLocationCoordinate2D a{row[0], row[1]};
        const CLLocationCoordinate2D b{row[2], row[3]};
        // The tolerance below divides by this distance: at 1 m it allows 21 mm, at 1 km 1.02 mm. A
        // row therefore needs two distinct points.
        const double sphereMeters = row[4];
        const double wgs84Meters = row[5];
        SCOPED_TRACE(testing::Message() << row[0] << "," << row[1] << " to " << row[2] << "," << row[3]);

        // The law of cosines loses precision as the points draw together, about 2 cm / d metres.
        EXPECT_NEAR(GeoLocationCoordinate2DDistance(a, b), sphereMeters, 1e-3 + 0.02 / sphereMeters);
        const CLLocation from(a, 0, 0, -1, std::nullopt);
        const CLLocation to(b, 0, 0, -1, std::nullopt);
        EXPECT_NEAR(from.distanceFromLocation(to), wgs84Meters, 1e-3);
        EXPECT_NEAR(CLLocationAdditions::hv_distanceFromLocation(from, to), wgs84Meters, 1e-3);
        // This way goes through projected map points, so the projection and its inverse must
        // together keep the millimetre.
        EXPECT_NEAR(MKMetersBetweenMapPoints(MKMapPointForCoordinate(a), MKMapPointForCoordinate(b)), wgs84Meters, 1e-3);
    }
}

} // namespace
