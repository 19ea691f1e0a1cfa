#include "MRGPXExchange.h"

#include "Date+GMTDateScanners.h"
#include "MRGPXDocumentReader.h"
#include "Error+TBExtensions.h"
#include "MRRoute.h"
#include "MRSection.h"
#include "MRTrack.h"
#include "MRTrackPoint.h"
#include "MRWayPoint.h"
#include "MRWorkoutLap.h"
#include "MRWorkoutPoint.h"

#include "HVDebug.h"
#include "HVTraceLog.h"

#include "Platform/Foundation/FileData.h"

#include <cmath>
#include <limits>

using platform::Error;
using platform::XMLDocument;
using platform::XMLStreamReader;

namespace {

// The track of a "trk" element: its valid "trkpt" at any depth, so that every segment joins
// in, else its valid "rtept"; nullptr when none is valid.
std::shared_ptr<MRTrack> trackOf(const MRGPXDocumentReader::Track &element)
{
    const auto &points = element.trackPoints.isEmpty() ? element.routePoints : element.trackPoints;
    MRTrack::TrackPoints trackPoints;
    for (const auto &point : points)
        if (HVIsValidGeoPoint(point.geoPoint))
            trackPoints.append(MRTrackPoint::trackPointWithGeoPosition(point.geoPoint));
    if (trackPoints.isEmpty())
        return nullptr;
    auto track = MRTrack::trackWithTrackPoints(trackPoints);
    track->setName(element.name);
    return track;
}

// Where a track is cut: a jump this far or a pause this long starts the next workout.
constexpr double GapDistance = 60000;
constexpr double GapDuration = 10800;
// Samples closer than this in space or time add nothing but noise.
constexpr double MinimumStep = 0.01;
constexpr double MinimumInterval = 0.5;
constexpr double MinimumWorkoutDistance = 100;
constexpr qint64 EndMark = std::numeric_limits<qint64>::max();

QString positionText(const GeoPoint &p)
{
    return QString::asprintf("{{%f, %f}, {%f, %f}, %f}", p.x, p.y, p.lon, p.lat, p.alt);
}

// One workout of a "trk" or "rte" element from the point at the index on, up to the end or
// to the next gap; the index then tells where the next one starts, or holds the end mark.
std::shared_ptr<MRWorkout> workoutFromTrack(const MRGPXDocumentReader::Track &element, qint64 *index)
{
    if (*index == EndMark)
        return nullptr;
    const qint64 start = *index;
    *index = EndMark;
    const auto &elements = !element.segmentPoints.isEmpty() ? element.segmentPoints
                           : !element.routePoints.isEmpty() ? element.routePoints
                                                            : element.dataPoints;
    if (elements.isEmpty() || start >= elements.size())
        return nullptr;

    MRTrack::TrackPoints accepted;
    std::shared_ptr<MRWorkoutPoint> previous;
    qint64 end = elements.size();
    for (qint64 i = start; i < elements.size(); ++i) {
        const auto point = MRGPXDocumentReader::workoutPointOf(elements[i]);
        if (!point->hasTime())
            continue;
        const bool secondWithFirstDistance = i == 1 && previous && point->hasDistance() && !previous->hasDistance();
        if (secondWithFirstDistance) {
            previous->setDistance(0);
        } else {
            if (previous && !point->hasDistance() && previous->hasDistance())
                continue;
            if (!point->hasDistance() && !point->hasCoordinates())
                continue;
        }
        if (previous) {
            const double d = previous->distanceTo(point.get());
            const double t = previous->durationTo(point.get());
            const double progress =
                point->hasDistance() && previous->hasDistance() ? point->distance() - previous->distance() : d;
            if (d < MinimumStep || (t > 0 && t < MinimumInterval) || (progress < MinimumStep && point->distance() > 0))
                continue;
            if (d >= GapDistance || t >= GapDuration) {
                end = i;
                HVTrace(QStringLiteral("# will split track at index: %1 %2").arg(i).arg(positionText(previous->geoPosition())));
                HVTrace(QString::asprintf("meter-distance (%s): %f", d < GapDistance ? "-" : "!", d));
                HVTrace(QString::asprintf("seconds-distance (%s): %f", t < GapDuration ? "-" : "!", t));
                *index = i;
                break;
            }
        }
        accepted.append(point);
        previous = point;
    }
    if (accepted.size() < 2)
        return nullptr;

    const double startTime = accepted.first()->time();
    const double duration = accepted.last()->time() - startTime;
    if (accepted.last()->distance() <= 0)
        MRGPXExchange::sharedInstance().updateAggregateValuesForRoutePoints(accepted);
    const MRTrack::TrackPoints points = MRGPXExchange::filterWorkoutPoints(accepted, startTime, duration);
    if (points.isEmpty())
        return nullptr;
    auto workout = MRWorkout::workoutWithWorkoutPoints(points);
    // A file can hold numbers that add up to no finite length: the piece is dropped, not the file.
    if (!std::isfinite(workout->distance())) {
        HVTrace(QStringLiteral("dropped a track piece without a finite distance"));
        *index = end;
        return nullptr;
    }
    if (workout->distance() < MinimumWorkoutDistance) {
        *index = end;
        return nullptr;
    }
    if (element.name.size() > 2)
        workout->setName(element.name);
    if (workout->name().isEmpty())
        workout->setDefaultNameWithPrefix(QString());
    if (const auto date = GMTDateScanners::dateWithISO8601DateString(element.time)) {
        workout->setStartTime(date->timeIntervalSinceReferenceDate());
        workout->updateIdentifier();
    }
    *index = end;
    return workout;
}

QList<std::shared_ptr<MRWorkout>> workoutsFromTrack(const MRGPXDocumentReader::Track &element)
{
    QList<std::shared_ptr<MRWorkout>> workouts;
    for (qint64 index = 0; index != EndMark;)
        if (auto workout = workoutFromTrack(element, &index))
            workouts.append(workout);
    return workouts;
}

std::optional<MRImportResult> resultOf(XMLStreamReader &events, Error *error)
{
    MRGPXDocumentReader reader(events);
    if (!reader.read()) {
        setError(error, events.error());
        return std::nullopt;
    }
    MRImportResult result;
    result.waypoints = reader.wayPoints;
    for (const auto &lapPoint : reader.lapPoints)
        result.lappoints.append(lapPoint);
    // A file of "rte" elements only is read as a file of tracks, so that a planned route
    // exported as such comes in too.
    const auto &tracks = reader.tracks.isEmpty() ? reader.routes : reader.tracks;
    for (const auto &element : tracks)
        result.workouts.append(workoutsFromTrack(element));
    if (!result.workouts.isEmpty()) {
        for (auto &workout : result.workouts)
            if (auto splitted = workout->workoutSplittedForLaps(reader.laps))
                workout = splitted;
        result.routes = MRGPXExchange::sharedInstance().routesForWorkouts(result.workouts);
    } else {
        // Untimed tracks, and timed ones too short for a workout, are routes.
        for (const auto &element : tracks)
            if (auto track = trackOf(element))
                result.routes.append(MRRoute::routeWithTrack(track));
    }
    if (result.isEmpty())
        return std::nullopt;
    return result;
}

} // namespace

std::optional<MRImportResult> MRGPXExchange::unarchiveElementsFromGPXWithData(const QByteArray &data,
                                                                              Error *error) const
{
    if (data.isNull())
        return std::nullopt;
    XMLStreamReader events(data);
    return resultOf(events, error);
}

std::optional<MRImportResult> MRGPXExchange::unarchiveElementsFromGPXWithString(const QString &text,
                                                                                Error *error) const
{
    if (text.isNull())
        return std::nullopt;
    return unarchiveElementsFromGPXWithData(text.toUtf8(), error);
}

std::optional<MRImportResult> MRGPXExchange::unarchiveElementsFromGPXWithFile(const QString &path,
                                                                              Error *error) const
{
    if (path.isEmpty())
        return std::nullopt;
    const QByteArray data = platform::FileData::read(path, error);
    if (data.isNull())
        return std::nullopt;
    return unarchiveElementsFromGPXWithData(data, error);
}

std::optional<MRImportResult> MRGPXExchange::unarchiveElementsFromGPXWithXMLDocument(const XMLDocument &document) const
{
    if (!document)
        return std::nullopt;
    XMLStreamReader events(document.documentNode());
    return resultOf(events, nullptr);
}

std::shared_ptr<MRRoute> MRGPXExchange::unarchiveRouteFromGPXWithFile(const QString &path) const
{
    const auto result = unarchiveElementsFromGPXWithFile(path);
    return result && !result->routes.isEmpty() ? result->routes.last() : nullptr;
}

QList<std::shared_ptr<MRWayPoint>> MRGPXExchange::unarchiveWayPointsFromGPXDocument(const XMLDocument &document) const
{
    if (!document)
        return {};
    XMLStreamReader events(document.documentNode());
    MRGPXDocumentReader reader(events);
    reader.read();
    return reader.wayPoints;
}

QList<std::shared_ptr<MRWorkoutLap>> MRGPXExchange::unarchiveWorkoutLapsFromGPXDocument(const XMLDocument &document) const
{
    if (!document)
        return {};
    XMLStreamReader events(document.documentNode());
    MRGPXDocumentReader reader(events);
    reader.read();
    return reader.laps;
}

QList<std::shared_ptr<MRWorkout>> MRGPXExchange::unarchiveWorkoutsFromGPXTrackNode(const platform::XMLElement &node) const
{
    if (node.isNull())
        return {};
    XMLStreamReader events(node);
    MRGPXDocumentReader reader(events, MRExchangeXMLNames::forElement(node));
    const auto track = reader.readTrackElement();
    return track ? workoutsFromTrack(*track) : QList<std::shared_ptr<MRWorkout>>();
}

std::optional<MRImportResult> MRGPXExchange::unarchiveTrackNetworkFromGPXDocument(const XMLDocument &document,
                                                                                 Error *error) const
{
    if (!document)
        return std::nullopt;
    XMLStreamReader events(document.documentNode());
    MRGPXDocumentReader reader(events);
    if (!reader.read())
        return std::nullopt;
    MRImportResult result;
    result.waypoints = reader.wayPoints;
    QList<Error> errors;
    for (const auto &element : reader.tracks) {
        const auto track = trackOf(element);
        if (!track)
            continue;
        Error sectionError;
        if (auto section = MRSection::sectionWithTrack(track, &sectionError))
            result.sections.append(section);
        else if (!sectionError.isNull())
            errors.append(sectionError);
    }
    if (!errors.isEmpty())
        setError(error, TBExtensions::ensureErrorWithErrors(errors, QStringLiteral(__FILE__ ":%1").arg(__LINE__)));
    if (result.isEmpty())
        return std::nullopt;
    return result;
}
