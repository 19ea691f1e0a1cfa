#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// What a KML file holds, as the exchange converter and the track network import read it: plain
// values with every text as written (trimmed), so that each reader makes of them the routes,
// workouts or import routes its rules ask for. A text is null when its element is absent and
// empty when the element is there without text.

// What a "Placemark" element holds, or a "GeometryCollection" inside one read the same way.
struct KMLParsedFeature
{
    QString name;        // the last "name" child
    QString description; // the last "description" child
    // The last "gx:Track" child: the texts of its "when" and "gx:coord" children in order (the
    // children named so as written, whatever the prefix stands for), unless the parser was told
    // to pass over tracks.
    bool hasTrack = false;
    QStringList trackTimes;
    QStringList trackCoordinates;
    bool hasTimeStamp = false; // any "TimeStamp" child
    QString when;              // the last "TimeStamp/when"
    bool hasPoint = false;     // any "Point" child
    QString pointCoordinates;  // the last "Point/coordinates"
    // The text of the last "coordinates" child of each line string in document order (null for
    // a line string without one), by where the line string stands.
    QStringList lineStrings;              // "LineString"
    QStringList multiGeometryLineStrings; // "MultiGeometry/LineString"
    QStringList collectionLineStrings;    // "GeometryCollection/LineString"

    // The line geometries a placemark is read by: its own line strings, else those of its
    // multi-geometries, else those of its geometry collections.
    const QStringList &lineGeometries() const
    {
        if (!lineStrings.isEmpty())
            return lineStrings;
        if (!multiGeometryLineStrings.isEmpty())
            return multiGeometryLineStrings;
        return collectionLineStrings;
    }
};

struct KMLParsedPlacemark : KMLParsedFeature
{
    // The index in KMLParsedData::containers of the element the placemark stands in.
    qsizetype container = 0;
    // Its "GeometryCollection" children, each read as a feature of its own (below one, only
    // the line strings of the next collection count).
    QList<KMLParsedFeature> geometryCollections;
};

// An element that holds placemarks: the root, a "Document" or a "Folder" (at any depth below
// the root and each other), or any other element, which stands for every placemark at any depth
// below it.
struct KMLParsedContainer
{
    enum class Kind { Root, Document, Folder, Other };
    Kind kind = Kind::Root;
    qsizetype parent = -1; // index in KMLParsedData::containers; -1 for the root
    // Of a document or folder: the last "name", "snippet" and "description" children.
    QString name;
    QString snippet;
    QString description;
    // Indexes of its child containers and of its placemarks, in document order.
    QList<qsizetype> containers;
    QList<qsizetype> placemarks;
};

struct KMLParsedData
{
    // Whether the root element is "kml"; below any other root every container is Other.
    bool isKML = false;
    // Whether the root element declares a default namespace.
    bool hasDefaultNamespace = false;
    // The root first, then every container in the order its element starts.
    QList<KMLParsedContainer> containers;
    // Every placemark in document order (placemarks inside placemarks are none).
    QList<KMLParsedPlacemark> placemarks;
};
