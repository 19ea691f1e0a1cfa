#pragma once

#include "GeoLocationCoordinate2D.h"

#include "Platform/Foundation/Object.h"

#include <QByteArray>

#include <cstdint>
#include <memory>
#include <vector>

// One decoded SRTM3 height file: the 1201 × 1201 grid posts, 3 arc-seconds apart, of the
// one-degree cell whose south-west corner is the base coordinate. A post is addressed as [x][y]:
// x the column from the cell's west edge eastwards, y the row from its south edge northwards,
// both 0 to 1200. The height file itself runs from the northern row down to the southern one,
// each row west to east, every sample a big-endian signed 16-bit height in metres.
//
// The tile never changes once made, so it may be read from any thread.
class GeoSRTMTile : public platform::Object
{
public:
    static constexpr int SamplesPerSide = 1201;
    // The length of a height file: 1201 rows of 1201 two-byte samples.
    static constexpr qsizetype FileLength = qsizetype(SamplesPerSide) * SamplesPerSide * 2;
    // The sample the archive writes where the radar saw nothing.
    static constexpr int VoidValue = -32768;
    // 1/1200 degree, the distance between two posts.
    static constexpr double PostSpacing = 0.0008333333333333334;

    // The tile of the cell that holds the coordinate, decoded from the height file's bytes.
    // Null (and reported) when the data is not exactly FileLength bytes long or the coordinate
    // has no cell (outside ±90/±180, not a number): a short file must never be read past its end.
    static std::shared_ptr<GeoSRTMTile> initWithCoordninate(CLLocationCoordinate2D coordinate, const QByteArray &data);

    // (floor(longitude) + 180) × 1000 + (floor(latitude) + 90): one number per cell.
    static std::uint64_t indexForCoordinate(CLLocationCoordinate2D coordinate);
    std::uint64_t index() const { return _index; }
    // The cell's south-west corner: floor of the latitude, floor of the longitude.
    CLLocationCoordinate2D baseCoordinate() const { return _baseCoordinate; }

    // The post at or to the south-west of the coordinate, unchanged (VoidValue for a void):
    // there is no interpolation, so the northern row and the eastern column of a tile are only
    // ever read through its neighbours. A coordinate outside the cell is reported and reads as
    // a void.
    int valueForCoordinate(CLLocationCoordinate2D coordinate) const;
    // The post [x][y]; both must lie in 0…1200.
    int sampleAt(int x, int y) const { return _matrix[std::size_t(y) * SamplesPerSide + std::size_t(x)]; }

    GeoSRTMTile() = default;

private:
    // Reads the samples in file order: the k-th sample of file row r is the post [k][1200 − r].
    bool decodeData(const QByteArray &data);

    // Kept row by row from the south (y), each row west to east (x), so that decoding copies
    // whole file rows and a look-up is one multiplication and an addition away from its post.
    std::vector<std::int16_t> _matrix;
    CLLocationCoordinate2D _baseCoordinate{0, 0};
    std::uint64_t _index = 0;
};
