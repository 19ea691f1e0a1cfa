#include "TNCourseLocationsValueTransformer.h"

#include <QtEndian>

#include <bit>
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

// The bytes are those of QDataStream (big-endian, doubles in full precision, a flag as one byte),
// which older stores hold; they are laid out by hand because a stream call per field costs more
// than the course's whole copy, and every upload and every new route pays it a thousand times.
QByteArray TNCourseLocationsValueTransformer::dataWithLocations(const QList<platform::Location> &locations)
{
    QByteArray data(5 + qsizetype(locations.size()) * LocationSize, Qt::Uninitialized);
    char *out = data.data();
    *out++ = char(FormatVersion);
    qToBigEndian(quint32(locations.size()), out);
    out += 4;
    auto put = [&out](double value) {
        qToBigEndian(std::bit_cast<quint64>(value), out);
        out += 8;
    };
    for (const auto &location : locations) {
        const auto &timestamp = location.timestamp();
        put(location.coordinate().latitude);
        put(location.coordinate().longitude);
        put(location.altitude());
        put(location.horizontalAccuracy());
        put(location.verticalAccuracy());
        *out++ = timestamp ? 1 : 0;
        put(timestamp ? timestamp->timeIntervalSinceReferenceDate() : 0.0);
    }
    return data;
}

std::optional<QList<platform::Location>> TNCourseLocationsValueTransformer::locationsWithData(const QByteArray &data)
{
    if (data.size() < 5)
        return std::nullopt;
    const char *in = data.constData();
    const quint8 version = quint8(in[0]);
    const quint32 count = qFromBigEndian<quint32>(in + 1);
    if (version != FormatVersion || qint64(count) * LocationSize != qint64(data.size()) - 5)
        return std::nullopt;
    in += 5;
    auto take = [&in] {
        const double value = std::bit_cast<double>(qFromBigEndian<quint64>(in));
        in += 8;
        return value;
    };
    QList<platform::Location> locations;
    locations.reserve(count);
    for (quint32 i = 0; i < count; ++i) {
        const double latitude = take();
        const double longitude = take();
        const double altitude = take();
        const double horizontal = take();
        const double vertical = take();
        const bool hasTime = *in++ != 0;
        const double seconds = take();
        std::optional<platform::Date> timestamp;
        if (hasTime)
            timestamp = platform::Date(seconds);
        locations.append(platform::Location({latitude, longitude}, altitude, horizontal, vertical, timestamp));
    }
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
