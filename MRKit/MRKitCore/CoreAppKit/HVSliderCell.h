#pragma once

#include <QPointer>
#include <QRectF>
#include <QSlider>

class QPainter;
class QSlider;
class QWidget;

// The drawing of HVSlider: a rounded translucent bar and a wide dark rounded knob, in the flat
// look of current desktops. The cell draws for its control view, whose bounds keep the knob
// inside; without a control view they count as empty at 0,0. Main thread only.
class HVSliderCell
{
public:
    explicit HVSliderCell(QSlider *controlView = nullptr) : _controlView(controlView) {}
    virtual ~HVSliderCell() = default;

    QSlider *controlView() const { return _controlView.data(); }
    void setControlView(QSlider *controlView) { _controlView = controlView; }

    // The cell draws the bar itself.
    bool _usesCustomTrackImage() const { return true; }
    double knobThickness() const { return 100; }

    // The style's handle rectangle of the control view, 25 wider on each side; empty without
    // a control view.
    QRectF knobRectFlipped(bool flipped) const;
    // The style's groove rectangle of the control view.
    QRectF barRect() const;

    // The rounded bar drawn for the rectangle (grown by 1 left and right and 5 up and down).
    void drawBarInside(QPainter *painter, const QRectF &rect, bool flipped) const;
    void drawKnob(QPainter *painter, const QRectF &knobRect) const;

    // Where a subclass hooks into the tracking of the knob; the style does the tracking itself,
    // so the base only answers that tracking goes on.
    virtual bool startTrackingAt(const QPointF &startPoint, QWidget *controlView);
    virtual void stopTracking(const QPointF &lastPoint, const QPointF &stopPoint, QWidget *controlView, bool mouseIsUp);

    // The bar and the knob as drawn for the given rectangles.
    static QRectF barDrawingRect(const QRectF &rect, bool flipped);
    QRectF knobDrawingRect(const QRectF &knobRect) const;

private:
    bool isFlipped() const;
    QRectF controlBounds() const;

    QPointer<QSlider> _controlView;
};
