#pragma once

#include "Platform/Location/Location.h"
#include "Platform/Location/LocationSource.h"

#include <QString>

#include <memory>
#include <optional>

namespace platform {

// A location source that stands still: the coordinate the setting "FixedLocationSource
// coordinate" holds, as "latitude, longitude" in degrees ("47.376900, 8.541700"). For a machine
// without a positioning service whose user says where it stands, and for tests. The setting is
// read each time the source is asked, so a change takes effect with the next request.
//
// Access is granted while the setting holds a coordinate and restricted while it does not; each
// start delivers one fix there, 10 m accurate, stamped at that moment. Main thread only.
class FixedLocationSource : public LocationSource, public std::enable_shared_from_this<FixedLocationSource>
{
public:
    static inline const QString CoordinateKey = QStringLiteral("FixedLocationSource coordinate");
    static constexpr double HorizontalAccuracy = 10;

    // The coordinate of the setting; nothing when it is missing, not two numbers, or no place.
    static std::optional<LocationCoordinate2D> settingCoordinate();

    void requestAuthorization() override;
    void startUpdatingLocation() override;
    void stopUpdatingLocation() override;

private:
    // Counts the starts and stops, so that a delivery queued before a stop is dropped.
    quint64 _generation = 0;
};

} // namespace platform
