/*
 * Gives typed access to the values of a map tile request, which an HVCache holds under fixed keys.
 * Coordinates are kept as comma-separated text, server and image wrapped in a QVariant; the writer
 * and reader of each form must stay in step. Text that cannot be read gives a zero point or
 * rectangle instead of an error. In debug mode a checksum over the entries reveals changes: code
 * that alters a context after updateChecksumForContext() must call it again before
 * validateChecksumForContext().
 */
#include "MapTileRequestContext.h"

#include "AbstractMapServer.h"
#include "HVCache.h"
#include "HVDebug.h"

#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/Object.h"

#include <QCoreApplication>
#include <QStringList>

#include <algorithm>
#include <atomic>

namespace MapTileRequestContextFile {

// The numbers of a comma-separated text; empty when a piece is not a number.
QList<double> numbers(const QString &text)
{
    QList<double> values;
    if (text.isEmpty())
        return values;
    const QStringList pieces = text.split(u',');
    for (const QString &piece : pieces) {
        bool ok = false;
        const double value = piece.trimmed().toDouble(&ok);
        // One bad piece discards the whole list, so the callers, who go by position, never get
        // shifted values: "7.5,x,8" gives nothing, not 7.5 and 8.
        if (!ok)
            return {};
        values.append(value);
    }
    return values;
}

// Checks stop after this many differences: one broken context should not flood the log.
constexpr int MaximumChecksumDifferences = 5;

// One count for the whole process, not for each context; atomic because contexts may be checked on
// several threads.
std::atomic<int> &checksumDifferences()
{
    static std::atomic<int> count{0};
    return count;
}

// An object's address relative to the application object: stable while the object lives, and
// the same kind of number whatever the address space looks like.
quint64 identityValue(const void *object)
{
    // Unsigned arithmetic wraps around, so an object that lies below the application object gives
    // a very large but equally repeatable number.
    return quint64(quintptr(object) - quintptr(QCoreApplication::instance()));
}

// The share of one value in the checksum; false for a kind of value the guard does not know.
bool checksumShare(const QVariant &value, quint64 *share)
{
    const QMetaType type = value.metaType();
    switch (type.id()) {
    // Texts, URLs and byte arrays count by length alone: replacing "abc" by "xyz" leaves the sum
    // as it was.
    case QMetaType::QString:
        *share = quint64(value.toString().size());
        return true;
    case QMetaType::QUrl:
        *share = quint64(value.toUrl().toString(QUrl::FullyEncoded).size());
        return true;
    case QMetaType::QByteArray:
        *share = quint64(value.toByteArray().size());
        return true;
    // Numbers count as whole numbers, so a small change in a fraction may not show. Negative ones
    // wrap around, which the unsigned sum bears.
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        *share = quint64(value.toLongLong());
        return true;
    // The types below get their ids at run time and so cannot be case labels.
    default:
        break;
    }
    if (type == QMetaType::fromType<platform::Error>()) {
        *share = quint64(value.value<platform::Error>().description().size());
        return true;
    }
    // An object counts by identity: putting another in its place changes the share, changing its
    // contents does not.
    if (platform::isObject(value)) {
        *share = identityValue(platform::objectFromVariant(value).get());
        return true;
    }
    if (type == QMetaType::fromType<GeoImagePtr>()) {
        *share = identityValue(value.value<GeoImagePtr>().get());
        return true;
    }
    return false;
}

} // namespace MapTileRequestContextFile

namespace MapTileRequestContext {

std::shared_ptr<HVCache> create()
{
    return HVCache::cache();
}

void setServerValues(HVCache &context, const QUrl &url, const QString &identifier, const GeoRect &geoRect,
                     long level, const std::shared_ptr<AbstractMapServer> &server)
{
    // All seven keys are written on each call; a value that is missing is passed as an invalid
    // QVariant rather than skipped.
    context.setValueForKey(url.isValid() && !url.isEmpty() ? QVariant(url) : QVariant(), RequestURLKey);
    // Only a null identifier counts as missing; an empty one is stored as text.
    context.setValueForKey(identifier.isNull() ? QVariant() : QVariant(identifier), ServiceIdentifierKey);
    context.setValueForKey(geoBoundsString(geoRect), GeoBoundsKey);
    // Takes the bottom left corner as given, while the bounds text sorts its corners first.
    context.setValueForKey(rotationOriginString(geoRect.botLeft), RotationOriginKey);
    context.setValueForKey(0.0, RotationKey);
    // The width of long depends on the platform, so the level is stored with 64 bits and
    // zoomLevel() converts it back.
    context.setValueForKey(qlonglong(level), ZoomLevelKey);
    context.setValueForKey(variantFromServer(server), DownloadCacheServerKey);
}

// Writes the smaller longitude and latitude, then the larger ones, whichever corner they come
// from: corners 12,48 and 11,47 give "11.000000,47.000000,12.000000,48.000000". Altitudes are left
// out.
QString geoBoundsString(const GeoRect &geoRect)
{
    // asprintf formats in the C locale whatever the user's locale is.
    return QString::asprintf("%f,%f,%f,%f", std::min(geoRect.botLeft.lon, geoRect.topRight.lon),
                             std::min(geoRect.botLeft.lat, geoRect.topRight.lat),
                             std::max(geoRect.botLeft.lon, geoRect.topRight.lon),
                             std::max(geoRect.botLeft.lat, geoRect.topRight.lat));
}

GeoRect geoRectFromBoundsString(const QString &text)
{
    const QList<double> values = MapTileRequestContextFile::numbers(text);
    GeoRect rect = HVZeroGeoRect;
    // Anything but four numbers gives the zero rectangle, which callers cannot tell from a stored
    // one of zeros.
    if (values.size() != 4)
        return rect;
    rect.botLeft.lon = values.at(0);
    rect.botLeft.lat = values.at(1);
    rect.topRight.lon = values.at(2);
    rect.topRight.lat = values.at(3);
    return rect;
}

QString rotationOriginString(const GeoPoint &point)
{
    // Rounds, so reading the text back may differ slightly from the point: five decimals of a
    // degree are about a metre on the ground.
    return QString::asprintf("%.5f,%.5f,%.3f", point.lon, point.lat, point.alt);
}

GeoPoint originFromString(const QString &text)
{
    const QList<double> values = MapTileRequestContextFile::numbers(text);
    // The altitude may be missing and is then 0; numbers after the third are ignored.
    if (values.size() < 2)
        return HVZeroGeoPoint;
    GeoPoint point = HVZeroGeoPoint;
    point.lon = values.at(0);
    point.lat = values.at(1);
    point.alt = values.size() > 2 ? values.at(2) : 0;
    return point;
}

QUrl requestURL(const HVCache &context)
{
    return context.valueForKey(RequestURLKey).toUrl();
}

QString serviceIdentifier(const HVCache &context)
{
    return context.valueForKey(ServiceIdentifierKey).toString();
}

GeoRect geoBounds(const HVCache &context)
{
    return geoRectFromBoundsString(context.valueForKey(GeoBoundsKey).toString());
}

GeoPoint rotationOrigin(const HVCache &context)
{
    return originFromString(context.valueForKey(RotationOriginKey).toString());
}

double rotation(const HVCache &context)
{
    return context.valueForKey(RotationKey).toDouble();
}

long zoomLevel(const HVCache &context)
{
    return long(context.valueForKey(ZoomLevelKey).toLongLong());
}

std::shared_ptr<AbstractMapServer> downloadCacheServer(const HVCache &context)
{
    return serverFromVariant(context.valueForKey(DownloadCacheServerKey));
}

double requestTimeout(const HVCache &context)
{
    // Gives 0 when no timeout is stored, which fits setRequestTimeout(), where zero and negative
    // values remove the setting.
    return context.valueForKey(RequestTimeoutKey).toDouble();
}

void setRequestTimeout(HVCache &context, double seconds)
{
    context.setValueForKey(seconds > 0 ? QVariant(seconds) : QVariant(), RequestTimeoutKey);
}

QString tileCacheKey(const HVCache &context)
{
    return context.valueForKey(TileCacheKey).toString();
}

QString downloadCachePath(const HVCache &context)
{
    return context.valueForKey(DownloadCachePathKey).toString();
}

bool isDownloadQueued(const HVCache &context)
{
    // The presence of a value counts, whatever it is: a stored false would also mean queued. The
    // canceled state below is read as a truth value instead.
    return context.valueForKey(DownloadQueuedKey).isValid();
}

bool isDownloadCanceled(const HVCache &context)
{
    return context.valueForKey(DownloadCanceledStateKey).toBool();
}

GeoImagePtr loadedImage(const HVCache &context)
{
    return imageFromVariant(context.valueForKey(DownloadLoadedImageKey));
}

void setLoadedImage(HVCache &context, const GeoImagePtr &image)
{
    context.setValueForKey(variantFromImage(image), DownloadLoadedImageKey);
}

quint64 checksumForContext(const HVCache &context)
{
    quint64 sum = 0;
    const QVariantList keys = context.allKeys();
    for (const QVariant &key : keys) {
        // The stored checksum must stay out of the sum, or each update would change the value it
        // is compared with.
        if (key.toString() == ChecksumKey)
            continue;
        const QVariant value = context.objectForKey(key);
        quint64 share = 0;
        // A value of unknown kind is reported and left out; the sum goes on with the others.
        if (!MapTileRequestContextFile::checksumShare(value, &share)) {
            platform::systemLog(QStringLiteral("MapViewTile checksum: %1 of unknown class %2")
                                    .arg(key.toString(), QString::fromLatin1(value.metaType().name())));
            hvdebug::fail(HV_CHECK_SITE(false), "#ensure failed for known value class");
            continue;
        }
        // Addition makes the sum independent of the order in which the keys come.
        sum += share;
    }
    return sum;
}

void updateChecksumForContext(HVCache &context)
{
    if (!platform::debugEnabled())
        return;
    // Summing and storing happen in one synchronized step, so that no synchronized change slips in
    // between and leaves a sum that is already outdated.
    context.synchronized([&] { context.setObject(QVariant::fromValue(checksumForContext(context)), ChecksumKey); });
}

bool validateChecksumForContext(HVCache &context)
{
    using namespace MapTileRequestContextFile;
    // Once five differences have been counted, each later check answers true without looking.
    if (!platform::debugEnabled() || checksumDifferences().load() >= MaximumChecksumDifferences)
        return true;
    bool same = true;
    context.synchronized([&] {
        const QVariant old = context.objectForKey(ChecksumKey);
        // Leaves the lambda only, with same still true: a context that never got a checksum counts
        // as unchanged.
        if (!old.isValid())
            return;
        same = checksumForContext(context) == old.toULongLong();
    });
    if (same)
        return true;
    // Counted and reported after the synchronized block, so the context is not held during the
    // report.
    ++checksumDifferences();
    hvdebug::fail(HV_CHECK_SITE(true), "sum == old");
    return false;
}

QVariant variantFromServer(const std::shared_ptr<AbstractMapServer> &server)
{
    return platform::toVariant(server);
}

std::shared_ptr<AbstractMapServer> serverFromVariant(const QVariant &value)
{
    return platform::objectFromVariant<AbstractMapServer>(value);
}

QVariant variantFromImage(const GeoImagePtr &image)
{
    // A null image becomes an invalid QVariant instead of a valid one around a null pointer, so
    // that isValid() tells whether there is an image.
    if (!image)
        return {};
    return QVariant::fromValue(image);
}

GeoImagePtr imageFromVariant(const QVariant &value)
{
    // Only the exact type is accepted; no conversion is tried.
    if (value.metaType() != QMetaType::fromType<GeoImagePtr>())
        return nullptr;
    return value.value<GeoImagePtr>();
}

} // namespace MapTileRequestContext
