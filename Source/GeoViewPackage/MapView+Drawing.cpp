// Which way points and sections of the network are visible, the cached drawings ("sketches")
// of way points, sections and tracks, and the drawing of everything in a fixed layer order over
// the background the base classes draw.
//
// Sketches are recorded once and replayed: a scroll moves them by its offset, only a new grid or
// zoom level rebuilds them. The visible sets, and with them the sections' interaction states,
// are computed by updateVisibleElements(); a drawing pass only reads them.

#include "MapView.h"

#include "HUDSlider.h"

#include "Color+HVLabelColor.h"
#include "GeoUtils.h"
#include "HVBezierPathSketch.h"
#include "HVDebug.h"
#include "HVExtendedArrayController.h"
#include "HVImageBlitBatch.h"
#include "HVTaskQueue.h"
#include "HVUserDefaults.h"
#include "LocalizedDistanceFormatter.h"
#include "LocalizedLengthFormatter.h"
#include "MRModelController.h"
#include "MRRoute.h"
#include "MRSection.h"
#include "MRTrack.h"
#include "MRTrackPoint.h"
#include "MRWayPoint.h"
#include "MapMarker.h"
#include "UXGraphicsContext+Drawing.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/Graphics/Color.h"
#include "Platform/Graphics/GraphicsContext.h"

#include <QFontMetricsF>
#include <QHash>
#include <QPainter>
#include <QPaintEngine>
#include <QPainterPath>
#include <QRegion>
#include <QScopeGuard>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_set>

namespace MapViewDrawing {

// The labels' typeface: the platform's label fonts are not on Linux; DejaVu Sans has the rating
// stars (★) of the rating labels.
const QString LabelFontFamily = QStringLiteral("DejaVu Sans");
const QChar PlusMinusSign(0x00B1);

QFont labelFont(double pixelSize, bool bold = false)
{
    QFont font(LabelFontFamily);
    font.setPixelSize(std::max(1, int(std::lround(pixelSize))));
    font.setBold(bold);
    return font;
}

// Draws the text with its lower left corner at the y-up point (the top left one when the
// context is flipped), upright either way.
void drawTextAt(QPainter *painter, bool flipped, const QString &text, CGPoint point, const QFont &font,
                const QColor &color)
{
    painter->save();
    painter->setFont(font);
    painter->setPen(color);
    const QSizeF size = QFontMetricsF(font).size(0, text);
    if (flipped) {
        painter->drawText(QRectF(QPointF(point.x, point.y), size), Qt::AlignLeft | Qt::AlignTop, text);
    } else {
        painter->translate(point.x, point.y);
        painter->scale(1, -1);
        painter->drawText(QRectF(QPointF(0, -size.height()), size), Qt::AlignLeft | Qt::AlignTop, text);
    }
    painter->restore();
}

QColor withAlpha(QColor color, double alpha)
{
    color.setAlphaF(float(alpha));
    return color;
}

bool rectsIntersect(const CGRect &a, const CGRect &b)
{
    return CGRectGetMinX(a) < CGRectGetMaxX(b) && CGRectGetMinX(b) < CGRectGetMaxX(a) && CGRectGetMinY(a) < CGRectGetMaxY(b)
           && CGRectGetMinY(b) < CGRectGetMaxY(a);
}

bool pointInRect(CGPoint point, const CGRect &rect)
{
    return point.x >= CGRectGetMinX(rect) && point.x < CGRectGetMaxX(rect) && point.y >= CGRectGetMinY(rect)
           && point.y < CGRectGetMaxY(rect);
}

// The member test of the non-overlapping set: a rect without extent counts by its origin.
bool overlaps(const CGRect &member, const CGRect &rect)
{
    if (member.size.width == 0 || member.size.height == 0)
        return pointInRect(member.origin, rect);
    return rectsIntersect(member, rect);
}

// The drawing rects of a non-overlapping set in buckets of a grid, so that offering thousands
// of way points tests each against its neighbours only, not against the whole set.
class OverlapGrid
{
public:
    static constexpr double CellSize = 64.0;

    bool hits(const CGRect &rect) const
    {
        bool hit = false;
        forCells(rect, [&](qint64 key) {
            if (hit)
                return;
            const auto found = _cells.constFind(key);
            if (found == _cells.constEnd())
                return;
            for (const CGRect &member : *found)
                if (overlaps(member, rect)) {
                    hit = true;
                    return;
                }
        });
        return hit;
    }
    void insert(const CGRect &rect)
    {
        const CGRect cellRect = rect.size.width == 0 || rect.size.height == 0 ? CGRect{rect.origin, {0, 0}} : rect;
        forCells(cellRect, [&](qint64 key) { _cells[key].append(rect); });
    }

private:
    template <typename F>
    static void forCells(const CGRect &rect, F &&f)
    {
        const auto cell = [](double v) { return qint64(std::floor(v / CellSize)); };
        const qint64 x0 = cell(CGRectGetMinX(rect)), x1 = cell(CGRectGetMaxX(rect));
        const qint64 y0 = cell(CGRectGetMinY(rect)), y1 = cell(CGRectGetMaxY(rect));
        // A rect larger than the view (a bogus position) is put in one cell rather than millions.
        if (x1 - x0 > 64 || y1 - y0 > 64) {
            f((x0 << 32) ^ (y0 & 0xffffffff));
            return;
        }
        for (qint64 x = x0; x <= x1; ++x)
            for (qint64 y = y0; y <= y1; ++y)
                f((x << 32) ^ (y & 0xffffffff));
    }
    QHash<qint64, QList<CGRect>> _cells;
};

// Moves the image's pixels by the offset in place; the pixels it uncovers keep what they held.
void scrollImage(QImage &image, QPoint offset)
{
    const int width = image.width() - std::abs(offset.x());
    const int height = image.height();
    if (width <= 0 || std::abs(offset.y()) >= height || image.depth() != 32)
        return;
    uchar *bits = image.bits();
    const qsizetype bytesPerLine = image.bytesPerLine();
    const qsizetype from = qsizetype(std::max(0, -offset.x())) * 4, to = qsizetype(std::max(0, offset.x())) * 4;
    const std::size_t rowBytes = std::size_t(width) * 4;
    const auto moveRow = [&](int y) {
        std::memmove(bits + y * bytesPerLine + to, bits + (y - offset.y()) * bytesPerLine + from, rowBytes);
    };
    // Rows are moved away from the side they come from first, so that none is read after it was written.
    if (offset.y() > 0)
        for (int y = height - 1; y >= offset.y(); --y)
            moveRow(y);
    else
        for (int y = 0; y < height + offset.y(); ++y)
            moveRow(y);
}

// The sections the container has selected, looked up once for a drawing pass.
QSet<const MRSection *> selectedSectionsOf(HVExtendedArrayController *container)
{
    QSet<const MRSection *> selected;
    if (container)
        for (const auto &object : container->selectedObjects())
            selected.insert(dynamic_cast<const MRSection *>(object.get()));
    return selected;
}

// The signature of a look, formatted once per look: a frame signs thousands of sketches with a
// handful of looks, and formatting each anew took a fifth of a full redraw.
template <typename Format>
QString signatureFor(quint64 first, quint64 second, Format &&format)
{
    thread_local QHash<std::pair<quint64, quint64>, QString> signatures;
    const std::pair<quint64, quint64> key{first, second};
    if (const auto found = signatures.constFind(key); found != signatures.constEnd())
        return *found;
    if (signatures.size() >= 4096)
        signatures.clear();
    return *signatures.insert(key, format());
}

// The device pixels a drawing inside the rect may touch, with a margin for antialiasing.
QRect pixelBoundsOf(const QTransform &toPixels, const QRectF &rect)
{
    return toPixels.mapRect(rect).toAlignedRect().adjusted(-2, -2, 2, 2);
}

} // namespace MapViewDrawing

using namespace MapViewDrawing;

// ---- Scale ----

double MapView::valueForScaleWithValue(double value, bool withZoom) const
{
    if (_scale == 1.0)
        return value;
    return withZoom ? value * std::sqrt(_scale) : value * _scale;
}

// ---- Visible elements ----

double MapView::drawingSizeForWayPoint(const MRWayPoint *wayPoint, bool hilite, bool active) const
{
    double size = valueForScaleWithValue(13, true);
    if (hilite)
        size *= 1.25;
    if (!active && wayPoint && wayPoint->isUnnamed())
        size /= 2;
    return size;
}

CGRect MapView::drawingRectForWayPoint(const std::shared_ptr<MRWayPoint> &wayPoint) const
{
    if (!wayPoint)
        return CGRectZero;
    if (const auto sketch = _sketches.sketchForWayPoint(wayPoint.get()))
        return CGRect::fromQRectF(sketch->bounds());
    const double size = drawingSizeForWayPoint(wayPoint.get(), true, true);
    const CGPoint p = screenPointForGeoPoint(wayPoint->geoPosition());
    return CGRectMake(p.x - size / 2, p.y - size / 2, size, size);
}

std::optional<MapView::WayPointSet> MapView::wayPointsIntersectingScreenRect(const CGRect &rect,
                                                                             const WayPointSet &set) const
{
    WayPointSet hits;
    for (const auto &wayPoint : set)
        if (overlaps(drawingRectForWayPoint(wayPoint), rect))
            hits.insert(wayPoint);
    if (hits.isEmpty())
        return std::nullopt;
    return hits;
}

void MapView::addWayPointToNonOverlappingSet(const std::shared_ptr<MRWayPoint> &wayPoint, WayPointSet &set) const
{
    if (!wayPoint || set.contains(wayPoint))
        return;
    if (!wayPointsIntersectingScreenRect(drawingRectForWayPoint(wayPoint), set))
        set.insert(wayPoint);
}

void MapView::addWayPointsToNonOverlappingSet(const QList<std::shared_ptr<MRWayPoint>> &wayPoints,
                                              WayPointSet &set) const
{
    // Named way points win against the unnamed ones of the same batch.
    for (const auto &wayPoint : wayPoints)
        if (wayPoint && !wayPoint->isUnnamed())
            addWayPointToNonOverlappingSet(wayPoint, set);
    for (const auto &wayPoint : wayPoints)
        if (wayPoint && wayPoint->isUnnamed())
            addWayPointToNonOverlappingSet(wayPoint, set);
}

void MapView::updateVisibleElements()
{
    GeoView::updateVisibleElements();
    const auto wayPointsBefore = _visibleWayPoints;
    const auto sectionsBefore = _visibleSections;
    const auto noteChange = qScopeGuard([&] {
        // The network layer draws again only where elements came or went.
        if (_visibleWayPoints != wayPointsBefore || _visibleSections != sectionsBefore)
            _networkLayer.visibleSetChanged = true;
    });
    _visibleWayPoints.clear();
    if (!_modelController) {
        _visibleSections.clear();
        return;
    }
    const GeoRect bounds = boundsGeoRect();
    const auto inRect = _modelController->wayPointsInGeoRect(bounds);

    // The same offers as addWayPointToNonOverlappingSet, through a grid of the rects taken.
    OverlapGrid grid;
    const auto offer = [&](const std::shared_ptr<MRWayPoint> &wayPoint) {
        if (!wayPoint || _visibleWayPoints.contains(wayPoint))
            return;
        const CGRect rect = drawingRectForWayPoint(wayPoint);
        if (grid.hits(rect))
            return;
        _visibleWayPoints.insert(wayPoint);
        grid.insert(rect);
    };
    const auto offerAll = [&](const QList<std::shared_ptr<MRWayPoint>> &wayPoints) {
        for (const auto &wayPoint : wayPoints)
            if (wayPoint && !wayPoint->isUnnamed())
                offer(wayPoint);
        for (const auto &wayPoint : wayPoints)
            if (wayPoint && wayPoint->isUnnamed())
                offer(wayPoint);
    };

    if (_hiliteWayPoint && !isSelectedWayPoint(_hiliteWayPoint.get()))
        offer(_hiliteWayPoint);
    for (const auto &wayPoint : _modelController->selectedWayPoints())
        offer(wayPoint);
    const auto route = previewRoute();
    if (route) {
        offer(route->startWayPoint());
        offer(route->lastWayPoint());
        offerAll(route->arrangedWayPoints());
    }
    offerAll(inRect);

    _visibleSections.clear();
    const auto sections = _modelController->sectionsWithGeoBoundsIntersectingGeoRect(bounds);
    for (const auto &section : sections)
        _visibleSections.insert(section);
    if (route)
        for (const auto &section : route->sections())
            if (section)
                _visibleSections.insert(section);
    // The visible sections take interaction state 1 here, once per new visible set, not in
    // every drawing pass: the state change re-sorts the model's sections, which a paint must
    // not do.
    if (!_visibleSections.isEmpty())
        _modelController->setSectionsToState(MRModelController::Sections(_visibleSections.cbegin(), _visibleSections.cend()), 1);
}

void MapView::scheduleDeferredUpdateVisibleElements()
{
    QPointer<MapView> weakSelf(this);
    HVTaskQueue::defaultMainQueue()->dispatchTaskMain(taskKey(QStringLiteral("scheduleDeferredUpdateVisibleElements")),
                                                      face(), 0.1, [weakSelf] {
                                                          if (weakSelf && !weakSelf->isDisposed())
                                                              weakSelf->deferredUpdateVisibleElements();
                                                      });
}

void MapView::deferredUpdateVisibleElements()
{
    updateVisibleElements();
    setNeedsDisplay();
}

// ---- Caches ----

void MapView::flushDisplayCaches()
{
    _sketches.forgetAll();
    flushNetworkLayer();
}

void MapView::updateScreenCoordinates()
{
    GeoView::updateScreenCoordinates();
    flushDisplayCaches();
}

void MapView::updateScreenCoordinatesWithOffset(CGPoint offset)
{
    GeoView::updateScreenCoordinatesWithOffset(offset);
    if (!HVIsZeroGeoPoint(_lastGeoPoint)) {
        _lastGeoPoint.x += offset.x;
        _lastGeoPoint.y += offset.y;
    }
    _currentPoint.x += offset.x;
    _currentPoint.y += offset.y;
    // The sketches follow the pan, and the network layer shifts its picture by it at the next
    // paint.
    const QPointF delta = offset.toQPointF();
    _sketches.moveBy(delta);
    _networkLayer.offset += delta;
}

void MapView::setZoomLevel(long zoomLevel)
{
    if (zoomLevel == _zoomLevel)
        return;
    flushDisplayCaches();
    GeoView::setZoomLevel(zoomLevel);
}

// ---- Drawing ----

void MapView::drawRect(const QRectF &dirtyRect)
{
    GeoView::drawRect(dirtyRect);
    const CGRect dirty = CGRect::fromQRectF(dirtyRect);
    QPainter *painter = platform::GraphicsContext::current().painter;
    if (painter)
        painter->setRenderHint(QPainter::Antialiasing);
    _markers.drawMapMarkers(dirty, MapMarker::BelowNetworkLayer);
    drawGuidesForMovedBitmap();
    drawHiliteTrackInRect(dirty);
    const bool layered = drawNetworkThroughLayer();
    if (!layered)
        drawSections(dirty);
    drawPreviewRouteInRect(dirty);
    if (!layered || !_networkLayer.withWayPoints)
        drawWayPointsInRect(dirty);
    _markers.drawMapMarkers(dirty, MapMarker::AboveWayPointsLayer);
    drawRouteLapPoints();
    drawAnimationTrackCurrentProgress();
    _routeSlider.drawRouteSliderCurrentProgress();
    _markers.drawMapMarkers(dirty, MapMarker::TopLayer);
    if (_highlighted && painter) {
        const double width = valueForScaleWithValue(3, false);
        const CGRect r = CGRectInset(activeVisibleRect(), width / 2, width / 2);
        painter->save();
        painter->setPen(QPen(platform::alternateSelectedControlColor(), width));
        painter->setBrush(Qt::NoBrush);
        painter->drawRect(r.toQRectF());
        painter->restore();
    }
    drawOverlaysRect(dirty);
    drawEmptyMessageView(dirty);
}

void MapView::drawGuidesForMovedBitmap()
{
    QPainter *painter = platform::GraphicsContext::current().painter;
    if (!painter || _moveBitmapGuides.elementCount() < 1)
        return;
    painter->save();
    painter->setPen(QPen(platform::alternateSelectedControlColor(), valueForScaleWithValue(1, true)));
    painter->setBrush(Qt::NoBrush);
    painter->drawPath(_moveBitmapGuides);
    painter->restore();
}

void MapView::drawHiliteTrackInRect(const CGRect &dirtyRect)
{
    if (!_hiliteTrack || _hiliteTrack->count() <= 1)
        return;
    const auto path = _sketches.bezierPathFromTrack(_hiliteTrack);
    if (!path)
        return;
    if (const auto sketch = sectionSketchPath(path, SketchTrackHilite, Qt::white, withAlpha(Qt::black, 0.75)))
        sketch->drawInRect(dirtyRect.toQRectF());
}

QList<std::shared_ptr<MRSection>> MapView::sectionsInDrawingOrder()
{
    QList<std::shared_ptr<MRSection>> order;
    const auto visible = visibleSections();
    if (!visible)
        return order;
    const auto route = previewRoute();
    const auto layout = layoutSection();
    const auto selected = selectedSection();
    QList<std::shared_ptr<MRSection>> routeSections;
    for (const auto &section : *visible) {
        if (!section)
            continue;
        if (route && route->containsSection(section.get()))
            routeSections.append(section);
        else if (section != layout && section != selected)
            order.append(section);
    }
    // Overlapping sections of one group are drawn in the order of their identifiers (the
    // address only among equal ones), not in the hash order of the visible set: the network
    // layer keeps the pixels that stay in view through a pan and draws the rest anew, and both
    // must agree where sections cross; the identifiers also give the same picture run after run.
    // The order depends on nothing but the sections and their identifiers, so an unchanged
    // group (the same sections, met in the same order, with the same identifiers: every frame
    // between two changes of the visible set) takes the order found last time instead of
    // comparing thousands of identifiers again.
    struct LastOrder
    {
        std::vector<const MRSection *> sections;
        std::vector<QString> identifiers;
        std::vector<std::size_t> order;
    };
    thread_local LastOrder lastOrders[2];
    const auto sortStably = [](QList<std::shared_ptr<MRSection>> &sections, LastOrder &last) {
        const std::size_t count = std::size_t(sections.size());
        std::vector<const MRSection *> pointers;
        std::vector<QString> identifiers;
        pointers.reserve(count);
        identifiers.reserve(count);
        for (const auto &section : std::as_const(sections)) {
            pointers.push_back(section.get());
            identifiers.push_back(section->identifier());
        }
        if (pointers != last.sections || identifiers != last.identifiers) {
            std::vector<std::size_t> order(count);
            for (std::size_t i = 0; i < count; ++i)
                order[i] = i;
            std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
                if (const int c = identifiers[a].compare(identifiers[b]))
                    return c < 0;
                return std::less<const MRSection *>()(pointers[a], pointers[b]);
            });
            last = LastOrder{std::move(pointers), std::move(identifiers), std::move(order)};
        }
        QList<std::shared_ptr<MRSection>> sorted;
        sorted.reserve(sections.size());
        for (const std::size_t index : last.order)
            sorted.append(std::move(sections[qsizetype(index)]));
        sections = std::move(sorted);
    };
    sortStably(order, lastOrders[0]);
    sortStably(routeSections, lastOrders[1]);
    order.append(routeSections);
    if (selected && visible->contains(selected) && !(route && route->containsSection(selected.get())))
        order.append(selected);
    if (layout)
        order.append(layout);
    return order;
}

void MapView::drawSections(const CGRect &dirtyRect)
{
    const auto order = sectionsInDrawingOrder();
    const bool ownsSelection = !_passSelectedSections;
    if (ownsSelection) {
        // The selection is looked up once for the pass, not once per section.
        _passSelectedSections = selectedSectionsOf(_sectionsContainer.get());
    }
    for (const auto &section : order)
        drawSection(section, dirtyRect);
    if (ownsSelection)
        _passSelectedSections.reset();
}

void MapView::flushNetworkLayer()
{
    _networkLayer = NetworkLayer();
}

MapView::NetworkLayer::State MapView::networkLayerState() const
{
    NetworkLayer::State state;
    state.selectedSection = selectedSection().get();
    if (_sectionsContainer)
        for (const auto &object : _sectionsContainer->selectedObjects()) {
            state.selectedSections.append(object.get());
            if (auto section = std::dynamic_pointer_cast<MRSection>(object))
                state.selectedTrackPoint = state.selectedTrackPoint * 31 + section->selectedTrackPointIndex();
        }
    if (_modelController)
        for (const auto &wayPoint : _modelController->selectedWayPoints())
            state.selectedWayPoints.append(wayPoint.get());
    state.hiliteSection = _hiliteSection.get();
    state.hiliteWayPoint = _hiliteWayPoint.get();
    state.layoutSection = layoutSection().get();
    state.previewRoute = previewRoute().get();
    return state;
}

bool MapView::drawNetworkThroughLayer()
{
    QPainter *painter = platform::GraphicsContext::current().painter;
    if (!painter || !painter->isActive() || !painter->paintEngine() || !painter->device())
        return false;
    // Only pixels are cached: a PDF or a printer gets the vector paths.
    const int devType = painter->device()->devType();
    if (painter->paintEngine()->type() != QPaintEngine::Raster
        || (devType != QInternal::Widget && devType != QInternal::Image && devType != QInternal::Pixmap))
        return false;
    // The route alone (network hidden) and a section being laid out, whose sketch is made anew
    // for every drawing, are drawn directly.
    if (!isTrackNetworkVisible() || layoutSection())
        return false;
    const QTransform toDevice = painter->deviceTransform();
    if (toDevice.type() > QTransform::TxScale)
        return false;
    const QRect pixels = toDevice.mapRect(bounds()).toAlignedRect();
    if (pixels.isEmpty() || qint64(pixels.width()) * pixels.height() > 64LL * 1024 * 1024)
        return false;
    const QTransform layerTransform = toDevice * QTransform::fromTranslate(-pixels.left(), -pixels.top());

    const NetworkLayer::State state = networkLayerState();
    // The preview route is drawn between the sections and the way points.
    const bool withWayPoints = !state.previewRoute;
    // A new selection or highlight draws only where the elements concerned lie; a new preview
    // route recolours its sections and moves the way points out of the layer.
    const bool sameContext = !_networkLayer.stale && !_networkLayer.image.isNull()
                             && _networkLayer.image.size() == pixels.size() && _networkLayer.transform == layerTransform
                             && _networkLayer.scale == _scale && _networkLayer.zoomLevel == _zoomLevel
                             && _networkLayer.labelDisplayType == _sectionLabelDisplayType
                             && _networkLayer.drawingToBuffer == _isDrawingToBuffer
                             && _networkLayer.withWayPoints == withWayPoints
                             && _networkLayer.state.previewRoute == state.previewRoute
                             && _networkLayer.state.layoutSection == state.layoutSection;
    if (!sameContext || !updateNetworkLayerAfterPan(layerTransform, state)) {
        redrawNetworkLayer(layerTransform, pixels.size());
        _networkLayer.state = state;
        _networkLayer.withWayPoints = withWayPoints;
    }

    // The image's pixels land on the device's pixels one to one.
    painter->save();
    const QTransform world = painter->worldTransform();
    painter->setWorldTransform(QTransform::fromTranslate(pixels.left(), pixels.top()) * toDevice.inverted() * world);
    painter->drawImage(QPointF(0, 0), _networkLayer.image);
    painter->restore();
    return true;
}

void MapView::redrawNetworkLayer(const QTransform &layerTransform, const QSize &size)
{
    QImage image = std::move(_networkLayer.image);
    flushNetworkLayer();
    if (image.size() != size)
        image = QImage(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    _networkLayer.image = std::move(image);
    _networkLayer.transform = layerTransform;
    _networkLayer.scale = _scale;
    _networkLayer.zoomLevel = _zoomLevel;
    _networkLayer.labelDisplayType = _sectionLabelDisplayType;
    _networkLayer.drawingToBuffer = _isDrawingToBuffer;
    _networkLayer.stale = false;

    const platform::GraphicsPort port = platform::GraphicsContext::current();
    // The sections' and way points' images are drawn together once all are known, bands of
    // rows side by side.
    HVImageBlitBatch blits(_networkLayer.image);
    QPainter layerPainter(&_networkLayer.image);
    layerPainter.setRenderHints(port.painter->renderHints());
    layerPainter.setTransform(layerTransform);
    const CGRect all = CGRect::fromQRectF(layerTransform.inverted().mapRect(QRectF(QPointF(0, 0), QSizeF(size))));
    {
        platform::GraphicsContext::Scope scope({&layerPainter, port.flipped, port.drawingToScreen});
        _networkLayer.recorder = &_networkLayer.items;
        _networkLayer.blits = &blits;
        drawSections(all);
        if (!previewRoute())
            drawWayPointsInRect(all);
        blits.flush();
        _networkLayer.blits = nullptr;
        _networkLayer.recorder = nullptr;
    }
}

bool MapView::updateNetworkLayerAfterPan(const QTransform &layerTransform, const NetworkLayer::State &state)
{
    // The pan in pixels: only a whole number of them keeps the cached pixels exact.
    const QPointF shift = layerTransform.map(_networkLayer.offset) - layerTransform.map(QPointF(0, 0));
    const QPoint whole(int(std::lround(shift.x())), int(std::lround(shift.y())));
    if (std::fabs(shift.x() - whole.x()) > 1e-6 || std::fabs(shift.y() - whole.y()) > 1e-6)
        return false;
    QImage &image = _networkLayer.image;
    const QRect imageRect = image.rect();
    if (std::abs(whole.x()) >= imageRect.width() || std::abs(whole.y()) >= imageRect.height())
        return false;
    const platform::GraphicsPort port = platform::GraphicsContext::current();
    const CGRect all = CGRect::fromQRectF(layerTransform.inverted().mapRect(QRectF(imageRect)));

    // What must be drawn again: the strip the pan exposes, and where elements came into view or
    // left it since the last drawing.
    QRegion damage = QRegion(imageRect).subtracted(QRegion(imageRect.translated(whole)));
    for (auto &item : _networkLayer.items)
        item.pixelBounds.translate(whole);
    // The elements whose look changed: those announced, and those a new selection or highlight
    // concerns, before and after.
    QSet<const void *> changed = std::move(_networkLayer.changed);
    _networkLayer.changed.clear();
    if (!(state == _networkLayer.state)) {
        for (const NetworkLayer::State *each : std::initializer_list<const NetworkLayer::State *>{&_networkLayer.state, &state}) {
            for (const void *element : each->selectedSections)
                changed.insert(element);
            for (const void *element : each->selectedWayPoints)
                changed.insert(element);
            changed.insert(each->selectedSection);
            changed.insert(each->hiliteSection);
            changed.insert(each->hiliteWayPoint);
        }
        changed.remove(nullptr);
        _networkLayer.state = state;
    }
    if (_networkLayer.visibleSetChanged || !changed.isEmpty()) {
        // The new drawing order, measured without painting.
        std::vector<NetworkLayer::Item> items;
        items.reserve(_networkLayer.items.size());
        {
            platform::GraphicsContext::Scope scope({nullptr, port.flipped, port.drawingToScreen});
            _networkLayer.recorder = &items;
            drawSections(all);
            if (_networkLayer.withWayPoints)
                drawWayPointsInRect(all);
            _networkLayer.recorder = nullptr;
        }
        const auto key = [](const NetworkLayer::Item &item) {
            return item.section ? static_cast<const void *>(item.section.get()) : static_cast<const void *>(item.wayPoint.get());
        };
        std::unordered_map<const void *, const NetworkLayer::Item *> before;
        before.reserve(_networkLayer.items.size());
        for (const auto &item : _networkLayer.items)
            before.emplace(key(item), &item);
        std::unordered_set<const void *> kept;
        for (const auto &item : items) {
            const auto found = before.find(key(item));
            if (found != before.end() && found->second->pixelBounds == item.pixelBounds
                && found->second->selected == item.selected && found->second->hilite == item.hilite
                && !changed.contains(found->first)) {
                kept.insert(found->first);
                continue;
            }
            damage += item.pixelBounds;
        }
        for (const auto &item : _networkLayer.items)
            if (!kept.count(key(item)))
                damage += item.pixelBounds;
        _networkLayer.items = std::move(items);
        _networkLayer.visibleSetChanged = false;
    }
    damage &= imageRect;

    if (whole != QPoint(0, 0))
        MapViewDrawing::scrollImage(image, whole);
    _networkLayer.offset = QPointF();
    if (damage.isEmpty())
        return true;

    // Rect by rect: under a clip of many rects the raster engine places the sketches' images
    // differently (a pixel off at half-pixel positions) than without, under a plain rect not.
    if (damage.rectCount() > 32)
        damage = damage.boundingRect();
    QPainter layerPainter(&image);
    layerPainter.setRenderHints(port.painter->renderHints());
    {
        platform::GraphicsContext::Scope scope({&layerPainter, port.flipped, port.drawingToScreen});
        _passSelectedSections = selectedSectionsOf(_sectionsContainer.get());
        const auto visibleWayPointSet = visibleWayPoints();
        _passVisibleWayPoints = visibleWayPointSet ? &*visibleWayPointSet : nullptr;
        for (const QRect &rect : damage) {
            layerPainter.resetTransform();
            layerPainter.setClipRect(rect);
            layerPainter.setCompositionMode(QPainter::CompositionMode_Clear);
            layerPainter.fillRect(rect, Qt::transparent);
            layerPainter.setCompositionMode(QPainter::CompositionMode_SourceOver);
            layerPainter.setTransform(layerTransform);
            for (const auto &item : _networkLayer.items) {
                if (!rect.intersects(item.pixelBounds))
                    continue;
                if (item.section)
                    drawSection(item.section, all);
                else if (_passVisibleWayPoints)
                    drawWayPoint(item.wayPoint, all, item.selected, item.hilite);
            }
        }
        _passVisibleWayPoints = nullptr;
        _passSelectedSections.reset();
    }
    return true;
}

QString MapView::sectionSketchStyle(const std::shared_ptr<MRSection> &section, unsigned long &attributes, QColor &frame,
                                    QColor &fill)
{
    const auto route = previewRoute();
    const bool isSelected = isSelectedsection(section);
    const bool isHilite = section == _hiliteSection;
    const bool isLayout = sectionIsDuringLayout(section.get());
    const bool onRoute = route && route->containsSection(section.get());
    if (isSelected) {
        HVLabelColor::labelColor(unsigned(section->labelColor()), &frame, nullptr);
        fill = frame;
    } else if (isHilite) {
        HVLabelColor::labelColor(222, nullptr, &fill);
        frame = fill;
    } else if (isLayout) {
        frame = fill = platform::alternateSelectedControlColor();
    } else if (onRoute) {
        HVLabelColor::labelColor(222, &frame, &fill);
    } else {
        HVLabelColor::labelColor(unsigned(section->labelColor()), &frame, &fill);
    }

    attributes = 0;
    if (section->multiuse() && HVUserDefaults::standardUserDefaults()->boolForKey(MarkMultiuseSegmentsKey))
        attributes |= SketchMultiuse;
    if (isHilite)
        attributes |= SketchHilite;
    if (section == layoutSection() || onRoute || isSelected || isHilite)
        attributes |= SketchLabelled;
    // Colours as numbers: this runs for every visible section in every frame.
    const QRgb frameRgba = frame.rgba(), fillRgba = fill.rgba();
    return signatureFor(quint64(attributes), (quint64(frameRgba) << 32) | fillRgba, [&] {
        return QString::asprintf("%lu-%08x-%08x", attributes, frameRgba, fillRgba);
    });
}

void MapView::drawSection(const std::shared_ptr<MRSection> &section, const CGRect &dirtyRect)
{
    if (!section)
        return;
    if (!section->isClosed())
        hvdebug::fail(HV_CHECK_SITE(true), "#ensure failed for [theSection isClosed]");

    const bool isSelected = isSelectedsection(section);
    const bool isHilite = section == _hiliteSection;
    const bool isLayout = sectionIsDuringLayout(section.get());
    unsigned long attributes = 0;
    QColor frame, fill;
    const QString signature = sectionSketchStyle(section, attributes, frame, fill);
    const bool labelled = (attributes & SketchLabelled) != 0;
    auto sketch = _sketches.sketchForSection(section);
    if (!sketch || !sketch->hasSignature(signature) || isLayout) {
        const QPainterPath path = section->bezierPathWithCalibration(_displayGeoRect);
        sketch = sectionSketchPath(std::make_shared<QPainterPath>(path), attributes, frame, fill);
        if (sketch) {
            sketch->setSignature(signature);
            if (labelled) {
                const CGPoint middle = screenPointForGeoPoint(section->geoPointAtDistancePercent(0.5));
                if (const auto label = sectionLabelSketchPathFor(section, middle, frame))
                    sketch->addSketchPath(label.get());
            }
        }
        _sketches.setSketchForSection(section, sketch);
    }
    if (!sketch)
        return;
    sketch->drawInRect(dirtyRect.toQRectF(), _networkLayer.blits);
    if (_networkLayer.recorder) {
        // The sketch's bounds reach twice its widest stroke past its lines, which covers its
        // label and the track points drawn below.
        NetworkLayer::Item item;
        item.section = section;
        item.pixelBounds = pixelBoundsOf(_networkLayer.transform, sketch->bounds());
        _networkLayer.recorder->push_back(std::move(item));
    }

    bool emphasize = false;
    const bool hasSelectedTrackPoint = isSelected && section->selectedTrackPointIndex() != NSNotFound;
    if (hasSelectedTrackPoint)
        emphasize = _zoomLevel < 10;
    if (_networkLayer.blits && (isHilite || hasSelectedTrackPoint))
        _networkLayer.blits->flush();
    if (isHilite)
        drawTrackPointsForSection(section, emphasize);
    if (hasSelectedTrackPoint) {
        if (const auto point = section->trackPointAtIndex(section->selectedTrackPointIndex()))
            drawTrackPointAt(point->screenPositionWithCalibration(_displayGeoRect), 12,
                             platform::alternateSelectedControlColor());
    }
}

std::shared_ptr<HVBezierPathSketch> MapView::sectionSketchPath(const std::shared_ptr<QPainterPath> &path,
                                                               unsigned long attributes, const QColor &frameColor,
                                                               const QColor &fillColor) const
{
    if (!path || path->elementCount() < 2)
        return nullptr;
    const double inner = ((attributes & SketchWide) ? 4 : 3) + ((attributes & SketchHilite) ? 1 : 0)
                         + ((attributes & SketchTrackHilite) ? 13 : 0);
    const double frame = inner + 2 + ((attributes & SketchMultiuse) ? 2 : 0);
    const double halo = frame + 3;
    const QColor innerColor = fillColor.isValid() ? fillColor : platform::highlightWithLevel(frameColor, 0.7);

    auto sketch = HVBezierPathSketch::bezierPathSketch();
    sketch->setLineCapStyle(Qt::RoundCap);
    sketch->setLineJoinStyle(Qt::RoundJoin);
    if (attributes & SketchTrackHilite) {
        sketch->addBezierPath(path, std::nullopt, valueForScaleWithValue(inner, true), innerColor);
    } else if (attributes & SketchHilite) {
        sketch->addBezierPath(path, std::nullopt, valueForScaleWithValue(inner, true), withAlpha(innerColor, 0.7));
    } else {
        sketch->addBezierPath(path, std::nullopt, valueForScaleWithValue(halo, true), withAlpha(Qt::white, 0.5));
        sketch->addBezierPath(path, std::nullopt, valueForScaleWithValue(frame, true), frameColor);
        sketch->addBezierPath(path, std::nullopt, valueForScaleWithValue(inner, true), innerColor);
    }
    return sketch;
}

QString MapView::sectionLabelStringFor(const std::shared_ptr<MRSection> &section)
{
    if (!section)
        return QString();
    switch (_sectionLabelDisplayType) {
    case 0:
        return LocalizedDistanceFormatter::stringForDouble(section->distance());
    case 1:
        return MRSection::stringForRatingLabelWithSection(double(section->rating()));
    case 2: {
        const auto route = previewRoute();
        auto start = section->startWayPoint();
        if (route && isSelectedsection(section)) {
            const auto selectedWayPoint = anySelectedWayPoint();
            if (selectedWayPoint && section->containsWayPoint(selectedWayPoint.get()))
                start = selectedWayPoint;
        }
        const double q = section->slopeWithStartingPoint(start);
        const double a = section->altitudeDiffWithStartingPoint(start);
        const double rounded = std::round(q);
        if (std::fabs(rounded) < 1e-5)
            return QString(PlusMinusSign) + QStringLiteral("0%");
        const auto formatter = LocalizedLengthFormatter::sharedFormatter();
        if (route) {
            const QString sign = q < 0 ? QString() : QStringLiteral("+");
            return QStringLiteral("%1%2% (%3)").arg(sign, QString::number(rounded, 'f', 0), formatter->stringFromFloat(a));
        }
        return QStringLiteral("%1%2% (%3)")
            .arg(QString(PlusMinusSign), QString::number(std::fabs(rounded), 'f', 0), formatter->stringFromFloat(std::fabs(a)));
    }
    case 3:
        return section->comment();
    default:
        return QString();
    }
}

std::shared_ptr<HVBezierPathSketch> MapView::sectionLabelSketchPathFor(const std::shared_ptr<MRSection> &section,
                                                                       CGPoint point, const QColor &color)
{
    if ((point.x == 0 && point.y == 0) || !section || _isDrawingToBuffer)
        return nullptr;
    const QString text = sectionLabelStringFor(section);
    if (text.isEmpty())
        return nullptr;
    const QTextCharFormat attributes = sectionLabelAttributes();
    const QSizeF textSize = QFontMetricsF(attributes.font()).size(0, text);
    const double w = std::round(textSize.width());
    const double h = std::round(textSize.height());
    const double x = std::round(point.x), y = std::round(point.y);
    const QPointF origin(x - w / 2, y - h / 2);
    const QRectF labelRect = QRectF(origin, QSizeF(w, h)).toAlignedRect().toRectF().adjusted(-h / 2, 0, h / 2, 0);
    auto sketch = HVBezierPathSketch::bezierPathSketch();
    auto shape = std::make_shared<QPainterPath>(HVRoundedRectPath(labelRect, h / 2));
    sketch->addBezierPath(shape, color, valueForScaleWithValue(1, false), QColor(Qt::white));
    sketch->addString(text, origin, attributes);
    return sketch;
}

QTextCharFormat MapView::sectionLabelAttributes()
{
    // Kept in the label-attribute dictionary, which a change of the display type empties.
    static const QString FormatKey = QStringLiteral("format");
    const QVariant cached = _cachedSectionLabelAttributes.value(FormatKey);
    if (cached.canConvert<QTextCharFormat>())
        return cached.value<QTextCharFormat>();
    QTextCharFormat format;
    format.setFont(labelFont(_sectionLabelDisplayType == 1 ? 15 : 11));
    format.setForeground(QColor(Qt::white));
    _cachedSectionLabelAttributes.insert(FormatKey, QVariant::fromValue(format));
    return format;
}

void MapView::releaseLabelAttributes()
{
    _hasWayPointLabelFormat = false;
    _cachedSectionLabelAttributes.clear();
    _cachedWayPointLabelAttributes.clear();
}

void MapView::drawTrackPointAt(CGPoint point, double size, const QColor &color)
{
    QPainter *painter = platform::GraphicsContext::current().painter;
    if (!painter)
        return;
    const double d = valueForScaleWithValue(size, true);
    const QRectF circle(point.x - d / 2, point.y - d / 2, d, d);
    painter->save();
    painter->setBrush(color);
    painter->setPen(size > 5 ? QPen(Qt::white, 1.0) : QPen(Qt::NoPen));
    painter->drawEllipse(circle);
    painter->restore();
}

void MapView::drawTrackPointsForSection(const std::shared_ptr<MRSection> &section, bool emphasize)
{
    if (!section || !section->track())
        return;
    const auto &track = section->track();
    CGPoint reference = CGPointZero;
    const QColor colour = platform::controlShadowColor();
    for (std::size_t i = 0; i < track->count(); ++i) {
        const auto point = track->trackPointAtIndex(i);
        if (!point)
            continue;
        const CGPoint p = point->screenPositionWithCalibration(_displayGeoRect);
        double size = 3;
        if (emphasize) {
            const double dx = p.x - reference.x, dy = p.y - reference.y;
            if (dx * dx + dy * dy >= 225) {
                size = 10;
                reference = p;
            }
        }
        drawTrackPointAt(p, size, colour);
    }
}

void MapView::drawWayPointsInRect(const CGRect &dirtyRect)
{
    const auto visible = visibleWayPoints();
    _drawnWayPoints.clear();
    if (!visible || !_modelController)
        return;
    const auto selected = _modelController->selectedWayPoints();
    const auto route = previewRoute();
    std::shared_ptr<MRWayPoint> hilite = _hiliteWayPoint;
    if (hilite && selected.contains(hilite))
        hilite = nullptr;
    QSet<const MRWayPoint *> selectedSet;
    for (const auto &wayPoint : selected)
        selectedSet.insert(wayPoint.get());

    const auto layerOf = [&](const std::shared_ptr<MRWayPoint> &wayPoint) {
        if (route) {
            if (!route->containsWayPoint(wayPoint.get()))
                return 0;
            return wayPoint->isUnnamed() ? 1 : 2;
        }
        return wayPoint->isUnnamed() ? 0 : 2;
    };
    // Each layer in a fixed order (west to east, south to north), not the hash order of the
    // visible set: labels may overlap a neighbour, and the network layer's kept pixels and those
    // drawn anew after a pan must agree.
    struct Ordered
    {
        int layer;
        double lon, lat;
        std::shared_ptr<MRWayPoint> wayPoint;
    };
    std::vector<Ordered> ordered;
    ordered.reserve(std::size_t(visible->size()));
    for (const auto &wayPoint : *visible)
        if (wayPoint && wayPoint != hilite && !selectedSet.contains(wayPoint.get())) {
            const GeoPoint position = wayPoint->geoPosition();
            ordered.push_back({layerOf(wayPoint), position.lon, position.lat, wayPoint});
        }
    std::sort(ordered.begin(), ordered.end(), [](const Ordered &a, const Ordered &b) {
        if (a.layer != b.layer)
            return a.layer < b.layer;
        if (a.lon != b.lon)
            return a.lon < b.lon;
        if (a.lat != b.lat)
            return a.lat < b.lat;
        return std::less<const MRWayPoint *>()(a.wayPoint.get(), b.wayPoint.get());
    });

    // The visible set is read once for the pass, not once per way point.
    const bool ownsVisible = !_passVisibleWayPoints;
    if (ownsVisible)
        _passVisibleWayPoints = &*visible;
    for (const Ordered &entry : ordered) {
        if (_drawnWayPoints.contains(entry.wayPoint.get()))
            continue;
        drawWayPoint(entry.wayPoint, dirtyRect, false, false);
        _drawnWayPoints.insert(entry.wayPoint.get());
    }
    for (const auto &wayPoint : selected)
        drawWayPoint(wayPoint, dirtyRect, true, false);
    if (hilite)
        drawWayPoint(hilite, dirtyRect, false, true);
    if (ownsVisible)
        _passVisibleWayPoints = nullptr;
}

void MapView::drawWayPoint(const std::shared_ptr<MRWayPoint> &wayPoint, const CGRect &dirtyRect, bool selected,
                           bool hiliteFlag)
{
    if (!wayPoint)
        return;
    if (_passVisibleWayPoints) {
        if (!_passVisibleWayPoints->contains(wayPoint))
            return;
    } else {
        const auto visible = visibleWayPoints();
        if (!visible || !visible->contains(wayPoint))
            return;
    }
    const auto route = previewRoute();
    if (_isDrawingToBuffer && !selected
        && !(route && (wayPoint == route->startWayPoint() || wayPoint == route->lastWayPoint())))
        return;

    const double bigLabel = std::max(valueForScaleWithValue(12, true), 1.25 * valueForScaleWithValue(12, false));
    double f = valueForScaleWithValue(12, true);
    int h = 0, a = 0, r = 0;
    QColor fill, frame;
    if (selected && isDrawingToScreen()) {
        h = a = 1;
        fill = platform::alternateSelectedControlColor();
        f = bigLabel;
    } else {
        if (route && route->containsWayPoint(wayPoint.get())) {
            const bool end = wayPoint == route->startWayPoint() || wayPoint == route->lastWayPoint();
            fill = frame = end ? QColor::fromRgbF(0.28f, 0.75f, 0.05f) : QColor::fromRgbF(1.0f, 0.49f, 0.04f);
            r = 1;
        } else {
            HVLabelColor::labelColor(unsigned(wayPoint->labelColor()), &frame, &fill);
            if (!frame.isValid())
                hvdebug::fail(HV_CHECK_SITE(true), "no color set");
        }
        a = r;
        if (hiliteFlag) {
            h = 1;
            f = bigLabel;
        }
    }

    const CGPoint p = screenPointForGeoPoint(wayPoint->geoPosition());
    const double s = drawingSizeForWayPoint(wayPoint.get(), h, a);
    const double grow = valueForScaleWithValue(1, true) * (a ? 1.5 : 1.0);
    const QRectF symbol(p.x - s / 2, p.y - s / 2, s, s);
    const QRectF halo = symbol.adjusted(-grow, -grow, grow, grow);

    quint64 sizeBits = 0;
    static_assert(sizeof(sizeBits) == sizeof(s));
    std::memcpy(&sizeBits, &s, sizeof(s));
    const QString signature = signatureFor(quint64(h) | quint64(a) << 8 | quint64(r) << 16, sizeBits, [&] {
        return QString::asprintf("%d-%d-%d-%d-%.1f", h, a, r, 0, s);
    });
    auto sketch = _sketches.sketchForWayPoint(wayPoint.get());
    if (!sketch || !sketch->hasSignature(signature)) {
        sketch = HVBezierPathSketch::bezierPathSketch();
        sketch->setSignature(signature);
        sketch->addOvalInRect(halo, withAlpha(Qt::white, 0.5), 0, std::nullopt);
        if (selected)
            sketch->addOvalInRect(symbol, fill, 0, std::nullopt);
        else
            sketch->addOvalInRect(symbol, fill, 1.0, frame.isValid() ? std::optional<QColor>(frame) : std::nullopt);
        _sketches.setSketchForWayPoint(wayPoint, sketch);
    }
    sketch->drawInRect(dirtyRect.toQRectF(), _networkLayer.blits);
    // The arrow and the name are drawn by the painter, over what the batch holds.
    if (_networkLayer.blits && (route || (!wayPoint->isUnnamed() && !_isDrawingToBuffer)))
        _networkLayer.blits->flush();

    if (route && route->containsWayPoint(wayPoint.get())) {
        std::shared_ptr<MRSection> following;
        if (const auto delegate = userDelegate())
            following = delegate->followingRouteSectionForWayPoint(wayPoint);
        if (!following)
            following = route->sectionFollowingWayPoint(wayPoint.get(), 9999);
        if (following && route->containsSection(following.get())) {
            _sketches.clearRotateImageCache();
            const double side = valueForScaleWithValue(13, true);
            drawImage(whiteArrowImage(), CGRectMake(p.x, p.y, side, side),
                      following->arcToBaseVectorFromWayPoint(wayPoint) + 90);
        }
    }

    QRectF drawn = halo;
    if (!wayPoint->isUnnamed() && !_isDrawingToBuffer) {
        const QSizeF size = boundsForShadowString(wayPoint->name(), _wayPointLabelFormat, f);
        _hasWayPointLabelFormat = true;
        const CGPoint at{p.x + s / 2 + valueForScaleWithValue(6, true), p.y + 3 - size.height() / 2};
        drawShadowString(wayPoint->name(), at, _wayPointLabelFormat);
        // The text runs up or down from its point depending on the orientation, its halo a
        // few units around it.
        drawn |= QRectF(at.x - 4, at.y - size.height() - 4, size.width() + 8, 2 * size.height() + 8);
    }
    if (_networkLayer.recorder) {
        NetworkLayer::Item item;
        item.wayPoint = wayPoint;
        item.selected = selected;
        item.hilite = hiliteFlag;
        item.pixelBounds = pixelBoundsOf(_networkLayer.transform, drawn);
        _networkLayer.recorder->push_back(std::move(item));
    }
}

QSizeF MapView::boundsForShadowString(const QString &string, QTextCharFormat &attributes, double fontSize) const
{
    const double size = fontSize == 0 ? 1.25 * valueForScaleWithValue(12, false) : fontSize;
    attributes.setFont(labelFont(size, true));
    attributes.setForeground(QColor(Qt::black));
    const QSizeF text = QFontMetricsF(attributes.font()).size(0, string);
    return {text.width(), text.height() + 6};
}

void MapView::drawShadowString(const QString &string, CGPoint point, QTextCharFormat &attributes)
{
    const platform::GraphicsPort port = platform::GraphicsContext::current();
    if (!port.painter)
        return;
    // The dark text drawn three times with its shadow piles up into a halo; the white text on
    // top stays readable over any map.
    const QFont font = attributes.font();
    const QColor dark = attributes.foreground().color();
    static const CGPoint offsets[] = {{-1, -1.5}, {1, -1.5}, {0, 0}};
    for (const CGPoint offset : offsets)
        drawTextAt(port.painter, port.flipped, string, {point.x + offset.x, point.y + offset.y}, font, dark);
    attributes.setForeground(QColor(Qt::white));
    drawTextAt(port.painter, port.flipped, string, point, font, Qt::white);
}

void MapView::drawShadowString(const QString &string, CGPoint point, double size)
{
    QTextCharFormat attributes;
    boundsForShadowString(string, attributes, size);
    drawShadowString(string, point, attributes);
}

void MapView::drawImage(const QImage &image, const CGRect &rect, double degrees)
{
    const platform::GraphicsPort port = platform::GraphicsContext::current();
    if (!port.painter || image.isNull())
        return;
    QPainter *painter = port.painter;
    painter->save();
    painter->translate(rect.origin.x, rect.origin.y);
    // Clockwise on screen: a y-up space turns counter-clockwise for positive angles.
    painter->rotate(port.flipped ? degrees : -degrees);
    const QRectF target(-rect.size.width / 2, -rect.size.height / 2, rect.size.width, rect.size.height);
    if (!port.flipped) {
        painter->scale(1, -1);
    }
    painter->setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter->drawImage(target, image);
    painter->restore();
}

QImage MapView::whiteArrowImage()
{
    static const QImage arrow = [] {
        // An arrow pointing east: the directions handed to drawImage() are bearings turned by
        // −90 degrees (the base vector's angle plus 90).
        QImage image(26, 26, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.moveTo(24, 13);
        path.lineTo(4, 23);
        path.lineTo(9, 13);
        path.lineTo(4, 3);
        path.closeSubpath();
        painter.fillPath(path, Qt::white);
        painter.strokePath(path, QPen(QColor(0, 0, 0, 160), 1.5));
        return image;
    }();
    return arrow;
}
