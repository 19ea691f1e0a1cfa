#pragma once

#include "GeoLocationCoordinate2D.h"

#include "Platform/Foundation/Coding.h"
#include "Platform/Foundation/Object.h"

#include <QList>
#include <QString>

#include <memory>

// One via point of a route: a coordinate the route passes, an optional title and the network type
// by which the route reaches it (0 "osm", 1 "local", 2 "freehand", 3 "currentLocation"; 4 marks a
// disposed via point). A small mutable value object: equal only to itself, copied by clone(),
// archived with keyed coding under the type's name so that archives stay readable whatever the
// numbering.
class TNTransitLocation : public platform::Object, public platform::Coding
{
public:
    enum NetworkType : quint64 {
        NetworkTypeOSM = 0,
        NetworkTypeLocal = 1,
        NetworkTypeFreehand = 2,
        NetworkTypeCurrentLocation = 3,
        NetworkTypeDisposed = 4,
    };

    TNTransitLocation() = default;
    ~TNTransitLocation() override;

    static std::shared_ptr<TNTransitLocation> transitLocationWithCoordinate(CLLocationCoordinate2D coordinate, quint64 networkType);
    // A via point that the route reaches across country (freehand) or along roads (osm); the
    // coordinate is expected to be valid.
    static std::shared_ptr<TNTransitLocation> transitLocationWithCoordinateOffRoad(CLLocationCoordinate2D coordinate,
                                                                                   bool offRoad);
    // One via point per coordinate, in order.
    static QList<std::shared_ptr<TNTransitLocation>>
    transitLocationsWithLocations(const QList<CLLocationCoordinate2D> &coordinates, quint64 networkType);

    CLLocationCoordinate2D coordinate() const { return _coordinate; }
    // Ignored (no store, no notification) when the squared degree difference is below 1e-10.
    void setCoordinate(CLLocationCoordinate2D coordinate);
    QString title() const { return _title; }
    void setTitle(const QString &title) { _title = title; }
    quint64 type() const { return _type; }
    void setType(quint64 type);
    bool isFreehand() const { return _type == NetworkTypeFreehand; }
    // YES makes the type 2, NO makes it 0; nothing when the flag is already so (NO on a type 1
    // or 3 via point keeps its type).
    void setFreehand(bool freehand);

    // Great-circle metres; a missing via point is reported and measured as (0, 0).
    double distanceTo(const TNTransitLocation *other) const;
    double distanceToCoordinate(CLLocationCoordinate2D coordinate) const;

    std::shared_ptr<TNTransitLocation> clone() const;
    QString description() const override;
    // Type 4 and the "no coordinate" marker; a disposed via point is not used again.
    void dispose();

    void encodeWithCoder(platform::KeyedArchiver &coder) const override;
    bool initWithCoder(platform::KeyedUnarchiver &coder) override;

private:
    CLLocationCoordinate2D _coordinate{0, 0};
    QString _title;
    quint64 _type = NetworkTypeOSM;
};

using TNTransitLocationList = QList<std::shared_ptr<TNTransitLocation>>;

// Chains of via points; each answers a new list and changes neither argument.
// `transits` followed by `other`; the last via point of `transits` is dropped when the first of
// `other` lies within 3 m of it. An empty `transits` gives `other`.
TNTransitLocationList TNTransitLocationsAppend(const TNTransitLocationList &transits, const TNTransitLocationList &other);
// The two chains joined in whichever of four orientations leaves the smallest gap; an empty
// chain gives the other one.
TNTransitLocationList TNTransitLocationsConcatenate(const TNTransitLocationList &transits, const TNTransitLocationList &other);
TNTransitLocationList TNTransitLocationsPrependLocation(const TNTransitLocationList &transits,
                                                        const std::shared_ptr<TNTransitLocation> &location);
TNTransitLocationList TNTransitLocationsAppendLocation(const TNTransitLocationList &transits,
                                                       const std::shared_ptr<TNTransitLocation> &location);
