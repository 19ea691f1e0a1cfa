#include "MRGPXExchange.h"

#include "MRRoute.h"
#include "MRTCXTrackPoints.h"
#include "MRWorkout.h"
#include "MRWorkoutCollection.h"
#include "MRWorkoutLap.h"
#include "MRWorkoutPoint.h"
#include "SportActivityTools.h"

#include "TCXParser.h"

#include "Error+TBExtensions.h"
#include "HVDebug.h"
#include "HVTraceLog.h"

#include <cmath>

using platform::Error;
using platform::XMLElement;
using platform::XMLStreamReader;

// Helpers under a name of their own: the sources of a target are compiled in batches.
namespace {
namespace tcxreading {

using Activity = TCXActivity;
using Course = TCXCourse;
using Lap = TCXLap;

constexpr double LapPresence = 0.00001;
// Laps that start further apart than this belong to two workouts.
constexpr double WorkoutGap = 43200;
// No one rests over a longer lap.
constexpr double LongestRestingLap = 100;

void appendOnce(QList<std::shared_ptr<MRWorkout>> &workouts, const std::shared_ptr<MRWorkout> &workout)
{
    if (!workouts.contains(workout))
        workouts.append(workout);
}

// Sets the value when it is given; a lap keeps its own value otherwise.
void setWhenGiven(MRWorkoutLap &lap, void (MRWorkout::*setter)(double), double value)
{
    if (std::abs(value) >= LapPresence)
        (lap.*setter)(value);
}

void setActivityValues(MRWorkout &workout, const Activity &activity)
{
    const unsigned sport = MRGPXExchange::sportActivityTypeForTCXString(activity.sport);
    workout.setSportActivity(sport);
    if (activity.name)
        workout.setName(*activity.name);
    else
        workout.setDefaultNameWithPrefix(SportActivityTools::localizedNameForSportKind(sport));
    workout.setProperty(activity.diary ? QVariant(*activity.diary) : QVariant(), QStringLiteral("diary"));
    if (activity.notes)
        workout.setProperty(*activity.notes, QStringLiteral("comment"));
    if (activity.equipment)
        workout.setProperty(*activity.equipment, QStringLiteral("equipment"));
    if (activity.unitType)
        workout.setProperty(*activity.unitType, QStringLiteral("workoutType"));
    // The element without its attribute leaves no key, as a missing value removes one.
    if (activity.moodIndex)
        workout.setProperty(activity.moodIndex->isNull() ? QVariant() : QVariant(*activity.moodIndex),
                            QStringLiteral("moodIndex"));
    if (activity.weatherConditionIndex)
        workout.setProperty(activity.weatherConditionIndex->isNull() ? QVariant() : QVariant(*activity.weatherConditionIndex),
                            QStringLiteral("weatherConditionIndex"));
    if (activity.temperatureCelsius)
        workout.setAvgTemperature(*activity.temperatureCelsius);
}

// The lap's values of the file, the running start distance and the round given.
std::shared_ptr<MRWorkoutLap> lapOf(const Lap &element, const std::shared_ptr<MRWorkout> &owner, std::uint64_t round,
                                    double startDistance)
{
    auto lap = MRWorkoutLap::workoutLapWithOwner(owner);
    lap->setRound(round);
    lap->setStartTime(element.startTime.value_or(0));
    lap->setDuration(element.totalTimeSeconds);
    lap->setStartDistance(startDistance);
    lap->setDistance(element.distanceMeters);
    std::int32_t intensity =
        element.intensity == u"Resting" ? MRWorkoutLap::IntensityResting : MRWorkoutLap::IntensityActive;
    if (element.distanceMeters > LongestRestingLap && intensity == MRWorkoutLap::IntensityResting)
        intensity = MRWorkoutLap::IntensityActive;
    lap->setIntensity(intensity);
    return lap;
}

// A workout keeps heart rates and cadences of laps in single precision, as devices sum them.
double singlePrecision(double value)
{
    return double(float(value));
}

void setLapTotals(MRWorkoutLap &lap, const Lap &element)
{
    setWhenGiven(lap, &MRWorkout::setMaxSpeed, element.maximumSpeed);
    setWhenGiven(lap, &MRWorkout::setAvgSpeed, element.averageSpeed);
    setWhenGiven(lap, &MRWorkout::setCalories, element.calories);
    setWhenGiven(lap, &MRWorkout::setAvgHeartRate, singlePrecision(element.averageHeartRate));
    setWhenGiven(lap, &MRWorkout::setMaxHeartRate, singlePrecision(element.maximumHeartRate));
    // The cadence is written in three places, by different devices: the largest counts.
    double averageCadence = 0;
    for (const double candidate : {singlePrecision(element.cadence), element.cadenceValue, element.averageRunCadence}) {
        const double larger = std::max(averageCadence, candidate);
        if (std::abs(larger) >= LapPresence)
            averageCadence = larger;
    }
    setWhenGiven(lap, &MRWorkout::setAvgCadence, averageCadence);
    setWhenGiven(lap, &MRWorkout::setMaxCadence, std::max(0.0, element.maximumRunCadence));
}

// The points of a lap that is followed by another. Its total time is the timer's and leaves
// out the pauses, so the lap reaches to where the next one starts: the points recorded after a
// pause are still the lap's, and a point at the next lap's start is that lap's, never both.
// Without a later start to go by, the lap's own time bounds it.
MRTrack::TrackPoints lapWindowPoints(const MRTrack::TrackPoints &points, double lapStart, double totalTime,
                                     double nextLapStart)
{
    if (!(nextLapStart > lapStart))
        return MRGPXExchange::filterWorkoutPoints(points, lapStart, totalTime);
    MRTrack::TrackPoints before;
    before.reserve(points.size());
    for (const auto &point : points)
        if (point->time() < nextLapStart)
            before.append(point);
    return MRGPXExchange::filterWorkoutPoints(before, lapStart, nextLapStart - lapStart);
}

// The workouts of one Activity element, appended to the list. Each lap's track points are
// let go once its samples are made, so that the samples of the next laps reuse their memory.
void readActivity(Activity &activity, QList<std::shared_ptr<MRWorkout>> &workouts)
{
    auto workout = MRWorkout::workout();
    workout->setHasDistance(false);
    HVTrace(QStringLiteral("activity %1").arg(activity.identifier.value_or(QString())));
    setActivityValues(*workout, activity);

    MRWorkout::Laps laps;
    double startDistance = 0;
    double previousLapStart = 0;
    std::shared_ptr<MRWorkoutPoint> lastLapPoint;
    qsizetype totalPoints = 0, positionedPoints = 0;
    for (qsizetype index = 0; index < activity.laps.size(); ++index) {
        const Lap &element = activity.laps[index];
        auto lap = lapOf(element, workout, std::uint64_t(laps.size() + 1), startDistance);
        const double lapStart = element.startTime.value_or(0);
        if (workout->startTime() == 0 && lapStart != 0)
            workout->setStartTime(lapStart);
        if (previousLapStart > 0 && lapStart - previousLapStart > WorkoutGap) {
            // The laps so far are one workout; the rest of the activity begins another, which
            // takes only a name from the activity.
            workout->setLaps(laps);
            if (workout->isValid())
                appendOnce(workouts, workout);
            workout = MRWorkout::workout();
            workout->setDefaultNameWithPrefix(activity.sport);
            laps.clear();
        }
        setLapTotals(*lap, element);
        previousLapStart = lapStart;

        MRTrack::TrackPoints points = MRTCXTrackPoints::activityLapPoints(element, lastLapPoint);
        activity.laps[index].trackpoints = {};
        // A device ends the last lap when it stops recording, so only that lap keeps points
        // outside its own window.
        if (index + 1 < activity.laps.size())
            points = lapWindowPoints(points, lapStart, element.totalTimeSeconds,
                                     activity.laps[index + 1].startTime.value_or(0));
        if (!points.isEmpty()) {
            lap->setPrimitiveWorkoutPoints(points);
            lastLapPoint = std::static_pointer_cast<MRWorkoutPoint>(points.last());
            totalPoints += points.size();
            if (lap->hasCoordinates())
                positionedPoints += points.size();
            laps.append(lap);
        } else {
            HVTrace(QStringLiteral("#filer %1 : empty %2").arg(activity.identifier.value_or(QString()), QStringLiteral("filteredLapWorkoutPoints")));
        }
        startDistance = lap->startDistance() + lap->distance();
    }
    if (laps.isEmpty())
        return;

    // Devices that lose the fix for a while write laps without positions: the majority of
    // points decides which kind of lap the workout is made of.
    const bool positioned = 2 * positionedPoints > totalPoints;
    MRWorkout::Laps kept;
    for (const auto &lap : laps)
        if (lap->hasCoordinates() == positioned)
            kept.append(lap);
    if (kept.isEmpty())
        return;
    workout->setLaps(kept);
    if (!workout->isValid())
        return;
    if (positioned && !workout->hasDistance())
        for (const auto &lap : kept)
            lap->updateDistanceForWorkoutPoints();
    appendOnce(workouts, workout);
}

// The activities are used up: their track points go as their samples are made.
std::optional<MRImportResult> activitiesResult(QList<Activity> activities)
{
    QList<std::shared_ptr<MRWorkout>> workouts;
    for (Activity &activity : activities)
        readActivity(activity, workouts);
    activities = {};
    if (workouts.isEmpty())
        return std::nullopt;
    const MRGPXExchange &exchange = MRGPXExchange::sharedInstance();
    MRImportResult result;
    result.workouts = workouts;
    result.routes = exchange.routesForWorkouts(workouts);
    result.lappoints = exchange.lapTrackPointsForWorkouts(workouts);
    return result;
}

std::optional<MRImportResult> coursesResult(const QList<Course> &courses)
{
    const MRGPXExchange &exchange = MRGPXExchange::sharedInstance();
    QList<std::shared_ptr<MRWorkout>> workouts;
    QList<std::shared_ptr<MRRoute>> routes;
    MRWorkoutCollection collection;
    for (const Course &course : courses) {
        if (course.trackpoints.isEmpty())
            continue;
        // The course's first time anchors all its points; without it nothing can be placed.
        const auto &first = course.trackpoints.first();
        if (!first.time) {
            HVTrace(QStringLiteral("#filter course %1: its first point has no time").arg(course.name.value_or(QString())));
            continue;
        }
        collection.name = course.name.value_or(QString());
        collection.numLaps += 1;
        if (!collection.previousLapDate)
            collection.previousLapDate = platform::Date(*first.time);
        const MRTrack::TrackPoints points = MRTCXTrackPoints::coursePoints(course, collection);
        collection.workoutPoints.append(points);
        if (auto workout = exchange.workoutForWorkoutCollection(collection)) {
            appendOnce(workouts, workout);
            if (auto route = std::dynamic_pointer_cast<MRRoute>(workout->route()); route && !routes.contains(route))
                routes.append(route);
        }
        collection = exchange.splitWorkoutCollection(collection);
    }
    if (workouts.isEmpty())
        return std::nullopt;
    MRImportResult result;
    result.workouts = workouts;
    result.routes = routes;
    return result;
}

} // namespace tcxreading
} // namespace

std::optional<MRImportResult> MRGPXExchange::unarchiveElementsFromTCXWithData(const QByteArray &data, Error *error) const
{
    if (data.isNull())
        return std::nullopt;
    XMLStreamReader events(data);
    TCXParser parser(events);
    TCXDocument document;
    if (!parser.readDocument(document)) {
        setError(error, events.error());
        return std::nullopt;
    }
    return unarchiveFromTCXDocument(std::move(document));
}

std::optional<MRImportResult> MRGPXExchange::unarchiveFromTCXDocument(TCXDocument document) const
{
    using namespace tcxreading;
    if (!document.activities.isEmpty())
        return activitiesResult(std::move(document.activities));
    if (!document.courses.isEmpty())
        return coursesResult(document.courses);
    return std::nullopt;
}

std::optional<MRImportResult> MRGPXExchange::unarchiveFromTCXActivities(const QList<XMLElement> &activities) const
{
    using namespace tcxreading;
    QList<Activity> read;
    for (const XMLElement &element : activities) {
        if (element.isNull())
            continue;
        XMLStreamReader events(element);
        TCXParser parser(events, MRExchangeXMLNames::forElement(element));
        if (parser.toFirstElement() && parser.isElement(u"Activity"))
            read.append(parser.readActivity());
    }
    return activitiesResult(std::move(read));
}

std::optional<MRImportResult> MRGPXExchange::unarchiveFromTCXCourses(const QList<XMLElement> &courses) const
{
    using namespace tcxreading;
    QList<Course> read;
    for (const XMLElement &element : courses) {
        if (element.isNull())
            continue;
        XMLStreamReader events(element);
        TCXParser parser(events, MRExchangeXMLNames::forElement(element));
        if (parser.toFirstElement() && parser.isElement(u"Course"))
            read.append(parser.readCourse());
    }
    return coursesResult(read);
}

MRTrack::TrackPoints MRGPXExchange::unarchiveWorkoutPointsFromActivitiesTCXForLapNode(
    const XMLElement &lapNode, const std::shared_ptr<MRWorkoutPoint> &lastLapWorkoutPoint) const
{
    if (!HVAssert(!lapNode.isNull() && "lapNode"))
        return {};
    XMLStreamReader events(lapNode);
    TCXParser parser(events, MRExchangeXMLNames::forElement(lapNode));
    if (!parser.toFirstElement() || !parser.isElement(u"Lap"))
        return {};
    return MRTCXTrackPoints::activityLapPoints(parser.readLap(), lastLapWorkoutPoint);
}

MRTrack::TrackPoints MRGPXExchange::unarchiveWorkoutPointsFromCourseTCXForLapNode(const XMLElement &lapNode,
                                                                                const MRWorkoutCollection &collection) const
{
    if (!HVAssert(collection.previousLapDate.has_value() && "collection.previousLapDate"))
        return {};
    if (!HVAssert(!lapNode.isNull() && "lapNode"))
        return {};
    XMLStreamReader events(lapNode);
    TCXParser parser(events, MRExchangeXMLNames::forElement(lapNode));
    if (!parser.toFirstElement() || !parser.isElement(u"Course"))
        return {};
    return MRTCXTrackPoints::coursePoints(parser.readCourse(), collection);
}
