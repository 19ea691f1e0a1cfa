#pragma once

#include "HVBackgroundView.h"
#include "HVGraphLabels.h"
#include "HVModelDisplayDataSource.h"

#include <QList>
#include <QPointer>
#include <QString>

#include <memory>
#include <optional>

class HVGraphChartView;
class HVGraphRow;
class HVGraphRowLegendView;
class HVGraphView;
class HVLabelGridView;

// The legend panel of a graph view: a label grid with one sample row per labelled, visible row
// of the graph (its line drawn by HVGraphRowLegendView), a gap of 8 points, then one row per
// legend label whose row has data (a fixed number, a fixed text, an aggregate over the row's data
// or the delegate's text for the whole range). It is rebuilt whole on every reload.
//
// Grid row identifiers: "HVGraphRow.<row identifier>" for samples and "<row identifier>.<name>"
// for values; a second row of the same identifier is left out.
//
// The diary's legend is a subclass: its samples, labels, which labels show and what stands for
// "no value" are its own.

class HVGraphLegendView : public HVBackgroundView, public HVModelDisplayDataSourceDelegate
{
    Q_OBJECT

public:
    HVGraphLegendView(const QRectF &frame, HVGraphChartView *chartView, QWidget *parent = nullptr);
    ~HVGraphLegendView() override;

    // Makes the grid, once.
    void awake() override;
    // Rebuilds the grid.
    void reloadData();
    void configureModelDisplayDataSource(HVModelDisplayDataSource *dataSource) override;
    // Whether the record's row exists and has data.
    virtual bool isVisibleLegendLabel(const HVGraphLegendLabel &label) const;
    // Drops the graph view and disposes of the grid.
    void dispose() override;

    // Moves and sizes the panel (y-up in the graph view); the exact frame is kept.
    void setFrame(const QRectF &frame);
    const QRectF &frame() const { return _frame; }

    HVLabelGridView *gridView() const;
    HVGraphChartView *chartView() const;
    // The kit's graph view; none in the diary's charts.
    HVGraphView *graphView() const;

protected:
    // What the grid shows, in the chart's family: the first part of a sample's identifier, the
    // sample of a row, the value labels, and the value that stands for none (shown as text).
    virtual QString sampleIdentifierPrefix() const { return QStringLiteral("HVGraphRow"); }
    virtual HVGraphRowLegendView *makeSampleView(const std::shared_ptr<HVGraphRow> &row) const;
    virtual QList<HVGraphLegendLabel> legendLabels() const;
    virtual double noValue() const;
    virtual bool isNoValue(double value) const;
    // The delegate's text of a key path over the row's data; nothing keeps the "-".
    virtual std::optional<QString> delegateStringForLabel(const HVGraphLegendLabel &label, HVGraphRow &row) const;
    // Gives the new grid the family's look.
    virtual void styleGrid(HVLabelGridView *grid) { (void)grid; }

    void resizeEvent(QResizeEvent *event) override;
    QString viewClassName() const override;

private:
    void addSamples(HVLabelGridView *grid);
    void addValues(HVLabelGridView *grid);

    QPointer<HVGraphChartView> _chartView;
    QPointer<HVLabelGridView> _gridView;
    QRectF _frame;
};
