/*
 * Maps between slider values and knob positions and paints the track and the knob. Both directions
 * use the same travel, the control's width less the knob thickness, so a pointer position turned
 * into a value puts the knob's centre back under the pointer, up to rounding. The layout
 * rectangles come first; the drawing methods then derive the painted shapes from them and restore
 * the painter's state.
 */
#include "HUDSliderCell.h"

#include "HVGeometry.h"
#include "UXDevice.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QSlider>

#include <algorithm>
#include <cmath>

namespace HUDSliderCellFile {

constexpr double cornerRadius = 6.5;
constexpr double lineWidth = 1.5;
constexpr double trackHeight = 4.0;
constexpr double trackInset = 2.0;

QPainterPath roundedPath(const QRectF &rect)
{
    QPainterPath path;
    path.addRoundedRect(rect, cornerRadius, cornerRadius);
    return path;
}

} // namespace HUDSliderCellFile

QRectF HUDSliderCell::controlBounds() const
{
    return _controlView ? QRectF(_controlView->rect()) : QRectF();
}

QRectF HUDSliderCell::barRectFlipped(bool) const
{
    const QRectF bounds = controlBounds();
    if (bounds.isEmpty())
        return {};
    return {bounds.left() + HUDSliderCellFile::trackInset, bounds.center().y() - HUDSliderCellFile::trackHeight / 2,
            std::max(0.0, bounds.width() - 2 * HUDSliderCellFile::trackInset), HUDSliderCellFile::trackHeight};
}

QRectF HUDSliderCell::baseKnobRectFlipped(bool) const
{
    const QRectF bounds = controlBounds();
    if (!_controlView || bounds.isEmpty())
        return {};
    const int minimum = _controlView->minimum();
    const int maximum = _controlView->maximum();
    // Using sliderPosition rather than value keeps the knob under the pointer during a drag even
    // with tracking off. A range of a single value gives 0 instead of a division by 0.
    const double fraction
        = maximum > minimum ? double(_controlView->sliderPosition() - minimum) / double(maximum - minimum) : 0.0;
    const double travel = std::max(0.0, bounds.width() - knobThickness());
    return {bounds.left() + fraction * travel, bounds.top(), knobThickness(), bounds.height()};
}

QRectF HUDSliderCell::knobRectFlipped(bool flipped) const
{
    const QRectF knob = baseKnobRectFlipped(flipped);
    // Widening the null rectangle would give one 50 wide and 0 high, which no longer tests as
    // null.
    if (knob.isNull())
        return {};
    return knob.adjusted(-25, 0, 25, 0);
}

int HUDSliderCell::valueForPosition(double x) const
{
    const QRectF bounds = controlBounds();
    if (!_controlView)
        return 0;
    const int minimum = _controlView->minimum();
    const int maximum = _controlView->maximum();
    const double travel = bounds.width() - knobThickness();
    if (!(travel > 0) || maximum <= minimum)
        return minimum;
    // Half the thickness comes off because x stands for the knob's centre. In a control 200 wide
    // with the range 0 to 100 the travel is 100, so x 100 gives 0.5 and the value 50, while x 20
    // is clamped to 0.
    const double fraction = std::clamp((x - bounds.left() - knobThickness() / 2) / travel, 0.0, 1.0);
    return minimum + int(std::lround(fraction * (maximum - minimum)));
}

QRectF HUDSliderCell::barDrawingRect(const QRectF &rect, bool flipped)
{
    const UXDevice &device = UXDevice::currentDevice();
    if (device.systemVersionMajor() * 10 + device.systemVersionMinor() > 108)
        return CGRectGetInsetRect(flipped, -1, -1, -5, -4, CGRect::fromQRectF(rect)).toQRectF();
    QRectF bar = rect.adjusted(1, 3, -1, -3);
    bar.setHeight(bar.height() - 1);
    return bar;
}

void HUDSliderCell::drawBarInside(QPainter *painter, const QRectF &rect, bool flipped) const
{
    if (!painter || rect.isEmpty())
        return;
    const QPainterPath path = HUDSliderCellFile::roundedPath(barDrawingRect(rect, flipped));
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->strokePath(path, QPen(Qt::white, HUDSliderCellFile::lineWidth));
    painter->fillPath(path, QColor::fromRgbF(0, 0, 0, 0.2f));
    painter->restore();
}

QRectF HUDSliderCell::knobDrawingRect(const QRectF &knobRect) const
{
    QRectF knob = knobRect.adjusted(1, 3, -1, -3);
    // At the minimum the widened knob starts at -25, or -24 after the adjustment. Its width of 148
    // loses those 24, so it is drawn from 0 to 124 and keeps its rounded left end inside the
    // control.
    if (knob.x() < 0) {
        knob.setWidth(knob.width() + knob.x());
        knob.moveLeft(0);
    } else {
        const double overflow = knob.right() - controlBounds().right();
        if (overflow > 0)
            knob.setWidth(knob.width() - overflow);
    }
    return knob;
}

void HUDSliderCell::drawKnob(QPainter *painter, const QRectF &knobRect) const
{
    if (!painter || knobRect.isEmpty())
        return;
    const QRectF knob = knobDrawingRect(knobRect);
    if (knob.isEmpty())
        return;
    const QPainterPath path = HUDSliderCellFile::roundedPath(knob);
    // The control is flipped: the gradient's start, dark grey, is at the top.
    QLinearGradient gradient(knob.topLeft(), knob.bottomLeft());
    gradient.setColorAt(0, Qt::darkGray);
    gradient.setColorAt(1, Qt::black);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->strokePath(path, QPen(Qt::white, HUDSliderCellFile::lineWidth));
    // Filled after the stroke, so the opaque gradient covers the inner half of the white line and
    // only its outer 0.75 shows.
    painter->fillPath(path, gradient);
    painter->restore();
}
