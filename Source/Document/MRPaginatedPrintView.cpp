/*
 * Screen painting and printing share one drawing routine, the subclass's drawRect: it receives the
 * area in view coordinates and a painter in widget coordinates, and widgetRectForViewRect converts
 * between the two.
 */
#include "MRPaginatedPrintView.h"

#include "Platform/Foundation/Error.h"

#include <QPaintEvent>
#include <QPainter>
#include <QPrinter>

MRPaginatedPrintView::MRPaginatedPrintView(QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

QRectF MRPaginatedPrintView::widgetRectForViewRect(const QRectF &rect) const
{
    if (isFlipped())
        return rect;
    // In a view 800 high, y 100 with height 50 becomes 650, and 650 becomes 100 again.
    return QRectF(rect.x(), height() - rect.y() - rect.height(), rect.width(), rect.height());
}

void MRPaginatedPrintView::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    // The widget's dirty rectangle turned into view coordinates (the turn is its own inverse).
    drawRect(painter, widgetRectForViewRect(QRectF(event->rect())));
}

bool MRPaginatedPrintView::printPages(QPrinter &printer, platform::Error *error)
{
    const auto failed = [error](const QString &reason) {
        return platform::setError(error, platform::Error::withDescription(platform::Error::CocoaDomain, 0, reason));
    };
    NSRange range;
    if (!knowsPageRange(&range) || range.length == 0)
        return failed(QStringLiteral("There is nothing to print."));
    // The pages' rectangles already hold the margins: each maps onto the whole sheet.
    printer.setFullPage(true);
    QPainter painter;
    if (!painter.begin(&printer))
        return failed(QStringLiteral("The printer cannot be used."));
    // Device pixels per point: 600 dpi gives about 8.33.
    const double scale = printer.resolution() / 72.0;
    for (std::size_t page = range.location; page < NSMaxRange(range); ++page) {
        // begin() has already opened the first sheet, so a new one is needed only between pages.
        if (page != range.location)
            printer.newPage();
        const QRectF pageRect = rectForPage(long(page));
        const QRectF widgetRect = widgetRectForViewRect(pageRect);
        painter.save();
        painter.scale(scale, scale);
        // Applied after the scale, so the offset is in points; it brings the page's corner to the
        // sheet's origin.
        painter.translate(-widgetRect.topLeft());
        painter.setClipRect(widgetRect);
        drawRect(painter, pageRect);
        // Without this, the next page's scale and offset would add to this one's.
        painter.restore();
    }
    painter.end();
    return true;
}
