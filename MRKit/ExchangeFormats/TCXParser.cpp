/*
 * Walks the reader's events once, forward, and fills the value structs as the elements pass.
 * readDocument looks for activities and courses at any depth; their read methods hand laps,
 * tracks, points and positions further down. Such a method is entered on the start element, takes
 * the attributes before it moves on, notes the depth and sorts the children by name. Texts become
 * numbers through tcxNumber, tcxDouble or tcxInteger. The byte buffers among the members are
 * shared by the calls, so a text must be converted or copied before the next call refills them.
 */
#include "TCXParser.h"

#include "Platform/Foundation/Scanner.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>

using platform::XMLStreamReader;

namespace {

// The characters of a number at the start of the text, in the C locale whatever the process's
// locale is; a leading "+" is dropped, since from_chars takes only "-". Read from UTF-8, the
// characters are the bytes up to the first beyond ASCII.
struct TCXNumberText
{
    explicit TCXNumberText(QStringView text) { readCharacters(text); }
    // Nothing is copied when the text is plain ASCII: first points into the caller's bytes, which
    // must outlive this object. For "  +12 bpm" the spaces and the plus are stepped over, first
    // stands on the 1 and length is 6.
    explicit TCXNumberText(QByteArrayView text)
    {
        qsizetype i = 0;
        while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r')))
            ++i;
        // A no-break space, for instance, is two bytes beyond ASCII in UTF-8; once decoded,
        // isSpace recognizes and skips it.
        if (i < text.size() && static_cast<unsigned char>(text[i]) >= 0x80) {
            // White space beyond ASCII, or no number: the characters decide.
            readCharacters(QString::fromUtf8(text));
            return;
        }
        if (i < text.size() && text[i] == '+')
            ++i;
        first = text.data() + i;
        while (i < text.size() && length < qsizetype(sizeof buffer) && static_cast<unsigned char>(text[i]) < 0x80) {
            ++i;
            ++length;
        }
    }

    char buffer[64];
    qsizetype length = 0;
    // Points into this object itself when the buffer was used, so a copied object would still
    // refer to the buffer of its source.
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

// A number of the format: Scanner reads the leading number as the XML layer reads numbers;
// "inf" and "nan" are no numbers of these formats, so no later step meets a value that
// compares false with everything.
std::optional<double> tcxNumber(QByteArrayView text)
{
    if (text.isEmpty())
        return std::nullopt;
    bool ok = false;
    const double value = platform::Scanner::doubleValueOfUtf8(text, &ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

double tcxDouble(QByteArrayView text)
{
    return tcxNumber(text).value_or(0);
}

// The type of the view picks the matching TCXNumberText constructor. What follows the leading
// digits is ignored: "150.7" gives 150, while "abc" gives 0.
template <typename Text>
std::int64_t tcxInteger(Text text)
{
    if (text.isEmpty())
        return 0;
    const TCXNumberText digits(text);
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(digits.first, digits.first + digits.length, value);
    // from_chars leaves value untouched on overflow, so the sign picks the bound:
    // "-99999999999999999999" gives the smallest 64-bit integer, the same digits without the minus
    // the largest.
    if (error == std::errc::result_out_of_range)
        return digits.length > 0 && digits.first[0] == '-' ? std::numeric_limits<std::int64_t>::min()
                                                           : std::numeric_limits<std::int64_t>::max();
    return error == std::errc() ? value : 0;
}

} // namespace

TCXParser::TCXParser(XMLStreamReader &reader)
    : MRExchangeEventReader(reader)
{
}

TCXParser::TCXParser(XMLStreamReader &reader, const MRExchangeXMLNames &names)
    : MRExchangeEventReader(reader, names)
{
}

bool TCXParser::readDocument(TCXDocument &document)
{
    // Input without an element is no failure while the reader reports no error; hadElement is what
    // tells the caller that nothing was there.
    if (!MRExchangeEventReader::toFirstElement())
        return !_reader.hasError();
    document.hadElement = true;
    _names = MRExchangeXMLNames(_reader);
    const int rootDepth = _reader.depth();
    const bool schemaRoot = _names.matches(_reader, u"TrainingCenterDatabase");
    // What the child of the root holding the element read now is: activities and courses
    // stand in a list of their own kind in the schema.
    enum class List { None, Activities, Courses } list = List::None;
    // The root itself may be the element looked for.
    do {
        // Invalid is not EndDocument, so the loop condition lets an error through to this test.
        if (_reader.event() == XMLStreamReader::Event::Invalid)
            return false;
        // In a do loop, continue goes to the condition, so the reader still advances.
        if (!_reader.isStartElement())
            continue;
        const int depth = _reader.depth();
        // Set anew at each child of the root and kept while its descendants are read. With the
        // root at depth 1, Activities at depth 2 sets the list and an Activity at depth 3 is at
        // its schema path; one directly under the root, or deeper, is not.
        if (depth == rootDepth + 1) {
            list = !schemaRoot                                 ? List::None
                   : _names.matches(_reader, u"Activities") ? List::Activities
                   : _names.matches(_reader, u"Courses")    ? List::Courses
                                                               : List::None;
        }
        const bool inList = depth == rootDepth + 2;
        if (_names.matches(_reader, u"Activity")) {
            document.activities.append(readActivity());
            document.activities.last().atSchemaPath = inList && list == List::Activities;
        } else if (_names.matches(_reader, u"Course")) {
            document.courses.append(readCourse());
            document.courses.last().atSchemaPath = inList && list == List::Courses;
        }
    } while (_reader.readNext() != XMLStreamReader::Event::EndDocument);
    return true;
}

bool TCXParser::toFirstElement()
{
    return MRExchangeEventReader::toFirstElement();
}

bool TCXParser::isElement(QStringView step) const
{
    return _names.matches(_reader, step);
}

TCXActivity TCXParser::readActivity()
{
    TCXActivity activity;
    activity.sport = _reader.attribute(u"Sport");
    const int depth = _reader.depth();
    while (toNextElementInside(depth)) {
        // Direct children alone count, so a Name or Notes further down cannot replace the
        // activity's own.
        if (_reader.depth() != depth + 1) {
            _reader.skipCurrentElement();
            continue;
        }
        if (_names.matches(_reader, u"Lap")) {
            activity.laps.append(readLap());
        } else if (_names.matches(_reader, u"Track")) {
            // readTrack appends, so a separate list is needed to find this track's first point. A
            // track without points leaves the earlier result: tracks of 3, 2 and 0 points give the
            // first point of the second.
            QList<TCXTrackpoint> points;
            readTrack(points);
            if (!points.isEmpty())
                activity.trackFirstPoint = points.first();
        } else if (_names.matches(_reader, u"Id")) {
            // Assigning makes the optional present even when the text is empty, which keeps an
            // empty element distinct from an absent one.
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
            // The attribute belongs to the start element, so it is taken before the skip.
            activity.moodIndex = _reader.attribute(u"id");
            _reader.skipCurrentElement();
        } else if (_names.matches(_reader, u"WeatherCondition")) {
            activity.weatherConditionIndex = _reader.attribute(u"id");
            _reader.skipCurrentElement();
        } else if (_names.matches(_reader, u"TemperatureCelsius")) {
            // tcxDouble instead of tcxNumber, so that an element with an unreadable text still
            // counts as present.
            activity.temperatureCelsius = tcxDouble(readTextUtf8());
        } else {
            _reader.skipCurrentElement();
        }
    }
    return activity;
}

TCXCourse TCXParser::readCourse()
{
    TCXCourse course;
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

TCXLap TCXParser::readLap()
{
    TCXLap lap;
    lap.startTimeText = _reader.attribute(u"StartTime");
    // Trimmed for parsing alone; startTimeText stays as written, so a start that is no date can be
    // told from a missing one.
    lap.startTime = timeOf(lap.startTimeText.trimmed());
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
            lap.totalTimeSeconds = tcxDouble(readTextUtf8());
        } else if (_names.matches(_reader, u"DistanceMeters")) {
            lap.distanceMeters = tcxDouble(readTextUtf8());
        } else if (_names.matches(_reader, u"Intensity")) {
            lap.intensity = readText();
        } else if (_names.matches(_reader, u"MaximumSpeed")) {
            lap.maximumSpeed = tcxDouble(readTextUtf8());
        } else if (_names.matches(_reader, u"Calories")) {
            lap.calories = tcxDouble(readTextUtf8());
        } else if (_names.matches(_reader, u"AverageHeartRateBpm")) {
            readValueElement();
            lap.averageHeartRate = tcxDouble(QByteArrayView(_valueText));
        } else if (_names.matches(_reader, u"MaximumHeartRateBpm")) {
            readValueElement();
            lap.maximumHeartRate = tcxDouble(QByteArrayView(_valueText));
        } else if (_names.matches(_reader, u"Cadence")) {
            readValueElement();
            // A plain text of 85 gives cadence 85 and cadenceValue 0; 85 inside a Value child
            // gives 85 for both.
            lap.cadence = tcxDouble(QByteArrayView(_wholeText));
            lap.cadenceValue = tcxDouble(QByteArrayView(_valueText));
        } else if (_names.matches(_reader, u"Extensions")) {
            // A further Extensions element replaces the earlier one as a whole: if the first has
            // an AvgSpeed and the second has none, averageSpeed ends as 0.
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

// Appends without clearing, so the caller decides whether tracks are joined, as in a lap or
// course, or kept apart, as in an activity.
void TCXParser::readTrack(QList<TCXTrackpoint> &trackpoints)
{
    const int depth = _reader.depth();
    while (toNextElementInside(depth)) {
        if (isChild(depth, u"Trackpoint"))
            trackpoints.append(readTrackpoint());
        else
            _reader.skipCurrentElement();
    }
}

TCXTrackpoint TCXParser::readTrackpoint()
{
    TCXTrackpoint point;
    // Numbers are read as they come, before the reader moves on.
    QByteArray &time = _timeText;
    // These name member buffers that still hold the texts of the point before. Without the
    // truncation below, a point lacking Time or Extensions would take over its predecessor's
    // values.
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
            // Copied because the text is needed after the loop, when the reader has moved on;
            // truncating first lets the last of several Time elements win.
            time.truncate(0);
            time.append(text);
        } else if (_names.matches(_reader, u"Position")) {
            readPosition(point);
        } else if (_names.matches(_reader, u"AltitudeMeters")) {
            point.altitude = tcxNumber(readTextUtf8());
        } else if (_names.matches(_reader, u"DistanceMeters")) {
            point.distance = tcxNumber(readTextUtf8());
        } else if (_names.matches(_reader, u"HeartRateBpm")) {
            readValueElement();
            // With 142 written directly in the element, heartRate is 0 and heartRateElement 142;
            // inside a Value child, both are 142.
            point.heartRate = tcxInteger(QByteArrayView(_valueText));
            point.heartRateElement = tcxInteger(QByteArrayView(_wholeText));
        } else if (_names.matches(_reader, u"Cadence")) {
            point.cadence = tcxInteger(readTextUtf8());
        } else if (_names.matches(_reader, u"Speed")) {
            point.speedElement = tcxNumber(readTextUtf8());
        } else if (_names.matches(_reader, u"Extensions")) {
            for (QByteArray *text : {&speed, &runCadence, &watts})
                text->truncate(0);
            readExtensionTags({{"Speed", &speed}, {"RunCadence", &runCadence}, {"Watts", &watts}});
        } else {
            _reader.skipCurrentElement();
        }
    }
    point.time = timeOf(QByteArrayView(time));
    point.timeNumber = tcxDouble(QByteArrayView(time));
    point.speed = tcxNumber(QByteArrayView(speed));
    point.runCadence = tcxInteger(QByteArrayView(runCadence));
    point.watts = tcxNumber(QByteArrayView(watts));
    // One text, two readings: "250.6" gives watts 250.6 and wattsInteger 250; without a number,
    // watts is empty and wattsInteger 0.
    point.wattsInteger = tcxInteger(QByteArrayView(watts));
    return point;
}

// The coordinates are set independently, so a point may end up with just one of them. A second
// Position that lacks one leaves the value from the first.
void TCXParser::readPosition(TCXTrackpoint &point)
{
    const int depth = _reader.depth();
    while (toNextElementInside(depth)) {
        if (isChild(depth, u"LongitudeDegrees"))
            point.longitude = tcxNumber(readTextUtf8());
        else if (isChild(depth, u"LatitudeDegrees"))
            point.latitude = tcxNumber(readTextUtf8());
        else
            _reader.skipCurrentElement();
    }
}

void TCXParser::readValueElement()
{
    _wholeText.truncate(0);
    _valueText.truncate(0);
    const int depth = _reader.depth();
    // Steps event by event instead of from element to element, because the text around the
    // children is needed too.
    while (!_reader.atEnd()) {
        _reader.readNext();
        if (_reader.isEndElement() && _reader.depth() == depth)
            break;
        if (_reader.event() == XMLStreamReader::Event::Text) {
            _wholeText.append(_reader.textUtf8());
        } else if (isChild(depth, u"Value")) {
            // This consumes the child together with its text, so the text has to be added to
            // _wholeText by hand. Two Value children of 120 and 130 with nothing between them give
            // _wholeText 120130 and _valueText 130.
            const QByteArrayView inner = _reader.readElementTextUtf8();
            _wholeText.append(inner);
            const QByteArrayView value = trimmedUtf8(inner, &_trimmedText);
            _valueText.truncate(0);
            _valueText.append(value);
        }
    }
    const QByteArrayView whole = trimmedUtf8(_wholeText, &_trimmedText);
    // An equal size means nothing was trimmed, and the copy is spared. Otherwise toByteArray makes
    // it before the assignment replaces bytes the view may point to.
    if (whole.size() != _wholeText.size())
        _wholeText = whole.toByteArray();
}

// The values land in the caller's arrays; both callers empty them first, so a tag that is not
// found reads as no value or 0.
void TCXParser::readExtensionTags(std::initializer_list<std::pair<QByteArrayView, QByteArray *>> tags)
{
    readTags(tags, TagMatch::LocalName);
}
