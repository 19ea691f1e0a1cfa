/*
 * Turns mouse input into slider positions and paints through the cell. The cell gets this slider
 * as its control view, so it reads range, position and size back from the same QSlider state the
 * mouse handlers change. A left press puts the slider down, moves count only while it is down, and
 * a left release lifts it.
 */
#include "HUDSlider.h"

#include <QMouseEvent>
#include <QPainter>

HUDSlider::HUDSlider(QWidget *parent)
    : QSlider(Qt::Horizontal, parent)
    , _cell(this)
{
}

void HUDSlider::setVisible(bool visible)
{
    const bool hidden = !visible;
    if (hidden == _hidden)
        return;
    _hidden = hidden;
    if (!hidden)
        setValue(0);
    QSlider::setVisible(visible);
}

QSize HUDSlider::sizeHint() const
{
    return {200, 21};
}

QSize HUDSlider::minimumSizeHint() const
{
    return {int(_cell.knobThickness()), 21};
}

void HUDSlider::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    _cell.drawBarInside(&painter, _cell.barRectFlipped(true), true);
    _cell.drawKnob(&painter, _cell.knobRectFlipped(true));
}

void HUDSlider::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    event->accept();
    setSliderDown(true);
    setSliderPosition(_cell.valueForPosition(event->position().x()));
}

void HUDSlider::mouseMoveEvent(QMouseEvent *event)
{
    if (!isSliderDown()) {
        event->ignore();
        return;
    }
    event->accept();
    setSliderPosition(_cell.valueForPosition(event->position().x()));
}

void HUDSlider::mouseReleaseEvent(QMouseEvent *event)
{
    if (!isSliderDown() || event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    event->accept();
    // Set before the slider is lifted: with tracking off, QSlider takes its value from the
    // position at that moment.
    setSliderPosition(_cell.valueForPosition(event->position().x()));
    setSliderDown(false);
}
