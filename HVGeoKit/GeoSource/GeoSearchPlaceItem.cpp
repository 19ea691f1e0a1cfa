/*
 * Keeps a found place's texts and position behind one mutex and builds its display paths on
 * demand. The setters only store their value: a path already built stays as it was until flush()
 * drops it, so whoever changes a name after a path was read must call flush(). The mutex is not
 * recursive, so methods that call other locking methods do so without holding it.
 */
#include "GeoSearchPlaceItem.h"

#include <QStringList>

namespace GeoSearchPlaceItemDetail {

// Takes pointers so that the strings are not copied into the list; the caller keeps them alive
// and, for the members of a place, holds the lock. An empty state with the country "France" gives
// "France", without a separator.
QString displayPath(std::initializer_list<const QString *> parts)
{
    QStringList present;
    for (const QString *part : parts)
        if (!part->isEmpty())
            present.append(*part);
    return present.join(QStringLiteral(" > "));
}

} // namespace GeoSearchPlaceItemDetail

GeoSearchPlaceItem::GeoSearchPlaceItem() = default;

// Generates a getter and setter pair for one text. The getter returns a copy made under the lock,
// so a later write does not change the string the caller holds.
#define GEO_SEARCH_PLACE_TEXT(getter, setter, member)                                                                  \
    QString GeoSearchPlaceItem::getter() const                                                                         \
    {                                                                                                                  \
        std::lock_guard lock(_mutex);                                                                                  \
        return member;                                                                                                 \
    }                                                                                                                  \
    void GeoSearchPlaceItem::setter(const QString &value)                                                              \
    {                                                                                                                  \
        std::lock_guard lock(_mutex);                                                                                  \
        member = value;                                                                                                \
    }

GEO_SEARCH_PLACE_TEXT(toponymName, setToponymName, _toponymName)
GEO_SEARCH_PLACE_TEXT(title, setTitle, _title)
GEO_SEARCH_PLACE_TEXT(locality, setLocality, _locality)
GEO_SEARCH_PLACE_TEXT(stateName, setStateName, _stateName)
GEO_SEARCH_PLACE_TEXT(countryName, setCountryName, _countryName)

#undef GEO_SEARCH_PLACE_TEXT

CLLocationCoordinate2D GeoSearchPlaceItem::coordinate() const
{
    std::lock_guard lock(_mutex);
    return _coordinate;
}

void GeoSearchPlaceItem::setCoordinate(CLLocationCoordinate2D coordinate)
{
    std::lock_guard lock(_mutex);
    _coordinate = coordinate;
}

QString GeoSearchPlaceItem::regionDisplayPath() const
{
    std::lock_guard lock(_mutex);
    // A null string marks a path that is not built yet.
    if (_cachedRegionDisplayPath.isNull())
        _cachedRegionDisplayPath = GeoSearchPlaceItemDetail::displayPath({&_stateName, &_countryName});
    return _cachedRegionDisplayPath;
}

QString GeoSearchPlaceItem::fullDisplayPath() const
{
    std::lock_guard lock(_mutex);
    if (_cachedFullDisplayPath.isNull())
        _cachedFullDisplayPath = GeoSearchPlaceItemDetail::displayPath({&_toponymName, &_stateName, &_countryName});
    return _cachedFullDisplayPath;
}

void GeoSearchPlaceItem::flush()
{
    std::lock_guard lock(_mutex);
    _cachedFullDisplayPath = QString();
    _cachedRegionDisplayPath = QString();
}

void GeoSearchPlaceItem::dispose()
{
    // flush() takes the mutex itself, so it has to run before the lock below is taken; the other
    // way round the thread would block on itself.
    flush();
    HVQueueItem::dispose();
    std::lock_guard lock(_mutex);
    _countryName = QString();
    _stateName = QString();
    _toponymName = QString();
    _coordinate = GeoLocationCoordinate2DZero;
}

QString GeoSearchPlaceItem::description() const
{
    return HVQueueItem::description() + QStringLiteral(" %1 %2").arg(fullDisplayPath()).arg(distance(), 0, 'f', 3);
}
