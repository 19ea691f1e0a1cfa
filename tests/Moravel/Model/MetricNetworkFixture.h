#pragma once

#include "MRSection.h"
#include "MRTrackPoint.h"
#include "MRWayPoint.h"
#include "ModelControllerFixture.h"
#include "ModelTestSupport.h"
#include "RouteFixtures.h"

#include <QList>
#include <QString>

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

namespace modeltest {

// Positions are given in metres north and east of 10° E, 50° N.
inline GeoPoint metresFromOrigin(double north, double east)
{
    return routetest::at(east, north);
}

// A section from one way point to the other over the inner positions (metres north, east).
inline MRSectionPtr sectionOver(const std::shared_ptr<MRWayPoint> &from, const QList<std::pair<double, double>> &inner,
                                const std::shared_ptr<MRWayPoint> &to)
{
    QList<GeoPoint> positions;
    for (const auto &[north, east] : inner)
        positions.append(metresFromOrigin(north, east));
    return routetest::section(from, to, positions, 0);
}

// A straight section between two way points with a track point every 100 m or so.
inline MRSectionPtr straight(const std::shared_ptr<MRWayPoint> &from, const std::shared_ptr<MRWayPoint> &to)
{
    const double length = GeoUtils::distanceBetweenGeoPoint(from->geoPosition(), to->geoPosition());
    return routetest::section(from, to, {}, std::max(1, int(std::lround(length / 100))) - 1);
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
