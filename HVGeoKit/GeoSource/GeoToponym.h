#pragma once

#include "HVDisposableObject.h"

#include <QString>

#include <memory>

// The answer of reverse geocoding: the address parts of a place, the display name composed from
// them (the toponym, "Munich, Germany") and display strings of three levels of detail.
//
// A plain record: made by the toponym service, then read. A missing part is a null string; a
// part counts as known only when it holds text.
class GeoToponym : public HVDisposableObject
{
public:
    GeoToponym() = default;

    bool isDisposableDataObject() const override { return true; }
    // Clears every field.
    void dispose() override;
    std::shared_ptr<HVDisposableObject> clone() override;
    // A new record with the same fields.
    std::shared_ptr<GeoToponym> copy() const;

    // Recomputes country (its name in the application's "CountryNames" table) and the toponym
    // (city, else county, else state, then the country) from the parts.
    void updateToponym();
    // The place at level 0 (the smallest known name), 1 (district, city, country) or 2
    // (district, city, county or state, country); "" at any other level.
    QString stringWithFormat(unsigned level) const;
    // The country part of stringWithFormat(): the upper-case country code at level 0, else the
    // kit's localized country name, else the canonical name; null when nothing is known.
    QString localizedCountryWithFormat(unsigned level) const;

    QString description() const override;

    const QString &requestURL() const { return _requestURL; }
    void setRequestURL(const QString &value) { _requestURL = value; }
    const QString &countryCode() const { return _countryCode; }
    void setCountryCode(const QString &value) { _countryCode = value; }
    const QString &country() const { return _country; }
    void setCountry(const QString &value) { _country = value; }
    const QString &state() const { return _state; }
    void setState(const QString &value) { _state = value; }
    const QString &county() const { return _county; }
    void setCounty(const QString &value) { _county = value; }
    const QString &city() const { return _city; }
    void setCity(const QString &value) { _city = value; }
    const QString &district() const { return _district; }
    void setDistrict(const QString &value) { _district = value; }
    const QString &toponym() const { return _toponym; }
    void setToponym(const QString &value) { _toponym = value; }

private:
    QString _requestURL;
    QString _countryCode;
    QString _country;
    QString _state;
    QString _county;
    QString _city;
    QString _district;
    QString _toponym;
};

using GeoToponymPtr = std::shared_ptr<GeoToponym>;
