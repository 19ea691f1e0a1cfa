#pragma once

#include <QPointer>
#include <QRectF>
#include <QSlider>

class QPainter;
class QSlider;

// The drawing of the HUD slider: a translucent dark bar framed in white and a wide knob with a
// dark grey to black gradient, light lines on dark, for a slider laid over the map. The cell
// works in its control view's widget space (y-down, so always flipped); without a control view
// its bounds count as empty. Main thread only.
class HUDSliderCell
{
public:
    explicit HUDSliderCell(QSlider *controlView = nullptr) : _controlView(controlView) {}
    virtual ~HUDSliderCell() = default;

    QSlider *controlView() const { return _controlView.data(); }
    void setControlView(QSlider *controlView) { _controlView = controlView; }

    // The cell draws its own track.
    bool _usesCustomTrackImage() const { return true; }
    // The knob's extent along the track.
    double knobThickness() const { return 100.0; }

    // The track: the control's width less 2 on each side, 4 high, centred vertically.
    QRectF barRectFlipped(bool flipped) const;
    // Where the knob of knobThickness() sits for the control's value, the track's full height.
    QRectF baseKnobRectFlipped(bool flipped) const;
    // The base knob made 50 wider, growing equally on both sides.
    QRectF knobRectFlipped(bool flipped) const;

    void drawBarInside(QPainter *painter, const QRectF &rect, bool flipped) const;
    void drawKnob(QPainter *painter, const QRectF &knobRect) const;

    // The rectangles as drawn: the bar for the track rectangle, the knob cut to the bounds.
    static QRectF barDrawingRect(const QRectF &rect, bool flipped);
    QRectF knobDrawingRect(const QRectF &knobRect) const;

    // The control's value for a knob centred at the x position (clamped to the range).
    int valueForPosition(double x) const;

private:
    QRectF controlBounds() const;

    QPointer<QSlider> _controlView;
};
