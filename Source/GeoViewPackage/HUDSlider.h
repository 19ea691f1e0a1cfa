#pragma once

#include "HUDSliderCell.h"

#include <QSlider>

// A horizontal slider drawn light on dark (HUDSliderCell), which the map view lays over the map
// as its route slider. Pressing anywhere on it moves the wide knob's centre there and dragging
// follows the pointer. It starts again from 0 whenever it is shown after being hidden.
// Main thread only.
class HUDSlider : public QSlider
{
    Q_OBJECT

public:
    explicit HUDSlider(QWidget *parent = nullptr);

    HUDSliderCell *cell() { return &_cell; }
    const HUDSliderCell *cell() const { return &_cell; }

    // setHidden: nothing when the state does not change; showing a hidden slider sets its value
    // to 0 first.
    void setVisible(bool visible) override;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    HUDSliderCell _cell;
    // The hidden state as set on the slider; the widget's own flag also covers the first showing.
    bool _hidden = false;
};
