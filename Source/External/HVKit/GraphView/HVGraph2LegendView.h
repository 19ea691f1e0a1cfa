#pragma once

#include "HVModelDisplayDataSource.h"
#include "UXBaseView.h"

#include <QPointer>
#include <QVariantMap>

class HVGraph2View;
class HVLabelGridView;

// The legend column at the right of the diary's graph view: a label grid with one swatch row
// per labelled, visible row of the graph and one value row per legend label whose row has data.
// The grid is built once by awake() and filled again from scratch by every reloadData().
class HVGraph2LegendView : public UXBaseView, public HVModelDisplayDataSourceDelegate
{
    Q_OBJECT

public:
    HVGraph2LegendView(const QRectF &frame, HVGraph2View *graphView, QWidget *parent = nullptr);
    ~HVGraph2LegendView() override;

    HVGraph2View *graphView() const;
    HVLabelGridView *gridView() const;
    void awake();
    void reloadData();
    // The grid keeps its own background; the colour is not applied.
    void setBackgroundColor(const QColor &color) override;
    bool isVisibleLegendLabel(const QVariantMap &label);
    void configureModelDisplayDataSource(HVModelDisplayDataSource *dataSource) override;
    void reloadLabelGridView(HVLabelGridView *gridView);
    void dispose() override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QPointer<HVGraph2View> _graphView;
    QPointer<HVLabelGridView> _gridView;
};
