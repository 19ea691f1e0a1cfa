/*
 * Narrows the kit's legend view to the diary's row type; the base class alone stores the row, so
 * both accessors go through it.
 */
#include "HVGraph2RowLegendView.h"

#include "HVGraph2Row.h"

HVGraph2RowLegendView::HVGraph2RowLegendView(QWidget *parent)
    : HVGraphRowLegendView(parent)
{
}

HVGraph2RowLegendView::~HVGraph2RowLegendView() = default;

std::shared_ptr<HVGraph2Row> HVGraph2RowLegendView::graphRow() const
{
    // Null when no row is stored or the stored one is of another class.
    return std::dynamic_pointer_cast<HVGraph2Row>(HVGraphRowLegendView::graphRow());
}

void HVGraph2RowLegendView::setGraphRow(const std::shared_ptr<HVGraph2Row> &row)
{
    HVGraphRowLegendView::setGraphRow(row);
}

CGRect HVGraph2RowLegendView::sampleRectForDirtyRect(const QRectF &dirtyRect) const
{
    return CGRectMake(dirtyRect.x(), dirtyRect.y(), dirtyRect.width(), dirtyRect.height());
}
