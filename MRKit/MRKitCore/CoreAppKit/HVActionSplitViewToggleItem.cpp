/*
 * Mirrors the collapsed state of a split-view pane in the item's selected state. The constructor
 * starts an observation whose callback ends in updateAfterSplitViewItemDidChange(), and dispose()
 * or the destructor ends it. The code only reads the pane's state; nothing in it collapses or
 * expands the pane.
 */
#include "HVActionSplitViewToggleItem.h"
#include "HVActionToolbar.h"

#include "HVKeyValueObserver.h"

#include "Image+UXKit.h"

HVActionSplitViewToggleItem::HVActionSplitViewToggleItem(const std::shared_ptr<platform::SplitViewItem> &splitViewItem,
                                                         platform::SplitViewController *viewController)
    : HVActionToolbarItem(QStringLiteral("toggleSplitViewItem.0x%1").arg(quintptr(splitViewItem.get()), 0, 16))
    , _splitViewItem(splitViewItem)
    , _splitViewController(viewController)
{
    // Without a pane there is nothing to observe; the identifier then ends in 0x0.
    if (!splitViewItem)
        return;
    _collapsedObserver = HVKeyValueObserver::observerOnObject(splitViewItem);
    QPointer<HVActionSplitViewToggleItem> item(this);
    // Immediately once, then on every change of the collapsed state.
    _collapsedObserver->observeKeyPath(QStringLiteral("collapsed"), 3,
                                       [item](const platform::ObjectPtr &object, const QString &, const QVariant &,
                                              const QVariant &) {
                                           // The observer can outlive the item, so the callback
                                           // holds it through a QPointer and does nothing once it
                                           // is gone.
                                           if (item)
                                               item->updateAfterSplitViewItemDidChange(
                                                   std::dynamic_pointer_cast<platform::SplitViewItem>(object));
                                       });
}

HVActionSplitViewToggleItem::~HVActionSplitViewToggleItem()
{
    // The observer keeps the pane's item alive and calls back until it is disposed.
    if (_collapsedObserver)
        _collapsedObserver->dispose();
}

void HVActionSplitViewToggleItem::updateAfterSplitViewItemDidChange(
    const std::shared_ptr<platform::SplitViewItem> &splitViewItem)
{
    // The pane is held weakly, so it may have gone; the selected state then stays as it was last
    // set.
    const auto own = _splitViewItem.lock();
    if (!own || splitViewItem != own)
        return;
    setSelected(!own->isCollapsed());
}

QSizeF HVActionSplitViewToggleItem::intrinsicContentSize() const
{
    return UXKit::imageSize(image());
}

void HVActionSplitViewToggleItem::dispose()
{
    _disposed = true;
    // The pointer is kept, so the destructor calls dispose() on the same observer once more.
    if (_collapsedObserver)
        _collapsedObserver->dispose();
    HVActionToolbarItem::dispose();
}
