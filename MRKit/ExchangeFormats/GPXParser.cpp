#include "GPXParser.h"

#include "Date+GMTDateScanners.h"

#include "Platform/Foundation/Scanner.h"

#include <cmath>
#include <cstring>
#include <limits>

using platform::XMLStreamReader;

namespace GPXParserFile {

// The tags of a point's extensions, measured here once: a view of a literal made where it is
// used is measured there, for every point.
constexpr QByteArrayView DataDistanceTag = "gpxdata:distance";
constexpr QByteArrayView DataCadenceTag = "gpxdata:cadence";
constexpr QByteArrayView TrackPointCadenceTag = "gpxtpx:cad";
constexpr QByteArrayView DataHeartRateTag = "gpxdata:hr";
constexpr QByteArrayView TrackPointHeartRateTag = "gpxtpx:hr";
constexpr QByteArrayView TrackPoint1HeartRateTag = "tp1:hr";
// Loggers outside the Garmin and gpxdata schemas write the heart rate as a plain element of
// "extensions", without a namespace of their own: "hr", "heartrate" (EZON watches, several
// phone apps) or "bpm". Matched as written only, so "ns3:hr" of another extension is no match.
constexpr QByteArrayView PlainHeartRateTag = "hr";
constexpr QByteArrayView PlainHeartRateNameTag = "heartrate";
constexpr QByteArrayView PlainBeatsPerMinuteTag = "bpm";

inline bool isAsciiSpace(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

inline bool isDigit(QByteArrayView text, qsizetype i)
{
    return i < text.size() && text[i] >= '0' && text[i] <= '9';
}

// The number of a text as the scanner reads it, 0 when none.
inline double numberOrZero(QByteArrayView text)
{
    return GPXParser::numberOfText(text).value_or(0.0);
}

} // namespace GPXParserFile

GPXParser::GPXParser(XMLStreamReader &reader, Delegate &delegate, Options options)
    : MRExchangeEventReader(reader)
    , _delegate(delegate)
    , _options(options)
{
}

GPXParser::GPXParser(XMLStreamReader &reader, const MRExchangeXMLNames &names, Delegate &delegate, Options options)
    : MRExchangeEventReader(reader, names)
    , _delegate(delegate)
    , _options(options)
{
    setNames(names);
}

void GPXParser::setNames(const MRExchangeXMLNames &names)
{
    _names = names;
    if (const QByteArray *uri = names.namespaceOfPrefix(OwnExtensionPrefix))
        _ownExtension = *uri;
    else
        _ownExtension.reset();
}

std::uint64_t GPXParser::countOfText(QByteArrayView text)
{
    using GPXParserFile::isAsciiSpace;
    using GPXParserFile::isDigit;
    // Most extension texts a point is asked for are not there.
    if (text.isEmpty())
        return 0;
    qsizetype p = 0;
    while (p < text.size() && isAsciiSpace(text[p]))
        ++p;
    // White space beyond ASCII (a no-break space) is skipped as the scanner skips it.
    if (p < text.size() && static_cast<unsigned char>(text[p]) >= 0x80) {
        const qint64 value = platform::Scanner::integerValueOfString(QString::fromUtf8(text));
        return value > 0 ? std::uint64_t(value) : 0;
    }
    const bool negative = p < text.size() && text[p] == '-';
    if (p < text.size() && (text[p] == '+' || text[p] == '-'))
        ++p;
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

bool GPXParser::isInStepNamespace() const
{
    if (_options.acceptsElementsWithoutNamespace) {
        const QByteArrayView namespaceURI = _reader.namespaceURIUtf8();
        // In no namespace (and written without a prefix: an undeclared prefix stays part of
        // the name), or in the root's default namespace under any prefix.
        if (namespaceURI.isEmpty())
            return _reader.prefixUtf8().isEmpty();
    }
    return _names.isInUnprefixedNamespace(_reader);
}

bool GPXParser::isOwnExtension() const
{
    return _ownExtension && !_reader.namespaceURIUtf8().isEmpty()
           && _reader.namespaceURIUtf8() == QByteArrayView(*_ownExtension);
}

QString GPXParser::readOwnText()
{
    const QString text = QString::fromUtf8(readTextUtf8());
    // An element without text is there: its text is empty, not missing.
    return text.isNull() ? QString(QLatin1String("")) : text;
}

bool GPXParser::parseDocument()
{
    if (!toFirstElement())
        return !_reader.hasError();
    setNames(MRExchangeXMLNames(_reader));
    _isGPX = isStep("gpx");
    if (!_isGPX) {
        _reader.skipCurrentElement();
        return !_reader.hasError();
    }
    const int depth = _reader.depth();
    while (toNextElementInside(depth)) {
        if (isStep("wpt")) {
            parsePoint(_point);
            _delegate.parserFoundWayPoint(_point);
        } else if (isStep("trk")) {
            parseTrack(false);
        } else if (isStep("rte")) {
            parseTrack(true);
        } else if (isStep("time")) {
            _delegate.parserFoundDocumentTime(GMTDateScanners::dateWithISO8601DateUtf8(readTextUtf8()));
        } else if (isStep("metadata")) {
            GPXParsedMetadata metadata;
            parseMetadata(metadata);
            _delegate.parserFoundMetadata(metadata);
        } else if (isStep("extensions")) {
            parseRootExtensions();
        } else {
            _reader.skipCurrentElement();
        }
    }
    // A document is read whole or not at all: a fault after the last point makes it no XML.
    while (!_reader.atEnd())
        _reader.readNext();
    return !_reader.hasError();
}

bool GPXParser::parseTrackElement()
{
    if (!toFirstElement())
        return false;
    if (isStep("trk"))
        parseTrack(false);
    else if (isStep("rte"))
        parseTrack(true);
    else
        return false;
    return true;
}

GPXParsedPoint GPXParser::parsePointElement()
{
    GPXParsedPoint point;
    if (toFirstElement())
        parsePoint(point);
    return point;
}

void GPXParser::parseLapElement()
{
    if (toFirstElement())
        parseLap();
}

QList<GPXParsedCollection> GPXParser::parseCollectionsElement()
{
    GPXParsedMetadata metadata;
    if (toFirstElement())
        parseCollections(metadata);
    return metadata.collections;
}

void GPXParser::parsePoint(GPXParsedPoint &point)
{
    // Cleared field by field, so that the strings and tables keep no values of the point before.
    point.hasLatitude = point.hasLongitude = point.hasTime = point.hasName = point.hasDescription = false;
    point.latitude.reset();
    point.longitude.reset();
    point.elevation.reset();
    point.time.reset();
    if (!point.name.isNull())
        point.name = QString();
    if (!point.description.isNull())
        point.description = QString();
    if (!point.ownExtensions.isEmpty())
        point.ownExtensions.clear();
    if (!point.lastOwnExtensions.isEmpty())
        point.lastOwnExtensions.clear();
    // Each value read where the reader keeps it, before the next is asked for.
    QByteArrayView attribute;
    if ((point.hasLatitude = _reader.attributeUtf8("lat", &attribute)))
        point.latitude = numberOfText(attribute);
    if ((point.hasLongitude = _reader.attributeUtf8("lon", &attribute)))
        point.longitude = numberOfText(attribute);
    // A child's value is that of the last such child; an extension tag's that of the first
    // such tag in the last "extensions" child.
    double distance = 0;
    double speed = 0;
    std::uint64_t cadence = 0;
    std::uint64_t heartRate = 0;
    QByteArray &dataDistance = _extensionTexts[0], &dataCadence = _extensionTexts[1], &tpxCadence = _extensionTexts[2],
               &dataHeartRate = _extensionTexts[3], &tpxHeartRate = _extensionTexts[4],
               &tp1HeartRate = _extensionTexts[5], &extensionHeartRate = _extensionTexts[6],
               &plainHeartRate = _extensionTexts[7], &plainHeartRateName = _extensionTexts[8],
               &plainBeatsPerMinute = _extensionTexts[9];
    // Truncated rather than resized: a text no point has had stays unallocated instead of
    // being detached again for every point.
    for (QByteArray &text : _extensionTexts)
        if (!text.isEmpty())
            text.truncate(0);
    const int depth = _reader.depth();
    while (toNextElementInside(depth)) {
        if (isStep("ele")) {
            point.elevation = GPXParserFile::numberOrZero(readTextUtf8());
        } else if (isStep("time")) {
            point.time = GMTDateScanners::dateWithISO8601DateUtf8(readTextUtf8());
            point.hasTime = true;
        } else if (isStep("name")) {
            point.name = readText();
            point.hasName = true;
        } else if (isStep("desc")) {
            point.description = readText();
            point.hasDescription = true;
        } else if (isStep("distance")) {
            distance = GPXParserFile::numberOrZero(readTextUtf8());
        } else if (isStep("speed")) {
            speed = GPXParserFile::numberOrZero(readTextUtf8());
        } else if (isStep("cadence")) {
            cadence = countOfText(readTextUtf8());
        } else if (isStep("hr")) {
            heartRate = countOfText(readTextUtf8());
        } else if (isStep("extensions")) {
            parsePointExtensions(point);
        } else if (MRExchangeXMLNames::isBytes(_reader.localNameUtf8(), "TrackPointExtension")
                   && (_names.matches(_reader, u"gpxtpx:TrackPointExtension")
                       || isInExtensionNamespace(u"gpxtpx:TrackPointExtension"))) {
            extensionHeartRate.truncate(0);
            readTags({{GPXParserFile::TrackPointHeartRateTag, &extensionHeartRate}}, TagMatch::ExtensionName);
        } else {
            _reader.skipCurrentElement();
        }
    }
    point.distance = distance != 0 ? distance : GPXParserFile::numberOrZero(QByteArrayView(dataDistance));
    point.speed = speed;
    point.cadence = cadence;
    for (const QByteArray *text : {&dataCadence, &tpxCadence})
        if (!point.cadence)
            point.cadence = countOfText(QByteArrayView(*text));
    point.heartRate = heartRate;
    for (const QByteArray *text : {&dataHeartRate, &tpxHeartRate, &tp1HeartRate, &extensionHeartRate, &plainHeartRate,
                                   &plainHeartRateName, &plainBeatsPerMinute})
        if (!point.heartRate)
            point.heartRate = countOfText(QByteArrayView(*text));
}

void GPXParser::parsePointExtensions(GPXParsedPoint &point)
{
    using namespace GPXParserFile;
    for (QByteArray *text : {&_extensionTexts[0], &_extensionTexts[1], &_extensionTexts[2], &_extensionTexts[3],
                             &_extensionTexts[4], &_extensionTexts[5], &_extensionTexts[7], &_extensionTexts[8],
                             &_extensionTexts[9]})
        if (!text->isEmpty())
            text->truncate(0);
    const std::pair<QByteArrayView, QByteArray *> tags[] = {
        {DataDistanceTag, &_extensionTexts[0]},        {DataCadenceTag, &_extensionTexts[1]},
        {TrackPointCadenceTag, &_extensionTexts[2]},   {DataHeartRateTag, &_extensionTexts[3]},
        {TrackPointHeartRateTag, &_extensionTexts[4]}, {TrackPoint1HeartRateTag, &_extensionTexts[5]},
        {PlainHeartRateTag, &_extensionTexts[7]},      {PlainHeartRateNameTag, &_extensionTexts[8]},
        {PlainBeatsPerMinuteTag, &_extensionTexts[9]},
    };
    if (!point.lastOwnExtensions.isEmpty())
        point.lastOwnExtensions.clear();
    const int depth = _reader.depth();
    while (toNextElementInside(depth)) {
        // The own extension's texts are its children; the fitness tags are found at any depth.
        if (_reader.depth() == depth + 1 && isOwnExtension()) {
            const QString key = QString::fromUtf8(_reader.localNameUtf8());
            const QString text = readOwnText();
            point.ownExtensions.insert(key, text);
            point.lastOwnExtensions.insert(key, text);
            continue;
        }
        // Most elements inside are none of the tags. However a tag matches, it ends with the
        // element's local name, after a colon or as the whole tag: that tells most at once.
        const QByteArrayView localName = _reader.localNameUtf8();
        const auto endsWithLocalName = [&](QByteArrayView tag) {
            return MRExchangeXMLNames::endsWithBytes(tag, localName)
                   && (tag.size() == localName.size() || tag[tag.size() - localName.size() - 1] == ':');
        };
        for (const auto &[tag, value] : tags) {
            if (value->isEmpty() && endsWithLocalName(tag) && isTag(tag, TagMatch::ExtensionName)) {
                const QByteArrayView text = readTextUtf8();
                value->resize(text.size());
                if (!text.isEmpty())
                    std::memcpy(value->data(), text.data(), std::size_t(text.size()));
                break;
            }
        }
    }
}

void GPXParser::parseTrack(bool isRoute)
{
    _delegate.parserBeganTrack(isRoute);
    GPXParsedTrack track;
    track.isRoute = isRoute;
    const int depth = _reader.depth();
    while (toNextElementInside(depth)) {
        const bool child = _reader.depth() == depth + 1;
        if (child && isStep("name")) {
            track.name = readText();
            track.hasName = true;
        } else if (child && isStep("desc")) {
            track.description = readText();
            track.hasDescription = true;
        } else if (child && isStep("type")) {
            track.type = readText();
            track.hasType = true;
        } else if (child && isStep("time")) {
            track.time = readText();
        } else if (child && isStep("rtept")) {
            parsePoint(_point);
            _delegate.parserFoundTrackPoint(_point, GPXPointPlace::RoutePoint, false);
        } else if (child && isStep("trkseg")) {
            parseSegment();
        } else if (child && isStep("extensions")) {
            parseTrackExtensions(track);
        } else if (_options.searchesNestedPoints && isStep("trkpt")) {
            parsePoint(_point);
            _delegate.parserFoundTrackPoint(_point, GPXPointPlace::NestedTrackPoint, false);
        } else if (child || !_options.searchesNestedPoints) {
            _reader.skipCurrentElement();
        }
    }
    _delegate.parserEndedTrack(track);
}

void GPXParser::parseSegment()
{
    const int depth = _reader.depth();
    bool first = true;
    while (toNextElementInside(depth)) {
        const bool child = _reader.depth() == depth + 1;
        if (isStep("trkpt")) {
            parsePoint(_point);
            _delegate.parserFoundTrackPoint(_point, child ? GPXPointPlace::SegmentPoint : GPXPointPlace::NestedTrackPoint,
                                            child && first);
            first = first && !child;
        } else if (!_options.searchesNestedPoints) {
            _reader.skipCurrentElement();
        } else if (_reader.depth() == depth + 2
                   && (_names.matches(_reader, u"gpxdata:dataPt") || isInExtensionNamespace(u"gpxdata:dataPt"))) {
            parsePoint(_point);
            _delegate.parserFoundTrackPoint(_point, GPXPointPlace::DataPoint, false);
        }
    }
}

void GPXParser::parseTrackExtensions(GPXParsedTrack &track)
{
    // Matched by namespace, whatever prefix the file gives it.
    const int depth = _reader.depth();
    while (toNextElementInside(depth)) {
        if (_reader.depth() == depth + 1 && _reader.namespaceURIUtf8() == RouteExtensionNamespace
            && _reader.localNameUtf8() == PlannedTimesElementName) {
            const QString value = readText();
            track.plannedTimes = value == u"true" || value == u"1";
        } else {
            _reader.skipCurrentElement();
        }
    }
}

void GPXParser::parseCollections(GPXParsedMetadata &metadata)
{
    metadata.hasCollections = true;
    metadata.collections.clear();
    const int depth = _reader.depth();
    while (toNextElementInside(depth)) {
        if (!isOwnExtension() || _reader.localNameUtf8() != "collection") {
            _reader.skipCurrentElement();
            continue;
        }
        GPXParsedCollection collection;
        const int collectionDepth = _reader.depth();
        while (toNextElementInside(collectionDepth)) {
            if (isOwnExtension()) {
                const QString key = QString::fromUtf8(_reader.localNameUtf8());
                collection.values.insert(key, readOwnText());
            } else {
                _reader.skipCurrentElement();
            }
        }
        metadata.collections << collection;
    }
}

void GPXParser::parseMetadata(GPXParsedMetadata &metadata)
{
    const int depth = _reader.depth();
    while (toNextElementInside(depth)) {
        if (isStep("name")) {
            metadata.name = readText();
            metadata.hasName = true;
        } else if (isStep("desc")) {
            metadata.description = readText();
            metadata.hasDescription = true;
        } else if (isStep("time")) {
            metadata.time = GMTDateScanners::dateWithISO8601DateUtf8(readTextUtf8());
        } else if (isStep("extensions")) {
            const int extensionsDepth = _reader.depth();
            while (toNextElementInside(extensionsDepth)) {
                if (!isOwnExtension())
                    _reader.skipCurrentElement();
                else if (_reader.localNameUtf8() == "collections")
                    parseCollections(metadata);
                else
                    metadata.ownExtensions.insert(QString::fromUtf8(_reader.localNameUtf8()), readOwnText());
            }
        } else {
            _reader.skipCurrentElement();
        }
    }
}

void GPXParser::parseRootExtensions()
{
    const int depth = _reader.depth();
    while (toNextElementInside(depth)) {
        if (_names.matches(_reader, u"gpxdata:lap") || isInExtensionNamespace(u"gpxdata:lap"))
            parseLap();
        else
            _reader.skipCurrentElement();
    }
}

void GPXParser::parseLap()
{
    // The lap's own values come from children named without prefix or with the lap's own
    // prefix: the gpxdata extension writes "gpxdata:elapsedTime", older writers wrote
    // "elapsedTime". The start point comes from the prefixed children only.
    const QString lapNamespace = _reader.namespaceURI();
    const auto isLapValue = [&](QStringView name) {
        return _names.matches(_reader, name) || (_reader.namespaceURI() == lapNamespace && _reader.localName() == name);
    };
    const auto isExtension = [&](QStringView tag) { return _names.matches(_reader, tag) || isInExtensionNamespace(tag); };
    GPXParsedLap lap;
    const int depth = _reader.depth();
    while (toNextElementInside(depth)) {
        if (_reader.depth() != depth + 1) {
            _reader.skipCurrentElement();
            continue;
        }
        if (isLapValue(u"startTime")) {
            // "gpxdata:startTime" is both the lap's start and its start point's date.
            const bool ofStartPoint = isExtension(u"gpxdata:startTime");
            lap.startTime = readText();
            if (ofStartPoint)
                lap.startPointTime = lap.startTime;
        } else if (isLapValue(u"elapsedTime")) {
            lap.elapsedTime = readText();
        } else if (isLapValue(u"calories")) {
            lap.calories = readText();
        } else if (isLapValue(u"distance")) {
            lap.distance = readText();
        } else if (isLapValue(u"summary")) {
            const QString name = _reader.attribute(u"name");
            const QString kind = _reader.attribute(u"kind");
            const QString value = readText();
            if (name == u"cadence" && kind == u"avg")
                lap.averageCadence = value;
            else if (name == u"speed" && kind == u"max")
                lap.maximumSpeed = value;
            else if (name == u"hr" && kind == u"avg")
                lap.averageHeartRate = value;
            else if (name == u"hr" && kind == u"max")
                lap.maximumHeartRate = value;
        } else if (isExtension(u"gpxdata:startPoint")) {
            lap.startLatitude = _reader.attribute(u"lat");
            lap.startLongitude = _reader.attribute(u"lon");
            _reader.skipCurrentElement();
        } else if (isExtension(u"gpxdata:startTime")) {
            lap.startPointTime = readText();
        } else {
            _reader.skipCurrentElement();
        }
    }
    _delegate.parserFoundLap(lap);
}
