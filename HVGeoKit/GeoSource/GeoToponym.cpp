/*
 * Composes display names for a geocoded place from its address parts. updateToponym() rewrites the
 * stored country and derives the toponym, so the parts have to be set before it is called, and it
 * has to be called again after they change. stringWithFormat() and localizedCountryWithFormat()
 * compute their text on each call and leave the record as it is. Composition collects the parts
 * from wide to narrow and then reverses them. Country names are turned into GeoToponymService's
 * canonical keys before they are looked up.
 */
#include "GeoToponym.h"

#include "GeoToponymService.h"

#include "UXLocalizer.h"

#include "Platform/Foundation/Bundle.h"

#include <QStringList>

namespace GeoToponymDetail {

// The parts joined last to first with ", ": the list is built from the widest part (the
// country) to the narrowest, and shown the other way round.
QString joinedReversed(const QStringList &parts)
{
    // {"Germany", "Munich"} becomes "Munich, Germany"; an empty list gives an empty string.
    QStringList reversed;
    for (auto it = parts.crbegin(); it != parts.crend(); ++it)
        reversed.append(*it);
    return reversed.join(QStringLiteral(", "));
}

// Returns the first candidate that holds text, so the order of the list is the order of
// preference. The pointers spare copies of the strings and must not be null.
QString firstText(std::initializer_list<const QString *> candidates)
{
    for (const QString *candidate : candidates)
        if (!candidate->isEmpty())
            return *candidate;
    return {};
}

} // namespace GeoToponymDetail

void GeoToponym::dispose()
{
    HVDisposableObject::dispose();
    _requestURL = QString();
    _countryCode = QString();
    _country = QString();
    _state = QString();
    _county = QString();
    _city = QString();
    _district = QString();
    _toponym = QString();
}

std::shared_ptr<HVDisposableObject> GeoToponym::clone()
{
    return copy();
}

std::shared_ptr<GeoToponym> GeoToponym::copy() const
{
    // The district travels along: a copy that lost it would show less at levels 0 to 2.
    auto record = std::make_shared<GeoToponym>();
    // These eight fields are all that is carried over; a field added to the class has to be added
    // here and in dispose().
    record->_requestURL = _requestURL;
    record->_countryCode = _countryCode;
    record->_country = _country;
    record->_state = _state;
    record->_county = _county;
    record->_city = _city;
    record->_district = _district;
    record->_toponym = _toponym;
    return record;
}

void GeoToponym::updateToponym()
{
    GeoToponymService::ensureCanonicalCountryNameMapping();
    const QString byName = GeoToponymService::canonicalCountryName(_country);
    const QString code = _countryCode.toUpper();
    const QString key = GeoToponymService::canonicalCountryName(code);
    const QString localized = GeoToponymService::applicationCountryNameForKey(key);
    // A result equal to the code counts as no translation. With code "de" the key is "DE": an
    // entry "Deutschland" replaces the country, while an answer "DE" leaves the choice to the
    // canonical form of the name.
    if (!localized.isEmpty() && localized != code)
        _country = localized;
    else if (!byName.isEmpty())
        _country = byName;

    QStringList parts;
    if (!_country.isEmpty())
        parts.append(_country);
    const QString place = GeoToponymDetail::firstText({&_city, &_county, &_state});
    if (!place.isEmpty())
        parts.append(place);
    _toponym = GeoToponymDetail::joinedReversed(parts);
}

QString GeoToponym::stringWithFormat(unsigned level) const
{
    const QString country = localizedCountryWithFormat(level);
    QStringList parts;
    switch (level) {
    case 0: {
        const QString name = GeoToponymDetail::firstText({&_district, &_city, &_county, &_state});
        if (!name.isEmpty())
            parts.append(name);
        break;
    }
    case 1: {
        if (!country.isEmpty())
            parts.append(country);
        const QString place = GeoToponymDetail::firstText({&_city, &_county, &_state});
        if (!place.isEmpty())
            parts.append(place);
        if (!_district.isEmpty())
            parts.append(_district);
        break;
    }
    case 2: {
        if (!country.isEmpty())
            parts.append(country);
        // City "Munich" with no county and state "Bavaria" gives "Munich, Bavaria, Germany"; a
        // known county stands in place of the state.
        const QString region = GeoToponymDetail::firstText({&_county, &_state});
        if (!region.isEmpty())
            parts.append(region);
        if (!_city.isEmpty())
            parts.append(_city);
        if (!_district.isEmpty())
            parts.append(_district);
        break;
    }
    default:
        return QStringLiteral("");
    }
    return GeoToponymDetail::joinedReversed(parts);
}

QString GeoToponym::localizedCountryWithFormat(unsigned level) const
{
    const QString code = _countryCode.toUpper();
    // Without a code, level 0 falls through to the name lookup below.
    if (level == 0 && !code.isEmpty())
        return code;
    GeoToponymService::ensureCanonicalCountryNameMapping();
    const QString byName = GeoToponymService::canonicalCountryName(_country);
    const QString key = GeoToponymService::canonicalCountryName(code);
    // This asks the kit's bundle, whereas updateToponym() takes its names from the application's.
    const QString localized = UXLocalizer::sharedInstance().localizedStringForKey(
        key, QStringLiteral("CountryNames"), &platform::Bundle::named(QStringLiteral("HVKitGeo")));
    if (!localized.isEmpty() && localized != code)
        return localized;
    if (!byName.isEmpty())
        return byName;
    return {};
}

QString GeoToponym::description() const
{
    return HVDisposableObject::description() + QStringLiteral(" %1").arg(_toponym);
}
