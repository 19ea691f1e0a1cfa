/*
 * Turns the raw bytes of one height file into a grid of posts and answers point look-ups in it.
 * The factory checks the coordinate and the length, fixes the cell's corner and number, then has
 * the bytes decoded. Look-ups measure their offset from that corner.
 */
#include "GeoSRTMTile.h"

#include "HVDebug.h"

#include <cmath>

std::shared_ptr<GeoSRTMTile> GeoSRTMTile::initWithCoordninate(CLLocationCoordinate2D coordinate, const QByteArray &data)
{
    // (0, 0) is the kit's "unset" position but still a cell of the grid: it is reported, and
    // decoded all the same; a coordinate without a cell cannot be.
    HVEnsure(GeoLocationCoordinate2DIsValid(coordinate));
    if (!HVEnsure(CLLocationCoordinate2DIsValid(coordinate)))
        return nullptr;
    if (!HVEnsureEqualInts(data.size(), FileLength))
        return nullptr;
    auto tile = std::make_shared<GeoSRTMTile>();
    tile->_baseCoordinate = CLLocationCoordinate2DMake(std::floor(coordinate.latitude), std::floor(coordinate.longitude));
    tile->_index = indexForCoordinate(tile->_baseCoordinate);
    if (!tile->decodeData(data))
        return nullptr;
    return tile;
}

std::uint64_t GeoSRTMTile::indexForCoordinate(CLLocationCoordinate2D coordinate)
{
    // Floor rather than truncation keeps the cells west and south of zero apart: −0.5, −0.5 gives
    // (−1 + 180) × 1000 + (−1 + 90) = 179089. For a valid coordinate the latitude part stays
    // within 0 to 180, so it does not spill into the thousands.
    const auto longitude = std::int64_t(std::floor(coordinate.longitude));
    const auto latitude = std::int64_t(std::floor(coordinate.latitude));
    return std::uint64_t((longitude + 180) * 1000 + (latitude + 90));
}

bool GeoSRTMTile::decodeData(const QByteArray &data)
{
    if (data.size() != FileLength)
        return false;
    _matrix.resize(std::size_t(SamplesPerSide) * SamplesPerSide);
    const auto *bytes = reinterpret_cast<const unsigned char *>(data.constData());
    for (int r = 0; r < SamplesPerSide; ++r) {
        const unsigned char *in = bytes + std::size_t(r) * SamplesPerSide * 2;
        // File row 0, the northern one, lands in row 1200 of the matrix, and file row 1200 in row
        // 0.
        std::int16_t *out = _matrix.data() + std::size_t(SamplesPerSide - 1 - r) * SamplesPerSide;
        for (int k = 0; k < SamplesPerSide; ++k)
            out[k] = std::int16_t(std::uint16_t(in[2 * k] << 8 | in[2 * k + 1]));
    }
    return true;
}

int GeoSRTMTile::valueForCoordinate(CLLocationCoordinate2D coordinate) const
{
    // From the corner (50, 8), latitude 50.5004 and longitude 8.2504 give y = 600 and x = 300.
    const double x = std::floor((coordinate.longitude - _baseCoordinate.longitude) / PostSpacing);
    const double y = std::floor((coordinate.latitude - _baseCoordinate.latitude) / PostSpacing);
    // Also false for NaN.
    if (!HVEnsure(x >= 0 && x < SamplesPerSide && y >= 0 && y < SamplesPerSide) || _matrix.empty())
        return VoidValue;
    return sampleAt(int(x), int(y));
}
