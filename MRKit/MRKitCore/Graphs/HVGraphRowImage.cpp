/*
 * Keeps a row's drawing as a bitmap paired with its rect, plus an older pair to fall back on.
 * render replaces the current pair and empties the old one, invalidate moves current to old, and
 * drawInContext takes the current pair first.
 */
#include "HVGraphRowImage.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

void HVGraphRowImage::render(const CGRect &rect, double devicePixelRatio, const DrawBlock &block)
{
    const CGRect standard = CGRectStandardize(rect);
    const double ratio = std::max(1.0, devicePixelRatio);
    // Rounded up so that no fraction is cut off: 10.3 wide at ratio 2 gives 21 pixels. The minimum
    // of 1 keeps an empty rect from producing a null image.
    const int pixelWidth = std::max(1, int(std::ceil(standard.size.width * ratio)));
    const int pixelHeight = std::max(1, int(std::ceil(standard.size.height * ratio)));
    QImage image(pixelWidth, pixelHeight, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    if (block) {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        // The image's top row is the rect's top edge; the block draws in the rows view's y-up
        // space.
        painter.translate(0, standard.size.height);
        // With origin y 100 and height 50, y 150 becomes 50, flips to -50 and lands on row 0.
        painter.scale(1, -1);
        painter.translate(-standard.origin.x, -standard.origin.y);
        painter.setClipRect(standard.toQRectF());
        block(&painter);
    }
    _image = std::move(image);
    _rect = standard;
    _oldImage = QImage();
    _oldRect = CGRectZero;
    ++_generation;
}

void HVGraphRowImage::invalidate()
{
    // A second call before the next render must not overwrite the old image with a null one.
    if (_image.isNull())
        return;
    _oldImage = std::move(_image);
    _oldRect = _rect;
    _image = QImage();
    _rect = CGRectZero;
}

void HVGraphRowImage::clear()
{
    _image = QImage();
    _oldImage = QImage();
    _rect = CGRectZero;
    _oldRect = CGRectZero;
}

bool HVGraphRowImage::drawInContext(QPainter *painter) const
{
    const QImage &image = _image.isNull() ? _oldImage : _image;
    const CGRect &rect = _image.isNull() ? _oldRect : _rect;
    if (!painter || image.isNull())
        return false;
    painter->save();
    // Undo the y-up flip for the image, whose rows run top-down.
    painter->translate(rect.origin.x, rect.origin.y + rect.size.height);
    painter->scale(1, -1);
    painter->drawImage(QRectF(0, 0, rect.size.width, rect.size.height), image);
    painter->restore();
    return true;
}
