/*
 * Paints the sections, way points, highlighted track, preview route and guides of the map.
 * Sections and way points are turned into sketches, which are kept with a signature of their look
 * and rebuilt when the signature no longer matches. On a raster device the network goes through a
 * cached image: drawNetworkThroughLayer either redraws that image in full or lets
 * updateNetworkLayerAfterPan shift it and repaint the damaged parts. While the layer is drawn,
 * drawSection and drawWayPoint also record the pixel bounds of what they drew, and a later update
 * compares these records to find the damage. The pass members hold sets that are valid during one
 * drawing pass and are cleared at its end.
 */
#include "MapViewPainter.h"

#include "Color+HVLabelColor.h"
#include "HVBezierPathSketch.h"
#include "HVDebug.h"
#include "HVExtendedArrayController.h"
#include "HVImageBlitBatch.h"
#include "HVUserDefaults.h"
#include "LocalizedDistanceFormatter.h"
#include "LocalizedLengthFormatter.h"
#include "MRModelController.h"
#include "MRRoute.h"
#include "MRSection.h"
#include "MRTrack.h"
#include "MRTrackPoint.h"
#include "MRWayPoint.h"
#include "MapView.h"
#include "UXGraphicsContext+Drawing.h"

#include "Platform/Graphics/Color.h"
#include "Platform/Graphics/GraphicsContext.h"

#include <QFontMetricsF>
#include <QHash>
#include <QPaintEngine>
#include <QPainter>
#include <QRegion>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_set>

namespace MapViewPainterFile {

// The labels' typeface: the platform's label fonts are not on Linux; DejaVu Sans has the rating
// stars (★) of the rating labels.
const QString LabelFontFamily = QStringLiteral("DejaVu Sans");
const QChar PlusMinusSign(0x00B1);

QFont labelFont(double pixelSize, bool bold = false)
{
    QFont font(LabelFontFamily);
    // QFont takes pixel sizes above zero, so a size that rounds to nothing, such as 0.3, becomes
    // 1.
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
        // In a y-up space the text would come out upside down, so the y axis is turned over at the
        // point and the text is placed in the rect above it. With point.y = 100 and a height of
        // 14, local y from -14 to 0 covers 114 down to 100.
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

// Moves the image's pixels by the offset in place; the pixels it uncovers keep what they held.
void scrollImage(QImage &image, QPoint offset)
{
    const int width = image.width() - std::abs(offset.x());
    const int height = image.height();
    // The byte arithmetic below assumes four bytes a pixel, so an image of another depth is left
    // as it is. The same goes for an offset that leaves no overlap between the old and the new
    // position.
    if (width <= 0 || std::abs(offset.y()) >= height || image.depth() != 32)
        return;
    uchar *bits = image.bits();
    const qsizetype bytesPerLine = image.bytesPerLine();
    // One of the two is zero in each direction. With an image 100 pixels wide and offset.x = 5, 95
    // pixels are read from byte 0 and written at byte 20; with -5 they are read from byte 20 and
    // written at byte 0.
    const qsizetype from = qsizetype(std::max(0, -offset.x())) * 4, to = qsizetype(std::max(0, offset.x())) * 4;
    const std::size_t rowBytes = std::size_t(width) * 4;
    const auto moveRow = [&](int y) {
        // With offset.y = 0 the source and target lie in the same row and overlap, which memmove
        // allows and memcpy does not.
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
    // An object that is not a section goes in as null, because the cast fails for it; the set
    // keeps a single null entry for them.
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
    // A static inside a template exists once per instantiation, and each lambda has a type of its
    // own. The section and way point callers therefore have separate tables, and equal key numbers
    // from the two cannot mix. The two numbers must determine the text completely, since format
    // runs just when the key is not found.
    thread_local QHash<std::pair<quint64, quint64>, QString> signatures;
    const std::pair<quint64, quint64> key{first, second};
    if (const auto found = signatures.constFind(key); found != signatures.constEnd())
        return *found;
    // Way point sizes change with the scale and bring in new keys, so the table is emptied at 4096
    // entries to bound its memory. The texts already handed out stay valid, because a QString
    // shares its data by reference count.
    if (signatures.size() >= 4096)
        signatures.clear();
    return *signatures.insert(key, format());
}

// The device pixels a drawing inside the rect may touch, with a margin for antialiasing.
QRect pixelBoundsOf(const QTransform &toPixels, const QRectF &rect)
{
    // The rect is first widened to whole pixels, then by two more on each side: 10.2 to 20.7
    // becomes 10 to 21 and then 8 to 23.
    return toPixels.mapRect(rect).toAlignedRect().adjusted(-2, -2, 2, 2);
}

} // namespace MapViewPainterFile

using namespace MapViewPainterFile;

void MapViewPainter::drawGuidesForMovedBitmap()
{
    QPainter *painter = platform::GraphicsContext::current().painter;
    if (!painter || _view.moveBitmapGuides().elementCount() < 1)
        return;
    painter->save();
    painter->setPen(QPen(platform::alternateSelectedControlColor(), _view.settings().valueForScaleWithValue(1, true)));
    painter->setBrush(Qt::NoBrush);
    painter->drawPath(_view.moveBitmapGuides());
    painter->restore();
}


void MapViewPainter::drawHiliteTrackInRect(const CGRect &dirtyRect)
{
    // A track with fewer than two points has no line to draw.
    if (!_view.preview().hiliteTrack() || _view.preview().hiliteTrack()->count() <= 1)
        return;
    const auto path = _view.sketches().bezierPathFromTrack(_view.preview().hiliteTrack());
    if (!path)
        return;
    // SketchTrackHilite makes sectionSketchPath add a single stroke, 3 + 13 = 16 units wide before
    // scaling, in the translucent black given as fill. The white frame colour is not used on that
    // branch.
    if (const auto sketch = sectionSketchPath(path, MapView::SketchTrackHilite, Qt::white, withAlpha(Qt::black, 0.75)))
        sketch->drawInRect(dirtyRect.toQRectF());
}


// Sorts the visible sections into groups that paint over one another: plain sections, sections of
// the preview route, the selected section, then the one being laid out. Sorting inside the first
// two groups makes the result repeatable between passes.
QList<std::shared_ptr<MRSection>> MapViewPainter::sectionsInDrawingOrder()
{
    QList<std::shared_ptr<MRSection>> order;
    const auto visible = _view.visibleElements().visibleSections();
    if (!visible)
        return order;
    const auto route = _view.preview().previewRoute();
    const auto layout = _view.modeState().layoutSection();
    const auto selected = _view.elementSelection().selectedSection();
    QList<std::shared_ptr<MRSection>> routeSections;
    for (const auto &section : *visible) {
        if (!section)
            continue;
        // The route test comes first, so a selected section that lies on the preview route stays
        // in the route group and is not lifted to the top later.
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
    // One slot for the plain group and one for the route group. With a shared slot the two would
    // replace each other's order in every pass that has a route. Being thread_local, the slots
    // need no lock.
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
        // Pointers alone are not enough: an identifier may change on the same section, or a new
        // section may take the address of a deleted one.
        if (pointers != last.sections || identifiers != last.identifiers) {
            std::vector<std::size_t> order(count);
            for (std::size_t i = 0; i < count; ++i)
                order[i] = i;
            // Positions are sorted rather than sections, so that the result can be applied again
            // to an equal list. Identifiers C, A, B give the order 1, 2, 0. Comparing addresses
            // for equal identifiers gives distinct sections a definite order; std::less is used
            // because a plain < on unrelated pointers has no guaranteed result.
            std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
                if (const int c = identifiers[a].compare(identifiers[b]))
                    return c < 0;
                return std::less<const MRSection *>()(pointers[a], pointers[b]);
            });
            last = LastOrder{std::move(pointers), std::move(identifiers), std::move(order)};
        }
        QList<std::shared_ptr<MRSection>> sorted;
        sorted.reserve(sections.size());
        // The order holds each position exactly once, so moving a pointer out of the old list does
        // not leave a later step with an empty one.
        for (const std::size_t index : last.order)
            sorted.append(std::move(sections[qsizetype(index)]));
        sections = std::move(sorted);
    };
    sortStably(order, lastOrders[0]);
    sortStably(routeSections, lastOrders[1]);
    order.append(routeSections);
    // A selected section out of view is left out, and one on the route is already in the list. The
    // section being laid out is added below without asking whether it is visible.
    if (selected && visible->contains(selected) && !(route && route->containsSection(selected.get())))
        order.append(selected);
    if (layout)
        order.append(layout);
    return order;
}


void MapViewPainter::drawSections(const CGRect &dirtyRect)
{
    const auto order = sectionsInDrawingOrder();
    // A caller that has already filled the set keeps it after this call; otherwise the set is
    // dropped at the end, so the next pass sees the selection of its own time.
    const bool ownsSelection = !_passSelectedSections;
    if (ownsSelection) {
        // The selection is looked up once for the pass, not once per section.
        _passSelectedSections = selectedSectionsOf(_view.bindings().sectionsContainer().get());
    }
    for (const auto &section : order)
        drawSection(section, dirtyRect);
    if (ownsSelection)
        _passSelectedSections.reset();
}


void MapViewPainter::flushNetworkLayer()
{
    // The new layer has a null image, which makes drawNetworkThroughLayer redraw it in full at the
    // next drawing.
    _networkLayer = NetworkLayer();
}


// Takes down what decides the look of the elements beyond their own data. The pointers serve as
// identities to compare with the next state and are not followed there.
MapViewPainter::NetworkLayer::State MapViewPainter::networkLayerState() const
{
    NetworkLayer::State state;
    state.selectedSection = _view.elementSelection().selectedSection().get();
    if (_view.bindings().sectionsContainer())
        for (const auto &object : _view.bindings().sectionsContainer()->selectedObjects()) {
            state.selectedSections.append(object.get());
            // Folds the track point indexes of the selected sections into one number. If the user
            // picks another track point of the same section, the pointers stay equal but this
            // number changes, and the section is drawn again.
            if (auto section = std::dynamic_pointer_cast<MRSection>(object))
                state.selectedTrackPoint = state.selectedTrackPoint * 31 + section->selectedTrackPointIndex();
        }
    if (_view.modelController())
        for (const auto &wayPoint : _view.modelController()->selectedWayPoints())
            state.selectedWayPoints.append(wayPoint.get());
    state.hiliteSection = _view.elementSelection().hiliteSection().get();
    state.hiliteWayPoint = _view.elementSelection().hiliteWayPoint().get();
    state.layoutSection = _view.modeState().layoutSection().get();
    state.previewRoute = _view.preview().previewRoute().get();
    return state;
}


// Returns false before anything has been painted when the layer cannot serve, so that the caller
// can still draw the network directly. True means the network is on the painter, though without
// the way points while a preview route is shown.
bool MapViewPainter::drawNetworkThroughLayer()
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
    if (!_view.settings().isTrackNetworkVisible() || _view.modeState().layoutSection())
        return false;
    // Translation and scaling pass. A rotated, sheared or projected painter is refused, because
    // the layer is an upright image laid pixel on pixel.
    const QTransform toDevice = painter->deviceTransform();
    if (toDevice.type() > QTransform::TxScale)
        return false;
    const QRect pixels = toDevice.mapRect(_view.bounds()).toAlignedRect();
    // The limit is 67,108,864 pixels, which at four bytes each is 256 MiB. The product is formed
    // in 64 bits, since the width times height of a very large view does not fit an int.
    if (pixels.isEmpty() || qint64(pixels.width()) * pixels.height() > 64LL * 1024 * 1024)
        return false;
    // Moves the view's top left device pixel to the image's pixel (0, 0). If the view starts at
    // device x = 40, what lies at device x = 140 is drawn at x = 100 in the image.
    const QTransform layerTransform = toDevice * QTransform::fromTranslate(-pixels.left(), -pixels.top());

    const NetworkLayer::State state = networkLayerState();
    // The preview route is drawn between the sections and the way points.
    const bool withWayPoints = !state.previewRoute;
    // A new selection or highlight draws only where the elements concerned lie; a new preview
    // route recolours its sections and moves the way points out of the layer.
    const bool sameContext = !_networkLayer.stale && !_networkLayer.image.isNull()
                             && _networkLayer.image.size() == pixels.size() && _networkLayer.transform == layerTransform
                             && _networkLayer.scale == _view.settings().scale()
                             && _networkLayer.zoomLevel == _view.zoomLevel()
                             && _networkLayer.labelDisplayType == _view.settings().sectionLabelDisplayType()
                             && _networkLayer.drawingToBuffer == _view.isDrawingToBuffer()
                             && _networkLayer.withWayPoints == withWayPoints
                             && _networkLayer.state.previewRoute == state.previewRoute
                             && _networkLayer.state.layoutSection == state.layoutSection;
    // The update is tried only in an unchanged context, since it reuses pixels drawn at the same
    // scale and with the same settings. It returns false before touching the layer, so a full
    // redraw can follow. The state is stored after that redraw, because redrawNetworkLayer starts
    // by replacing the whole layer object and would wipe it.
    if (!sameContext || !updateNetworkLayerAfterPan(layerTransform, state)) {
        redrawNetworkLayer(layerTransform, pixels.size());
        _networkLayer.state = state;
        _networkLayer.withWayPoints = withWayPoints;
    }

    // The image's pixels land on the device's pixels one to one.
    painter->save();
    const QTransform world = painter->worldTransform();
    // Qt applies the left factor first. An image pixel is moved to its device pixel, taken back to
    // logical coordinates by the inverse, and then put through the world transform; whatever the
    // painter adds after that cancels out. What is left is a shift by whole pixels, so the image
    // is not resampled.
    painter->setWorldTransform(QTransform::fromTranslate(pixels.left(), pixels.top()) * toDevice.inverted() * world);
    painter->drawImage(QPointF(0, 0), _networkLayer.image);
    painter->restore();
    return true;
}


void MapViewPainter::redrawNetworkLayer(const QTransform &layerTransform, const QSize &size)
{
    // The image is taken out before the flush, so that its memory is used again when the size has
    // not changed.
    QImage image = std::move(_networkLayer.image);
    flushNetworkLayer();
    if (image.size() != size)
        image = QImage(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    _networkLayer.image = std::move(image);
    // The transform must be in place before the drawing below, because drawSection and
    // drawWayPoint use it to turn the bounds they record into pixels. The other values are those
    // that drawNetworkThroughLayer compares to decide whether the layer still fits.
    _networkLayer.transform = layerTransform;
    _networkLayer.scale = _view.settings().scale();
    _networkLayer.zoomLevel = _view.zoomLevel();
    _networkLayer.labelDisplayType = _view.settings().sectionLabelDisplayType();
    _networkLayer.drawingToBuffer = _view.isDrawingToBuffer();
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
        // The drawing methods take their painter from the current graphics context, so this scope
        // turns them to the layer image without passing a painter along.
        platform::GraphicsContext::Scope scope({&layerPainter, port.flipped, port.drawingToScreen});
        _networkLayer.recorder = &_networkLayer.items;
        _networkLayer.blits = &blits;
        drawSections(all);
        if (!_view.preview().previewRoute())
            drawWayPointsInRect(all);
        // The images still waiting are put down before the pointers are cleared. The batch is a
        // local object, so a pointer to it left in the layer would dangle after the return.
        blits.flush();
        _networkLayer.blits = nullptr;
        _networkLayer.recorder = nullptr;
    }
}


// Brings the cached image up to date after a pan or a change of some elements. It shifts the
// pixels that stay valid, collects the damaged region and repaints the recorded items that touch
// it. False means that nothing was changed and a full redraw is needed.
bool MapViewPainter::updateNetworkLayerAfterPan(const QTransform &layerTransform, const NetworkLayer::State &state)
{
    // The pan in pixels: only a whole number of them keeps the cached pixels exact.
    const QPointF shift = layerTransform.map(_networkLayer.offset) - layerTransform.map(QPointF(0, 0));
    const QPoint whole(int(std::lround(shift.x())), int(std::lround(shift.y())));
    if (std::fabs(shift.x() - whole.x()) > 1e-6 || std::fabs(shift.y() - whole.y()) > 1e-6)
        return false;
    QImage &image = _networkLayer.image;
    const QRect imageRect = image.rect();
    // A pan by the full width or height leaves no cached pixel in view.
    if (std::abs(whole.x()) >= imageRect.width() || std::abs(whole.y()) >= imageRect.height())
        return false;
    const platform::GraphicsPort port = platform::GraphicsContext::current();
    const CGRect all = CGRect::fromQRectF(layerTransform.inverted().mapRect(QRectF(imageRect)));

    // What must be drawn again: the strip the pan exposes, and where elements came into view or
    // left it since the last drawing.
    QRegion damage = QRegion(imageRect).subtracted(QRegion(imageRect.translated(whole)));
    // The recorded bounds move with the pixels, so that the comparison below does not take a mere
    // pan for a change.
    for (auto &item : _networkLayer.items)
        item.pixelBounds.translate(whole);
    // The elements whose look changed: those announced, and those a new selection or highlight
    // concerns, before and after.
    QSet<const void *> changed = std::move(_networkLayer.changed);
    // A moved-from set has no specified content, so it is emptied explicitly; the next
    // announcements then start from nothing.
    _networkLayer.changed.clear();
    if (!(state == _networkLayer.state)) {
        // Both states count: an element that lost its selection or highlight must be repainted as
        // well as the one that gained it. The preview route and the layout section are not looked
        // at, because the caller comes here only when they are unchanged.
        for (const NetworkLayer::State *each : std::initializer_list<const NetworkLayer::State *>{&_networkLayer.state, &state}) {
            for (const void *element : each->selectedSections)
                changed.insert(element);
            for (const void *element : each->selectedWayPoints)
                changed.insert(element);
            changed.insert(each->selectedSection);
            changed.insert(each->hiliteSection);
            changed.insert(each->hiliteWayPoint);
        }
        // A state without a selected or highlighted element has put in null.
        changed.remove(nullptr);
        _networkLayer.state = state;
    }
    if (_networkLayer.visibleSetChanged || !changed.isEmpty()) {
        // The new drawing order, measured without painting.
        std::vector<NetworkLayer::Item> items;
        items.reserve(_networkLayer.items.size());
        {
            // With no painter in the context, drawTrackPointAt and the text methods return early,
            // while the sketches are still brought up to date and the bounds recorded. The list
            // comes out in drawing order.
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
        // The map points into the old item list, which therefore must not change until the
        // comparison is over and the new list replaces it.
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
                // Kept elements have the same bounds, selection and highlight as before and were
                // not announced as changed, so their pixels can stay. For others the new bounds
                // are damaged here, and the loop below adds the old bounds. A way point that
                // becomes highlighted thus has both its small and its large outline repainted.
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
    // Recorded bounds may reach past the image, where there is nothing to repaint.
    damage &= imageRect;

    if (whole != QPoint(0, 0))
        scrollImage(image, whole);
    // The pan is now in the pixels. Without this reset the next drawing would shift them by the
    // same amount again, so it is done even when no damage is left.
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
        // The sets are looked up once for all the rects below. The pointer to the visible way
        // points refers to a local copy in this block and is cleared before the block ends.
        _passSelectedSections = selectedSectionsOf(_view.bindings().sectionsContainer().get());
        const auto visibleWayPointSet = _view.visibleElements().visibleWayPoints();
        _passVisibleWayPoints = visibleWayPointSet ? &*visibleWayPointSet : nullptr;
        for (const QRect &rect : damage) {
            // The rect is in image pixels, so the clip and the clearing need the identity
            // transform; the map's transform is set again before the items are drawn.
            layerPainter.resetTransform();
            layerPainter.setClipRect(rect);
            // Painting a transparent colour in the usual mode would leave the old pixels in place.
            // The clear mode empties them, and translucent halos do not build up on their earlier
            // selves.
            layerPainter.setCompositionMode(QPainter::CompositionMode_Clear);
            layerPainter.fillRect(rect, Qt::transparent);
            layerPainter.setCompositionMode(QPainter::CompositionMode_SourceOver);
            layerPainter.setTransform(layerTransform);
            // The items are in drawing order, so elements that cross inside the rect lie over one
            // another as in a full redraw. The recorder is null here, and the list does not change
            // while it is being walked.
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


// Chooses the colours by the first case that applies: selected, highlighted, being laid out, on
// the preview route, plain. The attributes are set independently of that choice, so a section both
// selected and highlighted has the selection's colour and the highlight's stroke. The returned
// signature tells drawSection whether a kept sketch still fits.
QString MapViewPainter::sectionSketchStyle(const std::shared_ptr<MRSection> &section, unsigned long &attributes, QColor &frame,
                                    QColor &fill)
{
    const auto route = _view.preview().previewRoute();
    const bool isSelected = _view.elementSelection().isSelectedsection(section);
    const bool isHilite = section == _view.elementSelection().hiliteSection();
    const bool isLayout = _view.modeState().sectionIsDuringLayout(section.get());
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
    // The user default is read just for sections marked as multiuse, which spares the lookup for
    // the others.
    if (section->multiuse() && HVUserDefaults::standardUserDefaults()->boolForKey(MapView::MarkMultiuseSegmentsKey))
        attributes |= MapView::SketchMultiuse;
    if (isHilite)
        attributes |= MapView::SketchHilite;
    if (isLayout || onRoute || isSelected || isHilite)
        attributes |= MapView::SketchLabelled;
    // Colours as numbers: this runs for every visible section in every frame.
    const QRgb frameRgba = frame.rgba(), fillRgba = fill.rgba();
    // Both colours fit into the second key, the frame in the upper 32 bits and the fill in the
    // lower. Attributes 0 with an opaque blue frame and an opaque white fill give
    // "0-ff0000ff-ffffffff".
    return signatureFor(quint64(attributes), (quint64(frameRgba) << 32) | fillRgba, [&] {
        return QString::asprintf("%lu-%08x-%08x", attributes, frameRgba, fillRgba);
    });
}


// Draws one section from its kept sketch or from a new one, and records its bounds when a network
// layer asks for them. Track points come last, so they lie on top of the line.
void MapViewPainter::drawSection(const std::shared_ptr<MRSection> &section, const CGRect &dirtyRect)
{
    if (!section)
        return;
    if (!section->isClosed())
        hvdebug::fail(HV_CHECK_SITE(true), "#ensure failed for [theSection isClosed]");

    const bool isSelected = _view.elementSelection().isSelectedsection(section);
    const bool isHilite = section == _view.elementSelection().hiliteSection();
    const bool isLayout = _view.modeState().sectionIsDuringLayout(section.get());
    unsigned long attributes = 0;
    QColor frame, fill;
    const QString signature = sectionSketchStyle(section, attributes, frame, fill);
    const bool labelled = (attributes & MapView::SketchLabelled) != 0;
    auto sketch = _view.sketches().sketchForSection(section);
    // A section being laid out gets a new sketch each time, because its path can change while its
    // colours, and so its signature, stay the same.
    if (!sketch || !sketch->hasSignature(signature) || isLayout) {
        const QPainterPath path = section->bezierPathWithCalibration(_view.displayGeoRect());
        sketch = sectionSketchPath(std::make_shared<QPainterPath>(path), attributes, frame, fill);
        if (sketch) {
            sketch->setSignature(signature);
            if (labelled) {
                // The label becomes part of the sketch and is placed at half the section's length,
                // so it is reused together with the line.
                const CGPoint middle = _view.screenPointForGeoPoint(section->geoPointAtDistancePercent(0.5));
                if (const auto label = sectionLabelSketchPathFor(section, middle, frame))
                    sketch->addSketchPath(label.get());
            }
        }
        _view.sketches().setSketchForSection(section, sketch);
    }
    // A path with fewer than two elements gives no sketch, and such a section is neither drawn nor
    // recorded.
    if (!sketch)
        return;
    sketch->drawInRect(dirtyRect.toQRectF(), _networkLayer.blits);
    if (_networkLayer.recorder) {
        // The sketch's bounds reach twice its widest stroke past its lines, which covers its
        // label and the track points drawn below.
        NetworkLayer::Item item;
        item.section = section;
        // These are pixels of the layer image, not of the screen, as the transform maps into that
        // image.
        item.pixelBounds = pixelBoundsOf(_networkLayer.transform, sketch->bounds());
        _networkLayer.recorder->push_back(std::move(item));
    }

    bool emphasize = false;
    const bool hasSelectedTrackPoint = isSelected && section->selectedTrackPointIndex() != NSNotFound;
    if (hasSelectedTrackPoint)
        emphasize = _view.zoomLevel() < 10;
    // Track points are painted at once, while sketches may still wait in the batch. Without the
    // flush the waiting line would later be drawn over its own points.
    if (_networkLayer.blits && (isHilite || hasSelectedTrackPoint))
        _networkLayer.blits->flush();
    if (isHilite)
        drawTrackPointsForSection(section, emphasize);
    // The selected track point is drawn after the highlight's points, or their small circles would
    // cover it.
    if (hasSelectedTrackPoint) {
        if (const auto point = section->trackPointAtIndex(section->selectedTrackPointIndex()))
            drawTrackPointAt(point->screenPositionWithCalibration(_view.displayGeoRect()), 12,
                             platform::alternateSelectedControlColor());
    }
}


// Builds the line as strokes of falling width laid over one another, so that what sticks out of
// the narrower stroke forms its border. A highlighted section or track gets one stroke without a
// border.
std::shared_ptr<HVBezierPathSketch> MapViewPainter::sectionSketchPath(const std::shared_ptr<QPainterPath> &path,
                                                               unsigned long attributes, const QColor &frameColor,
                                                               const QColor &fillColor) const
{
    if (!path || path->elementCount() < 2)
        return nullptr;
    // A plain section has an inner line of 3, a frame of 5 and a halo of 8 units; a multiuse
    // section has 3, 7 and 10. The highlighted section's single stroke is 4 units wide, or 5 with
    // SketchWide.
    const double inner = ((attributes & MapView::SketchWide) ? 4 : 3) + ((attributes & MapView::SketchHilite) ? 1 : 0)
                         + ((attributes & MapView::SketchTrackHilite) ? 13 : 0);
    const double frame = inner + 2 + ((attributes & MapView::SketchMultiuse) ? 2 : 0);
    const double halo = frame + 3;
    // Without a valid fill the inside takes a lighter shade of the frame colour.
    const QColor innerColor = fillColor.isValid() ? fillColor : platform::highlightWithLevel(frameColor, 0.7);

    auto sketch = HVBezierPathSketch::bezierPathSketch();
    sketch->setLineCapStyle(Qt::RoundCap);
    sketch->setLineJoinStyle(Qt::RoundJoin);
    if (attributes & MapView::SketchTrackHilite) {
        sketch->addBezierPath(path, std::nullopt, _view.settings().valueForScaleWithValue(inner, true), innerColor);
    } else if (attributes & MapView::SketchHilite) {
        sketch->addBezierPath(path, std::nullopt, _view.settings().valueForScaleWithValue(inner, true), withAlpha(innerColor, 0.7));
    } else {
        // The widest stroke goes down first; in another order it would hide the narrower ones.
        sketch->addBezierPath(path, std::nullopt, _view.settings().valueForScaleWithValue(halo, true), withAlpha(Qt::white, 0.5));
        sketch->addBezierPath(path, std::nullopt, _view.settings().valueForScaleWithValue(frame, true), frameColor);
        sketch->addBezierPath(path, std::nullopt, _view.settings().valueForScaleWithValue(inner, true), innerColor);
    }
    return sketch;
}


// Gives the label text for the display type: distance, rating, slope or comment. An empty result
// means that no label is made.
QString MapViewPainter::sectionLabelStringFor(const std::shared_ptr<MRSection> &section)
{
    if (!section)
        return QString();
    switch (_view.settings().sectionLabelDisplayType()) {
    case 0:
        return LocalizedDistanceFormatter::stringForDouble(section->distance());
    case 1:
        return MRSection::stringForRatingLabelWithSection(double(section->rating()));
    case 2: {
        const auto route = _view.preview().previewRoute();
        auto start = section->startWayPoint();
        // On a preview route the slope of a selected section is measured from the selected way
        // point, if that lies on the section. Seen from the other end, the same climb is a
        // descent.
        if (route && _view.elementSelection().isSelectedsection(section)) {
            const auto selectedWayPoint = _view.elementSelection().anySelectedWayPoint();
            if (selectedWayPoint && section->containsWayPoint(selectedWayPoint.get()))
                start = selectedWayPoint;
        }
        const double q = section->slopeWithStartingPoint(start);
        const double a = section->altitudeDiffWithStartingPoint(start);
        const double rounded = std::round(q);
        // A slope of 0.4 rounds to zero and is shown as "±0%" without an altitude difference,
        // which also avoids a sign before a zero.
        if (std::fabs(rounded) < 1e-5)
            return QString(PlusMinusSign) + QStringLiteral("0%");
        const auto formatter = LocalizedLengthFormatter::sharedFormatter();
        if (route) {
            // A negative number brings its own minus sign, so just the plus is added: 3.6 becomes
            // "+4%" and -3.6 becomes "-4%". The three texts go into one arg() call, so a percent
            // sign inside one of them is not taken for a placeholder.
            const QString sign = q < 0 ? QString() : QStringLiteral("+");
            return QStringLiteral("%1%2% (%3)").arg(sign, QString::number(rounded, 'f', 0), formatter->stringFromFloat(a));
        }
        // Without a route there is no direction of travel, so slope and altitude difference lose
        // their signs: both 3.6 and -3.6 read "±4%".
        return QStringLiteral("%1%2% (%3)")
            .arg(QString(PlusMinusSign), QString::number(std::fabs(rounded), 'f', 0), formatter->stringFromFloat(std::fabs(a)));
    }
    case 3:
        return section->comment();
    default:
        return QString();
    }
}


std::shared_ptr<HVBezierPathSketch> MapViewPainter::sectionLabelSketchPathFor(const std::shared_ptr<MRSection> &section,
                                                                       CGPoint point, const QColor &color)
{
    // The point (0, 0) counts as no position, and a drawing into the buffer goes without labels.
    if ((point.x == 0 && point.y == 0) || !section || _view.isDrawingToBuffer())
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
    // The rect is widened to whole pixels and then by half its height at both ends, to make room
    // for the round caps. A text of 40 by 14 around (100, 50) starts at (80, 43), and its shape
    // runs from x = 73 to 127 with a corner radius of 7.
    const QRectF labelRect = QRectF(origin, QSizeF(w, h)).toAlignedRect().toRectF().adjusted(-h / 2, 0, h / 2, 0);
    auto sketch = HVBezierPathSketch::bezierPathSketch();
    auto shape = std::make_shared<QPainterPath>(HVRoundedRectPath(labelRect, h / 2));
    sketch->addBezierPath(shape, color, _view.settings().valueForScaleWithValue(1, false), QColor(Qt::white));
    sketch->addString(text, origin, attributes);
    return sketch;
}


QTextCharFormat MapViewPainter::sectionLabelAttributes()
{
    // Kept in the label-attribute dictionary, which a change of the display type empties.
    static const QString FormatKey = QStringLiteral("format");
    const QVariant cached = _cachedSectionLabelAttributes.value(FormatKey);
    if (cached.canConvert<QTextCharFormat>())
        return cached.value<QTextCharFormat>();
    QTextCharFormat format;
    // The rating labels, display type 1, are set larger than the others. Because the size depends
    // on the type, a format kept from another type would be wrong.
    format.setFont(labelFont(_view.settings().sectionLabelDisplayType() == 1 ? 15 : 11));
    format.setForeground(QColor(Qt::white));
    _cachedSectionLabelAttributes.insert(FormatKey, QVariant::fromValue(format));
    return format;
}


// Drops the kept text formats, so that the section labels' format is built again at its next use.
void MapViewPainter::releaseLabelAttributes()
{
    _hasWayPointLabelFormat = false;
    _cachedSectionLabelAttributes.clear();
    _cachedWayPointLabelAttributes.clear();
}


void MapViewPainter::drawTrackPointAt(CGPoint point, double size, const QColor &color)
{
    QPainter *painter = platform::GraphicsContext::current().painter;
    if (!painter)
        return;
    // The diameter follows the map's scale, and the rect is laid out around the point as its
    // centre.
    const double d = _view.settings().valueForScaleWithValue(size, true);
    const QRectF circle(point.x - d / 2, point.y - d / 2, d, d);
    painter->save();
    painter->setBrush(color);
    // The test uses the unscaled size, so the choice does not change with the zoom: points of 10
    // and 12 get a white ring, the small ones of 3 do not.
    painter->setPen(size > 5 ? QPen(Qt::white, 1.0) : QPen(Qt::NoPen));
    painter->drawEllipse(circle);
    painter->restore();
}


void MapViewPainter::drawTrackPointsForSection(const std::shared_ptr<MRSection> &section, bool emphasize)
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
        const CGPoint p = point->screenPositionWithCalibration(_view.displayGeoRect());
        double size = 3;
        if (emphasize) {
            const double dx = p.x - reference.x, dy = p.y - reference.y;
            // 225 is the square of 15, so large points keep a distance of at least 15 units from
            // the last large one. With points at x = 100, 110 and 116 on one height, the first is
            // large, the second (10 away) small and the third (16 away) large again.
            if (dx * dx + dy * dy >= 225) {
                size = 10;
                reference = p;
            }
        }
        drawTrackPointAt(p, size, colour);
    }
}


// Draws the way points from the least to the most important: the ordinary ones by layer and
// position, then the selected ones, then the highlighted one on top.
void MapViewPainter::drawWayPointsInRect(const CGRect &dirtyRect)
{
    const auto visible = _view.visibleElements().visibleWayPoints();
    _drawnWayPoints.clear();
    if (!visible || !_view.modelController())
        return;
    const auto selected = _view.modelController()->selectedWayPoints();
    const auto route = _view.preview().previewRoute();
    std::shared_ptr<MRWayPoint> hilite = _view.elementSelection().hiliteWayPoint();
    // A way point both selected and highlighted is drawn once, with the look of the selection.
    if (hilite && selected.contains(hilite))
        hilite = nullptr;
    QSet<const MRWayPoint *> selectedSet;
    for (const auto &wayPoint : selected)
        selectedSet.insert(wayPoint.get());

    // Higher layers are painted later. With a preview route, way points off the route come first,
    // then its unnamed ones, then its named ones; without a route, the unnamed come before the
    // named, so that names are not covered by unnamed dots.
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
    // The layer and position are copied beside each way point, so the sort does not work them out
    // again for each comparison.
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
    // Selected way points need not be in view; drawWayPoint passes over those missing from the
    // visible set.
    for (const auto &wayPoint : selected)
        drawWayPoint(wayPoint, dirtyRect, true, false);
    if (hilite)
        drawWayPoint(hilite, dirtyRect, false, true);
    // The pointer refers to this method's own copy of the visible set and must not outlive it.
    if (ownsVisible)
        _passVisibleWayPoints = nullptr;
}


// Draws one way point in the steps symbol, direction arrow, name. The symbol comes from a kept
// sketch; the arrow and the name are painted each time. The bounds of symbol and name are recorded
// for the network layer.
void MapViewPainter::drawWayPoint(const std::shared_ptr<MRWayPoint> &wayPoint, const CGRect &dirtyRect, bool selected,
                           bool hiliteFlag)
{
    if (!wayPoint)
        return;
    if (_passVisibleWayPoints) {
        if (!_passVisibleWayPoints->contains(wayPoint))
            return;
    } else {
        const auto visible = _view.visibleElements().visibleWayPoints();
        if (!visible || !visible->contains(wayPoint))
            return;
    }
    const auto route = _view.preview().previewRoute();
    // The buffer gets the selected way points and the two ends of the preview route, nothing else.
    if (_view.isDrawingToBuffer() && !selected
        && !(route && (wayPoint == route->startWayPoint() || wayPoint == route->lastWayPoint())))
        return;

    const double bigLabel = std::max(_view.settings().valueForScaleWithValue(12, true), 1.25 * _view.settings().valueForScaleWithValue(12, false));
    double f = _view.settings().valueForScaleWithValue(12, true);
    int h = 0, a = 0, r = 0;
    QColor fill, frame;
    // The selection colour belongs to the screen. In any other drawing a selected way point takes
    // the colours of its route or its label.
    if (selected && _view.isDrawingToScreen()) {
        h = a = 1;
        fill = platform::alternateSelectedControlColor();
        f = bigLabel;
    } else {
        if (route && route->containsWayPoint(wayPoint.get())) {
            const bool end = wayPoint == route->startWayPoint() || wayPoint == route->lastWayPoint();
            // The first and last way points of the route are green, those between them orange.
            fill = frame = end ? QColor::fromRgbF(0.28f, 0.75f, 0.05f) : QColor::fromRgbF(1.0f, 0.49f, 0.04f);
            r = 1;
        } else {
            HVLabelColor::labelColor(unsigned(wayPoint->labelColor()), &frame, &fill);
            if (!frame.isValid())
                hvdebug::fail(HV_CHECK_SITE(true), "no color set");
        }
        // A way point on the route thereby gets the size and the wider halo of a selected one.
        a = r;
        if (hiliteFlag) {
            h = 1;
            f = bigLabel;
        }
    }

    const CGPoint p = _view.screenPointForGeoPoint(wayPoint->geoPosition());
    const double s = _view.visibleElements().drawingSizeForWayPoint(wayPoint.get(), h, a);
    const double grow = _view.settings().valueForScaleWithValue(1, true) * (a ? 1.5 : 1.0);
    const QRectF symbol(p.x - s / 2, p.y - s / 2, s, s);
    // For s = 10, a scaled unit of 1 and a = 1, the halo grows by 1.5 on each side and is 13 wide.
    const QRectF halo = symbol.adjusted(-grow, -grow, grow, grow);

    quint64 sizeBits = 0;
    static_assert(sizeof(sizeBits) == sizeof(s));
    // The key takes the exact bits of the size, while the text rounds it to a tenth. Sizes of
    // 10.01 and 10.04 have two table entries but the same signature, so the kept sketch serves
    // both.
    std::memcpy(&sizeBits, &s, sizeof(s));
    // Each flag has a byte of its own in the first key. With h = 0, a = 1, r = 1 and s = 12 the
    // signature reads "0-1-1-0-12.0".
    const QString signature = signatureFor(quint64(h) | quint64(a) << 8 | quint64(r) << 16, sizeBits, [&] {
        return QString::asprintf("%d-%d-%d-%d-%.1f", h, a, r, 0, s);
    });
    auto sketch = _view.sketches().sketchForWayPoint(wayPoint.get());
    if (!sketch || !sketch->hasSignature(signature)) {
        sketch = HVBezierPathSketch::bezierPathSketch();
        sketch->setSignature(signature);
        sketch->addOvalInRect(halo, withAlpha(Qt::white, 0.5), 0, std::nullopt);
        if (selected)
            sketch->addOvalInRect(symbol, fill, 0, std::nullopt);
        else
            sketch->addOvalInRect(symbol, fill, 1.0, frame.isValid() ? std::optional<QColor>(frame) : std::nullopt);
        _view.sketches().setSketchForWayPoint(wayPoint, sketch);
    }
    sketch->drawInRect(dirtyRect.toQRectF(), _networkLayer.blits);
    // The arrow and the name are drawn by the painter, over what the batch holds.
    if (_networkLayer.blits && (route || (!wayPoint->isUnnamed() && !_view.isDrawingToBuffer())))
        _networkLayer.blits->flush();

    if (route && route->containsWayPoint(wayPoint.get())) {
        std::shared_ptr<MRSection> following;
        // The delegate may name the section that follows, which matters where a route passes the
        // same way point more than once; without an answer the route itself is asked.
        if (const auto delegate = _view.userDelegate())
            following = delegate->followingRouteSectionForWayPoint(wayPoint);
        if (!following)
            following = route->sectionFollowingWayPoint(wayPoint.get(), 9999);
        if (following && route->containsSection(following.get())) {
            _view.sketches().clearRotateImageCache();
            const double side = _view.settings().valueForScaleWithValue(13, true);
            // drawImage takes the rect's origin as the centre of the picture, so the way point's
            // own position is passed here. The 90 degrees match the arrow image, which points
            // east.
            drawImage(whiteArrowImage(), CGRectMake(p.x, p.y, side, side),
                      following->arcToBaseVectorFromWayPoint(wayPoint) + 90);
        }
    }

    QRectF drawn = halo;
    if (!wayPoint->isUnnamed() && !_view.isDrawingToBuffer()) {
        // This call also sets the font and the dark colour in the shared format. It must come
        // before each drawShadowString, which leaves the format white behind it.
        const QSizeF size = boundsForShadowString(wayPoint->name(), _wayPointLabelFormat, f);
        _hasWayPointLabelFormat = true;
        // The measured height holds 6 units beyond the text, and the 3 takes off half of them. For
        // a text 14 high the size is 20 and y becomes p.y - 7, so the name is centred on the way
        // point.
        const CGPoint at{p.x + s / 2 + _view.settings().valueForScaleWithValue(6, true), p.y + 3 - size.height() / 2};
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
        // These bounds leave out the arrow. It appears just with a preview route, and during that
        // time the way points are not part of the network layer.
        item.pixelBounds = pixelBoundsOf(_networkLayer.transform, drawn);
        _networkLayer.recorder->push_back(std::move(item));
    }
}


QSizeF MapViewPainter::boundsForShadowString(const QString &string, QTextCharFormat &attributes, double fontSize) const
{
    const double size = fontSize == 0 ? 1.25 * _view.settings().valueForScaleWithValue(12, false) : fontSize;
    attributes.setFont(labelFont(size, true));
    attributes.setForeground(QColor(Qt::black));
    const QSizeF text = QFontMetricsF(attributes.font()).size(0, string);
    return {text.width(), text.height() + 6};
}


// Expects a format prepared by boundsForShadowString, and takes the font and the halo's colour
// from it.
void MapViewPainter::drawShadowString(const QString &string, CGPoint point, QTextCharFormat &attributes)
{
    const platform::GraphicsPort port = platform::GraphicsContext::current();
    if (!port.painter)
        return;
    // The dark text drawn three times with its shadow piles up into a halo; the white text on
    // top stays readable over any map.
    const QFont font = attributes.font();
    // Read before the format's colour is set to white below; a second call with the same format
    // would otherwise draw a white halo.
    const QColor dark = attributes.foreground().color();
    static const CGPoint offsets[] = {{-1, -1.5}, {1, -1.5}, {0, 0}};
    for (const CGPoint offset : offsets)
        drawTextAt(port.painter, port.flipped, string, {point.x + offset.x, point.y + offset.y}, font, dark);
    attributes.setForeground(QColor(Qt::white));
    drawTextAt(port.painter, port.flipped, string, point, font, Qt::white);
}


// For callers without a prepared format: it makes one for this call, and a size of 0 gives the
// default size.
void MapViewPainter::drawShadowString(const QString &string, CGPoint point, double size)
{
    QTextCharFormat attributes;
    boundsForShadowString(string, attributes, size);
    drawShadowString(string, point, attributes);
}


void MapViewPainter::drawImage(const QImage &image, const CGRect &rect, double degrees)
{
    const platform::GraphicsPort port = platform::GraphicsContext::current();
    if (!port.painter || image.isNull())
        return;
    QPainter *painter = port.painter;
    painter->save();
    // The origin is moved to the picture's centre first, so the rotation turns the picture in
    // place and not around the corner of the map.
    painter->translate(rect.origin.x, rect.origin.y);
    // Clockwise on screen: a y-up space turns counter-clockwise for positive angles.
    painter->rotate(port.flipped ? degrees : -degrees);
    const QRectF target(-rect.size.width / 2, -rect.size.height / 2, rect.size.width, rect.size.height);
    if (!port.flipped) {
        // Set after the rotation, so it acts on the picture before it is turned: in a y-up space
        // it stands the picture upright, and the angle is not mirrored.
        painter->scale(1, -1);
    }
    painter->setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter->drawImage(target, image);
    painter->restore();
}


QImage MapViewPainter::whiteArrowImage()
{
    // Drawn at the first call and kept; later calls return a QImage that shares the same pixels.
    static const QImage arrow = [] {
        // An arrow pointing east: the directions handed to drawImage() are bearings turned by
        // −90 degrees (the base vector's angle plus 90).
        QImage image(26, 26, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        // The tip at (24, 13) and the notch at (9, 13) lie on the middle line of the 26 pixel
        // square, so the arrow turns about its own axis.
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

// Prefers the route's own track and falls back on its workout when there is none; without a
// preview route the result is null.
std::shared_ptr<QPainterPath> MapViewPainter::bezierPathFromPreviewRoute()
{
    const auto route = _view.preview().previewRoute();
    if (!route)
        return nullptr;
    if (auto track = route->track())
        return _view.sketches().bezierPathFromTrack(track);
    return _view.sketches().bezierPathFromTrack(route->workout());
}


// Draws the parts of the preview route that drawSections does not reach, that is, the sections
// outside the visible set. The whole route takes its colour from its first section.
void MapViewPainter::drawPreviewRouteInRect(const CGRect &dirtyRect)
{
    const auto route = _view.preview().previewRoute();
    if (!route || !route->hasCoordinates())
        return;
    const auto first = route->firstSection();
    // A route without sections gets 111, the same code that keeps the selection colour below.
    const unsigned code = first ? unsigned(first->labelColor()) : 111;
    QColor colour = platform::alternateSelectedControlColor();
    if (code != 111)
        colour = HVLabelColor::labelColor(code);
    const auto visible = _view.visibleElements().visibleSections();
    // These sketches share a store with those of drawSection. The prefix keeps the two kinds
    // apart, so a section that comes into view is sketched again in its proper style.
    const QString signature = QStringLiteral("previewRoute-%1-%2").arg(colour.name(QColor::HexArgb)).arg(code);
    for (const auto &section : route->sections()) {
        // Visible sections and the one being laid out are already in the order used by
        // drawSections, and drawing them here would paint them twice.
        if (!section || (visible && visible->contains(section))
            || _view.modeState().sectionIsDuringLayout(section.get()))
            continue;
        auto sketch = _view.sketches().sketchForSection(section);
        if (!sketch || !sketch->hasSignature(signature)) {
            const auto path = _view.sketches().bezierPathFromTrack(section->track());
            if (!path)
                continue;
            // With no attributes and the same colour for frame and fill, the line is a solid 5
            // units wide with a white halo of 8.
            sketch = sectionSketchPath(path, 0, colour, colour);
            if (!sketch)
                continue;
            sketch->setSignature(signature);
            // A section without length gets a line sketch but no label.
            if (section->distance() > 0) {
                const CGPoint middle = _view.screenPointForGeoPoint(section->geoPointAtDistancePercent(0.5));
                if (const auto label = sectionLabelSketchPathFor(section, middle, colour))
                    sketch->addSketchPath(label.get());
            }
            _view.sketches().setSketchForSection(section, sketch);
        }
        sketch->drawInRect(dirtyRect.toQRectF());
    }
}

