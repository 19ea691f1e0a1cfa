#pragma once

#include "CGGeometry.h"

#include <QImage>

#include <functional>

class QPainter;

// The cached image a graph row draws into instead of the chart's own drawing (the row's layer):
// made at the screen's device pixel ratio for a rectangle of the rows view, and kept as the old
// image when invalidated, so that the row stays on screen until its new image is drawn. Every
// drawing starts from a transparent image, so nothing of an earlier drawing is left in it.
class HVGraphRowImage
{
public:
    // Draws with a painter whose user space is the rows view's own (y-up), clipped to the rect.
    using DrawBlock = std::function<void(QPainter *painter)>;

    bool hasImage() const { return !_image.isNull(); }
    bool hasOldImage() const { return !_oldImage.isNull(); }
    const QImage &image() const { return _image; }
    const QImage &oldImage() const { return _oldImage; }
    const CGRect &rect() const { return _rect; }
    const CGRect &oldRect() const { return _oldRect; }
    // Counts drawings, so that callers can tell a new image from the one they saw.
    unsigned generation() const { return _generation; }

    // A new transparent image of the rect at the ratio (at least 1), drawn by the block; the old
    // image is dropped once the new one is there.
    void render(const CGRect &rect, double devicePixelRatio, const DrawBlock &block);
    // The current image becomes the old image (an older old image goes).
    void invalidate();
    // Drops both images.
    void clear();
    // The current image, else the old one, at its rect into a y-up painter. Answers whether an
    // image was drawn.
    bool drawInContext(QPainter *painter) const;

private:
    QImage _image;
    CGRect _rect = CGRectZero;
    QImage _oldImage;
    CGRect _oldRect = CGRectZero;
    unsigned _generation = 0;
};
