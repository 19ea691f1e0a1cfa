#pragma once

#include "MRPaginatedPrintView.h"

#include <QList>
#include <QSizeF>
#include <QVariantMap>

#include <memory>

class MRRouteCheckPoint;
class MyDocument;
namespace platform {
struct PrintInfo;
}

// A route's check points printed as a list: one row of RowHeight points per check point, as
// many rows on a page as fit between the top and bottom margins, pages stacked one below the
// other. Each row holds the document's long description of its check point.
class RoutePrintView : public MRPaginatedPrintView
{
public:
    static constexpr double RowHeight = 39;

    // The paper and margins come from the print information; the frame covers every page.
    RoutePrintView(const QList<std::shared_ptr<MRRouteCheckPoint>> &checkPoints, const platform::PrintInfo &printInfo,
                   const std::shared_ptr<MyDocument> &document);

    bool isFlipped() const override { return true; }
    // At least one, even on paper too short for a whole row: a check point never goes unprinted.
    long checkPointsPerPage() const;
    bool knowsPageRange(NSRange *range) const override;
    QRectF rectForPage(long page) const override;
    QRectF rectForCheckPoint(long index) const;
    void drawRect(QPainter &painter, const QRectF &dirtyRect) override;

    QSizeF paperSize() const { return _paperSize; }
    double leftMargin() const { return _leftMargin; }
    double topMargin() const { return _topMargin; }
    const QVariantMap &attributes() const { return _attributes; }

private:
    QList<std::shared_ptr<MRRouteCheckPoint>> _checkPoints;
    QVariantMap _attributes;
    std::shared_ptr<MyDocument> _document;
    QSizeF _paperSize;
    double _leftMargin = 0;
    double _topMargin = 0;
};
