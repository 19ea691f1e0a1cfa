/*
 * Turns GPX data that holds the text abvio:xmlVersion and exactly one track into an import result
 * with a single workout. Both entry points let MRGPXActivityReader collect the values and then
 * hand it to activityOf(), which builds the workout, its laps, routes and lap points. An empty
 * result without an error means the input does not fit; the entry point for raw data sets the
 * error only when the XML cannot be read.
 */
#include "MRGPXExchange.h"

#include "MRGPXActivityReader.h"
#include "MRRoute.h"
#include "MRWorkout.h"
#include "MRWorkoutLap.h"
#include "MRWorkoutPoint.h"
#include "SportActivityTools.h"

#include "HVTraceLog.h"

#include "Platform/Foundation/Scanner.h"

#include <cmath>

using platform::Error;
using platform::XMLStreamReader;

namespace {

// The application writes 0 for a value it did not measure.
constexpr double SmallestValue = 0.00001;

// The value of an extension tag when it says something.
std::optional<double> measured(const QString &text)
{
    if (text.isNull())
        return std::nullopt;
    const double value = platform::Scanner::doubleValueOfString(text);
    // Negating the comparison also refuses NaN, which fails every comparison; a plain "less than"
    // test would let it through. Negative values pass by their magnitude.
    if (!(std::fabs(value) >= SmallestValue))
        return std::nullopt;
    return value;
}

std::optional<MRImportResult> activityOf(const MRGPXActivityReader &activity)
{
    const MRGPXExchange &converter = MRGPXExchange::sharedInstance();
    auto workout = MRWorkout::workout();
    // The track's type decides the sport; the activity name is consulted only when the type is
    // absent, not when it is merely unknown.
    const unsigned sport =
        MRGPXExchange::sportActivityTypeForGPXString(activity.trackType.value_or(activity.activityName));
    workout->setSportActivity(sport);
    if (activity.trackName && !activity.trackName->isEmpty())
        workout->setName(*activity.trackName);
    else
        workout->setDefaultNameWithPrefix(SportActivityTools::localizedNameForSportKind(sport));
    if (const auto runTime = measured(activity.runTime))
        workout->setMovingDuration(*runTime);
    const auto calories = measured(activity.calories);
    if (calories)
        workout->setCalories(*calories);
    if (const auto maxSpeed = measured(activity.maxSpeed))
        workout->setMaxSpeed(*maxSpeed);

    MRTrack::TrackPoints points;
    MRWorkout::Laps laps;
    for (const auto &segment : activity.segments) {
        auto lap = MRWorkoutLap::workoutLapWithOwner(workout);
        // Each segment becomes one lap, numbered from 1 in file order.
        lap->setRound(std::uint64_t(laps.size() + 1));
        lap->setStartTime(segment.first()->time());
        lap->setDuration(segment.last()->time() - segment.first()->time());
        laps.append(lap);
        for (const auto &point : segment)
            points.append(point);
    }
    if (points.size() < 2)
        return std::nullopt;

    // Measured across all segments, so pauses between them count here but not in the laps:
    // segments at 0-600 s and 900-1200 s give laps of 600 and 300 s, but a duration of 1200 s.
    // Both values are needed by the filter below.
    const double startTime = points.first()->time();
    const double duration = points.last()->time() - startTime;
    workout->setStartTime(startTime);
    workout->setDuration(duration);
    const MRTrack::TrackPoints kept = MRGPXExchange::filterWorkoutPoints(points, startTime, duration);
    if (kept.isEmpty())
        return std::nullopt;
    const auto lapsWithPoints = MRGPXExchange::filteredLaps(laps, kept, workout);
    if (lapsWithPoints.isEmpty())
        return std::nullopt;
    // A workout with laps takes its calories from its laps and would drop the application's
    // total: the laps share it by their durations (evenly when they have none).
    if (calories) {
        // Summed over the filtered laps only, so that a lap left out takes no share of the total
        // with it. With 300 calories, laps of 600 and 300 s get 200 and 100.
        double lapsDuration = 0;
        for (const auto &lap : lapsWithPoints)
            lapsDuration += lap->duration();
        for (const auto &lap : lapsWithPoints)
            lap->setCalories(lapsDuration > 0 ? *calories * lap->duration() / lapsDuration
                                              : *calories / double(lapsWithPoints.size()));
    }
    workout->setLaps(lapsWithPoints);

    MRImportResult result;
    result.workouts.append(workout);
    // Routes and lap points are derived from the result's workouts, so the workout must be
    // appended first.
    result.routes = converter.routesForWorkouts(result.workouts);
    result.lappoints = converter.lapTrackPointsForWorkouts(result.workouts);
    return result;
}

} // namespace

// The match is exact and case-sensitive: "Run" and "Cycle" are known, while "run" or an empty text
// gives the other kind.
unsigned MRGPXExchange::sportActivityTypeForGPXString(const QString &type)
{
    if (type == u"Run")
        return SportActivityTools::SportKindRunning;
    if (type == u"Cycle")
        return SportActivityTools::SportKindBiking;
    return SportActivityTools::SportKindOther;
}

std::optional<MRImportResult> MRGPXExchange::unarchiveElementsFromGPXActivitiesWithData(const QByteArray &data,
                                                                                        Error *error) const
{
    // A plain byte search turns away other files before any XML is parsed, and leaves the error
    // untouched.
    if (data.isNull() || !data.isValidUtf8() || !data.contains("abvio:xmlVersion"))
        return std::nullopt;
    HVTrace(QString());
    // A file of several tracks is not one activity. Counting them in a pass of its own finds
    // every "trk" wherever it sits (".//trk"); a phone's recording is read twice at little cost.
    XMLStreamReader survey(data);
    const auto tracks = MRGPXActivityReader::countTrackElements(survey);
    if (!tracks) {
        setError(error, survey.error());
        return std::nullopt;
    }
    if (*tracks != 1)
        return std::nullopt;
    // The survey has already consumed its stream, so the activity needs a fresh reader on the same
    // data.
    XMLStreamReader events(data);
    MRGPXActivityReader activity(events);
    if (!activity.read()) {
        setError(error, events.error());
        return std::nullopt;
    }
    if (!activity.isGPX)
        return std::nullopt;
    return activityOf(activity);
}

// Unlike the data variant, this one checks neither the marker, the number of tracks nor isGPX, and
// reports a failed read only as an empty result.
std::optional<MRImportResult> MRGPXExchange::unarchiveFromGPXActivity(const platform::XMLElement &gpx) const
{
    if (gpx.isNull())
        return std::nullopt;
    XMLStreamReader events(gpx);
    MRGPXActivityReader activity(events, MRExchangeXMLNames::forElement(gpx));
    if (!activity.read())
        return std::nullopt;
    return activityOf(activity);
}
