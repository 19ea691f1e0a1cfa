#include "GeoSRTMService.h"
#include "GeoSRTMTile.h"

#include <gtest/gtest.h>

#include <QByteArray>

namespace GeoSRTMTileTestsSupport {

// A height file whose every sample tells where it stands in the file: row × 2 + (column at
// either edge), so that the corners and edges are told apart.
QByteArray numberedHeightFile()
{
    QByteArray data(GeoSRTMTile::FileLength, '\0');
    auto *bytes = reinterpret_cast<unsigned char *>(data.data());
    for (int r = 0; r < GeoSRTMTile::SamplesPerSide; ++r) {
        for (int k = 0; k < GeoSRTMTile::SamplesPerSide; ++k) {
            // Negative heights too, to see the sign come through.
            const auto value = std::int16_t(r * 10 + (k == 0 ? 1 : k == 1200 ? 2 : 0) - 5000);
            const std::size_t at = (std::size_t(r) * GeoSRTMTile::SamplesPerSide + std::size_t(k)) * 2;
            bytes[at] = std::uint8_t(std::uint16_t(value) >> 8);
            bytes[at + 1] = std::uint8_t(std::uint16_t(value) & 0xff);
        }
    }
    return data;
}

int fileValue(int row, int column)
{
    return row * 10 + (column == 0 ? 1 : column == 1200 ? 2 : 0) - 5000;
}


TEST(GeoSRTMTileTests, CellsHaveTheArchivesNamesAndIndexes)
{
    struct Case
    {
        double latitude, longitude;
        const char *name;
        std::uint64_t index;
    };
    const Case cases[] = {
        {50.5, 8.3, "N50E008", (8 + 180) * 1000 + (50 + 90)},
        {-0.5, -0.5, "S01W001", (-1 + 180) * 1000 + (-1 + 90)},
        {50.0, 8.0, "N50E008", (8 + 180) * 1000 + (50 + 90)},
        {0.25, -179.75, "N00W180", 0 * 1000 + 90},
        {-89.5, 179.5, "S90E179", 359 * 1000 + 0},
        {-10.0, -70.0, "S10W070", 110 * 1000 + 80},
    };
    const auto service = GeoSRTMService::create();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const CLLocationCoordinate2D coordinate{c.latitude, c.longitude};
        EXPECT_EQ(service->fileNameForCoordinate(coordinate), QString::fromLatin1(c.name));
        EXPECT_EQ(GeoSRTMTile::indexForCoordinate(coordinate), c.index);
    }
}

TEST(GeoSRTMTileTests, FileRowsRunFromTheNorthernEdgeDown)
{
    const auto tile = GeoSRTMTile::initWithCoordninate({-0.5, -0.5}, numberedHeightFile());
    ASSERT_TRUE(tile);
    EXPECT_EQ(tile->baseCoordinate(), (CLLocationCoordinate2D{-1, -1}));
    EXPECT_EQ(tile->index(), GeoSRTMTile::indexForCoordinate({-0.5, -0.5}));
    // [x][y]: x from the west edge, y from the south edge; file row r is y = 1200 − r.
    EXPECT_EQ(tile->sampleAt(0, 0), fileValue(1200, 0));
    EXPECT_EQ(tile->sampleAt(1200, 0), fileValue(1200, 1200));
    EXPECT_EQ(tile->sampleAt(0, 1200), fileValue(0, 0));
    EXPECT_EQ(tile->sampleAt(1200, 1200), fileValue(0, 1200));
    EXPECT_EQ(tile->sampleAt(7, 300), fileValue(900, 7));

    struct Case
    {
        double latitude, longitude;
        int expected;
    };
    const Case cases[] = {
        // The south-west corner is the first sample of the file's last row.
        {-1.0, -1.0, fileValue(1200, 0)},
        // Just short of the north-east corner: the post before the edge.
        {-0.0000001, -0.0000001, fileValue(1, 1199)},
        // Between posts, the one to the south-west.
        {-1 + 10.9 / 1200, -1 + 3.2 / 1200, fileValue(1190, 3)},
    };
    for (const Case &c : cases)
        EXPECT_EQ(tile->valueForCoordinate({c.latitude, c.longitude}), c.expected) << c.latitude << ", " << c.longitude;
}

TEST(GeoSRTMTileTests, DataOfAnotherLengthOrACoordinateWithoutCellIsRefused)
{
    const QByteArray whole = numberedHeightFile();
    EXPECT_FALSE(GeoSRTMTile::initWithCoordninate({50.5, 8.5}, whole.left(whole.size() - 1)));
    EXPECT_FALSE(GeoSRTMTile::initWithCoordninate({50.5, 8.5}, whole + '\0'));
    EXPECT_FALSE(GeoSRTMTile::initWithCoordninate({50.5, 8.5}, QByteArray()));
    EXPECT_FALSE(GeoSRTMTile::initWithCoordninate({std::nan(""), 8.5}, whole));
    EXPECT_FALSE(GeoSRTMTile::initWithCoordninate({95, 8.5}, whole));

    // A coordinate of another cell reads as a void rather than past the grid.
    const auto tile = GeoSRTMTile::initWithCoordninate({50.5, 8.5}, whole);
    ASSERT_TRUE(tile);
    EXPECT_EQ(tile->valueForCoordinate({51.5, 8.5}), GeoSRTMTile::VoidValue);
    EXPECT_EQ(tile->valueForCoordinate({50.5, 7.5}), GeoSRTMTile::VoidValue);
}

} // namespace GeoSRTMTileTestsSupport
