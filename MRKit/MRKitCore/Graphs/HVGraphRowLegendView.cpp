/*
 * Draws a row's legend sample by having the row paint into the view after the base class has
 * drawn.
 */
#include "HVGraphRowLegendView.h"

#include "HVGraphRow.h"

HVGraphRowLegendView::HVGraphRowLegendView(QWidget *parent) : UXBaseView(parent)
{
}

HVGraphRowLegendView::~HVGraphRowLegendView() = default;

void HVGraphRowLegendView::drawRect(const QRectF &dirtyRect)
{
    UXBaseView::drawRect(dirtyRect);
    if (const auto row = _graphRow.lock(); row && !row->isDisposed())
        row->drawLabelLegend(sampleRectForDirtyRect(dirtyRect));
}

CGRect HVGraphRowLegendView::sampleRectForDirtyRect(const QRectF &dirtyRect) const
{
    (void)dirtyRect;
    // The full bounds keep the sample's size the same when only part is repainted.
    return CGRectMake(0, 0, width(), height());
}
