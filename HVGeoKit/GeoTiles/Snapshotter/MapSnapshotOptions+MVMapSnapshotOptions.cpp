/*
 * Reduces snapshot options to an equality with tolerances, a 64-bit hash and a text digest. Hash
 * and digest both scale degrees by 100000 and pass doubles through the private helpers, which give
 * defined results for NaN, infinity and values out of range. Equality looks at differences while
 * the digest cuts to whole steps, so equal options can still have different digests.
 */
#include "MapSnapshotOptions+MVMapSnapshotOptions.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace MVMapSnapshotOptions {

namespace MVMapSnapshotOptionsPrivate {

// A double truncated toward zero into a signed 64-bit integer; values beyond its range are held
// at its ends and NaN gives 0, where a plain conversion would be undefined.
qint64 truncatedInteger(double value)
{
    // NaN has to go first: it fails both range tests below and would reach the cast.
    if (std::isnan(value))
        return 0;
    constexpr double limit = 9223372036854775808.0; // 2^63
    // 2^63 itself is one past the largest value, hence >= here, while −2^63 is still
    // representable, hence the strict < below.
    if (value >= limit)
        return std::numeric_limits<qint64>::max();
    if (value < -limit)
        return std::numeric_limits<qint64>::min();
    return qint64(value);
}

// The running hash plus a double: the sum taken as a double, truncated toward zero and wrapped
// into unsigned 64 bits (a negative sum as its two's complement).
quint64 addDouble(quint64 running, double value)
{
    double sum = std::trunc(double(running) + value);
    if (!std::isfinite(sum))
        return 0;
    constexpr double wrap = 18446744073709551616.0; // 2^64
    sum = std::fmod(sum, wrap);
    if (sum < 0)
        sum += wrap;
    // A small negative sum can round up to 2^64 when wrapped: −3 + 2^64 has no exact double, and
    // the nearest is 2^64, which does not fit.
    return sum >= wrap ? 0 : quint64(sum);
}

} // namespace MVMapSnapshotOptionsPrivate

bool isEqual(const platform::MapSnapshotOptions &options, const platform::MapSnapshotOptions &other)
{
    // Also makes an object equal to itself when a coordinate is NaN, which the comparisons below
    // would deny.
    if (&options == &other)
        return true;
    const platform::CoordinateRegion &a = options.region();
    const platform::CoordinateRegion &b = other.region();
    const double latitude = a.center.latitude - b.center.latitude;
    const double longitude = a.center.longitude - b.center.longitude;
    return latitude * latitude + longitude * longitude < 1e-10
        && std::fabs(a.span.latitudeDelta - b.span.latitudeDelta) <= 1e-5
        && std::fabs(a.span.longitudeDelta - b.span.longitudeDelta) <= 1e-5 && options.mapType() == other.mapType()
        && options.size() == other.size() && options.showsPointsOfInterest() == other.showsPointsOfInterest()
        && options.showsBuildings() == other.showsBuildings();
}

quint64 hash(const platform::MapSnapshotOptions &options)
{
    using MVMapSnapshotOptionsPrivate::addDouble;
    const platform::CoordinateRegion &region = options.region();
    // Both flags give 6, buildings alone 4, points of interest alone 2.
    quint64 h = 2 * (2 * quint64(options.showsBuildings()) + quint64(options.showsPointsOfInterest()));
    h = addDouble(h, options.size().width());
    h <<= 2;
    h = addDouble(h, options.size().height());
    h = 2 * (4 * h + quint64(options.mapType()));
    h = addDouble(h, region.center.latitude * 100000);
    h <<= 10;
    h = addDouble(h, region.center.longitude * 100000);
    h <<= 10;
    h = addDouble(h, region.span.latitudeDelta * 100000);
    h <<= 10;
    h = addDouble(h, region.span.longitudeDelta * 100000);
    h <<= 10;
    return h;
}

QString cacheDigest(const platform::MapSnapshotOptions &options)
{
    using MVMapSnapshotOptionsPrivate::truncatedInteger;
    const platform::CoordinateRegion &region = options.region();
    // The unsigned cast keeps minus signs out of the name, where "-" separates the fields.
    const auto hex = [](double value) { return QString::number(quint64(truncatedInteger(value)), 16).toUpper(); };
    return QStringLiteral("%1-%2-%3-%4-%5-%6-%7")
        .arg(hex(region.center.latitude * 100000), hex(region.center.longitude * 100000),
             hex(region.span.latitudeDelta * 100000), hex(region.span.longitudeDelta * 100000),
             QString::number(unsigned(options.mapType())), hex(options.size().width()), hex(options.size().height()));
}

} // namespace MVMapSnapshotOptions
