/*
 * Connects one represented object with its cell and keeps the cell's selection and focus state in
 * step with the collection view. Setting an object schedules a task on the main queue that starts
 * observing the collection view's focus key; each change then restyles the cell if its state
 * differs. Disposal ends the observation and cancels the pending task.
 */
#include "HVCollectionViewItem.h"

#include "HVCollectionView.h"
#include "HVCollectionViewItemCell.h"
#include "HVDebug.h"
#include "HVKeyValueObserver.h"
#include "HVTaskQueue.h"

#include "Platform/Foundation/Null.h"

#include <QThread>

HVCollectionViewItem::HVCollectionViewItem(HVCollectionViewItemCell *cell, QObject *parent)
    : QObject(parent)
    , _cellView(cell ? cell : new HVCollectionViewItemCell)
{
    _disposingState = HVDisposingStateInitialized;
    _disposingAllocationThread = QThread::currentThread();
    flush();
}

HVCollectionViewItem::~HVCollectionViewItem()
{
    // The collection view disposes its items before deleting them, so this covers items deleted
    // some other way.
    if (!isDisposed())
        dispose();
    // A cell that never reached a collection view has no Qt parent to delete it.
    if (_cellView && !_cellView->parentWidget())
        delete _cellView.data();
}

void HVCollectionViewItem::dispose()
{
    teardownBindings();
    // The state is set before the task is cancelled; both the task and requestSetupBindings check
    // it, so no bindings are made from here on.
    _disposingState = HVDisposingStateDisposed;
    flush();
    HVTaskQueue::defaultMainQueue()->cancelPerformSelectorsWithSignature(setupBindingsSignature());
    _HVDisposingDisposeControllerHandler(this);
}

void HVCollectionViewItem::setSelected(bool selected)
{
    _selected = selected;
    if (_cellView)
        _cellView->setSelected(_selected);
}

void HVCollectionViewItem::setRepresentedObject(const QVariant &object)
{
    _representedObject = object;
    if (platform::isNil(object))
        teardownBindings();
    else
        requestSetupBindings();
}

QString HVCollectionViewItem::setupBindingsSignature() const
{
    // Scheduling and cancelling must use the same string; the item's address keeps it distinct
    // from those of other living items.
    return QStringLiteral("%1_setupBindings").arg(quintptr(this), 0, 16);
}

void HVCollectionViewItem::requestSetupBindings()
{
    if (isDisposed())
        return;
    QPointer<HVCollectionViewItem> item(this);
    HVTaskQueue::defaultMainQueue()->dispatchTaskMain(setupBindingsSignature(), 1.0, [item] {
        if (item && !item->isDisposed())
            item->setupBindings();
    });
}

void HVCollectionViewItem::setupBindings()
{
    if (!HVEnsureNotNil(_cellView.data()))
        return;
    // Without a collection view there is nothing to observe yet, so the task schedules itself
    // again until one is set or the item is disposed.
    if (!_collectionView) {
        requestSetupBindings();
        return;
    }
    // Each new represented object leads here again; dropping the old observer first keeps it to
    // one per item.
    teardownBindings();
    _collectionViewObserver = HVKeyValueObserver::observerOnObject(_collectionView->face());
    QPointer<HVCollectionViewItem> item(this);
    _collectionViewObserver->observeKeyPathChangeBlock(
        QStringLiteral("isFirstResponder"), HVKeyValueObserverTriggerInitial | HVKeyValueObserverTriggerChange,
        [item](const std::shared_ptr<HVKeyValueObserverChange> &change) {
            if (item)
                item->updateForFirstResponder(change);
        });
}

void HVCollectionViewItem::teardownBindings()
{
    if (_collectionViewObserver) {
        _collectionViewObserver->dispose();
        _collectionViewObserver.reset();
    }
}

void HVCollectionViewItem::updateForFirstResponder(const std::shared_ptr<HVKeyValueObserverChange> &change)
{
    const platform::ObjectPtr object = change ? change->object() : nullptr;
    if (!object)
        return;
    HVCollectionView *collectionView = _collectionView;
    // A change from any object other than the current collection view's face is reported and
    // ignored.
    if (!collectionView || object != collectionView->face()) {
        hvdebug::fail(HV_CHECK_SITE(false), QStringLiteral("%1 == %2").arg(QStringLiteral("change.object"),
                                                                         QStringLiteral("self.collectionView")));
        return;
    }
    // Equal states need no restyling, as when a notification brings the state the cell already
    // has.
    if (!_cellView || collectionView->isFirstResponder() == _cellView->isFirstResponder())
        return;
    // The flag comes first, so that the restyling and the repaint that follow can use the new
    // state.
    _cellView->setFirstResponder(collectionView->isFirstResponder());
    _cellView->updateView();
    _cellView->update();
}
