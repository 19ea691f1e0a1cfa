#include "RouteMapPrintView.h"

#include "Platform/AppKit/Document.h"

#include <QPainter>

#include <algorithm>

RouteMapPrintView::RouteMapPrintView(const std::shared_ptr<QPicture> &imageRep, const platform::PrintInfo &printInfo)
    : _imageRep(imageRep)
{
    setGeometry(QRect(QPoint(0, 0), imageBounds().size().toSize()));
    _paperSize = printInfo.paperSize();
    const QMarginsF margins = printInfo.pageLayout.margins(QPageLayout::Point);
    _leftMargin = margins.left();
    _topMargin = margins.top();
}

QRectF RouteMapPrintView::imageBounds() const
{
    return _imageRep ? QRectF(_imageRep->boundingRect()) : QRectF();
}

bool RouteMapPrintView::knowsPageRange(NSRange *range) const
{
    if (range)
        *range = NSMakeRange(1, 1);
    return true;
}

QRectF RouteMapPrintView::rectForPage(long page) const
{
    return QRectF(0, double(page - 1) * _paperSize.height(), _paperSize.width(), _paperSize.height());
}

QRectF RouteMapPrintView::rectForImage()
{
    const QSizeF size = imageBounds().size();
    _rotate = size.width() > size.height();
    const double longer = size.width() > size.height() ? size.width() : size.height();
    const double scale = longer > 0 ? (_paperSize.height() - 2 * _topMargin) / longer : 0;
    return QRectF(_leftMargin, _topMargin, size.width() * scale, size.height() * scale);
}

void RouteMapPrintView::drawRect(QPainter &painter, const QRectF &)
{
    const QRectF bounds = imageBounds();
    if (bounds.isEmpty())
        return;
    const QRectF target = rectForImage();
    painter.save();
    // From here on the view's own coordinates: y up from the bottom of the view.
    painter.translate(0, height());
    painter.scale(1, -1);
    if (_rotate) {
        painter.translate(_paperSize.width(), 0);
        painter.rotate(90);
    }
    // The drawing counts y down: its top goes to the target's upper edge.
    painter.translate(target.left(), target.bottom());
    painter.scale(target.width() / bounds.width(), -target.height() / bounds.height());
    painter.translate(-bounds.topLeft());
    // A recorded drawing plays itself back scaled by the device's resolution over its own; the
    // transform above already maps it onto the page.
    if (const QPaintDevice *device = painter.device(); device && device->logicalDpiX() > 0 && device->logicalDpiY() > 0)
        painter.scale(double(_imageRep->logicalDpiX()) / device->logicalDpiX(),
                      double(_imageRep->logicalDpiY()) / device->logicalDpiY());
    painter.drawPicture(QPointF(0, 0), *_imageRep);
    painter.restore();
}
