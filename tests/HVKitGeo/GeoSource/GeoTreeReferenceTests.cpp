/*
 * Checks the value keys that name one map tile by column, row, zoom, layer and the source the tile
 * comes from. Each test builds keys with GeoTreeReferenceMake and passes them to free functions
 * that answer a description, a hash, a region or a corner. A key holds its source by address, so
 * the source must outlive the keys made from it. A failed precondition does not stop these
 * functions: they write a line to standard error, which an OutputCapture created before the call
 * picks up.
 */
#include "GeoTreeReference.h"

#include "String+Crypto.h"

#include "OutputCapture.h"
#include "TileGridReferenceTables.h"

#include <QSet>

#include <gtest/gtest.h>

#include <unordered_set>

namespace GeoTreeReferenceTests {

// Adds nothing to its base. The tests need separate objects, because two keys with equal numbers
// still differ when their sources are different instances.
class TileSource : public GeoTreeReferenceSource
{
};

// Gives a key that has a source but no projection, so that the projection check can fail without
// the check for a missing source failing too.
class SourceWithoutProjection : public GeoTreeReferenceSource
{
public:
    const GeoLocationPixelProjection *projection() const override { return nullptr; }
};

TEST(GeoTreeReference, KeysAreEqualOnlyWhenAllFiveFieldsAre)
{
    TileSource a;
    TileSource b;
    const GeoTreeReference key = GeoTreeReferenceMake({2140, 1420, 12}, 3, &a);
    const GeoTreeReference differing[] = {
        GeoTreeReferenceMake({2141, 1420, 12}, 3, &a),
        GeoTreeReferenceMake({2140, 1421, 12}, 3, &a),
        GeoTreeReferenceMake({2140, 1420, 13}, 3, &a),
        GeoTreeReferenceMake({2140, 1420, 12}, 4, &a),
        GeoTreeReferenceMake({2140, 1420, 12}, 3, &b),
        // Same description text as a column of 5000000000 cut to 32 bits: still another tile.
        GeoTreeReferenceMake({5000000000LL, 1420, 12}, 3, &a),
        GeoTreeReferenceMake({705032704, 1420, 12}, 3, &a),
    };
    // 5000000000 - 4294967296 = 705032704, so both columns print alike although the keys differ.
    // The indices name the last two entries of the array and must move with them when an entry is
    // put in before.
    EXPECT_EQ(GeoTreeReferenceGetDescription(differing[5]), GeoTreeReferenceGetDescription(differing[6]));

    // Both containers start with the key, so seven inserts must leave eight elements. A smaller
    // count would mean that two different keys were taken for one, for instance the pair with
    // equal descriptions.
    QSet<GeoTreeReference> table{key};
    std::unordered_set<GeoTreeReference> standardTable{key};
    for (const GeoTreeReference &other : differing) {
        EXPECT_FALSE(other == key) << GeoTreeReferenceGetDescription(other).toStdString();
        table.insert(other);
        standardTable.insert(other);
    }
    EXPECT_EQ(table.size(), qsizetype(std::size(differing)) + 1);
    EXPECT_EQ(standardTable.size(), std::size(differing) + 1);

    const GeoTreeReference same = GeoTreeReferenceMake({2140, 1420, 12}, 3, &a);
    EXPECT_TRUE(same == key);
    // Equal keys have to hash alike, or the look-ups below could miss the stored key.
    EXPECT_EQ(qHash(same), qHash(key));
    EXPECT_TRUE(table.contains(same));
    EXPECT_EQ(standardTable.count(same), 1u);
}

TEST(GeoTreeReference, MakeKeepsEveryLayerAndReportsThoseAboveNoLayer)
{
    TileSource source;
    OutputCapture quiet;
    const GeoTreeReference noLayer = GeoTreeReferenceMake({1, 2, 3}, GeoTreeReferenceNoLayer, &source);
    EXPECT_FALSE(quiet.standardError().contains("#ensure failed"));
    // This is 2^63 - 3, the highest layer accepted without a report.
    EXPECT_EQ(noLayer.layer, 9223372036854775805ull);
    EXPECT_EQ(noLayer.indexCoordinate, (GeoLocationIndexCoordinate{1, 2, 3}));
    EXPECT_EQ(noLayer.type_uu, &source);

    OutputCapture capture;
    const GeoTreeReference above = GeoTreeReferenceMake({1, 2, 3}, GeoTreeReferenceNoLayer + 1, &source);
    EXPECT_TRUE(capture.standardError().contains("#ensure failed for layer <= (NSNotFound-2)"));
    // The layer is kept as given, neither clamped nor reset, although it was reported.
    EXPECT_EQ(above.layer, GeoTreeReferenceNoLayer + 1);
}

TEST(GeoTreeReference, DescriptionAndItsDjb2Hash)
{
    TileSource source;
    const GeoTreeReference key = GeoTreeReferenceMake({2140, 1420, 12}, 0, &source);
    const QString description = GeoTreeReferenceGetDescription(key);
    EXPECT_EQ(description, QStringLiteral("12/2140/1420/0/") + source.description());
    // The hash is taken from the text, so keys with equal descriptions share it and only a
    // comparison of the fields tells them apart.
    EXPECT_EQ(GeoTreeReferenceGetHash(key), Crypto::djb2Hash(description));

    // Column and layer are printed as signed 32-bit numbers.
    const GeoTreeReference wide = GeoTreeReferenceMake({5000000000LL, 7, 14}, GeoTreeReferenceNoLayer, &source);
    // The low 32 bits of 2^63 - 3 are 0xFFFFFFFD, which reads as -3 when signed.
    EXPECT_TRUE(GeoTreeReferenceGetDescription(wide).startsWith(QStringLiteral("14/705032704/7/-3/")))
        << GeoTreeReferenceGetDescription(wide).toStdString();
}

TEST(GeoTreeReference, RegionsAndCornersAgreeWithWebMercator)
{
    TileSource source;
    // The north-west quarter of the world, spelled out.
    const GeoTreeReference quarter = GeoTreeReferenceMake({0, 0, 1}, 0, &source);
    const GeoLocationRegion region = GeoTreeReferenceGetCoordinateRegion(quarter);
    // The tile spans the equator to 85.0511288 degrees north, and the centre is the plain mean of
    // the two, 42.5255644. It is the middle in degrees, not the middle of the projected square.
    EXPECT_NEAR(region.center.latitude, 42.5255644, 1e-6);
    EXPECT_NEAR(region.center.longitude, -90, 1e-9);
    EXPECT_NEAR(region.span.latitudeDelta, 85.0511288, 1e-6);
    EXPECT_NEAR(region.span.longitudeDelta, 180, 1e-9);
    // The answer is the north-west corner of the tile, not the centre of the region checked above.
    const CLLocationCoordinate2D corner = GeoTreeReferenceGetCenterCoordinate(quarter);
    EXPECT_NEAR(corner.latitude, 85.0511288, 1e-6);
    EXPECT_NEAR(corner.longitude, -180, 1e-9);

    // The seven columns are zoom, column, row, north, south, west and east, in this order; the
    // edges are in degrees.
    for (const std::vector<double> &row : TileGridReferenceTables::read(QStringLiteral("tile-regions.csv"), 7)) {
        const GeoLocationIndexCoordinate index{static_cast<std::int64_t>(row[1]), static_cast<std::int64_t>(row[2]),
                                               static_cast<std::uint64_t>(row[0])};
        if (index.z == 0)
            continue; // the corner of zoom 0 is reported; see below
        SCOPED_TRACE(testing::Message() << index.z << "/" << index.x << "/" << index.y);
        const double north = row[3];
        const double south = row[4];
        const double west = row[5];
        const double east = row[6];
        const GeoTreeReference key = GeoTreeReferenceMake(index, 0, &source);
        const GeoLocationRegion tile = GeoTreeReferenceGetCoordinateRegion(key);
        EXPECT_NEAR(tile.center.latitude, (north + south) / 2, 1e-9);
        EXPECT_NEAR(tile.center.longitude, (west + east) / 2, 1e-9);
        EXPECT_NEAR(tile.span.latitudeDelta, north - south, 1e-9);
        EXPECT_NEAR(tile.span.longitudeDelta, east - west, 1e-9);
        const CLLocationCoordinate2D northWest = GeoTreeReferenceGetCenterCoordinate(key);
        EXPECT_NEAR(northWest.latitude, north, 1e-9);
        EXPECT_NEAR(northWest.longitude, west, 1e-9);
    }
}

TEST(GeoTreeReference, KeysWithoutSourceOrProjectionAreReportedAndAnswerZero)
{
    OutputCapture capture;
    EXPECT_EQ(GeoTreeReferenceGetCoordinateRegion(GeoTreeReferenceZero), GeoLocationRegionZero);
    EXPECT_EQ(GeoTreeReferenceGetCenterCoordinate(GeoTreeReferenceZero), GeoLocationCoordinate2DZero);
    EXPECT_EQ(GeoTreeReferenceGetDescription(GeoTreeReferenceZero), QStringLiteral("0/0/0/0/(null)"));
    SourceWithoutProjection bare;
    const GeoTreeReference key = GeoTreeReferenceMake({1, 1, 3}, 0, &bare);
    EXPECT_EQ(GeoTreeReferenceGetCoordinateRegion(key), GeoLocationRegionZero);
    EXPECT_EQ(GeoTreeReferenceGetCenterCoordinate(key), GeoLocationCoordinate2DZero);
    const QByteArray log = capture.standardError();
    EXPECT_TRUE(log.contains("#ensure failed for aReference.type_uu")) << log.constData();
    // Region and corner each report once for the zero key and once for the key without projection,
    // which makes four. The description needs no projection and adds none.
    EXPECT_EQ(log.count("#ensure failed for projection"), 4) << log.constData();
    // Zoom 0 is reported by the corner, which is still computed.
    EXPECT_TRUE(log.contains("#ensure failed for aReference.indexCoordinate.z > 0")) << log.constData();
}

TEST(GeoTreeReference, CornerOfZoomZeroIsReportedAndComputed)
{
    TileSource source;
    OutputCapture capture;
    const CLLocationCoordinate2D corner = GeoTreeReferenceGetCenterCoordinate(GeoTreeReferenceMake({0, 0, 0}, 0, &source));
    EXPECT_TRUE(capture.standardError().contains("#ensure failed for aReference.indexCoordinate.z > 0"));
    EXPECT_NEAR(corner.latitude, 85.0511288, 1e-6);
    EXPECT_NEAR(corner.longitude, -180, 1e-9);
}

} // namespace GeoTreeReferenceTests
