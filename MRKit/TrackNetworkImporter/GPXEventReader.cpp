#include "GPXEventReader.h"

#include "Date+GMTDateScanners.h"

#include "Platform/Foundation/Scanner.h"
#include "Platform/XML/XMLElement.h"
#include "Platform/XML/XMLStreamReader.h"

#include <cmath>

using platform::XMLStreamReader;

namespace GPXEventReaderFile {

// The prefix the readers' extension queries use.
constexpr QByteArrayView ExtensionPrefix = "mrv";

bool isAsciiSpace(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

bool isBeyondAscii(char c)
{
    return static_cast<unsigned char>(c) >= 0x80;
}

} // namespace GPXEventReaderFile


GPXEventReader::GPXEventReader(XMLStreamReader &reader)
    : _reader(reader)
{
    _reader.setTextLimit(MaximumTextLength);
}

std::optional<double> GPXEventReader::numberOfText(QByteArrayView text)
{
    bool ok = false;
    const double value = platform::Scanner::doubleValueOfUtf8(text, &ok);
    // Infinities are no numbers a GPX file can mean (XML Schema decimals have none).
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

GPXEventReader::Namespaces GPXEventReader::namespacesOfDocumentOf(const platform::XMLNode &node)
{
    const platform::XMLElement root = node.rootElement();
    Namespaces namespaces;
    const QHash<QString, QString> declared = root.namespaces();
    for (auto it = declared.cbegin(); it != declared.cend(); ++it) {
        if (it.key().isEmpty()) {
            namespaces.defaultURI = it.value().toUtf8();
        } else if (it.key().toUtf8() == GPXEventReaderFile::ExtensionPrefix) {
            namespaces.extensionURI = it.value().toUtf8();
            namespaces.declaresExtension = true;
        }
    }
    return namespaces;
}

bool GPXEventReader::toFirstElement()
{
    return _reader.readToStartElement();
}

bool GPXEventReader::toNextChild(int depth)
{
    return _reader.readNextStartElementInside(depth);
}

bool GPXEventReader::isStep(QByteArrayView localName) const
{
    if (_reader.localNameUtf8() != localName)
        return false;
    const QByteArrayView namespaceURI = _reader.namespaceURIUtf8();
    // In no namespace (and written without a prefix: an undeclared prefix stays part of the
    // name), or in the root's default namespace under any prefix.
    if (namespaceURI.isEmpty())
        return _reader.prefixUtf8().isEmpty();
    return namespaceURI == QByteArrayView(_namespaces.defaultURI);
}

bool GPXEventReader::isExtension() const
{
    return _namespaces.declaresExtension && !_reader.namespaceURIUtf8().isEmpty()
           && _reader.namespaceURIUtf8() == QByteArrayView(_namespaces.extensionURI);
}

QByteArrayView GPXEventReader::readTextUtf8()
{
    QByteArrayView text = _reader.readElementTextUtf8();
    while (!text.isEmpty() && GPXEventReaderFile::isAsciiSpace(text.front()))
        text = text.sliced(1);
    while (!text.isEmpty() && GPXEventReaderFile::isAsciiSpace(text.back()))
        text = text.chopped(1);
    // Trimming takes white space beyond ASCII too (a no-break space); only such a text is
    // decoded for it.
    if (!text.isEmpty() && (GPXEventReaderFile::isBeyondAscii(text.front()) || GPXEventReaderFile::isBeyondAscii(text.back()))) {
        _trimmed = QString::fromUtf8(text).trimmed().toUtf8();
        return _trimmed;
    }
    return text;
}

QString GPXEventReader::readText()
{
    const QString text = QString::fromUtf8(readTextUtf8());
    // An element without text is present: its text is empty, not missing.
    return text.isNull() ? QString(QLatin1String("")) : text;
}

bool GPXEventReader::readPosition(Position &position, bool withTexts, Point *point)
{
    bool sawTime = false;
    QByteArray attribute;
    if (_reader.attributeUtf8("lat", &attribute))
        position.latitude = numberOfText(attribute);
    attribute.clear();
    if (_reader.attributeUtf8("lon", &attribute))
        position.longitude = numberOfText(attribute);
    const int depth = _reader.depth();
    while (toNextChild(depth)) {
        if (isStep("ele")) {
            // A text without a number reads as 0, as the platform reads numbers.
            position.elevation = numberOfText(_reader.readElementTextUtf8()).value_or(0.0);
        } else if (isStep("time")) {
            position.time = GMTDateScanners::dateWithISO8601DateUtf8(readTextUtf8());
            sawTime = true;
        } else if (withTexts && isStep("name")) {
            point->name = readText();
        } else if (withTexts && isStep("desc")) {
            point->description = readText();
        } else if (withTexts && isStep("extensions")) {
            readExtensions(*point);
        } else {
            _reader.skipCurrentElement();
        }
    }
    return sawTime;
}

void GPXEventReader::readExtensions(Point &point)
{
    point.lastExtensions.clear();
    const int depth = _reader.depth();
    while (toNextChild(depth)) {
        if (isExtension()) {
            const QString key = QString::fromUtf8(_reader.localNameUtf8());
            const QString text = readText();
            point.extensions.insert(key, text);
            point.lastExtensions.insert(key, text);
        } else {
            _reader.skipCurrentElement();
        }
    }
}

void GPXEventReader::readCollections(Metadata &metadata)
{
    metadata.hasCollections = true;
    metadata.collections.clear();
    const int depth = _reader.depth();
    while (toNextChild(depth)) {
        if (!isExtension() || _reader.localNameUtf8() != "collection") {
            _reader.skipCurrentElement();
            continue;
        }
        Collection collection;
        const int collectionDepth = _reader.depth();
        while (toNextChild(collectionDepth)) {
            if (isExtension()) {
                const QString key = QString::fromUtf8(_reader.localNameUtf8());
                collection.values.insert(key, readText());
            } else {
                _reader.skipCurrentElement();
            }
        }
        metadata.collections << collection;
    }
}

void GPXEventReader::readMetadata(Metadata &metadata)
{
    metadata.present = true;
    const int depth = _reader.depth();
    while (toNextChild(depth)) {
        if (isStep("name")) {
            metadata.name = readText();
        } else if (isStep("desc")) {
            metadata.description = readText();
        } else if (isStep("time")) {
            metadata.time = GMTDateScanners::dateWithISO8601DateUtf8(readTextUtf8());
        } else if (isStep("extensions")) {
            const int extensionsDepth = _reader.depth();
            while (toNextChild(extensionsDepth)) {
                if (!isExtension())
                    _reader.skipCurrentElement();
                else if (_reader.localNameUtf8() == "collections")
                    readCollections(metadata);
                else
                    metadata.extensions.insert(QString::fromUtf8(_reader.localNameUtf8()), readText());
            }
        } else {
            _reader.skipCurrentElement();
        }
    }
}

void GPXEventReader::readTrack(Track &track, bool route, std::optional<platform::Date> *firstSegmentPointTime)
{
    const int depth = _reader.depth();
    while (toNextChild(depth)) {
        if (isStep("name")) {
            track.name = readText();
        } else if (isStep("desc")) {
            track.description = readText();
        } else if (route && isStep("rtept")) {
            Point point;
            readPosition(point.position, true, &point);
            track.positions << point.position;
            track.routePoints << point;
        } else if (!route && isStep("trkseg")) {
            const int segmentDepth = _reader.depth();
            bool first = true;
            while (toNextChild(segmentDepth)) {
                if (!isStep("trkpt")) {
                    _reader.skipCurrentElement();
                    continue;
                }
                Position position;
                const bool sawTime = readPosition(position, false, nullptr);
                // The first point's "time", when it has one, is the latest match of the
                // document's query for the time of a segment's first point.
                if (first && firstSegmentPointTime && sawTime)
                    *firstSegmentPointTime = position.time;
                first = false;
                track.positions << position;
            }
        } else {
            _reader.skipCurrentElement();
        }
    }
}

GPXEventReader::Point GPXEventReader::readPointElement(const Namespaces &namespaces)
{
    _namespaces = namespaces;
    Point point;
    if (toFirstElement())
        readPosition(point.position, true, &point);
    return point;
}

QList<GPXEventReader::Collection> GPXEventReader::readCollectionsElement(const Namespaces &namespaces)
{
    _namespaces = namespaces;
    Metadata metadata;
    if (toFirstElement())
        readCollections(metadata);
    return metadata.collections;
}

GPXEventReader::Document GPXEventReader::readDocument()
{
    Document document;
    if (!toFirstElement()) {
        document.error = _reader.error();
        return document;
    }
    for (const XMLStreamReader::NamespaceDeclaration &declaration : _reader.namespaceDeclarations()) {
        if (declaration.prefix.isEmpty()) {
            _namespaces.defaultURI = declaration.namespaceURI.toUtf8();
        } else if (declaration.prefix.toUtf8() == GPXEventReaderFile::ExtensionPrefix) {
            _namespaces.extensionURI = declaration.namespaceURI.toUtf8();
            _namespaces.declaresExtension = true;
        }
    }
    document.namespaces = _namespaces;
    if (isStep("gpx")) {
        document.isGPX = true;
        const int depth = _reader.depth();
        while (toNextChild(depth)) {
            if (isStep("time")) {
                document.time = GMTDateScanners::dateWithISO8601DateUtf8(readTextUtf8());
            } else if (isStep("metadata")) {
                document.metadata = Metadata();
                readMetadata(document.metadata);
            } else if (isStep("trk")) {
                Track track;
                readTrack(track, false, &document.firstSegmentPointTime);
                document.tracks << track;
            } else if (isStep("rte")) {
                Track route;
                readTrack(route, true, nullptr);
                document.routes << route;
            } else if (isStep("wpt")) {
                Point point;
                readPosition(point.position, true, &point);
                document.wayPoints << point;
            } else {
                _reader.skipCurrentElement();
            }
        }
    }
    // A document is read whole or not at all: a fault after the last point makes it no XML.
    while (!_reader.atEnd())
        _reader.readNext();
    if (_reader.hasError()) {
        const platform::Error error = _reader.error();
        document = Document();
        document.error = error;
    }
    return document;
}
