/*
 * Works out where a slider's bar and knob go and paints them with round ends. The platform style
 * supplies the groove and handle rectangles for the control's current state, which are then
 * widened, inset and clamped. No geometry is kept between calls, so each paint follows the
 * slider's present value.
 */
#include "HVSliderCell.h"

#include "HVGeometry.h"

#include <QPainter>
#include <QPainterPath>
#include <QSlider>
#include <QStyleOptionSlider>

#include <algorithm>

namespace HVSliderCellFile {

// The margin that keeps the knob off the control's edges.
constexpr double knobMargin = 2;

QPainterPath roundedPath(const QRectF &rect)
{
    QPainterPath path;
    const double radius = rect.height() / 2;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

QRectF styleRect(const QSlider *slider, QStyle::SubControl control)
{
    if (!slider)
        return {};
    QStyleOptionSlider option;
    // initFrom() fills in only what all widgets share, such as rectangle and state. Range,
    // position and orientation have to be copied as well, or the style would place the handle by
    // the option's defaults.
    option.initFrom(slider);
    option.orientation = slider->orientation();
    option.minimum = slider->minimum();
    option.maximum = slider->maximum();
    option.sliderPosition = slider->sliderPosition();
    option.sliderValue = slider->value();
    option.upsideDown = slider->invertedAppearance();
    option.subControls = QStyle::SC_SliderGroove | QStyle::SC_SliderHandle;
    return slider->style()->subControlRect(QStyle::CC_Slider, &option, control, slider);
}

} // namespace HVSliderCellFile

bool HVSliderCell::isFlipped() const
{
    // Widgets draw y-down.
    return _controlView != nullptr;
}

QRectF HVSliderCell::controlBounds() const
{
    return _controlView ? QRectF(_controlView->rect()) : QRectF();
}

QRectF HVSliderCell::knobRectFlipped(bool) const
{
    const QRectF knob = HVSliderCellFile::styleRect(_controlView, QStyle::SC_SliderHandle);
    if (!_controlView)
        return {};
    // A handle 20 wide at x = 40 becomes 70 wide from x = 15, with the same centre. Near the ends
    // it can reach past the control, which knobDrawingRect() corrects.
    return knob.adjusted(-25, 0, 25, 0);
}

QRectF HVSliderCell::barRect() const
{
    return HVSliderCellFile::styleRect(_controlView, QStyle::SC_SliderGroove);
}

QRectF HVSliderCell::barDrawingRect(const QRectF &rect, bool flipped)
{
    return CGRectGetInsetRect(flipped, -1, -1, -5, -5, CGRect::fromQRectF(rect)).toQRectF();
}

void HVSliderCell::drawBarInside(QPainter *painter, const QRectF &rect, bool flipped) const
{
    if (!painter)
        return;
    const QPainterPath path = HVSliderCellFile::roundedPath(barDrawingRect(rect, flipped));
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // The fill is painted second and covers the inner half of the outline, leaving mainly its
    // outer half to be seen.
    painter->strokePath(path, QPen(QColor(142, 142, 147), 1.0));
    painter->fillPath(path, QColor::fromRgbF(1, 1, 1, 0.9f));
    painter->restore();
}

QRectF HVSliderCell::knobDrawingRect(const QRectF &knobRect) const
{
    QRectF knob = CGRectGetInsetRect(isFlipped(), 2, 2, 3, 3, CGRect::fromQRectF(knobRect)).toQRectF();
    const double margin = HVSliderCellFile::knobMargin;
    const double right = controlBounds().right() - margin;
    // Only one edge is moved, so the knob gets narrower at the ends of its travel: in a control
    // 200 wide, a right edge of 210 is cut to 198.
    if (knob.left() < margin)
        knob.setLeft(margin);
    else if (knob.right() > right)
        knob.setRight(right);
    if (knob.left() < 0)
        knob.moveLeft(0);
    return knob;
}

void HVSliderCell::drawKnob(QPainter *painter, const QRectF &knobRect) const
{
    if (!painter)
        return;
    const QPainterPath path = HVSliderCellFile::roundedPath(knobDrawingRect(knobRect));
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->fillPath(path, QColor::fromRgbF(0, 0, 0, 0.6f));
    painter->restore();
}

bool HVSliderCell::startTrackingAt(const QPointF &, QWidget *)
{
    return true;
}

void HVSliderCell::stopTracking(const QPointF &, const QPointF &, QWidget *, bool)
{
}
