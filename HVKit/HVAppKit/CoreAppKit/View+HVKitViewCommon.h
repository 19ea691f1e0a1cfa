#pragma once

#include "HVGeometry.h"

#include <QMargins>
#include <QSizeF>
#include <QWidget>

#include <functional>

// Walks of a widget's descendants, blocks deferred until a widget reaches a window or until its
// window's next layout pass, and alignment bounds.
//
// A widget "has a window" as platform::ViewController::viewHasWindow() says: it lies inside
// another widget, or is a window of its own that is shown. A widget's deferred blocks run once,
// in the order they were added, when it gets a parent or is shown.
namespace HVKitViewCommon {

using Block = std::function<void()>;
// Called with a descendant, its stop flag and its descend flag.
using EnumerationBlock = std::function<void(QWidget *view, bool *stop, bool *descend)>;

inline constexpr const char *DidMoveToWindowBlocksKey = "didMoveToWindowBlocks";

// Runs the block at once when the view has a window, else when it reaches one.
void performDidMoveToWindowUsingBlock(QWidget *view, Block block);
// Hands the block to the view's window (HVKitDelayedPerforming) as soon as the view has one.
void performBeforeLayoutUsingBlock(QWidget *view, Block block);
void performBeforeDisplayUsingBlock(QWidget *view, Block block);
// Runs the view's pending "moved to window" blocks when it has a window now. The kit's event
// filter calls it; a widget that learns of a move some other way may call it too.
void viewDidMoveToWindow(QWidget *view);

// The widget's child widgets in their stacking order (the platform's subviews).
QList<QWidget *> subviews(const QWidget *view);

// Depth-first walk of all descendants, a subview before its own subviews; answers true when
// the block stopped it. A block that clears the descend flag skips that subview's subviews
// only: the flag is set again for each subview.
bool recursiveEnumerateSubViewsUsingBlock(const QWidget *view, const EnumerationBlock &block);
bool enumerateSubViewsUsingBlock(const QWidget *view, const EnumerationBlock &block);

// Calls the block for every descendant of the class (or a subclass), in the walk's order.
template<typename T>
void iterateAllSubViewsOfClass(const QWidget *view, const std::function<void(T *)> &block)
{
    recursiveEnumerateSubViewsUsingBlock(view, [&](QWidget *subview, bool *, bool *) {
        if (auto *typed = qobject_cast<T *>(subview))
            block(typed);
    });
}

// The first descendant of the class in pre-order; the view itself is not tested.
template<typename T>
T *anySubviewOfClass(const QWidget *view)
{
    T *found = nullptr;
    recursiveEnumerateSubViewsUsingBlock(view, [&](QWidget *subview, bool *stop, bool *) {
        if (auto *typed = qobject_cast<T *>(subview)) {
            found = typed;
            *stop = true;
        }
    });
    return found;
}

// Orders two views as the platform's comparison results do: negative when the first goes
// before the second, 0 when they are the same, positive when it goes after.
using Comparator = std::function<int(QWidget *first, QWidget *second)>;

// The sort function of sortSubviewsUsingComparator: asks the comparator the context points to
// about the two views and answers its result.
int compareBasedOnArray(QWidget *first, QWidget *second, void *context);

// Reorders the child widgets (their stacking order) by the comparator; views the comparator
// finds the same keep their order.
void sortSubviewsUsingComparator(QWidget *view, const Comparator &comparator);

// Asks for a layout pass of the view.
void setNeedsLayout(QWidget *view);

// The intrinsic size (size hint) enlarged by the alignment insets: width plus left and right,
// height plus top and bottom.
QSizeF alignmentBoundsSize(const QWidget *view, const QMargins &alignmentRectInsets);
// The bounds inset by the alignment insets, in the view's y-up space unless it is flipped: the
// top inset comes off the smaller y of a flipped view and the larger y otherwise. The void
// rectangle when the bounds are narrower or lower than the insets together.
CGRect alignmentBounds(const QWidget *view, const QMargins &alignmentRectInsets, bool flipped);

} // namespace HVKitViewCommon
