#pragma once

#include "MRSection.h"
#include "MRTrackPoint.h"
#include "MRWayPoint.h"
#include "ModelControllerFixture.h"
#include "ModelTestSupport.h"

#include <QList>
#include <QString>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <utility>

namespace modeltest {

// Positions are given in metres north and east of 10° E, 50° N.
inline constexpr double MetresPerDegreeNorth = 6378137.0 * std::numbers::pi / 180;
inline const double MetresPerDegreeEast = MetresPerDegreeNorth * std::cos(50 * std::numbers::pi / 180);

inline GeoPoint metresFromOrigin(double north, double east)
{
    return geoPoint(10 + east / MetresPerDegreeEast, 50 + north / MetresPerDegreeNorth);
}

// A section from one way point to the other over the inner positions (metres north, east).
inline MRSectionPtr sectionOver(const std::shared_ptr<MRWayPoint> &from, const QList<std::pair<double, double>> &inner,
                                const std::shared_ptr<MRWayPoint> &to)
{
    MRTrack::TrackPoints points{from};
    for (const auto &[north, east] : inner)
        points.append(MRTrackPoint::trackPointWithGeoPosition(metresFromOrigin(north, east)));
    points.append(to);
    return MRSection::sectionWithTrackPoints(points);
}

// A straight section between two way points with a track point every 100 m or so.
inline MRSectionPtr straight(const std::shared_ptr<MRWayPoint> &from, const std::shared_ptr<MRWayPoint> &to)
{
    const GeoPoint a = from->geoPosition();
    const GeoPoint b = to->geoPosition();
    const int steps = std::max(1, int(std::lround(GeoUtils::distanceBetweenGeoPoint(a, b) / 100)));
    MRTrack::TrackPoints points{from};
    for (int i = 1; i < steps; ++i) {
        const double f = double(i) / steps;
        points.append(MRTrackPoint::trackPointWithGeoPosition(geoPoint(a.lon + f * (b.lon - a.lon), a.lat + f * (b.lat - a.lat))));
    }
    points.append(to);
    return MRSection::sectionWithTrackPoints(points);
}

// A model controller over way points placed in metres, where distances in a test read plainly.
class MetricNetworkFixture : public ModelControllerFixture
{
public:
    // A named way point at the place (not added to the model).
    std::shared_ptr<MRWayPoint> place(const char *name, double north, double east)
    {
        const GeoPoint position = metresFromOrigin(north, east);
        return net.add(QString::fromUtf8(name), position.lon, position.lat);
    }

    // A way point added to the network (not undoably), lying on no section.
    std::shared_ptr<MRWayPoint> added(const char *name, double north, double east)
    {
        auto wayPoint = place(name, north, east);
        model->addWayPoint(wayPoint);
        return wayPoint;
    }

    // The names of the way points the route passes; unnamed ones as "*".
    static QString walk(const MRRoute &route)
    {
        QStringList names;
        for (const auto &name : RouteNetwork::walk(route))
            names << (name.isEmpty() ? QStringLiteral("*") : name);
        return names.join(QLatin1Char(','));
    }
};

} // namespace modeltest
