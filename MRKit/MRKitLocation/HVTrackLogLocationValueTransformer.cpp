/*
 * Packs a location into a 49-byte binary record and unpacks it again, so that the store can keep
 * it as the value of one attribute. dataWithLocation() and locationWithData() do the work and must
 * agree on field order, stream version and precision; the two overrides wrap them for values held
 * in a QVariant. ensureRegistered() has to run before the transformer is looked up by name.
 */
#include "HVTrackLogLocationValueTransformer.h"

#include <QDataStream>
#include <QIODevice>

#include <mutex>

namespace HVTrackLogLocationValueTransformerFile {

// Six doubles and the flag of the time.
constexpr qsizetype RecordSize = 6 * 8 + 1;

} // namespace HVTrackLogLocationValueTransformerFile

using namespace HVTrackLogLocationValueTransformerFile;

void HVTrackLogLocationValueTransformer::ensureRegistered()
{
    // Threads that arrive during the first call wait in call_once(), so none returns before the
    // transformer is registered.
    static std::once_flag once;
    std::call_once(once, [] {
        platform::ValueTransformer::setValueTransformer(std::make_shared<HVTrackLogLocationValueTransformer>(),
                                                        transformerName());
    });
}

QByteArray HVTrackLogLocationValueTransformer::dataWithLocation(const platform::Location &location)
{
    QByteArray data;
    data.reserve(RecordSize);
    QDataStream stream(&data, QIODevice::WriteOnly);
    stream.setVersion(QDataStream::Qt_6_4);
    // Double precision makes each number 8 bytes; the flag then sits at offset 40 and the time at
    // 41, 49 bytes in all.
    stream.setFloatingPointPrecision(QDataStream::DoublePrecision);
    const auto &timestamp = location.timestamp();
    // The flag tells a missing time from the reference date itself, as both write 0.0 seconds.
    stream << location.coordinate().latitude << location.coordinate().longitude << location.altitude()
           << location.horizontalAccuracy() << location.verticalAccuracy() << bool(timestamp)
           << (timestamp ? timestamp->timeIntervalSinceReferenceDate() : 0.0);
    return data;
}

std::optional<platform::Location> HVTrackLogLocationValueTransformer::locationWithData(const QByteArray &data)
{
    if (data.size() != RecordSize)
        return std::nullopt;
    QDataStream stream(data);
    stream.setVersion(QDataStream::Qt_6_4);
    stream.setFloatingPointPrecision(QDataStream::DoublePrecision);
    double latitude = 0, longitude = 0, altitude = 0, horizontal = 0, vertical = 0, seconds = 0;
    bool hasTime = false;
    stream >> latitude >> longitude >> altitude >> horizontal >> vertical >> hasTime >> seconds;
    if (stream.status() != QDataStream::Ok)
        return std::nullopt;
    std::optional<platform::Date> timestamp;
    if (hasTime)
        timestamp = platform::Date(seconds);
    return platform::Location({latitude, longitude}, altitude, horizontal, vertical, timestamp);
}

QVariant HVTrackLogLocationValueTransformer::transformedValue(const QVariant &value) const
{
    if (value.metaType() != QMetaType::fromType<platform::Location>())
        return {};
    return dataWithLocation(value.value<platform::Location>());
}

QVariant HVTrackLogLocationValueTransformer::reverseTransformedValue(const QVariant &value) const
{
    // A null value becomes an empty byte array, whose size of 0 fails the check for 49, so the
    // answer is nil.
    const auto location = locationWithData(value.toByteArray());
    if (!location)
        return {};
    return QVariant::fromValue(*location);
}
