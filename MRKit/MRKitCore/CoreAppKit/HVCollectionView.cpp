/*
 * Turns a list of represented objects into items with cells, places the cells in a grid, and
 * passes selection, focus and actions on to the cells and the view controller. New content
 * rebuilds the items, lays out the grid and notifies observers of the content key; the view
 * watches its own count that way to show or remove the empty-content view. That observer exists
 * only while the view has a parent, so it is dropped and made again around a parent change. An
 * action has to be registered, as menu validation does, before it is forwarded by name; the view's
 * own actions and the delete keys need no registration.
 */
#include "HVCollectionView.h"

#include "HVCollectionViewDelegate.h"
#include "HVCollectionViewItem.h"
#include "HVCollectionViewItemCell.h"
#include "HVDebug.h"
#include "HVKeyValueObserver.h"
#include "HVTaskQueue.h"
#include "View+HVKitViewCommon.h"

#include "Platform/AppKit/ActionTarget.h"
#include "Platform/AppKit/ResponderChain.h"
#include "Platform/AppKit/ViewController.h"
#include "Platform/AppKit/ViewMenu.h"

#include <QAction>
#include <QEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>

#include <algorithm>
#include <cmath>

namespace HVCollectionViewFile {

const QString ContentKey = QStringLiteral("content");
const QString FirstResponderKey = QStringLiteral("isFirstResponder");
const QString DuplicateAction = QStringLiteral("duplicate:");
const QString DeleteAction = QStringLiteral("delete:");
const QString DeleteForwardAction = QStringLiteral("deleteForward:");
const QString DeleteBackwardAction = QStringLiteral("deleteBackward:");

} // namespace HVCollectionViewFile

using namespace HVCollectionViewFile;

// A subclass that overrides viewDidMoveToSuperview is not reached from here: during construction
// the call runs this class's version.
HVCollectionView::HVCollectionView(QWidget *parent)
    : HVResponderView(parent)
{
    // The view comes from layout files without an initialiser of its own: the state word reads
    // 0 until dispose.
    _disposingState = 0;
    // Qt announces no parent change for a parent given at construction.
    if (parentWidget())
        HVCollectionView::viewDidMoveToSuperview();
}

// An explicit dispose may have come earlier, so it is not repeated. The qualified call names the
// version that runs during destruction, when overrides in a subclass are already gone.
HVCollectionView::~HVCollectionView()
{
    if (!isDisposed())
        HVCollectionView::dispose();
    // dispose leaves the items alone, so they are still there even when the view was disposed long
    // before.
    disposeItems();
    // This view is a child of the superview, not of the collection view, so Qt would not delete it
    // along with the collection view. The guarded pointer reads null if the superview has already
    // deleted it.
    if (_emptyDataMessageView)
        delete _emptyDataMessageView.data();
}

// ---- Dispose protocol ----

void HVCollectionView::flush()
{
    _forwardMethods.clear();
}

void HVCollectionView::dispose()
{
    disposeSelfObserver();
    // The string must match the one delayedUpdateForEmptyState builds, or the pending task is not
    // cancelled. The view's address in it keeps other views' tasks apart.
    HVTaskQueue::defaultMainQueue()->cancelPerformSelectorsWithSignature(
        QStringLiteral("%1_updateForEmptyState").arg(quintptr(this), 0, 16));
    HVResponderView::dispose();
    flush();
}

void HVCollectionView::disposeSelfObserver()
{
    if (_selfObserver) {
        _selfObserver->dispose();
        _selfObserver.reset();
    }
}

// ---- Content and items ----

void HVCollectionView::disposeItems()
{
    // The list is emptied before anything is deleted, so code that runs during the deletions and
    // asks for items finds none rather than dangling pointers.
    const QList<HVCollectionViewItem *> items = std::exchange(_items, {});
    for (HVCollectionViewItem *item : items) {
        item->dispose();
        // The item's destructor deletes only a cell without a parent widget. These cells were
        // given the view as parent in setContent, so they have to be deleted here.
        if (HVCollectionViewItemCell *cell = item->cellView())
            delete cell;
        delete item;
    }
}

void HVCollectionView::setContent(const QVariantList &content)
{
    // The will and did calls form a pair around the whole rebuild, so a return added in between
    // would leave the change open. The did call comes last, when items, selection and layout
    // already fit the new content.
    face()->willChangeValueForKey(ContentKey);
    _content = content;
    disposeItems();
    for (const QVariant &object : _content) {
        HVCollectionViewItem *item = newItemForRepresentedObject(object);
        // An object without an item is skipped, so item indexes can differ from content indexes:
        // if the second of three objects yields none, item 1 stands for object 2.
        if (!item)
            continue;
        item->setParent(this);
        _items.append(item);
        if (HVCollectionViewItemCell *cell = item->cellView()) {
            cell->setParent(this);
            // Qt keeps a child hidden when it is added to a parent that is already visible, until
            // it is shown explicitly.
            cell->show();
        }
    }
    // The selection is kept by index, not by object. With index 4 and three new items it becomes
    // 2; with no items it becomes -1, which is also the value for no selection.
    if (_selectionIndex >= _items.size())
        _selectionIndex = int(_items.size()) - 1;
    for (int index = 0; index < _items.size(); ++index)
        _items.at(index)->setSelected(index == _selectionIndex);
    layoutItems();
    face()->didChangeValueForKey(ContentKey);
}

HVCollectionViewItem *HVCollectionView::itemAtIndex(int index) const
{
    return index >= 0 && index < _items.size() ? _items.at(index) : nullptr;
}

void HVCollectionView::setItemSize(const QSizeF &size)
{
    _itemSize = size;
    layoutItems();
}

HVCollectionViewItem *HVCollectionView::newItemForRepresentedObject(const QVariant &object)
{
    // Without a factory a plain item is made; a factory may return null to leave the object out.
    HVCollectionViewItem *item = _itemFactory ? _itemFactory() : new HVCollectionViewItem;
    if (!item)
        return nullptr;
    item->setCollectionView(this);
    item->setRepresentedObject(object);
    // The delegate sees the item with its view and object set, but before setContent adds it to
    // the list, so itemAtIndex does not find it yet.
    if (HVCollectionViewDelegate *delegate = collectionViewDelegate())
        delegate->collectionViewDidCreateNewItem(this, item);
    return item;
}

int HVCollectionView::columnCount() const
{
    // The lower bound of 1 avoids a division by zero for an empty item size. A width of 350 with
    // items 100 wide gives 3 columns, and a view narrower than one item still gets 1.
    const double itemWidth = std::max(1.0, _itemSize.width());
    return std::max(1, int(std::floor(width() / itemWidth)));
}

void HVCollectionView::layoutItems()
{
    const int columns = columnCount();
    const int itemWidth = int(std::lround(_itemSize.width()));
    const int itemHeight = int(std::lround(_itemSize.height()));
    for (int index = 0; index < _items.size(); ++index) {
        HVCollectionViewItemCell *cell = _items.at(index)->cellView();
        if (!cell)
            continue;
        // Index 7 in 3 columns of 100 × 100 cells lands in column 1, row 2, at (100, 200).
        cell->setGeometry((index % columns) * itemWidth, (index / columns) * itemHeight, itemWidth, itemHeight);
    }
    // The rows decide the height, so that a scroll area around the view scrolls through them.
    const int rows = int((_items.size() + columns - 1) / columns);
    // The row count is rounded up: 7 items in 3 columns give (7 + 2) / 3 = 3 rows, a minimum
    // height of 300 for items 100 high. No items give 0.
    setMinimumHeight(rows * itemHeight);
}

void HVCollectionView::setSelectionIndex(int index)
{
    // An index out of range clears the selection instead of being clamped, unlike the adjustment
    // in setContent.
    if (index < -1 || index >= _items.size())
        index = -1;
    _selectionIndex = index;
    for (int i = 0; i < _items.size(); ++i)
        _items.at(i)->setSelected(i == _selectionIndex);
}

// The cell is looked up by pointer. One that belongs to no item leaves the selection as it is,
// though the view still takes the focus.
void HVCollectionView::cellWasClicked(HVCollectionViewItemCell *cell, QMouseEvent *)
{
    setFocus(Qt::MouseFocusReason);
    for (int index = 0; index < _items.size(); ++index) {
        if (_items.at(index)->cellView() == cell) {
            setSelectionIndex(index);
            return;
        }
    }
}

void HVCollectionView::mousePressEvent(QMouseEvent *event)
{
    // A click between the cells clears the selection.
    setFocus(Qt::MouseFocusReason);
    setSelectionIndex(-1);
    event->accept();
}

void HVCollectionView::reloadData()
{
    if (!hasData())
        return;
    for (QWidget *subview : HVKitViewCommon::subviews(this)) {
        if (auto *cell = qobject_cast<HVCollectionViewItemCell *>(subview))
            cell->updateView();
    }
}

void HVCollectionView::updateViewCells()
{
    HVKitViewCommon::iterateAllSubViewsOfClass<HVCollectionViewItemCell>(
        this, [](HVCollectionViewItemCell *cell) { cell->updateView(); });
}

// ---- Empty-content view ----

void HVCollectionView::updateForContentChange()
{
    // Arriving content removes the empty-content view at once.
    if (_emptyDataMessageView)
        updateForEmptyState();
    else
        delayedUpdateForEmptyState();
}

void HVCollectionView::delayedUpdateForEmptyState()
{
    // The view may be destroyed before the delayed task runs, so the task holds a guarded pointer
    // and also checks for disposal.
    QPointer<HVCollectionView> view(this);
    HVTaskQueue::defaultMainQueue()->dispatchTaskMain(QStringLiteral("%1_updateForEmptyState").arg(quintptr(this), 0, 16),
                                                      face(), 0.1, [view] {
                                                          if (view && !view->isDisposed())
                                                              view->updateForEmptyState();
                                                      });
}

void HVCollectionView::updateForEmptyState()
{
    // Only the two transitions act: empty without a view, and filled with one. In the other states
    // a repeated call changes nothing.
    if (!hasData() && !_emptyDataMessageView) {
        HVCollectionViewDelegate *delegate = collectionViewDelegate();
        if (!delegate)
            return;
        // No answer counts as consent; only an explicit false stops here.
        const std::optional<bool> shouldDisplay = delegate->collectionViewShouldDisplayEmptyContentPlaceholerView();
        if (shouldDisplay.has_value() && !*shouldDisplay)
            return;
        // The view is deleted once content arrives and the delegate is asked again the next time,
        // so it must not hand out one it still needs afterwards.
        _emptyDataMessageView = delegate->collectionViewEmptyContentPlaceholerView(this);
        QWidget *superview = parentWidget();
        if (!_emptyDataMessageView || !superview)
            return;
        // In the superview, over the collection view, not among its cells.
        _emptyDataMessageView->setParent(superview);
        const QRect frame = geometry();
        // At least 8 points stay free on each side. In a frame 200 wide, a view 300 wide shrinks
        // to 184 and starts 8 in; in a frame 400 wide it keeps its 300 and starts 50 in.
        const int viewWidth = std::min(_emptyDataMessageView->width(), frame.width() - 16);
        const int viewHeight = std::min(_emptyDataMessageView->height(), frame.height() - 16);
        _emptyDataMessageView->setGeometry(frame.x() + (frame.width() - viewWidth) / 2,
                                           frame.y() + (frame.height() - viewHeight) / 2, viewWidth, viewHeight);
        _emptyDataMessageView->show();
        _emptyDataMessageView->raise();
    } else if (hasData() && _emptyDataMessageView) {
        QWidget *view = _emptyDataMessageView;
        // The member is cleared before the view is hidden and detached, so anything those calls
        // set off already finds no empty-content view.
        _emptyDataMessageView = nullptr;
        view->hide();
        view->setParent(nullptr);
        view->deleteLater();
    }
}

void HVCollectionView::updateLayoutForEmptyState()
{
    if (!_emptyDataMessageView)
        return;
    // Only the position follows the collection view; the size chosen when the view was first shown
    // stays.
    const QRect frame = geometry();
    QRect viewFrame = _emptyDataMessageView->geometry();
    viewFrame.moveCenter(frame.center());
    _emptyDataMessageView->setGeometry(viewFrame);
}

// ---- Superview and window ----

bool HVCollectionView::event(QEvent *event)
{
    // Qt sends this event while the old parent is still set and ParentChange once the new one is
    // in place, so the observer is removed before the move and made again after it. A plain move
    // matters too, because the empty-content view is positioned in the superview's coordinates.
    if (event->type() == QEvent::ParentAboutToChange)
        viewWillMoveToSuperview();
    const bool handled = HVResponderView::event(event);
    if (event->type() == QEvent::ParentChange)
        viewDidMoveToSuperview();
    else if (event->type() == QEvent::Move)
        updateLayoutForEmptyState();
    return handled;
}

void HVCollectionView::viewWillMoveToSuperview()
{
    disposeSelfObserver();
}

void HVCollectionView::viewDidMoveToSuperview()
{
    disposeSelfObserver();
    if (parentWidget() && !isDisposed()) {
        // Watching the view's own face means that the change calls in setContent also drive the
        // empty-content view.
        _selfObserver = HVKeyValueObserver::observerOnObject(face());
        QPointer<HVCollectionView> view(this);
        _selfObserver->observeKeyPath(QStringLiteral("%1.%2").arg(ContentKey, QStringLiteral("@count")),
                                      HVKeyValueObserverTriggerInitial | HVKeyValueObserverTriggerChange,
                                      [view](const platform::ObjectPtr &, const QString &, const QVariant &, const QVariant &) {
                                          if (view)
                                              view->updateForContentChange();
                                      });
    }
    delayedUpdateForEmptyState();
}

void HVCollectionView::viewWillMoveToWindow(QWidget *window)
{
    // Out of a window the registered actions are forgotten; they have to be registered again
    // before they are forwarded.
    if (!window)
        flush();
    HVResponderView::viewWillMoveToWindow(window);
}

void HVCollectionView::resizeEvent(QResizeEvent *event)
{
    HVResponderView::resizeEvent(event);
    // A new width can change the number of columns, and with it each cell's place and the minimum
    // height.
    layoutItems();
    updateLayoutForEmptyState();
}

// ---- Focus ----

bool HVCollectionView::becomeFirstResponder()
{
    const bool accepted = HVResponderView::becomeFirstResponder();
    if (accepted)
        applyFirstResponderState(true);
    return accepted;
}

bool HVCollectionView::resignFirstResponder()
{
    const bool accepted = HVResponderView::resignFirstResponder();
    if (accepted)
        applyFirstResponderState(false);
    return accepted;
}

void HVCollectionView::applyFirstResponderState(bool firstResponder)
{
    // Without this check, a repeated call would notify observers and restyle the cells although
    // nothing changed.
    if (firstResponder == _isFirstResponder)
        return;
    face()->willChangeValueForKey(FirstResponderKey);
    _isFirstResponder = firstResponder;
    face()->didChangeValueForKey(FirstResponderKey);
    updateViewCells();
}

// ---- View controller and actions ----

HVCollectionViewDelegate *HVCollectionView::collectionViewDelegate() const
{
    // Null without a controller, or when the controller does not implement the delegate interface;
    // callers check for it.
    return dynamic_cast<HVCollectionViewDelegate *>(_viewController.data());
}

void HVCollectionView::setViewController(platform::ViewController *controller)
{
    if (controller == _viewController)
        return;
    _viewController = controller;
    delayedUpdateForEmptyState();
}

void HVCollectionView::addForwardMethod(const QString &action)
{
    if (!action.isEmpty())
        _forwardMethods.insert(action);
}

bool HVCollectionView::controllerRespondsToAction(const QString &action) const
{
    return _viewController && platform::ActionTarget(static_cast<QObject *>(_viewController.data())).respondsToAction(action);
}

bool HVCollectionView::hasOwnAction(const QString &action) const
{
    return action == DuplicateAction || action == DeleteAction || action == DeleteForwardAction ||
           action == DeleteBackwardAction;
}

bool HVCollectionView::respondsToAction(const QString &action) const
{
    // Own actions are answered even without a controller; performing them then has no effect.
    return controllerRespondsToAction(action) || hasOwnAction(action);
}

void HVCollectionView::performAction(const QString &action, QObject *sender)
{
    // Forwarding by name needs all three: focus, a controller that performs the action, and its
    // registration. Without focus, "duplicate:" still reaches the controller through duplicate,
    // whereas an action that is not the view's own is dropped.
    if (_isFirstResponder && controllerRespondsToAction(action) && _forwardMethods.contains(action)) {
        sendToController(action, sender);
        return;
    }
    if (hasOwnAction(action))
        performOwnAction(action, sender);
    // Anything else does nothing: an action nobody implements is dropped.
}

void HVCollectionView::sendToController(const QString &action, QObject *sender)
{
    if (_viewController)
        platform::ActionTarget(static_cast<QObject *>(_viewController.data())).performAction(action, sender);
}

void HVCollectionView::performOwnAction(const QString &action, QObject *sender)
{
    if (action == DuplicateAction)
        duplicate(sender);
    else if (action == DeleteAction)
        deleteSelection(sender);
    else if (action == DeleteForwardAction)
        deleteForward(sender);
    else if (action == DeleteBackwardAction)
        deleteBackward(sender);
}

bool HVCollectionView::validateMenuItem(QAction *item)
{
    const QString action = platform::ResponderChain::itemAction(item);
    if (!controllerRespondsToAction(action))
        return true;
    // Validation has this side effect on purpose of dispatch: performAction forwards only what is
    // in the set. It happens even if the controller then declares the item invalid.
    addForwardMethod(action);
    if (auto *validation = dynamic_cast<platform::MenuItemValidation *>(_viewController.data()))
        return validation->validateMenuItem(item);
    return true;
}

void HVCollectionView::duplicate(QObject *sender)
{
    if (controllerRespondsToAction(DuplicateAction))
        sendToController(DuplicateAction, sender);
}

void HVCollectionView::deleteSelection(QObject *sender)
{
    if (controllerRespondsToAction(DeleteAction))
        sendToController(DeleteAction, sender);
}

void HVCollectionView::deleteForward(QObject *sender)
{
    // Both delete directions end up as "delete:", so the controller needs only that one action for
    // the two keys.
    deleteSelection(sender);
}

void HVCollectionView::deleteBackward(QObject *sender)
{
    deleteSelection(sender);
}

void HVCollectionView::setMenu(QMenu *menu)
{
    platform::setViewMenu(this, menu);
    HVKitViewCommon::iterateAllSubViewsOfClass<HVCollectionViewItemCell>(
        this, [menu](HVCollectionViewItemCell *cell) { platform::setViewMenu(cell, menu); });
}

void HVCollectionView::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Delete:
        deleteForward(this);
        break;
    case Qt::Key_Backspace:
        deleteBackward(this);
        break;
    case Qt::Key_Left:
        // Without a selection, Left gives max(0, -2) = 0, the first item. In an empty view 0 is
        // out of range, and setSelectionIndex turns it back into -1.
        setSelectionIndex(std::max(0, _selectionIndex - 1));
        break;
    case Qt::Key_Right:
        setSelectionIndex(std::min(int(_items.size()) - 1, _selectionIndex + 1));
        break;
    case Qt::Key_Up:
        // From index 1 in 3 columns, Up gives max(0, -2) = 0, so in the top row it goes to the
        // first item instead of staying put.
        setSelectionIndex(std::max(0, _selectionIndex - columnCount()));
        break;
    case Qt::Key_Down:
        // No selection counts as index 0. With 7 items in 3 columns, Down from 5 gives min(6, 8) =
        // 6, the last item.
        setSelectionIndex(std::min(int(_items.size()) - 1, std::max(0, _selectionIndex) + columnCount()));
        break;
    default:
        HVResponderView::keyPressEvent(event);
        // Returns before the accept below, so the base class decides what happens to other keys.
        return;
    }
    event->accept();
}

// ---- Keys ----

QVariant HVCollectionView::valueForKey(const QString &key) const
{
    if (key == ContentKey)
        return QVariant(_content);
    if (key == FirstResponderKey)
        return _isFirstResponder;
    return HVResponderView::valueForKey(key);
}

void HVCollectionView::setValueForKey(const QVariant &value, const QString &key)
{
    if (key == ContentKey) {
        // A value that cannot be read as a list converts to an empty one and so clears the
        // content.
        setContent(value.toList());
        return;
    }
    HVResponderView::setValueForKey(value, key);
}
