#pragma once

#include "UXBaseView.h"

#include "Platform/Foundation/Object.h"

#include <QColor>
#include <QPainterPath>
#include <QPointer>
#include <QVariantMap>

class HVGraph2View;
class QLabel;

// The strip along the bottom of the diary's graph view that shows the text of the selection
// ("name: value" parts joined by " | ") on a light blue band whose upper edge rises to a point
// below a single selected data object. The band's upper edge lies 10.5 points below the strip's
// top, where the rows view begins.
class HVGraph2SelectionLabelView : public UXBaseView
{
    Q_OBJECT

public:
    HVGraph2SelectionLabelView(const QRectF &frame, HVGraph2View *graphView, QWidget *parent = nullptr);
    ~HVGraph2SelectionLabelView() override;

    HVGraph2View *graphView() const;
    QLabel *selectionTextField() const;
    // With data: a string in black, nil the localized "noSelection" in the disabled colour;
    // without data the field is emptied.
    void setStringValue(const QString &string);
    // The range is [first, last], the same object twice for a single selection, or nil.
    void updateSelectionLabelContentForRange(const platform::ObjectList &range);
    void reloadData();
    bool isVisibleLabel(const QVariantMap &label);
    void invalidateDisplay() { _needsResizeUpdate = true; }
    void setBackgroundColor(const QColor &color) override { _backgroundColor = color; }
    QPainterPath bezierPathForFrame();

protected:
    void drawRect(const QRectF &dirtyRect) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    // The text of one label for the selection; nothing when the label is left out.
    std::optional<QString> valueTextForLabel(const QVariantMap &label, const platform::ObjectPtr &first,
                                             bool isRange);

    QPointer<HVGraph2View> _graphView;
    bool _needsResizeUpdate = true;
    QColor _backgroundColor;
    QPointer<QLabel> _selectionTextField;
    QPainterPath _framePath;
};
