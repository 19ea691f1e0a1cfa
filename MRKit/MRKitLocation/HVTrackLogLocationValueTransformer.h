#pragma once

#include "Platform/Foundation/ValueTransformer.h"
#include "Platform/Location/Location.h"

#include <optional>

// Keeps one recorded location as a fixed binary record of 49 bytes: latitude, longitude,
// altitude, horizontal and vertical accuracy, the flag of the time and the time since the
// reference date. A record of any other size reads back as nil, never as a made-up location.
class HVTrackLogLocationValueTransformer : public platform::ValueTransformer
{
public:
    static QString transformerName() { return QStringLiteral("HVTrackLogLocationTransformer"); }
    static void ensureRegistered();

    static QByteArray dataWithLocation(const platform::Location &location);
    static std::optional<platform::Location> locationWithData(const QByteArray &data);

    QVariant transformedValue(const QVariant &value) const override;
    bool allowsReverseTransformation() const override { return true; }
    QVariant reverseTransformedValue(const QVariant &value) const override;
};
