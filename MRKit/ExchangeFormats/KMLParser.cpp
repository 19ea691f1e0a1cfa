/*
 * Turns a stream of XML events into flat lists of containers and placemarks that refer to each
 * other by index, in one forward pass. read() takes the names from the root, readContainer() and
 * readOther() walk down from there, and addPlacemark() has readFeature() fill in each placemark
 * found. They all move the same reader: a helper starts on an element's start tag, notes the
 * depth, and consumes that element before its caller looks for the next sibling. The two element
 * entry points use the same feature helpers but return their value and leave data alone. The
 * static functions at the end work on coordinate text only.
 */
#include "KMLParser.h"

#include <utility>

using platform::XMLStreamReader;

KMLParser::KMLParser(XMLStreamReader &reader)
    : MRExchangeEventReader(reader)
{
}

// The names given here serve the element entry points; read() replaces them with those its own
// root declares.
KMLParser::KMLParser(XMLStreamReader &reader, const MRExchangeXMLNames &names)
    : MRExchangeEventReader(reader, names)
{
}

bool KMLParser::isStep(QStringView step) const
{
    if (_names.matches(_reader, step))
        return true;
    return _unprefixedInNoNamespace && _reader.namespaceURIUtf8().isEmpty() && _reader.prefixUtf8().isEmpty()
           && MRExchangeXMLNames::isName(_reader.localNameUtf8(), step);
}

QString KMLParser::readPresentText()
{
    // Trimming can leave a null string, and null is kept to mean that the element was absent.
    const QString text = readText();
    return text.isNull() ? QString(QLatin1StringView("")) : text;
}

bool KMLParser::read()
{
    data = {};
    // Input without any element but also without an error counts as read: the result is true, and
    // data has no containers, not even a root.
    if (!toFirstElement())
        return !_reader.hasError();
    // Has to happen while the reader still stands on the root's start tag, and before the first
    // isStep(), which compares against these names.
    _names = MRExchangeXMLNames(_reader);
    for (const auto &declaration : _reader.namespaceDeclarations())
        data.hasDefaultNamespace = data.hasDefaultNamespace || (declaration.prefix.isEmpty() && !declaration.namespaceURI.isEmpty());
    // The root container takes index 0, the parent index that both calls below rely on.
    data.containers.append(KMLParsedContainer());
    data.isKML = isStep(u"kml");
    if (data.isKML)
        readContainer(0);
    else
        readOther(0);
    // Reading on past the root's end brings out errors in what follows it, so the check below
    // covers the whole input.
    while (!_reader.atEnd())
        _reader.readNext();
    if (_reader.hasError()) {
        // A tree of the document would hold nothing either.
        data = {};
        return false;
    }
    return true;
}

qsizetype KMLParser::addContainer(KMLParsedContainer::Kind kind, qsizetype parent)
{
    KMLParsedContainer container;
    container.kind = kind;
    container.parent = parent;
    // Containers are handed around by index because an append may move the list's elements, which
    // would leave a reference dangling.
    const qsizetype index = data.containers.size();
    data.containers.append(std::move(container));
    data.containers[parent].containers.append(index);
    return index;
}

void KMLParser::readContainer(qsizetype index)
{
    // Only documents and folders have texts of their own read; the root's go the way of any
    // other child.
    const bool named = data.containers.at(index).kind != KMLParsedContainer::Kind::Root;
    const int depth = _reader.depth();
    // This stops at start tags of any depth, so each branch has to consume its element whole;
    // otherwise a grandchild would be taken for a child.
    while (toNextElementInside(depth)) {
        if (isStep(u"Placemark"))
            addPlacemark(index);
        else if (isStep(u"Document"))
            readContainer(addContainer(KMLParsedContainer::Kind::Document, index));
        else if (isStep(u"Folder"))
            readContainer(addContainer(KMLParsedContainer::Kind::Folder, index));
        else if (named && isStep(u"name"))
            data.containers[index].name = readPresentText();
        else if (named && isStep(u"snippet"))
            data.containers[index].snippet = readPresentText();
        else if (named && isStep(u"description"))
            data.containers[index].description = readPresentText();
        else
            readOther(index);
    }
}

void KMLParser::readOther(qsizetype parent)
{
    qsizetype other = -1;
    const int depth = _reader.depth();
    while (_reader.readNextStartElementInside(depth)) {
        // Not skipped, unlike elsewhere: the loop then goes on into this element's children, which
        // is how placemarks at any depth are found. Folders met here make no container of their
        // own.
        if (!isStep(u"Placemark"))
            continue;
        if (other < 0)
            other = addContainer(KMLParsedContainer::Kind::Other, parent);
        addPlacemark(other);
    }
}

void KMLParser::addPlacemark(qsizetype container)
{
    KMLParsedPlacemark placemark;
    placemark.container = container;
    readFeature(placemark, &placemark.geometryCollections);
    // The size before the append is the index the placemark is about to get: with two stored, 2 is
    // noted and the third lands there.
    data.containers[container].placemarks.append(data.placemarks.size());
    data.placemarks.append(std::move(placemark));
}

std::optional<KMLParsedPlacemark> KMLParser::readPlacemarkElement()
{
    if (!toFirstElement())
        return std::nullopt;
    KMLParsedPlacemark placemark;
    readFeature(placemark, &placemark.geometryCollections);
    return placemark;
}

std::optional<QString> KMLParser::readLineStringElement()
{
    if (!toFirstElement())
        return std::nullopt;
    return readLineString();
}

void KMLParser::readFeature(KMLParsedFeature &feature, QList<KMLParsedFeature> *collections)
{
    const int depth = _reader.depth();
    while (toNextElementInside(depth)) {
        if (isStep(u"name")) {
            feature.name = readPresentText();
        } else if (isStep(u"description")) {
            feature.description = readPresentText();
        } else if (_names.matches(_reader, u"gx:Track")) {
            if (_readsTracks) {
                readTrack(feature);
            } else {
                // The presence of a track is recorded even when its contents are passed over.
                feature.hasTrack = true;
                _reader.skipCurrentElement();
            }
        } else if (isStep(u"TimeStamp")) {
            feature.hasTimeStamp = true;
            // Handing in the present value lets a later TimeStamp without a "when" keep the
            // earlier one's time.
            feature.when = readLastChildText(u"when", feature.when);
        } else if (isStep(u"Point")) {
            feature.hasPoint = true;
            // Ends with this branch, so a name or description after the point is bounded again.
            const WholeTexts whole(_reader);
            feature.pointCoordinates = readLastChildText(u"coordinates", feature.pointCoordinates);
        } else if (isStep(u"LineString")) {
            feature.lineStrings.append(readLineString());
        } else if (isStep(u"MultiGeometry")) {
            readLineStrings(feature.multiGeometryLineStrings);
        } else if (isStep(u"GeometryCollection")) {
            if (collections) {
                KMLParsedFeature collection;
                readFeature(collection, nullptr);
                // Copied out before the move below empties the collection.
                feature.collectionLineStrings.append(collection.lineStrings);
                collections->append(std::move(collection));
            } else {
                // Below a geometry collection only the line strings of the next one count: no
                // query reaches deeper, and nesting costs no stack.
                readLineStrings(feature.collectionLineStrings);
            }
        } else {
            _reader.skipCurrentElement();
        }
    }
}

void KMLParser::readTrack(KMLParsedFeature &feature)
{
    // The last track counts.
    feature.hasTrack = true;
    // Times and coordinates are gathered in separate lists, in file order. An element without text
    // still adds an empty entry, so later entries keep their positions.
    feature.trackTimes.clear();
    feature.trackCoordinates.clear();
    const int depth = _reader.depth();
    while (toNextElementInside(depth)) {
        if (MRExchangeXMLNames::isQualifiedName(_reader, u"when"))
            feature.trackTimes.append(readPresentText());
        else if (MRExchangeXMLNames::isQualifiedName(_reader, u"gx:coord"))
            feature.trackCoordinates.append(readPresentText());
        else
            _reader.skipCurrentElement();
    }
}

QString KMLParser::readLastChildText(QStringView step, QString current)
{
    const int depth = _reader.depth();
    while (toNextElementInside(depth)) {
        if (isStep(step))
            current = readPresentText();
        else
            _reader.skipCurrentElement();
    }
    return current;
}

void KMLParser::readLineStrings(QStringList &into)
{
    const int depth = _reader.depth();
    while (toNextElementInside(depth)) {
        if (isStep(u"LineString"))
            into.append(readLineString());
        else
            _reader.skipCurrentElement();
    }
}

QString KMLParser::readLineString()
{
    // A line's coordinates are all its points in one text.
    const WholeTexts whole(_reader);
    // Starting from null, a line without coordinates yields a null string, and callers collecting
    // lines still append it.
    return readLastChildText(u"coordinates", QString());
}

QString KMLParser::withoutSpaceAroundCommas(const QString &text)
{
    const QChar *characters = text.constData();
    const qsizetype size = text.size();
    const auto besideSpace = [&](qsizetype i) {
        return (i > 0 && characters[i - 1].isSpace()) || (i + 1 < size && characters[i + 1].isSpace());
    };
    // Most coordinate text has no white space beside a comma and is taken as it is: a long line
    // is not copied character by character.
    qsizetype first = 0;
    while (first < size && !(characters[first] == u',' && besideSpace(first)))
        ++first;
    if (first == size)
        return text;
    // Removing characters can only shorten the text, so its own size is enough room.
    QString result(size, Qt::Uninitialized);
    QChar *out = result.data();
    qsizetype length = 0;
    bool afterComma = false;
    for (qsizetype i = 0; i < size; ++i) {
        const QChar c = characters[i];
        if (c == u',') {
            // Blanks before a comma are already written and are taken back here; those after it
            // are never written. "1 , 2 3" becomes "1,2 3": the length drops from 7 to 5, and the
            // blank between tuples stays.
            while (length > 0 && out[length - 1].isSpace())
                --length;
            out[length++] = c;
            afterComma = true;
        } else if (!(afterComma && c.isSpace())) {
            out[length++] = c;
            afterComma = false;
        }
    }
    result.truncate(length);
    return result;
}

QList<QStringView> KMLParser::coordinatePieces(QStringView text)
{
    // The views point into the caller's text, which must outlive them. "a  b" with two blanks
    // gives "a", "" and "b".
    QList<QStringView> pieces;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i].isSpace()) {
            pieces.append(text.sliced(start, i - start));
            start = i + 1;
        }
    }
    // Always adds a last piece, so empty text gives one empty piece and a trailing blank gives an
    // empty piece at the end.
    pieces.append(text.sliced(start));
    return pieces;
}
