#include "TNCourseLocationsValueTransformer.h"

#include <QDataStream>
#include <QIODevice>

#include <mutex>

namespace TNCourseLocationsValueTransformerFile {

constexpr quint8 FormatVersion = 1;
// Bytes of one location: six doubles and the flag of the time.
constexpr qint64 LocationSize = 6 * 8 + 1;

} // namespace TNCourseLocationsValueTransformerFile

using namespace TNCourseLocationsValueTransformerFile;

void TNCourseLocationsValueTransformer::ensureRegistered()
{
    static std::once_flag once;
    std::call_once(once, [] {
        platform::ValueTransformer::setValueTransformer(std::make_shared<TNCourseLocationsValueTransformer>(),
                                                        transformerName());
    });
}

QByteArray TNCourseLocationsValueTransformer::dataWithLocations(const QList<platform::Location> &locations)
{
    QByteArray data;
    QDataStream stream(&data, QIODevice::WriteOnly);
    stream.setVersion(QDataStream::Qt_6_4);
    stream.setFloatingPointPrecision(QDataStream::DoublePrecision);
    stream << FormatVersion << quint32(locations.size());
    for (const auto &location : locations) {
        const auto &timestamp = location.timestamp();
        stream << location.coordinate().latitude << location.coordinate().longitude << location.altitude()
               << location.horizontalAccuracy() << location.verticalAccuracy() << bool(timestamp)
               << (timestamp ? timestamp->timeIntervalSinceReferenceDate() : 0.0);
    }
    return data;
}

std::optional<QList<platform::Location>> TNCourseLocationsValueTransformer::locationsWithData(const QByteArray &data)
{
    QDataStream stream(data);
    stream.setVersion(QDataStream::Qt_6_4);
    stream.setFloatingPointPrecision(QDataStream::DoublePrecision);
    quint8 version = 0;
    quint32 count = 0;
    stream >> version >> count;
    if (stream.status() != QDataStream::Ok || version != FormatVersion
        || qint64(count) * LocationSize != qint64(data.size()) - 5)
        return std::nullopt;
    QList<platform::Location> locations;
    locations.reserve(count);
    for (quint32 i = 0; i < count; ++i) {
        double latitude = 0, longitude = 0, altitude = 0, horizontal = 0, vertical = 0, seconds = 0;
        bool hasTime = false;
        stream >> latitude >> longitude >> altitude >> horizontal >> vertical >> hasTime >> seconds;
        std::optional<platform::Date> timestamp;
        if (hasTime)
            timestamp = platform::Date(seconds);
        locations.append(platform::Location({latitude, longitude}, altitude, horizontal, vertical, timestamp));
    }
    if (stream.status() != QDataStream::Ok)
        return std::nullopt;
    return locations;
}

QVariant TNCourseLocationsValueTransformer::transformedValue(const QVariant &value) const
{
    if (value.metaType() != QMetaType::fromType<QList<platform::Location>>())
        return {};
    return dataWithLocations(value.value<QList<platform::Location>>());
}

QVariant TNCourseLocationsValueTransformer::reverseTransformedValue(const QVariant &value) const
{
    const auto locations = locationsWithData(value.toByteArray());
    if (!locations)
        return {};
    return QVariant::fromValue(*locations);
}
