/*
 * Reads activities, courses, laps and trackpoints from a TCX document's events, either from a
 * whole document with read() or from a single element with the read...Element() methods. Control
 * goes down the element tree, from activity to lap to track to trackpoint, and each reader
 * consumes its element before returning. Number texts go through the helpers at the top, which
 * turn unreadable input into 0 instead of failing. Trackpoints are read through byte buffers kept
 * in the reader object and reused from point to point, so a buffer's content has to be used before
 * the next call that fills it.
 */
#include "MRTCXDocumentReader.h"

#include <charconv>
#include <cmath>
#include <limits>

using platform::XMLStreamReader;

namespace {

// The characters of a number at the start of the text, in the C locale whatever the process's
// locale is; a leading "+" is dropped, since from_chars takes only "-". Read from UTF-8, the
// characters are the bytes up to the first beyond ASCII.
struct TCXNumberText
{
    explicit TCXNumberText(QStringView text) { readCharacters(text); }
    // Copies nothing in the usual case: first points into the given bytes, which must therefore
    // outlive this object.
    explicit TCXNumberText(QByteArrayView text)
    {
        qsizetype i = 0;
        while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r')))
            ++i;
        if (i < text.size() && static_cast<unsigned char>(text[i]) >= 0x80) {
            // White space beyond ASCII, or no number: the characters decide.
            readCharacters(QString::fromUtf8(text));
            return;
        }
        if (i < text.size() && text[i] == '+')
            ++i;
        first = text.data() + i;
        // The limit is the buffer's size although nothing is copied here, so both constructors cut
        // a text at the same 64 characters.
        while (i < text.size() && length < qsizetype(sizeof buffer) && static_cast<unsigned char>(text[i]) < 0x80) {
            ++i;
            ++length;
        }
    }

    char buffer[64];
    qsizetype length = 0;
    // May point at this object's own buffer, so a copied object would still refer to the buffer of
    // the one it was copied from.
    const char *first = buffer; // of the characters: the buffer, or the bytes read

private:
    void readCharacters(QStringView text)
    {
        qsizetype i = 0;
        while (i < text.size() && text[i].isSpace())
            ++i;
        if (i < text.size() && text[i] == u'+')
            ++i;
        for (; i < text.size() && length < qsizetype(sizeof buffer); ++i) {
            const char16_t c = text[i].unicode();
            if (c > 0x7f)
                break;
            buffer[length++] = char(c);
        }
    }
};

// "inf" and "nan" are no numbers of these formats: they read as 0 like any other text that is
// not a number, so no later step meets a value that compares false with everything.
template <typename Float, typename Text>
Float tcxFloatingNumber(Text text)
{
    if (text.isEmpty())
        return 0;
    const TCXNumberText digits(text);
    Float value = 0;
    // Parsing stops at the first character that does not fit and the rest is ignored: "12.5 m"
    // gives 12.5 and "12,5" gives 12. A number too large for the type gives 0, unlike in
    // tcxInteger().
    const auto [end, error] = std::from_chars(digits.first, digits.first + digits.length, value);
    if (error != std::errc() || !std::isfinite(value))
        return 0;
    return value;
}

template <typename Text>
double tcxDouble(Text text)
{
    return tcxFloatingNumber<double>(text);
}

template <typename Text>
double tcxSingle(Text text)
{
    // Rounds to float before widening, so "0.1" becomes about 0.10000000149 and differs from what
    // tcxDouble() gives. A text such as "1e39", beyond float's range, reads as 0.
    return double(tcxFloatingNumber<float>(text));
}

template <typename Text>
std::int64_t tcxInteger(Text text)
{
    if (text.isEmpty())
        return 0;
    const TCXNumberText digits(text);
    std::int64_t value = 0;
    // Takes the leading whole number: "72.9" gives 72 and "1e3" gives 1.
    const auto [end, error] = std::from_chars(digits.first, digits.first + digits.length, value);
    // An overflowing number is clamped to the nearest limit: "9223372036854775808" gives
    // 9223372036854775807. The sign has to come from the text, because from_chars leaves value
    // untouched on this error.
    if (error == std::errc::result_out_of_range)
        return digits.length > 0 && digits.first[0] == '-' ? std::numeric_limits<std::int64_t>::min()
                                                           : std::numeric_limits<std::int64_t>::max();
    return error == std::errc() ? value : 0;
}

} // namespace

MRTCXDocumentReader::MRTCXDocumentReader(XMLStreamReader &reader)
    : MRExchangeEventReader(reader)
{
}

MRTCXDocumentReader::MRTCXDocumentReader(XMLStreamReader &reader, const MRExchangeXMLNames &names)
    : MRExchangeEventReader(reader, names)
{
}

bool MRTCXDocumentReader::read()
{
    // Named with its class because the overload here, which takes a step, hides the base's
    // version.
    if (!MRExchangeEventReader::toFirstElement())
        return !_reader.hasError();
    _names = MRExchangeXMLNames(_reader);
    // The root itself may be the element looked for.
    do {
        if (_reader.event() == XMLStreamReader::Event::Invalid)
            return false;
        // In a do-while loop, continue jumps to the condition, so readNext() still runs and the
        // loop moves on past texts and end tags.
        if (!_reader.isStartElement())
            continue;
        if (_names.matches(_reader, u"Activity"))
            activities.append(readActivity());
        else if (_names.matches(_reader, u"Course"))
            courses.append(readCourse());
    } while (_reader.readNext() != XMLStreamReader::Event::EndDocument);
    return true;
}

bool MRTCXDocumentReader::toFirstElement(QStringView step)
{
    // False both for input without an element and for a first element of another name; the callers
    // turn either into nullopt.
    return MRExchangeEventReader::toFirstElement() && _names.matches(_reader, step);
}

std::optional<MRTCXDocumentReader::Activity> MRTCXDocumentReader::readActivityElement()
{
    if (!toFirstElement(u"Activity"))
        return std::nullopt;
    return readActivity();
}

std::optional<MRTCXDocumentReader::Course> MRTCXDocumentReader::readCourseElement()
{
    if (!toFirstElement(u"Course"))
        return std::nullopt;
    return readCourse();
}

std::optional<MRTCXDocumentReader::Lap> MRTCXDocumentReader::readLapElement()
{
    if (!toFirstElement(u"Lap"))
        return std::nullopt;
    return readLap();
}

MRTCXDocumentReader::Activity MRTCXDocumentReader::readActivity()
{
    Activity activity;
    // Attributes belong to the start tag, so they are taken before the loop moves the reader on.
    activity.sport = _reader.attribute(u"Sport");
    const int depth = _reader.depth();
    while (toNextElementInside(depth)) {
        // Values count only as direct children: for an activity at depth 3, an element met at
        // depth 5 is skipped with its content.
        if (_reader.depth() != depth + 1) {
            _reader.skipCurrentElement();
            continue;
        }
        // A value read by path is that of the last element of the name.
        if (_names.matches(_reader, u"Lap")) {
            activity.laps.append(readLap());
        } else if (_names.matches(_reader, u"Id")) {
            activity.identifier = readText();
        } else if (_names.matches(_reader, u"Name")) {
            activity.name = readText();
        } else if (_names.matches(_reader, u"Diary")) {
            activity.diary = readText();
        } else if (_names.matches(_reader, u"Notes")) {
            activity.notes = readText();
        } else if (_names.matches(_reader, u"Equipment")) {
            activity.equipment = readText();
        } else if (_names.matches(_reader, u"UnitType")) {
            activity.unitType = readText();
        } else if (_names.matches(_reader, u"Mood")) {
            // The value is in the id attribute; the element's content is skipped, after the
            // attribute has been read.
            activity.moodIndex = _reader.attribute(u"id");
            _reader.skipCurrentElement();
        } else if (_names.matches(_reader, u"WeatherCondition")) {
            activity.weatherConditionIndex = _reader.attribute(u"id");
            _reader.skipCurrentElement();
        } else if (_names.matches(_reader, u"TemperatureCelsius")) {
            activity.temperatureCelsius = tcxDouble(readText());
        } else {
            _reader.skipCurrentElement();
        }
    }
    return activity;
}

MRTCXDocumentReader::Course MRTCXDocumentReader::readCourse()
{
    Course course;
    const int depth = _reader.depth();
    while (toNextElementInside(depth)) {
        if (_reader.depth() != depth + 1)
            _reader.skipCurrentElement();
        else if (_names.matches(_reader, u"Track"))
            readTrack(course.trackpoints);
        else if (_names.matches(_reader, u"Name"))
            course.name = readText();
        else
            _reader.skipCurrentElement();
    }
    return course;
}

MRTCXDocumentReader::Lap MRTCXDocumentReader::readLap()
{
    Lap lap;
    lap.startTimeText = _reader.attribute(u"StartTime");
    // A start time that cannot be read gives 0; the text kept above still shows what was written.
    lap.startTime = timeOf(lap.startTimeText.trimmed()).value_or(0);
    QByteArray averageSpeed, averageRunCadence, maximumRunCadence;
    const int depth = _reader.depth();
    while (toNextElementInside(depth)) {
        if (_reader.depth() != depth + 1) {
            _reader.skipCurrentElement();
            continue;
        }
        if (_names.matches(_reader, u"Track")) {
            readTrack(lap.trackpoints);
        } else if (_names.matches(_reader, u"TotalTimeSeconds")) {
            lap.totalTimeSeconds = tcxDouble(readText());
        } else if (_names.matches(_reader, u"DistanceMeters")) {
            lap.distanceMeters = tcxDouble(readText());
        } else if (_names.matches(_reader, u"Intensity")) {
            lap.intensity = readText();
        } else if (_names.matches(_reader, u"MaximumSpeed")) {
            lap.maximumSpeed = tcxDouble(readText());
        } else if (_names.matches(_reader, u"Calories")) {
            lap.calories = tcxDouble(readText());
        } else if (_names.matches(_reader, u"AverageHeartRateBpm")) {
            // Leaves its results in _valueText and _wholeText, which the next call overwrites, so
            // they are converted at once.
            readValueElement();
            lap.averageHeartRate = tcxSingle(QByteArrayView(_valueText));
        } else if (_names.matches(_reader, u"MaximumHeartRateBpm")) {
            readValueElement();
            lap.maximumHeartRate = tcxSingle(QByteArrayView(_valueText));
        } else if (_names.matches(_reader, u"Cadence")) {
            readValueElement();
            // The two fields differ when there is no Value child: a Cadence element holding just
            // 85 gives cadence 85 and cadenceValue 0, while one with 85 inside Value gives 85 for
            // both.
            lap.cadence = tcxSingle(QByteArrayView(_wholeText));
            lap.cadenceValue = tcxDouble(QByteArrayView(_valueText));
        } else if (_names.matches(_reader, u"Extensions")) {
            // Emptied for each Extensions element, so the last one counts as a whole: if it lacks
            // AvgSpeed, the average speed is 0 even when an earlier one had it.
            averageSpeed = averageRunCadence = maximumRunCadence = QByteArray();
            readExtensionTags({{"AvgSpeed", &averageSpeed},
                               {"AvgRunCadence", &averageRunCadence},
                               {"MaxRunCadence", &maximumRunCadence}});
        } else {
            _reader.skipCurrentElement();
        }
    }
    lap.averageSpeed = tcxDouble(QByteArrayView(averageSpeed));
    lap.averageRunCadence = tcxDouble(QByteArrayView(averageRunCadence));
    lap.maximumRunCadence = tcxDouble(QByteArrayView(maximumRunCadence));
    return lap;
}

// Appends without clearing, which is what lets a lap or course gather the points of several
// tracks.
void MRTCXDocumentReader::readTrack(QList<Trackpoint> &trackpoints)
{
    const int depth = _reader.depth();
    while (toNextElementInside(depth)) {
        if (isChild(depth, u"Trackpoint"))
            trackpoints.append(readTrackpoint());
        else
            _reader.skipCurrentElement();
    }
}

MRTCXDocumentReader::Trackpoint MRTCXDocumentReader::readTrackpoint()
{
    Trackpoint point;
    // A value read by path is that of the last element of the name; numbers are read as they
    // come, before the reader moves on.
    QByteArray &time = _timeText;
    // These buffers still hold the previous point's texts. Without the truncation below, a point
    // lacking Time or Extensions would take over its predecessor's values.
    QByteArray &speed = _extensionTexts[0], &runCadence = _extensionTexts[1], &watts = _extensionTexts[2];
    // Truncated rather than resized: a text no point has had stays unallocated instead of
    // being detached again for every point.
    for (QByteArray *text : {&time, &speed, &runCadence, &watts})
        text->truncate(0);
    const int depth = _reader.depth();
    while (toNextElementInside(depth)) {
        if (_reader.depth() != depth + 1) {
            _reader.skipCurrentElement();
            continue;
        }
        if (_names.matches(_reader, u"Time")) {
            const QByteArrayView text = readTextUtf8();
            // Copied because the time is needed after the loop, when the reader has moved on.
            // Truncating first makes a later Time replace an earlier one instead of being joined
            // to it.
            time.truncate(0);
            time.append(text);
        } else if (_names.matches(_reader, u"Position")) {
            readPosition(point);
        } else if (_names.matches(_reader, u"AltitudeMeters")) {
            point.altitude = tcxSingle(readTextUtf8());
        } else if (_names.matches(_reader, u"DistanceMeters")) {
            point.distance = tcxDouble(readTextUtf8());
        } else if (_names.matches(_reader, u"HeartRateBpm")) {
            readValueElement();
            // The first number comes from the Value child, the second from the element's whole
            // text; without a Value child the first is 0.
            point.heartRate = tcxInteger(QByteArrayView(_valueText));
            point.heartRateElement = tcxInteger(QByteArrayView(_wholeText));
        } else if (_names.matches(_reader, u"Cadence")) {
            point.cadence = tcxInteger(readTextUtf8());
        } else if (_names.matches(_reader, u"Extensions")) {
            for (QByteArray *text : {&speed, &runCadence, &watts})
                text->truncate(0);
            readExtensionTags({{"Speed", &speed}, {"RunCadence", &runCadence}, {"Watts", &watts}});
        } else {
            _reader.skipCurrentElement();
        }
    }
    // hasDate tells a time that was read from one that was missing or unreadable; in the latter
    // case time keeps its initial value.
    if (const auto seconds = timeOf(QByteArrayView(time))) {
        point.time = *seconds;
        point.hasDate = true;
    }
    // The same text read as a plain number, which for a date is its leading digits:
    // "2020-01-01T08:00:00Z" gives 2020.
    point.timeNumber = tcxDouble(QByteArrayView(time));
    point.speed = tcxDouble(QByteArrayView(speed));
    point.runCadence = tcxInteger(QByteArrayView(runCadence));
    point.watts = tcxDouble(QByteArrayView(watts));
    // Parsed from the text again rather than converted from the double: "250.7" gives 250.7 above
    // and 250 here.
    point.wattsInteger = tcxInteger(QByteArrayView(watts));
    return point;
}

// Writes straight into the point, so a Position lacking one of the two children leaves that
// coordinate as it was.
void MRTCXDocumentReader::readPosition(Trackpoint &point)
{
    const int depth = _reader.depth();
    while (toNextElementInside(depth)) {
        if (isChild(depth, u"LongitudeDegrees"))
            point.longitude = tcxDouble(readTextUtf8());
        else if (isChild(depth, u"LatitudeDegrees"))
            point.latitude = tcxDouble(readTextUtf8());
        else
            _reader.skipCurrentElement();
    }
}

// Fills two buffers from the current element: _wholeText with the text met anywhere inside it,
// _valueText with that of its last direct Value child, both trimmed. Values of 140 and 150 with
// nothing between them give "140150" and "150". It steps through single events because text
// outside Value is wanted too.
void MRTCXDocumentReader::readValueElement()
{
    _wholeText.truncate(0);
    _valueText.truncate(0);
    const int depth = _reader.depth();
    while (!_reader.atEnd()) {
        _reader.readNext();
        // An end tag at the starting depth is the element's own, as those of its descendants lie
        // deeper. Input that breaks off before it ends the loop through atEnd().
        if (_reader.isEndElement() && _reader.depth() == depth)
            break;
        if (_reader.event() == XMLStreamReader::Event::Text) {
            _wholeText.append(_reader.textUtf8());
        } else if (isChild(depth, u"Value")) {
            const QByteArrayView inner = _reader.readElementTextUtf8();
            // Reading the Value element consumes its text, which will not come by again as a Text
            // event, so it is added to the whole here.
            _wholeText.append(inner);
            const QByteArrayView value = trimmedUtf8(inner, &_trimmedText);
            _valueText.truncate(0);
            _valueText.append(value);
        }
    }
    const QByteArrayView whole = trimmedUtf8(_wholeText, &_trimmedText);
    // Trimming only removes characters, so an equal size means nothing changed and the copy is
    // spared. toByteArray() makes its own copy before the assignment, so it does no harm if the
    // view points into _wholeText itself.
    if (whole.size() != _wholeText.size())
        _wholeText = whole.toByteArray();
}

void MRTCXDocumentReader::readExtensionTags(std::initializer_list<std::pair<QByteArrayView, QByteArray *>> tags)
{
    // Extension tags are matched by local name, unlike the elements above, which are matched
    // through _names.
    readTags(tags, TagMatch::LocalName);
}
