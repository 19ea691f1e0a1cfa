#pragma once

#include "HVUndoableObject.h"
#include "MRTrackPoint.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <cstdint>
#include <memory>

class MRModelControlling;

// A node of the document's route network: a named position at which sections begin and end and
// through which routes pass. Moving a way point is reported, synchronously, to the model
// controller that holds it, which updates the sections and routes that use it.
//
// The way point does not keep its model controller alive: the document owns both.
class MRWayPoint : public MRTrackPoint, public HVUndoableObject
{
public:
    // Kinds (`type`).
    enum : std::int32_t {
        MRWayPointTypeOrdinary = 0,
        MRWayPointTypeLap = 1,       // made when laps are imported
        MRWayPointTypeTemporary = 2, // marked by the model controller while it adds way points
    };
    // Display states that turn-by-turn check points write (`state`).
    enum : std::int32_t {
        MRWayPointStateNone = 0,
        MRWayPointStateTurnRight = 3,
        MRWayPointStateTurnLeft = 4,
    };
    static constexpr std::uint64_t DefaultLabelColor = 111;
    static constexpr double DefaultPerimeter = 20.0;
    // The accuracy of matchesWayPoint, metres.
    static constexpr double DefaultMatchAccuracy = 10.0;

    MRWayPoint();
    ~MRWayPoint() override;

    // ---- Creation ----

    // The position must be valid (failed expectation otherwise, and no way point).
    static std::shared_ptr<MRWayPoint> wayPointWithGeoPoint(const GeoPoint &geoPoint);
    static std::shared_ptr<MRWayPoint> wayPointWithTrackPoint(const MRTrackPoint *trackPoint);
    // "longitude,latitude,altitude,name"; the numbers are read with single precision. A text of
    // fewer than four parts is a caller error.
    static std::shared_ptr<MRWayPoint> wayPointWithString(const QString &string);

    // ---- Position ----

    // Raises while the position is locked; ignores a position at the same latitude and longitude
    // (within 0.00001 degrees), whatever else differs.
    void setGeoPosition(const GeoPoint &geoPosition) override;
    // Ignored while the position is locked or when both coordinates are within 0.00001 degrees.
    void setWgs84Position(CGPoint wgs84Position) override;
    // A new value moves the way point (altitude back to 0) and fixes its position.
    void setLatitude(double latitude) override;
    void setLongitude(double longitude) override;
    void setAltitude(double altitude) override;
    // Takes the altitude when this way point has none.
    void mergeAltitude(double altitude);
    // The other's altitude (as mergeAltitude) and, when this way point is unnamed, its name.
    void mergeWithWayPoint(const MRWayPoint *wayPoint);

    // The date at the point's time; setting an invalid date sets the time to 0.
    QDateTime date() const;
    void setDate(const QDateTime &date);

    // ---- Comparison and queries ----

    bool matchesGeoPoint(const GeoPoint &geoPoint) const;
    bool matchesWayPoint(const MRWayPoint *wayPoint, double accuracy) const;
    bool matchesWayPoint(const MRWayPoint *wayPoint) const { return matchesWayPoint(wayPoint, DefaultMatchAccuracy); }
    // Whether the name is missing: nil or empty.
    bool isUnnamed() const { return _name.isEmpty(); }
    // Locked or named.
    bool hasPriority() const;
    // Turn marks (states 3 and 4) become 0; other states stay.
    void resetState();
    // Metres from the network's origin as the model controller measures it; 0 without one.
    double distanceToOrigin() const;
    // Raises unless the way point belongs to a model controller and has a valid position.
    bool validateForConsistency() const;
    QString description() const override;

    // ---- Undo of single key paths ----

    static QStringList undoableKeysOfClass();
    QStringList undoableKeys() const override { return undoableKeysOfClass(); }
    void setValueForUndoableKeyPath(const QVariant &value, const QString &keyPath) override;
    // Sets the value, registering the old one with the model controller's undo manager.
    void undoableSetValue(const QVariant &value, const QString &keyPath);
    // Remembers the current value; commit registers it as the value to go back to, so that a
    // drag undoes in one step.
    void undoableSnapshotValueForKeyPath(const QString &keyPath);
    void undoableCommitValueForKeyPath(const QString &keyPath);

    // ---- Observation (arguments are checked) ----

    void addObserver(platform::KeyValueObserver *observer, const QString &keyPath, unsigned options = 0,
                     void *context = nullptr) override;
    bool removeObserver(platform::KeyValueObserver *observer, const QString &keyPath) override;
    bool removeObserver(platform::KeyValueObserver *observer, const QString &keyPath, void *context) override;

    // ---- Archive ----

    void encodeWithCoder(platform::KeyedArchiver &coder) const override;
    bool initWithCoder(platform::KeyedUnarchiver &coder) override;

    // ---- Dictionary form ----

    // The track point's form and "name": the name, or the empty text for an unnamed way point.
    QVariantMap serialize() const override;
    // The track point's reading (without telling the model controller of a move), then the name.
    bool initWithDictionary(const QVariantMap &dictionary, MRSerializationMapping &mapping) override;

    // ---- Plain accessors ----

    const QString &name() const { return _name; }
    void setName(const QString &name) { changeValueForKey("name", _name, name); }
    const QString &comment() const { return _comment; }
    void setComment(const QString &comment) { changeValueForKey("comment", _comment, comment); }
    const QString &urlString() const { return _urlString; }
    void setUrlString(const QString &urlString) { changeValueForKey("urlString", _urlString, urlString); }
    const QString &creator() const { return _creator; }
    void setCreator(const QString &creator) { changeValueForKey("creator", _creator, creator); }
    std::int32_t type() const { return _type; }
    void setType(std::int32_t type) { changeValueForKey("type", _type, type); }
    std::int32_t state() const { return _state; }
    void setState(std::int32_t state) { changeValueForKey("state", _state, state); }
    std::uint64_t labelColor() const { return _labelColor; }
    void setLabelColor(std::uint64_t labelColor) { changeValueForKey("labelColor", _labelColor, labelColor); }
    double perimeter() const { return _perimeter; }
    void setPerimeter(double perimeter) { changeValueForKey("perimeter", _perimeter, perimeter); }
    bool lockedForWGS84Position() const { return _lockedForWGS84Position; }
    void setLockedForWGS84Position(bool locked) { changeValueForKey("lockedForWGS84Position", _lockedForWGS84Position, locked); }
    std::shared_ptr<MRModelControlling> modelController() const { return _modelController.lock(); }
    void setModelController(const std::shared_ptr<MRModelControlling> &controller) { _modelController = controller; }

protected:
    // No model controller, state 0, label colour 111, type 0, an empty undo snapshot.
    virtual void initValues();

private:
    // Tells the model controller around a move, when there is one.
    void announceLocationChange(bool did);

    QString _name;
    QString _comment;
    QString _urlString;
    std::int32_t _type = MRWayPointTypeOrdinary;
    QString _creator;
    std::int32_t _state = MRWayPointStateNone;
    std::uint64_t _labelColor = DefaultLabelColor;
    double _perimeter = DefaultPerimeter;
    QVariantMap _undoSnapshot;
    bool _lockedForWGS84Position = false;
    std::weak_ptr<MRModelControlling> _modelController;
};
