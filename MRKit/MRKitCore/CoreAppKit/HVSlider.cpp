/*
 * Paints a slider through its cell while QSlider keeps the value and does the dragging. The cell
 * hears of a press before the slider handles it and of a release afterwards.
 */
#include "HVSlider.h"

#include <QMouseEvent>
#include <QPainter>

HVSlider::HVSlider(QWidget *parent) : QSlider(Qt::Horizontal, parent), _cell(this)
{
}

void HVSlider::setVisible(bool visible)
{
    const bool hidden = !visible;
    // Repeated calls with the same state leave the value alone.
    if (hidden != _hidden) {
        _hidden = hidden;
        if (!hidden)
            setValue(0);
    }
    QSlider::setVisible(visible);
}

void HVSlider::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    _cell.drawBarInside(&painter, _cell.barRect(), true);
    _cell.drawKnob(&painter, _cell.knobRectFlipped(true));
}

void HVSlider::mousePressEvent(QMouseEvent *event)
{
    _lastTrackingPoint = event->position();
    _cell.startTrackingAt(_lastTrackingPoint, this);
    QSlider::mousePressEvent(event);
}

void HVSlider::mouseReleaseEvent(QMouseEvent *event)
{
    QSlider::mouseReleaseEvent(event);
    _cell.stopTracking(_lastTrackingPoint, event->position(), this, true);
}
