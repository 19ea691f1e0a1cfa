#pragma once

#include "Platform/Foundation/Object.h"

#include <QVariant>

#include <memory>

class TNLocation;

// What the track-network route finder is asked for: a route from the start to the end location
// (the same one for a round trip) of about the wanted length.
class TNRouteFinderRequest : public platform::Object
{
public:
    TNRouteFinderRequest() = default;
    ~TNRouteFinderRequest() override;

    // Both locations must belong to a managed-object context.
    const std::shared_ptr<TNLocation> &startLocation() const { return _startLocation; }
    void setStartLocation(const std::shared_ptr<TNLocation> &location) { _startLocation = location; }
    const std::shared_ptr<TNLocation> &endLocation() const { return _endLocation; }
    void setEndLocation(const std::shared_ptr<TNLocation> &location) { _endLocation = location; }
    // Metres wanted, and the excess over it that is still accepted.
    double distance() const { return _distance; }
    void setDistance(double metres) { _distance = metres; }
    double distanceAccuracy() const { return _distanceAccuracy; }
    void setDistanceAccuracy(double metres) { _distanceAccuracy = metres; }
    // The activity mask the route is meant for; kept with the request, not searched by.
    const QVariant &qualifiedActivies() const { return _qualifiedActivies; }
    void setQualifiedActivies(const QVariant &mask) { _qualifiedActivies = mask; }
    // Seconds the search may take; 0 or less keeps the solver's 30 s.
    double maximumFetchDuration() const { return _maximumFetchDuration; }
    void setMaximumFetchDuration(double seconds) { _maximumFetchDuration = seconds; }

    // A request with the same values (the locations as given).
    std::shared_ptr<TNRouteFinderRequest> copy() const;

    // Lets go of both locations and the activities.
    void dispose();

private:
    std::shared_ptr<TNLocation> _startLocation;
    std::shared_ptr<TNLocation> _endLocation;
    double _distance = 0;
    double _distanceAccuracy = 0;
    QVariant _qualifiedActivies;
    double _maximumFetchDuration = 0;
};
