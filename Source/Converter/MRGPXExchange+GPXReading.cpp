#include "MRGPXExchange.h"

#include "Date+GMTDateScanners.h"
#include "MRGPXDocumentReader.h"
#include "Error+TBExtensions.h"
#include "MRRoute.h"
#include "MRRoutePoint.h"
#include "MRSection.h"
#include "MRTrack.h"
#include "MRTrackPoint.h"
#include "MRWayPoint.h"
#include "MRWorkoutLap.h"
#include "MRWorkoutPoint.h"
#include "MRWorkoutSamples.h"

#include "HVDebug.h"
#include "HVTraceLog.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

using platform::Error;
using platform::XMLDocument;
using platform::XMLStreamReader;

namespace {

// The track of a "trk" element: its valid "trkpt" at any depth, so that every segment joins
// in, else its valid "rtept"; nullptr when none is valid. The track keeps only points within
// the WGS 84 ranges, so a file's points at latitude 95 give no track.
std::shared_ptr<MRTrack> trackOf(const MRGPXDocumentReader::Track &element)
{
    const auto &points = element.trackPoints.isEmpty() ? element.routePoints : element.trackPoints;
    MRTrack::TrackPoints trackPoints;
    trackPoints.reserve(points.size());
    for (const auto &point : points)
        if (HVIsValidGeoPoint(point.geoPoint))
            trackPoints.append(MRTrackPoint::trackPointWithGeoPosition(point.geoPoint));
    auto track = trackPoints.isEmpty() ? nullptr : MRTrack::trackWithTrackPoints(trackPoints);
    if (track)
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

// A sample of a point as read: the values MRGPXDocumentReader::workoutPointOf() gives its point.
MRWorkoutSamples::Sample sampleOf(const MRGPXDocumentReader::Point &point)
{
    MRWorkoutSamples::Sample sample;
    sample.position = point.geoPoint;
    sample.heartRate = point.heartRate;
    sample.cadence = point.cadence;
    return sample;
}

// The workout of a piece's samples, as named and dated by its element; nullptr when it is too
// short. The samples stay values until a reader needs the points.
std::shared_ptr<MRWorkout> workoutOfPiece(const MRGPXDocumentReader::Track &element, std::shared_ptr<MRWorkout> workout)
{
    // A file can hold numbers that add up to no finite length: the piece is dropped, not the file.
    if (!std::isfinite(workout->distance())) {
        HVTrace(QStringLiteral("dropped a track piece without a finite distance"));
        return nullptr;
    }
    if (workout->distance() < MinimumWorkoutDistance)
        return nullptr;
    if (element.name.size() > 2)
        workout->setName(element.name);
    if (workout->name().isEmpty())
        workout->setDefaultNameWithPrefix(QString());
    if (const auto date = GMTDateScanners::dateWithISO8601DateString(element.time)) {
        workout->setStartTime(date->timeIntervalSinceReferenceDate());
        workout->updateIdentifier();
    }
    return workout;
}

// One workout of a "trk" or "rte" element from the point at the index on, up to the end or
// to the next gap; the index then tells where the next one starts, or holds the end mark.
// A long recording's samples are held as values (MRWorkoutSamples), never one object each.
std::shared_ptr<MRWorkout> workoutFromTrack(const MRGPXDocumentReader::Track &element, qint64 *index)
{
    if (*index == EndMark)
        return nullptr;
    const qint64 start = *index;
    *index = EndMark;
    // Times we planned when writing a route make no workout.
    if (element.plannedTimes)
        return nullptr;
    const auto &elements = !element.segmentPoints().isEmpty() ? element.segmentPoints()
                           : !element.routePoints.isEmpty() ? element.routePoints
                                                            : element.dataPoints;
    if (elements.isEmpty() || start >= elements.size())
        return nullptr;

    // The samples looked at, and the indexes among them of those accepted.
    MRWorkoutSamples read;
    std::vector<qsizetype> accepted;
    // Room for the whole element only for its first piece, which is mostly all of it: a file
    // cut at every other point must not reserve the rest of itself for each piece.
    if (start == 0) {
        read.reserve(elements.size());
        accepted.reserve(std::size_t(elements.size()));
    }
    qsizetype previous = -1;
    // The latest sample left out as too close to the one before it, while no later one came.
    qsizetype closeLast = -1;
    // The metres of each accepted sample back to the one before it, while no sample carries a
    // distance of its own (then the running distance is added up from exactly these). A step is
    // measured however short it is: judged by the place test's 0 below 1e-5 degrees, a walk
    // logged once a second would keep or drop its samples by the direction it goes.
    std::vector<double> steps;
    bool stepsHold = true;
    if (start == 0)
        steps.reserve(std::size_t(elements.size()));
    qint64 end = elements.size();
    for (qint64 i = start; i < elements.size(); ++i) {
        const qsizetype at = read.count();
        read.append(sampleOf(elements[i]));
        if (!read.hasTimeAt(at))
            continue;
        const bool secondWithFirstDistance = i == 1 && previous >= 0 && read.hasDistanceAt(at) && !read.hasDistanceAt(previous);
        if (secondWithFirstDistance) {
            read.setDistanceAt(previous, 0);
        } else {
            if (previous >= 0 && !read.hasDistanceAt(at) && read.hasDistanceAt(previous))
                continue;
            if (!read.hasDistanceAt(at) && !read.hasCoordinatesAt(at))
                continue;
        }
        double back = 0;
        if (read.hasDistanceAt(at))
            stepsHold = false;
        if (previous >= 0) {
            back = read.stepDistanceAt(at, previous);
            const double d = back;
            const double t = read.timeAt(at) - read.timeAt(previous);
            const double progress = read.hasDistanceAt(at) && read.hasDistanceAt(previous)
                                        ? read.pointDistanceAt(at) - read.pointDistanceAt(previous)
                                        : d;
            if (d < MinimumStep || (t > 0 && t < MinimumInterval) || (progress < MinimumStep && read.pointDistanceAt(at) > 0)) {
                closeLast = at;
                continue;
            }
            if (d >= GapDistance || t >= GapDuration) {
                end = i;
                HVTrace(QStringLiteral("# will split track at index: %1 %2").arg(i).arg(positionText(read.positionAt(previous))));
                HVTrace(QString::asprintf("meter-distance (%s): %f", d < GapDistance ? "-" : "!", d));
                HVTrace(QString::asprintf("seconds-distance (%s): %f", t < GapDuration ? "-" : "!", t));
                *index = i;
                break;
            }
        }
        accepted.push_back(at);
        steps.push_back(back);
        previous = at;
        closeLast = -1;
    }
    // Samples too close to the one before merge into it, but the piece still ends where and
    // when its last sample is: that one takes the place of the one it came close to.
    if (closeLast >= 0 && accepted.size() >= 2) {
        accepted.back() = closeLast;
        // Measured from the one before the one it came close to, which it now follows.
        steps.back() = read.stepDistanceAt(closeLast, accepted[accepted.size() - 2]);
    }
    if (accepted.size() < 2)
        return nullptr;

    const auto samples = read.samplesAtIndexes(accepted);
    const qsizetype count = samples->count();
    const double startTime = samples->timeAt(0);
    const double duration = samples->timeAt(count - 1) - startTime;
    if (samples->pointDistanceAt(count - 1) <= 0) {
        bool inOrder = true;
        for (qsizetype k = 1; inOrder && k < count; ++k)
            inOrder = !(samples->timeAt(k) < samples->timeAt(k - 1));
        if (stepsHold && inOrder) {
            samples->setDistanceAt(0, 0);
            for (qsizetype k = 1; k < count; ++k)
                samples->setDistanceAt(k, samples->pointDistanceAt(k - 1) + steps[std::size_t(k)]);
        } else {
            // Rare (distances on some samples only, or times out of order): the points' own
            // measuring, on point objects.
            MRTrack::TrackPoints points;
            points.reserve(count);
            for (qsizetype k = 0; k < count; ++k)
                points.append(samples->makePoint(k));
            MRGPXExchange::sharedInstance().updateAggregateValuesForRoutePoints(points);
            const MRTrack::TrackPoints kept = MRGPXExchange::filterWorkoutPoints(points, startTime, duration);
            if (kept.isEmpty())
                return nullptr;
            *index = end;
            return workoutOfPiece(element, MRWorkout::workoutWithWorkoutPoints(kept));
        }
    }
    const auto kept = MRGPXExchange::filterWorkoutSamples(*samples, startTime, duration);
    if (kept->isEmpty())
        return nullptr;
    *index = end;
    auto workout = std::make_shared<MRWorkout>();
    workout->setWorkoutSamples(kept);
    return workoutOfPiece(element, workout);
}

QList<std::shared_ptr<MRWorkout>> workoutsFromTrack(const MRGPXDocumentReader::Track &element)
{
    QList<std::shared_ptr<MRWorkout>> workouts;
    for (qint64 index = 0; index != EndMark;)
        if (auto workout = workoutFromTrack(element, &index))
            workouts.append(workout);
    return workouts;
}

// The elements read as tracks: a file of "rte" elements only is read as a file of tracks, so
// that a planned route exported as such comes in too.
const QList<MRGPXDocumentReader::Track> &trackElementsOf(const MRGPXDocumentReader &reader)
{
    return reader.tracks.isEmpty() ? reader.routes : reader.tracks;
}

// The workouts of the track elements; those elements that give none (untimed tracks beside
// timed ones) are handed out so that they still come in, as routes.
QList<std::shared_ptr<MRWorkout>> workoutsOf(const MRGPXDocumentReader &reader,
                                            QList<const MRGPXDocumentReader::Track *> *withoutWorkout)
{
    QList<std::shared_ptr<MRWorkout>> workouts;
    for (const auto &element : trackElementsOf(reader)) {
        const auto ofElement = workoutsFromTrack(element);
        if (ofElement.isEmpty())
            withoutWorkout->append(&element);
        workouts.append(ofElement);
    }
    return workouts;
}

void appendRouteOf(const MRGPXDocumentReader::Track &element, QList<std::shared_ptr<MRRoute>> &routes)
{
    // A track of a single point makes no route.
    if (auto track = trackOf(element))
        if (auto route = MRRoute::routeWithTrack(track))
            routes.append(route);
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
    result.refusedWayPoints = reader.refusedWayPoints;
    if (reader.refusedWayPoints > 0)
        HVTrace(QStringLiteral("refused %1 way points outside the coordinate ranges").arg(reader.refusedWayPoints));
    for (const auto &lapPoint : reader.lapPoints)
        result.lappoints.append(lapPoint);
    QList<const MRGPXDocumentReader::Track *> withoutWorkout;
    result.workouts = workoutsOf(reader, &withoutWorkout);
    // Every element of the file reaches the user: the routes beside tracks, and the tracks that
    // make no workout, come in as routes. They go first, so that the last route stays the one
    // of the file's last workout (or last track) as before.
    QList<std::shared_ptr<MRRoute>> otherRoutes;
    if (!reader.tracks.isEmpty())
        for (const auto &element : reader.routes)
            appendRouteOf(element, otherRoutes);
    if (!result.workouts.isEmpty()) {
        for (const auto *element : withoutWorkout)
            appendRouteOf(*element, otherRoutes);
        for (auto &workout : result.workouts)
            if (auto splitted = workout->workoutSplittedForLaps(reader.laps))
                workout = splitted;
        // The file's points are all in the workouts now: their memory goes back before the
        // routes copy every point once more.
        reader.tracks = {};
        reader.routes = {};
        result.routes = otherRoutes + MRGPXExchange::sharedInstance().routesForWorkouts(result.workouts);
    } else {
        // Untimed tracks, and timed ones too short for a workout, are routes.
        result.routes = otherRoutes;
        for (const auto &element : trackElementsOf(reader))
            appendRouteOf(element, result.routes);
    }
    if (result.isEmpty() && result.refusedWayPoints == 0)
        return std::nullopt;
    return result;
}

// A parsed document read whole in one pass (being parsed, it reads to the end).
struct DocumentRead
{
    explicit DocumentRead(const XMLDocument &document)
        : events(document.documentNode())
        , reader(events)
    {
        reader.read();
    }

    XMLStreamReader events;
    MRGPXDocumentReader reader;
};

bool isPointElement(const platform::XMLElement &node)
{
    const QString name = node.name();
    return name == u"wpt" || name == u"trkpt" || name == u"rtept" || name == u"gpxdata:dataPt";
}

MRGPXDocumentReader::Point pointOfElement(const platform::XMLElement &node)
{
    XMLStreamReader events(node);
    return MRGPXDocumentReader(events, MRExchangeXMLNames::forElement(node)).readPointElement();
}

// The lap and lap point of a "gpxdata:lap" element, read as the document reader reads them.
struct LapElement
{
    std::shared_ptr<MRWorkoutLap> lap;
    std::shared_ptr<MRWayPoint> lapPoint;
};

LapElement lapOfElement(const platform::XMLElement &node)
{
    XMLStreamReader events(node);
    MRGPXDocumentReader reader(events, MRExchangeXMLNames::forElement(node));
    reader.readLapElement();
    return {reader.laps.value(0), reader.lapPoints.value(0)};
}

std::optional<MRGPXDocumentReader::Track> trackOfElement(const platform::XMLElement &node)
{
    XMLStreamReader events(node);
    return MRGPXDocumentReader(events, MRExchangeXMLNames::forElement(node)).readTrackElement();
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
    const auto events = XMLStreamReader::fromText(text);
    return resultOf(*events, error);
}

std::optional<MRImportResult> MRGPXExchange::unarchiveElementsFromGPXWithFile(const QString &path,
                                                                              Error *error) const
{
    if (path.isEmpty())
        return std::nullopt;
    // Read as the parser goes: a long recording's bytes are never held whole, and not beside
    // its workout and route.
    const auto events = XMLStreamReader::fromFile(path);
    return resultOf(*events, error);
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
    return DocumentRead(document).reader.wayPoints;
}

QList<std::shared_ptr<MRWorkoutLap>> MRGPXExchange::unarchiveWorkoutLapsFromGPXDocument(const XMLDocument &document) const
{
    if (!document)
        return {};
    return DocumentRead(document).reader.laps;
}

QList<std::shared_ptr<MRWayPoint>> MRGPXExchange::unarchiveLapWayPointsPointsFromXMLDocument(const XMLDocument &document) const
{
    if (!document)
        return {};
    return DocumentRead(document).reader.lapPoints;
}

QList<std::shared_ptr<MRTrack>> MRGPXExchange::unarchiveTracksFromGPXDocument(const XMLDocument &document) const
{
    if (!document)
        return {};
    const DocumentRead read(document);
    QList<std::shared_ptr<MRTrack>> tracks;
    for (const auto &element : read.reader.tracks)
        if (auto track = trackOf(element))
            tracks.append(track);
    return tracks;
}

QList<std::shared_ptr<MRWorkout>> MRGPXExchange::unarchiveWorkoutsFromGPXWithXMLDocument(const XMLDocument &document) const
{
    if (!document)
        return {};
    QList<const MRGPXDocumentReader::Track *> withoutWorkout;
    return workoutsOf(DocumentRead(document).reader, &withoutWorkout);
}

QList<std::shared_ptr<MRRoutePoint>> MRGPXExchange::unarchiveRoutePointsGPXWithDocument(const XMLDocument &document) const
{
    if (!document)
        return {};
    const DocumentRead read(document);
    QList<std::shared_ptr<MRRoutePoint>> routePoints;
    for (const auto &route : read.reader.routes) {
        for (const auto &point : route.routePoints) {
            auto routePoint = MRRoutePoint::routePointWithGeoPoint(point.geoPoint);
            routePoint->setDirections(point.description);
            routePoints.append(routePoint);
        }
    }
    return routePoints;
}

QList<std::shared_ptr<MRWorkout>> MRGPXExchange::unarchiveWorkoutsFromGPXTrackNode(const platform::XMLElement &node) const
{
    if (node.isNull())
        return {};
    const auto track = trackOfElement(node);
    return track ? workoutsFromTrack(*track) : QList<std::shared_ptr<MRWorkout>>();
}

std::shared_ptr<MRWorkout> MRGPXExchange::unarchiveWorkoutFromGPXWithNode(const platform::XMLElement &node,
                                                                          qint64 *index) const
{
    if (node.isNull() || !HVAssertNotNil(index) || *index == EndMark)
        return nullptr;
    const auto track = trackOfElement(node);
    if (!track) {
        *index = EndMark;
        return nullptr;
    }
    return workoutFromTrack(*track, index);
}

GeoPoint MRGPXExchange::unarchiveGeoPointFromGPXWithNode(const platform::XMLElement &node) const
{
    if (!HVAssert(isPointElement(node)))
        return HVZeroGeoPoint;
    return pointOfElement(node).geoPoint;
}

std::shared_ptr<MRTrackPoint> MRGPXExchange::unarchiveTrackPointFromGPXWithNode(const platform::XMLElement &node) const
{
    const GeoPoint point = unarchiveGeoPointFromGPXWithNode(node);
    return HVIsValidGeoPoint(point) ? MRTrackPoint::trackPointWithGeoPosition(point) : nullptr;
}

std::shared_ptr<MRWayPoint> MRGPXExchange::unarchiveWayPointFromGPXWithNode(const platform::XMLElement &node) const
{
    if (!HVAssert(isPointElement(node)))
        return nullptr;
    return MRGPXDocumentReader::wayPointOf(pointOfElement(node));
}

std::shared_ptr<MRWorkoutPoint> MRGPXExchange::unarchiveWorkoutPointFromGPXWithNode(const platform::XMLElement &node) const
{
    if (!HVAssert(isPointElement(node)))
        return nullptr;
    return MRGPXDocumentReader::workoutPointOf(pointOfElement(node));
}

std::shared_ptr<MRWorkoutLap> MRGPXExchange::unarchiveWorkoutLapFromGPXWithNode(const platform::XMLElement &node) const
{
    if (!HVAssert(node.name() == u"gpxdata:lap"))
        return nullptr;
    return lapOfElement(node).lap;
}

std::shared_ptr<MRWayPoint> MRGPXExchange::unarchiveLapWayPointFromGPXWithNode(const platform::XMLElement &node) const
{
    if (!HVAssert(node.name() == u"gpxdata:lap" && "invalid xml element for TrackPoint"))
        return nullptr;
    return lapOfElement(node).lapPoint;
}

QList<std::shared_ptr<MRTrack>> MRGPXExchange::unarchiveTracksFromGPXWithNode(const platform::XMLElement &node) const
{
    if (!HVAssert(node.name() == u"trk"))
        return {};
    const auto element = trackOfElement(node);
    const auto track = element ? trackOf(*element) : nullptr;
    return track ? QList<std::shared_ptr<MRTrack>>{track} : QList<std::shared_ptr<MRTrack>>();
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
    result.refusedWayPoints = reader.refusedWayPoints;
    if (reader.refusedWayPoints > 0)
        HVTrace(QStringLiteral("refused %1 way points outside the coordinate ranges").arg(reader.refusedWayPoints));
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
    if (result.isEmpty() && result.refusedWayPoints == 0)
        return std::nullopt;
    return result;
}
