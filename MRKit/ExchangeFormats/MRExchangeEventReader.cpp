#include "MRExchangeEventReader.h"

#include "Date+GMTDateScanners.h"
#include "Scanner+GMTDateScanners.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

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
    return _reader.readToStartElement();
}

bool MRExchangeEventReader::toNextElementInside(int depth)
{
    return _reader.readNextStartElementInside(depth);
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
    QLatin1StringView prefix;
    QByteArrayView namespaceURI;
};

constexpr ExtensionNamespace ExtensionNamespaces[] = {
    {QLatin1StringView("gpxtpx"), "http://www.garmin.com/xmlschemas/TrackPointExtension/v1"},
    {QLatin1StringView("gpxtpx"), "http://www.garmin.com/xmlschemas/TrackPointExtension/v2"},
    {QLatin1StringView("tp1"), "http://www.garmin.com/xmlschemas/TrackPointExtension/v1"},
    {QLatin1StringView("tp1"), "http://www.garmin.com/xmlschemas/TrackPointExtension/v2"},
    {QLatin1StringView("gpxdata"), "http://www.cluetrust.com/XML/GPXDATA/1/0"},
};

// Whether the bytes are the prefix, a colon and the local name.
bool isPrefixed(QByteArrayView tag, QByteArrayView prefix, QByteArrayView localName)
{
    return tag.size() == prefix.size() + 1 + localName.size() && tag[prefix.size()] == ':'
           && MRExchangeXMLNames::endsWithBytes(tag.first(prefix.size()), prefix)
           && MRExchangeXMLNames::endsWithBytes(tag, localName);
}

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

bool MRExchangeEventReader::isTag(QByteArrayView tag, TagMatch match) const
{
    // The same tests as on the tag as a string, on bytes: a tag in ASCII is the same in both.
    const QByteArrayView localName = _reader.localNameUtf8();
    const QByteArrayView prefix = _reader.prefixUtf8();
    const bool qualified = prefix.isEmpty() ? localName == tag : isPrefixed(tag, prefix, localName);
    if (match == TagMatch::LocalName)
        return localName == tag;
    if (qualified || match == TagMatch::QualifiedName)
        return qualified;
    qsizetype colon = 0;
    while (colon < tag.size() && tag[colon] != ':')
        ++colon;
    if (colon == tag.size() || localName.size() != tag.size() - colon - 1 || !MRExchangeXMLNames::endsWithBytes(tag, localName))
        return false;
    const QLatin1StringView tagPrefix(tag.first(colon));
    const QByteArrayView namespaceURI = _reader.namespaceURIUtf8();
    return std::any_of(std::begin(ExtensionNamespaces), std::end(ExtensionNamespaces),
                       [&](const ExtensionNamespace &known) {
                           return known.prefix == tagPrefix && known.namespaceURI == namespaceURI;
                       });
}

void MRExchangeEventReader::readTags(std::initializer_list<std::pair<QByteArrayView, QByteArray *>> tags, TagMatch match)
{
    // A trimmed text is empty exactly when the string read is null: texts of white space only
    // are no texts.
    const int depth = _reader.depth();
    while (toNextElementInside(depth)) {
        // Most elements inside are none of the tags. However a tag matches, it ends with the
        // element's local name, after a colon or as the whole tag: that tells most at once.
        const QByteArrayView localName = _reader.localNameUtf8();
        const auto endsWithLocalName = [&](QByteArrayView tag) {
            return MRExchangeXMLNames::endsWithBytes(tag, localName)
                   && (tag.size() == localName.size() || tag[tag.size() - localName.size() - 1] == ':');
        };
        for (const auto &[tag, value] : tags) {
            if (value->isEmpty() && endsWithLocalName(tag) && isTag(tag, match)) {
                const QByteArrayView text = readTextUtf8();
                // In the memory the value kept from the point before.
                value->resize(text.size());
                if (!text.isEmpty())
                    std::memcpy(value->data(), text.data(), std::size_t(text.size()));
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

std::optional<double> MRExchangeEventReader::timeOf(QByteArrayView utf8)
{
    const auto date = GMTDateScanners::dateWithISO8601DateUtf8(utf8);
    if (!date)
        return std::nullopt;
    return date->timeIntervalSinceReferenceDate();
}
