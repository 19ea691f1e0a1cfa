#pragma once

#include "MRExchangeEventReader.h"

#include "Platform/XML/XMLStreamReader.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// One pass over the events of a KML document, gathering its placemarks as the converter reads
// them: each with its name, its time stamp and point, and the coordinate texts of its line
// geometries. Texts stay as written; making points of them is the converter's business.
//
// Names are matched as in a path expression without prefixes ("./kml/Document/Placemark"):
// in the root element's default namespace, or in none when the root declares none, so KML 2.0,
// 2.2 and files without a namespace read alike.
class MRKMLDocumentReader : private MRExchangeEventReader
{
public:
    struct Placemark
    {
        // Where the placemark stands, which decides whether it is read at all: placemarks in a
        // folder of the document ("./kml/Document/Folder/Placemark") win over those directly in
        // the document ("./kml/Document/Placemark"), which win over those anywhere else
        // (".//Placemark").
        enum class Place { DocumentFolder, Document, Elsewhere };
        Place place = Place::Elsewhere;

        QString name; // of the last "name" child; null without one
        bool hasTimeStamp = false;
        bool hasPoint = false;
        QString when;             // "./TimeStamp/when", null without one
        QString pointCoordinates; // "./Point/coordinates", null without one
        // The coordinate text of each line geometry, in document order; a geometry without a
        // "coordinates" child gives a null text.
        QStringList lineStrings;              // "./LineString"
        QStringList multiGeometryLineStrings; // "./MultiGeometry/LineString"
        QStringList collectionLineStrings;    // "./GeometryCollection/LineString"

        // The line geometries read for the placemark: its own line strings, else those of its
        // multi-geometry, else those of its geometry collection.
        const QStringList &lineGeometries() const;
    };

    explicit MRKMLDocumentReader(platform::XMLStreamReader &reader);
    // For reading elements of a document whose root declares these names.
    MRKMLDocumentReader(platform::XMLStreamReader &reader, const MRExchangeXMLNames &names);

    // Reads to the end; false when the input is not well formed (the reader holds the error).
    bool read();
    // Reads the reader's first element as a placemark, whatever its name; nothing at the end.
    std::optional<Placemark> readPlacemarkElement();
    // Reads the reader's first element as a line geometry: the text of its last "coordinates"
    // child, null without one; nothing at the end.
    std::optional<QString> readLineGeometryElement();

    // Every placemark in document order.
    QList<Placemark> placemarks;
    // "/kml/Document/name": an absolute path is matched without a namespace only, so a document
    // that declares a default namespace has none.
    QString documentName;

    // The placemarks of the first place that holds any, in document order.
    QList<Placemark> chosenPlacemarks() const;

private:
    void readDocument();
    void readFolder();
    // Placemarks at any depth below the current element.
    void readElsewhere();
    Placemark readPlacemark(Placemark::Place place);
    // The text of the last "Point/coordinates" or "TimeStamp/when" grandchild.
    QString readLastChildText(QStringView step, QString current);
    void readLineStrings(QStringList &into);
    QString readLineString();
};
