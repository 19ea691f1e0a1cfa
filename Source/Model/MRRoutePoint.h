#pragma once

#include "MRTrackPoint.h"

#include <QString>

#include <cstdint>
#include <memory>

// A point of a route laid out for travel: a cumulative distance from the route's start (the
// track point's distance field), a time derived from a travel speed, a lap number and
// directions. A route point may stand in for a track point of a section (`proxy`).
class MRRoutePoint : public MRTrackPoint
{
public:
    // The track point's defaults, then the route point's (distance 0, lap 0, no directions).
    MRRoutePoint();
    ~MRRoutePoint() override;

    // A route point standing for the track point, at its position (and so with its distance).
    // The route-point defaults are not applied. A missing track point fails an assertion.
    static std::shared_ptr<MRRoutePoint> createAsProxy(const std::shared_ptr<MRTrackPoint> &trackPoint);
    // A new MRRoutePoint (always this class) holding the position.
    static std::shared_ptr<MRRoutePoint> routePointWithGeoPoint(const GeoPoint &geoPoint);
    // The same with the track point's position; an all-zero position for nullptr.
    static std::shared_ptr<MRRoutePoint> routePointWithTrackPoint(const MRTrackPoint *trackPoint);

    // The defaults of the class; a subclass replaces them. Sent by initialisation and archive
    // reading.
    virtual void initValues();

    // The track point's distance, times the owner track's scale when the point has an owner.
    double distance() const override;
    double cumulativeDistance() const { return distance(); }
    void setCumulativeDistance(double distance) { setDistance(distance); }

    // The distance after a previous point: its distance plus scale times the great-circle
    // distance to it; 0 without a previous point.
    void setCumulativeDistanceWithAppendTo(const MRRoutePoint *previous, double scale = 1.0);
    // The time after a previous point at the speed (metres per second); the current time
    // without a previous point. A previous point without time fails an assertion.
    void setTimeWithAppendTo(const MRRoutePoint *previous, double speed);
    // Distance, then time, then the previous point's lap.
    void appendTo(const MRRoutePoint *previous, double speed, double scale);

    // Also sets the altitude of the point this one stands for.
    void setAltitude(double altitude) override;

    std::shared_ptr<MRTrackPoint> copy() const override;
    QString description() const override;

    QString directions() const;
    void setDirections(const QString &directions);
    std::uint64_t lap() const { return _lap; }
    void setLap(std::uint64_t lap) { _lap = lap; }
    std::shared_ptr<MRTrackPoint> proxy() const;
    void setProxy(const std::shared_ptr<MRTrackPoint> &proxy);

    void encodeWithCoder(platform::KeyedArchiver &coder) const override;
    bool initWithCoder(platform::KeyedUnarchiver &coder) override;

protected:
    // For subclasses whose own defaults replace the route point's.
    struct WithoutRouteDefaults
    {
    };
    explicit MRRoutePoint(WithoutRouteDefaults);

private:
    // Directions and the proxied point, held apart: the samples of a recording, by far the most
    // numerous route points, have neither.
    struct Extras
    {
        QString directions;
        std::shared_ptr<MRTrackPoint> proxy;
    };

    std::uint64_t _lap = 0;
    std::unique_ptr<Extras> _extras;
};
