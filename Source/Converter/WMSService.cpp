/*
 * Answers questions about one map service from its dictionary: identity, rank, zoom levels and
 * covered area. Plain getters convert their entry at each call, while the outline and the zoom
 * range are computed at first use and cached; setValueForKey therefore drops the cached value that
 * depends on the key it writes. Coverage comes in two forms, a text with two corners or a list of
 * points, and both geoBounds and coveragePath branch on the form. containsGeoPoint and
 * drawWithCalibrationGeoRect work on the outline from coveragePath, so they see an empty one when
 * the coverage is incomplete.
 */
#include "WMSService.h"

#include "AbstractGeoSource.h"
#include "HVDebug.h"

#include "Platform/Foundation/Object.h"
#include "Platform/Graphics/GraphicsContext.h"

#include <QPainter>

namespace WMSServiceFile {

// Fewer points than this do not make a coverage outline.
constexpr qsizetype MinimumCoveragePoints = 4;
// The extent of a service that names none.
constexpr double DefaultGeoExtend = 0.04;

QString incompleteCoverageMessage(const QString &identifier)
{
    return QStringLiteral("incomplete GeoCoverage for service %1").arg(identifier);
}

// A list value of texts (the property list's array) as texts.
QStringList stringList(const QVariant &value)
{
    QStringList strings;
    for (const QVariant &element : value.toList())
        strings.append(element.toString());
    return strings;
}

// Tells the two forms of coverage apart. A missing value is no text either, so it takes the list
// branch and ends in the incomplete-coverage assertion.
bool isCoverageString(const QVariant &value)
{
    return value.typeId() == QMetaType::QString;
}

// The piece as a number; a missing or unreadable piece reads 0, as the service list was always
// read.
double numberAt(const QStringList &pieces, qsizetype index)
{
    return index < pieces.size() ? pieces.at(index).trimmed().toDouble() : 0;
}

float floatAt(const QStringList &pieces, qsizetype index)
{
    return index < pieces.size() ? pieces.at(index).trimmed().toFloat() : 0;
}

// A rect without extent, both corners being the same point: geoBounds starts from it and widens it
// with the points that follow.
GeoRect pointRect(double lon, double lat, double alt)
{
    GeoPoint point = HVZeroGeoPoint;
    point.lon = lon;
    point.lat = lat;
    point.alt = alt;
    return {point, point};
}

// The limits themselves are valid: longitude 180 and latitude -90 pass.
bool isValidCoordinate(double lon, double lat)
{
    return !std::isnan(lon) && !std::isnan(lat) && std::fabs(lon) <= 180 && std::fabs(lat) <= 90;
}

} // namespace WMSServiceFile

WMSService::WMSService(QVariantMap contentDict)
    : _contentDict(std::move(contentDict))
{
}

WMSService::~WMSService() = default;

std::shared_ptr<WMSService> WMSService::serviceWithDictionary(const QVariantMap &dictionary, const QString &requestType)
{
    if (dictionary.isEmpty())
        return nullptr;
    const QVariant quality = dictionary.value(QualityLayerKey);
    if (!quality.isValid() || quality.toLongLong() == 0)
        return nullptr;
    const QVariant request = dictionary.value(RequestKey);
    if (!request.isValid() || request.toString() != requestType)
        return nullptr;
    return serviceWithDictionary(dictionary);
}

std::shared_ptr<WMSService> WMSService::serviceWithDictionary(const QVariantMap &dictionary)
{
    return std::make_shared<WMSService>(dictionary);
}

std::shared_ptr<WMSService> WMSService::copy() const
{
    // The map shares its data until one side writes to it, so changing the copy leaves this
    // service's dictionary untouched.
    return std::make_shared<WMSService>(_contentDict);
}

QVariant WMSService::valueForKey(const QString &key) const
{
    return _contentDict.value(key);
}

void WMSService::setValueForKey(const QString &key, const QVariant &value)
{
    if (value.isValid())
        _contentDict.insert(key, value);
    else
        _contentDict.remove(key);
    // The lazy values follow the dictionary they are read from.
    if (key == GeoCoverageKey)
        _hasCoveragePath = false;
    else if (key == ZoomLevelKey || key == ZoomLevelRangeKey)
        _zoomLevelRange = HVZeroRange;
}

QString WMSService::name() const
{
    return _contentDict.value(NameKey).toString();
}

QString WMSService::identifier() const
{
    return _contentDict.value(IdentifierKey).toString();
}

QString WMSService::copyright() const
{
    const QVariant copyright = _contentDict.value(CopyrightKey);
    if (copyright.isValid())
        return copyright.toString();
    return _contentDict.value(CommentKey).toString();
}

QString WMSService::termsAndConditionsURL() const
{
    return _contentDict.value(TermsURLKey).toString();
}

std::shared_ptr<AbstractGeoSource> WMSService::geoSource() const
{
    return platform::objectFromVariant<AbstractGeoSource>(_contentDict.value(GeoSourceKey));
}

long WMSService::quality() const
{
    return long(_contentDict.value(QualityLayerKey).toLongLong());
}

bool WMSService::available() const
{
    const QVariant quality = _contentDict.value(QualityLayerKey);
    // The truth value can differ from a test of quality() against 0: a text such as "high" reads 0
    // as a number but true here.
    return quality.isValid() && quality.toBool();
}

bool WMSService::isRequestType(const QString &requestType) const
{
    const QVariant request = _contentDict.value(RequestKey);
    return request.isValid() && request.toString() == requestType;
}

bool WMSService::isFixedGridService() const
{
    return isRequestType(GoogleSatelliteRequest) || isRequestType(VirtualEarthRequest);
}

CGSize WMSService::geoExtend() const
{
    // Read in single precision, as the service list has always been read.
    const float extend = _contentDict.value(WGS84ExtendKey).toFloat();
    // An absent or unreadable entry also converts to 0 and so gets the default. Single precision
    // shows in the result: an entry of 0.1 comes back as about 0.1000000015.
    const double degrees = extend == 0 ? WMSServiceFile::DefaultGeoExtend : double(extend);
    return {degrees, degrees};
}

NSRange WMSService::zoomLevelRange() const
{
    // A length of 0 doubles as the mark for "not computed yet", which is why setValueForKey resets
    // the range to HVZeroRange instead of clearing a flag.
    if (_zoomLevelRange.length != 0)
        return _zoomLevelRange;
    const QVariant zoomLevel = _contentDict.value(ZoomLevelKey);
    if (zoomLevel.isValid()) {
        // "ZoomLevel" takes precedence over "ZoomLevelRange". A value of 18 gives location 0 and
        // length 18, so levels 0 to 17; a negative value is raised to 0 before the unsigned cast
        // and gives the empty range.
        _zoomLevelRange = NSMakeRange(0, std::size_t(std::max<qlonglong>(0, zoomLevel.toLongLong())));
    } else if (const QVariant range = _contentDict.value(ZoomLevelRangeKey); range.isValid()) {
        // Only the first and last pieces count. "3,17" covers levels 3 to 17, that is location 3
        // and length 15; a single number such as "5" is both first and last and gives level 5
        // alone.
        const QStringList pieces = range.toString().split(u',');
        const qlonglong first = pieces.isEmpty() ? 0 : pieces.first().trimmed().toLongLong();
        const qlonglong last = pieces.isEmpty() ? 0 : pieces.last().trimmed().toLongLong();
        _zoomLevelRange = HVMakeRangeWithAbsolute(std::size_t(std::max<qlonglong>(0, first)),
                                                  std::size_t(std::max<qlonglong>(0, last)));
    } else {
        _zoomLevelRange = HVZeroRange;
    }
    return _zoomLevelRange;
}

bool WMSService::isZoomLevelInRange(long zoomLevel) const
{
    // Must come before the casts below: a negative level turned into an unsigned number would
    // become a huge one.
    if (zoomLevel < 0)
        return false;
    const NSRange range = zoomLevelRange();
    return range.location <= std::size_t(zoomLevel) && std::size_t(zoomLevel) < range.location + range.length;
}

QStringList WMSService::coveragePointStrings() const
{
    const QStringList points = WMSServiceFile::stringList(_contentDict.value(GeoCoverageKey));
    // The empty list returned after the assertion lets geoBounds skip its loop and answer the zero
    // rect.
    if (points.size() < WMSServiceFile::MinimumCoveragePoints) {
        hvdebug::fail(HV_CHECK_SITE(true), WMSServiceFile::incompleteCoverageMessage(identifier()));
        return {};
    }
    return points;
}

GeoRect WMSService::geoBounds() const
{
    using namespace WMSServiceFile;
    const QVariant coverage = _contentDict.value(GeoCoverageKey);
    GeoRect bounds = HVZeroGeoRect;
    if (isCoverageString(coverage)) {
        // The corners are taken in the order written, bottom left first: "7,46,9,48" gives
        // longitudes 7 to 9 and latitudes 46 to 48. Unlike coveragePath, nothing here sorts them.
        const QStringList pieces = coverage.toString().split(u',');
        bounds.botLeft.lon = numberAt(pieces, 0);
        bounds.botLeft.lat = numberAt(pieces, 1);
        bounds.topRight.lon = numberAt(pieces, 2);
        bounds.topRight.lat = numberAt(pieces, 3);
        return bounds;
    }
    const QStringList points = coveragePointStrings();
    for (const QString &text : points) {
        const QStringList pieces = text.split(u',');
        const double lon = numberAt(pieces, 0);
        const double lat = numberAt(pieces, 1);
        const double alt = pieces.size() > 2 ? numberAt(pieces, 2) : 0;
        // A point at the zero longitude and latitude counts as no point and does not stretch the
        // bounds.
        if (lon == HVGeoZeroLongitude && lat == HVGeoZeroLatitude)
            continue;
        // The zero rect stands for "no point taken yet", so the first usable point becomes the
        // starting rect.
        if (bounds == HVZeroGeoRect) {
            bounds = pointRect(lon, lat, alt);
            continue;
        }
        if (!isValidCoordinate(bounds.botLeft.lon, bounds.botLeft.lat)
            || !isValidCoordinate(bounds.topRight.lon, bounds.topRight.lat) || !isValidCoordinate(lon, lat)) {
            bounds = HVZeroGeoRect;
            continue;
        }
        // Each side moves outwards only. From the point 7,46 the point 9,48 widens the rect to
        // longitudes 7 to 9 and latitudes 46 to 48; a later 8,47 changes nothing.
        GeoRect grown = HVZeroGeoRect;
        grown.botLeft.lon = std::min(bounds.botLeft.lon, lon);
        grown.botLeft.lat = std::min(bounds.botLeft.lat, lat);
        grown.topRight.lon = std::max(bounds.topRight.lon, lon);
        grown.topRight.lat = std::max(bounds.topRight.lat, lat);
        bounds = grown;
    }
    return bounds;
}

QPainterPath WMSService::coveragePath() const
{
    using namespace WMSServiceFile;
    // A separate flag is needed because an empty path cannot tell "not built" from "built".
    if (_hasCoveragePath)
        return _coveragePath;
    const QVariant coverage = _contentDict.value(GeoCoverageKey);
    if (isCoverageString(coverage)) {
        const QStringList pieces = coverage.toString().split(u',');
        // Nothing is cached on this way out, so each further call reports the corrupt coverage
        // again.
        if (coverage.toString().isEmpty()) {
            hvdebug::fail(HV_CHECK_SITE(true), QStringLiteral("corrupt GeoCoverage for service %1").arg(identifier()));
            return {};
        }
        const QPointF a(floatAt(pieces, 0), floatAt(pieces, 1));
        const QPointF b(floatAt(pieces, 2), floatAt(pieces, 3));
        QPainterPath path;
        // Here the corners may come in either order: "9,48,7,46" and "7,46,9,48" both give x 7, y
        // 46, width 2 and height 2.
        path.addRect(QRectF(a, b).normalized());
        _coveragePath = path;
        _hasCoveragePath = true;
        return _coveragePath;
    }
    // The cast lets this const getter share the public rebuild method, which writes only mutable
    // fields. With too few points it leaves an empty path and the flag unset, so the next call
    // tries again.
    const_cast<WMSService *>(this)->updateCoveragePathWithArray(stringList(coverage));
    return _coveragePath;
}

void WMSService::updateCoveragePathWithArray(const QStringList &points)
{
    using namespace WMSServiceFile;
    // The old outline is dropped before the assertion, so an earlier area does not outlive a list
    // that cannot replace it.
    if (points.size() < MinimumCoveragePoints) {
        _coveragePath = QPainterPath();
        _hasCoveragePath = false;
        hvdebug::fail(HV_CHECK_SITE(true), incompleteCoverageMessage(identifier()));
        return;
    }
    QPainterPath path;
    for (qsizetype i = 0; i < points.size(); ++i) {
        const QStringList pieces = points.at(i).split(u',');
        const QPointF point(floatAt(pieces, 0), floatAt(pieces, 1));
        if (i == 0)
            path.moveTo(point);
        else
            path.lineTo(point);
    }
    // Closing adds a line back to the first point unless the list already ends there, so four
    // distinct points make five elements. drawWithCalibrationGeoRect relies on that last repeated
    // element.
    path.closeSubpath();
    path.setFillRule(Qt::WindingFill);
    _coveragePath = path;
    _hasCoveragePath = true;
}

bool WMSService::containsGeoPoint(const GeoPoint &point) const
{
    // Works on a copy, so setting the fill rule leaves the cached outline alone. The rectangle
    // built from a coverage text does not have this rule set.
    QPainterPath path = coveragePath();
    path.setFillRule(Qt::WindingFill);
    return path.contains(QPointF(point.lon, point.lat));
}

void WMSService::drawWithCalibrationGeoRect(const GeoRect &gridGeoRect) const
{
    QPainter *painter = platform::GraphicsContext::current().painter;
    const QPainterPath coverage = coveragePath();
    if (!painter)
        return;
    QPainterPath local;
    local.setFillRule(Qt::WindingFill);
    // The last element closes the outline; it repeats the first point.
    const int count = coverage.elementCount();
    // Written as i + 1 < count so that an empty outline, with a count of 0, runs no pass; nothing
    // is then filled.
    for (int i = 0; i + 1 < count; ++i) {
        const QPainterPath::Element element = coverage.elementAt(i);
        GeoPoint geo = HVZeroGeoPoint;
        geo.lon = element.x;
        geo.lat = element.y;
        GeoPoint grid = GeoUtils::transformGeoPointToLocalGrid(geo, gridGeoRect);
        if (HVIsZeroGeoPoint(grid))
            grid = HVZeroGeoPoint;
        const QPointF at(grid.x, grid.y);
        // The first point must open the subpath: a lineTo on an empty path would start at the
        // origin and pull the shape there.
        if (local.elementCount() == 0 || element.isMoveTo())
            local.moveTo(at);
        else
            local.lineTo(at);
    }
    local.closeSubpath();
    painter->fillPath(local, painter->brush());
}

QString WMSService::description() const
{
    return QStringLiteral("<WMSService 0x%1> %2 quality:%3 (%4)")
        .arg(quintptr(this), 0, 16)
        .arg(identifier())
        .arg(quality())
        .arg(name());
}
