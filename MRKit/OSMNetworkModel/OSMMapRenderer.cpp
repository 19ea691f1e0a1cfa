/*
 * Turns the ways of a routing model into images. initWithModel queues a block that hands over the
 * model's ways; imageWithSize then picks those meeting the rectangle, resolves their styles for
 * the zoom level of the scale, and strokes the copied paths through a painter set to map-point
 * coordinates. The debug picture takes another route: it reads the ways from the model itself,
 * ignores the style sheet and draws the held search results on top.
 */
#include "OSMMapRenderer.h"

#include "OSMRoutingModel.h"
#include "OSMSequence.h"
#include "OSMSegment.h"
#include "OSMWay.h"

#include "Color+UXLabelColor.h"
#include "HVDebug.h"
#include "MKMapPointPath.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace OSMMapRendererDrawing {

// Round caps (and joins), as the paths' stroke function numbers them.
constexpr int RoundLineCap = 1;

// Sizes are rounded up, so 255.2 gives 256. A zero or negative size gives a null image, which the
// caller must test for. New QImage pixels are uninitialised, hence the fill.
QImage transparentImage(const QSizeF &size)
{
    const int width = std::max(0, int(std::ceil(size.width())));
    const int height = std::max(0, int(std::ceil(size.height())));
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

bool isOnModelQueue(const std::shared_ptr<OSMRoutingModel> &model)
{
    if (model && model->dispatchQueue()->isCurrentDispatchQueue())
        return true;
    hvdebug::fail(HV_CHECK_SITE(false), "#ensure failed for _model.dispatchQueue.isCurrentDispatchQueue");
    return false;
}

QColor halfOpaque(QColor color)
{
    color.setAlphaF(color.alphaF() * 0.5f);
    return color;
}

} // namespace OSMMapRendererDrawing

std::shared_ptr<OSMMapRenderer> OSMMapRenderer::initWithModel(const std::shared_ptr<OSMRoutingModel> &model)
{
    auto renderer = std::make_shared<OSMMapRenderer>(model);
    if (!HVEnsureNotNil(model))
        return renderer;
    // Weak captures let the renderer or the model go away before the block runs. Until it has run,
    // ways() is empty unless setWays was called.
    const std::weak_ptr<OSMMapRenderer> weakRenderer = renderer;
    const std::weak_ptr<OSMRoutingModel> weakModel = model;
    model->dispatchQueue()->asynchronouslyDispatchBlock([weakRenderer, weakModel] {
        const auto renderer = weakRenderer.lock();
        const auto model = weakModel.lock();
        // The block has its own link to the model, so dispose() does not cut it off by resetting
        // the member; the flag does.
        if (renderer && model && !renderer->isDisposed())
            renderer->setWays(model->ways());
    });
    return renderer;
}

OSMMapRenderer::OSMMapRenderer(const std::shared_ptr<OSMRoutingModel> &model)
    : _model(model)
{
}

void OSMMapRenderer::dispose()
{
    _disposed = true;
    _model.reset();
}

std::uint64_t OSMMapRenderer::zoomLevelForScale(double scale)
{
    // The negated comparison makes NaN give 0 too.
    if (!(scale > 0) || !std::isfinite(scale))
        return 0;
    // A scale of 1/100 has a log2 of about -6.64, which rounds to -7 and gives level 13. Negative
    // levels become 0 before the cast, since the unsigned type cannot hold them.
    const double level = std::round(std::log2(scale)) + 20;
    return level <= 0 ? 0 : std::uint64_t(level);
}

std::vector<OSMMapRenderNode> OSMMapRenderer::renderNodesForMapRect(const MKMapRect &mapRect,
                                                                    std::uint64_t zoomLevel) const
{
    std::vector<OSMMapRenderNode> nodes;
    for (const OSMWayPtr &way : _ways) {
        if (!way)
            continue;
        const std::shared_ptr<MKMapPointPath> path = way->mapPointPath();
        // The bounds test comes first, so styles are resolved only for ways that meet the
        // rectangle.
        if (!path || !MKMapRectIntersectsRect(path->bounds(), mapRect))
            continue;
        const OSMMapStylePtr style = _styles.styleForWay(*way, zoomLevel);
        nodes.push_back({path->copy(), style ? style->copy() : nullptr});
    }
    return nodes;
}

QImage OSMMapRenderer::imageWithSize(const QSizeF &size, const MKMapRect &mapRect) const
{
    using namespace OSMMapRendererDrawing;
    isOnModelQueue(model());
    QImage image = transparentImage(size);
    if (image.isNull() || !(mapRect.size.width > 0) || !(mapRect.size.height > 0))
        return image;
    // An image of 512 by 256 over 1024 by 1024 map points has scales 0.5 and 0.25; the smaller
    // fits the whole rectangle in and gives level 18.
    const double scale = std::min(size.width() / mapRect.size.width, size.height() / mapRect.size.height);
    const std::vector<OSMMapRenderNode> nodes = renderNodesForMapRect(mapRect, zoomLevelForScale(scale));

    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // Image rows run downwards like map y, so the rectangle's north-west corner is the image's
    // top-left one without a flip.
    painter.scale(scale, scale);
    // The painter applies the transformation set last to a point first, so the origin is
    // subtracted before scaling: with scale 0.25 and origin x 1000, map x 1100 lands at 25.
    painter.translate(-mapRect.origin.x, -mapRect.origin.y);
    // Only the rectangle is drawn: where the image is wider or taller than the rectangle at that
    // scale, ways running on beyond it leave the rest of the image empty.
    painter.setClipRect(QRectF(mapRect.origin.x, mapRect.origin.y, mapRect.size.width, mapRect.size.height));
    for (const OSMMapRenderNode &node : nodes) {
        if (!node.style || !node.path)
            continue;
        const std::optional<double> lineWidth = node.style->lineWidth();
        if (!lineWidth || !(*lineWidth > 0))
            continue;
        const QColor color = node.style->lineColor();
        // Dividing by the scale cancels the painter's scaling: a width of 4.0 at scale 0.25 is 16
        // map points, drawn as 4 image points.
        node.path->strokeInContext(&painter, *lineWidth / scale, color.isValid() ? color : QColor(Qt::black),
                                   RoundLineCap);
    }
    return image;
}

QImage OSMMapRenderer::debugQuickLookObject() const
{
    const auto model = this->model();
    if (!model)
        return {};
    // On the model's queue already, the picture is drawn directly, as a serial queue cannot wait
    // for itself.
    if (model->dispatchQueue()->isCurrentDispatchQueue())
        return quickLookImageForWays(model->ways());
    return model->dispatchQueue()->synchronouslyRead([&] { return quickLookImageForWays(model->ways()); });
}

QImage OSMMapRenderer::quickLookImageForWays(const std::vector<OSMWayPtr> &ways) const
{
    using namespace OSMMapRendererDrawing;
    // The null rectangle adds nothing to a union and remains if no way has a path. Only ways set
    // the bounds, so search results outside them are cut off.
    MKMapRect bounds = MKMapRectNull;
    for (const OSMWayPtr &way : ways) {
        if (const auto path = way ? way->mapPointPath() : nullptr)
            bounds = MKMapRectUnion(bounds, path->bounds());
    }
    if (MKMapRectIsNull(bounds))
        return {};
    const double longerSide = std::max(bounds.size.width, bounds.size.height);
    if (!(longerSide > 0))
        return {};
    const double imageSide = 1024;
    // A straight north-south or east-west network still gets the two points its line needs.
    QImage image = transparentImage(QSizeF(std::max(2.0, imageSide * bounds.size.width / longerSide),
                                           std::max(2.0, imageSide * bounds.size.height / longerSide)));
    // A little smaller than the image and one point in, so that the outermost lines show whole.
    const double scale = imageSide / longerSide * 0.99609375;

    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // Set before the scaling, this offset is in image points. The longer side then spans 1024 ×
    // 0.99609375 = 1020 points, from 1 to 1021.
    painter.translate(1, 1);
    painter.scale(scale, scale);
    painter.translate(-bounds.origin.x, -bounds.origin.y);

    unsigned colorIndex = 0;
    // One index runs on through ways, sequences, segments and points, and wraps round at the end
    // of the palette. Items without a path use up no colour.
    const auto nextColor = [&colorIndex] { return UXLabelColor::labelColorNormalWithIndex(colorIndex++ % UXLabelColorCount); };
    for (const OSMWayPtr &way : ways) {
        const auto path = way ? way->mapPointPath() : nullptr;
        if (!path)
            continue;
        hvdebug::compareIntegers(way->nodes().size(), path->count(), std::greater_equal<long long>(), "way.nodes.count",
                                 ">=", "path.count", HV_CHECK_SITE(false));
        path->strokeInContext(&painter, 1 / scale, nextColor(), RoundLineCap);
    }
    for (const std::shared_ptr<OSMSequence> &sequence : _sequences) {
        if (const auto path = sequence ? sequence->mapPointPath() : nullptr)
            path->strokeInContext(&painter, 6 / scale, halfOpaque(nextColor()), RoundLineCap);
    }
    for (const OSMSegmentPtr &segment : _segments) {
        if (const auto path = segment ? segment->mapPointPath() : nullptr)
            path->strokeInContext(&painter, 3 / scale, halfOpaque(nextColor()), RoundLineCap);
    }
    for (const CLLocation &location : _locations) {
        const MKMapPoint point = MKMapPointForCoordinate(location.coordinate());
        QPen pen(nextColor());
        pen.setWidthF(1 / scale);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        // The radius is divided by the scale like the pen width, so the circle keeps its size in
        // the image whatever the extent of the ways.
        painter.drawEllipse(QPointF(point.x, point.y), 6 / scale, 6 / scale);
    }
    return image;
}
