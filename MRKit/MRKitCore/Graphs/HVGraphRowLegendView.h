#pragma once

#include "UXBaseView.h"

#include "CGGeometry.h"

#include <memory>

class HVGraphRow;

// The sample of one graph row in the legend: a short piece of the row's line (or band) drawn by
// the row itself. It holds the row weakly, so a removed row leaves an empty sample until the
// legend is rebuilt.
class HVGraphRowLegendView : public UXBaseView
{
    Q_OBJECT

public:
    explicit HVGraphRowLegendView(QWidget *parent = nullptr);
    ~HVGraphRowLegendView() override;

    std::shared_ptr<HVGraphRow> graphRow() const { return _graphRow.lock(); }
    void setGraphRow(const std::shared_ptr<HVGraphRow> &row) { _graphRow = row; }
    void dispose() override { _graphRow.reset(); }

protected:
    void drawRect(const QRectF &dirtyRect) override;
    // Where the row draws its sample: the view's bounds.
    virtual CGRect sampleRectForDirtyRect(const QRectF &dirtyRect) const;

private:
    std::weak_ptr<HVGraphRow> _graphRow;
};
