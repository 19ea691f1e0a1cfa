#include "MRTCXDocumentReader.h"

#include <charconv>
#include <cmath>
#include <limits>

using platform::XMLStreamReader;

namespace {

// The characters of a number at the start of the text, in the C locale whatever the process's
// locale is; a leading "+" is dropped, since from_chars takes only "-".
struct TCXNumberText
{
    explicit TCXNumberText(QStringView text)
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
    char buffer[64];
    qsizetype length = 0;
};

// "inf" and "nan" are no numbers of these formats: they read as 0 like any other text that is
// not a number, so no later step meets a value that compares false with everything.
template <typename Float>
Float tcxFloatingNumber(const QString &text)
{
    if (text.isEmpty())
        return 0;
    const TCXNumberText digits(text);
    Float value = 0;
    const auto [end, error] = std::from_chars(digits.buffer, digits.buffer + digits.length, value);
    if (error != std::errc() || !std::isfinite(value))
        return 0;
    return value;
}

double tcxDouble(const QString &text)
{
    return tcxFloatingNumber<double>(text);
}

double tcxSingle(const QString &text)
{
    return double(tcxFloatingNumber<float>(text));
}

std::int64_t tcxInteger(const QString &text)
{
    if (text.isEmpty())
        return 0;
    const TCXNumberText digits(text);
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(digits.buffer, digits.buffer + digits.length, value);
    if (error == std::errc::result_out_of_range)
        return digits.length > 0 && digits.buffer[0] == '-' ? std::numeric_limits<std::int64_t>::min()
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
    if (!MRExchangeEventReader::toFirstElement())
        return !_reader.hasError();
    _names = MRExchangeXMLNames(_reader);
    // The root itself may be the element looked for.
    do {
        if (_reader.event() == XMLStreamReader::Event::Invalid)
            return false;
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
    activity.sport = _reader.attribute(u"Sport");
    const int depth = _reader.depth();
    while (toNextElementInside(depth)) {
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
    lap.startTime = timeOf(lap.startTimeText.trimmed()).value_or(0);
    QString averageSpeed, averageRunCadence, maximumRunCadence;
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
            QString value;
            readValueElement(nullptr, &value);
            lap.averageHeartRate = tcxSingle(value);
        } else if (_names.matches(_reader, u"MaximumHeartRateBpm")) {
            QString value;
            readValueElement(nullptr, &value);
            lap.maximumHeartRate = tcxSingle(value);
        } else if (_names.matches(_reader, u"Cadence")) {
            QString whole, value;
            readValueElement(&whole, &value);
            lap.cadence = tcxSingle(whole);
            lap.cadenceValue = tcxDouble(value);
        } else if (_names.matches(_reader, u"Extensions")) {
            averageSpeed = averageRunCadence = maximumRunCadence = QString();
            readExtensionTags({{u"AvgSpeed", &averageSpeed},
                               {u"AvgRunCadence", &averageRunCadence},
                               {u"MaxRunCadence", &maximumRunCadence}});
        } else {
            _reader.skipCurrentElement();
        }
    }
    lap.averageSpeed = tcxDouble(averageSpeed);
    lap.averageRunCadence = tcxDouble(averageRunCadence);
    lap.maximumRunCadence = tcxDouble(maximumRunCadence);
    return lap;
}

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
    QString time, speed, runCadence, watts;
    const int depth = _reader.depth();
    while (toNextElementInside(depth)) {
        if (_reader.depth() != depth + 1) {
            _reader.skipCurrentElement();
            continue;
        }
        if (_names.matches(_reader, u"Time")) {
            time = readText();
        } else if (_names.matches(_reader, u"Position")) {
            readPosition(point);
        } else if (_names.matches(_reader, u"AltitudeMeters")) {
            point.altitude = tcxSingle(readText());
        } else if (_names.matches(_reader, u"DistanceMeters")) {
            point.distance = tcxDouble(readText());
        } else if (_names.matches(_reader, u"HeartRateBpm")) {
            QString whole, value;
            readValueElement(&whole, &value);
            point.heartRate = tcxInteger(value);
            point.heartRateElement = tcxInteger(whole);
        } else if (_names.matches(_reader, u"Cadence")) {
            point.cadence = tcxInteger(readText());
        } else if (_names.matches(_reader, u"Extensions")) {
            speed = runCadence = watts = QString();
            readExtensionTags({{u"Speed", &speed}, {u"RunCadence", &runCadence}, {u"Watts", &watts}});
        } else {
            _reader.skipCurrentElement();
        }
    }
    if (const auto seconds = timeOf(time)) {
        point.time = *seconds;
        point.hasDate = true;
    }
    point.timeNumber = tcxDouble(time);
    point.speed = tcxDouble(speed);
    point.runCadence = tcxInteger(runCadence);
    point.watts = tcxDouble(watts);
    point.wattsInteger = tcxInteger(watts);
    return point;
}

void MRTCXDocumentReader::readPosition(Trackpoint &point)
{
    const int depth = _reader.depth();
    while (toNextElementInside(depth)) {
        if (isChild(depth, u"LongitudeDegrees"))
            point.longitude = tcxDouble(readText());
        else if (isChild(depth, u"LatitudeDegrees"))
            point.latitude = tcxDouble(readText());
        else
            _reader.skipCurrentElement();
    }
}

void MRTCXDocumentReader::readValueElement(QString *whole, QString *value)
{
    QString text;
    const int depth = _reader.depth();
    while (!_reader.atEnd()) {
        _reader.readNext();
        if (_reader.isEndElement() && _reader.depth() == depth)
            break;
        if (_reader.event() == XMLStreamReader::Event::Text) {
            text += _reader.text();
        } else if (isChild(depth, u"Value")) {
            const QString inner = _reader.readElementText();
            text += inner;
            *value = inner.trimmed();
        }
    }
    if (whole)
        *whole = text.trimmed();
}

void MRTCXDocumentReader::readExtensionTags(const QList<QPair<QStringView, QString *>> &tags)
{
    readTags(tags, TagMatch::LocalName);
}
