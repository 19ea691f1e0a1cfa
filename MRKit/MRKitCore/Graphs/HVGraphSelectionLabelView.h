#pragma once

#include "HVBackgroundView.h"

#include "CGGeometry.h"

#include <QPainterPath>
#include <QPointer>

#include <memory>
#include <optional>

class HVFloatRange;
class HVGraphChartView;
class HVGraphView;
class HVViewLayout;
struct HVGraphSelectionLabel;
class QLabel;

// The selection strip of a graph view: a band 34 points high above or below the rows that names,
// in one line, the selection labels' values for the current selection. Its frame is a line along
// the edge facing the rows with a pointer that reaches 10.5 points into the rows area at the x of
// the selection; the text is centred under that x, at least 4 points from both sides.
//
// The graph view creates, frames and feeds it, and disposes of it. The diary's strip is a
// subclass with its own field, band and labels. Coordinates are y-up.
class HVGraphSelectionLabelView : public HVBackgroundView
{
    Q_OBJECT

public:
    static constexpr double Padding = 4;
    static constexpr double PointerReach = 10.5;

    HVGraphSelectionLabelView(const QRectF &frame, HVGraphChartView *chartView, QWidget *parent = nullptr);
    ~HVGraphSelectionLabelView() override;

    // Builds the text field.
    void awake() override;
    // Drops the graph view, the frame path and the text field.
    void dispose() override;

    // Moves and sizes the strip (y-up in the graph view) and rebuilds its outline at the next
    // drawing. The exact frame is kept; the widget's geometry is it in whole pixels.
    void setFrame(const QRectF &frame);
    const QRectF &frame() const { return _frame; }
    void invalidateDisplay() { _needsResizeUpdate = true; }

    // Places (and makes) the field on the half of the strip away from the rows.
    void updateSubViews();
    // Sizes the field to its text and centres it on the selection's x.
    virtual void layoutSubviews();
    // The text in the text colour; nil shows the "noSelection" text, disabled. While the graph
    // has no data the field is emptied.
    void setStringValue(const QString &string);
    // The labels' text for the selection (nil: the empty selection).
    void updateForSelectionRange(const std::shared_ptr<HVFloatRange> &range);
    // Forgets the records' visibility and shows the position labels.
    void reloadData();
    // The outline (y-up, in the strip's bounds), cached until the frame or the text changes.
    const QPainterPath &bezierPathForFrame();
    // The outline of a strip of the width: a line at lineY which, for a single selection at
    // pointerX, rises to a pointer tip at tipY, reaching PointerReach to either side. Within the
    // tolerance of an end the line starts (or stops) at the tip. Both graph families' strips
    // draw it.
    static QPainterPath framePathWithPointer(double width, double lineY, double tipY, std::optional<double> pointerX,
                                             double endTolerance);
    // The field's text colour, for both families' strips.
    static void setTextColor(QLabel *field, const QColor &color);

    // The graph's selection point in this view; CGPointNotFound passes unchanged.
    CGPoint viewPointForSelection() const;
    // Whether the record's row exists and is visible.
    bool isVisibleLabel(const HVGraphSelectionLabel &label) const;
    bool isVisibleLabelOfRow(const QString &rowIdentifier) const;

    int displayOrientation() const { return _displayOrientation; }
    void setDisplayOrientation(int orientation) { _displayOrientation = orientation; }

    QLabel *selectionLabelDisplayField() const;
    HVGraphChartView *chartView() const;
    // The kit's graph view; none in the diary's charts.
    HVGraphView *graphView() const;

protected:
    // The outline, made again when the frame, the text or the selection changed.
    virtual QPainterPath framePath();
    virtual QColor textColor() const;
    // For a family that makes its field itself; the strip takes it as its child.
    void setSelectionLabelDisplayField(QLabel *field);

    void drawRect(const QRectF &dirtyRect) override;
    void resizeEvent(QResizeEvent *event) override;
    QString viewClassName() const override;

private:
    QPointer<HVGraphChartView> _chartView;
    std::shared_ptr<HVViewLayout> _viewLayout;
    bool _needsResizeUpdate = true;
    QPointer<QLabel> _selectionLabelDisplayField;
    QPainterPath _framePath;
    int _displayOrientation = 0;
    QRectF _frame;
};
