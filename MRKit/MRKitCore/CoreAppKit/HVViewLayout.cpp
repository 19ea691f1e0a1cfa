/*
 * Computes rectangles by plain arithmetic and moves widgets to them, going through a conversion
 * between Qt's downward y axis and the upward axis of unflipped kit views. The rectangle functions
 * take and return values and touch no widget, while HVViewLayout reads a widget's frame, works out
 * a new one and writes it back through setFrameOfView(). A layout pass keeps its running position
 * in local variables, so the layout object holds nothing but its settings between calls, and the
 * type, padding, spacing and column count must be set before layoutSubviews(). Inserting a view is
 * the one path that uses constraints instead of frames.
 */
#include "HVViewLayout.h"

#include "HVDebug.h"
#include "HVGeometry.h"
#include "UXBaseView.h"

#include <QRect>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace HVViewLayoutFunctions {

// Widgets sit on whole pixels.
QRect pixelRect(double x, double y, double width, double height)
{
    // Origin and size are rounded separately, halves away from zero, so x 10.5 with width 20.4
    // becomes x 11 with width 20. A negative size is raised to 0 first.
    return QRect(int(std::lround(x)), int(std::lround(y)), int(std::lround(std::max(width, 0.0))),
                 int(std::lround(std::max(height, 0.0))));
}

// A y-up superview: a kit view that is not flipped. Every other widget counts y downwards.
const UXBaseView *yUpSuperview(const QWidget *view)
{
    // The cast answers null for a null view, for a view without a parent and for a parent that is
    // no kit view, so all three count as y-down.
    const auto *base = qobject_cast<const UXBaseView *>(view ? view->parentWidget() : nullptr);
    return base && !base->isFlipped() ? base : nullptr;
}

// Builds first = second * 1.0 + constant, or the same with the given relation. A positive margin
// at the right or bottom therefore needs the parent as the first item and the view as the second.
platform::LayoutConstraintRef constraint(QWidget *first, platform::LayoutAttribute firstAttribute,
                                         platform::LayoutRelation relation, QWidget *second,
                                         platform::LayoutAttribute secondAttribute, double constant)
{
    return platform::LayoutConstraint::constraintWithItem(first, firstAttribute, relation, second, secondAttribute,
                                                          1.0, constant);
}

} // namespace HVViewLayoutFunctions

using namespace HVViewLayoutFunctions;

void HVViewLayoutGetColumRectsAtFraction(CGRect *leftContentRect, CGRect *rightContentRect, double fraction,
                                         double inset, CGRect rect)
{
    HVEnsureNotNil(leftContentRect);
    HVEnsureNotNil(rightContentRect);
    const CGRect inner = CGRectInset(rect, inset, inset);
    // A whole-number split keeps the dividing line off fractions when the inset rect starts on a
    // whole number. For a rect {0, 0, 100, 40} with inset 10 and fraction 0.5, the inner width is
    // 80, the left part is {10, 10, 40, 20} and the rest is {50, 10, 40, 20}.
    const double amount = std::round(inner.size.width * fraction);
    CGRect slice;
    CGRect remainder;
    HVViewLayoutGetDividedRectFromEdge(&slice, &remainder, 0, amount, inner);
    // Each output is written only if its pointer is set, so one half can still be delivered
    // without the other.
    if (leftContentRect)
        *leftContentRect = slice;
    if (rightContentRect)
        *rightContentRect = remainder;
}

void HVViewLayoutGetDividedRectFromEdge(CGRect *slice, CGRect *remainder, int edge, double amount, CGRect rect)
{
    HVEnsureNotNil(slice);
    HVEnsureNotNil(remainder);
    // The results are built in locals and copied out at the end, so the branches need not care
    // which output pointers are null.
    CGRect sliceRect = CGRectZero;
    CGRect remainderRect = CGRectZero;
    if (CGRectIsNull(rect)) {
        sliceRect = remainderRect = CGRectNull;
    } else {
        // Standardising makes width and height non-negative, which the clamps below need:
        // std::clamp requires its lower bound not to exceed its upper one.
        const CGRect r = CGRectStandardize(rect);
        const double x = r.origin.x;
        const double y = r.origin.y;
        const double w = r.size.width;
        const double h = r.size.height;
        switch (edge) {
        case 0: {
            const double a = std::clamp(amount, 0.0, w);
            sliceRect = {{x, y}, {a, h}};
            remainderRect = {{x + a, y}, {w - a, h}};
            break;
        }
        case 1: {
            const double a = std::clamp(amount, 0.0, h);
            sliceRect = {{x, y}, {w, a}};
            remainderRect = {{x, y + a}, {w, h - a}};
            break;
        }
        // The slice lies against the far edge and the remainder keeps the origin. With amount 30
        // and a rect {0, 0, 100, 50}, the slice is {70, 0, 30, 50} and the remainder {0, 0, 70,
        // 50}; an amount of 150 gives the whole rect as slice and a remainder of width 0.
        case 2: {
            const double a = std::clamp(amount, 0.0, w);
            sliceRect = {{x + w - a, y}, {a, h}};
            remainderRect = {{x, y}, {w - a, h}};
            break;
        }
        case 3: {
            const double a = std::clamp(amount, 0.0, h);
            sliceRect = {{x, y + h - a}, {w, a}};
            remainderRect = {{x, y}, {w, h - a}};
            break;
        }
        // An unknown edge takes nothing off: the slice is zero and the remainder is the whole
        // standardised rect.
        default:
            HVDebugBreak(QStringLiteral("NOT YET IMPLEMENTED"));
            sliceRect = CGRectZero;
            remainderRect = r;
            break;
        }
    }
    if (slice)
        *slice = sliceRect;
    if (remainder)
        *remainder = remainderRect;
}

CGRect HVViewLayoutGetPaddedRectFromEdge(int edge, double padding, CGRect rect)
{
    // Padding a minimum edge moves the origin and shrinks the size by the same amount, so the
    // opposite edge stays put; padding a maximum edge only shrinks the size. The size isn't
    // clamped, so the padding must stay within the rect's extent for it to remain non-negative.
    switch (edge) {
    case 0:
        rect.origin.x += padding;
        rect.size.width -= padding;
        break;
    case 2:
        rect.size.width -= padding;
        break;
    case 1:
        rect.origin.y += padding;
        rect.size.height -= padding;
        break;
    case 3:
        rect.size.height -= padding;
        break;
    default:
        HVDebugBreak(QStringLiteral("NOT YET IMPLEMENTED"));
        break;
    }
    return rect;
}

CGRect HVViewLayoutGetAlignedRect(int edge, CGRect bounds, CGRect rect)
{
    // The size is cut before the origin is worked out, because the maximum edges subtract it. With
    // bounds {0, 0, 100, 100} and a rect of 30 by 20, edge 2 gives x 70 and edge 3 gives y 80. On
    // the other axis the rect goes to the bounds' origin; for an unknown edge its own origin
    // stays.
    rect.size.width = std::min(rect.size.width, bounds.size.width);
    rect.size.height = std::min(rect.size.height, bounds.size.height);
    switch (edge) {
    case 0:
        rect.origin.x = CGRectGetMinX(bounds);
        rect.origin.y = bounds.origin.y;
        HVDebugBreak(QStringLiteral("NOT YET VALIDATED"));
        break;
    case 1:
        rect.origin.x = bounds.origin.x;
        rect.origin.y = CGRectGetMinY(bounds);
        break;
    case 2:
        rect.origin.x = std::max(CGRectGetMaxX(bounds) - rect.size.width, CGRectGetMinX(bounds));
        rect.origin.y = bounds.origin.y;
        break;
    case 3:
        rect.origin.x = bounds.origin.x;
        rect.origin.y = std::max(CGRectGetMaxY(bounds) - rect.size.height, CGRectGetMinY(bounds));
        break;
    default:
        HVDebugBreak(QStringLiteral("NOT YET IMPLEMENTED"));
        break;
    }
    return rect;
}

platform::LayoutConstraintList HVViewLayoutInsertViewIntoView(QWidget *view, QWidget *parentView, int mode)
{
    using platform::LayoutAttribute;
    using platform::LayoutRelation;

    // Both checks run before the test, so a call with two null arguments has both of them checked
    // rather than stopping at the first.
    const bool haveView = HVEnsure(view);
    const bool haveParent = HVEnsure(parentView);
    if (!haveView || !haveParent)
        return {};

    platform::setTranslatesAutoresizingMaskIntoConstraints(view, false);
    // Qt hides a widget when its parent changes, so it has to be shown again. A view already in
    // this parent keeps its visibility.
    if (view->parentWidget() != parentView) {
        view->setParent(parentView);
        view->show();
    }

    platform::LayoutConstraintList constraints;
    // Half the free space is measured once, from the sizes at the time of the call: a parent 300
    // wide and a view 100 wide give a margin of 100. A view larger than its parent gets margin 0
    // instead of a negative one. Later resizing doesn't change these constants.
    if (mode == HVViewLayoutInsertCentered) {
        // The margins go through single precision, as the metrics of the format always did.
        const double hm = double(float(std::max(parentView->width() - view->width(), 0) * 0.5));
        const double vm = double(float(std::max(parentView->height() - view->height(), 0) * 0.5));
        constraints.push_back(constraint(view, LayoutAttribute::CenterX, LayoutRelation::Equal, parentView,
                                         LayoutAttribute::CenterX, 0));
        constraints.push_back(constraint(view, LayoutAttribute::CenterY, LayoutRelation::Equal, parentView,
                                         LayoutAttribute::CenterY, 0));
        // "|-(>=hm)-[view]-(>=hm)-|" and "V:|-(>=vm)-[view]-(>=vm)-|"
        constraints.push_back(constraint(view, LayoutAttribute::Left, LayoutRelation::GreaterThanOrEqual,
                                         parentView, LayoutAttribute::Left, hm));
        constraints.push_back(constraint(parentView, LayoutAttribute::Right, LayoutRelation::GreaterThanOrEqual,
                                         view, LayoutAttribute::Right, hm));
        constraints.push_back(constraint(view, LayoutAttribute::Top, LayoutRelation::GreaterThanOrEqual, parentView,
                                         LayoutAttribute::Top, vm));
        constraints.push_back(constraint(parentView, LayoutAttribute::Bottom, LayoutRelation::GreaterThanOrEqual,
                                         view, LayoutAttribute::Bottom, vm));
    } else {
        // "|-(hm)-[view]-(hm)-|" and "V:|-(vm)-[view]-(vm)-|" with hm = vm = 0
        constraints.push_back(constraint(view, LayoutAttribute::Left, LayoutRelation::Equal, parentView,
                                         LayoutAttribute::Left, 0));
        constraints.push_back(constraint(parentView, LayoutAttribute::Right, LayoutRelation::Equal, view,
                                         LayoutAttribute::Right, 0));
        constraints.push_back(constraint(view, LayoutAttribute::Top, LayoutRelation::Equal, parentView,
                                         LayoutAttribute::Top, 0));
        constraints.push_back(constraint(parentView, LayoutAttribute::Bottom, LayoutRelation::Equal, view,
                                         LayoutAttribute::Bottom, 0));
    }
    platform::LayoutConstraint::activateConstraints(constraints);
    return constraints;
}

HVViewLayout::HVViewLayout() = default;

CGRect HVViewLayout::frameOfView(const QWidget *view)
{
    if (!view)
        return CGRectZero;
    const QRect geometry = view->geometry();
    double y = geometry.y();
    // Mirrors the widget's bottom edge into the y-up space: in a superview 200 high, a widget at y
    // 30 with height 50 has its frame at y 120.
    if (const UXBaseView *superview = yUpSuperview(view))
        y = superview->height() - geometry.y() - geometry.height();
    return {{double(geometry.x()), y}, {double(geometry.width()), double(geometry.height())}};
}

void HVViewLayout::setFrameOfView(QWidget *view, const CGRect &frame)
{
    if (!view)
        return;
    double y = frame.origin.y;
    // The inverse of frameOfView(): y 120 with height 50 in a superview 200 high goes back to
    // widget y 30. The result depends on the superview's current height, so the superview should
    // have its final size first.
    if (const UXBaseView *superview = yUpSuperview(view))
        y = superview->height() - frame.origin.y - frame.size.height;
    view->setGeometry(pixelRect(frame.origin.x, y, frame.size.width, frame.size.height));
}

CGSize HVViewLayout::sizeThatFits(const QWidget *view, CGSize size)
{
    if (!view)
        return CGSizeZero;
    // A width of 0 or less means the width is free, and the size hint supplies it below. The
    // height passed in is never read.
    if (size.width > 0 && view->hasHeightForWidth())
        return {size.width, double(std::max(view->heightForWidth(int(std::lround(size.width))), 0))};
    // Qt answers an invalid hint of -1 by -1 for a widget with no preferred size; expanding it to
    // 0 by 0 keeps negative sizes out of the layout.
    const QSize hint = view->sizeHint().expandedTo(QSize(0, 0));
    const double width = size.width > 0 ? size.width : hint.width();
    if (view->hasHeightForWidth())
        return {width, double(std::max(view->heightForWidth(int(std::lround(width))), 0))};
    return {width, double(hint.height())};
}

void HVViewLayout::sizeToFit(QWidget *view)
{
    if (view)
        view->resize(view->sizeHint().expandedTo(QSize(0, 0)));
}

// Walks the list once, giving each view a position from x and y and then advancing them by the
// size the widget took. Coordinates are converted by each subview's own superview, so the views
// are expected to be children of the container already. In a y-up superview a growing y moves
// views upwards from the bottom edge.
CGSize HVViewLayout::layoutSubviews(const QList<QWidget *> &views, QWidget *view)
{
    if (!HVEnsureNotNil(view))
        return CGSizeZero;
    HVEnsureNotEqualInts(_layoutType, HVViewLayoutFlowUndefined);

    const double available = view->width() - 2 * _padding;
    // A column count below one would divide by zero; one column is the least there is.
    const qint64 columns = std::max<qint64>(_columnCount, 1);
    // Rounded up to whole pixels: a container 320 wide with padding 10 has 300 available, which
    // gives 100 for three columns and 43 for seven.
    const double columnWidth = std::ceil(available / double(columns));
    double x = _padding;
    double y = _padding;
    double rowHeight = 0;
    double widestX = 0;
    qint64 cellCount = 0;

    for (QWidget *subview : views) {
        if (!subview)
            continue;
        // This must come before the frame is read, since the view may change its own size while
        // updating its content.
        if (auto *layoutView = dynamic_cast<HVViewLayoutView *>(subview))
            layoutView->updateLayout();

        const CGRect current = frameOfView(subview);
        CGRect frame = CGRectZero;
        switch (_layoutType) {
        case HVViewLayoutFlowVertical:
            frame = {{x, y}, current.size};
            break;
        case HVViewLayoutFlowHorizontal:
            // The first test keeps a view that opens a row from wrapping, so one that is too wide
            // stays there instead of leaving an empty row behind.
            if (x > _padding && x + current.size.width > available) {
                x = _padding;
                y = y + rowHeight + _spacing;
                rowHeight = 0;
            }
            frame = {{x, y}, current.size};
            break;
        case HVViewLayoutFlowColumns: {
            // The counter covers placed views only, so null entries leave no gap in the grid. With
            // three columns, cells 0, 3 and 6 each start a row.
            if (cellCount % columns == 0) {
                x = _padding;
                y = y + rowHeight + _spacing;
            }
            const CGSize fitted = sizeThatFits(subview, {columnWidth, 0});
            rowHeight = fitted.height;
            frame = {{x, y}, {columnWidth, fitted.height}};
            break;
        }
        default:
            frame = CGRectZero;
            break;
        }
        setFrameOfView(subview, frame);

        // The size the widget took (whole pixels); it does not depend on the superview's axis.
        const CGSize placed{double(subview->width()), double(subview->height())};
        switch (_layoutType) {
        case HVViewLayoutFlowVertical:
            y = y + placed.height + _spacing;
            break;
        case HVViewLayoutFlowHorizontal:
            x = x + placed.width + _spacing;
            break;
        case HVViewLayoutFlowColumns:
            x = x + placed.width + _spacing;
            ++cellCount;
            break;
        default:
            break;
        }
        rowHeight = std::max(rowHeight, placed.height);
        // Since x returns to the padding at each new row, the furthest x has to be remembered
        // apart from it.
        widestX = std::max(widestX, x);
    }
    return {widestX + _padding, y + rowHeight + _padding};
}

CGRect HVViewLayout::layoutSubview(QWidget *view, QWidget *container, CGPoint proposedPoint, int alignment)
{
    if (proposedPoint == CGPointNotFound)
        hvdebug::fail(HV_CHECK_SITE(false), "#ensure failed for !(__CGPointEqualToPoint(proposedPoint, CGPointNotFound))");
    if (!view)
        return CGRectZero;
    CGRect frame = frameOfView(view);
    const double w = frame.size.width;
    const double W = container ? container->width() : 0;
    double x = 0;
    switch (alignment) {
    case HVViewLayoutAlignmentCenter:
        // The right-hand limit is applied last and wins if the view doesn't fit. In a container
        // 200 wide with padding 10, a view 50 wide centred on 190 would start at 165 and is held
        // at 140; centred on 20 it would start at -5 and is held at 10.
        x = std::min(std::max(proposedPoint.x - 0.5 * w, _padding), W - _padding - w);
        break;
    case HVViewLayoutAlignmentRight:
        x = W - _padding - w;
        break;
    case HVViewLayoutAlignmentLeft:
        x = _padding;
        break;
    default:
        x = 0;
        break;
    }
    frame.origin.x = x;
    setFrameOfView(view, frame);
    // This is the frame as requested, so x may carry a fraction that the widget itself has rounded
    // away.
    return frame;
}

CGSize HVViewLayout::maxSizeForColumnedViews(const QList<QWidget *> &views, bool resizeToFit)
{
    CGSize size = CGSizeZero;
    for (QWidget *view : views) {
        if (!view)
            continue;
        // Resizing changes the widgets themselves, and it comes first so that the frames measured
        // below are the fitted ones. Views of 80 by 20 and 40 by 60 give 80 by 60; an empty list
        // gives zero.
        if (resizeToFit)
            sizeToFit(view);
        const CGSize own = frameOfView(view).size;
        size.width = std::max(size.width, own.width);
        size.height = std::max(size.height, own.height);
    }
    return size;
}
