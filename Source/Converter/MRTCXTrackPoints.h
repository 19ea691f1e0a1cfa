#pragma once

#include "MRTrack.h"

#include "TCXParsedData.h"

#include <memory>

class MRWorkoutPoint;
struct MRWorkoutCollection;

// The workout points of one TCX activity lap or one course, cleaned on the way. Devices write
// laps of every quality: a lap decides by majority whether its positions, times and distances
// can be trusted, clears or recomputes what cannot, merges the leading points without distance,
// drops duplicates, backward steps and jumps, carries heart rate and cadence over dropped
// points and fills in missing speeds and courses. A course keeps a point only when it moves on
// from its predecessor, within twelve hours of the course's first time.
class MRTCXTrackPoints
{
public:
    MRTCXTrackPoints() = delete;

    // The lap's points in time order; empty when none is left. The last kept point of the
    // previous lap of the same activity, when given, is the first predecessor (its course may
    // be set).
    static MRTrack::TrackPoints activityLapPoints(const TCXLap &lap,
                                                  const std::shared_ptr<MRWorkoutPoint> &lastLapWorkoutPoint);

    // The course's points, numbered with the collection's current lap and anchored at its
    // previous lap date, which it must have; empty when none is left.
    static MRTrack::TrackPoints coursePoints(const TCXCourse &course,
                                             const MRWorkoutCollection &collection);
};
