#pragma once

#include "MRTrack.h"

#include <QString>

#include <memory>

class MRRoutePoint;
class MRWorkout;

// What a workout asks of the planned route it is attached to: its identity, its length, its
// geometry and the parts of it that the laps of a workout follow. The route of the network
// model implements it; a workout holds its route through this, so the workout classes do not
// depend on the whole network model.
class MRWorkoutRoute
{
public:
    virtual ~MRWorkoutRoute() = default;

    virtual QString identifier() const = 0;
    virtual QString name() const = 0;
    // Metres along the route.
    virtual double distance() = 0;
    // All points of the route in travel order; nullptr for an empty route.
    virtual std::shared_ptr<MRTrack> track() = 0;
    // The route points of the route's timed track, which feed a workout made from the route.
    virtual MRTrack::TrackPoints arrangedRoutePoints() = 0;
    // A new route over the part of this one from start to end (metres, start below end: a
    // failed expectation otherwise); nullptr when the part is empty.
    virtual std::shared_ptr<MRWorkoutRoute> makeRouteFromDistance(double start, double end) = 0;
    // The route point at the distance (metres) along the route; nullptr when there is none.
    virtual std::shared_ptr<MRRoutePoint> routePointAtDistance(double distance) = 0;
    // Attaches the workout: the route keeps it and gives it this route (MRWorkout::setRoute).
    virtual void setWorkout(const std::shared_ptr<MRWorkout> &workout) = 0;
};
