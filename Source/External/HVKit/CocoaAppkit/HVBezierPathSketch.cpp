#include "HVBezierPathSketch.h"

#include "HVImageBlitBatch.h"

#include "BezierPath+HVKitAdditions.h"
#include "CGGeometry.h"
#include "HVDebug.h"

#include "Platform/Graphics/GraphicsContext.h"

#include <QFontMetricsF>
#include <QPaintEngine>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <unordered_set>

namespace {

// The desktop platform's rectangles: one with no width or no height is empty, meets nothing,
// and does not widen a union (unlike a Core Graphics union, which keeps its origin).
bool isEmptyRect(const QRectF &r)
{
    return !(r.width() > 0) || !(r.height() > 0);
}

QRectF unionRect(const QRectF &a, const QRectF &b)
{
    if (isEmptyRect(a))
        return isEmptyRect(b) ? QRectF() : b;
    if (isEmptyRect(b))
        return a;
    return a.united(b);
}

// Visible: a path with width and height when it meets the clip, a flat one when its origin lies in it.
bool isVisible(const QRectF &bounds, const QRectF &clip)
{
    if (bounds.width() != 0 && bounds.height() != 0)
        return !isEmptyRect(clip) && CGRectIntersectsRect(CGRect::fromQRectF(bounds), CGRect::fromQRectF(clip));
    return CGRectContainsPoint(CGRect::fromQRectF(clip), CGPointMake(bounds.x(), bounds.y()));
}

constexpr double cacheLimit = 1024;
constexpr double cacheMinimum = 2;
constexpr double splitLimit = 256;
constexpr qsizetype splitElementCount = 10;

} // namespace

std::shared_ptr<HVBezierPathSketch> HVBezierPathSketch::bezierPathSketch()
{
    return std::make_shared<HVBezierPathSketch>();
}

HVBezierPathSketch::HVBezierPathSketch()
{
    _drawSketch.reserve(5);
}

bool HVBezierPathSketch::hasSignature(const QString &signature) const
{
    return !_signature.isNull() && _signature == signature;
}

QRectF HVBezierPathSketch::bounds()
{
    catchUpWithSharedOffset();
    if (!isEmptyRect(_cachedBounds))
        return _cachedBounds;
    _cachedBorder = 0;
    QRectF running;
    for (const ItemPtr &item : std::as_const(_drawSketch)) {
        if (item->path) {
            const QRectF pathBounds = item->path->boundingRect();
            running = running == QRectF() ? pathBounds : unionRect(running, pathBounds);
        }
        _cachedBorder = std::max(_cachedBorder, 2.0 * double(float(item->strokeWidth)));
    }
    _cachedBounds = running.adjusted(-_cachedBorder, -_cachedBorder, _cachedBorder, _cachedBorder);
    return _cachedBounds;
}

void HVBezierPathSketch::addBezierPath(const std::shared_ptr<QPainterPath> &path,
                                       const std::optional<QColor> &fillColor, double strokeWidth,
                                       const std::optional<QColor> &strokeColor)
{
    if (!HVAssertNotNil(path))
        return;
    if (!hvdebug::compareIntegers(HVKitAdditions::bezierElementCount(*path), 1, std::greater<long long>(),
                                  "path.elementCount", ">", "1", HV_CHECK_SITE(true)))
        return;
    const QRectF pathBounds = path->boundingRect();
    if (pathBounds.width() > cacheLimit || pathBounds.height() > cacheLimit) {
        const QList<std::shared_ptr<QPainterPath>> pieces = subPathesForPath(path);
        if (pieces.size() >= 2) {
            for (const auto &piece : pieces)
                addBezierPath(piece, fillColor, strokeWidth, strokeColor);
            flushCaches();
            return;
        }
    }
    appendPathItem(path, fillColor, strokeWidth, strokeColor);
    flushCaches();
}

void HVBezierPathSketch::appendPathItem(const std::shared_ptr<QPainterPath> &path,
                                        const std::optional<QColor> &fillColor, double strokeWidth,
                                        const std::optional<QColor> &strokeColor)
{
    auto item = std::make_shared<Item>();
    item->path = path;
    item->strokeWidth = strokeWidth;
    item->fillColor = fillColor;
    item->strokeColor = strokeColor;
    item->capStyle = _capStyle;
    item->joinStyle = _joinStyle;
    _drawSketch.append(std::move(item));
}

void HVBezierPathSketch::addOvalInRect(const QRectF &rect, const std::optional<QColor> &fillColor,
                                       double strokeWidth, const std::optional<QColor> &strokeColor)
{
    auto oval = std::make_shared<QPainterPath>();
    oval->addEllipse(rect);
    addBezierPath(oval, fillColor, strokeWidth, strokeColor);
}

void HVBezierPathSketch::addString(const QString &string, const QPointF &point,
                                   const std::optional<QTextCharFormat> &attributes)
{
    if (!HVAssertNotNil(string))
        return;
    auto item = std::make_shared<Item>();
    item->string = string;
    item->origin = point;
    item->attributes = attributes;
    _drawSketch.append(std::move(item));
    flushCaches();
}

void HVBezierPathSketch::addSketchPath(const HVBezierPathSketch *other)
{
    if (!other)
        return;
    for (const ItemPtr &item : other->_drawSketch)
        if (item && !item->isEmpty())
            _drawSketch.append(item);
}

QList<std::shared_ptr<QPainterPath>> HVBezierPathSketch::subPathesForPath(const std::shared_ptr<QPainterPath> &path)
{
    if (!path)
        return {};
    const QRectF pathBounds = path->boundingRect();
    const qsizetype elementCount = HVKitAdditions::bezierElementCount(*path);
    if (elementCount > splitElementCount && (pathBounds.width() > splitLimit || pathBounds.height() > splitLimit)) {
        const QList<QPainterPath> splitPathes = HVKitAdditions::bezierPathesSplittedAtIndex(*path, elementCount / 2);
        if (splitPathes.isEmpty())
            return {path};
        if (!(splitPathes.size() > 1)) {
            hvdebug::fail(HV_CHECK_SITE(true), "#ensure failed for splitPathes && [splitPathes count] > 1");
            return {path};
        }
        QList<std::shared_ptr<QPainterPath>> pieces;
        for (const QPainterPath &piece : splitPathes)
            pieces.append(subPathesForPath(std::make_shared<QPainterPath>(piece)));
        return pieces;
    }
    return {path};
}

void HVBezierPathSketch::followSharedOffset(const std::shared_ptr<const QPointF> &offset)
{
    catchUpWithSharedOffset();
    _sharedOffset = offset;
    if (_sharedOffset)
        _sharedOffsetTaken = *_sharedOffset;
}

void HVBezierPathSketch::catchUpWithSharedOffset() const
{
    if (!_sharedOffset || *_sharedOffset == _sharedOffsetTaken)
        return;
    const QPointF offset = *_sharedOffset - _sharedOffsetTaken;
    _sharedOffsetTaken = *_sharedOffset;
    if (_drawSketch.isEmpty())
        return;
    _moveOffset += offset;
    _cachedBounds.translate(offset);
}

void HVBezierPathSketch::moveByOffset(const QPointF &offset)
{
    catchUpWithSharedOffset();
    if (_drawSketch.isEmpty())
        return;
    _moveOffset += offset;
    _cachedBounds.translate(offset);
}

void HVBezierPathSketch::flushCaches()
{
    _cachedBounds = QRectF();
    _cachedImage = QImage();
    _cachedImageUpsideDown = false;
    _wholeImage = QImage();
}

void HVBezierPathSketch::drawWithTransform(const QTransform &transform, const QRectF &clipRect)
{
    const platform::GraphicsPort port = platform::GraphicsContext::current();
    QPainter *painter = port.painter;
    std::unordered_set<const QPainterPath *> transformed;
    for (const ItemPtr &item : std::as_const(_drawSketch)) {
        if (!item || item->isEmpty())
            continue;
        if (item->path) {
            if (transformed.insert(item->path.get()).second)
                *item->path = transform.map(*item->path);
            if (!painter || !isVisible(item->path->boundingRect(), clipRect))
                continue;
            if (item->fillColor)
                painter->fillPath(*item->path, *item->fillColor);
            if (item->strokeColor) {
                QPen pen(*item->strokeColor, double(float(item->strokeWidth)), Qt::SolidLine, item->capStyle,
                         item->joinStyle);
                painter->strokePath(*item->path, pen);
            }
            continue;
        }
        if (!painter)
            continue;
        const QPointF at = transform.map(item->origin);
        painter->save();
        QColor color = Qt::black;
        if (item->attributes) {
            painter->setFont(item->attributes->font());
            if (item->attributes->foreground().style() != Qt::NoBrush)
                color = item->attributes->foreground().color();
        }
        painter->setPen(color);
        const QSizeF size = QFontMetricsF(painter->font()).size(0, item->string);
        if (port.flipped) {
            painter->drawText(QRectF(at, size), Qt::AlignLeft | Qt::AlignTop, item->string);
        } else {
            // In a y-up context the point is the text's lower left corner; the text stays upright.
            painter->translate(at);
            painter->scale(1, -1);
            painter->drawText(QRectF(QPointF(0, -size.height()), size), Qt::AlignLeft | Qt::AlignTop, item->string);
        }
        painter->restore();
    }
}

void HVBezierPathSketch::recache()
{
    catchUpWithSharedOffset();
    // A move made before the first rendering is taken into the image: the bounds are those of
    // the paths where they are stored, shifted by the pending move, and the rendering applies
    // the move together with the shift to image coordinates. The move is then done.
    const QPointF pending = _moveOffset;
    _cachedBounds = QRectF();
    const QRectF b = bounds().translated(pending);
    _cachedBounds = b;
    if (std::isnan(b.width()) || std::isnan(b.height()) || b.width() > cacheLimit || b.height() > cacheLimit
        || b.width() < cacheMinimum || b.height() < cacheMinimum)
        return;

    const QSize size(int(std::ceil(b.width())), int(std::ceil(b.height())));
    if (_cachedImage.size() != size)
        _cachedImage = QImage(size, QImage::Format_ARGB32_Premultiplied);
    _cachedImage.fill(Qt::transparent);

    // Image rows follow the sketch's y, so the image lands where the paths would in either
    // orientation; strings are set upright for the orientation of the context drawn into.
    QPainter painter(&_cachedImage);
    painter.setRenderHint(QPainter::Antialiasing);
    platform::GraphicsContext::Scope scope({&painter, platform::GraphicsContext::current().flipped, false});
    drawWithTransform(QTransform::fromTranslate(pending.x() - b.x(), pending.y() - b.y()),
                      QRectF(QPointF(0, 0), b.size()));
    _moveOffset = QPointF();
    painter.end();
    keepInkedPartOfCachedImage();
}

void HVBezierPathSketch::keepInkedPartOfCachedImage()
{
    // The bounds reach twice the widest stroke past the lines, so most of the image is clear; a
    // map replays thousands of these images in a frame, and each blended pixel counts. The
    // pixels are the ones just rendered, only fewer, with a margin of clear ones: drawn with a
    // move, the part lands where the whole image put them (a scaled context, where the
    // engine's sampling depends on the image's extent, gets the whole image again).
    _cachedImageOrigin = QPoint();
    _cachedImageUpsideDown = false;
    _wholeImage = QImage();
    _wholeImageSize = _cachedImage.size();
    const int width = _cachedImage.width(), height = _cachedImage.height();
    int left = width, right = -1, top = height, bottom = -1;
    for (int y = 0; y < height; ++y) {
        // Premultiplied: a clear pixel is all zero.
        const auto *row = reinterpret_cast<const quint32 *>(_cachedImage.constScanLine(y));
        int first = 0;
        while (first < width && row[first] == 0)
            ++first;
        if (first == width)
            continue;
        int last = width - 1;
        while (row[last] == 0)
            --last;
        left = std::min(left, first);
        right = std::max(right, last);
        top = std::min(top, y);
        bottom = y;
    }
    constexpr int margin = 2;
    const QRect inked = right < 0 ? QRect(0, 0, 1, 1)
                                  : QRect(QPoint(left, top), QPoint(right, bottom))
                                        .adjusted(-margin, -margin, margin, margin)
                                        .intersected(_cachedImage.rect());
    if (inked == _cachedImage.rect())
        return;
    _cachedImage = _cachedImage.copy(inked);
    _cachedImageOrigin = inked.topLeft();
}

const QImage &HVBezierPathSketch::wholeImage()
{
    if (_cachedImageUpsideDown)
        turnCachedImageOver();
    if (_cachedImage.size() == _wholeImageSize)
        return _cachedImage;
    if (_wholeImage.isNull()) {
        _wholeImage = QImage(_wholeImageSize, QImage::Format_ARGB32_Premultiplied);
        _wholeImage.fill(Qt::transparent);
        QPainter painter(&_wholeImage);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(_cachedImageOrigin, _cachedImage);
    }
    return _wholeImage;
}

void HVBezierPathSketch::turnCachedImageOver()
{
    _cachedImage = std::move(_cachedImage).mirrored(false, true);
    _cachedImageUpsideDown = !_cachedImageUpsideDown;
}

HVBezierPathSketch::CachedDraw HVBezierPathSketch::cachedDrawFor(QPainter *painter, const QRectF &bounds)
{
    const QPointF at = bounds.topLeft() + QPointF(_cachedImageOrigin);
    const QTransform device = painter->deviceTransform();
    // A y-up context (the map's) turns the image over as it draws it, and the raster engine
    // does that pixel by pixel, several times slower than it blends an image that it only
    // moves. Turned over once and kept so, the image is blended at the whole pixel where the
    // engine puts its first row and column: the nearest one to the image's corner. Near half a
    // pixel (and on it) that rounding is the engine's own affair: such an image is left to the
    // engine, as the whole bounds' image it drew before.
    if (!painter->renderHints().testFlag(QPainter::SmoothPixmapTransform) && painter->paintEngine()
        && painter->paintEngine()->type() == QPaintEngine::Raster && device.type() <= QTransform::TxScale
        && device.m11() == 1 && device.m22() == -1) {
        const double left = at.x() + device.dx();
        const double top = device.dy() - at.y() - _cachedImage.height();
        const auto awayFromHalf = [](double value) { return std::fabs(value - std::floor(value) - 0.5) > 1e-3; };
        if (awayFromHalf(left) && awayFromHalf(top) && std::fabs(left) <= 1e6 && std::fabs(top) <= 1e6) {
            if (!_cachedImageUpsideDown)
                turnCachedImageOver();
            return {&_cachedImage, QPoint(int(std::round(left)), int(std::round(top))), QPointF()};
        }
    }
    if (device.type() <= QTransform::TxTranslate) {
        // A move lands the kept part where the whole image put those pixels.
        if (_cachedImageUpsideDown)
            turnCachedImageOver();
        return {&_cachedImage, std::nullopt, at};
    }
    // Scaled or turned, the engine's sampling of an image drawn at a fraction of a pixel
    // depends on the image's extent: the whole bounds' image keeps the picture.
    return {&wholeImage(), std::nullopt, bounds.topLeft()};
}

void HVBezierPathSketch::drawInRect(const QRectF &rect, HVImageBlitBatch *batch)
{
    catchUpWithSharedOffset();
    if (_cachedImage.isNull())
        recache();
    QPainter *painter = platform::GraphicsContext::current().painter;
    // A batch takes the image where the painter paints its target, unclipped; anything drawn
    // by the painter itself first lets the batch draw what it holds.
    const bool batched = batch && !_cachedImage.isNull() && painter && painter->device() == batch->target()
                         && !painter->hasClipping();
    if (batch && !batched)
        batch->flush();
    if (_cachedImage.isNull()) {
        const QTransform move = QTransform::fromTranslate(_moveOffset.x(), _moveOffset.y());
        _moveOffset = QPointF();
        drawWithTransform(move, rect);
        return;
    }
    const QRectF b = bounds();
    if (!isVisible(b, rect) || !painter)
        return;
    const CachedDraw draw = cachedDrawFor(painter, b);
    if (batched) {
        if (draw.pixel)
            batch->add(*draw.image, QTransform::fromTranslate(draw.pixel->x(), draw.pixel->y()), QPointF(),
                       painter->renderHints());
        else
            batch->add(*draw.image, painter->deviceTransform(), draw.at, painter->renderHints());
        return;
    }
    // Only what differs is set and put back: a full save and restore per sketch costs more than
    // the copy of a small image, and a map frame replays thousands of them.
    const QPainter::CompositionMode mode = painter->compositionMode();
    const double opacity = painter->opacity();
    if (mode != QPainter::CompositionMode_SourceOver)
        painter->setCompositionMode(QPainter::CompositionMode_SourceOver);
    if (opacity != 1.0)
        painter->setOpacity(1.0);
    if (draw.pixel) {
        // The world transform that makes the device transform the move to that pixel.
        const QTransform world = painter->worldTransform();
        const QTransform redirection = world.inverted() * painter->deviceTransform();
        painter->setWorldTransform(QTransform::fromTranslate(draw.pixel->x(), draw.pixel->y()) * redirection.inverted());
        painter->drawImage(QPointF(0, 0), *draw.image);
        painter->setWorldTransform(world);
    } else {
        painter->drawImage(draw.at, *draw.image);
    }
    if (mode != QPainter::CompositionMode_SourceOver)
        painter->setCompositionMode(mode);
    if (opacity != 1.0)
        painter->setOpacity(opacity);
}
