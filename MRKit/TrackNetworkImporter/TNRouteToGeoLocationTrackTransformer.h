#pragma once

#include "GeoLocationTrack.h"

#include "Platform/Foundation/Object.h"

#include <QColor>
#include <QVariantMap>

#include <memory>
#include <optional>

class TNImportRoute;
class TNRoute;

// Carries a route's attributes beside a location track: the flat dictionary of texts in which
// the plain GPX reader and writer keep a route's extra values ("identifier", "toponym",
// "flagged", "comment", "encodedColor", "encodedRoutingType", "encodedActivityType", and on
// reading also "name" and "date"), and the application of such a dictionary to a stored route,
// an import route or a location track. Stateless: one shared transformer serves every queue; a
// stored route is changed only on its store's queue.
class TNRouteToGeoLocationTrackTransformer : public platform::Object
{
public:
    static std::shared_ptr<TNRouteToGeoLocationTrackTransformer> sharedTransformer();

    // The route's entries, each only when it has the value; nothing when no entry results.
    std::optional<QVariantMap> attributesForFoute(const TNRoute &route) const;
    std::optional<QVariantMap> attributesForFoute(const TNImportRoute &route) const;

    // Toponym, comment and colour follow the dictionary (a missing entry clears them); a
    // "flagged" entry flags unless its text says no ("false", "no", "0"); activities, sport,
    // title, creation date and identifier change only where the dictionary has them. An empty
    // dictionary changes nothing.
    void setAttributes(const QVariantMap &attributes, TNRoute &route) const;
    void setAttributes(const QVariantMap &attributes, TNImportRoute &route) const;
    // Every entry becomes a track property, the encoded ones decoded beside their text; the
    // property "locations" never stays.
    void setAttributes(const QVariantMap &attributes, GeoLocationTrack &track) const;

    // The route's course, title and creation date from the track; a track without locations
    // clears the course and title and leaves the date.
    void setAttributesFromTrack(const GeoLocationTrack *track, TNRoute &route) const;
    void setAttributesFromTrack(const GeoLocationTrack *track, TNImportRoute &route) const;

    QColor mappedLabelColorForColor(const QColor &color) const;
};
