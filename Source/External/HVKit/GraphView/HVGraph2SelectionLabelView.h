#pragma once

#include "HVGraphSelectionLabelView.h"

#include "Platform/Foundation/Object.h"

#include <QPainterPath>
#include <QVariantMap>

#include <optional>

class HVGraph2View;
class QLabel;

// The strip along the bottom of the diary's graph view that shows the text of the selection
// ("name: value" parts joined by " | ") on a light blue band whose upper edge rises to a point
// below a single selected data object. The band's upper edge lies 10.5 points below the strip's
// top, where the rows view begins. The kit's strip keeps the text, its colours and the outline;
// the field stays at the left, in black.
class HVGraph2SelectionLabelView : public HVGraphSelectionLabelView
{
    Q_OBJECT

public:
    HVGraph2SelectionLabelView(const QRectF &frame, HVGraph2View *graphView, QWidget *parent = nullptr);
    ~HVGraph2SelectionLabelView() override;

    HVGraph2View *graphView() const;
    QLabel *selectionTextField() const { return selectionLabelDisplayField(); }
    // The range is [first, last], the same object twice for a single selection, or nil.
    void updateSelectionLabelContentForRange(const platform::ObjectList &range);
    void reloadData();
    bool isVisibleLabel(const QVariantMap &label) const;
    // The field keeps its place at the left of the strip.
    void layoutSubviews() override {}

protected:
    QPainterPath framePath() override;
    QColor textColor() const override { return Qt::black; }
    void drawRect(const QRectF &dirtyRect) override;
    void resizeEvent(QResizeEvent *event) override;
    QString viewClassName() const override;

private:
    // The text of one label for the selection; nothing when the label is left out.
    std::optional<QString> valueTextForLabel(const QVariantMap &label, const platform::ObjectPtr &first,
                                             bool isRange);
};
