#pragma once

#include "CGGeometry.h"
#include "HVDisposableObject.h"

#include "Platform/AppKit/LayoutConstraint.h"

#include <QList>

class QWidget;

// A small frame-based layout toolkit: rectangle functions that split, pad and align rectangles,
// a function that inserts a view into a parent with constraints, and HVViewLayout, which places
// a list of subviews in a vertical stack, a wrapping row or a grid of columns, or one view
// horizontally at a point.
//
// Edges are the platform's rectangle-edge values: 0 minimum x, 1 minimum y, 2 maximum x,
// 3 maximum y.

// Implemented by subviews that bring their own content up to date before they are placed.
class HVViewLayoutView
{
public:
    virtual ~HVViewLayoutView() = default;
    virtual void updateLayout() = 0;
};

// The rect inset by `inset` on every side, divided from its minimum-x edge at the inset width
// times the fraction (rounded to a whole number): the left part and the rest.
void HVViewLayoutGetColumRectsAtFraction(CGRect *leftContentRect, CGRect *rightContentRect, double fraction,
                                         double inset, CGRect rect);
// The platform's rectangle division: a slice of `amount` (kept within the rect's extent) from
// the edge, and what remains.
void HVViewLayoutGetDividedRectFromEdge(CGRect *slice, CGRect *remainder, int edge, double amount, CGRect rect);
// The rect with `padding` taken off the edge; other edges than 0...3 leave it unchanged.
CGRect HVViewLayoutGetPaddedRectFromEdge(int edge, double padding, CGRect rect);
// The rect cut to the bounds' size and placed against the edge of the bounds.
CGRect HVViewLayoutGetAlignedRect(int edge, CGRect bounds, CGRect rect);

enum : int {
    HVViewLayoutInsertFill = 0,
    HVViewLayoutInsertCentered = 1,
};
// Adds the view to the parent, its frame from constraints alone: centred with margins of at
// least half the free space (mode 1), or filling the parent (any other mode). Answers the
// constraints it added.
platform::LayoutConstraintList HVViewLayoutInsertViewIntoView(QWidget *view, QWidget *parentView, int mode);

enum HVViewLayoutFlow : int {
    HVViewLayoutFlowUndefined = 0,
    HVViewLayoutFlowVertical = 1,
    HVViewLayoutFlowHorizontal = 2,
    HVViewLayoutFlowColumns = 3,
};

// Alignments of layoutSubview(): left, right, centred on the point.
enum : int {
    HVViewLayoutAlignmentLeft = 0,
    HVViewLayoutAlignmentRight = 1,
    HVViewLayoutAlignmentCenter = 2,
};

class HVViewLayout : public HVDisposableObject
{
public:
    HVViewLayout();

    // Places the views inside the container by the layout type and answers the size they take,
    // padding included.
    CGSize layoutSubviews(const QList<QWidget *> &views, QWidget *view);
    // Moves the view horizontally: at the left or right padding, or centred on the point and
    // kept inside the padding. Only x changes; answers the new frame.
    CGRect layoutSubview(QWidget *view, QWidget *container, CGPoint proposedPoint, int alignment);
    // The largest width and the largest height among the views' frames, each on its own; with
    // the flag, each view is sized to fit first.
    CGSize maxSizeForColumnedViews(const QList<QWidget *> &views, bool resizeToFit);

    int layoutType() const { return _layoutType; }
    void setLayoutType(int layoutType) { _layoutType = layoutType; }
    qint64 columnCount() const { return _columnCount; }
    void setColumnCount(qint64 columnCount) { _columnCount = columnCount; }
    double padding() const { return _padding; }
    void setPadding(double padding) { _padding = padding; }
    double spacing() const { return _spacing; }
    void setSpacing(double spacing) { _spacing = spacing; }

    // A view's frame in its superview's own space: y-up inside a kit view that is not flipped,
    // y-down (as Qt places widgets) anywhere else.
    static CGRect frameOfView(const QWidget *view);
    static void setFrameOfView(QWidget *view, const CGRect &frame);
    // The height a view needs at a width: its height for that width when it has one, else the
    // height of its size hint.
    static CGSize sizeThatFits(const QWidget *view, CGSize size);
    static void sizeToFit(QWidget *view);

private:
    int _layoutType = HVViewLayoutFlowUndefined;
    qint64 _columnCount = 1;
    double _padding = 0;
    double _spacing = 0;
};
