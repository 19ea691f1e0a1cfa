#pragma once

#include "HVSliderCell.h"

#include <QSlider>

// A horizontal slider drawn by the kit (HVSliderCell) with a knob much wider than the style's.
// It starts again from 0 whenever it is shown after being hidden. Main thread only.
class HVSlider : public QSlider
{
    Q_OBJECT

public:
    explicit HVSlider(QWidget *parent = nullptr);

    HVSliderCell *cell() { return &_cell; }

    // Showing a hidden slider sets its value to 0 first; hiding it keeps the value.
    void setVisible(bool visible) override;
    double doubleValue() const { return value(); }
    void setDoubleValue(double value) { setValue(qRound(value)); }

protected:
    void paintEvent(QPaintEvent *event) override;
    // The cell hears where tracking starts and stops; the slider tracks as it always does.
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    HVSliderCell _cell;
    QPointF _lastTrackingPoint;
    // The hidden state as set on the slider; the widget's own flag also covers the first showing.
    bool _hidden = false;
};
