#pragma once

#include "HVBackgroundView.h"
#include "HVModelDisplayDataSource.h"

#include <QPointer>

class HVGraphView;
class HVLabelGridView;
struct HVGraphLegendLabel;

// The legend panel of a graph view: a label grid with one sample row per labelled, visible row
// of the graph (its line drawn by HVGraphRowLegendView), a gap of 8 points, then one row per
// legend label whose row has data (a fixed number, a fixed text, an aggregate over the row's data
// or the delegate's text for the whole range). It is rebuilt whole on every reload.
//
// Grid row identifiers: "HVGraphRow.<row identifier>" for samples and "<row identifier>.<name>"
// for values.
class HVLabelGridView;

// The label grid of a legend panel of either graph family, filling the panel, with the margins,
// label width and spacing both families lay their legends out with.
HVLabelGridView *HVGraphMakeLegendGrid(QWidget *legend, HVModelDisplayDataSourceDelegate *delegate);

class HVGraphLegendView : public HVBackgroundView, public HVModelDisplayDataSourceDelegate
{
    Q_OBJECT

public:
    HVGraphLegendView(const QRectF &frame, HVGraphView *graphView, QWidget *parent = nullptr);
    ~HVGraphLegendView() override;

    // Makes the grid, once.
    void awake() override;
    // Rebuilds the grid.
    void reloadData();
    void configureModelDisplayDataSource(HVModelDisplayDataSource *dataSource) override;
    // Whether the record's row exists and has data.
    bool isVisibleLegendLabel(const HVGraphLegendLabel &label) const;
    // Drops the graph view and disposes of the grid.
    void dispose() override;

    // Moves and sizes the panel (y-up in the graph view); the exact frame is kept.
    void setFrame(const QRectF &frame);
    const QRectF &frame() const { return _frame; }

    HVLabelGridView *gridView() const;
    HVGraphView *graphView() const;

protected:
    void resizeEvent(QResizeEvent *event) override;
    QString viewClassName() const override;

private:
    QPointer<HVGraphView> _graphView;
    QPointer<HVLabelGridView> _gridView;
    QRectF _frame;
};
