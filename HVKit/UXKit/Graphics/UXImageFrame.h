#pragma once

#include "HVObject.h"

#include <QColor>
#include <QImage>
#include <QMarginsF>
#include <QPainter>
#include <QRectF>
#include <QSizeF>

class UXGraphicsContext;

// Styles of an image frame.
enum UXImageFrameStyle : unsigned {
    UXImageFrameStyleNormal = 0, // tinted with the normal colour when set, else the image's own colours
    UXImageFrameStyleWhite = 1,
    UXImageFrameStyleTinted = 2,
    UXImageFrameStyleOriginal = 3,
};

// Fits an image into a canvas inside a rectangle less a margin, recolours it in one of the
// styles and clips it to a rounded rectangle. The styled image is kept as a bitmap at the
// device's resolution, so that redrawing is cheap; the bitmap is rebuilt whenever anything it
// shows changes. Image sizes are in points (QImage::deviceIndependentSize).
//
// Fitting and placing on the canvas are the image kit's (Image+UXKit); the styled copies are
// made here on rasters of the exact fitted size, because the kit's image copies measure images in
// whole points and would shift an icon fitted to a fraction of a point.
class UXImageFrame : public HVObject
{
public:
    UXImageFrame();

    const QImage &image() const { return _image; }
    void setImage(const QImage &image);
    const QColor &tintColor() const { return _tintColor; }
    void setTintColor(const QColor &color);
    const QColor &normalColor() const { return _normalColor; }
    void setNormalColor(const QColor &color);
    double alpha() const { return _alpha; }
    void setAlpha(double alpha) { _alpha = alpha; }
    unsigned style() const { return _style; }
    void setStyle(unsigned style);
    double radius() const { return _radius; }
    void setRadius(double radius) { _radius = radius; }
    QSizeF canvasSize() const { return _canvasSize; }
    void setCanvasSize(const QSizeF &size);
    QSizeF preferredCanvasSize() const { return _preferredCanvasSize; }
    void setPreferredCanvasSize(const QSizeF &size) { _preferredCanvasSize = size; }
    // Top, left, bottom, right as QMarginsF's top(), left(), bottom(), right().
    QMarginsF margin() const { return _margin; }
    void setMargin(const QMarginsF &margin) { _margin = margin; }
    bool omitCacheUpdate() const { return _omitCacheUpdate; }
    void setOmitCacheUpdate(bool omit) { _omitCacheUpdate = omit; }

    // The image's size reduced (never enlarged) to fit the larger of the two canvas sizes.
    QSizeF resolvedCanvasSize() const;
    QSizeF intrinsicContentSize() const { return resolvedCanvasSize(); }
    QSizeF canvasSizeWithDefaultSize(const QSizeF &size) const;
    // The image fitted into the size (aspect kept, touching one axis) in the style; null for an
    // unknown style. Made at the scale (device pixels per point).
    QImage image(const QImage &image, const QSizeF &size, unsigned style, double scale = 1.0) const;
    QImage styledImageWithImage(const QImage &image, const QSizeF &size, double scale = 1.0) const;
    void drawImage(const QImage &image, const QRectF &rect, QPainter *ctx,
                   QPainter::CompositionMode operation = QPainter::CompositionMode_SourceOver) const;
    void drawInRect(const QRectF &rect, UXGraphicsContext &context);
    void drawImageInRect(const QRectF &rect, UXGraphicsContext &context) { drawInRect(rect, context); }
    // Another image drawn the same way, uncached; in its own colours when not drawing to the screen.
    void drawImage(const QImage &image, const QRectF &rect, UXGraphicsContext &context) const;

    std::shared_ptr<UXImageFrame> copy() const;
    // The object comparison stays visible beside the comparison of two frames.
    using HVObject::isEqual;
    bool isEqual(const UXImageFrame &other) const;
    void dispose() override;

    // Whether a bitmap is cached (for tests).
    bool hasCachedBitmap() const { return !_cachedBitmap.isNull(); }

    static QSizeF fitSize(const QSizeF &imageSize, const QSizeF &target);

private:
    QImage canvasImage(const QImage &image, const QSizeF &canvas, unsigned style, double scale) const;
    void dropCache() { _cachedBitmap = QImage(); }

    QImage _image;
    QColor _tintColor;
    QColor _normalColor;
    double _alpha = 1.0;
    unsigned _style = UXImageFrameStyleNormal;
    double _radius = 0;
    QSizeF _canvasSize{0, 0};
    QSizeF _preferredCanvasSize{0, 0};
    QMarginsF _margin;
    bool _omitCacheUpdate = false;
    QImage _cachedBitmap;
    double _cachedScale = 1.0;
    QSizeF _cachedCanvas;
};
