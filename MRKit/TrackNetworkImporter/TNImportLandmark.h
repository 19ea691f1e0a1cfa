#pragma once

#include "GeoLocationCoordinate2D.h"
#include "TNAbstractImportItem.h"

#include <QColor>
#include <QStringList>
#include <QVariant>

#include <memory>

class TNLandmark;

// The import item of one landmark: its position, its attributes and the name of its collection.
// Importers and the own GPX dialect make one per way point they read; the dialect writes
// landmarks through it, routes list the landmarks along them as such items, and the cloud
// synchronisation archives landmarks through it.
//
// The attribute keys of the GPX dialect and their text forms are defined here (valueKeys,
// stringValueForKey, valueForString): types, zoom levels and activities travel by their names.
class TNImportLandmark : public TNAbstractImportItem
{
public:
    // The fifteen attribute keys, in the order the dialect writes them.
    static const QStringList &valueKeys();

    static std::shared_ptr<TNImportLandmark> importLandmarkWithCoordinate(CLLocationCoordinate2D coordinate);
    static std::shared_ptr<TNImportLandmark> importLandmarkWithLandmark(TNLandmark *landmark);

    CLLocationCoordinate2D coordinate() const { return _coordinate; }
    void setCoordinate(CLLocationCoordinate2D coordinate) { _coordinate = coordinate; }
    // Numbers, or absent.
    QVariant altitude() const { return _altitude; }
    void setAltitude(const QVariant &altitude) { _altitude = altitude; }
    QVariant perimeter() const { return _perimeter; }
    void setPerimeter(const QVariant &perimeter) { _perimeter = perimeter; }
    QString toponym() const { return _toponym; }
    void setToponym(const QString &toponym) { _toponym = toponym; }
    QVariant type() const { return _type; }
    void setType(const QVariant &type) { _type = type; }
    QVariant displayZoomLevel() const { return _displayZoomLevel; }
    void setDisplayZoomLevel(const QVariant &level) { _displayZoomLevel = level; }
    QVariant qualifiedForActivities() const { return _qualifiedForActivities; }
    void setQualifiedForActivities(const QVariant &activities) { _qualifiedForActivities = activities; }
    // An invalid colour when absent.
    QColor color() const { return _color; }
    void setColor(const QColor &color) { _color = color; }
    QVariant flagged() const { return _flagged; }
    void setFlagged(const QVariant &flagged) { _flagged = flagged; }
    QVariant rating() const { return _rating; }
    void setRating(const QVariant &rating) { _rating = rating; }
    QString collectionName() const { return _collectionName; }
    void setCollectionName(const QString &name) { _collectionName = name; }
    // An altitude is set and lies at least 1e-5 from the undefined altitude.
    bool hasAltitude() const;

    // Reports a missing creation date and an unusable coordinate; changes nothing.
    void validate() const;

    // "type", "displayZoomLevel" and "qualifiedForActivities" by their names (no name for
    // activities 0); the other keys as the base writes them.
    QString stringValueForKey(const QString &key) const override;
    // The value of a key's text: names for the three coded keys, colours of four components,
    // ISO 8601 dates, numbers; nil (reported as "invalid type") for a key outside the lists.
    QVariant valueForString(const QString &string, const QString &key) const;

    void migrateFrom(platform::Object *other) override;
    void migrateUserPropertiesTo(HVAbstractManagedObject *other) const override;
    bool isEqualToLandmark(const TNLandmark *landmark) const;

    void encodeWithCoder(platform::KeyedArchiver &coder) const override;
    bool initWithCoder(platform::KeyedUnarchiver &coder) override;

private:
    CLLocationCoordinate2D _coordinate{0, 0};
    QVariant _altitude;
    QVariant _perimeter;
    QString _toponym;
    QVariant _type;
    QVariant _displayZoomLevel;
    QVariant _qualifiedForActivities;
    QColor _color;
    QVariant _flagged;
    QVariant _rating;
    QString _collectionName;
};

using TNImportLandmarkPtr = std::shared_ptr<TNImportLandmark>;
using TNImportLandmarkList = QList<TNImportLandmarkPtr>;
