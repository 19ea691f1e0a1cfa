/*
 * Walks the reader's events once and sorts the placemarks it meets by where they stand. read()
 * hands the children of the root to readDocument(), readPlacemark() or readElsewhere(), and
 * readDocument() passes folders on to readFolder(). These share one reader and one depth rule: a
 * method notes the depth of the element it stands on and reads until that element is used up, so
 * its caller goes on with the next sibling. chosenPlacemarks() picks from the result afterwards,
 * so it needs read() to have run.
 */
#include "MRKMLDocumentReader.h"

using platform::XMLStreamReader;

// The lists are never merged: a placemark with one LineString and a MultiGeometry of three gives
// just the one. A LineString without coordinates still adds a null text, which is enough to hide
// the other lists. The reference points into the placemark and must not outlive it.
const QStringList &MRKMLDocumentReader::Placemark::lineGeometries() const
{
    if (!lineStrings.isEmpty())
        return lineStrings;
    if (!multiGeometryLineStrings.isEmpty())
        return multiGeometryLineStrings;
    return collectionLineStrings;
}

MRKMLDocumentReader::MRKMLDocumentReader(XMLStreamReader &reader)
    : MRExchangeEventReader(reader)
{
}

MRKMLDocumentReader::MRKMLDocumentReader(XMLStreamReader &reader, const MRExchangeXMLNames &names)
    : MRExchangeEventReader(reader, names)
{
}

bool MRKMLDocumentReader::read()
{
    if (!toFirstElement())
        return !_reader.hasError();
    // Replaces the names given to the constructor with those of this root, so it has to happen
    // before the first match.
    _names = MRExchangeXMLNames(_reader);
    // Tested while the reader still stands on the root. Under a root of another name, Document
    // gets no special treatment and its placemarks count as Elsewhere.
    const bool kml = _names.matches(_reader, u"kml");
    while (toNextElementInside(0)) {
        if (kml && _names.matches(_reader, u"Document"))
            readDocument();
        else if (_names.matches(_reader, u"Placemark"))
            placemarks.append(readPlacemark(Placemark::Place::Elsewhere));
        else
            readElsewhere();
    }
    // Running on to the end of the input lets hasError() also report a fault that comes after the
    // last element read above.
    while (!_reader.atEnd())
        _reader.readNext();
    return !_reader.hasError();
}

void MRKMLDocumentReader::readDocument()
{
    const int depth = _reader.depth();
    while (toNextElementInside(depth)) {
        if (_names.matches(_reader, u"Placemark")) {
            placemarks.append(readPlacemark(Placemark::Place::Document));
        } else if (_names.matches(_reader, u"Folder")) {
            readFolder();
        } else if (_names.matches(_reader, u"name")) {
            // Asked before readText(), which moves the reader off the start tag.
            const bool withoutNamespace = _reader.namespaceURI().isEmpty();
            const QString name = readText();
            if (withoutNamespace)
                documentName = name;
        } else {
            readElsewhere();
        }
    }
}

// A folder inside a folder goes to readElsewhere(), so the placemark in
// Document/Folder/Folder/Placemark is Elsewhere, not DocumentFolder.
void MRKMLDocumentReader::readFolder()
{
    const int depth = _reader.depth();
    while (toNextElementInside(depth)) {
        if (_names.matches(_reader, u"Placemark"))
            placemarks.append(readPlacemark(Placemark::Place::DocumentFolder));
        else
            readElsewhere();
    }
}

// Looks below the current element, not at it, so callers test for Placemark first.
void MRKMLDocumentReader::readElsewhere()
{
    const int depth = _reader.depth();
    while (_reader.readNextStartElementInside(depth))
        if (_names.matches(_reader, u"Placemark"))
            placemarks.append(readPlacemark(Placemark::Place::Elsewhere));
}

std::optional<MRKMLDocumentReader::Placemark> MRKMLDocumentReader::readPlacemarkElement()
{
    if (!toFirstElement())
        return std::nullopt;
    // Unlike read(), this keeps the names given to the constructor.
    return readPlacemark(Placemark::Place::Elsewhere);
}

std::optional<QString> MRKMLDocumentReader::readLineGeometryElement()
{
    if (!toFirstElement())
        return std::nullopt;
    return readLineString();
}

MRKMLDocumentReader::Placemark MRKMLDocumentReader::readPlacemark(Placemark::Place place)
{
    Placemark placemark;
    placemark.place = place;
    const int depth = _reader.depth();
    while (toNextElementInside(depth)) {
        if (_names.matches(_reader, u"name")) {
            placemark.name = readText();
        } else if (_names.matches(_reader, u"TimeStamp")) {
            placemark.hasTimeStamp = true;
            // The earlier text goes in as the fallback: a second TimeStamp without "when" keeps
            // the first one's text. Point works the same way.
            placemark.when = readLastChildText(u"when", placemark.when);
        } else if (_names.matches(_reader, u"Point")) {
            placemark.hasPoint = true;
            placemark.pointCoordinates = readLastChildText(u"coordinates", placemark.pointCoordinates);
        } else if (_names.matches(_reader, u"LineString")) {
            placemark.lineStrings.append(readLineString());
        } else if (_names.matches(_reader, u"MultiGeometry")) {
            // Several collections in one placemark add to the same list.
            readLineStrings(placemark.multiGeometryLineStrings);
        } else if (_names.matches(_reader, u"GeometryCollection")) {
            readLineStrings(placemark.collectionLineStrings);
        } else {
            _reader.skipCurrentElement();
        }
    }
    return placemark;
}

QString MRKMLDocumentReader::readLastChildText(QStringView step, QString current)
{
    const int depth = _reader.depth();
    while (toNextElementInside(depth)) {
        if (_names.matches(_reader, step))
            current = readText();
        else
            _reader.skipCurrentElement();
    }
    return current;
}

void MRKMLDocumentReader::readLineStrings(QStringList &into)
{
    const int depth = _reader.depth();
    while (toNextElementInside(depth)) {
        if (_names.matches(_reader, u"LineString"))
            into.append(readLineString());
        else
            _reader.skipCurrentElement();
    }
}

QString MRKMLDocumentReader::readLineString()
{
    // A line's coordinates are all its points in one text.
    const WholeTexts whole(_reader);
    return readLastChildText(u"coordinates", QString());
}

QList<MRKMLDocumentReader::Placemark> MRKMLDocumentReader::chosenPlacemarks() const
{
    // The geometry collections of the document's placemarks
    // ("./kml/Document/Placemark/GeometryCollection") would come third, but they are looked for
    // only when the document holds no placemark, so they never hold one.
    for (const auto place : {Placemark::Place::DocumentFolder, Placemark::Place::Document}) {
        QList<Placemark> chosen;
        for (const auto &placemark : placemarks)
            if (placemark.place == place)
                chosen.append(placemark);
        if (!chosen.isEmpty())
            return chosen;
    }
    // Reached when neither place above holds a placemark, so the whole list is Elsewhere.
    return placemarks;
}
