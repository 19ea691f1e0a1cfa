#pragma once

#include "TNAbstractImportItem.h"
#include "TNImportCollection.h"
#include "TNImportLandmark.h"
#include "TNTransitLocation.h"

#include "Platform/Location/Location.h"

#include <QColor>
#include <QList>
#include <QVariant>

#include <memory>
#include <optional>

class GeoLocationTrack;
class TNRoute;

// The import item of one route: its course, via points, the landmarks it uses as way points, the
// user collections holding it and its attributes, with the track as read from a file. Importers
// fill one per track or route they read; the own GPX dialect writes stored routes through it and
// reads files into it; the import coordinator turns it into a stored route; the cloud
// synchronisation archives routes through it.
//
// The lists keep absent apart from empty: a route converted from the store without way points
// has none at all, not an empty list.
class TNImportRoute : public TNAbstractImportItem
{
public:
    // Through setDefaultValues: activities 0, everything else absent.
    TNImportRoute();

    static std::shared_ptr<TNImportRoute> importRouteWithRoute(TNRoute *route);

    void setDefaultValues();

    QString toponym() const { return _toponym; }
    void setToponym(const QString &toponym) { _toponym = toponym; }
    // An invalid colour when absent.
    QColor color() const { return _color; }
    void setColor(const QColor &color) { _color = color; }
    // Numbers and flags, or absent.
    QVariant qualifiedForActivities() const { return _qualifiedForActivities; }
    void setQualifiedForActivities(const QVariant &activities) { _qualifiedForActivities = activities; }
    QVariant activityType() const { return _activityType; }
    void setActivityType(const QVariant &activityType) { _activityType = activityType; }
    QVariant roundTrip() const { return _roundTrip; }
    void setRoundTrip(const QVariant &roundTrip) { _roundTrip = roundTrip; }
    QVariant outAndBackTrip() const { return _outAndBackTrip; }
    void setOutAndBackTrip(const QVariant &outAndBackTrip) { _outAndBackTrip = outAndBackTrip; }
    QVariant flagged() const { return _flagged; }
    void setFlagged(const QVariant &flagged) { _flagged = flagged; }
    QVariant rating() const { return _rating; }
    void setRating(const QVariant &rating) { _rating = rating; }

    const std::optional<TNImportCollectionList> &collections() const { return _collections; }
    void setCollections(const std::optional<TNImportCollectionList> &collections) { _collections = collections; }
    const std::optional<QList<platform::Location>> &courseLocations() const { return _courseLocations; }
    void setCourseLocations(const std::optional<QList<platform::Location>> &locations) { _courseLocations = locations; }
    const std::optional<TNTransitLocationList> &transitLocations() const { return _transitLocations; }
    void setTransitLocations(const std::optional<TNTransitLocationList> &locations) { _transitLocations = locations; }
    const std::optional<TNImportLandmarkList> &waypoints() const { return _waypoints; }
    void setWaypoints(const std::optional<TNImportLandmarkList> &waypoints) { _waypoints = waypoints; }
    std::shared_ptr<GeoLocationTrack> track() const { return _track; }
    void setTrack(const std::shared_ptr<GeoLocationTrack> &track) { _track = track; }

    // Reports a missing creation date; changes nothing.
    void validate() const;

    // Everything but the track.
    std::shared_ptr<TNAbstractImportItem> clone() const override;
    // From a stored route: its values, the plain user collections (system and dynamic ones are
    // left out) and way points as items, the derived track; the modification date last.
    void migrateFrom(platform::Object *other) override;
    // Into a stored route, absent values included; collections and way points are looked up by
    // identifier in the route's store and never created; the modification date last.
    void migrateUserPropertiesTo(HVAbstractManagedObject *other) const override;
    // Sport activity and activities by their names; the rest as the base writes it.
    QString stringValueForKey(const QString &key) const override;
    // The base values, the attributes, and the counts of the four lists.
    bool isEqualToRoute(TNRoute *route) const;

    // The course travels as an encoded polyline with elevation, rounded to the nearest 1e-5
    // degree and 1 cm; way points, rating and track are not archived.
    void encodeWithCoder(platform::KeyedArchiver &coder) const override;
    bool initWithCoder(platform::KeyedUnarchiver &coder) override;

    // The polyline text of the course, and its locations back (70 m and 12 m accuracies, no
    // times). A broken text gives the locations before the fault.
    static QString encodedCourseLocations(const QList<platform::Location> &locations);
    static QList<platform::Location> decodedCourseLocations(const QString &text);

private:
    QString _toponym;
    QColor _color;
    QVariant _qualifiedForActivities;
    QVariant _activityType;
    QVariant _roundTrip;
    QVariant _outAndBackTrip;
    QVariant _flagged;
    QVariant _rating;
    std::optional<TNImportCollectionList> _collections;
    std::optional<QList<platform::Location>> _courseLocations;
    std::optional<TNTransitLocationList> _transitLocations;
    std::optional<TNImportLandmarkList> _waypoints;
    std::shared_ptr<GeoLocationTrack> _track;
};

using TNImportRoutePtr = std::shared_ptr<TNImportRoute>;
using TNImportRouteList = QList<TNImportRoutePtr>;
