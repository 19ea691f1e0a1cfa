#include "HVGraph2RowLegendView.h"

#include "HVGraph2Row.h"

HVGraph2RowLegendView::HVGraph2RowLegendView(QWidget *parent)
    : UXBaseView(parent)
{
}

HVGraph2RowLegendView::~HVGraph2RowLegendView() = default;

void HVGraph2RowLegendView::drawRect(const QRectF &dirtyRect)
{
    UXBaseView::drawRect(dirtyRect);
    if (const auto row = _graphRow.lock(); row && !row->isDisposed())
        row->drawLabelLegend(CGRectMake(dirtyRect.x(), dirtyRect.y(), dirtyRect.width(), dirtyRect.height()));
}
