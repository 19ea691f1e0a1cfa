/*
 * Paints a scroll bar's buttons, arrows and end cap from vector paths and gradients, and leaves
 * the knob, the slot and the plain arrows to the widget's QStyle. Geometry starts at
 * rectForPart(), which asks the style where a part lies; path builders turn that rectangle into
 * shapes, and drawButtonForPart() fills and strokes them. The gradients and colours are shared
 * pointers that both constructors set through initValues(), so they must exist before the first
 * drawing call. The drawing methods are const and work on the caller's painter.
 */
#include "QViTunesScroller.h"

#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Graphics/Color.h"

#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionSlider>

namespace QViTunesScrollerFile {

// Never returns null, so initValues() can dereference the result directly in its lists of stops.
QViTunesScroller::Color white(double level)
{
    return std::make_shared<const QColor>(platform::colorWithWhite(level, 1.0));
}

QViTunesScroller::Color rgb(double red, double green, double blue)
{
    return std::make_shared<const QColor>(QColor::fromRgbF(float(red), float(green), float(blue), 1.0f));
}

QViTunesScroller::Gradient gradient(const QGradientStops &stops)
{
    return std::make_shared<const QGradientStops>(stops);
}

// A two-colour gradient: the first colour at 0, the second at 1.
QViTunesScroller::Gradient gradient(const QViTunesScroller::Color &from, const QViTunesScroller::Color &to)
{
    // Both colours are dereferenced without a check, so neither may be null.
    return gradient(QGradientStops{{0.0, *from}, {1.0, *to}});
}

QStyle::SubControl subControlForPart(QViTunesScroller::ScrollerPart part)
{
    switch (part) {
    case QViTunesScroller::DecrementPage:
        return QStyle::SC_ScrollBarSubPage;
    case QViTunesScroller::Knob:
        return QStyle::SC_ScrollBarSlider;
    case QViTunesScroller::IncrementPage:
        return QStyle::SC_ScrollBarAddPage;
    case QViTunesScroller::DecrementLine:
        return QStyle::SC_ScrollBarSubLine;
    case QViTunesScroller::IncrementLine:
        return QStyle::SC_ScrollBarAddLine;
    case QViTunesScroller::KnobSlot:
        return QStyle::SC_ScrollBarGroove;
    case QViTunesScroller::NoPart:
        break;
    }
    // NoPart ends here, as does a value outside the enumeration; rectForPart() turns SC_None into
    // an empty rectangle.
    return QStyle::SC_None;
}

} // namespace QViTunesScrollerFile

using namespace QViTunesScrollerFile;

QViTunesScroller::QViTunesScroller(QWidget *parent)
    : QScrollBar(parent)
{
    initValues();
}

QViTunesScroller::QViTunesScroller(Qt::Orientation orientation, QWidget *parent)
    : QScrollBar(orientation, parent)
{
    initValues();
}

QViTunesScroller::~QViTunesScroller()
{
    // Two members can share one gradient or colour. A reset drops that member's share, and the
    // object is freed with its last owner.
    for (Gradient *gradient : {&_knobSlotGradient, &_activeKnobGradient, &_inactiveKnobGradient, &_activeButtonGradient,
                               &_highlightButtonGradient, &_inactiveButtonGradient, &_activeArrowGradient,
                               &_inactiveArrowGradient})
        gradient->reset();
    for (Color *color : {&_activeKnobOutlineColor, &_inactiveKnobOutlineColor, &_activeLineColor, &_highlightLineColor,
                         &_inactiveLineColor})
        color->reset();
}

void QViTunesScroller::initValues()
{
    _knobSlotGradient = gradient(QGradientStops{{0.0, *white(0.6)},
                                                {0.1, *white(0.8)},
                                                {0.25, *white(0.92)},
                                                {0.67, *white(0.95)},
                                                {0.85, *white(0.92)},
                                                {1.0, *white(0.88)}});
    // Must be set before _highlightButtonGradient, which copies this pointer and would otherwise
    // stay null, leaving a pressed button without a fill.
    _activeKnobGradient = gradient(rgb(0.604, 0.663, 0.745), rgb(0.373, 0.447, 0.569));
    _inactiveKnobGradient = gradient(rgb(0.89, 0.89, 0.89), rgb(0.684, 0.688, 0.688));
    _activeButtonGradient = gradient(rgb(0.93, 0.93, 0.93), rgb(0.671, 0.671, 0.671));
    // The pressed button looks like the knob.
    _highlightButtonGradient = _activeKnobGradient;
    _inactiveButtonGradient = gradient(rgb(0.9, 0.9, 0.9), rgb(0.64, 0.64, 0.64));
    _activeArrowGradient = gradient(white(0.3), white(0.2));
    _inactiveArrowGradient = gradient(white(0.47), white(0.45));
    _activeKnobOutlineColor = white(0.4);
    // Must be set before _inactiveLineColor copies it below; buttonLineColor() dereferences that
    // copy without a check.
    _inactiveKnobOutlineColor = white(0.6);
    _activeLineColor = rgb(0.663, 0.663, 0.663);
    _highlightLineColor = rgb(0.51, 0.576, 0.675);
    _inactiveLineColor = _inactiveKnobOutlineColor;
}

// ---- Derived ----

bool QViTunesScroller::isActive() const
{
    // Asks about the application, not the window: a scroll bar in a background window keeps its
    // active colours while the application is in front.
    return QGuiApplication::applicationState() == Qt::ApplicationActive;
}

// Returns 1 when the two arrow buttons are apart and 0 when they sit together. A recognised name
// in the user defaults decides first; otherwise the style's layout does.
int QViTunesScroller::arrowsSetting() const
{
    // A value of another type counts as absent.
    const QVariant variant = platform::UserDefaults::standard().objectForKey(ScrollBarVariantKey);
    if (variant.typeId() == QMetaType::QString) {
        const QString name = variant.toString();
        if (name == SingleVariant)
            return 1;
        if (name == DoubleMaxVariant)
            return 0;
    }
    // For a vertical bar with the decrement button at y 0, height 15, and the increment button at
    // y 185, 15 differs from 185 and the result is 1. With the decrement button at y 170, its end
    // is 185 and the result is 0.
    const QRect decrement = rectForPart(DecrementLine);
    const QRect increment = rectForPart(IncrementLine);
    // Adds the height instead of calling QRect::bottom(), which is one less than the true edge and
    // would make touching buttons look separate.
    const int decrementMaxY = decrement.y() + decrement.height();
    return decrementMaxY != increment.y() ? 1 : 0;
}

// ---- The standard scroll bar's drawing ----

QRect QViTunesScroller::rectForPart(ScrollerPart part) const
{
    const QStyle::SubControl control = subControlForPart(part);
    if (control == QStyle::SC_None)
        return {};
    // The option carries the current range, value and orientation, so the rectangle is up to date
    // at every call. It is in the widget's coordinates.
    QStyleOptionSlider option;
    initStyleOption(&option);
    return style()->subControlRect(QStyle::CC_ScrollBar, &option, control, this);
}

void QViTunesScroller::drawRect(QPainter &painter) const
{
    QStyleOptionSlider option;
    initStyleOption(&option);
    style()->drawComplexControl(QStyle::CC_ScrollBar, &option, &painter, this);
}

void QViTunesScroller::drawKnob(QPainter &painter) const
{
    // Narrowing subControls to the slider asks the style for the knob without the groove and the
    // buttons.
    QStyleOptionSlider option;
    initStyleOption(&option);
    option.subControls = QStyle::SC_ScrollBarSlider;
    style()->drawComplexControl(QStyle::CC_ScrollBar, &option, &painter, this);
}

void QViTunesScroller::drawKnobSlotInRect(QPainter &painter, const QRect &slotRect, bool highlight) const
{
    QStyleOptionSlider option;
    initStyleOption(&option);
    option.subControls = QStyle::SC_ScrollBarGroove;
    option.activeSubControls = highlight ? QStyle::SC_ScrollBarGroove : QStyle::SC_None;
    painter.save();
    // The style places the groove itself; slotRect just limits how much of it shows. Intersecting
    // keeps a clip the caller has already set, and the restore below removes this one.
    painter.setClipRect(slotRect, Qt::IntersectClip);
    style()->drawComplexControl(QStyle::CC_ScrollBar, &option, &painter, this);
    painter.restore();
}

void QViTunesScroller::drawArrow(QPainter &painter, ScrollerPart arrow, bool highlight) const
{
    // Parts other than the two arrow buttons are ignored.
    if (arrow != DecrementLine && arrow != IncrementLine)
        return;
    QStyleOptionSlider option;
    initStyleOption(&option);
    option.subControls = subControlForPart(arrow);
    option.activeSubControls = highlight ? option.subControls : QStyle::SC_None;
    // The pressed look needs both the active subcontrol, which says which button, and the sunken
    // state, which says that it is down.
    if (highlight)
        option.state |= QStyle::State_Sunken;
    style()->drawComplexControl(QStyle::CC_ScrollBar, &option, &painter, this);
}

// ---- Part painting ----

bool QViTunesScroller::hasArcForPart(ScrollerPart part) const
{
    // The increment button gets its curved side when the buttons are apart; with both at one end
    // it is a plain rectangle.
    return part == DecrementLine || (part == IncrementLine && arrowsSetting() == 1);
}

namespace QViTunesScrollerFile {

// Whether the knob slot lies after the part (below or to the right of it). Without a slot the
// decrement button comes first and the increment button last.
bool slotLiesAfter(const QRectF &part, const QRectF &slot, bool vertical, bool decrement)
{
    if (slot.isEmpty())
        return decrement;
    // Comparing centres gives a clear answer even where the slot's rectangle overlaps the
    // button's.
    return vertical ? slot.center().y() > part.center().y() : slot.center().x() > part.center().x();
}

// The square around the circle, which is the form QPainterPath::arcTo() expects.
QRectF circle(QPointF center, double radius)
{
    return {center.x() - radius, center.y() - radius, 2 * radius, 2 * radius};
}

} // namespace QViTunesScrollerFile

// The closed outline to fill. It is empty when the style gives the part no area, and
// drawButtonForPart() then draws nothing. A curved button reaches beyond its own rectangle, by
// half its length, into the slot.
QPainterPath QViTunesScroller::buttonPathForPart(ScrollerPart part) const
{
    QPainterPath path;
    const QRectF rect = rectForPart(part);
    if (rect.isEmpty())
        return path;
    if (!hasArcForPart(part)) {
        path.addRect(rect);
        return path;
    }
    const double radius = breadth() / 2.0;
    const bool after = slotLiesAfter(rect, rectForPart(KnobSlot), isVertical(), part == DecrementLine);
    if (isVertical()) {
        const double length = rect.height();
        // For a 15 by 15 button at the origin with the slot below and a breadth of 15, the centre
        // is at 15 + 7.5 = 22.5. The circle then spans y 15 to 30, and its top just touches the
        // button's lower edge.
        const double centerY = after ? rect.bottom() + length / 2.0 : rect.top() - length / 2.0;
        const QRectF arc = circle({rect.center().x(), centerY}, radius);
        // The straight edge on the side away from the slot.
        const double outerY = after ? rect.top() : rect.bottom();
        path.moveTo(rect.left(), outerY);
        path.lineTo(rect.right(), outerY);
        path.lineTo(rect.right(), centerY);
        // The arc bulges toward the button, leaving the horns that hold the slot's round end.
        path.arcTo(arc, 0, after ? 180 : -180);
    } else {
        const double length = rect.width();
        const double centerX = after ? rect.right() + length / 2.0 : rect.left() - length / 2.0;
        const QRectF arc = circle({centerX, rect.center().y()}, radius);
        const double outerX = after ? rect.left() : rect.right();
        path.moveTo(outerX, rect.top());
        path.lineTo(centerX, rect.top());
        // Qt measures angles counterclockwise from three o'clock, so 90 is the top of the circle.
        // A sweep of 180 passes through its left side, one of -180 through its right side; both
        // end at the bottom.
        path.arcTo(arc, 90, after ? 180 : -180);
        path.lineTo(outerX, rect.bottom());
    }
    path.closeSubpath();
    return path;
}

// The open line to stroke: one long side of the button and, for a curved button, the arc. The
// outer edge and the opposite side stay without a line.
QPainterPath QViTunesScroller::buttonLinePathForPart(ScrollerPart part) const
{
    QPainterPath path;
    const QRectF rect = rectForPart(part);
    if (rect.isEmpty())
        return path;
    const bool arc = hasArcForPart(part);
    // Half a unit less than the fill's radius keeps a pen of width 1 inside the shape. With a
    // breadth of 15 the radius is 7, so the arc starts at 7.5 - 7 = 0.5, where the side line at
    // left + 0.5 ends.
    const double radius = breadth() / 2.0 - 0.5;
    const bool after = slotLiesAfter(rect, rectForPart(KnobSlot), isVertical(), part == DecrementLine);
    if (isVertical()) {
        const double x = rect.left() + 0.5;
        if (!arc) {
            path.moveTo(x, rect.top());
            path.lineTo(x, rect.bottom());
            return path;
        }
        const double length = rect.height();
        const double centerY = after ? rect.bottom() + length / 2.0 : rect.top() - length / 2.0;
        path.moveTo(x, after ? rect.top() : rect.bottom());
        path.lineTo(x, centerY);
        // Starts at the circle's left, where the side line ends, so the sweep has the opposite
        // sign to the one in buttonPathForPart(), which starts at the right.
        path.arcTo(circle({rect.center().x(), centerY}, radius), 180, after ? -180 : 180);
    } else {
        const double y = rect.top() + 0.5;
        if (!arc) {
            path.moveTo(rect.left(), y);
            path.lineTo(rect.right(), y);
            return path;
        }
        const double length = rect.width();
        const double centerX = after ? rect.right() + length / 2.0 : rect.left() - length / 2.0;
        path.moveTo(after ? rect.left() : rect.right(), y);
        path.lineTo(centerX, y);
        path.arcTo(circle({centerX, rect.center().y()}, radius), 90, after ? 180 : -180);
    }
    return path;
}

QPainterPath QViTunesScroller::arrowPathForPart(ScrollerPart part) const
{
    QPainterPath path;
    const QRectF rect = rectForPart(part);
    if (rect.isEmpty() || (part != DecrementLine && part != IncrementLine))
        return path;
    const QPointF center = rect.center();
    // Down or right for the increment button, up or left for the decrement button.
    const double direction = part == IncrementLine ? 1.0 : -1.0;
    const double halfBase = ArrowBaseWidth / 2.0;
    if (isVertical()) {
        // y grows downward, so direction 1 puts the tip below the centre and the base above it; -1
        // swaps them.
        path.moveTo(center.x(), center.y() + direction * ArrowTipOffset);
        path.lineTo(center.x() + halfBase, center.y() - direction * ArrowBaseOffset);
        path.lineTo(center.x() - halfBase, center.y() - direction * ArrowBaseOffset);
    } else {
        path.moveTo(center.x() + direction * ArrowTipOffset, center.y());
        path.lineTo(center.x() - direction * ArrowBaseOffset, center.y() + halfBase);
        path.lineTo(center.x() - direction * ArrowBaseOffset, center.y() - halfBase);
    }
    path.closeSubpath();
    return path;
}

// Measured from the widget's own origin and size, not from a part's rectangle, so it does not
// depend on the style's layout. The arc curves back toward the origin and cuts a hollow for the
// slot's round end.
QPainterPath QViTunesScroller::topSectionPath() const
{
    QPainterPath path;
    const double radius = breadth() / 2.0;
    if (isVertical()) {
        const double w = width();
        path.moveTo(0, 0);
        path.lineTo(w, 0);
        path.lineTo(w, TopSectionArcCenter);
        path.arcTo(circle({w / 2.0, TopSectionArcCenter}, radius), 0, 180);
    } else {
        const double h = height();
        path.moveTo(0, 0);
        path.lineTo(TopSectionArcCenter, 0);
        path.arcTo(circle({TopSectionArcCenter, h / 2.0}, radius), 90, 180);
        path.lineTo(0, h);
    }
    path.closeSubpath();
    return path;
}

// An inactive application overrides the highlight. The reference points into a colour this object
// holds, so it must not outlive the scroller.
const QColor &QViTunesScroller::buttonLineColor(bool highlight) const
{
    if (!isActive())
        return *_inactiveLineColor;
    return highlight ? *_highlightLineColor : *_activeLineColor;
}

void QViTunesScroller::fillPathWithGradient(QPainter &painter, const QPainterPath &path, const Gradient &gradient) const
{
    if (!gradient || path.isEmpty())
        return;
    // The gradient spans the path's own bounds, so the same stops stretch over a button, an arrow
    // or the cap. With any angle other than 0, a path from y 0 to 22.5 has its first colour at
    // 22.5 and its last at 0.
    const QRectF bounds = path.boundingRect();
    // Angle 0 runs left to right; 90 runs from the bottom up, as the angle is measured upward.
    QLinearGradient fill = fillAngle() == 0.0
                               ? QLinearGradient(bounds.left(), bounds.center().y(), bounds.right(), bounds.center().y())
                               : QLinearGradient(bounds.center().x(), bounds.bottom(), bounds.center().x(), bounds.top());
    fill.setStops(*gradient);
    painter.fillPath(path, fill);
}

void QViTunesScroller::drawButtonForPart(QPainter &painter, ScrollerPart part, bool highlight) const
{
    const QPainterPath button = buttonPathForPart(part);
    if (button.isEmpty())
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    // The highlight is tested first, so a pressed button keeps its pressed fill even while the
    // application is inactive.
    const Gradient &fill = highlight ? _highlightButtonGradient : isActive() ? _activeButtonGradient : _inactiveButtonGradient;
    fillPathWithGradient(painter, button, fill);
    painter.setPen(QPen(buttonLineColor(highlight), 1.0));
    // Without this, drawPath() would also fill the open line path with whatever brush the caller
    // had set.
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(buttonLinePathForPart(part));
    // Comes last, so that the arrow lies on top of the button's fill.
    fillPathWithGradient(painter, arrowPathForPart(part), isActive() ? _activeArrowGradient : _inactiveArrowGradient);
    painter.restore();
}

void QViTunesScroller::drawIncrementButtonWithHighight(QPainter &painter, bool highlight) const
{
    drawButtonForPart(painter, IncrementLine, highlight);
}

void QViTunesScroller::drawDecrementButtonWithHighlight(QPainter &painter, bool highlight) const
{
    drawButtonForPart(painter, DecrementLine, highlight);
}

void QViTunesScroller::drawTopSection(QPainter &painter) const
{
    const QPainterPath cap = topSectionPath();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    fillPathWithGradient(painter, cap, isActive() ? _activeButtonGradient : _inactiveButtonGradient);
    painter.setPen(QPen(*_activeLineColor, 1.0));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(cap);
    painter.restore();
}

// Draws the line along the increment button's edge nearest the origin: its top in a vertical bar,
// its left side in a horizontal one.
void QViTunesScroller::drawButtonSeparatorWithHighlight(QPainter &painter, bool highlight) const
{
    const QRectF increment = rectForPart(IncrementLine);
    if (increment.isEmpty())
        return;
    QPainterPath line;
    if (isVertical()) {
        // The half unit centres the line on the first pixel row: for a top of 185 it runs at 185.5
        // and covers 185 to 186.
        line.moveTo(increment.left(), increment.top() + 0.5);
        line.lineTo(increment.right(), increment.top() + 0.5);
    } else {
        line.moveTo(increment.left() + 0.5, increment.top());
        line.lineTo(increment.left() + 0.5, increment.bottom());
    }
    painter.save();
    painter.setPen(QPen(buttonLineColor(highlight), 1.0));
    painter.drawPath(line);
    painter.restore();
}
