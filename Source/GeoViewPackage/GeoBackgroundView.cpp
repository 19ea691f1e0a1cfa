/*
 * Sets up the map's base view and keeps its geographic frame: centre, last point of interest, zoom
 * level and the grid that ties view points to places. The grid is a rect whose two corners hold
 * both a place and a view position; it comes from a calibration tile of the tile pipeline, and the
 * conversions between view and map read it. A new centre or level rebuilds the grid and
 * re-projects the tile layers, while a scroll only shifts the corners and reads the new centre
 * back from them. A change of level goes through the last point, so callers that want another
 * centre set it again afterwards. Until the pipeline delivers a calibration the grid is the zero
 * rect, which code using it has to expect.
 */
#include "GeoBackgroundView.h"

#include "Font+UXFont.h"
#include "GeoServiceSettings.h"
#include "GeoSourceTimeZones.h"
#include "HVDebug.h"
#include "HVTaskQueue.h"
#include "HVTraceLog.h"
#include "HVUserDefaults.h"
#include "HVUserLocation.h"
#include "MapViewTilesServer.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Graphics/GraphicsContext.h"

#include <QAbstractScrollArea>
#include <QCoreApplication>
#include <QLabel>
#include <QResizeEvent>

#include <cmath>

namespace GeoBackgroundViewSupport {

// The pipeline's calibration tile, or the zero rect while no pipeline is installed.
GeoRect calibrationGeoRect(const CGRect &screenRect, const GeoPoint &center, long zoomLevel)
{
    const auto server = MapViewTilesServer::sharedServer();
    if (!server)
        return HVZeroGeoRect;
    return server->calibrationGeoRectForScreenRect(screenRect, center, zoomLevel);
}

} // namespace GeoBackgroundViewSupport

using namespace GeoBackgroundViewSupport;

GeoBackgroundView::GeoBackgroundView(QWidget *parent)
    : HVResponderView(parent)
{
    setupBackgroundView();
}

GeoBackgroundView::GeoBackgroundView(const QRectF &frame, QWidget *parent)
    : HVResponderView(frame, parent)
{
    setupBackgroundView();
}

GeoBackgroundView::~GeoBackgroundView()
{
    // A view can be destroyed without dispose() having run, so the pipeline's registration, the
    // pending reload and the animation are dropped here as well. If dispose() did run,
    // disposeAnimation() finds no animation and returns.
    MapViewTilesServer::removeObserver(this);
    HVTaskQueue::defaultMainQueue()->cancelPerformSelectorsWithSignature(deferredReloadSignature());
    disposeAnimation();
}

void GeoBackgroundView::registerDefaults()
{
    QVariantMap values{{MapDownloadQualityKey, qint64(MRMapDefaultSource)}, {MapShowContourQualityKey, true}};
    // The region is the settings resource's, where the service settings that fit it live.
    const QVariant region = GeoServiceSettings::shippedValueForKey(MapDefaultRegionKey);
    // Without a shipped region the key stays unregistered instead of getting an invalid value.
    if (region.isValid())
        values.insert(MapDefaultRegionKey, region);
    HVUserDefaults::standardUserDefaults()->registerDefaults(values);
}

namespace {

// "longitude,latitude[,...]" as a map centre; the zero point when the text names no place.
GeoPoint geoPointFromLocationText(const QString &text)
{
    const QStringList parts = text.split(QLatin1Char(','));
    GeoPoint point = HVZeroGeoPoint;
    // Parts after the second, such as an altitude, are ignored: "8.5,50.1,120" gives longitude 8.5
    // and latitude 50.1, while "8.5" alone gives the zero point.
    if (parts.size() < 2)
        return point;
    bool lonOK = false;
    bool latOK = false;
    const double lon = parts.at(0).trimmed().toDouble(&lonOK);
    const double lat = parts.at(1).trimmed().toDouble(&latOK);
    // Latitude stops at 85 degrees rather than 90 because the Web Mercator tile square ends just
    // above 85.
    if (!lonOK || !latOK || lon < -180 || lon > 180 || lat < -85 || lat > 85)
        return point;
    point.lon = lon;
    point.lat = lat;
    return HVIsValidGeoPoint(point) ? point : HVZeroGeoPoint;
}

} // namespace

GeoPoint GeoBackgroundView::initialCenterGeoPoint()
{
    // The candidates are tried in order and the first valid one wins, so a stored map location
    // counts only when the time zone yields no valid place.
    const CLLocationCoordinate2D city = GeoSourceTimeZones().geoLocationCoordinateForDefaultTimeZone();
    GeoPoint center = HVZeroGeoPoint;
    center.lon = city.longitude;
    center.lat = city.latitude;
    if (HVIsValidGeoPoint(center))
        return center;
    const platform::UserDefaults &defaults = platform::UserDefaults::standard();
    center = geoPointFromLocationText(defaults.stringForKey(LastMapLocationKey));
    if (HVIsValidGeoPoint(center))
        return center;
    center = geoPointFromLocationText(defaults.stringForKey(MapDefaultRegionKey));
    if (HVIsValidGeoPoint(center))
        return center;
    // A default region the user overwrote with no place: the shipped one.
    center = geoPointFromLocationText(GeoServiceSettings::shippedValueForKey(MapDefaultRegionKey).toString());
    if (HVIsValidGeoPoint(center))
        return center;
    // Only a damaged resource gets here: central Germany, which every shipped map covers, rather
    // than (0, 0), which is no place.
    center.lon = 8.6821;
    center.lat = 50.1109;
    return center;
}

void GeoBackgroundView::setupBackgroundView()
{
    // Must come before the centre is chosen: initialCenterGeoPoint() may fall back to the default
    // region registered here.
    registerDefaults();
    _mapLegendStyle = 0;
    _displayGeoRect = HVZeroGeoRect;
    _lastGeoPoint = HVZeroGeoPoint;
    // A new map shows the city of the system's time zone (or the last or default region) until
    // something better is known.
    _centerGeoPoint = initialCenterGeoPoint();
    // In the middle of the usual range, tile zoom 18 − 9 = 9.
    _zoomLevel = 9;
    _mapBackgroundColor = QColor();
    _inScrollAnimation = false;
    _backgroundHilite = 1.0;
    _isDrawingToPDF = false;
    _isDrawingToBuffer = false;
    _hudColor = QColor::fromRgbF(0.141f, 0.141f, 0.141f, 0.8f);
    initAnimation();
    // This runs inside the constructor, where virtual calls stop at this class: a subclass's own
    // initSubViews() or rectForScaleBracket() is not reached from here.
    initSubViews();
}

// ---- Life cycle ----

void GeoBackgroundView::initSubViews()
{
    const QColor textColor = _mapLegendStyle != 0 ? QColor(Qt::black) : QColor(Qt::white);
    const CGRect strip = rectForScaleBracket();
    const auto makeField = [&](Qt::Alignment alignment, double fontSize) {
        // The view, as parent, owns the label. The members are QPointers, so they turn null once
        // the label is deleted.
        auto *field = new QLabel(this);
        field->setAlignment(alignment | Qt::AlignVCenter);
        QPalette palette = field->palette();
        palette.setColor(QPalette::WindowText, textColor);
        palette.setColor(QPalette::Text, textColor);
        field->setPalette(palette);
        field->setAutoFillBackground(false);
        field->setFrameShape(QFrame::NoFrame);
        field->setFont(UXFont::labelFontOfSize(fontSize));
        // Clicks reach the view, which opens the attribution's link itself (mouseDown).
        field->setAttribute(Qt::WA_TransparentForMouseEvents);
        field->setTextInteractionFlags(Qt::NoTextInteraction);
        field->setFocusPolicy(Qt::NoFocus);
        setFrameOfSubview(field, strip);
        return field;
    };
    _bracketScaleField = makeField(Qt::AlignHCenter, UXFont::systemFontSizeForControlSize(0));
    _bracketScaleField->setTextFormat(Qt::PlainText);
    _bracketScaleField->setText(QStringLiteral("Hallo"));
    _serviceInfoField = makeField(Qt::AlignLeft, UXFont::systemFontSizeForControlSize(1));
    _serviceInfoField->setTextFormat(Qt::RichText);
    _serviceInfoField->setText(QString());
}

void GeoBackgroundView::awakeFromNib()
{
    MapViewTilesServer::addObserver(this);
    _registeredWithTilesServer = true;
}

void GeoBackgroundView::awake()
{
    HVResponderView::awake();
    updateBackgroundMap(true);
}

void GeoBackgroundView::dispose()
{
    MapViewTilesServer::removeObserver(this);
    _registeredWithTilesServer = false;
    // Cancelling ends in endAnimation(), which asks for a reload. The pending tasks are therefore
    // removed after it, so that nothing it may have scheduled is left behind.
    cancelAnimation();
    disposeAnimation();
    HVTaskQueue::defaultMainQueue()->cancelPerformSelectorsWithSignature(deferredReloadSignature());
    HVTaskQueue::defaultMainQueue()->cancelPerformSelectorsWithSignature(tilesMessageSignature());
    HVResponderView::dispose();
}

void GeoBackgroundView::setFrame(const QRectF &frame)
{
    setGeometry(frame.toRect());
    // A hidden widget hears of its new size only when it is shown; the map needs its grid now.
    if (testAttribute(Qt::WA_PendingResizeEvent)) {
        // The flag is cleared because the event is sent by hand on the next lines; otherwise Qt
        // would deliver the same resize again when the widget is shown.
        setAttribute(Qt::WA_PendingResizeEvent, false);
        QResizeEvent event(size(), QSize());
        QCoreApplication::sendEvent(this, &event);
    }
}

void GeoBackgroundView::resizeEvent(QResizeEvent *event)
{
    HVResponderView::resizeEvent(event);
    frameDidChange();
}

void GeoBackgroundView::frameDidChange()
{
    if (isDisposed())
        return;
    // One of the two calls does the work. With no animation running, this one reloads and
    // cancelAnimation() returns at once. During an animation this one does nothing, and cancelling
    // clears the flag and reloads through endAnimation().
    reloadBackgroundMap(false);
    cancelAnimation();
}

void GeoBackgroundView::viewDidEndLiveResize()
{
    setNeedsDisplay();
}

void GeoBackgroundView::setNeedsDisplayInRect(const CGRect &rect)
{
    const CGRect r = CGRectStandardize(rect);
    // Turns the y-up rect into Qt's: in a view 100 high, a rect at y 10 with height 20 has its top
    // at 100 − 10 − 20 = 70. Rounding outwards includes pixels that are only partly covered.
    update(QRectF(r.origin.x, height() - r.origin.y - r.size.height, r.size.width, r.size.height).toAlignedRect());
}

// ---- y-up geometry of the widget ----

CGPoint GeoBackgroundView::viewPointFromWidgetPoint(const QPointF &point) const
{
    // The flip is its own inverse: with a height of 100, 30 becomes 70 and 70 becomes 30. It uses
    // the present height, so a converted point does not hold after a resize.
    return {point.x(), height() - point.y()};
}

QPointF GeoBackgroundView::widgetPointFromViewPoint(CGPoint point) const
{
    return {point.x, height() - point.y};
}

CGRect GeoBackgroundView::frameOfSubview(const QWidget *subview) const
{
    const QRect g = subview->geometry();
    return CGRectMake(g.x(), height() - g.y() - g.height(), g.width(), g.height());
}

void GeoBackgroundView::setFrameOfSubview(QWidget *subview, const CGRect &frame)
{
    // Qt keeps the subview's distance from the top edge. When the view's height changes, the y-up
    // frame given here no longer matches and has to be set again.
    const CGRect f = CGRectStandardize(frame);
    subview->setGeometry(QRectF(f.origin.x, height() - f.origin.y - f.size.height, f.size.width, f.size.height)
                             .toAlignedRect());
}

// ---- Frame and transforms ----

void GeoBackgroundView::setDisplayGeoRect(const GeoRect &geoRect)
{
    if (platform::debugEnabled()) {
        HVAssert(!std::isnan(geoRect.botLeft.x));
        HVAssert(!std::isnan(geoRect.botLeft.y));
        HVAssert(!std::isnan(geoRect.topRight.x));
        HVAssert(!std::isnan(geoRect.topRight.y));
    }
    _displayGeoRect = geoRect;
}

void GeoBackgroundView::updateDisplayGeoRect()
{
    if (!HVIsValidGeoPoint(_centerGeoPoint))
        return;
    // The rebuild calls operations the subclasses override; they may ask for it again.
    if (_updateDisplayGeoRectStack != 0)
        return;
    // Every way out below this line must reset the guard, or the grid could never be rebuilt
    // again.
    _updateDisplayGeoRectStack = 1;
    const GeoRect calibration = calibrationGeoRect(visibleRect(), _centerGeoPoint, _zoomLevel);
    // Without a calibration the old grid stays as it is, and neither the layers nor the display
    // are touched.
    if (!isZeroGeoRect(calibration)) {
        // Five times the view each way, so points outside it stay on the same straight mapping.
        setDisplayGeoRect(GeoUtils::transformRect(extendedBounds(), calibration));
        updateScreenCoordinates();
        setNeedsDisplay();
    }
    _updateDisplayGeoRectStack = 0;
}

GeoPoint GeoBackgroundView::geoPointForScreenPoint(CGPoint point) const
{
    return GeoUtils::transformPointToGeoPointUsingGeoPoint(point, _displayGeoRect.botLeft, _displayGeoRect.topRight);
}

GeoRect GeoBackgroundView::geoRectForScreenRect(const CGRect &rect) const
{
    return GeoUtils::transformRect(rect, _displayGeoRect);
}

CGPoint GeoBackgroundView::screenPointForGeoPoint(const GeoPoint &geoPoint) const
{
    return GeoUtils::transformedScreenPointForGeoPoint(geoPoint, _displayGeoRect);
}

CGRect GeoBackgroundView::screenRectForGeoRect(const GeoRect &geoRect) const
{
    return GeoUtils::transformedScreenRectForGeoRect(geoRect, _displayGeoRect);
}

CGRect GeoBackgroundView::extendedBounds() const
{
    const double w = std::max(0.0, double(width()));
    const double h = std::max(0.0, double(height()));
    if (w == 0 || h == 0)
        return CGRectZero;
    // For a view of 800 by 600 this is the rect from (−1600, −1200) with size 4000 by 3000; its
    // middle is (400, 300), the same as that of the bounds.
    return CGRectMake(-2 * w, -2 * h, 5 * w, 5 * h);
}

GeoRect GeoBackgroundView::extendedBoundsGeoRect() const
{
    const GeoRect rect = geoRectForScreenRect(extendedBounds());
    // Five times the view can reach past the edge of the world at wide zoom levels, so corners
    // outside the valid range are capped.
    if (!HVIsValidWGSGeoPoint(rect.botLeft) || !HVIsValidWGSGeoPoint(rect.topRight))
        return HVCappedGeoRect(rect);
    return rect;
}

GeoRect GeoBackgroundView::boundsGeoRect() const
{
    if (isZeroGeoRect(_displayGeoRect))
        return HVZeroGeoRect;
    return geoRectForScreenRect(CGRect::fromQRectF(bounds()));
}

CGRect GeoBackgroundView::visibleRect() const
{
    CGRect visible = CGRect::fromQRectF(bounds());
    // Inside a scroll area only the viewport's part of the view is seen.
    for (QWidget *ancestor = parentWidget(); ancestor; ancestor = ancestor->parentWidget()) {
        auto *scrollArea = qobject_cast<QAbstractScrollArea *>(ancestor);
        if (!scrollArea || !scrollArea->viewport()->isAncestorOf(this))
            continue;
        const QWidget *viewport = scrollArea->viewport();
        // The viewport's rect in this view's coordinates, cut to the view. In a view 1000 high
        // whose viewport shows Qt rows 100 to 400, the y-up origin below becomes 1000 − 100 − 300
        // = 600.
        const QRect seen = QRect(mapFrom(viewport, QPoint(0, 0)), viewport->size()).intersected(rect());
        visible = CGRectMake(seen.x(), height() - seen.y() - seen.height(), seen.width(), seen.height());
        break;
    }
    return visible;
}

CGRect GeoBackgroundView::activeViewRect() const
{
    return visibleRect();
}

GeoRect GeoBackgroundView::visibleGeoRect() const
{
    return geoRectForScreenRect(visibleRect());
}

bool GeoBackgroundView::isDrawingToScreen() const
{
    if (_isDrawingToPDF || _isDrawingToBuffer)
        return false;
    return platform::GraphicsContext::current().drawingToScreen;
}

void GeoBackgroundView::updateScreenCoordinates()
{
    for (const ImageLayer *layer :
         {&_lowresImages, &_backgroundImages, &_contourImages, &_hillshadingImages, &_overlayImages})
        updateScreenCoordinatesForGeoImages(*layer);
    const GeoPoint center = GeoUtils::transformGeoPointToLocalGrid(_centerGeoPoint, _displayGeoRect);
    // A map with no place yet has nothing to place; a key or a scroll over it must not turn
    // that into an error the user sees.
    if (!HVIsValidGeoPoint(center))
        HVTrace(QStringLiteral("invalid geoPoint %1 displayGeoRect %2")
                    .arg(HVStringFromGeoPoint(center), HVStringFromGeoRect(_displayGeoRect)));
    // The place stays the same; only its position in the new grid is worked out again. A zero or
    // invalid result is ignored by setLastGeoPoint(), so the old point is then kept.
    setLastGeoPoint(GeoUtils::transformGeoPointToLocalGrid(_lastGeoPoint, _displayGeoRect));
}

void GeoBackgroundView::updateScreenCoordinatesWithOffset(CGPoint offset)
{
    if (HVIsZeroGeoPoint(_centerGeoPoint))
        return;
    // Only the view positions of the corners move, their places stay. After an offset of −30 in x,
    // the view point 400 shows the place that was at 430 before, without asking the pipeline for a
    // new calibration. Corners that are still zero points are no grid and stay untouched.
    for (GeoPoint *corner : {&_displayGeoRect.botLeft, &_displayGeoRect.topRight}) {
        if (HVIsZeroGeoPoint(*corner))
            continue;
        corner->x += offset.x;
        corner->y += offset.y;
    }
    // Read after the corners have moved, so that the centre is again the place in the middle of
    // what is seen.
    const CGRect visible = visibleRect();
    const GeoPoint center = geoPointForScreenPoint({CGRectGetMidX(visible), CGRectGetMidY(visible)});
    if (platform::debugEnabled()
        && (!HVIsValidGeoPoint(center) || (std::fabs(center.lon) < 2 && std::fabs(center.lat) < 2)))
        HVTrace(QStringLiteral("invalid geoPoint %1").arg(HVStringFromGeoPoint(center)));
    _centerGeoPoint = center;
    for (const ImageLayer *layer :
         {&_lowresImages, &_backgroundImages, &_contourImages, &_hillshadingImages, &_overlayImages})
        updateScreenCoordinatesWithOffsetForImages(offset, *layer);
}

// ---- Centre, last point and zoom ----

void GeoBackgroundView::setCenterGeoPoint(const GeoPoint &geoPoint)
{
    // An invalid point changes nothing: the old centre and grid stay in use.
    if (!HVIsValidGeoPoint(geoPoint)) {
        HVTrace(QStringLiteral("invalid geoPoint %1").arg(HVStringFromGeoPoint(geoPoint)));
        HVAssert(HVIsValidGeoPoint(_centerGeoPoint));
        if (HVIsDebuggerAttached())
            HVAssert(HVIsValidGeoPoint(geoPoint));
        return;
    }
    // A centre that hardly differs returns before the grid is touched, so this call cannot be used
    // to force a rebuild.
    if (std::fabs(_centerGeoPoint.lat - geoPoint.lat) < HVGeoCoordinateTolerance
        && std::fabs(_centerGeoPoint.lon - geoPoint.lon) < HVGeoCoordinateTolerance)
        return;
    _centerGeoPoint = geoPoint;
    updateDisplayGeoRect();
    // Needs the new grid, since it asks whether the last point is still in view. While it is, it
    // stays, and a later zoom then centres on it and not on the new centre.
    if (!HVIsGeoPointContainedInGeoRect(_lastGeoPoint, visibleGeoRect()))
        setLastGeoPoint(_centerGeoPoint);
}

void GeoBackgroundView::updateCenterGeoPoint()
{
    const CGRect visible = visibleRect();
    const GeoPoint center = geoPointForScreenPoint({CGRectGetMidX(visible), CGRectGetMidY(visible)});
    if (!HVIsValidGeoPoint(center)) {
        HVTrace(QStringLiteral("invalid geoPoint %1").arg(HVStringFromGeoPoint(center)));
        return;
    }
    // Here the grid is the source and the centre follows from it, so the fields are written
    // directly; setCenterGeoPoint() would rebuild the grid around the point just read from it.
    _centerGeoPoint = center;
    _lastGeoPoint = center;
    updateBackgroundMap(true);
}

GeoPoint GeoBackgroundView::lastGeoPoint()
{
    if (!HVIsValidGeoPoint(_lastGeoPoint))
        _lastGeoPoint = _centerGeoPoint;
    return _lastGeoPoint;
}

void GeoBackgroundView::setLastGeoPoint(const GeoPoint &geoPoint)
{
    // Zero points and points outside the world are dropped silently, so callers can pass on a
    // conversion that failed without losing the point they had.
    if (HVIsZeroGeoPoint(geoPoint))
        return;
    if (!HVIsGeoPointContainedInGeoRect(geoPoint, HVWorldGeoRect) || !HVIsValidGeoPoint(geoPoint))
        return;
    _lastGeoPoint = geoPoint;
}

void GeoBackgroundView::setLastPoint(CGPoint point)
{
    setLastGeoPoint(GeoUtils::transformPointToGeoPointUsingGeoRect(point, boundsGeoRect()));
}

void GeoBackgroundView::updateLastGeoPointForGeoRect(const GeoRect &geoRect)
{
    // A last point inside the rect is kept, as it may be more exact than the rect's centre.
    if (HVIsGeoPointContainedInGeoRect(_lastGeoPoint, geoRect))
        return;
    setLastGeoPoint(HVGeoRectGetCenter(geoRect));
}

void GeoBackgroundView::primitiveSetZoomLevel(long zoomLevel)
{
    // Requests beyond the range end at its edge: the 20 that zoomLevelForGeoRect() returns when
    // nothing fits becomes 11.
    _zoomLevel = std::clamp(zoomLevel, 0L, 11L);
}

void GeoBackgroundView::setZoomLevel(long zoomLevel)
{
    const long previous = _zoomLevel;
    primitiveSetZoomLevel(zoomLevel);
    // Compared after clamping: asking for 20 while at 11 is no change and reloads nothing.
    if (_zoomLevel == previous)
        return;
    // The old grid has the old level's scale. It is cleared first, so that it cannot be used for
    // the new level if the pipeline has no calibration to give.
    _displayGeoRect = HVZeroGeoRect;
    // Zooming keeps the last point of interest in the middle, not the old centre.
    const GeoPoint last = lastGeoPoint();
    if (HVIsValidGeoPoint(last))
        setCenterGeoPoint(last);
    if (!HVIsValidGeoPoint(_centerGeoPoint))
        setCenterOnUserLocation();
    platform::systemLog(QString::asprintf("-------- setZoomLevel: %ld -----------------", _zoomLevel));
    reloadData();
}

void GeoBackgroundView::setZoomLevelCenterGeoPoint(long zoomLevel, const GeoPoint &centerGeoPoint)
{
    // The centre comes first because it can replace the last point, on which setZoomLevel() then
    // centres. It does so only when the last point has left the view; otherwise the map ends up
    // centred on the old last point.
    setCenterGeoPoint(centerGeoPoint);
    setZoomLevel(zoomLevel);
}

long GeoBackgroundView::zoomLevelForLowRes() const
{
    if (_zoomLevel < -3)
        return 0;
    // Three levels wider, so one low-res tile covers 8 by 8 tiles of the map's own level: level 4
    // uses 7. From level 9 on the widest level, 11, is used.
    if (_zoomLevel < 9)
        return _zoomLevel + 3;
    return 11;
}

long GeoBackgroundView::zoomLevelForGeoRect(const GeoRect &geoRect)
{
    if (!HVAssert(HVIsValidGeoRect(geoRect)))
        return 20;
    const GeoPoint center = HVGeoRectGetCenter(geoRect);
    const CGRect active = activeViewRect();
    // Goes from the closest level outwards and stops at the first one where the rect is smaller
    // than the active rect both ways. Each level halves the scale: a rect of 3000 by 1000 points
    // at level 0 is about 750 by 250 at level 2, the first to fit 800 by 600. Levels above 11 can
    // be returned although the map clamps them.
    for (long level = 0; level <= 19; ++level) {
        const GeoRect calibration = calibrationGeoRect(active, center, level);
        const CGRect rect = GeoUtils::transformedScreenRectForGeoRect(geoRect, calibration);
        if (CGRectGetWidth(active) > CGRectGetWidth(rect) && CGRectGetHeight(active) > CGRectGetHeight(rect))
            return level;
    }
    return 20;
}

void GeoBackgroundView::setCenterOnUserLocation()
{
    // One request at a time. setZoomLevel(), which the location block below calls, can come back
    // here while the map has no valid centre, and would otherwise start another request.
    if (_centerOnUserLocationStack != 0)
        return;
    ++_centerOnUserLocationStack;
    // Only what the user does from now on stops this request; earlier work on the map does not
    // count.
    _userTookOverMap = false;
    // The request may outlive the view: the blocks look it up again and check its state.
    QPointer<GeoBackgroundView> weakSelf(this);
    HVUserLocation::sharedUserLocation()->bestUserLocationWithAccuracy(
        UserLocationAccuracy, UserLocationTimeout,
        [weakSelf](const platform::Location &location, bool *) {
            // Better fixes keep coming for a while; once the user has begun to work on the map,
            // moving it would pull the places from under the pointer.
            if (!weakSelf || weakSelf->isDisposed() || weakSelf->_userTookOverMap)
                return;
            GeoPoint center = HVZeroGeoPoint;
            center.lon = location.coordinate().longitude;
            center.lat = location.coordinate().latitude;
            if (!HVIsValidGeoPoint(center))
                return;
            weakSelf->setCenterGeoPoint(center);
            const double accuracy = location.horizontalAccuracy();
            // The less exact the fix, the wider the map: 150 m gives level 4, 400 m level 9 and
            // 1000 m level 11.
            weakSelf->setZoomLevel(accuracy < 200 ? 4 : accuracy < 600 ? 9 : 11);
            weakSelf->updateBackgroundMap(true);
            weakSelf->setNeedsDisplay();
        },
        [weakSelf](const std::optional<platform::Location> &) {
            // Frees the guard when the request is over, whether or not a location was found, so
            // that a later call can ask again.
            if (weakSelf && !weakSelf->isDisposed())
                --weakSelf->_centerOnUserLocationStack;
        });
}

void GeoBackgroundView::setBackgroundHilite(double hilite)
{
    if (hilite == _backgroundHilite)
        return;
    _backgroundHilite = hilite;
    setNeedsDisplay();
}

QString GeoBackgroundView::deferredReloadSignature() const
{
    // The address makes the signature differ from view to view, so cancelling removes this view's
    // reload and leaves those of other maps. Scheduling and cancelling must use the same text.
    return QString::asprintf("%p_deferredReloadBackoundMap", static_cast<const void *>(this));
}

std::shared_ptr<WMSService> GeoBackgroundView::bestServiceAtCenter() const
{
    const auto server = MapViewTilesServer::sharedServer();
    if (!server)
        return nullptr;
    // Asked anew each time, since the best service can change with the centre and the level.
    return server->mapServiceForGeoPoint(_centerGeoPoint, _zoomLevel, MRMapBestAvailableQuality);
}
