/*
 * Defers blocks until a widget reaches a window, and walks, sorts and measures child widgets. A
 * waiting block is stored on the widget, and an event filter runs the stored blocks once a parent
 * change or a show has given the widget a window. The before-layout and before-display calls chain
 * two waits, first for the window and then for that window's pass. The walks and the sort all rest
 * on subviews(), so child windows such as dialogs are left out of them.
 */
#include "View+HVKitViewCommon.h"

#include "HVAssociatedBlocks.h"
#include "HVDebug.h"
#include "Window+HVKitDelayedPerforming.h"

#include "Platform/AppKit/ViewController.h"

#include <QEvent>
#include <QLayout>
#include <QPointer>

namespace HVKitViewCommon {

namespace {

constexpr const char *FilterKey = "HVKitViewCommonFilter";

// Stands in for the platform's "view did move to window" notice: a widget reaches a window
// when it gets a parent or is shown. Installed on a widget the first time a block waits for it.
class MoveToWindowFilter : public QObject
{
public:
    explicit MoveToWindowFilter(QWidget *view)
        : QObject(view)
    {
        // The filter is also the view's child, so it lives exactly as long as the view needs it.
        view->installEventFilter(this);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // A parent change also arrives when the view loses its parent; viewDidMoveToWindow() tests
        // for a window again, so the blocks then stay pending.
        if ((event->type() == QEvent::ParentChange || event->type() == QEvent::Show) && watched->isWidgetType())
            viewDidMoveToWindow(static_cast<QWidget *>(watched));
        return false;
    }
};

bool walk(const QWidget *view, const EnumerationBlock &block)
{
    // This list is a copy, so the block may add or restack siblings during the walk, but it must
    // not delete views that are still to be visited.
    const QList<QWidget *> children = subviews(view);
    for (QWidget *subview : children) {
        bool stop = false;
        bool descend = true;
        block(subview, &stop, &descend);
        // Stopping ends the whole walk, not just this level: the true answer is passed up through
        // every caller.
        if (stop)
            return true;
        if (descend && walk(subview, block))
            return true;
    }
    return false;
}

} // namespace

void viewDidMoveToWindow(QWidget *view)
{
    if (!view || !platform::ViewController::viewHasWindow(view))
        return;
    HVAssociatedBlocks::run(view, DidMoveToWindowBlocksKey);
}

void performDidMoveToWindowUsingBlock(QWidget *view, Block block)
{
    if (!block) {
        HVDebugBreak(QStringLiteral("#ensure failed for %1 != nil").arg(QStringLiteral("block")));
        return;
    }
    if (!view)
        return;
    if (platform::ViewController::viewHasWindow(view)) {
        block();
        return;
    }
    // The property remembers the filter, so a view gets a single one however many blocks wait on
    // it.
    if (!view->property(FilterKey).value<QObject *>())
        view->setProperty(FilterKey, QVariant::fromValue<QObject *>(new MoveToWindowFilter(view)));
    HVAssociatedBlocks::append(view, DidMoveToWindowBlocksKey, std::move(block));
}

void performBeforeLayoutUsingBlock(QWidget *view, Block block)
{
    if (!view)
        return;
    // The view may be deleted before the block's turn comes; the guarded pointer is null then. The
    // window is looked up inside the lambda because the view may have none yet. Moving the block
    // on empties the lambda's copy, so the lambda is good for one run.
    QPointer<QWidget> target(view);
    performDidMoveToWindowUsingBlock(view, [target, block = std::move(block)]() mutable {
        if (target)
            HVKitDelayedPerforming::performBeforeLayoutUsingBlock(target->window(), std::move(block));
    });
}

void performBeforeDisplayUsingBlock(QWidget *view, Block block)
{
    if (!view)
        return;
    QPointer<QWidget> target(view);
    performDidMoveToWindowUsingBlock(view, [target, block = std::move(block)]() mutable {
        if (target)
            HVKitDelayedPerforming::performBeforeDisplayUsingBlock(target->window(), std::move(block));
    });
}

QList<QWidget *> subviews(const QWidget *view)
{
    QList<QWidget *> result;
    if (!view)
        return result;
    for (QObject *child : view->children()) {
        // A dialog with this view as its parent is among the children, but it is a window of its
        // own and no subview.
        if (child->isWidgetType() && !static_cast<QWidget *>(child)->isWindow())
            result.append(static_cast<QWidget *>(child));
    }
    return result;
}

bool recursiveEnumerateSubViewsUsingBlock(const QWidget *view, const EnumerationBlock &block)
{
    if (!block)
        return false;
    return walk(view, block);
}

bool enumerateSubViewsUsingBlock(const QWidget *view, const EnumerationBlock &block)
{
    return recursiveEnumerateSubViewsUsingBlock(view, block);
}

int compareBasedOnArray(QWidget *first, QWidget *second, void *context)
{
    const auto *comparator = static_cast<const Comparator *>(context);
    return (*comparator)(first, second);
}

void sortSubviewsUsingComparator(QWidget *view, const Comparator &comparator)
{
    if (!view || !comparator)
        return;
    QList<QWidget *> sorted = subviews(view);
    void *context = const_cast<Comparator *>(&comparator);
    // Children A, B, C with ranks 2, 1, 2 sort to B, A, C, as the stable sort keeps A before C.
    // Raising them in that order leaves C on top.
    std::stable_sort(sorted.begin(), sorted.end(), [context](QWidget *first, QWidget *second) {
        return compareBasedOnArray(first, second, context) < 0;
    });
    // Raising each in turn leaves them stacked in the sorted order.
    for (QWidget *subview : sorted)
        subview->raise();
}

void setNeedsLayout(QWidget *view)
{
    if (!view)
        return;
    // This tells the parent's layout that the view's size hint may have changed; the view's own
    // layout is invalidated separately.
    view->updateGeometry();
    if (QLayout *layout = view->layout())
        layout->invalidate();
}

QSizeF alignmentBoundsSize(const QWidget *view, const QMargins &insets)
{
    if (!view)
        return {};
    const QSize size = view->sizeHint();
    // A hint of 80 by 20 with insets of 3 left, 3 right, 1 top and 2 bottom gives 86 by 23.
    return QSizeF(size.width() + insets.left() + insets.right(), size.height() + insets.top() + insets.bottom());
}

CGRect alignmentBounds(const QWidget *view, const QMargins &insets, bool flipped)
{
    if (!view)
        return CGRectVoid;
    const CGRect bounds{{0, 0}, {double(view->width()), double(view->height())}};
    // The insets go in as left, right, top, bottom, which is not the order QMargins itself uses
    // (left, top, right, bottom).
    return CGRectGetInsetRect(flipped, insets.left(), insets.right(), insets.top(), insets.bottom(), bounds);
}

} // namespace HVKitViewCommon
