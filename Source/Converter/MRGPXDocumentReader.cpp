#include "MRGPXDocumentReader.h"

#include "Date+GMTDateScanners.h"
#include "MRGPXExchange.h"
#include "MRWayPoint.h"
#include "MRWorkoutLap.h"
#include "MRWorkoutPoint.h"

#include "Platform/Foundation/Scanner.h"

#include <charconv>
#include <cmath>
#include <limits>

using platform::Scanner;
using platform::XMLStreamReader;

namespace {

// Above the highest summit, or below the shore of the Dead Sea: a receiver's placeholder.
constexpr float HighestAltitude = 8000;
constexpr float LowestAltitude = -300;

// The tags of a point's extensions, measured here once: a view of a literal made where it is
// used is measured there, for every point.
constexpr QByteArrayView DataDistanceTag = "gpxdata:distance";
constexpr QByteArrayView DataCadenceTag = "gpxdata:cadence";
constexpr QByteArrayView TrackPointCadenceTag = "gpxtpx:cad";
constexpr QByteArrayView DataHeartRateTag = "gpxdata:hr";
constexpr QByteArrayView TrackPointHeartRateTag = "gpxtpx:hr";
constexpr QByteArrayView TrackPoint1HeartRateTag = "tp1:hr";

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

// The same on UTF-8, as the scanner reads: white space and line breaks skipped, then an
// optional sign and digits. Where the first character after ASCII white space is beyond ASCII
// (white space the scanner also skips, or no number), the text goes the scanner's way.
bool isAsciiSpace(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

bool isDigit(QByteArrayView text, qsizetype i)
{
    return i < text.size() && text[i] >= '0' && text[i] <= '9';
}

qsizetype numberStart(QByteArrayView text)
{
    qsizetype p = 0;
    while (p < text.size() && isAsciiSpace(text[p]))
        ++p;
    return p < text.size() && static_cast<unsigned char>(text[p]) >= 0x80 ? -1 : p;
}

// The number of UTF-8 text, as number(const QString &) reads it.
double number(QByteArrayView text)
{
    const double value = Scanner::doubleValueOfUtf8(text);
    return std::isfinite(value) ? value : 0.0;
}

std::uint64_t unsignedNumber(QByteArrayView text)
{
    const qsizetype start = numberStart(text);
    if (start < 0)
        return unsignedNumber(QString::fromUtf8(text));
    qsizetype p = start;
    const bool negative = p < text.size() && text[p] == '-';
    if (p < text.size() && (text[p] == '+' || text[p] == '-'))
        ++p;
    // Only a positive value counts; beyond the range it is the largest.
    constexpr std::uint64_t largest = std::uint64_t(std::numeric_limits<qint64>::max());
    std::uint64_t value = 0;
    bool any = false;
    bool overflow = false;
    for (; isDigit(text, p); ++p) {
        any = true;
        const auto digit = std::uint64_t(text[p] - '0');
        if (overflow || value > (largest - digit) / 10)
            overflow = true;
        else
            value = value * 10 + digit;
    }
    if (!any || negative)
        return 0;
    return overflow ? largest : value;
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

bool MRGPXDocumentReader::isOutsideRanges(const Point &point)
{
    return HVIsValidGeoPoint(point.geoPoint) && !HVIsValidWGSGeoPoint(point.geoPoint);
}

std::shared_ptr<MRWayPoint> MRGPXDocumentReader::wayPointOf(const Point &point)
{
    if (!HVIsValidGeoPoint(point.geoPoint) || isOutsideRanges(point) || isReservedWayPointName(point.name))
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
            const Point point = readPoint();
            if (isOutsideRanges(point))
                ++refusedWayPoints;
            else if (auto wayPoint = wayPointOf(point))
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

bool MRGPXDocumentReader::isExtension(QStringView tag) const
{
    return _names.matches(_reader, tag) || isInExtensionNamespace(tag);
}

void MRGPXDocumentReader::readTags(const QList<QPair<QStringView, QString *>> &tags)
{
    MRExchangeEventReader::readTags(tags, TagMatch::QualifiedName);
}

MRGPXDocumentReader::Point MRGPXDocumentReader::readPoint()
{
    Point point;
    GeoPoint &geoPoint = point.geoPoint;
    // Each value read where the reader keeps it, before the next is asked for.
    QByteArrayView latitude;
    QByteArrayView longitude;
    if (_reader.attributeUtf8("lat", &latitude)) {
        const double lat = number(latitude);
        if (_reader.attributeUtf8("lon", &longitude)) {
            geoPoint.lat = lat;
            geoPoint.lon = number(longitude);
        }
    }
    // A child's value is that of the last such child; an extension tag's that of the first
    // such tag in the last "extensions" child. Values are read as they come, before the
    // reader moves on.
    double ele = 0, distance = 0, speed = 0;
    std::optional<double> time;
    std::uint64_t cadence = 0, heartRate = 0;
    QByteArray &dataDistance = _extensionTexts[0], &dataCadence = _extensionTexts[1], &tpxCadence = _extensionTexts[2],
               &dataHeartRate = _extensionTexts[3], &tpxHeartRate = _extensionTexts[4],
               &tp1HeartRate = _extensionTexts[5], &extensionHeartRate = _extensionTexts[6];
    // Truncated rather than resized: a text no point has had stays unallocated instead of
    // being detached again for every point.
    for (QByteArray &text : _extensionTexts)
        if (!text.isEmpty())
            text.truncate(0);
    const int depth = _reader.depth();
    while (toNextElementInside(depth)) {
        // Every name below is a step without prefix: its local name's bytes and the namespace
        // of such steps tell it, compared in place.
        const QByteArrayView local = _reader.localNameUtf8();
        const auto is = [&](const auto &name) {
            return MRExchangeXMLNames::isBytes(local, name) && _names.isInUnprefixedNamespace(_reader);
        };
        if (is("ele")) {
            ele = number(readTextUtf8());
        } else if (is("time")) {
            time = timeOf(readTextUtf8());
        } else if (is("distance")) {
            distance = number(readTextUtf8());
        } else if (is("speed")) {
            speed = number(readTextUtf8());
        } else if (is("name")) {
            point.name = readText();
        } else if (is("desc")) {
            point.description = readText();
        } else if (is("cadence")) {
            cadence = unsignedNumber(readTextUtf8());
        } else if (is("hr")) {
            heartRate = unsignedNumber(readTextUtf8());
        } else if (is("extensions")) {
            for (QByteArray *text : {&dataDistance, &dataCadence, &tpxCadence, &dataHeartRate, &tpxHeartRate, &tp1HeartRate})
                if (!text->isEmpty())
                    text->truncate(0);
            MRExchangeEventReader::readTags({{DataDistanceTag, &dataDistance},
                                             {DataCadenceTag, &dataCadence},
                                             {TrackPointCadenceTag, &tpxCadence},
                                             {DataHeartRateTag, &dataHeartRate},
                                             {TrackPointHeartRateTag, &tpxHeartRate},
                                             {TrackPoint1HeartRateTag, &tp1HeartRate}},
                                            TagMatch::ExtensionName);
        } else if (MRExchangeXMLNames::isBytes(local, "TrackPointExtension") && isExtension(u"gpxtpx:TrackPointExtension")) {
            extensionHeartRate.truncate(0);
            MRExchangeEventReader::readTags({{TrackPointHeartRateTag, &extensionHeartRate}}, TagMatch::ExtensionName);
        } else {
            _reader.skipCurrentElement();
        }
    }
    const float altitude = float(ele);
    geoPoint.alt = altitude > HighestAltitude || altitude < LowestAltitude ? 0.0 : double(altitude);
    if (time)
        geoPoint.time = *time;
    double along = distance;
    if (along == 0)
        along = number(QByteArrayView(dataDistance));
    if (along != 0)
        geoPoint.distance = along;
    if (speed != 0)
        geoPoint.speed = speed;
    point.cadence = cadence;
    for (const QByteArray *text : {&dataCadence, &tpxCadence})
        if (!point.cadence)
            point.cadence = unsignedNumber(QByteArrayView(*text));
    point.heartRate = heartRate;
    for (const QByteArray *text : {&dataHeartRate, &tpxHeartRate, &tp1HeartRate, &extensionHeartRate})
        if (!point.heartRate)
            point.heartRate = unsignedNumber(QByteArrayView(*text));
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
        else if (_reader.depth() == depth + 1 && _names.matches(_reader, u"extensions"))
            readTrackExtensions(track);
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
        if (MRExchangeXMLNames::isBytes(_reader.localNameUtf8(), "trkpt") && _names.isInUnprefixedNamespace(_reader)) {
            const bool child = _reader.depth() == depth + 1;
            const Point point = readPoint();
            track.appendTrackPoint(point, child);
        } else if (_reader.depth() == depth + 2 && isExtension(u"gpxdata:dataPt")) {
            track.dataPoints.append(readPoint());
        }
    }
}

void MRGPXDocumentReader::readTrackExtensions(Track &track)
{
    // Matched by namespace, whatever prefix the file gives it.
    const int depth = _reader.depth();
    while (toNextElementInside(depth)) {
        if (_reader.depth() == depth + 1 && _reader.namespaceURI() == MRGPXExchange::RouteExtensionNamespace
            && _reader.localName() == MRGPXExchange::PlannedTimesElementName) {
            const QString value = readText();
            track.plannedTimes = value == u"true" || value == u"1";
        } else {
            _reader.skipCurrentElement();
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
            if (isExtension(u"gpxdata:lap"))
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
            const bool ofStartPoint = isExtension(u"gpxdata:startTime");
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
        } else if (isExtension(u"gpxdata:startPoint")) {
            latitude = _reader.attribute(u"lat");
            longitude = _reader.attribute(u"lon");
            _reader.skipCurrentElement();
        } else if (isExtension(u"gpxdata:startTime")) {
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
