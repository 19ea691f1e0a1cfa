#pragma once

// Route networks and recorded tracks generated in code for the merge tests and the merge
// benchmarks: positions are laid out in metres east and north of an origin, tracks are sampled
// along polylines with GPS-like noise, and networks are grids of way points joined by sections
// with tracks as dense and as slightly bent as surveyed roads. Depends on the model classes only,
// so that the benchmarks can use it as well as the tests.

#include "GeoUtils.h"
#include "HVUndoManager.h"
#include "MRModelController.h"
#include "MRRoute.h"
#include "MRSection.h"
#include "MRTrackPoint.h"
#include "MRWayPoint.h"

#include "Platform/AppKit/ArrayController.h"

#include <QList>
#include <QPointF>
#include <QString>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <random>

namespace mergegen {

using WayPointPtr = std::shared_ptr<MRWayPoint>;
using Sections = QList<MRSectionPtr>;
using WayPoints = QList<WayPointPtr>;
// A position in metres: x east, y north of the plane's origin.
using Metres = QPointF;

// A local plane around an origin on the sphere the model measures on (radius 6378.137 km):
// metres east and north to longitude and latitude and back, exact enough over a few tens of
// kilometres for layouts whose distances the tests read off in metres.
class Plane
{
public:
    explicit Plane(double originLon = 10.0, double originLat = 50.0)
        : _originLon(originLon), _originLat(originLat),
          _latPerMetre(180.0 / (std::numbers::pi * 6378137.0)),
          _lonPerMetre(_latPerMetre / std::cos(originLat * std::numbers::pi / 180.0))
    {
    }

    GeoPoint at(const Metres &position) const
    {
        GeoPoint point = HVZeroGeoPoint;
        point.lon = _originLon + position.x() * _lonPerMetre;
        point.lat = _originLat + position.y() * _latPerMetre;
        return point;
    }
    GeoPoint at(double east, double north) const { return at(Metres(east, north)); }

    Metres metres(const GeoPoint &point) const
    {
        return Metres((point.lon - _originLon) / _lonPerMetre, (point.lat - _originLat) / _latPerMetre);
    }

    WayPointPtr wayPoint(const Metres &position, const QString &name = QString()) const
    {
        auto made = MRWayPoint::wayPointWithGeoPoint(at(position));
        if (!name.isNull())
            made->setName(name);
        return made;
    }

    // The track points at the positions, plain track points all of them.
    MRTrack::TrackPoints trackPoints(const QList<Metres> &positions) const
    {
        MRTrack::TrackPoints points;
        points.reserve(positions.size());
        for (const Metres &position : positions)
            points.append(MRTrackPoint::trackPointWithGeoPosition(at(position)));
        return points;
    }

    // A section from one way point to the other over the inner positions.
    MRSectionPtr section(const WayPointPtr &from, const QList<Metres> &inner, const WayPointPtr &to) const
    {
        MRTrack::TrackPoints points{from};
        points.append(trackPoints(inner));
        points.append(to);
        return MRSection::sectionWithTrackPoints(points);
    }

private:
    double _originLon;
    double _originLat;
    double _latPerMetre;
    double _lonPerMetre;
};

// The positions every `spacing` metres along the polyline through the corners, the first
// corner first and the last corner last.
inline QList<Metres> alongPolyline(const QList<Metres> &corners, double spacing)
{
    QList<Metres> points;
    if (corners.isEmpty())
        return points;
    points.append(corners.first());
    double carried = 0; // metres walked since the last point, carried across corners
    for (qsizetype i = 1; i < corners.size(); ++i) {
        const Metres from = corners.at(i - 1);
        const Metres to = corners.at(i);
        const double length = std::hypot(to.x() - from.x(), to.y() - from.y());
        double walked = spacing - carried;
        while (walked < length) {
            const double f = walked / length;
            points.append(from + f * (to - from));
            walked += spacing;
        }
        carried = length - (walked - spacing);
    }
    if (points.last() != corners.last())
        points.append(corners.last());
    return points;
}

// GPS-like error: each position moved by an offset that drifts slowly from one point to the
// next (a first-order autoregressive walk, as receivers' errors are correlated over seconds),
// with the given standard deviation in metres and never more than 2.5 times it. The same seed
// gives the same track.
inline QList<Metres> withNoise(const QList<Metres> &positions, double deviation, std::uint32_t seed)
{
    if (deviation <= 0)
        return positions;
    std::mt19937 random(seed);
    constexpr double keep = 0.9;
    std::normal_distribution<double> step(0.0, deviation * std::sqrt(1 - keep * keep));
    const double limit = 2.5 * deviation;
    double ex = 0;
    double ey = 0;
    QList<Metres> noisy;
    noisy.reserve(positions.size());
    for (const Metres &position : positions) {
        ex = std::clamp(keep * ex + step(random), -limit, limit);
        ey = std::clamp(keep * ey + step(random), -limit, limit);
        noisy.append(position + Metres(ex, ey));
    }
    return noisy;
}

// A route as an import brings it: new way points at the first and last position, one section
// over all the positions between them. Not yet in any model.
inline MRRoutePtr importedRoute(const Plane &plane, const QList<Metres> &positions, const QString &name = QString())
{
    const auto start = plane.wayPoint(positions.first());
    const auto end = plane.wayPoint(positions.last());
    const auto section = plane.section(start, positions.mid(1, positions.size() - 2), end);
    auto route = MRRoute::routeWithSection(section);
    if (!name.isNull())
        route->setName(name);
    return route;
}

// A document's model controller with an undo manager and its three array controllers.
inline std::shared_ptr<MRModelController> newModelController(const std::shared_ptr<HVUndoManager> &undoManager)
{
    auto model = std::make_shared<MRModelController>();
    model->setUndoManager(undoManager);
    model->setWayPointsController(std::make_shared<platform::ArrayController>(platform::ObjectList()));
    model->setSectionsController(std::make_shared<platform::ArrayController>(platform::ObjectList()));
    model->setRoutesController(std::make_shared<platform::ArrayController>(platform::ObjectList()));
    return model;
}

// A square grid of way points `spacing` metres apart, one section between each pair of
// neighbours, as a document of a region holds it. Each section's track has a point every
// `pointSpacing` metres and bends off the straight line by up to a few metres, by a different
// amount for every section, like a surveyed road.
class GridNetwork
{
public:
    GridNetwork(const Plane &plane, int side, double spacing, double pointSpacing)
        : plane(plane), side(side), spacing(spacing)
    {
        for (int row = 0; row < side; ++row) {
            for (int col = 0; col < side; ++col)
                wayPoints.append(plane.wayPoint(position(row, col)));
        }
        for (int row = 0; row < side; ++row) {
            for (int col = 0; col < side; ++col) {
                if (col + 1 < side)
                    sections.append(road(index(row, col), index(row, col + 1), pointSpacing));
                if (row + 1 < side)
                    sections.append(road(index(row, col), index(row + 1, col), pointSpacing));
            }
        }
    }

    // The side of the grid whose section count comes nearest to the given one (2·n·(n−1)
    // sections for n way points a side).
    static int sideForSectionCount(int sections)
    {
        return int(std::lround(0.5 + std::sqrt(0.25 + sections / 2.0)));
    }

    int index(int row, int col) const { return row * side + col; }
    Metres position(int row, int col) const { return Metres(col * spacing, row * spacing); }
    qsizetype trackPointCount() const
    {
        qsizetype count = 0;
        for (const auto &section : sections)
            count += qsizetype(section->trackPointCount());
        return count;
    }

    // Puts the grid into the model at once, as a document that was read in (adding thousands of
    // sections one by one spends its time on announcements nobody listens to): the content is
    // set, then every element is tied to the model.
    void fill(const std::shared_ptr<MRModelController> &model) const
    {
        model->wayPointsController()->setContent(platform::ObjectList(wayPoints.begin(), wayPoints.end()));
        for (const auto &wayPoint : wayPoints) {
            wayPoint->setModelController(model);
            model->observeWayPoint(wayPoint);
        }
        model->sectionsController()->setContent(platform::ObjectList(sections.begin(), sections.end()));
        for (const auto &section : sections) {
            model->observeSection(section);
            section->updateTrackEdges();
        }
        model->flushCaches();
    }

    Plane plane;
    int side = 0;
    double spacing = 0;
    WayPoints wayPoints; // row by row, from the south-west corner
    Sections sections;   // for each way point the one east of it, then the one north of it

private:
    MRSectionPtr road(int a, int b, double pointSpacing)
    {
        const Metres from = position(a / side, a % side);
        const Metres to = position(b / side, b % side);
        const QList<Metres> line = alongPolyline({from, to}, pointSpacing);
        // A bend of up to 4 m to one side, half a sine wave over the section's length.
        const double bend = 4.0 * double((a * 7 + b * 3) % 9 - 4) / 4.0;
        const Metres across(-(to.y() - from.y()) / spacing, (to.x() - from.x()) / spacing);
        QList<Metres> inner;
        for (qsizetype i = 1; i + 1 < line.size(); ++i) {
            const double f = double(i) / double(line.size() - 1);
            inner.append(line.at(i) + bend * std::sin(f * std::numbers::pi) * across);
        }
        return plane.section(wayPoints.at(a), inner, wayPoints.at(b));
    }
};

// The recorded track of the merge benchmark over a grid: a walk that snakes over the grid band
// by band, along a row for two cells `beside` metres off its sections, diagonally across a cell
// (crossing the section between) to the next row, along that row, back across, and north along
// a column at each band's end.
inline QList<Metres> snakingWalk(const GridNetwork &grid, double beside = 2)
{
    const double s = grid.spacing;
    const double width = (grid.side - 1) * s;
    QList<Metres> corners{Metres(3, 2.5)};
    bool east = true;
    for (int band = 0; 2 * band + 1 < grid.side; ++band) {
        const double low = 2 * band * s + beside;
        const double high = (2 * band + 1) * s + beside;
        // Along the low row for two cells, across to the high row, along it for two cells,
        // across back down: seven cells to the east or west per round.
        double x = east ? 0 : width;
        const double sign = east ? 1 : -1;
        while (east ? x + 7 * s <= width : x - 7 * s >= 0) {
            corners.append(Metres(x + sign * 2 * s, low));
            corners.append(Metres(x + sign * 3.5 * s, high));
            corners.append(Metres(x + sign * 5.5 * s, high));
            corners.append(Metres(x + sign * 7 * s, low));
            x += sign * 7 * s;
        }
        // North along the column at the band's end to the next band's low row.
        const double column = x + (east ? -beside : beside);
        corners.append(Metres(column, low));
        if (2 * band + 2 < grid.side)
            corners.append(Metres(column, 2 * (band + 1) * s + beside));
        east = !east;
    }
    return corners;
}

// The snaking walk recorded with the given number of points: a point every `pointSpacing`
// metres (closer when the walk is too short for the point count), with GPS-like noise of 2 m.
inline QList<Metres> recordedSnakingTrack(const GridNetwork &grid, int pointCount, double pointSpacing = 3)
{
    const QList<Metres> corners = snakingWalk(grid);
    double length = 0;
    for (qsizetype i = 1; i < corners.size(); ++i)
        length += std::hypot(corners.at(i).x() - corners.at(i - 1).x(), corners.at(i).y() - corners.at(i - 1).y());
    const double spacing = std::min(pointSpacing, length / (pointCount - 1));
    QList<Metres> points = withNoise(alongPolyline(corners, spacing), 2.0, 42);
    points.resize(std::min<qsizetype>(points.size(), pointCount));
    return points;
}

} // namespace mergegen
