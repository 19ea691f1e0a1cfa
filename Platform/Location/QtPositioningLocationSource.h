#pragma once

#include "Platform/Location/LocationSource.h"

#include <QObject>
#include <QString>

#include <memory>

class QGeoPositionInfo;
class QGeoPositionInfoSource;

namespace platform {

class Error;
class Location;

// The desktop's positioning service as a location source: Qt Positioning's default source
// (GeoClue on a Linux desktop), made when first needed. No service at all, or one that does not
// answer the first question within AuthorizationTimeoutMs, restricts access; a service that
// refuses this program (an access error) denies it; a service that answers grants it. Its
// failures reach the managers as errors of the domain "kCLErrorDomain" (code 1 for a refusal, 0
// for anything else). Main thread only.
class QtPositioningLocationSource : public LocationSource
{
public:
    static inline const QString ErrorDomain = QStringLiteral("kCLErrorDomain");
    // How long the first question to the service may take before it counts as unanswered.
    static constexpr int AuthorizationTimeoutMs = 30000;

    QtPositioningLocationSource();
    ~QtPositioningLocationSource() override;

    void requestAuthorization() override;
    void startUpdatingLocation() override;
    void stopUpdatingLocation() override;
    void setDesiredAccuracy(double accuracy) override;

    // A fix of the service as a location: coordinate, altitude (0 without), both accuracies (-1
    // without) and time.
    static Location locationFromPositionInfo(const QGeoPositionInfo &info);

private:
    // The service, made on first call; nullptr when the machine has none.
    QGeoPositionInfoSource *positionSource();
    void positionUpdated(const QGeoPositionInfo &info);
    // A QGeoPositionInfoSource::Error.
    void errorOccurred(int error);

    // Owns the service and the connections, which end with it.
    std::unique_ptr<QObject> _context;
    QGeoPositionInfoSource *_source = nullptr;
    bool _sourceLookedUp = false;
    bool _updating = false;
};

} // namespace platform
