/*
 * Turns the callbacks of a GPX parser into way points, laps, lap points, tracks and routes. The
 * reader hands itself to its parser as the delegate, and pointOf converts the parsed points. Those
 * of a track or route gather in _track between its begin and end callbacks, and the end callback
 * moves it into the matching list. Results add up in the public lists, but readTrackElement takes
 * its track out again and readPointElement returns its point directly.
 */
#include "MRGPXDocumentReader.h"

#include "MRGPXExchange.h"
#include "MRWayPoint.h"
#include "MRWorkoutLap.h"
#include "MRWorkoutPoint.h"

#include "Platform/Foundation/Scanner.h"

#include <cmath>
#include <utility>

using platform::Scanner;
using platform::XMLStreamReader;

namespace {

// Above the highest summit, or below the shore of the Dead Sea: a receiver's placeholder.
constexpr float HighestAltitude = 8000;
constexpr float LowestAltitude = -300;

// The numeric value of the text, 0 when it has none. "nan", "inf" and numbers beyond the
// double range are no numbers a GPX file can mean (XML Schema decimals have neither).
double number(const QString &text)
{
    // A result of 0 can mean a missing text, an unusable one or a real zero; callers cannot tell
    // them apart.
    const double value = text.isNull() ? 0.0 : Scanner::doubleValueOfString(text);
    return std::isfinite(value) ? value : 0.0;
}

} // namespace

GPXParser::Options MRGPXDocumentReader::parserOptions()
{
    GPXParser::Options options;
    // Needed for the points that parserFoundTrackPoint receives as NestedTrackPoint.
    // MRGPXActivityReader keeps the default options and takes segment points only.
    options.searchesNestedPoints = true;
    return options;
}

MRGPXDocumentReader::MRGPXDocumentReader(XMLStreamReader &reader)
    : _parser(reader, *this, parserOptions())
{
}

MRGPXDocumentReader::MRGPXDocumentReader(XMLStreamReader &reader, const MRExchangeXMLNames &names)
    : _parser(reader, names, *this, parserOptions())
{
}

std::optional<MRGPXDocumentReader::Track> MRGPXDocumentReader::readTrackElement()
{
    // The track arrives through parserEndedTrack, which appends it to one of the two lists, so
    // comparing sizes tells which one grew. Taking the entry out again leaves both lists as they
    // were.
    const qsizetype trackCount = tracks.size();
    const qsizetype routeCount = routes.size();
    if (!_parser.parseTrackElement())
        return std::nullopt;
    if (tracks.size() > trackCount)
        return tracks.takeLast();
    if (routes.size() > routeCount)
        return routes.takeLast();
    return std::nullopt;
}

MRGPXDocumentReader::Point MRGPXDocumentReader::readPointElement()
{
    return pointOf(_parser.parsePointElement());
}

void MRGPXDocumentReader::readLapElement()
{
    _parser.parseLapElement();
}

bool MRGPXDocumentReader::read()
{
    return _parser.parseDocument();
}

bool MRGPXDocumentReader::isReservedWayPointName(const QString &name)
{
    // Case matters, and the three fixed names must match whole, while "_01" is caught by its first
    // character. An empty name is not reserved, so unnamed points can be imported.
    return name.startsWith(u'_') || name == u"GARMIN" || name == u"GRMEUR" || name == u"GRMTWN";
}

bool MRGPXDocumentReader::isOutsideRanges(const Point &point)
{
    // False as well for a point without a valid position: that one is dropped by wayPointOf and
    // not counted in refusedWayPoints.
    return HVIsValidGeoPoint(point.geoPoint) && !HVIsValidWGSGeoPoint(point.geoPoint);
}

std::shared_ptr<MRWayPoint> MRGPXDocumentReader::wayPointOf(const Point &point)
{
    // The range is tested here too, since this method can be called without going through
    // parserFoundWayPoint.
    if (!HVIsValidGeoPoint(point.geoPoint) || isOutsideRanges(point) || isReservedWayPointName(point.name))
        return nullptr;
    auto wayPoint = MRWayPoint::wayPointWithGeoPoint(point.geoPoint);
    if (!point.name.isEmpty())
        wayPoint->setName(point.name);
    return wayPoint;
}

MRGPXDocumentReader::Point MRGPXDocumentReader::pointOf(const GPXParsedPoint &parsed)
{
    Point point;
    GeoPoint &geoPoint = point.geoPoint;
    // A position needs both attributes; one that holds no number reads as 0.
    if (parsed.hasLatitude && parsed.hasLongitude) {
        geoPoint.lat = parsed.latitude.value_or(0.0);
        geoPoint.lon = parsed.longitude.value_or(0.0);
    }
    const float altitude = float(parsed.elevation.value_or(0.0));
    geoPoint.alt = altitude > HighestAltitude || altitude < LowestAltitude ? 0.0 : double(altitude);
    if (parsed.time)
        geoPoint.time = parsed.time->timeIntervalSinceReferenceDate();
    // A zero distance or speed leaves the field as HVZeroGeoPoint set it.
    if (parsed.distance != 0)
        geoPoint.distance = parsed.distance;
    if (parsed.speed != 0)
        geoPoint.speed = parsed.speed;
    point.cadence = parsed.cadence;
    point.heartRate = parsed.heartRate;
    point.name = parsed.name;
    point.description = parsed.description;
    return point;
}

void MRGPXDocumentReader::Track::appendTrackPoint(const Point &point, bool ofSegment)
{
    // Until a point comes that is not a segment's child, both lists are one.
    if (!ofSegment && !_ownSegmentPoints) {
        // For segment points A and B, a nested point N, then segment point C, the copy made at N
        // holds A, B. C then goes to both lists, giving A, B, C for the segments and A, B, N, C
        // for the track. The copy has to come before N is appended, or N would count as a segment
        // point.
        _ownSegmentPoints = true;
        _segmentPoints = trackPoints;
    }
    if (ofSegment && _ownSegmentPoints)
        _segmentPoints.append(point);
    trackPoints.append(point);
}

std::shared_ptr<MRWorkoutPoint> MRGPXDocumentReader::workoutPointOf(const Point &point)
{
    auto workoutPoint = MRWorkoutPoint::workoutPointWithGeoPoint(point.geoPoint);
    workoutPoint->setHeartRate(point.heartRate);
    workoutPoint->setCadence(point.cadence);
    return workoutPoint;
}

void MRGPXDocumentReader::parserFoundWayPoint(const GPXParsedPoint &parsed)
{
    const Point point = pointOf(parsed);
    if (isOutsideRanges(point))
        ++refusedWayPoints;
    else if (auto wayPoint = wayPointOf(point))
        wayPoints.append(wayPoint);
}

void MRGPXDocumentReader::parserBeganTrack(bool)
{
    _track = Track();
}

void MRGPXDocumentReader::parserFoundTrackPoint(const GPXParsedPoint &parsed, GPXPointPlace place, bool)
{
    // The flag for a segment's first point is ignored, so the points of all segments run together
    // in one list.
    switch (place) {
    case GPXPointPlace::SegmentPoint:
        _track.appendTrackPoint(pointOf(parsed), true);
        break;
    case GPXPointPlace::NestedTrackPoint:
        _track.appendTrackPoint(pointOf(parsed), false);
        break;
    case GPXPointPlace::RoutePoint:
        _track.routePoints.append(pointOf(parsed));
        break;
    case GPXPointPlace::DataPoint:
        _track.dataPoints.append(pointOf(parsed));
        break;
    }
}

void MRGPXDocumentReader::parserEndedTrack(const GPXParsedTrack &parsed)
{
    _track.name = parsed.name;
    _track.time = parsed.time;
    _track.plannedTimes = parsed.plannedTimes;
    (parsed.isRoute ? routes : tracks).append(std::move(_track));
    // A moved-from track keeps its _ownSegmentPoints flag and leaves its lists unspecified, so a
    // fresh one takes its place.
    _track = Track();
}

void MRGPXDocumentReader::parserFoundLap(const GPXParsedLap &parsed)
{
    // A lap needs a duration other than 0, but its start point is handled separately below: one
    // element can give a lap, a lap point, both or neither.
    if (const double duration = number(parsed.elapsedTime); duration != 0) {
        auto lap = std::make_shared<MRWorkoutLap>();
        // A start time that cannot be read becomes 0, while the lap itself is kept.
        lap->setStartTime(GPXParser::timeOf(parsed.startTime).value_or(0));
        lap->setStartDistance(0);
        lap->setDuration(duration);
        lap->setCalories(number(parsed.calories));
        lap->setDistance(number(parsed.distance));
        lap->setAvgCadence(number(parsed.averageCadence));
        lap->setMaxSpeed(number(parsed.maximumSpeed));
        lap->setAvgHeartRate(number(parsed.averageHeartRate));
        lap->setMaxHeartRate(number(parsed.maximumHeartRate));
        laps.append(lap);
    }

    GeoPoint start = HVZeroGeoPoint;
    // A missing coordinate reads as 0, and the validity check then decides whether the pair makes
    // a lap point.
    start.lat = parsed.startLatitude ? number(*parsed.startLatitude) : 0;
    start.lon = parsed.startLongitude ? number(*parsed.startLongitude) : 0;
    if (HVIsValidGeoPoint(start)) {
        auto lapPoint = MRWayPoint::wayPointWithGeoPoint(start);
        if (const auto time = GPXParser::timeOf(parsed.startPointTime))
            lapPoint->setDate(platform::Date(*time).toDateTime());
        lapPoint->setType(MRWayPoint::MRWayPointTypeLap);
        lapPoints.append(lapPoint);
    }
}
