#include "MRExchangeEventReader.h"

#include "Date+GMTDateScanners.h"
#include "Scanner+GMTDateScanners.h"

#include <algorithm>
#include <charconv>
#include <cmath>

using platform::XMLStreamReader;

MRExchangeEventReader::MRExchangeEventReader(XMLStreamReader &reader)
    : _reader(reader)
{
    _reader.setTextLimit(MaximumTextLength);
}

MRExchangeEventReader::MRExchangeEventReader(XMLStreamReader &reader, const MRExchangeXMLNames &names)
    : _reader(reader)
    , _names(names)
{
    _reader.setTextLimit(MaximumTextLength);
}

bool MRExchangeEventReader::toFirstElement()
{
    while (_reader.readNext() != XMLStreamReader::Event::StartElement)
        if (_reader.atEnd())
            return false;
    return true;
}

bool MRExchangeEventReader::toNextElementInside(int depth)
{
    while (!_reader.atEnd()) {
        _reader.readNext();
        if (_reader.isEndElement() && _reader.depth() == depth)
            return false;
        if (_reader.isStartElement())
            return true;
    }
    return false;
}

bool MRExchangeEventReader::isChild(int parentDepth, QStringView step) const
{
    return _reader.depth() == parentDepth + 1 && _names.matches(_reader, step);
}

QString MRExchangeEventReader::readText()
{
    return _reader.readElementText().trimmed();
}

QByteArrayView MRExchangeEventReader::readTextUtf8()
{
    return trimmedUtf8(_reader.readElementTextUtf8(), &_trimmed);
}

QByteArrayView MRExchangeEventReader::trimmedUtf8(QByteArrayView text, QByteArray *buffer)
{
    const auto isAsciiSpace = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    while (!text.isEmpty() && isAsciiSpace(text.front()))
        text = text.sliced(1);
    while (!text.isEmpty() && isAsciiSpace(text.back()))
        text = text.chopped(1);
    // Trimming takes white space beyond ASCII too (a no-break space); only such a text is
    // decoded.
    const auto isBeyondAscii = [](char c) { return static_cast<unsigned char>(c) >= 0x80; };
    if (!text.isEmpty() && (isBeyondAscii(text.front()) || isBeyondAscii(text.back()))) {
        *buffer = QString::fromUtf8(text).trimmed().toUtf8();
        return *buffer;
    }
    return text;
}

bool MRExchangeEventReader::isTag(QStringView tag, TagMatch match) const
{
    switch (match) {
    case TagMatch::LocalName:
        return MRExchangeXMLNames::isName(_reader.localNameUtf8(), tag);
    case TagMatch::ExtensionName:
        return isExtensionTag(tag);
    case TagMatch::QualifiedName:
        break;
    }
    return MRExchangeXMLNames::isQualifiedName(_reader, tag);
}

namespace {

// The namespaces the usual prefixes of GPX extensions stand for. Programs bind them to prefixes
// of their own ("ns3" for the Garmin track point extension in web exports).
struct ExtensionNamespace
{
    QStringView prefix;
    QByteArrayView namespaceURI;
};

constexpr ExtensionNamespace ExtensionNamespaces[] = {
    {u"gpxtpx", "http://www.garmin.com/xmlschemas/TrackPointExtension/v1"},
    {u"gpxtpx", "http://www.garmin.com/xmlschemas/TrackPointExtension/v2"},
    {u"tp1", "http://www.garmin.com/xmlschemas/TrackPointExtension/v1"},
    {u"tp1", "http://www.garmin.com/xmlschemas/TrackPointExtension/v2"},
    {u"gpxdata", "http://www.cluetrust.com/XML/GPXDATA/1/0"},
};

} // namespace

bool MRExchangeEventReader::isExtensionTag(QStringView tag) const
{
    // The literal prefix too: files that use it without declaring it still read.
    return MRExchangeXMLNames::isQualifiedName(_reader, tag) || isInExtensionNamespace(tag);
}

bool MRExchangeEventReader::isInExtensionNamespace(QStringView tag) const
{
    const qsizetype colon = tag.indexOf(u':');
    if (colon < 0 || !MRExchangeXMLNames::isName(_reader.localNameUtf8(), tag.sliced(colon + 1)))
        return false;
    const QStringView prefix = tag.first(colon);
    const QByteArrayView namespaceURI = _reader.namespaceURIUtf8();
    return std::any_of(std::begin(ExtensionNamespaces), std::end(ExtensionNamespaces),
                       [&](const ExtensionNamespace &known) {
                           return known.prefix == prefix && known.namespaceURI == namespaceURI;
                       });
}

void MRExchangeEventReader::readTags(const QList<QPair<QStringView, QString *>> &tags, TagMatch match)
{
    const int depth = _reader.depth();
    while (toNextElementInside(depth)) {
        for (const auto &[tag, value] : tags) {
            if (value->isNull() && isTag(tag, match)) {
                *value = readText();
                break;
            }
        }
    }
}

void MRExchangeEventReader::readTags(std::initializer_list<std::pair<QStringView, QByteArray *>> tags, TagMatch match)
{
    // A trimmed text is empty exactly when the string read is null: texts of white space only
    // are no texts.
    const int depth = _reader.depth();
    while (toNextElementInside(depth)) {
        for (const auto &[tag, value] : tags) {
            if (value->isEmpty() && isTag(tag, match)) {
                const QByteArrayView text = readTextUtf8();
                value->resize(0);
                value->append(text);
                break;
            }
        }
    }
}

std::optional<double> MRExchangeEventReader::timeOf(const QString &text)
{
    // An empty text reads as no date either way; checking it spares the scanner.
    if (text.isEmpty())
        return std::nullopt;
    const auto date = GMTDateScanners::dateWithISO8601DateString(text);
    if (!date)
        return std::nullopt;
    return date->timeIntervalSinceReferenceDate();
}

namespace {

// The value of the digits at the position; -1 when one of them is not a digit.
qint64 digitsAt(QByteArrayView text, qsizetype at, qsizetype count)
{
    qint64 value = 0;
    for (qsizetype i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return -1;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

// Seconds since 1970 of a time as devices write every point's: "yyyy-MM-ddTHH:mm:ss", an
// optional fraction, then "Z" or an offset "+HH:mm" / "-HH:mm". The date scanner reads such a
// text the same way (years kept within 1970 to 2099, months and days within their ranges,
// whole seconds through the calendar, the offset taken off and the fraction added); any other
// text is left to it.
std::optional<double> utcTimeSince1970(QByteArrayView text)
{
    if (text.size() < 20 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' || text[16] != ':')
        return std::nullopt;
    const qint64 year = digitsAt(text, 0, 4), month = digitsAt(text, 5, 2), day = digitsAt(text, 8, 2);
    const qint64 hour = digitsAt(text, 11, 2), minute = digitsAt(text, 14, 2);
    if (year < 0 || month < 0 || day < 0 || hour < 0 || minute < 0 || digitsAt(text, 17, 2) < 0)
        return std::nullopt;
    qint64 offset = 0;
    qsizetype zoneLength = 1;
    if (text.back() != 'Z') {
        zoneLength = 6;
        const QByteArrayView zone = text.last(std::min<qsizetype>(zoneLength, text.size()));
        if (text.size() < 25 || (zone[0] != '+' && zone[0] != '-') || zone[3] != ':')
            return std::nullopt;
        const qint64 zoneHours = digitsAt(zone, 1, 2), zoneMinutes = digitsAt(zone, 4, 2);
        if (zoneHours < 0 || zoneMinutes < 0)
            return std::nullopt;
        offset = (zone[0] == '-' ? -1 : 1) * (zoneHours * 3600 + zoneMinutes * 60);
    }
    const QByteArrayView secondText = text.sliced(17, text.size() - 17 - zoneLength);
    if (secondText.size() > 2
        && (secondText[2] != '.' || secondText.size() == 3 || digitsAt(secondText, 3, secondText.size() - 3) < 0))
        return std::nullopt;
    double second = 0;
    if (std::from_chars(secondText.data(), secondText.data() + secondText.size(), second).ec != std::errc())
        return std::nullopt;
    const double wholeSecond = std::round(second);
    const qint64 seconds = GMTDateScanners::secondsFromUTCFields(std::clamp<qint64>(year, 1970, 2099),
                                                                 std::clamp<qint64>(month, 1, 12),
                                                                 std::clamp<qint64>(day, 1, 31), hour, minute,
                                                                 qint64(wholeSecond))
                           - offset;
    return double(seconds) + (second - wholeSecond);
}

} // namespace

std::optional<double> MRExchangeEventReader::timeOf(QByteArrayView utf8)
{
    if (utf8.isEmpty())
        return std::nullopt;
    if (const auto since1970 = utcTimeSince1970(utf8)) {
        if (*since1970 < 0)
            return std::nullopt;
        return platform::Date::fromTimeIntervalSince1970(*since1970).timeIntervalSinceReferenceDate();
    }
    return timeOf(QString::fromUtf8(utf8));
}
