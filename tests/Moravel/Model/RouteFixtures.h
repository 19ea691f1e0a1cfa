#pragma once

#include "MRSection.h"
#include "MRWayPoint.h"
#include "MergeNetworkGenerator.h"
#include "ModelTestSupport.h"

#include "Platform/Foundation/Exception.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <string>

// Way points and sections of small networks for the route tests, laid out in metres east and
// north of a fixed origin, so that lengths and turn angles can be read off the layout.
namespace routetest {

using WayPointPtr = std::shared_ptr<MRWayPoint>;
using Sections = QList<MRSectionPtr>;

// The position x metres east and y metres north of the origin (10° E, 50° N).
inline GeoPoint at(double x, double y)
{
    static const mergegen::Plane plane;
    return plane.at(x, y);
}

inline WayPointPtr wayPoint(double x, double y, const QString &name = QString())
{
    auto point = MRWayPoint::wayPointWithGeoPoint(at(x, y));
    if (!name.isNull())
        point->setName(name);
    return point;
}

// A closed section from one way point to the other through the inner positions, or through
// inner points evenly spread along the straight line when none are given.
inline MRSectionPtr section(const WayPointPtr &from, const WayPointPtr &to, const QList<GeoPoint> &inner = {},
                            int straightInnerCount = 1)
{
    MRTrack::TrackPoints points{from};
    if (!inner.isEmpty()) {
        for (const GeoPoint &position : inner)
            points.append(MRTrackPoint::trackPointWithGeoPosition(position));
    } else {
        for (int i = 1; i <= straightInnerCount; ++i) {
            const double f = double(i) / (straightInnerCount + 1);
            points.append(MRTrackPoint::trackPointWithGeoPosition(
                modeltest::geoPoint(from->longitude() + f * (to->longitude() - from->longitude()),
                                    from->latitude() + f * (to->latitude() - from->latitude()))));
        }
    }
    points.append(to);
    return MRSection::sectionWithTrackPoints(points);
}

// The reason of the platform exception the call raises (internal inconsistency or invalid
// argument); empty when it raises none.
inline QString failureText(const std::function<void()> &call)
{
    try {
        call();
    } catch (const platform::Exception &exception) {
        return exception.reason();
    }
    return {};
}

// The same as UTF-8, for the string matchers of the tests' messages (which end with the text
// of the failed condition).
inline std::string failure(const std::function<void()> &call)
{
    return failureText(call).toStdString();
}

} // namespace routetest
