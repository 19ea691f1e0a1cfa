#pragma once

#include "MRRoute.h"
#include "MRSection.h"
#include "MRSequence.h"
#include "MRWayPoint.h"
#include "ModelTestSupport.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/KeyValueObserver.h"

#include <QStringList>

#include <functional>
#include <memory>

namespace routetest {

inline std::shared_ptr<MRWayPoint> wayPointAt(double lon, double lat, const QString &name = QString())
{
    auto wayPoint = MRWayPoint::wayPointWithGeoPoint(modeltest::geoPoint(lon, lat));
    if (!name.isNull())
        wayPoint->setName(name);
    return wayPoint;
}

// A closed section from one way point to the other over two inner points slightly off the
// straight line (so that sections between the same way points still differ).
inline MRSectionPtr sectionBetween(const std::shared_ptr<MRWayPoint> &from, const std::shared_ptr<MRWayPoint> &to,
                                   double offset = 0.0001)
{
    MRTrack::TrackPoints points{from};
    for (double f : {1.0 / 3, 2.0 / 3}) {
        points.append(MRTrackPoint::trackPointWithGeoPosition(
            modeltest::geoPoint(from->longitude() + f * (to->longitude() - from->longitude()),
                                from->latitude() + f * (to->latitude() - from->latitude()) + offset)));
    }
    points.append(to);
    return MRSection::sectionWithTrackPoints(points);
}

// A loop from the way point over two points north of it and back.
inline MRSectionPtr loopAt(const std::shared_ptr<MRWayPoint> &at)
{
    MRTrack::TrackPoints points{at};
    points.append(MRTrackPoint::trackPointWithGeoPosition(modeltest::geoPoint(at->longitude() - 0.001, at->latitude() + 0.002)));
    points.append(MRTrackPoint::trackPointWithGeoPosition(modeltest::geoPoint(at->longitude() + 0.001, at->latitude() + 0.002)));
    points.append(at);
    auto section = MRSection::sectionWithTrackPoints(points);
    return section;
}

// A route over the walk from the start through the sections, set as one sequence.
inline MRRoutePtr routeWith(const std::shared_ptr<MRWayPoint> &start, const MRRoute::Sections &sections)
{
    auto route = std::make_shared<MRRoute>();
    route->setSequence(MRSequence::sequenceWithStart(start, sections));
    return route;
}

inline bool raises(const std::function<void()> &call)
{
    try {
        call();
    } catch (const platform::InternalInconsistencyException &) {
        return true;
    }
    return false;
}

// Records the key paths of the notifications it hears, in order, and removes itself when it goes.
class KeyRecorder : public platform::KeyValueObserver
{
public:
    KeyRecorder(const std::shared_ptr<platform::Object> &object, const QStringList &keyPaths)
        : _object(object), _keyPaths(keyPaths)
    {
        for (const auto &keyPath : keyPaths)
            object->addObserver(this, keyPath);
    }
    ~KeyRecorder() override
    {
        if (const auto object = _object.lock())
            for (const auto &keyPath : _keyPaths)
                object->removeObserver(this, keyPath);
    }

    void observeValueForKeyPath(const QString &keyPath, platform::Object *, const platform::KeyValueChange &,
                                void *) override
    {
        heard.append(keyPath);
    }

    // The first time each key was heard, in order.
    QStringList firstHeard() const
    {
        QStringList order;
        for (const auto &keyPath : heard)
            if (!order.contains(keyPath))
                order.append(keyPath);
        return order;
    }

    // Each key once, ordered by the last time it was heard: the order in which the changes of
    // the keys themselves were announced, after what dependent keys heard on the way.
    QStringList lastHeard() const
    {
        QStringList order;
        for (qsizetype i = heard.size() - 1; i >= 0; --i)
            if (!order.contains(heard.at(i)))
                order.prepend(heard.at(i));
        return order;
    }

    QStringList heard;

private:
    std::weak_ptr<platform::Object> _object;
    QStringList _keyPaths;
};

} // namespace routetest
