/*
 * Sets up a transparent image and a painter whose transform carries map points into it, then
 * leaves the drawing to the callback.
 */
#include "MKMapPathQuickLook.h"

#include <QPainter>
#include <QTransform>

#include <algorithm>
#include <cmath>

QImage MKMapPathQuickLookImage(const MKMapRect &bounds, const std::function<void(QPainter &painter, double scale)> &draw)
{
    // Sizes may be negative, so extents are taken as absolute values and the origin below as the
    // smaller edge.
    const double width = std::fabs(bounds.size.width);
    const double height = std::fabs(bounds.size.height);
    const double longer = std::max(width, height);
    if (MKMapRectIsNull(bounds) || !(longer > 0) || !std::isfinite(longer))
        return {};
    const double s = 1024 / longer;
    const double b = s * 0.9921875;
    // For bounds of 2048 by 512, s is 0.5 and the image 1024 by 256; at least one pixel keeps a
    // flat line's image from being null.
    const QSize size(std::max(1, int(std::lround(width * s))), std::max(1, int(std::lround(height * s))));
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    const double minX = std::min(bounds.origin.x, bounds.origin.x + bounds.size.width);
    const double minY = std::min(bounds.origin.y, bounds.origin.y + bounds.size.height);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // Map points grow southwards as image rows do: no flip keeps north at the top.
    QTransform transform;
    // Qt applies the last call first: move to the origin, scale, then shift by 2.
    transform.translate(2, 2);
    transform.scale(b, b);
    transform.translate(-minX, -minY);
    painter.setTransform(transform);
    draw(painter, b);
    return image;
}
