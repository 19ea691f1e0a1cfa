/*
 * Turns Qt Positioning's default source into fixes, failures and an authorisation status for the
 * location managers. A single update request probes the service, and the position or error that
 * comes back through the connected handlers settles the status. Positions are passed on to the
 * managers only between start and stop; outside that time they just show that access is granted.
 */
#include "Platform/Location/QtPositioningLocationSource.h"

#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/Error.h"
#include "Platform/Location/Location.h"
#include "Platform/Location/LocationManager.h"

#include <QCoreApplication>
#include <QGeoPositionInfo>
#include <QGeoPositionInfoSource>

#include <cmath>

namespace platform {

QtPositioningLocationSource::QtPositioningLocationSource()
    : _context(std::make_unique<QObject>())
{
}

QtPositioningLocationSource::~QtPositioningLocationSource() = default;

QGeoPositionInfoSource *QtPositioningLocationSource::positionSource()
{
    if (_sourceLookedUp)
        return _source;
    // Set whatever the lookup finds, so a machine without a service is searched once and later
    // calls return the null kept in _source.
    _sourceLookedUp = true;
    _source = QGeoPositionInfoSource::createDefaultSource(_context.get());
    if (!_source)
        return nullptr;
    QObject::connect(_source, &QGeoPositionInfoSource::positionUpdated, _context.get(),
                     [this](const QGeoPositionInfo &info) { positionUpdated(info); });
    QObject::connect(_source, &QGeoPositionInfoSource::errorOccurred, _context.get(),
                     [this](QGeoPositionInfoSource::Error error) { errorOccurred(int(error)); });
    return _source;
}

void QtPositioningLocationSource::requestAuthorization()
{
    QGeoPositionInfoSource *source = positionSource();
    if (!source) {
        LocationManager::setAuthorizationStatus(LocationManager::Restricted);
        return;
    }
    // The service says whether it serves this program only by answering or refusing.
    source->requestUpdate(AuthorizationTimeoutMs);
}

void QtPositioningLocationSource::startUpdatingLocation()
{
    // Set before the service starts, so a fix reported from within startUpdates is already passed
    // on.
    _updating = true;
    if (QGeoPositionInfoSource *source = positionSource())
        source->startUpdates();
}

void QtPositioningLocationSource::stopUpdatingLocation()
{
    _updating = false;
    // Reads the field instead of calling positionSource, so that stopping does not create a
    // service nobody has used.
    if (_source)
        _source->stopUpdates();
}

void QtPositioningLocationSource::setDesiredAccuracy(double accuracy)
{
    QGeoPositionInfoSource *source = positionSource();
    if (!source)
        return;
    // Satellites only when the caller needs better than about a hundred metres.
    const bool fine = accuracy <= LocationAccuracyHundredMeters;
    // With LocationAccuracyBest (-1), 10 or 100, fine is true and every method is allowed; with
    // the managers' default of 3000 it is false and satellites are left out.
    source->setPreferredPositioningMethods(fine ? QGeoPositionInfoSource::AllPositioningMethods
                                                : QGeoPositionInfoSource::NonSatellitePositioningMethods);
}

Location QtPositioningLocationSource::locationFromPositionInfo(const QGeoPositionInfo &info)
{
    const QGeoCoordinate coordinate = info.coordinate();
    // Qt gives NaN as the altitude of a two-dimensional coordinate; 0 keeps it out of later
    // arithmetic.
    const double altitude = std::isnan(coordinate.altitude()) ? 0 : coordinate.altitude();
    const double horizontal = info.hasAttribute(QGeoPositionInfo::HorizontalAccuracy)
                                  ? info.attribute(QGeoPositionInfo::HorizontalAccuracy)
                                  : -1;
    const double vertical =
        info.hasAttribute(QGeoPositionInfo::VerticalAccuracy) ? info.attribute(QGeoPositionInfo::VerticalAccuracy) : -1;
    // Stays empty when the service gives no valid time, rather than passing the fix off as taken
    // now.
    std::optional<Date> timestamp;
    if (info.timestamp().isValid())
        timestamp = Date::fromDateTime(info.timestamp());
    return Location({coordinate.latitude(), coordinate.longitude()}, altitude, horizontal, vertical, timestamp);
}

void QtPositioningLocationSource::positionUpdated(const QGeoPositionInfo &info)
{
    if (!info.isValid())
        return;
    // A valid position also lifts a Restricted status left by an earlier timeout. The status must
    // change before _updating is read: on Authorized, the managers start the installed source if
    // one of them wants updates, which sets _updating, so this same fix already reaches them.
    if (LocationManager::authorizationStatus() != LocationManager::Authorized)
        LocationManager::setAuthorizationStatus(LocationManager::Authorized);
    if (_updating)
        LocationManager::sourceDidUpdateLocation(locationFromPositionInfo(info));
}

void QtPositioningLocationSource::errorOccurred(int error)
{
    switch (QGeoPositionInfoSource::Error(error)) {
    case QGeoPositionInfoSource::AccessError:
        // The new status stops the source if it was running; managers that want updates are still
        // told of the error, as that does not depend on the status.
        LocationManager::setAuthorizationStatus(LocationManager::Denied);
        LocationManager::sourceDidFail(Error::withDescription(
            ErrorDomain, 1, QCoreApplication::translate("LocationSource", "Access to the positioning service was refused.")));
        return;
    case QGeoPositionInfoSource::ClosedError:
        // The service went away: as if there were none.
        LocationManager::setAuthorizationStatus(LocationManager::Restricted);
        LocationManager::sourceDidFail(Error::withDescription(
            ErrorDomain, 0, QCoreApplication::translate("LocationSource", "The positioning service closed.")));
        return;
    case QGeoPositionInfoSource::UpdateTimeoutError:
        // A service that never answered the first question (GeoClue's plugin without its
        // daemon) is as good as none; one that answered before may find a position later.
        if (LocationManager::authorizationStatus() == LocationManager::NotDetermined)
            LocationManager::setAuthorizationStatus(LocationManager::Restricted);
        // Reported whether or not the status changed, so waiting managers hear of a timeout even
        // when access was settled before.
        LocationManager::sourceDidFail(Error::withDescription(
            ErrorDomain, 0, QCoreApplication::translate("LocationSource", "The positioning service found no position in time.")));
        return;
    case QGeoPositionInfoSource::UnknownSourceError:
        LocationManager::sourceDidFail(Error::withDescription(
            ErrorDomain, 0, QCoreApplication::translate("LocationSource", "The positioning service failed.")));
        return;
    case QGeoPositionInfoSource::NoError:
        return;
    }
}

} // namespace platform
