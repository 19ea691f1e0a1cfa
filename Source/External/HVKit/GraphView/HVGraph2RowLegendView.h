#pragma once

#include "UXBaseView.h"

#include <memory>

class HVGraph2Row;

// The swatch of one row in the graph's legend, drawn by the row itself. The row is held weakly.
class HVGraph2RowLegendView : public UXBaseView
{
    Q_OBJECT

public:
    explicit HVGraph2RowLegendView(QWidget *parent = nullptr);
    ~HVGraph2RowLegendView() override;

    std::shared_ptr<HVGraph2Row> graphRow() const { return _graphRow.lock(); }
    void setGraphRow(const std::shared_ptr<HVGraph2Row> &row) { _graphRow = row; }
    void dispose() override { _graphRow.reset(); }

protected:
    void drawRect(const QRectF &dirtyRect) override;

private:
    std::weak_ptr<HVGraph2Row> _graphRow;
};
