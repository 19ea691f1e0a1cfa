#pragma once

#include "HVGraphRowLegendView.h"

#include <memory>

class HVGraph2Row;

// The swatch of one row in the graph's legend, drawn by the row itself into the rectangle to be
// redrawn (the kit's sample fills the bounds). The row is held weakly.
class HVGraph2RowLegendView : public HVGraphRowLegendView
{
    Q_OBJECT

public:
    explicit HVGraph2RowLegendView(QWidget *parent = nullptr);
    ~HVGraph2RowLegendView() override;

    std::shared_ptr<HVGraph2Row> graphRow() const;
    void setGraphRow(const std::shared_ptr<HVGraph2Row> &row);

protected:
    CGRect sampleRectForDirtyRect(const QRectF &dirtyRect) const override;
};
