#pragma once

#include "HVGraphLegendView.h"

class HVGraph2View;

// The legend column at the right of the diary's graph view: the kit's legend with the diary's
// swatches ("HVGraph2Row.<row identifier>"), its label dictionaries, a grid framed on its top
// edge over a light grey, and 0 for "no value". A value label shows while its row has numbers
// under the row's identifier; a text of the delegate is asked for the row's data objects.
class HVGraph2LegendView : public HVGraphLegendView
{
    Q_OBJECT

public:
    HVGraph2LegendView(const QRectF &frame, HVGraph2View *graphView, QWidget *parent = nullptr);
    ~HVGraph2LegendView() override;

    HVGraph2View *graphView() const;
    // The grid keeps its own background; the colour is not applied.
    void setBackgroundColor(const QColor &color) override;
    bool isVisibleLegendLabel(const HVGraphLegendLabel &label) const override;

protected:
    QString sampleIdentifierPrefix() const override { return QStringLiteral("HVGraph2Row"); }
    HVGraphRowLegendView *makeSampleView(const std::shared_ptr<HVGraphRow> &row) const override;
    QList<HVGraphLegendLabel> legendLabels() const override;
    double noValue() const override { return 0; }
    bool isNoValue(double value) const override { return value == 0; }
    std::optional<QString> delegateStringForLabel(const HVGraphLegendLabel &label, HVGraphRow &row) const override;
    void styleGrid(HVLabelGridView *grid) override;
    QString viewClassName() const override;
};
