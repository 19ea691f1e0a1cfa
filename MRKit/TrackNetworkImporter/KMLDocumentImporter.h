#pragma once

#include "AbstractDocumentImporter.h"
#include "KMLParsedData.h"
#include "TNImportCollection.h"

#include "Platform/XML/XMLNode.h"

#include <QList>
#include <QString>
#include <QVariantMap>

#include <optional>

// Reads KML files (extension "kml"): the line geometry of placemarks (line strings,
// multi-geometries, geometry collections and timed gx:Track elements). Each KML document element
// becomes one imported route joining the positions of all its placemarks. When the file's top
// element is a named folder, that name also becomes an imported collection holding every route of
// the file.
//
// The bytes are read in one pass over their events by the KML parser the exchange converter
// shares; the entry points that take elements of a parsed tree walk the same events. The
// importer holds no state: one shared instance serves every caller on any thread.
//
// Beyond the format's rules: a document without placemarks is passed over (the documents after
// it are still read); white space around the commas of coordinate text goes in one pass; a tuple
// whose numbers do not read, lie out of range or at (0, 0) gives no location; the times of a
// gx:Track pair with its coordinates by position, so an unreadable time drops its own point
// only; and a geometry collection read through its placemark is not read a second time.
class KMLDocumentImporter : public AbstractDocumentImporter
{
public:
    // A placemark as a placemark query found it, or a geometry collection below one.
    struct Placemark
    {
        const KMLParsedFeature *feature = nullptr;
        // For an element of "./Placemark/GeometryCollection": whether its placemark read its
        // line strings already.
        bool readByPlacemark = false;
    };

    // The one importer; its first use is expected on the main thread.
    static std::shared_ptr<KMLDocumentImporter> sharedDocumentImporter();

    // One route per document with at least two locations. The block is called once, before
    // this returns, always without error.
    void parseRoutesFromData(const QByteArray &data, const QString &identifierPrefix,
                             const std::optional<platform::Date> &creationDate, const ParseBlock &block) override;

    // Fills the route from the placemark elements: title and comment from the first that has
    // them when the route has none, the course from all of them (time order when the times
    // allow it) and the collection. True when there were at least two locations; the course is
    // left alone otherwise.
    bool updateImportRoute(const TNImportRoutePtr &route, const QList<platform::XMLNode> &placemarkNodes,
                           const TNImportCollectionPtr &collection, platform::Error *error);
    // The reader a placemark calls for: its gx:Track, nothing for a timed point, else its line
    // strings.
    std::optional<QList<platform::Location>> decodeLocationsFromPlacemarkNode(const platform::XMLNode &placemarkNode);
    std::optional<QList<platform::Location>> locationsForTrackNode(const platform::XMLNode &placemarkNode);
    // (The name is spelled as the program has always called it.)
    std::optional<QList<platform::Location>> localtionsForPolylineInNode(const platform::XMLNode &placemarkNode);
    // The locations of the "./coordinates" text of a line string; nothing when it has none or
    // the text holds fewer than six pieces.
    std::optional<QList<platform::Location>> locationsForCoordinatesNode(const platform::XMLNode &lineStringNode,
                                                                         platform::Error *error);
    // A location of "longitude,latitude[,altitude]" (or the same separated by spaces), timed at
    // the seconds since the reference date; nothing without a usable coordinate.
    std::optional<platform::Location> locationForCoordinateString(const QString &string, double time) const;
    // The older reader of timed points ("./TimeStamp/when" and "./Point/coordinates" per
    // placemark); nothing in the program calls it.
    std::optional<QList<platform::Location>> locationsForTimedNodes(const QList<platform::XMLNode> &placemarkNodes,
                                                                    platform::Error *error);
    // A collection named by the title, identified by the title's hash; nothing for a title
    // without identifier.
    TNImportCollectionPtr collectionWithTitle(const QString &title, const std::optional<platform::Date> &date,
                                              platform::Error *error) const;

    // KML is not written here: reports "NOT_YET_IMPLEMENTED" and answers nothing.
    std::optional<platform::XMLDocument> xmlDocumentWithLocations(const QList<platform::Location> &locations,
                                                                  const QString &name,
                                                                  const QVariantMap &additionalAttributes) override;

    // The same steps over values already read.
    bool updateImportRoute(TNImportRoute &route, const QList<Placemark> &placemarks,
                           const TNImportCollectionPtr &collection) const;
    std::optional<QList<platform::Location>> decodeLocations(const KMLParsedFeature &placemark) const;
    std::optional<QList<platform::Location>> locationsForTrack(const KMLParsedFeature &placemark) const;
    std::optional<QList<platform::Location>> locationsForPolyline(const KMLParsedFeature &placemark) const;
    std::optional<QList<platform::Location>> locationsForCoordinates(const QString &coordinates) const;

private:
    // The element read as a placemark, whatever its name; empty when there is none.
    static KMLParsedPlacemark readPlacemarkNode(const platform::XMLNode &node);
};
