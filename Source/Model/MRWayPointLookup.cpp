#include "MRWayPointLookup.h"

#include "GeoUtils.h"
#include "MRWayPoint.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double CellLatitudeDegrees(double metres)
{
    return metres * HVGeoLatitudeDegreesPerMeter;
}

// Rows and columns of a cell grid in degrees; longitude cells have the fixed width of the
// longitude factor, so that a query far north meets more columns, never fewer than it needs.
struct Grid
{
    double rowDegrees;
    double columnDegrees;
};

bool usable(double latitude, double longitude)
{
    return std::isfinite(latitude) && std::isfinite(longitude) && std::abs(latitude) <= 90
           && std::abs(longitude) <= 180;
}

} // namespace

MRWayPointLookup::MRWayPointLookup(const QList<WayPointPtr> &wayPoints)
{
    _entries.reserve(std::size_t(wayPoints.size()));
    for (const auto &wayPoint : wayPoints)
        insert(wayPoint);
}

std::int64_t MRWayPointLookup::cellKey(std::int64_t row, std::int64_t column)
{
    // Rows span at most 10^6 cells of latitude, columns 2×10^6 of longitude.
    return row * 4'000'000 + column;
}

void MRWayPointLookup::insert(const WayPointPtr &wayPoint)
{
    if (!wayPoint || contains(wayPoint.get()))
        return;
    Entry entry{wayPoint, _nextOrder++, false, 0};
    const GeoPoint position = wayPoint->geoPosition();
    const Grid grid{CellLatitudeDegrees(CellMetres), CellMetres * HVGeoLongitudeDegreesPerMeter};
    if (usable(position.lat, position.lon)) {
        entry.placed = true;
        entry.cell = cellKey(std::int64_t(std::floor(position.lat / grid.rowDegrees)),
                             std::int64_t(std::floor(position.lon / grid.columnDegrees)));
        _cells[entry.cell].push_back(wayPoint.get());
    } else {
        _unplaced.push_back(wayPoint.get());
    }
    _entries.emplace(wayPoint.get(), std::move(entry));
}

void MRWayPointLookup::remove(const MRWayPoint *wayPoint)
{
    const auto found = _entries.find(wayPoint);
    if (found == _entries.end())
        return;
    std::vector<const MRWayPoint *> &list = found->second.placed ? _cells[found->second.cell] : _unplaced;
    list.erase(std::remove(list.begin(), list.end(), wayPoint), list.end());
    if (found->second.placed && list.empty())
        _cells.remove(found->second.cell);
    _entries.erase(found);
}

void MRWayPointLookup::collect(const Entry &entry, const WayPointPtr &wayPoint, double accuracy,
                               std::vector<const Entry *> &found) const
{
    if (entry.wayPoint.get() != wayPoint.get() && entry.wayPoint->matchesWayPoint(wayPoint.get(), accuracy))
        found.push_back(&entry);
}

QList<MRWayPointLookup::WayPointPtr> MRWayPointLookup::matching(const WayPointPtr &wayPoint, double accuracy) const
{
    QList<WayPointPtr> result;
    if (!wayPoint)
        return result;
    std::vector<const Entry *> found;
    const GeoPoint position = wayPoint->geoPosition();
    const Grid grid{CellLatitudeDegrees(CellMetres), CellMetres * HVGeoLongitudeDegreesPerMeter};

    // A match lies in the box MRWayPoint::matchesWayPoint draws around the matching way point:
    // accuracy metres north and south, and east and west as many degrees as that many metres
    // take at its latitude, which is at most that of the box's edge nearer the pole.
    const double latitudeSpan = accuracy * HVGeoLatitudeDegreesPerMeter;
    const double longitudeSpan = accuracy * HVGeoLongitudeDegreesPerMeterAtLatitude(std::abs(position.lat) + latitudeSpan);
    const std::int64_t firstRow = std::int64_t(std::floor((position.lat - latitudeSpan) / grid.rowDegrees)) - 1;
    const std::int64_t lastRow = std::int64_t(std::floor((position.lat + latitudeSpan) / grid.rowDegrees)) + 1;
    const std::int64_t firstColumn = std::int64_t(std::floor((position.lon - longitudeSpan) / grid.columnDegrees)) - 1;
    const std::int64_t lastColumn = std::int64_t(std::floor((position.lon + longitudeSpan) / grid.columnDegrees)) + 1;
    const bool gridAnswers = usable(position.lat, position.lon) && std::isfinite(accuracy) && accuracy >= 0
                             && (lastRow - firstRow + 1) * (lastColumn - firstColumn + 1)
                                    <= std::int64_t(std::max<std::size_t>(64, _entries.size()));
    if (gridAnswers) {
        for (std::int64_t row = firstRow; row <= lastRow; ++row) {
            for (std::int64_t column = firstColumn; column <= lastColumn; ++column) {
                const auto cell = _cells.constFind(cellKey(row, column));
                if (cell == _cells.constEnd())
                    continue;
                for (const MRWayPoint *candidate : *cell)
                    collect(_entries.at(candidate), wayPoint, accuracy, found);
            }
        }
        for (const MRWayPoint *candidate : _unplaced)
            collect(_entries.at(candidate), wayPoint, accuracy, found);
    } else {
        // A wide search, or a position the grid cannot place: every way point is asked.
        for (const auto &[key, entry] : _entries)
            collect(entry, wayPoint, accuracy, found);
    }
    std::sort(found.begin(), found.end(), [](const Entry *a, const Entry *b) { return a->order < b->order; });
    result.reserve(qsizetype(found.size()));
    for (const Entry *entry : found)
        result.append(entry->wayPoint);
    return result;
}
