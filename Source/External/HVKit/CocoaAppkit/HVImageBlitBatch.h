#pragma once

#include <QImage>
#include <QPainter>
#include <QPointF>
#include <QRect>
#include <QTransform>

#include <vector>

class QPaintDevice;

// Images drawn (source over, full opacity) onto one raster image, in the order they were
// added, each as a painter on the image would draw it through a device transform. A map's
// network is thousands of small sketch images, and drawing them is most of drawing it anew;
// rows of the target do not depend on each other, so a flush shares the target's rows out
// among the dispatch pool's threads and waits for them. Nothing is drawn between flushes:
// whoever paints the target otherwise flushes first, which keeps the order of everything
// drawn. Filled and flushed on one thread.
class HVImageBlitBatch
{
public:
    // The target's pixels must stay where they are until the last flush; a painter may be
    // active on it (and idle during a flush).
    explicit HVImageBlitBatch(QImage &target);
    ~HVImageBlitBatch();
    HVImageBlitBatch(const HVImageBlitBatch &) = delete;
    HVImageBlitBatch &operator=(const HVImageBlitBatch &) = delete;

    const QPaintDevice *target() const { return _target; }
    // Draws the image at the point through the device transform (target pixels), with the
    // hints, at the next flush. Images share their pixels: a later change of the caller's
    // copy does not reach the one kept here.
    void add(const QImage &image, const QTransform &deviceTransform, QPointF at, QPainter::RenderHints hints);
    void flush();

private:
    struct Draw
    {
        QImage image;
        QTransform transform;
        QPointF at;
        QPainter::RenderHints hints;
        int top, bottom; // the target rows it may touch
        bool wholePixels; // unturned, at a whole pixel
    };
    // The first rows of about `bands` bands.
    std::vector<int> bandStarts(int bands) const;
    void drawRows(int top, int bottom, const std::vector<std::size_t> &draws) const;

    const QPaintDevice *_target;
    uchar *_bits;
    qsizetype _bytesPerLine;
    QSize _size;
    QImage::Format _format;
    std::vector<Draw> _draws;
};
