/*
 * Lays the check points out as fixed-height rows on stacked pages and paints the rows that a
 * repaint touches. The constructor copies paper size and margins, and checkPointsPerPage turns
 * them into a row count. Page count, frame and row positions all derive from that count, so
 * pagination and drawing agree. Coordinates are points with y growing downwards.
 */
#include "RoutePrintView.h"

#include "MyDocument.h"
#include "MRDocumentMessages.h"

#include "MRRouteCheckPoint.h"

#include "Platform/AppKit/Document.h"
#include "Platform/Foundation/AttributedString.h"

#include <QFont>
#include <QPainter>

#include <algorithm>
#include <cmath>

RoutePrintView::RoutePrintView(const QList<std::shared_ptr<MRRouteCheckPoint>> &checkPoints,
                               const platform::PrintInfo &printInfo, const std::shared_ptr<MyDocument> &document)
    : _checkPoints(checkPoints)
    , _document(document)
{
    _paperSize = printInfo.paperSize();
    const QMarginsF margins = printInfo.pageLayout.margins(QPageLayout::Point);
    _leftMargin = margins.left();
    _topMargin = margins.top();

    // Needs _paperSize and _topMargin set above, since the page count is computed from them.
    NSRange range;
    knowsPageRange(&range);
    QRectF frame(0, 0, _paperSize.width(), 0);
    // An empty list gives zero pages, and the frame then keeps zero height.
    if (range.length > 0)
        frame = rectForPage(long(range.location)).united(rectForPage(long(NSMaxRange(range) - 1)));
    setGeometry(frame.toAlignedRect());

    // Drawn in points, whatever the device: a pixel size scales with the page's transform.
    QFont font(QStringLiteral("Helvetica"));
    font.setPixelSize(13);
    _attributes.insert(platform::AttributedString::FontAttributeName, font);
}

long RoutePrintView::checkPointsPerPage() const
{
    // With paper 842 high and a top margin of 72, 698 / 39 rounds down to 17 rows; the top margin
    // also stands in for the bottom one.
    const double rows = std::floor((_paperSize.height() - 2 * _topMargin) / RowHeight);
    return std::max(1L, long(rows));
}

bool RoutePrintView::knowsPageRange(NSRange *range) const
{
    const long perPage = checkPointsPerPage();
    const long count = long(_checkPoints.size());
    // A partly filled last page counts too: 35 check points at 17 per page make 3 pages.
    const long pages = count / perPage + (count % perPage ? 1 : 0);
    if (range)
        *range = NSMakeRange(1, std::size_t(pages));
    return true;
}

QRectF RoutePrintView::rectForPage(long page) const
{
    return QRectF(0, double(page - 1) * _paperSize.height(), _paperSize.width(), _paperSize.height());
}

QRectF RoutePrintView::rectForCheckPoint(long index) const
{
    const long perPage = checkPointsPerPage();
    // At 17 rows per page on 842-point paper with a 72-point margin, index 20 is row 3 of the
    // second page: 842 + 72 + 117 = 1031.
    const double y = double(index / perPage) * _paperSize.height() + _topMargin + double(index % perPage) * RowHeight;
    return QRectF(_leftMargin, y, _paperSize.width() - 2 * _leftMargin, RowHeight);
}

void RoutePrintView::drawRect(QPainter &painter, const QRectF &dirtyRect)
{
    if (_checkPoints.isEmpty() || !_document)
        return;
    painter.save();
    painter.setFont(_attributes.value(platform::AttributedString::FontAttributeName).value<QFont>());
    painter.setPen(Qt::black);
    for (long index = 0; index < long(_checkPoints.size()); ++index) {
        const QRectF row = rectForCheckPoint(index);
        // Skipped before the description is built, so printing one page doesn't format the whole
        // list.
        if (!row.intersects(dirtyRect))
            continue;
        const QString text = _document->messages().longStringForCheckPointDescription(_checkPoints.at(index));
        painter.drawText(row, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, text);
    }
    painter.restore();
}
