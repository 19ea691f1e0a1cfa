#pragma once

#include <QColor>
#include <QImage>
#include <QList>
#include <QPainterPath>
#include <QPoint>
#include <QPointF>
#include <QRectF>
#include <QSize>
#include <QString>
#include <QTextCharFormat>
#include <QTransform>

#include <cstddef>
#include <memory>
#include <optional>

class HVImageBlitBatch;
class QPainter;

// A small drawing recorded once (filled and stroked paths, ovals and strings) and replayed
// cheaply: from a cached image when it is small enough, otherwise directly. The owner signs a
// sketch with a text of what it shows to tell later whether it still matches, and moves it
// when the view scrolls instead of building it again. Draws into the current graphics context
// (platform::GraphicsContext). Main thread only.
class HVBezierPathSketch
{
public:
    // One recorded item: a path with its stroke width and optional colours, or a string at an
    // origin with optional attributes. Items are shared, not copied, between sketches, and a
    // path shared by several items is one object.
    struct Item
    {
        std::shared_ptr<QPainterPath> path;
        double strokeWidth = 0;
        std::optional<QColor> fillColor;
        std::optional<QColor> strokeColor;
        QString string;
        QPointF origin;
        std::optional<QTextCharFormat> attributes;
        // How the stroke ends and turns (a path's own line style on the platform).
        Qt::PenCapStyle capStyle = Qt::FlatCap;
        Qt::PenJoinStyle joinStyle = Qt::MiterJoin;

        bool isEmpty() const { return !path && string.isNull(); }
    };
    using ItemPtr = std::shared_ptr<Item>;

    static std::shared_ptr<HVBezierPathSketch> bezierPathSketch();
    HVBezierPathSketch();

    // Whether the signature equals the text; false while none is set.
    bool hasSignature(const QString &signature) const;
    void setSignature(const QString &signature) { _signature = signature; }
    QString signature() const { return _signature; }

    std::size_t count() const { return std::size_t(_drawSketch.size()); }
    const QList<ItemPtr> &sketchItems() const { return _drawSketch; }

    // The bounds of the paths grown on every side by twice the widest stroke; strings do not
    // count. Computed once and kept until the caches are flushed.
    QRectF bounds();

    // Records the path (which must exist and have more than one element); a path wider or higher
    // than 1024 is recorded as pieces. Raises for a missing or too short path.
    void addBezierPath(const std::shared_ptr<QPainterPath> &path, const std::optional<QColor> &fillColor,
                       double strokeWidth, const std::optional<QColor> &strokeColor);
    // The line caps and joins of the paths recorded from now on (butt caps and mitred joins until
    // set), as a path carries its own line style: route lines are drawn with round ends.
    void setLineCapStyle(Qt::PenCapStyle style) { _capStyle = style; }
    void setLineJoinStyle(Qt::PenJoinStyle style) { _joinStyle = style; }
    // Records the oval inscribed in the rectangle.
    void addOvalInRect(const QRectF &rect, const std::optional<QColor> &fillColor, double strokeWidth,
                       const std::optional<QColor> &strokeColor);
    // Records the string at the point (raises for a null string).
    void addString(const QString &string, const QPointF &point, const std::optional<QTextCharFormat> &attributes);
    // Takes the other sketch's items, the same objects, in order; the caches stay.
    void addSketchPath(const HVBezierPathSketch *other);

    // The path cut into pieces while it has more than 10 elements and exceeds 256 in either extent.
    QList<std::shared_ptr<QPainterPath>> subPathesForPath(const std::shared_ptr<QPainterPath> &path);

    // Shifts the sketch (an empty sketch stays where it is): the cached bounds at once, the
    // paths at the next draw without cached image.
    void moveByOffset(const QPointF &offset);
    QPointF moveOffset() const
    {
        catchUpWithSharedOffset();
        return _moveOffset;
    }
    // Lets the sketch follow an offset shared with many others: an owner of thousands of
    // sketches moves them all by changing the one offset, and each sketch takes the change
    // over when it is next measured, drawn or moved. The sketch stands where it is now for the
    // offset's current value.
    void followSharedOffset(const std::shared_ptr<const QPointF> &offset);
    void flushCaches();

    // Draws every item through the transform, which moves the stored paths for good (a path
    // shared by several items once); paths outside the clip rectangle are not drawn.
    void drawWithTransform(const QTransform &transform, const QRectF &clipRect);
    // Renders the sketch into the cached image when its bounds are between 2 and 1024 on both
    // sides; the paths are then in image coordinates. The image keeps the inked part of the
    // bounds with a clear margin, placed at cachedImageOrigin() from the bounds' origin.
    void recache();
    // Draws the cached image at the bounds' origin, or the items directly when there is none.
    // With a batch, the same picture: where the current painter paints the batch's target,
    // unclipped, the cached image goes into the batch instead, and anything drawn otherwise
    // flushes the batch first.
    void drawInRect(const QRectF &rect, HVImageBlitBatch *batch = nullptr);

    // The rows run as the image was last drawn: last to first after a y-up context.
    const QImage &cachedImage() const { return _cachedImage; }
    QPoint cachedImageOrigin() const { return _cachedImageOrigin; }
    double cachedBorder() const { return _cachedBorder; }

private:
    void appendPathItem(const std::shared_ptr<QPainterPath> &path, const std::optional<QColor> &fillColor,
                        double strokeWidth, const std::optional<QColor> &strokeColor);
    // Cuts the freshly rendered image down to its inked pixels.
    void keepInkedPartOfCachedImage();
    // How the cached image is drawn for the painter: kept upside down and only moved, to a
    // whole device pixel, when the painter turns y up and the image's corner is not near half
    // a pixel; else through the painter's transform at a point (the whole bounds' image when
    // the transform scales or turns). Turns the kept image over as the draw needs it.
    struct CachedDraw
    {
        const QImage *image;
        std::optional<QPoint> pixel;
        QPointF at;
    };
    CachedDraw cachedDrawFor(QPainter *painter, const QRectF &bounds);
    void turnCachedImageOver();
    // The image of the whole bounds, as rendered before the cut; made from the kept part when
    // a context needs it, and kept.
    const QImage &wholeImage();
    // Takes over what the shared offset moved since the sketch last looked.
    void catchUpWithSharedOffset() const;

    QList<ItemPtr> _drawSketch;
    QString _signature;
    mutable QRectF _cachedBounds;
    double _cachedBorder = 0;
    QImage _cachedImage;
    QPoint _cachedImageOrigin;
    // Rows last to first, as drawn last into a y-up context.
    bool _cachedImageUpsideDown = false;
    QImage _wholeImage;
    QSize _wholeImageSize;
    // Mutable: a const reader takes over a pending move of the shared offset.
    mutable QPointF _moveOffset;
    std::shared_ptr<const QPointF> _sharedOffset;
    mutable QPointF _sharedOffsetTaken;
    Qt::PenCapStyle _capStyle = Qt::FlatCap;
    Qt::PenJoinStyle _joinStyle = Qt::MiterJoin;
};
