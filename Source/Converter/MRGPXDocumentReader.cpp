#include "MRGPXDocumentReader.h"

#include "Date+GMTDateScanners.h"
#include "MRWayPoint.h"
#include "MRWorkoutLap.h"
#include "MRWorkoutPoint.h"

#include "Platform/Foundation/Scanner.h"

#include <cmath>

using platform::Scanner;
using platform::XMLStreamReader;

namespace {

// Above the highest summit, or below the shore of the Dead Sea: a receiver's placeholder.
constexpr float HighestAltitude = 8000;
constexpr float LowestAltitude = -300;

// The numeric value of the text, 0 when it has none. "nan", "inf" and numbers beyond the
// double range are no numbers a GPX file can mean (XML Schema decimals have neither), and
// would otherwise pass as positions, distances or times that no arithmetic can use.
double number(const QString &text)
{
    const double value = text.isNull() ? 0.0 : Scanner::doubleValueOfString(text);
    return std::isfinite(value) ? value : 0.0;
}

std::uint64_t unsignedNumber(const QString &text)
{
    const qint64 value = text.isNull() ? 0 : Scanner::integerValueOfString(text);
    return value > 0 ? std::uint64_t(value) : 0;
}

} // namespace

MRGPXDocumentReader::MRGPXDocumentReader(XMLStreamReader &reader)
    : MRExchangeEventReader(reader)
{
}

MRGPXDocumentReader::MRGPXDocumentReader(XMLStreamReader &reader, const MRExchangeXMLNames &names)
    : MRExchangeEventReader(reader, names)
{
}

std::optional<MRGPXDocumentReader::Track> MRGPXDocumentReader::readTrackElement()
{
    if (!toFirstElement() || (!_names.matches(_reader, u"trk") && !_names.matches(_reader, u"rte")))
        return std::nullopt;
    return readTrack();
}

MRGPXDocumentReader::Point MRGPXDocumentReader::readPointElement()
{
    return toFirstElement() ? readPoint() : Point();
}

void MRGPXDocumentReader::readLapElement()
{
    if (toFirstElement())
        readLap();
}

bool MRGPXDocumentReader::isReservedWayPointName(const QString &name)
{
    return name.startsWith(u'_') || name == u"GARMIN" || name == u"GRMEUR" || name == u"GRMTWN";
}

std::shared_ptr<MRWayPoint> MRGPXDocumentReader::wayPointOf(const Point &point)
{
    if (!HVIsValidGeoPoint(point.geoPoint) || isReservedWayPointName(point.name))
        return nullptr;
    auto wayPoint = MRWayPoint::wayPointWithGeoPoint(point.geoPoint);
    if (!point.name.isEmpty())
        wayPoint->setName(point.name);
    return wayPoint;
}

bool MRGPXDocumentReader::read()
{
    if (!toFirstElement())
        return !_reader.hasError();
    _names = MRExchangeXMLNames(_reader);
    if (!_names.matches(_reader, u"gpx")) {
        _reader.skipCurrentElement();
        return !_reader.hasError();
    }
    while (_reader.readNext() != XMLStreamReader::Event::EndDocument) {
        if (_reader.event() == XMLStreamReader::Event::Invalid)
            return false;
        if (!_reader.isStartElement())
            continue;
        if (_names.matches(_reader, u"wpt")) {
            if (auto wayPoint = wayPointOf(readPoint()))
                wayPoints.append(wayPoint);
        } else if (_names.matches(_reader, u"trk")) {
            tracks.append(readTrack());
        } else if (_names.matches(_reader, u"rte")) {
            routes.append(readTrack());
        } else if (_names.matches(_reader, u"extensions")) {
            readExtensions();
        } else {
            _reader.skipCurrentElement();
        }
    }
    return true;
}

void MRGPXDocumentReader::readTags(const QList<QPair<QStringView, QString *>> &tags)
{
    MRExchangeEventReader::readTags(tags, TagMatch::QualifiedName);
}

MRGPXDocumentReader::Point MRGPXDocumentReader::readPoint()
{
    Point point;
    GeoPoint &geoPoint = point.geoPoint;
    if (_reader.hasAttribute(u"lat") && _reader.hasAttribute(u"lon")) {
        geoPoint.lat = number(_reader.attribute(u"lat"));
        geoPoint.lon = number(_reader.attribute(u"lon"));
    }
    // A child's value is that of the last such child; an extension tag's that of the first
    // such tag in the last "extensions" child.
    QString ele, time, distance, speed, cadence, heartRate;
    QString dataDistance, dataCadence, tpxCadence, dataHeartRate, tpxHeartRate, tp1HeartRate, extensionHeartRate;
    const int depth = _reader.depth();
    while (toNextElementInside(depth)) {
        if (_names.matches(_reader, u"ele")) {
            ele = readText();
        } else if (_names.matches(_reader, u"time")) {
            time = readText();
        } else if (_names.matches(_reader, u"distance")) {
            distance = readText();
        } else if (_names.matches(_reader, u"speed")) {
            speed = readText();
        } else if (_names.matches(_reader, u"name")) {
            point.name = readText();
        } else if (_names.matches(_reader, u"desc")) {
            point.description = readText();
        } else if (_names.matches(_reader, u"cadence")) {
            cadence = readText();
        } else if (_names.matches(_reader, u"hr")) {
            heartRate = readText();
        } else if (_names.matches(_reader, u"extensions")) {
            dataDistance = dataCadence = tpxCadence = dataHeartRate = tpxHeartRate = tp1HeartRate = QString();
            readTags({{u"gpxdata:distance", &dataDistance},
                      {u"gpxdata:cadence", &dataCadence},
                      {u"gpxtpx:cad", &tpxCadence},
                      {u"gpxdata:hr", &dataHeartRate},
                      {u"gpxtpx:hr", &tpxHeartRate},
                      {u"tp1:hr", &tp1HeartRate}});
        } else if (_names.matches(_reader, u"gpxtpx:TrackPointExtension")) {
            extensionHeartRate = QString();
            readTags({{u"gpxtpx:hr", &extensionHeartRate}});
        } else {
            _reader.skipCurrentElement();
        }
    }
    const float altitude = float(number(ele));
    geoPoint.alt = altitude > HighestAltitude || altitude < LowestAltitude ? 0.0 : double(altitude);
    if (const auto seconds = timeOf(time))
        geoPoint.time = *seconds;
    double along = number(distance);
    if (along == 0)
        along = number(dataDistance);
    if (along != 0)
        geoPoint.distance = along;
    if (const double metresPerSecond = number(speed); metresPerSecond != 0)
        geoPoint.speed = metresPerSecond;
    for (const QString *text : {&cadence, &dataCadence, &tpxCadence})
        if (!point.cadence)
            point.cadence = unsignedNumber(*text);
    for (const QString *text : {&heartRate, &dataHeartRate, &tpxHeartRate, &tp1HeartRate, &extensionHeartRate})
        if (!point.heartRate)
            point.heartRate = unsignedNumber(*text);
    return point;
}

void MRGPXDocumentReader::Track::appendTrackPoint(const Point &point, bool ofSegment)
{
    // Until a point comes that is not a segment's child, both lists are one.
    if (!ofSegment && !_ownSegmentPoints) {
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

MRGPXDocumentReader::Track MRGPXDocumentReader::readTrack()
{
    Track track;
    const int depth = _reader.depth();
    while (toNextElementInside(depth)) {
        if (_reader.depth() == depth + 1 && _names.matches(_reader, u"name"))
            track.name = readText();
        else if (_reader.depth() == depth + 1 && _names.matches(_reader, u"time"))
            track.time = readText();
        else if (_reader.depth() == depth + 1 && _names.matches(_reader, u"rtept"))
            track.routePoints.append(readPoint());
        else if (_reader.depth() == depth + 1 && _names.matches(_reader, u"trkseg"))
            readTrackSegment(track);
        else if (_names.matches(_reader, u"trkpt"))
            track.appendTrackPoint(readPoint(), false);
        else if (_reader.depth() == depth + 1)
            _reader.skipCurrentElement();
    }
    return track;
}

void MRGPXDocumentReader::readTrackSegment(Track &track)
{
    const int depth = _reader.depth();
    while (toNextElementInside(depth)) {
        if (_names.matches(_reader, u"trkpt")) {
            const bool child = _reader.depth() == depth + 1;
            const Point point = readPoint();
            track.appendTrackPoint(point, child);
        } else if (_reader.depth() == depth + 2 && _names.matches(_reader, u"gpxdata:dataPt")) {
            track.dataPoints.append(readPoint());
        }
    }
}

void MRGPXDocumentReader::readExtensions()
{
    const int depth = _reader.depth();
    while (!_reader.atEnd()) {
        _reader.readNext();
        if (_reader.isEndElement() && _reader.depth() == depth)
            return;
        if (_reader.isStartElement() && _reader.depth() == depth + 1) {
            if (_names.matches(_reader, u"gpxdata:lap"))
                readLap();
            else
                _reader.skipCurrentElement();
        }
    }
}

void MRGPXDocumentReader::readLap()
{
    // The lap's own values come from children named without prefix or with the lap's own
    // prefix: the gpxdata extension writes "gpxdata:elapsedTime", older writers wrote
    // "elapsedTime". The start point comes from the prefixed children only.
    const QString lapNamespace = _reader.namespaceURI();
    const auto isLapValue = [&](QStringView name) {
        return _names.matches(_reader, name) || (_reader.namespaceURI() == lapNamespace && _reader.localName() == name);
    };
    QString startTime, elapsedTime, calories, distance, pointStartTime;
    QString averageCadence, maximumSpeed, averageHeartRate, maximumHeartRate;
    std::optional<QString> latitude, longitude;
    const int depth = _reader.depth();
    while (toNextElementInside(depth)) {
        if (_reader.depth() != depth + 1) {
            _reader.skipCurrentElement();
            continue;
        }
        if (isLapValue(u"startTime")) {
            // "gpxdata:startTime" is both the lap's start and its start point's date.
            const bool ofStartPoint = _names.matches(_reader, u"gpxdata:startTime");
            startTime = readText();
            if (ofStartPoint)
                pointStartTime = startTime;
        } else if (isLapValue(u"elapsedTime")) {
            elapsedTime = readText();
        } else if (isLapValue(u"calories")) {
            calories = readText();
        } else if (isLapValue(u"distance")) {
            distance = readText();
        } else if (isLapValue(u"summary")) {
            const QString name = _reader.attribute(u"name");
            const QString kind = _reader.attribute(u"kind");
            const QString value = readText();
            if (name == u"cadence" && kind == u"avg")
                averageCadence = value;
            else if (name == u"speed" && kind == u"max")
                maximumSpeed = value;
            else if (name == u"hr" && kind == u"avg")
                averageHeartRate = value;
            else if (name == u"hr" && kind == u"max")
                maximumHeartRate = value;
        } else if (_names.matches(_reader, u"gpxdata:startPoint")) {
            latitude = _reader.attribute(u"lat");
            longitude = _reader.attribute(u"lon");
            _reader.skipCurrentElement();
        } else if (_names.matches(_reader, u"gpxdata:startTime")) {
            pointStartTime = readText();
        } else {
            _reader.skipCurrentElement();
        }
    }

    if (const double duration = number(elapsedTime); duration != 0) {
        auto lap = std::make_shared<MRWorkoutLap>();
        lap->setStartTime(timeOf(startTime).value_or(0));
        lap->setStartDistance(0);
        lap->setDuration(duration);
        lap->setCalories(number(calories));
        lap->setDistance(number(distance));
        lap->setAvgCadence(number(averageCadence));
        lap->setMaxSpeed(number(maximumSpeed));
        lap->setAvgHeartRate(number(averageHeartRate));
        lap->setMaxHeartRate(number(maximumHeartRate));
        laps.append(lap);
    }

    GeoPoint start = HVZeroGeoPoint;
    start.lat = latitude ? number(*latitude) : 0;
    start.lon = longitude ? number(*longitude) : 0;
    if (HVIsValidGeoPoint(start)) {
        auto lapPoint = MRWayPoint::wayPointWithGeoPoint(start);
        if (const auto time = timeOf(pointStartTime))
            lapPoint->setDate(platform::Date(*time).toDateTime());
        lapPoint->setType(MRWayPoint::MRWayPointTypeLap);
        lapPoints.append(lapPoint);
    }
}
