/*
 * Collapses and expands the panes of a QSplitter, at once or by sliding the divider, and keeps
 * each item's collapsed flag in step with what the splitter shows. A change asked of an item goes
 * to its controller, which first stops any running slide, then moves the splitter and last records
 * the flag through noteCollapsed(). Drags take the other way round: the splitter has already
 * moved, and splitterDidMove() derives the flags from its sizes. One CollapseAnimation at most
 * exists at a time, owned by the controller.
 */
#include "SplitViewController.h"

#include "Platform/AppKit/Animation.h"
#include "Platform/Foundation/ClassRegistration.h"

#include <QMetaObject>

#include <algorithm>
#include <cmath>

namespace platform {

namespace SplitViewControllerRegistration {

// Writing the key goes through the one-argument setCollapsed(), so it moves the splitter as a
// direct call does. The lambda picks that overload.
const auto itemRegistration =
    ClassRegistration<SplitViewItem>(QStringLiteral("NSSplitViewItem"))
        .property(QStringLiteral("collapsed"), &SplitViewItem::isCollapsed,
                  [](SplitViewItem &item, bool collapsed) { item.setCollapsed(collapsed); })
        // The item announces its own changes, also those the user makes by dragging.
        .manualNotification({QStringLiteral("collapsed")});

} // namespace SplitViewControllerRegistration

std::shared_ptr<SplitViewItem> SplitViewItem::splitViewItemWithView(QWidget *view)
{
    return std::make_shared<SplitViewItem>(view);
}

SplitViewItem::SplitViewItem(QWidget *view)
    : _view(view)
{
}

SplitViewItem::~SplitViewItem() = default;

void SplitViewItem::setCollapsed(bool collapsed)
{
    // Stopping comes before the comparison because it can change _collapsed. While a pane is
    // growing the flag is still true; the stop sets it to false, so a call with true then
    // collapses the pane instead of returning early as if nothing had changed.
    if (_controller)
        _controller->stopCollapseAnimation();
    if (collapsed == _collapsed)
        return;
    if (_controller)
        _controller->setItemCollapsed(this, collapsed);
    else
        noteCollapsed(collapsed);
}

void SplitViewItem::setCollapsed(bool collapsed, bool animated)
{
    if (!animated || !_controller) {
        setCollapsed(collapsed);
        return;
    }
    _controller->stopCollapseAnimation();
    if (collapsed != _collapsed)
        _controller->animateItemCollapsed(this, collapsed);
}

// One pane sliding in or out: the splitter's sizes move from where they were to where the
// change leaves them, and the change itself is made when they have arrived.
struct SplitViewController::CollapseAnimation final : AnimationDelegate
{
    static constexpr double Duration = 0.2;
    static constexpr int Steps = 12;

    CollapseAnimation(SplitViewController *controller, SplitViewItem *item, bool collapsed, QList<int> from,
                      QList<int> to)
        : controller(controller)
        , item(item)
        , collapsed(collapsed)
        , from(std::move(from))
        , to(std::move(to))
        , animation(Duration, Animation::EaseInOut)
    {
        animation.setProgressMarks(Animation::evenlySpacedProgressMarks(Steps));
        animation.setDelegate(this);
    }

    void animationDidReachProgressMark(Animation &, float progress) override
    {
        if (!controller->_splitter)
            return;
        QList<int> sizes = from;
        // Each size moves in a straight line between its two ends. At progress 0.25, a pane going
        // from 200 to 0 is at 150 and its neighbour going from 400 to 600 is at 450, so the sum
        // stays 600.
        for (int i = 0; i < sizes.size() && i < to.size(); ++i)
            sizes[i] = int(std::lround(from[i] + (to[i] - from[i]) * double(progress)));
        controller->_splitter->setSizes(sizes);
    }
    // Posted: the animation is deleted with this record, which must not happen inside its call.
    void animationDidEnd(Animation &) override
    {
        QMetaObject::invokeMethod(
            controller,
            [weakController = QPointer<SplitViewController>(controller)] {
                if (weakController)
                    weakController->finishCollapseAnimation();
            },
            Qt::QueuedConnection);
    }

    // Plain pointers suffice: the controller owns this record, and removeSplitViewItem() stops an
    // item's animation before letting the item go.
    SplitViewController *controller;
    SplitViewItem *item;
    bool collapsed;
    QList<int> from;
    QList<int> to;
    Animation animation;
};


SplitViewController::SplitViewController(QWidget *parent)
    : ViewController(parent)
{
}

SplitViewController::~SplitViewController() = default;

void SplitViewController::loadView()
{
    _splitter = new QSplitter(Qt::Horizontal);
    // setSizes() does not send splitterMoved, so the sizes set here in code, animation steps
    // included, do not come back through splitterDidMove().
    connect(_splitter, &QSplitter::splitterMoved, this, [this] { splitterDidMove(); });
    setView(_splitter);
}

QSplitter *SplitViewController::splitView()
{
    // Called for its effect: it has the view loaded, which creates _splitter.
    view();
    return _splitter;
}

bool SplitViewController::isVertical()
{
    return splitView()->orientation() == Qt::Horizontal;
}

void SplitViewController::setVertical(bool vertical)
{
    splitView()->setOrientation(vertical ? Qt::Horizontal : Qt::Vertical);
}

void SplitViewController::addSplitViewItem(const std::shared_ptr<SplitViewItem> &item)
{
    if (!item || _items.contains(item))
        return;
    _items.append(item);
    item->_controller = this;
    if (item->view())
        splitView()->addWidget(item->view());
    // An item collapsed before any controller held it has no recorded size, so its first expansion
    // falls back to a third of the room.
    if (item->isCollapsed() && item->view())
        item->view()->hide();
}

void SplitViewController::removeSplitViewItem(const std::shared_ptr<SplitViewItem> &item)
{
    if (!item || !_items.contains(item))
        return;
    if (_collapseAnimation && _collapseAnimation->item == item.get())
        stopCollapseAnimation();
    _items.removeOne(item);
    item->_controller = nullptr;
    // Without a parent the view is no longer deleted with the splitter. A view that has meanwhile
    // been placed in another widget is left where it is.
    if (item->view() && item->view()->parentWidget() == _splitter)
        item->view()->setParent(nullptr);
}

void SplitViewController::setItemCollapsed(SplitViewItem *item, bool collapsed)
{
    QSplitter *splitter = splitView();
    const int index = item->view() ? splitter->indexOf(item->view()) : -1;
    // With no view, or a view that is not in this splitter, there is nothing to move and just the
    // flag changes.
    if (index < 0) {
        item->noteCollapsed(collapsed);
        return;
    }
    if (collapsed) {
        // Read while the pane is still shown, as sizesExpandingItem() needs the size it had before
        // hiding.
        item->_expandedSize = splitter->sizes().value(index);
        item->view()->hide();
    } else {
        item->view()->show();
        splitter->setSizes(sizesExpandingItem(item, index));
    }
    // Recorded last, so that observers of the key find the splitter already changed.
    item->noteCollapsed(collapsed);
}

QList<int> SplitViewController::sizesExpandingItem(const SplitViewItem *item, int index) const
{
    QList<int> sizes = _splitter->sizes();
    // A pane the user dragged to nothing has no size of its own to return to; it takes a third
    // of the room, so that expanding always shows it.
    int size = item->_expandedSize;
    int total = 0;
    for (int s : sizes)
        total += s;
    if (size <= 0)
        size = total / 3;
    // With sizes {0, 600} and a recorded size of 200 the result is {200, 400}; with -1 recorded,
    // 600 / 3 gives the same 200.
    sizes[index] = size;
    // The room is taken from the largest other pane.
    int largest = -1;
    for (int i = 0; i < sizes.size(); ++i)
        if (i != index && (largest < 0 || sizes[i] > sizes[largest]))
            largest = i;
    if (largest >= 0)
        sizes[largest] = std::max(0, sizes[largest] - size);
    return sizes;
}

// Expects any earlier animation to have been stopped, as setCollapsed() does. The flag stays as it
// was until finishCollapseAnimation().
void SplitViewController::animateItemCollapsed(SplitViewItem *item, bool collapsed)
{
    QSplitter *splitter = splitView();
    const int index = item->view() ? splitter->indexOf(item->view()) : -1;
    if (index < 0 || !splitter->isVisible()) {
        setItemCollapsed(item, collapsed);
        return;
    }
    QList<int> from = splitter->sizes();
    QList<int> to;
    if (collapsed) {
        item->_expandedSize = from.value(index);
        // The pane's room goes to the largest other pane, where hiding the pane would put it.
        to = from;
        int largest = -1;
        for (int i = 0; i < to.size(); ++i)
            if (i != index && (largest < 0 || to[i] > to[largest]))
                largest = i;
        // Collapsing the first of {200, 300, 100} aims at {0, 500, 100}.
        if (largest >= 0)
            to[largest] += to[index];
        to[index] = 0;
    } else {
        // Shown at nothing first, then grown to its size.
        item->view()->show();
        to = sizesExpandingItem(item, index);
        from = to;
        from[index] = 0;
        // The other panes start from their present sizes, not from the targets just copied out of
        // to.
        for (int i = 0; i < from.size(); ++i)
            if (i != index)
                from[i] = splitter->sizes().value(i);
        splitter->setSizes(from);
    }
    _collapseAnimation = std::make_unique<CollapseAnimation>(this, item, collapsed, from, to);
    _collapseAnimation->animation.startAnimation();
}

void SplitViewController::finishCollapseAnimation()
{
    // The call was posted, so the animation it was meant for may be gone, or a newer one may be
    // running in its place.
    if (!_collapseAnimation || _collapseAnimation->animation.isAnimating())
        return;
    // Taken out of the member before observers hear of the change: one that collapses or expands a
    // pane in response then finds no animation to stop. The record is deleted on return.
    const std::unique_ptr<CollapseAnimation> finished = std::move(_collapseAnimation);
    SplitViewItem *item = finished->item;
    if (finished->collapsed && item->view())
        item->view()->hide();
    else if (_splitter)
        _splitter->setSizes(finished->to);
    item->noteCollapsed(finished->collapsed);
}

void SplitViewController::stopCollapseAnimation()
{
    if (!_collapseAnimation)
        return;
    // Where the divider stands now is where the next change starts; the stopped change is not
    // made.
    const std::unique_ptr<CollapseAnimation> stopped = std::move(_collapseAnimation);
    // The delegate goes first, so that stopping cannot reach animationDidEnd() and post a finish.
    stopped->animation.setDelegate(nullptr);
    stopped->animation.stopAnimation();
    if (!stopped->collapsed && stopped->item->view() && _splitter) {
        // A pane that was growing stays open; the item says so.
        stopped->item->noteCollapsed(false);
    }
}

void SplitViewController::splitterDidMove()
{
    const QList<int> sizes = _splitter->sizes();
    for (const auto &item : std::as_const(_items)) {
        if (!item->view())
            continue;
        const int index = _splitter->indexOf(item->view());
        // A hidden pane was collapsed through its item; reading its size of 0 as a drag would wipe
        // the size recorded for expanding it.
        if (index < 0 || item->view()->isHidden())
            continue;
        const bool dragged = sizes.value(index) == 0;
        if (dragged)
            item->_expandedSize = -1;
        item->noteCollapsed(dragged);
    }
}

} // namespace platform
