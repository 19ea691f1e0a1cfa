/*
 * Shows a map in a Qt widget: a base map and overlays painted from cached square tiles, with
 * annotation widgets and small controls above them. Whatever moves the map ends in a new
 * _visibleMapRect, from which points, tiles and marks are placed. A paint draws what the tile
 * cache holds and sends missing or stale tiles to a global queue; finished images come back
 * through the main queue, enter the cache and cause another paint. View state belongs to the main
 * thread, and workers reach the view through a weak Link that the destructor empties. Region
 * changes are framed by a will-change and a did-change call to the delegate.
 */
#include "Platform/MapKit/MapView.h"

#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/MapKit/AnnotationDragGestureRecognizer.h"
#include "Platform/MapKit/AnnotationView.h"
#include "Platform/MapKit/BaseMapRenderer.h"
#include "Platform/MapKit/MapSnapshotter.h"
#include "Platform/MapKit/MapViewDelegate.h"
#include "Platform/MapKit/PinAnnotationView.h"
#include "Platform/MapKit/UserLocation.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVarLengthArray>
#include <QToolButton>
#include <QVariantAnimation>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace platform {

namespace {

// The dynamic property under which registerMapSubview stores a subview's class name and
// platformClassNameOfView finds it again.
const char *const MapSubviewClassNameProperty = "platformClassName";
// The deepest zoom level the view shows; at the other end, four worlds side by side.
constexpr double MaximumZoomLevel = 22;
// Tiles kept beyond those in view, so panning back or zooming out shows them at once.
constexpr qsizetype MapTileCacheLimit = 1500;
// Layered tiles kept beyond those of the last paint: a screen's worth and some.
constexpr qsizetype ComposedTileCacheLimit = 96;
// Painted beneath the tiles and also filled into opaque composed tiles, so both places must use
// this one colour or tile edges would show.
const QColor MapBackgroundColor(242, 239, 233);

// Guards the arithmetic on map rectangles: scales are found by dividing by width and height, so a
// zero, negative, infinite or NaN size would spread into every later conversion. A NaN size fails
// the comparison with 0 as well.
bool mapViewRectIsUsable(const MapRect &rect)
{
    return !mapRectIsNull(rect) && std::isfinite(rect.origin.x) && std::isfinite(rect.origin.y)
           && std::isfinite(rect.size.width) && std::isfinite(rect.size.height) && rect.size.width > 0
           && rect.size.height > 0;
}

void registerMapSubview(QWidget *view, const QString &className)
{
    view->setObjectName(className);
    view->setProperty(MapSubviewClassNameProperty, className);
}

// The widget the base map and the overlays are painted in.
class OverlayContainerView : public QWidget
{
public:
    // Its paint event hands the dirty rectangle to the map view unchanged, which works because
    // layoutSubviews gives the container the same origin and size as the view.
    explicit OverlayContainerView(MapView *mapView)
        : QWidget(mapView)
        , _mapView(mapView)
    {
        // Mouse events pass through to the map view, which does the panning, clicking and hit
        // testing itself.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // Qt then skips erasing the background, so drawMapContent has to fill the whole dirty
        // rectangle before anything else.
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QPainter painter(this);
        _mapView->drawMapContent(painter, event->rect());
    }

private:
    MapView *_mapView;
};

// The parent of the annotation widgets, lying over the painted map. Being transparent for the
// mouse also takes its children out of Qt's mouse delivery, so MapView finds the mark under the
// pointer with annotationViewAtPoint.
class AnnotationContainerView : public QWidget
{
public:
    explicit AnnotationContainerView(QWidget *parent)
        : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // No background is filled in, so the map painted by the container below stays visible
        // between the marks.
        setAttribute(Qt::WA_NoSystemBackground);
    }
};

// A north arrow; the map is never rotated, so it always points up.
class CompassView : public QWidget
{
public:
    explicit CompassView(QWidget *parent)
        : QWidget(parent)
    {
        setFixedSize(36, 36);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(QColor(0, 0, 0, 60), 1));
        painter.setBrush(QColor(255, 255, 255, 220));
        painter.drawEllipse(QRectF(1, 1, 34, 34));
        QPolygonF north({QPointF(18, 5), QPointF(23, 18), QPointF(13, 18)});
        QPolygonF south({QPointF(18, 31), QPointF(23, 18), QPointF(13, 18)});
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(215, 40, 30));
        painter.drawPolygon(north);
        painter.setBrush(QColor(150, 150, 150));
        painter.drawPolygon(south);
    }
};

// A bar of a round length (1, 2 or 5 times a power of ten metres) at the map's centre.
class ScaleView : public QWidget
{
public:
    explicit ScaleView(MapView *mapView)
        : QWidget(mapView)
        , _mapView(mapView)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFixedSize(120, 24);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // The scale is 0 while the view has no width or no usable area; then there is no distance
        // to measure and nothing is drawn.
        const double scale = _mapView->zoomScale();
        if (!(scale > 0))
            return;
        const QPointF centre(_mapView->width() / 2.0, _mapView->height() / 2.0);
        // The metres per point are measured over 100 points starting at the centre of the map,
        // because the ground length of a map point depends on the latitude.
        const double metresPerPoint = metersBetweenMapPoints(_mapView->mapPointForPoint(centre),
                                                             _mapView->mapPointForPoint(centre + QPointF(100, 0)))
                                      / 100;
        if (!(metresPerPoint > 0) || !std::isfinite(metresPerPoint))
            return;
        // The longest bar that fits, in metres. With 3.2 metres per point and 110 points this is
        // 352, so the power of ten is 100; 5 times 100 is too long, 2 times 100 fits, and the bar
        // stands for 200 m, drawn 62.5 points long.
        const double wanted = metresPerPoint * (width() - 10);
        double step = std::pow(10.0, std::floor(std::log10(wanted)));
        // The factors run from large to small so that the first one that fits gives the longest
        // round bar. Factor 1 fits because the power of ten was rounded down.
        for (double factor : {5.0, 2.0, 1.0}) {
            if (step * factor <= wanted) {
                step *= factor;
                break;
            }
        }
        const double length = step / metresPerPoint;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(QColor(60, 60, 60), 2));
        painter.drawLine(QPointF(4, 18), QPointF(4 + length, 18));
        painter.drawLine(QPointF(4, 14), QPointF(4, 20));
        painter.drawLine(QPointF(4 + length, 14), QPointF(4 + length, 20));
        const QString text = step >= 1000 ? QStringLiteral("%1 km").arg(step / 1000) : QStringLiteral("%1 m").arg(step);
        QFont font = painter.font();
        font.setPixelSize(10);
        painter.setFont(font);
        painter.drawText(QPointF(6, 11), text);
    }

private:
    MapView *_mapView;
};

} // namespace

// What the view's renderers and workers hold of it: the view while it lives, read and cleared
// on the main thread only.
struct MapView::Link
{
    // Jobs lock their weak pointer on the main thread and then test this for null. Since the
    // destructor runs there too, the view cannot vanish between the test and the use.
    MapView *view = nullptr;
};

// One overlay on the map. The list of entries is kept sorted by level and is also the painting
// order, bottom first.
struct MapView::OverlayEntry
{
    OverlayPtr overlay;
    OverlayLevel level = OverlayLevel::AboveLabels;
    // Null until a delegate supplies one; the overlay is then listed but not painted.
    OverlayRendererPtr renderer;
    // The number that marks this overlay's tiles in the cache. 0 stands for the base map, so an
    // overlay's number has to differ from it. Keying by number rather than by position lets
    // overlays change order without redrawing their tiles.
    std::uint64_t layer = 0;
};

MapView::MapView(QWidget *parent)
    : QWidget(parent)
    , _link(std::make_shared<Link>())
    , _userLocation(std::make_shared<UserLocation>())
{
    _link->view = this;
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setMinimumSize(32, 32);

    // Qt stacks children in the order they are made: the painted map lowest, then the annotations,
    // then the controls and the legal label. Changing the order of creation changes what covers
    // what.
    _overlayContainer = new OverlayContainerView(this);
    registerMapSubview(_overlayContainer, OverlayContainerClassName);
    _annotationContainer = new AnnotationContainerView(this);
    registerMapSubview(_annotationContainer, AnnotationContainerClassName);

    _compass = new CompassView(this);
    registerMapSubview(_compass, CompassClassName);
    _compass->hide();

    _zoomControls = new QWidget(this);
    registerMapSubview(_zoomControls, ZoomControlClassName);
    auto *zoomLayout = new QHBoxLayout(_zoomControls);
    zoomLayout->setContentsMargins(0, 0, 0, 0);
    zoomLayout->setSpacing(1);
    auto *zoomOut = new QToolButton(_zoomControls);
    zoomOut->setText(QStringLiteral("\u2212"));
    zoomOut->setFixedSize(26, 24);
    auto *zoomIn = new QToolButton(_zoomControls);
    zoomIn->setText(QStringLiteral("+"));
    zoomIn->setFixedSize(26, 24);
    zoomLayout->addWidget(zoomOut);
    zoomLayout->addWidget(zoomIn);
    _zoomControls->adjustSize();
    _zoomControls->hide();
    // The centre is worked out at the click, not here, so the zoom stays centred after the view
    // has been resized.
    connect(zoomIn, &QToolButton::clicked, this, [this] { zoomByFactor(2, QPointF(width() / 2.0, height() / 2.0), true); });
    connect(zoomOut, &QToolButton::clicked, this, [this] { zoomByFactor(0.5, QPointF(width() / 2.0, height() / 2.0), true); });

    _scaleView = new ScaleView(this);
    registerMapSubview(_scaleView, ScaleClassName);
    _scaleView->hide();

    auto *legal = new QLabel(tr("Legal"), this);
    legal->setStyleSheet(QStringLiteral("QLabel { color: #555; font-size: 10px; background: rgba(255,255,255,160); padding: 1px 3px; }"));
    legal->adjustSize();
    _legalLabel = legal;
    registerMapSubview(_legalLabel, LegalLabelClassName);

    auto *drag = new AnnotationDragGestureRecognizer(this);
    drag->setAction([this](GestureRecognizer *recognizer) { handleAnnotationDrag(recognizer); });
    _gestureRecognizers.append(drag);

    // The whole world, until someone shows something else.
    _visibleMapRect = MapRectWorld;
    // The observer is set once for the view's lifetime, not when the user location is shown, and
    // it goes through the main queue whatever thread reports the position. The mark is placed
    // before the delegate is told, so the delegate finds it at the new position. While the
    // location is not shown there is no mark and just the delegate hears of it.
    _userLocation->setCoordinateObserver([weak = std::weak_ptr<Link>(_link)] {
        DispatchQueue::main()->async([weak] {
            if (auto link = weak.lock(); link && link->view) {
                MapView *view = link->view;
                if (AnnotationView *mark = view->viewForAnnotation(view->_userLocation.get()))
                    view->layoutAnnotationView(mark);
                if (view->_delegate)
                    view->_delegate->didUpdateUserLocation(view, view->_userLocation.get());
            }
        });
    });
    layoutSubviews();
}

MapView::~MapView()
{
    // Cleared first, so that tile results and observer calls still waiting in the main queue find
    // no view and do nothing.
    _link->view = nullptr;
    if (_regionAnimation)
        _regionAnimation->stop();
    // Renderers and annotations are shared and may outlive the view, so the callbacks it installed
    // in them are taken out again.
    for (const auto &entry : std::as_const(_overlays)) {
        if (entry->renderer)
            entry->renderer->setNeedsDisplayHandler(nullptr);
    }
    for (const AnnotationEntry &entry : std::as_const(_annotations))
        entry.annotation->setCoordinateObserver(nullptr);
    _userLocation->setCoordinateObserver(nullptr);
}

// Gives an empty string for null and for a widget that was not registered as a map subview.
QString MapView::platformClassNameOfView(const QWidget *view)
{
    return view ? view->property(MapSubviewClassNameProperty).toString() : QString();
}

// Setting null merely stops the asking and telling; renderers already obtained stay in use.
// Annotation views made before the delegate was set are not asked for again.
void MapView::setDelegate(MapViewDelegate *delegate)
{
    _delegate = delegate;
    if (!_delegate)
        return;
    // Overlays added before there was anyone to ask get their renderers now.
    for (const auto &entry : std::as_const(_overlays)) {
        if (!entry->renderer)
            askForRenderer(*entry);
    }
}

void MapView::setMapType(MapType mapType)
{
    if (_mapType == mapType)
        return;
    _mapType = mapType;
    // Just the base map's tiles depend on the map type; overlay tiles are kept and need no new
    // drawing.
    forgetTilesOfLayer(0);
    update();
}

// ---- The visible area ----

void MapView::setVisibleMapRect(const MapRect &mapRect, bool animated)
{
    setVisibleMapRect(mapRect, QMarginsF(), animated);
}

// Every path that asks for a rectangle, other than panning and zooming about an anchor, passes
// through here. An unusable rectangle is ignored without a word to the delegate. Before the view
// has a size the rectangle is stored as given, and the first resizeEvent fits it.
void MapView::setVisibleMapRect(const MapRect &mapRect, QMarginsF edgePadding, bool animated)
{
    if (!mapViewRectIsUsable(mapRect))
        return;
    const MapRect fitted = mapRectThatFits(mapRect, edgePadding);
    if (!mapViewRectIsUsable(fitted))
        return;
    // An animation needs a visible view with a known size; otherwise the change is made at once,
    // and the delegate is told it was not animated.
    if (animated && isVisible() && _hasSize) {
        animateToVisibleMapRect(fitted);
        return;
    }
    if (_regionAnimation)
        _regionAnimation->stop();
    // The delegate hears of the change while the old area is still in place, and again when the
    // new one is.
    regionWillChange(false);
    setVisibleMapRectNow(fitted);
    regionDidChange(false);
}

// Finds the smallest area with the view's own proportions that shows the whole rectangle inside
// the padding, within the zoom limits. A 1000 by 1000 rectangle in a 400 by 300 view without
// padding gives the scale min(0.4, 0.3) = 0.3, and so an area about 1333 wide and 1000 high around
// the same centre. Without a size the rectangle comes back unchanged.
MapRect MapView::mapRectThatFits(const MapRect &mapRect, QMarginsF edgePadding) const
{
    if (!mapViewRectIsUsable(mapRect))
        return mapRect;
    const double w = width();
    const double h = height();
    if (w <= 0 || h <= 0)
        return mapRect;
    double availableWidth = w - edgePadding.left() - edgePadding.right();
    double availableHeight = h - edgePadding.top() - edgePadding.bottom();
    // Padding that leaves no more than a point of room is dropped altogether, which keeps the
    // scale from becoming zero or negative.
    if (availableWidth <= 1 || availableHeight <= 1) {
        edgePadding = QMarginsF();
        availableWidth = w;
        availableHeight = h;
    }
    double scale = std::min(availableWidth / mapRect.size.width, availableHeight / mapRect.size.height);
    // The lower bound makes the view's width span four worlds; the upper is 2 to the power 2, or 4
    // points per map point. At the upper bound more than the asked area is shown, at the lower one
    // possibly less. zoomByFactor uses the same limits, and the two must agree.
    scale = std::clamp(scale, w / MapWorldWidth / 4, std::exp2(MaximumZoomLevel - 20));
    // The rectangle's centre goes to the middle of the unpadded part, not of the view. With 100
    // points of padding on the left of a 400 point view, that is 100 + 300 / 2 = 250 points from
    // the left edge.
    const double centreX = edgePadding.left() + availableWidth / 2;
    const double centreY = edgePadding.top() + availableHeight / 2;
    const MapPoint centre = mapRect.center();
    return {{centre.x - centreX / scale, centre.y - centreY / scale}, {w / scale, h / scale}};
}

CoordinateRegion MapView::region() const
{
    return coordinateRegionForMapRect(_visibleMapRect);
}

// Turns the region into its north-west and south-east corners: a latitude span of 10 around 50
// gives 55 and 45. Taking the smaller origin and absolute sizes keeps the rectangle from having a
// negative size. The result is then fitted to the view, so region() can report a larger span than
// was set.
void MapView::setRegion(const CoordinateRegion &region, bool animated)
{
    const MapPoint northWest = mapPointForCoordinate({region.center.latitude + region.span.latitudeDelta / 2,
                                                      region.center.longitude - region.span.longitudeDelta / 2});
    const MapPoint southEast = mapPointForCoordinate({region.center.latitude - region.span.latitudeDelta / 2,
                                                      region.center.longitude + region.span.longitudeDelta / 2});
    MapRect rect{{std::min(northWest.x, southEast.x), std::min(northWest.y, southEast.y)},
                 {std::fabs(southEast.x - northWest.x), std::fabs(southEast.y - northWest.y)}};
    setVisibleMapRect(rect, animated);
}

LocationCoordinate2D MapView::centerCoordinate() const
{
    return coordinateForMapPoint(_visibleMapRect.center());
}

// Moves the area without changing its size, so the zoom stays as it is. During an animation the
// size of that moment is kept. An invalid coordinate is ignored.
void MapView::setCenterCoordinate(LocationCoordinate2D coordinate, bool animated)
{
    if (!locationCoordinate2DIsValid(coordinate))
        return;
    const MapPoint centre = mapPointForCoordinate(coordinate);
    MapRect rect = _visibleMapRect;
    rect.origin = {centre.x - rect.size.width / 2, centre.y - rect.size.height / 2};
    setVisibleMapRect(rect, animated);
}

// View points per map point, so a larger value means closer in: 400 points showing 1000 map points
// give 0.4. It is 0 when there is no width or no usable area, and callers that divide by it must
// test for that first.
double MapView::zoomScale() const
{
    if (width() <= 0 || !(_visibleMapRect.size.width > 0))
        return 0;
    return width() / _visibleMapRect.size.width;
}

// The one step that panning, zooming and animation share: it stores the area as given, moves the
// marks and asks for repaints. It neither fits the rectangle nor tells the delegate; callers do
// both where needed.
void MapView::setVisibleMapRectNow(const MapRect &mapRect)
{
    _visibleMapRect = mapRect;
    layoutAnnotationViews();
    _overlayContainer->update();
    _scaleView->update();
}

void MapView::animateToVisibleMapRect(const MapRect &mapRect)
{
    if (_regionAnimation)
        _regionAnimation->stop();
    const MapRect start = _visibleMapRect;
    auto *animation = new QVariantAnimation(this);
    animation->setDuration(int(RegionAnimationDuration * 1000));
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    animation->setEasingCurve(QEasingCurve::InOutQuad);
    // Between widths 1000 and 4000 the halfway step shows 2000, not 2500, since each equal step of
    // t multiplies the size by the same factor. Both sizes must be above zero for the power and
    // the division, which the checks before this call see to.
    connect(animation, &QVariantAnimation::valueChanged, this, [this, start, mapRect](const QVariant &value) {
        const double t = value.toDouble();
        // The size changes by equal factors per step, so a zoom looks even; the centre moves
        // linearly.
        const double width = start.size.width * std::pow(mapRect.size.width / start.size.width, t);
        const double height = start.size.height * std::pow(mapRect.size.height / start.size.height, t);
        const MapPoint a = start.center();
        const MapPoint b = mapRect.center();
        const MapPoint centre{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
        setVisibleMapRectNow({{centre.x - width / 2, centre.y - height / 2}, {width, height}});
    });
    connect(animation, &QVariantAnimation::finished, this, [this, animation, mapRect] {
        animation->deleteLater();
        // Sets the exact target, so that rounding in the powers leaves no trace in the final area.
        setVisibleMapRectNow(mapRect);
        regionDidChange(true);
    });
    _regionAnimation = animation;
    regionWillChange(true);
    animation->start();
}

void MapView::regionWillChange(bool animated)
{
    if (_delegate)
        _delegate->regionWillChangeAnimated(this, animated);
}

void MapView::regionDidChange(bool animated)
{
    if (_delegate)
        _delegate->regionDidChangeAnimated(this, animated);
}

// Asks whether the compass was hidden explicitly, not whether it is on screen: isVisible would be
// false while the map itself is not shown. The zoom controls and the scale answer in the same way.
bool MapView::showsCompass() const
{
    return !_compass->isHidden();
}

void MapView::setShowsCompass(bool shows)
{
    _compass->setVisible(shows);
}

bool MapView::showsZoomControls() const
{
    return !_zoomControls->isHidden();
}

void MapView::setShowsZoomControls(bool shows)
{
    _zoomControls->setVisible(shows);
}

bool MapView::showsScale() const
{
    return !_scaleView->isHidden();
}

void MapView::setShowsScale(bool shows)
{
    _scaleView->setVisible(shows);
}

// ---- Conversions ----

QPointF MapView::pointForMapPoint(MapPoint mapPoint) const
{
    const double scale = zoomScale();
    return {(mapPoint.x - _visibleMapRect.origin.x) * scale, (mapPoint.y - _visibleMapRect.origin.y) * scale};
}

// The inverse of pointForMapPoint. Without a usable scale it gives the origin of the visible area
// rather than dividing by zero, and mapRectForRect then returns an empty rectangle there.
MapPoint MapView::mapPointForPoint(QPointF point) const
{
    const double scale = zoomScale();
    if (!(scale > 0))
        return _visibleMapRect.origin;
    return {_visibleMapRect.origin.x + point.x() / scale, _visibleMapRect.origin.y + point.y() / scale};
}

QRectF MapView::rectForMapRect(const MapRect &mapRect) const
{
    const QPointF topLeft = pointForMapPoint(mapRect.origin);
    const double scale = zoomScale();
    return {topLeft, QSizeF(mapRect.size.width * scale, mapRect.size.height * scale)};
}

MapRect MapView::mapRectForRect(const QRectF &rect) const
{
    const MapPoint origin = mapPointForPoint(rect.topLeft());
    const MapPoint far = mapPointForPoint(rect.bottomRight());
    return {origin, {far.x - origin.x, far.y - origin.y}};
}

QPointF MapView::convertPointToWindow(QPointF point) const
{
    return mapTo(window(), point);
}

QPointF MapView::convertPointFromWindow(QPointF point) const
{
    return mapFrom(window(), point);
}

// A null toView asks for window coordinates. Another view is reached through window coordinates,
// so the two views have to be in the same window for the result to mean anything.
QPointF MapView::convertCoordinateToPoint(LocationCoordinate2D coordinate, const QWidget *toView) const
{
    const QPointF point = pointForMapPoint(mapPointForCoordinate(coordinate));
    if (toView == this)
        return point;
    const QPointF inWindow = convertPointToWindow(point);
    return toView ? toView->mapFrom(toView->window(), inWindow) : inWindow;
}

// The reverse way, with the same meaning of null: the point is then taken as given in the window's
// coordinates.
LocationCoordinate2D MapView::convertPointToCoordinate(QPointF point, const QWidget *fromView) const
{
    QPointF own = point;
    if (fromView != this) {
        const QPointF inWindow = fromView ? fromView->mapTo(fromView->window(), point) : point;
        own = convertPointFromWindow(inWindow);
    }
    return coordinateForMapPoint(mapPointForPoint(own));
}

// ---- Overlays ----

void MapView::addOverlay(const OverlayPtr &overlay, OverlayLevel level)
{
    qsizetype count = 0;
    for (const auto &entry : std::as_const(_overlays))
        count += entry->level == level;
    insertOverlay(overlay, count, level);
}

void MapView::addOverlays(const QList<OverlayPtr> &overlays, OverlayLevel level)
{
    for (const OverlayPtr &overlay : overlays)
        addOverlay(overlay, level);
}

// A null overlay, or one already on the map in either level, is ignored, so an overlay has one
// entry at most. An index beyond the level's count, or a negative one, puts the overlay at the end
// of its level.
void MapView::insertOverlay(const OverlayPtr &overlay, qsizetype index, OverlayLevel level)
{
    if (!overlay || levelOfOverlay(overlay.get()))
        return;
    auto entry = std::make_shared<OverlayEntry>();
    entry->overlay = overlay;
    entry->level = level;
    entry->layer = _nextLayer++;
    // Level 0 comes first; within the level, the index counts its overlays.
    qsizetype position = 0;
    qsizetype seen = 0;
    // With the levels 0, 0, 1 in the list, index 1 in level 0 passes the first entry and stops at
    // the second, so the new one goes to position 1. The walk ends at the first entry of a higher
    // level, which relies on the list being sorted by level.
    for (; position < _overlays.size(); ++position) {
        const OverlayLevel other = _overlays[position]->level;
        if (int(other) > int(level))
            break;
        if (other == level) {
            if (seen == index)
                break;
            ++seen;
        }
    }
    _overlays.insert(position, entry);
    askForRenderer(*entry);
    if (overlay->canReplaceMapContent())
        forgetTilesOfLayer(0);
    _overlayContainer->update();
}

// Without a delegate, or when it has no renderer to give, the entry stays without one and is
// skipped in painting; the next setDelegate with a delegate asks again.
void MapView::askForRenderer(OverlayEntry &entry)
{
    if (!_delegate)
        return;
    OverlayRendererPtr renderer = _delegate->rendererForOverlay(this, entry.overlay);
    if (!renderer)
        return;
    entry.renderer = renderer;
    renderer->setContentScaleFactor(contentScaleFactor());
    const std::uint64_t layer = entry.layer;
    // The handler carries the layer number, not the entry, and goes through the main queue, so the
    // renderer may call it from a worker thread. A call that arrives after the overlay was removed
    // finds no tiles with that number.
    renderer->setNeedsDisplayHandler([weak = std::weak_ptr<Link>(_link), layer](const MapRect &mapRect, double zoomScale) {
        DispatchQueue::main()->async([weak, layer, mapRect, zoomScale] {
            if (auto link = weak.lock(); link && link->view)
                link->view->rendererNeedsDisplay(layer, mapRect, zoomScale);
        });
    });
    _delegate->didAddOverlayRenderers(this, {renderer});
}

void MapView::removeOverlay(const OverlayPtr &overlay)
{
    for (qsizetype i = 0; i < _overlays.size(); ++i) {
        if (_overlays[i]->overlay != overlay)
            continue;
        // The entry is held here until the method returns, so its renderer and layer number can
        // still be used after it has left the list.
        const auto entry = _overlays.takeAt(i);
        // The renderer may live on with its owner or in a tile job under way, so it must stop
        // reporting to this view.
        if (entry->renderer)
            entry->renderer->setNeedsDisplayHandler(nullptr);
        forgetTilesOfLayer(entry->layer);
        if (overlay->canReplaceMapContent())
            forgetTilesOfLayer(0);
        _overlayContainer->update();
        return;
    }
}

void MapView::removeOverlays(const QList<OverlayPtr> &overlays)
{
    for (const OverlayPtr &overlay : overlays)
        removeOverlay(overlay);
}

// The indexes count overlays within the level, while the list holds both levels. With the levels
// 0, 1, 1, the indexes 0 and 1 of level 1 are the positions 1 and 2. An index out of range changes
// nothing.
void MapView::exchangeOverlayAtIndex(qsizetype index1, qsizetype index2, OverlayLevel level)
{
    QList<qsizetype> positions;
    for (qsizetype i = 0; i < _overlays.size(); ++i) {
        if (_overlays[i]->level == level)
            positions.append(i);
    }
    if (index1 < 0 || index2 < 0 || index1 >= positions.size() || index2 >= positions.size())
        return;
    // Order matters just when tiles are put together, so the tile images remain valid; the
    // composed tiles notice the new order by their signature.
    _overlays.swapItemsAt(positions[index1], positions[index2]);
    _overlayContainer->update();
}

void MapView::exchangeOverlay(const OverlayPtr &overlay1, const OverlayPtr &overlay2)
{
    qsizetype a = -1;
    qsizetype b = -1;
    for (qsizetype i = 0; i < _overlays.size(); ++i) {
        if (_overlays[i]->overlay == overlay1)
            a = i;
        if (_overlays[i]->overlay == overlay2)
            b = i;
    }
    if (a < 0 || b < 0 || a == b)
        return;
    // Each takes the other's place and level.
    std::swap(_overlays[a]->level, _overlays[b]->level);
    // Swapping the levels together with the positions keeps the list sorted by level, which
    // insertOverlay depends on. If the first overlay was in level 0 and the second in level 1,
    // each position still holds an entry of its former level.
    _overlays.swapItemsAt(a, b);
    _overlayContainer->update();
}

QList<OverlayPtr> MapView::overlays() const
{
    QList<OverlayPtr> result;
    for (const auto &entry : _overlays)
        result.append(entry->overlay);
    return result;
}

QList<OverlayPtr> MapView::overlaysInLevel(OverlayLevel level) const
{
    QList<OverlayPtr> result;
    for (const auto &entry : _overlays) {
        if (entry->level == level)
            result.append(entry->overlay);
    }
    return result;
}

// Compares by identity, not content. No value means the overlay is not on the map, which
// insertOverlay uses as its test for duplicates.
std::optional<OverlayLevel> MapView::levelOfOverlay(const Overlay *overlay) const
{
    for (const auto &entry : _overlays) {
        if (entry->overlay.get() == overlay)
            return entry->level;
    }
    return std::nullopt;
}

// Null has two meanings: the overlay is not on the map, or it has no renderer yet.
OverlayRendererPtr MapView::rendererForOverlay(const Overlay *overlay) const
{
    for (const auto &entry : _overlays) {
        if (entry->overlay.get() == overlay)
            return entry->renderer;
    }
    return nullptr;
}

// The overlay alone decides, so one that still lacks a renderer already keeps the base map from
// being drawn.
bool MapView::anyOverlayReplacesMapContent() const
{
    return std::any_of(_overlays.cbegin(), _overlays.cend(),
                       [](const auto &entry) { return entry->overlay->canReplaceMapContent(); });
}

// ---- Drawing ----

double MapView::contentScaleFactor() const
{
    return devicePixelRatioF();
}

void MapView::drawMapContent(QPainter &painter, const QRectF &dirtyRect)
{
    painter.fillRect(dirtyRect, MapBackgroundColor);
    const double scale = zoomScale();
    if (!(scale > 0) || !mapViewRectIsUsable(_visibleMapRect))
        return;
    // Numbers the paints. Tiles touched now are stamped with it, and the evictions and
    // hasPendingTiles tell current tiles from old ones by the stamp.
    ++_paintSerial;
    // Level 20 is the scale of one point per map point, and each level below halves it. A scale of
    // 0.3 has the logarithm -1.74, rounds to -2 and so gives level 18 with a tile scale of 0.25;
    // its tiles are shown 1.2 times their size.
    const int z = std::clamp(int(std::lround(std::log2(scale))) + 20, 0, 30);
    const double tileScale = std::exp2(z - 20);
    const double tileMapSize = TileSize / tileScale;
    // Level z has 2 to the power z tiles on a side, so level 2 has the indexes 0 to 3. Clamping to
    // them means that the world is not repeated beyond its edges, where the background stays.
    const std::int64_t last = (std::int64_t(1) << z) - 1;
    const MapRect dirty = mapRectForRect(dirtyRect);
    const std::int64_t x0 = std::clamp<std::int64_t>(std::int64_t(std::floor(dirty.minX() / tileMapSize)), 0, last);
    const std::int64_t x1 = std::clamp<std::int64_t>(std::int64_t(std::floor(dirty.maxX() / tileMapSize)), 0, last);
    const std::int64_t y0 = std::clamp<std::int64_t>(std::int64_t(std::floor(dirty.minY() / tileMapSize)), 0, last);
    const std::int64_t y1 = std::clamp<std::int64_t>(std::int64_t(std::floor(dirty.maxY() / tileMapSize)), 0, last);

    const bool drawsBaseMap = MapSnapshotter::baseMapRenderer() && !anyOverlayReplacesMapContent();
    const double contentScale = contentScaleFactor();
    // Smoothing costs time and is needed just when the tiles are not shown at their own scale.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, std::fabs(scale / tileScale - 1) > 1e-9);

    struct Layer
    {
        std::uint64_t layer;
        // Points into the overlay's entry and is null for the base map. It holds as long as the
        // overlay list is not changed during the paint.
        const OverlayRendererPtr *renderer;
        MapRect bounds;
        double alpha;
    };
    QVarLengthArray<Layer, 16> layers;
    if (drawsBaseMap)
        layers.append({0, nullptr, MapRectWorld, 1.0});
    for (const auto &overlay : std::as_const(_overlays)) {
        if (!overlay->renderer)
            continue;
        if (std::fabs(overlay->renderer->contentScaleFactor() - contentScale) > 1e-9) {
            // Moved to a screen of another density: draw everything again at the new one.
            overlay->renderer->setContentScaleFactor(contentScale);
            // Done while the layers are being gathered, before the loop below takes references
            // into the tile cache.
            forgetTilesOfLayer(overlay->layer);
        }
        // A fully transparent overlay is left out, so no tiles are drawn for it until its alpha
        // rises.
        const double alpha = overlay->renderer->alpha();
        if (alpha > 0)
            layers.append({overlay->layer, &overlay->renderer, overlay->overlay->boundingMapRect(), alpha});
    }

    struct Part
    {
        TileKey key;
        QImage image;
        double alpha;
    };
    QVarLengthArray<Part, 16> parts;
    for (std::int64_t y = y0; y <= y1; ++y) {
        for (std::int64_t x = x0; x <= x1; ++x) {
            const MapRect tileRect{{double(x) * tileMapSize, double(y) * tileMapSize}, {tileMapSize, tileMapSize}};
            const QRectF target = rectForMapRect(tileRect);
            parts.clear();
            for (const Layer &layer : std::as_const(layers)) {
                const OverlayRendererPtr *renderer = layer.renderer;
                // An overlay whose bounds miss the tile gets no cache entry and no job there.
                if (renderer && !mapRectIntersectsRect(tileRect, layer.bounds))
                    continue;
                const TileKey key{layer.layer, z, x, y};
                auto found = _tiles.find(key);
                if (found == _tiles.end())
                    found = _tiles.insert(key, TileEntry{});
                TileEntry &entry = *found;
                entry.lastUsed = _paintSerial;
                // The part takes its own QImage, which shares the pixels cheaply, so it does not
                // depend on the cache entry while further tiles are inserted.
                parts.append({key, entry.image, layer.alpha});
                // A tile is asked for when it is stale or was never drawn. Generation 0 with no
                // image means never; a renderer that declined leaves the generation at 1 or more,
                // so it is not asked again at every paint. A pending tile is left alone, which
                // keeps one job per tile.
                if (!entry.pending && (entry.stale || (entry.image.isNull() && entry.generation == 0))) {
                    if (renderer)
                        scheduleTile(key, entry, *renderer, tileRect, tileScale);
                    else
                        scheduleBaseTile(key, entry, tileRect);
                }
            }
            // Layers still missing their image (a base map that is not there yet, say) show
            // their stand-in below the rest; the layers above them go as one image.
            qsizetype firstDrawn = 0;
            bool standInDrawn = false;
            while (firstDrawn < parts.size() && parts[firstDrawn].image.isNull()) {
                painter.setOpacity(parts[firstDrawn].alpha);
                standInDrawn = drawFallbackTile(painter, parts[firstDrawn].key, target) || standInDrawn;
                ++firstDrawn;
            }
            if (parts.size() - firstDrawn > 1) {
                bool composable = true;
                for (qsizetype i = firstDrawn; i < parts.size() && composable; ++i)
                    composable = !parts[i].image.isNull() && parts[i].image.size() == parts[firstDrawn].image.size();
                if (composable) {
                    parts.remove(0, firstDrawn);
                    // With nothing under the layers but the map's background, the background
                    // goes into the image too: an opaque image is copied, not blended.
                    const QImage &composed = composedTile(TileKey{0, z, x, y}, parts, !standInDrawn);
                    painter.setOpacity(1);
                    painter.drawImage(alignedTileRect(painter, target, composed), composed);
                    continue;
                }
            }
            for (qsizetype i = firstDrawn; i < parts.size(); ++i) {
                const Part &part = parts[i];
                painter.setOpacity(part.alpha);
                if (!part.image.isNull())
                    painter.drawImage(alignedTileRect(painter, target, part.image), part.image);
                else
                    drawFallbackTile(painter, part.key, target);
            }
        }
    }
    painter.setOpacity(1);
    // Eviction waits until the tiles are painted, because the loop above works with references
    // into the caches.
    if (_tiles.size() > MapTileCacheLimit)
        evictTiles();
    if (_composedTiles.size() > ComposedTileCacheLimit)
        evictComposedTiles();
}

QRectF MapView::alignedTileRect(const QPainter &painter, const QRectF &target, const QImage &image)
{
    // A tile shown within a fraction of a pixel of its own size is put on whole device pixels
    // at exactly its size: it is then copied rather than resampled, which is most of the cost of
    // a frame. Neighbours round the same shared edges, so no seam opens between them.
    if (painter.worldTransform().type() > QTransform::TxTranslate || !painter.device())
        return target;
    // At two pixels per point, a 256 point tile at left 10.3 has its edges at 20.6 and 532.6
    // pixels, rounded to 21 and 533. That is 512 wide like its image, so the tile is drawn at 10.5
    // points without resampling.
    const double ratio = painter.device()->devicePixelRatio();
    const QPointF shift(painter.worldTransform().dx(), painter.worldTransform().dy());
    const double left = std::round((target.left() + shift.x()) * ratio);
    const double top = std::round((target.top() + shift.y()) * ratio);
    const double right = std::round((target.right() + shift.x()) * ratio);
    const double bottom = std::round((target.bottom() + shift.y()) * ratio);
    // The map is between zoom levels, or the rounding came out a pixel off: the tile is drawn to
    // the exact rectangle and scaled.
    if (right - left != image.width() || bottom - top != image.height())
        return target;
    return QRectF(left / ratio - shift.x(), top / ratio - shift.y(), image.width() / ratio, image.height() / ratio);
}

// Merges the layers of one tile place into a single image and keeps it for later paints. The parts
// must not be empty and must have images of equal size, which the caller checks. The returned
// reference points into the cache, so use it before the next call, which may insert another entry.
template<typename Parts>
const QImage &MapView::composedTile(const TileKey &place, const Parts &parts, bool onBackground)
{
    // Describes what the image was made from: background or none, then the image key and alpha of
    // each layer in order. QImage gives changed contents a new cache key, so a redrawn tile,
    // another alpha such as 0.5 stored as 500000, or a new order each lead to a new image.
    QList<qint64> signature;
    signature.reserve(parts.size() * 2 + 1);
    signature.append(onBackground ? 1 : 0);
    for (const auto &part : parts) {
        signature.append(part.image.cacheKey());
        signature.append(qint64(std::llround(part.alpha * 1e6)));
    }
    ComposedTile &composed = _composedTiles[place];
    composed.lastUsed = _paintSerial;
    if (composed.parts == signature && !composed.image.isNull())
        return composed.image;
    const QImage &first = parts.front().image;
    composed.image = QImage(first.size(), onBackground ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied);
    composed.image.setDevicePixelRatio(first.devicePixelRatio());
    // A new QImage has undefined contents, so it has to be filled even when it is to be
    // transparent.
    composed.image.fill(onBackground ? MapBackgroundColor : QColor(Qt::transparent));
    {
        // Same size and density: every layer lands pixel on pixel.
        QPainter composer(&composed.image);
        const QRectF whole(QPointF(0, 0), composed.image.deviceIndependentSize());
        for (const auto &part : parts) {
            composer.setOpacity(part.alpha);
            composer.drawImage(whole, part.image);
        }
    }
    composed.parts = std::move(signature);
    return composed.image;
}

// Works by the current paint number, so it must run after the paint has stamped its tiles. What is
// dropped is composed again from the layer tiles when it is next shown.
void MapView::evictComposedTiles()
{
    // Only the tiles of the last paint are worth keeping; a pan reuses nearly all of them.
    for (auto it = _composedTiles.begin(); it != _composedTiles.end();) {
        if (it->lastUsed < _paintSerial)
            it = _composedTiles.erase(it);
        else
            ++it;
    }
}

// Looks up to four levels towards the whole world, nearest first, and draws the matching piece of
// the first image found. It returns false when there is none, and then the caller knows that
// nothing covers the background. It just reads the cache: no coarser tile is requested or marked
// as used.
bool MapView::drawFallbackTile(QPainter &painter, const TileKey &key, const QRectF &target) const
{
    // A tile of a lower level, magnified, stands in until the tile is drawn.
    for (int up = 1; up <= 4 && key.z - up >= 0; ++up) {
        const auto found = _tiles.constFind(TileKey{key.layer, key.z - up, key.x >> up, key.y >> up});
        if (found == _tiles.cend() || found->image.isNull())
            continue;
        const QImage &image = found->image;
        // For column 13, two levels up is column 3, which starts at column 12 of this level, so
        // the piece is the second of four. With an image 512 pixels wide a piece is 128 pixels,
        // and it begins at pixel 128.
        const double part = image.width() / std::exp2(up);
        const double sx = double(key.x - ((key.x >> up) << up)) * part;
        const double sy = double(key.y - ((key.y >> up) << up)) * part;
        painter.drawImage(target, image, QRectF(sx, sy, part, part));
        return true;
    }
    return false;
}

// Draws one overlay tile on a worker thread. The renderer's canDrawMapRect and drawMapRect run
// there, possibly for several tiles at once, so a renderer must allow that. The job shares
// ownership of the renderer, which may therefore outlast its overlay on the map.
void MapView::scheduleTile(const TileKey &key, TileEntry &entry, const OverlayRendererPtr &renderer,
                           const MapRect &tileRect, double tileScale)
{
    // Both flags change before the job starts, so the next paint does not start a second one. The
    // generation taken here travels with the job and shows on its return whether the tile was
    // invalidated meanwhile.
    entry.pending = true;
    entry.stale = false;
    const std::uint64_t generation = entry.generation;
    const double contentScale = renderer->contentScaleFactor();
    std::weak_ptr<Link> weak = _link;
    DispatchQueue::global()->async([weak, renderer, key, generation, tileRect, tileScale, contentScale] {
        QImage image;
        const bool drawable = renderer->canDrawMapRect(tileRect, tileScale);
        if (drawable) {
            const int pixels = int(std::lround(TileSize * contentScale));
            image = QImage(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            // The painter ends with this block, before the image is passed on; an image should not
            // be handed over while it is being painted on.
            QPainter context(&image);
            // Pixels per map point: a tile scale of 0.5 on a screen with two pixels per point
            // gives 1. After the shift by the tile's corner, the renderer can paint in its own
            // coordinates and the tile's part falls on the image.
            const double pixelsPerMapPoint = tileScale * contentScale;
            context.scale(pixelsPerMapPoint, pixelsPerMapPoint);
            const QRectF rendererRect = renderer->rectForMapRect(tileRect);
            context.translate(-rendererRect.topLeft());
            context.setClipRect(rendererRect);
            renderer->drawMapRect(tileRect, tileScale, context);
        }
        DispatchQueue::main()->async([weak, key, generation, drawable, image] {
            if (auto link = weak.lock(); link && link->view)
                link->view->tileDidDraw(key, generation, drawable, image);
        });
    });
}

void MapView::scheduleBaseTile(const TileKey &key, TileEntry &entry, const MapRect &tileRect)
{
    // A copy is taken so that installing another renderer meanwhile does not destroy this one
    // during the call. With none installed the entry is not marked pending, so a later paint can
    // try again.
    const auto baseRenderer = MapSnapshotter::baseMapRenderer();
    if (!baseRenderer)
        return;
    entry.pending = true;
    entry.stale = false;
    const std::uint64_t generation = entry.generation;
    // The request copies the settings on the main thread, so the worker does not read the view's
    // members.
    BaseMapRenderRequest request;
    request.mapRect = tileRect;
    const int pixels = int(std::lround(TileSize * contentScaleFactor()));
    request.pixelSize = QSize(pixels, pixels);
    request.mapType = _mapType;
    request.showsBuildings = _showsBuildings;
    request.showsPointsOfInterest = _showsPointsOfInterest;
    std::weak_ptr<Link> weak = _link;
    DispatchQueue::global()->async([weak, baseRenderer, request, key, generation] {
        baseRenderer->renderMapRect(request, [weak, key, generation](const QImage &image, const Error &) {
            // The answer may come on any thread and is passed to the main queue. A null image
            // counts as not drawn, whatever the error says.
            DispatchQueue::main()->async([weak, key, generation, image] {
                if (auto link = weak.lock(); link && link->view)
                    link->view->tileDidDraw(key, generation, !image.isNull(),
                                            image.convertToFormat(QImage::Format_ARGB32_Premultiplied));
            });
        });
    });
}

// Takes in the result of a tile job on the main thread. The entry may have been dropped in the
// meantime, as when its overlay was removed; the image is then discarded.
void MapView::tileDidDraw(const TileKey &key, std::uint64_t generation, bool drawn, const QImage &image)
{
    const auto found = _tiles.find(key);
    if (found == _tiles.end())
        return;
    TileEntry &entry = *found;
    entry.pending = false;
    // A tile started at generation 3 and invalidated while it drew now stands at 4, so the image
    // marked 3 shows old content and is dropped. The earlier image, if there is one, stays on
    // screen until the new drawing arrives.
    if (entry.generation != generation) {
        // Asked to draw again while it drew: the next paint starts it once more.
        entry.stale = true;
        _overlayContainer->update();
        return;
    }
    if (!drawn) {
        // The renderer tells when it can (setNeedsDisplayInMapRect); the old picture stays.
        entry.generation = std::max<std::uint64_t>(entry.generation, 1);
        return;
    }
    entry.image = image;
    entry.generation = std::max<std::uint64_t>(entry.generation, 1);
    // The tile's place is computed from the area visible now, as the map may have moved since the
    // job began. The extra point on each side covers the shift that alignedTileRect can make.
    _overlayContainer->update(rectForMapRect({{double(key.x) * TileSize / std::exp2(key.z - 20),
                                               double(key.y) * TileSize / std::exp2(key.z - 20)},
                                              {TileSize / std::exp2(key.z - 20), TileSize / std::exp2(key.z - 20)}})
                                  .toAlignedRect()
                                  .adjusted(-1, -1, 1, 1));
}

// Marks the layer's tiles that touch the rectangle as out of date but keeps their images, so the
// map does not flicker while they are redrawn. A zoom scale of zero or less means every level;
// otherwise the nearest level is meant, 18 for a scale of 0.25.
void MapView::rendererNeedsDisplay(std::uint64_t layer, const MapRect &mapRect, double zoomScale)
{
    const bool anyScale = !(zoomScale > 0);
    const int z = anyScale ? -1 : int(std::lround(std::log2(zoomScale))) + 20;
    for (auto it = _tiles.begin(); it != _tiles.end(); ++it) {
        const TileKey &key = it.key();
        if (key.layer != layer || (!anyScale && key.z != z))
            continue;
        const double side = TileSize / std::exp2(key.z - 20);
        const MapRect tileRect{{double(key.x) * side, double(key.y) * side}, {side, side}};
        if (!mapRectIntersectsRect(tileRect, mapRect))
            continue;
        // The two marks serve different tiles: the generation makes a job under way come back
        // outdated, and the stale flag makes an idle tile be drawn again at the next paint.
        ++it->generation;
        it->stale = true;
    }
    _overlayContainer->update();
}

// Unlike rendererNeedsDisplay, this throws the images away, for content that must not be shown any
// longer. Composed tiles go for every place, since any of them may contain the layer.
void MapView::forgetTilesOfLayer(std::uint64_t layer)
{
    _composedTiles.clear();
    for (auto it = _tiles.begin(); it != _tiles.end();) {
        if (it.key().layer == layer)
            it = _tiles.erase(it);
        else
            ++it;
    }
}

// Keeps about half the limit, so that eviction does not have to run again at the next paint. It
// must be called with at least that many tiles, or the index below would be negative; the caller's
// check sees to it.
void MapView::evictTiles()
{
    // Tiles not shown in the last few paints go first; tiles being drawn stay.
    QList<std::uint64_t> uses;
    uses.reserve(_tiles.size());
    for (const TileEntry &entry : std::as_const(_tiles))
        uses.append(entry.lastUsed);
    std::sort(uses.begin(), uses.end());
    // With 1501 tiles the index is 751, the 750th most recently used. Tiles used before that paint
    // go, and those of the same paint stay even if that keeps more than half. A paint that used
    // more than 750 tiles therefore loses none of its own.
    const std::uint64_t cut = uses[uses.size() - MapTileCacheLimit / 2];
    for (auto it = _tiles.begin(); it != _tiles.end();) {
        if (it->lastUsed < cut && !it->pending)
            it = _tiles.erase(it);
        else
            ++it;
    }
}

// Looks just at tiles touched by the latest paint, so unfinished tiles that have since scrolled
// away do not count.
bool MapView::hasPendingTiles() const
{
    return std::any_of(_tiles.cbegin(), _tiles.cend(),
                       [this](const TileEntry &entry) { return entry.lastUsed == _paintSerial && (entry.pending || entry.stale); });
}

// ---- Annotations ----

QList<AnnotationPtr> MapView::annotations() const
{
    QList<AnnotationPtr> result;
    result.reserve(_annotations.size());
    for (const AnnotationEntry &entry : _annotations)
        result.append(entry.annotation);
    return result;
}

// Null and an annotation already on the map are ignored. The delegate is told last, when the view
// is in place and can be found through viewForAnnotation.
void MapView::addAnnotation(const AnnotationPtr &annotation)
{
    if (!annotation)
        return;
    for (const AnnotationEntry &entry : std::as_const(_annotations)) {
        if (entry.annotation == annotation)
            return;
    }
    AnnotationView *view = makeViewForAnnotation(annotation);
    _annotations.append({annotation, view});
    // The user location keeps the observer that the constructor gave it, which also informs the
    // delegate; replacing it here would end those reports.
    if (annotation != _userLocation) {
        // The raw pointer is just compared with those in the list and not dereferenced, so a late
        // call after the annotation is gone does no harm. On the main thread the mark moves at
        // once, without waiting for the queue.
        annotation->setCoordinateObserver([weak = std::weak_ptr<Link>(_link), raw = annotation.get()] {
            auto relayout = [weak, raw] {
                if (auto link = weak.lock(); link && link->view) {
                    if (AnnotationView *mark = link->view->viewForAnnotation(raw))
                        link->view->layoutAnnotationView(mark);
                }
            };
            if (DispatchQueue::isMainThread())
                relayout();
            else
                DispatchQueue::main()->async(relayout);
        });
    }
    if (view) {
        view->setMapView(this);
        view->show();
        layoutAnnotationView(view);
        // The drop starts after the layout, because layoutAnnotationView leaves a dropping pin
        // where it is and could not place it afterwards.
        if (auto *pin = qobject_cast<PinAnnotationView *>(view); pin && pin->animatesDrop() && isVisible())
            pin->startDropAnimation();
        if (_delegate)
            _delegate->didAddAnnotationViews(this, {view});
    }
}

void MapView::addAnnotations(const QList<AnnotationPtr> &annotations)
{
    for (const AnnotationPtr &annotation : annotations)
        addAnnotation(annotation);
}

// The delegate chooses first; without an answer the user location gets a dot and anything else a
// pin. The result is never null.
AnnotationView *MapView::makeViewForAnnotation(const AnnotationPtr &annotation)
{
    AnnotationView *view = _delegate ? _delegate->viewForAnnotation(this, annotation) : nullptr;
    if (!view) {
        if (annotation == _userLocation) {
            // A blue dot in a white ring.
            QImage dot(22, 22, QImage::Format_ARGB32_Premultiplied);
            dot.fill(Qt::transparent);
            QPainter painter(&dot);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(Qt::NoPen);
            painter.setBrush(Qt::white);
            painter.drawEllipse(QRectF(1, 1, 20, 20));
            painter.setBrush(QColor(0, 122, 255));
            painter.drawEllipse(QRectF(4, 4, 14, 14));
            painter.end();
            view = new AnnotationView(annotation, QStringLiteral("userLocation"), _annotationContainer);
            view->setImage(dot);
        } else {
            view = new PinAnnotationView(annotation, QStringLiteral("pin"), _annotationContainer);
        }
    }
    // Setting a new parent hides a widget in Qt, which is why addAnnotation shows the view
    // afterwards.
    if (view->parentWidget() != _annotationContainer)
        view->setParent(_annotationContainer);
    // Raising puts the newest mark on top and last among the container's children, the order
    // annotationViewAtPoint relies on.
    view->raise();
    return view;
}

// Takes the annotation off the map and out of the selection without a deselect call to the
// delegate. The view is destroyed as well, even if the delegate supplied it, so it must not be
// kept for reuse.
void MapView::removeAnnotation(const AnnotationPtr &annotation)
{
    for (qsizetype i = 0; i < _annotations.size(); ++i) {
        if (_annotations[i].annotation != annotation)
            continue;
        const AnnotationEntry entry = _annotations.takeAt(i);
        if (annotation != _userLocation)
            annotation->setCoordinateObserver(nullptr);
        _selectedAnnotations.removeAll(annotation);
        if (entry.view) {
            // The view lives until the event loop runs again, since it may be in use further up
            // the call stack. Without a map view and hidden, it is passed over by hit testing
            // until then.
            entry.view->setMapView(nullptr);
            entry.view->hide();
            entry.view->deleteLater();
        }
        return;
    }
}

void MapView::removeAnnotations(const QList<AnnotationPtr> &annotations)
{
    for (const AnnotationPtr &annotation : annotations)
        removeAnnotation(annotation);
}

AnnotationView *MapView::viewForAnnotation(const Annotation *annotation) const
{
    for (const AnnotationEntry &entry : _annotations) {
        if (entry.annotation.get() == annotation)
            return entry.view.data();
    }
    return nullptr;
}

AnnotationPtr MapView::annotationForView(const AnnotationView *view) const
{
    for (const AnnotationEntry &entry : _annotations) {
        if (entry.view == view)
            return entry.annotation;
    }
    return nullptr;
}

QList<AnnotationPtr> MapView::selectedAnnotations() const
{
    return _selectedAnnotations;
}

// Deselects what was selected and then selects the annotation; the delegate hears of both in that
// order. An annotation without a view on the map still enters the list, but no delegate call is
// made for it.
void MapView::selectAnnotation(const AnnotationPtr &annotation, bool animated)
{
    if (!annotation || _selectedAnnotations.contains(annotation))
        return;
    // One selection at a time, as the map shows one callout.
    const QList<AnnotationPtr> previous = _selectedAnnotations;
    // Works on a copy, because deselectAnnotation removes entries from the list itself.
    for (const AnnotationPtr &other : previous)
        deselectAnnotation(other, animated);
    _selectedAnnotations.append(annotation);
    setAnnotationViewSelected(annotation, true, animated);
}

void MapView::deselectAnnotation(const AnnotationPtr &annotation, bool animated)
{
    // Changes the list before the view and the delegate are told, so a delegate that reads
    // selectedAnnotations sees the new state. An annotation that is not selected causes no call.
    if (!_selectedAnnotations.removeOne(annotation))
        return;
    setAnnotationViewSelected(annotation, false, animated);
}

void MapView::setAnnotationViewSelected(const AnnotationPtr &annotation, bool selected, bool animated)
{
    AnnotationView *view = viewForAnnotation(annotation.get());
    if (!view)
        return;
    view->setSelected(selected, animated);
    if (!_delegate)
        return;
    if (selected)
        _delegate->didSelectAnnotationView(this, view);
    else
        _delegate->didDeselectAnnotationView(this, view);
}

// Finds the topmost mark at a point in the view's coordinates. Later children lie on top, so the
// search runs backwards. The bounding rectangle is tested first, and then the mark itself decides
// with hitTest in its own coordinates.
AnnotationView *MapView::annotationViewAtPoint(QPointF point) const
{
    const QObjectList &children = _annotationContainer->children();
    const QPointF inContainer = _annotationContainer->mapFrom(this, point);
    for (auto it = children.crbegin(); it != children.crend(); ++it) {
        auto *view = qobject_cast<AnnotationView *>(*it);
        if (!view || view->isHidden() || !view->mapView())
            continue;
        if (view->geometry().contains(inContainer.toPoint()) && view->hitTest(inContainer - view->pos()))
            return view;
    }
    return nullptr;
}

// Centres the view on its coordinate, shifted by its centre offset. A 20 by 30 mark with the
// offset (0, -15) at the point (100, 100) has its centre at (100, 85) and its corner at (90, 70),
// so its lower edge touches the place.
void MapView::layoutAnnotationView(AnnotationView *view)
{
    if (!view || !view->annotation())
        return;
    if (auto *pin = qobject_cast<PinAnnotationView *>(view); pin && pin->isDropping())
        return;
    // During a drag the pointer decides the position; without this, a pan or a coordinate change
    // would pull the mark away from it.
    if (view->dragState() == AnnotationView::DragState::Dragging || view->dragState() == AnnotationView::DragState::Starting)
        return;
    const LocationCoordinate2D coordinate = view->annotation()->coordinate();
    QSize size = view->size();
    // A view not yet sized takes its content's size, which the centring below needs.
    if (size.isEmpty()) {
        size = view->intrinsicContentSize().toSize();
        view->resize(size);
    }
    if (!locationCoordinate2DIsValid(coordinate)) {
        // Nowhere to mark (the user location before a fix): out of sight.
        view->move(-10 * size.width() - 10000, -10 * size.height() - 10000);
        return;
    }
    const QPointF centre = _annotationContainer->mapFrom(this, pointForMapPoint(mapPointForCoordinate(coordinate)))
                           + view->centerOffset();
    view->move(QPointF(centre.x() - size.width() / 2.0, centre.y() - size.height() / 2.0).toPoint());
}

void MapView::layoutAnnotationViews()
{
    for (const AnnotationEntry &entry : std::as_const(_annotations)) {
        if (entry.view)
            layoutAnnotationView(entry.view);
    }
}

// Adds or removes the user location like any other annotation, so it appears in annotations() and
// can be selected. Setting the same value again does nothing.
void MapView::setShowsUserLocation(bool shows)
{
    if (_showsUserLocation == shows)
        return;
    _showsUserLocation = shows;
    _userLocation->setUpdating(shows);
    if (shows)
        addAnnotation(_userLocation);
    else
        removeAnnotation(_userLocation);
}

// Moves a mark with the pointer and writes its new coordinate at the end. The cast holds because
// this action is installed just on the drag recogniser.
void MapView::handleAnnotationDrag(GestureRecognizer *recognizer)
{
    auto *drag = static_cast<AnnotationDragGestureRecognizer *>(recognizer);
    AnnotationView *view = drag->annotationView();
    if (!view)
        return;
    const QPointF location = recognizer->locationInView(this);
    switch (recognizer->state()) {
    case GestureRecognizer::State::Began:
        // Keeps the distance from the pointer to the mark's corner as it was at the press, so the
        // mark does not jump. With the corner at (90, 70) and a press at (95, 80) it is (-5, -10);
        // a pointer at (195, 180) then puts the corner at (190, 170).
        _dragGrabOffset = QPointF(view->pos()) - _annotationContainer->mapFrom(this, drag->pressLocation());
        // The two states follow directly on each other so that the delegate sees both. Once
        // dragging, layoutAnnotationView leaves the mark alone.
        setDragState(view, int(AnnotationView::DragState::Starting));
        setDragState(view, int(AnnotationView::DragState::Dragging));
        view->move((_annotationContainer->mapFrom(this, location) + _dragGrabOffset).toPoint());
        break;
    case GestureRecognizer::State::Changed:
        view->move((_annotationContainer->mapFrom(this, location) + _dragGrabOffset).toPoint());
        break;
    case GestureRecognizer::State::Ended: {
        view->move((_annotationContainer->mapFrom(this, location) + _dragGrabOffset).toPoint());
        // The mark's coordinate is where its centre, less the centre offset, now lies.
        const QPointF centre = QRectF(view->geometry()).center() - view->centerOffset();
        // The coordinate is read from the mark's place before the delegate hears of the ending, so
        // nothing the delegate does to the view can alter it.
        const LocationCoordinate2D coordinate = convertPointToCoordinate(_annotationContainer->mapTo(this, centre), this);
        setDragState(view, int(AnnotationView::DragState::Ending));
        // Written between Ending and None: on None the delegate can already read the final
        // coordinate. Dragging is over by now, so the annotation's observer may place the mark.
        if (view->annotation())
            view->annotation()->setCoordinate(coordinate);
        setDragState(view, int(AnnotationView::DragState::None));
        layoutAnnotationView(view);
        break;
    }
    case GestureRecognizer::State::Cancelled:
        // The coordinate was not touched during the drag, so the layout below returns the mark to
        // where it came from.
        setDragState(view, int(AnnotationView::DragState::Canceling));
        setDragState(view, int(AnnotationView::DragState::None));
        layoutAnnotationView(view);
        break;
    default:
        break;
    }
}

// Reads the old state before changing it, since the delegate is given both.
void MapView::setDragState(AnnotationView *view, int state)
{
    const AnnotationView::DragState old = view->dragState();
    const auto next = AnnotationView::DragState(state);
    view->setDragState(next, true);
    if (_delegate)
        _delegate->annotationViewDidChangeDragState(this, view, next, old);
}

// ---- Window, layout and input ----

void MapView::viewWillMoveToWindow(QWidget *)
{
}

// Called after _window has taken its new value, which is null when the view has left its window;
// viewWillMoveToWindow is called just before that change.
void MapView::viewDidMoveToWindow()
{
}

bool MapView::event(QEvent *event)
{
    switch (event->type()) {
    // Sent while the view still has its old parent, so the departure from the window is reported
    // before the arrival that ParentChange or Show may bring.
    case QEvent::ParentAboutToChange:
        if (_window) {
            viewWillMoveToWindow(nullptr);
            _window.clear();
            viewDidMoveToWindow();
        }
        break;
    case QEvent::ParentChange:
    case QEvent::Show:
        updateWindow();
        break;
    case QEvent::ScreenChangeInternal:
        // The new screen may have another pixel density; the repaint compares it with that of each
        // renderer.
        _overlayContainer->update();
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

// Reports a window once the view is visible in it, and not again while it stays the same. Hiding
// the view is not treated as leaving the window.
void MapView::updateWindow()
{
    QWidget *now = isVisible() ? window() : nullptr;
    if (!now || now == _window)
        return;
    viewWillMoveToWindow(now);
    _window = now;
    viewDidMoveToWindow();
}

void MapView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const double w = width();
    const double h = height();
    if (w > 0 && h > 0 && mapViewRectIsUsable(_visibleMapRect)) {
        if (!_hasSize) {
            // The first size: show what was asked for as large as it fits.
            _hasSize = true;
            _visibleMapRect = mapRectThatFits(_visibleMapRect);
        } else {
            // Keep the centre and the scale; the view shows more or less around them.
            const double scale = (event->oldSize().width() > 0) ? event->oldSize().width() / _visibleMapRect.size.width
                                                                  : w / _visibleMapRect.size.width;
            const MapPoint centre = _visibleMapRect.center();
            _visibleMapRect = {{centre.x - w / scale / 2, centre.y - h / scale / 2}, {w / scale, h / scale}};
        }
    }
    // The containers take their new size first; the marks are then placed within it from the new
    // area.
    layoutSubviews();
    layoutAnnotationViews();
}

// Puts the containers over the whole view and the controls in the corners, measured from the
// current size. It has to run after every change of size, and the constructor calls it once for
// the start.
void MapView::layoutSubviews()
{
    _overlayContainer->setGeometry(rect());
    _annotationContainer->setGeometry(rect());
    const int margin = 8;
    _compass->move(width() - _compass->width() - margin, margin);
    _zoomControls->move(width() - _zoomControls->width() - margin, height() - _zoomControls->height() - margin);
    _scaleView->move(margin, margin);
    _legalLabel->move(margin, height() - _legalLabel->height() - margin / 2);
}

// A press alone does not decide anything: it records where it happened, and mouseMoveEvent or
// mouseReleaseEvent finds out whether it was a pan or a click.
void MapView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    _mouseDown = true;
    _panning = false;
    _mouseDownPoint = event->position();
    _lastMousePoint = event->position();
    setFocus(Qt::MouseFocusReason);
    event->accept();
}

void MapView::mouseMoveEvent(QMouseEvent *event)
{
    if (!_mouseDown || !(event->buttons() & Qt::LeftButton)) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    // Tested at the place of the press, not of the pointer, so that a drag begun on a mark does
    // not turn into a pan when the pointer slips off it.
    if (AnnotationView *hit = annotationViewAtPoint(_mouseDownPoint); hit && hit->isDraggable())
        return; // the drag recogniser moves it
    if (!_scrollEnabled)
        return;
    const QPointF delta = event->position() - _lastMousePoint;
    // Updated even for movements too small to pan, so the map does not jump by that distance when
    // the pan begins.
    _lastMousePoint = event->position();
    if (!_panning) {
        const QPointF moved = event->position() - _mouseDownPoint;
        // Less than 3 points from the press still counts as a click, which allows for an unsteady
        // hand.
        if (std::hypot(moved.x(), moved.y()) < 3)
            return;
        _panning = true;
        if (_regionAnimation)
            _regionAnimation->stop();
        // Sent once per pan; mouseReleaseEvent sends the matching did-change, however many moves
        // lie between.
        regionWillChange(false);
    }
    const double scale = zoomScale();
    if (!(scale > 0))
        return;
    MapRect rect = _visibleMapRect;
    // The map follows the pointer, so the visible area moves the other way: 10 points to the right
    // at the scale 0.5 move the origin 20 map points to the left. The size stays, and with it the
    // zoom.
    rect.origin.x -= delta.x() / scale;
    rect.origin.y -= delta.y() / scale;
    setVisibleMapRectNow(rect);
    event->accept();
}

void MapView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !_mouseDown) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    _mouseDown = false;
    // The end of a pan is not a click, so the selection stays as it was.
    if (_panning) {
        _panning = false;
        regionDidChange(false);
        return;
    }
    // A click: select the mark under it, or clear the selection.
    if (AnnotationView *hit = annotationViewAtPoint(event->position())) {
        if (AnnotationPtr annotation = annotationForView(hit))
            selectAnnotation(annotation, true);
    } else {
        const QList<AnnotationPtr> selected = _selectedAnnotations;
        for (const AnnotationPtr &annotation : selected)
            deselectAnnotation(annotation, true);
    }
}

// Zooms in on the pointer; over a mark nothing happens, so double-clicking a mark does not move
// the map.
void MapView::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && _zoomEnabled && !annotationViewAtPoint(event->position()))
        zoomByFactor(2, event->position(), true);
}

void MapView::wheelEvent(QWheelEvent *event)
{
    if (!_zoomEnabled) {
        QWidget::wheelEvent(event);
        return;
    }
    // Qt reports 120 for one notch of a common wheel. One notch zooms by the square root of 2,
    // about 1.41, and two by 2; finer devices give fractions of a step, and a negative value zooms
    // out.
    const double steps = event->angleDelta().y() / 120.0;
    if (steps == 0)
        return;
    zoomByFactor(std::exp2(steps / 2), event->position(), false);
    event->accept();
}

// Multiplies the scale, within the limits, while holding one point of the view in place. A factor
// of zero or less is ignored, as is a view without a usable scale.
void MapView::zoomByFactor(double factor, QPointF anchor, bool animated)
{
    const double scale = zoomScale();
    if (!(scale > 0) || !(factor > 0))
        return;
    const double newScale = std::clamp(scale * factor, width() / MapWorldWidth / 4, std::exp2(MaximumZoomLevel - 20));
    // The map point under the anchor stays under it.
    const MapPoint fixed = mapPointForPoint(anchor);
    // At the scale 1 with the origin at 0, the anchor 100 lies over map point 100. Doubling the
    // scale gives the origin 100 - 100 / 2 = 50, and the anchor shows 50 + 100 / 2 = 100 again.
    const MapRect rect{{fixed.x - anchor.x() / newScale, fixed.y - anchor.y() / newScale},
                       {width() / newScale, height() / newScale}};
    if (animated && isVisible()) {
        animateToVisibleMapRect(rect);
        return;
    }
    regionWillChange(false);
    setVisibleMapRectNow(rect);
    regionDidChange(false);
}

} // namespace platform
