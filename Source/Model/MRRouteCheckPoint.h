#pragma once

#include "HVObservableObject.h"

#include "Platform/Foundation/KeyValueObserver.h"

#include <QDateTime>
#include <QString>

#include <memory>
#include <mutex>

class MRRoute;
class MRSection;
class MRWayPoint;

// One way point of a route seen as a stop of a turn-by-turn description: the sections that
// arrive and leave there, how far and how long it lies from the route's start and which way to
// turn. The route arranges and caches its check points; the document turns them into direction
// texts and the map view draws a marker for each.
//
// A check point is transient (neither archived nor part of the model controller's content). It
// stands in for its way point: its name and altitude are the way point's, and the way point's
// changes of them reach the check point's own observers unchanged.
//
// Ownership of the chain: a check point owns the one after it and knows the one before it
// without owning it, so the start check point holds the whole chain and dropping the route's
// cached list releases every check point. The route is known without being owned, because the
// route itself caches its check points.
class MRRouteCheckPoint : public HVObservableObject, public platform::KeyValueObserver
{
public:
    // Turn signs (directionSign).
    static inline const QString StraightSign = QStringLiteral("G");
    static inline const QString SharpRightSign = QStringLiteral("sR");
    static inline const QString RightSign = QStringLiteral("R");
    static inline const QString SlightRightSign = QStringLiteral("lR");
    static inline const QString SlightLeftSign = QStringLiteral("lL");
    static inline const QString LeftSign = QStringLiteral("L");
    static inline const QString SharpLeftSign = QStringLiteral("sL");

    // A check point standing for the way point on the route, observing the way point's name and
    // altitude. A missing way point raises "invalid wayPoint Proxy to NULL".
    static std::shared_ptr<MRRouteCheckPoint> checkPointWithWayPoint(const std::shared_ptr<MRWayPoint> &wayPoint,
                                                                     const std::shared_ptr<MRRoute> &route);
    MRRouteCheckPoint(const std::shared_ptr<MRWayPoint> &wayPoint, const std::shared_ptr<MRRoute> &route);
    ~MRRouteCheckPoint() override;

    // Valid without a following section; otherwise when the following section is valid and has
    // the way point as one of its ends.
    bool valid() const;

    // The identifier; made on the first request (class name, "_" and the base-24 hash of the
    // check point's address) and kept from then on.
    QString serializedObjectID();

    // ---- Standing in for the way point ----

    QString name() const;
    void setName(const QString &name);
    double altitude() const;
    void setAltitude(double altitude);

    // Both raise without a way point ("attempt to observe nil wayPointProxy" and "attempt to
    // unobserve nil wayPointProxy").
    void observeWayPointProxy();
    void unobserveWayPointProxy();

    void observeValueForKeyPath(const QString &keyPath, platform::Object *object, const platform::KeyValueChange &change,
                                void *context) override;

    // ---- Derived values ----

    double cumulativeDistance() const { return _distance; }
    // The date `time` seconds after the reference date.
    QDateTime timestamp() const;

    // Stops observing the way point, leaves the default notification centre, lets the way point
    // go and clears the links, the texts and the identifier. Once only.
    void dispose() override;

    // ---- Plain accessors ----

    const std::shared_ptr<MRWayPoint> &wayPoint() const { return _wayPoint; }
    const std::shared_ptr<MRSection> &followingSection() const { return _followingSection; }
    void setFollowingSection(const std::shared_ptr<MRSection> &section);
    const std::shared_ptr<MRSection> &previousSection() const { return _previousSection; }
    void setPreviousSection(const std::shared_ptr<MRSection> &section);
    std::shared_ptr<MRRouteCheckPoint> previousCheckPoint() const { return _previousCheckPoint.lock(); }
    void setPreviousCheckPoint(const std::shared_ptr<MRRouteCheckPoint> &checkPoint);
    const std::shared_ptr<MRRouteCheckPoint> &followingCheckPoint() const { return _followingCheckPoint; }
    void setFollowingCheckPoint(const std::shared_ptr<MRRouteCheckPoint> &checkPoint);
    double time() const { return _time; }
    void setTime(double time);
    double distance() const { return _distance; }
    void setDistance(double distance);
    const QString &directionSign() const { return _directionSign; }
    void setDirectionSign(const QString &sign) { changeValueForKey("directionSign", _directionSign, sign); }
    const QString &directionDescription() const { return _directionDescription; }
    void setDirectionDescription(const QString &text)
    {
        changeValueForKey("directionDescription", _directionDescription, text);
    }
    // The route may be read and set from any thread.
    std::shared_ptr<MRRoute> route() const;
    void setRoute(const std::shared_ptr<MRRoute> &route);
    const QString &identifier() const { return _identifier; }
    void setIdentifier(const QString &identifier) { changeValueForKey("identifier", _identifier, identifier); }

private:
    std::shared_ptr<MRWayPoint> _wayPoint;
    std::shared_ptr<MRSection> _followingSection;
    std::shared_ptr<MRSection> _previousSection;
    std::weak_ptr<MRRouteCheckPoint> _previousCheckPoint;
    std::shared_ptr<MRRouteCheckPoint> _followingCheckPoint;
    double _time = 0;
    double _distance = 0;
    QString _directionSign;
    QString _directionDescription;
    mutable std::mutex _routeLock;
    std::weak_ptr<MRRoute> _route;
    QString _identifier;
};

using MRRouteCheckPointPtr = std::shared_ptr<MRRouteCheckPoint>;
