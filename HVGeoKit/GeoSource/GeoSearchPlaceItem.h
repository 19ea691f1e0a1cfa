#pragma once

#include "GeoLocationCoordinate2D.h"

#include "HVQueueItem.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <mutex>

// Kinds of place a search finds.
enum GeoSearchPlaceType : std::uint64_t {
    GeoSearchPlaceTypeNone = 0,
    GeoSearchPlaceTypeLocality = 1,
    GeoSearchPlaceTypeMountain = 2,
    GeoSearchPlaceTypeLake = 3,
    GeoSearchPlaceTypeRiver = 4,
    GeoSearchPlaceTypeDistrict = 5,
    GeoSearchPlaceTypeCity = 6,
    GeoSearchPlaceTypeStreet = 7,
    GeoSearchPlaceTypeBuilding = 8,
    GeoSearchPlaceTypeAirport = 9,
    GeoSearchPlaceTypeAccommodation = 10,
    GeoSearchPlaceTypeRestaurant = 11,
};

// One place found by the place search: its names, kind, position and distance from the last
// origin the caller gave. The texts and the coordinate may be read and written from several
// threads; the display paths are built once and kept until flush().
class GeoSearchPlaceItem : public HVQueueItem
{
public:
    GeoSearchPlaceItem();

    QString toponymName() const;
    void setToponymName(const QString &value);
    QString title() const;
    void setTitle(const QString &value);
    QString locality() const;
    void setLocality(const QString &value);
    QString stateName() const;
    void setStateName(const QString &value);
    QString countryName() const;
    void setCountryName(const QString &value);
    std::uint64_t type() const { return _type.load(); }
    void setType(std::uint64_t type) { _type.store(type); }
    CLLocationCoordinate2D coordinate() const;
    void setCoordinate(CLLocationCoordinate2D coordinate);
    double distance() const { return _distance.load(); }
    void setDistance(double distance) { _distance.store(distance); }

    // State and country joined with " > ", empty parts left out.
    QString regionDisplayPath() const;
    // Name, state and country joined the same way.
    QString fullDisplayPath() const;

    // Drops both display paths, so they are built from the names again.
    void flush() override;
    // Clears the names and sets the coordinate to the missing-coordinate marker.
    void dispose() override;
    QString description() const override;

private:
    mutable std::mutex _mutex;
    QString _toponymName;
    QString _title;
    QString _locality;
    QString _stateName;
    QString _countryName;
    mutable QString _cachedFullDisplayPath;
    mutable QString _cachedRegionDisplayPath;
    CLLocationCoordinate2D _coordinate = GeoLocationCoordinate2DZero;
    std::atomic<std::uint64_t> _type{GeoSearchPlaceTypeNone};
    std::atomic<double> _distance{0};
};

using GeoSearchPlaceItemPtr = std::shared_ptr<GeoSearchPlaceItem>;
