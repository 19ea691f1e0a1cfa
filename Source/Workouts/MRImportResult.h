#pragma once

#include <QList>

#include <memory>

class MRRoute;
class MRSection;
class MRTrackPoint;
class MRWayPoint;
class MRWorkout;

// What a reader of the exchange converter found in one input, by kind, each list in document
// order. A reader that finds nothing answers no result at all rather than an empty one, so
// every result holds at least one object, or at least says how many way points it refused:
// the user is told why such a file imports nothing.
struct MRImportResult
{
    QList<std::shared_ptr<MRWayPoint>> waypoints;
    QList<std::shared_ptr<MRRoute>> routes;
    QList<std::shared_ptr<MRWorkout>> workouts;
    // The start points of laps: way points of the lap type from GPX lap extensions, or the
    // first workout point of each lap of a workout, carrying its lap number.
    QList<std::shared_ptr<MRTrackPoint>> lappoints;
    // Only the track-network reader fills these.
    QList<std::shared_ptr<MRSection>> sections;
    // Way points the input held but that were left out, a coordinate being outside its range.
    qsizetype refusedWayPoints = 0;

    // Whether it holds nothing to import.
    bool isEmpty() const
    {
        return waypoints.isEmpty() && routes.isEmpty() && workouts.isEmpty() && lappoints.isEmpty()
               && sections.isEmpty();
    }
};
