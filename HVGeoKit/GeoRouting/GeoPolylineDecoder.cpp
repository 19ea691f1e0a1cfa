#include "GeoPolylineDecoder.h"

#include <QStringView>

#include <cmath>
#include <limits>

namespace {

constexpr double CoordinateScale = 100000; // units of 1e-5 degree
constexpr double ElevationScale = 100;     // units of 1e-2 metre

// The characters of the text: a chunk is its character's code minus 63, and a character above
// "^" (94) says that another chunk of the same value follows.
constexpr char16_t FirstCharacter = 63;  // "?"
constexpr char16_t LastCharacter = 126;  // "~"
constexpr char16_t LastFinalCharacter = 94;
constexpr char16_t ContinuationBit = 32;

// 32 bits in chunks of 5: the seventh and last chunk holds only bits 30 and 31.
constexpr int MaxChunks = 7;
constexpr std::uint32_t MaxLastChunk = 3;

// Reads one value at position and moves position past it. Fails, without reading past the end,
// when the text ends inside the value, holds a character outside "?" to "~", or the value does
// not fit 32 bits; a text that breaks off or is garbled must not turn into wild coordinates.
bool readValue(const QChar *text, qsizetype length, qsizetype &position, std::int32_t &value)
{
    std::uint32_t result = 0;
    for (int chunk = 0; chunk < MaxChunks; ++chunk) {
        if (position >= length)
            return false;
        const char16_t c = text[position++].unicode();
        if (c < FirstCharacter || c > LastCharacter)
            return false;
        const std::uint32_t bits = std::uint32_t(c - FirstCharacter) & 31;
        const bool more = c > LastFinalCharacter;
        if (chunk == MaxChunks - 1 && (more || bits > MaxLastChunk))
            return false;
        result |= bits << (5 * chunk);
        if (!more) {
            // Undo the zig-zag: the lowest bit is the sign.
            value = std::int32_t((result >> 1) ^ (0u - (result & 1)));
            return true;
        }
    }
    return false;
}

// floor(value × scale), or the nearest whole number, as a 32-bit number. A double beyond that
// range (or NaN) has no conversion, so it is held at the nearer end of the range (NaN at 0)
// rather than left to undefined behaviour; no coordinate or elevation on Earth comes near it.
std::int32_t units(double value, double scale, GeoPolylineDecoder::Rounding rounding)
{
    const double scaled =
        rounding == GeoPolylineDecoder::Rounding::Nearest ? std::round(value * scale) : std::floor(value * scale);
    if (std::isnan(scaled))
        return 0;
    if (scaled <= double(std::numeric_limits<std::int32_t>::min()))
        return std::numeric_limits<std::int32_t>::min();
    if (scaled >= double(std::numeric_limits<std::int32_t>::max()))
        return std::numeric_limits<std::int32_t>::max();
    return std::int32_t(scaled);
}

// The difference on 32 bits, as the format defines it; it wraps rather than overflows.
std::int32_t difference(std::int32_t current, std::int32_t previous)
{
    return std::int32_t(std::uint32_t(current) - std::uint32_t(previous));
}

// Writes the characters of one number at out (room for MaxChunks) and answers their end.
char16_t *writeValue(char16_t *out, std::int32_t number)
{
    // Zig-zag: the sign moves to the lowest bit, so small negative numbers stay short.
    std::uint32_t z = (std::uint32_t(number) << 1) ^ std::uint32_t(number >> 31);
    while (z >= ContinuationBit) {
        *out++ = char16_t(((z & 31) | ContinuationBit) + FirstCharacter);
        z >>= 5;
    }
    *out++ = char16_t(z + FirstCharacter);
    return out;
}

} // namespace

bool GeoPolylineDecoder::decodePolylineString(const QString &string, bool containsElevation,
                                              const PointBlock &block) const
{
    const QChar *text = string.constData();
    const qsizetype length = string.size();
    qsizetype position = 0;
    // Sums of doubles, so that a long text of large steps cannot overflow them.
    double latitude = 0, longitude = 0, elevation = 0;
    bool stop = false;
    while (!stop && position < length) {
        std::int32_t dLatitude = 0, dLongitude = 0, dElevation = 0;
        if (!readValue(text, length, position, dLatitude) || !readValue(text, length, position, dLongitude)
            || (containsElevation && !readValue(text, length, position, dElevation)))
            return false;
        latitude += dLatitude;
        longitude += dLongitude;
        elevation += dElevation;
        block(latitude / CoordinateScale, longitude / CoordinateScale, elevation / ElevationScale, &stop);
    }
    return true;
}

QString GeoPolylineDecoder::encodePolylineWithElevation(bool elevation, qsizetype count, const ElementBlock &map,
                                                        Rounding rounding) const
{
    QString string;
    if (count <= 0)
        return string;
    // Most steps of a track take two to four characters a value.
    string.reserve(count * (elevation ? 9 : 6));
    std::int32_t previousLatitude = 0, previousLongitude = 0, previousElevation = 0;
    // A point's characters go to the string in one append, which costs less than one a value.
    char16_t characters[3 * MaxChunks];
    for (qsizetype index = 0; index < count; ++index) {
        const GeoPolylineElement element = map(index);
        const std::int32_t latitude = units(element.latitude, CoordinateScale, rounding);
        const std::int32_t longitude = units(element.longitude, CoordinateScale, rounding);
        char16_t *end = writeValue(characters, difference(latitude, previousLatitude));
        end = writeValue(end, difference(longitude, previousLongitude));
        previousLatitude = latitude;
        previousLongitude = longitude;
        if (elevation) {
            const std::int32_t height = units(element.elevation, ElevationScale, rounding);
            end = writeValue(end, difference(height, previousElevation));
            previousElevation = height;
        }
        string.append(QStringView(characters, end));
    }
    return string;
}

void GeoPolylineDecoder::encodeTo(QString &string, std::int32_t number)
{
    char16_t characters[MaxChunks];
    string.append(QStringView(characters, writeValue(characters, number)));
}
