#pragma once

#include "MRPaginatedPrintView.h"

#include <QPicture>
#include <QSizeF>

#include <memory>

namespace platform {
struct PrintInfo;
}

// One recorded map drawing printed on a single page: scaled so that its longer side fills the
// paper height less the top and bottom margins, and turned a quarter to landscape when it is
// wider than high.
class RouteMapPrintView : public MRPaginatedPrintView
{
public:
    // The view is as large as the drawing's bounds (empty without a drawing).
    RouteMapPrintView(const std::shared_ptr<QPicture> &imageRep, const platform::PrintInfo &printInfo);

    bool isFlipped() const override { return false; }
    // Always one page, page 1.
    bool knowsPageRange(NSRange *range) const override;
    QRectF rectForPage(long page) const override;
    // Where the drawing goes on the page (y up from the paper's bottom); also decides `rotate`.
    QRectF rectForImage();
    void drawRect(QPainter &painter, const QRectF &dirtyRect) override;

    const std::shared_ptr<QPicture> &imageRep() const { return _imageRep; }
    QSizeF paperSize() const { return _paperSize; }
    double leftMargin() const { return _leftMargin; }
    double topMargin() const { return _topMargin; }
    bool rotate() const { return _rotate; }

private:
    QRectF imageBounds() const;

    std::shared_ptr<QPicture> _imageRep;
    QSizeF _paperSize;
    double _leftMargin = 0;
    double _topMargin = 0;
    bool _rotate = false;
};
