/*
 * Runs the block that belongs to the button pressed in a wrapped UXActionSheet, then ends the
 * sheet's life. Each added button gets an item holding its block, stored under the index the
 * wrapped sheet gave the button. A press comes back through the delegate call, which looks the
 * item up, runs its block, then the did-end block, then disposes. A static list holds the sheets
 * made by actionSheetWithTitle, and dispose takes them out of it. initWithTitle has to come before
 * adding buttons or showing, because those calls do nothing without a wrapped sheet.
 */
#include "UXDispatchingActionSheet.h"

#include "HVDebug.h"
#include "HVTaskQueue.h"
#include "UXActionSheet.h"

#include "Platform/Foundation/ClassRegistration.h"

#include <QThread>
#include <QWidget>

namespace UXDispatchingActionSheetDetail {

QWidget *viewFromArgument(const QVariant &argument)
{
    // The QPointer reads null when the view was deleted while the request waited in the queue, so
    // the delayed call never gets a dangling pointer.
    return argument.value<QPointer<QWidget>>().data();
}

// The operation names must stay the same as the strings showInView and showFromToolbar queue, and
// the argument must stay the QPointer type that viewFromArgument reads.
const auto registration =
    platform::ClassRegistration<UXDispatchingActionSheet>(QStringLiteral("UXDispatchingActionSheet"))
        .operation(QStringLiteral("delayedShowInView:"),
                   [](UXDispatchingActionSheet &self, const QVariant &view) { self.delayedShowInView(viewFromArgument(view)); })
        .operation(QStringLiteral("delayedShowFromToolbar:"), [](UXDispatchingActionSheet &self, const QVariant &view) {
            self.delayedShowFromToolbar(viewFromArgument(view));
        });

// Every sheet made by actionSheetWithTitle until it is disposed; membership keeps it alive.
// Never destroyed: sheets still open at exit hold widgets, which must not be deleted after the
// application object is gone.
QList<std::shared_ptr<UXDispatchingActionSheet>> &activeSheets()
{
    static auto *__activeSheets = new QList<std::shared_ptr<UXDispatchingActionSheet>>();
    return *__activeSheets;
}

} // namespace UXDispatchingActionSheetDetail

std::shared_ptr<UXDispatchingActionSheet> UXDispatchingActionSheet::actionSheetWithTitle(const QString &title)
{
    // Shared ownership has to exist from the start: selfSheet locks the object's weak pointer, and
    // the queued show calls depend on it.
    auto sheet = std::make_shared<UXDispatchingActionSheet>();
    sheet->initWithTitle(title);
    UXDispatchingActionSheetDetail::activeSheets().append(sheet);
    return sheet;
}

std::shared_ptr<UXDispatchingActionSheet>
UXDispatchingActionSheet::actionSheetForContext(const std::shared_ptr<platform::Object> &context)
{
    // The order is that of creation, so among several sheets with equal contexts the oldest one
    // wins. A context that has died is compared as null, since the sheet holds it weakly.
    for (const auto &sheet : std::as_const(UXDispatchingActionSheetDetail::activeSheets())) {
        if (hvdebug::equalObjects(sheet->context(), context))
            return sheet;
    }
    return nullptr;
}

int UXDispatchingActionSheet::activeSheetCount()
{
    return int(UXDispatchingActionSheetDetail::activeSheets().size());
}

UXDispatchingActionSheet::UXDispatchingActionSheet()
{
    _disposingState = HVDisposingStateInitialized;
    _disposingAllocationThread = QThread::currentThread();
    flush();
}

UXDispatchingActionSheet::~UXDispatchingActionSheet()
{
    // The weak pointer has expired by now, so dispose finds no self and leaves the static list
    // alone.
    if (!isDisposed())
        dispose();
    // The wrapped sheet may be telling of a click right now.
    if (_actionSheet) {
        // deleteLater leaves the widget alive until the event loop runs; without clearing the
        // delegate it could still call into this destroyed object.
        _actionSheet->setDelegate(nullptr);
        _actionSheet->deleteLater();
    }
}

void UXDispatchingActionSheet::initWithTitle(const QString &title)
{
    if (_actionSheet)
        _actionSheet->deleteLater();
    // Null titles give no button, so the wrapped sheet starts empty and the indices count up from
    // the first button added here.
    _actionSheet = new UXActionSheet(title, this, QString(), QString(), QStringList());
}

std::shared_ptr<UXDispatchingActionSheet> UXDispatchingActionSheet::selfSheet()
{
    // Null when no shared_ptr owns the sheet, and during destruction. The queued show calls then
    // do nothing.
    return std::static_pointer_cast<UXDispatchingActionSheet>(weak_from_this().lock());
}

void UXDispatchingActionSheet::addItemForButtonIndex(qint64 index, Block block)
{
    auto item = UXActionItem::actionButtonItem();
    item->setActionBlock(std::move(block));
    // An index has one item: inserting under an index already present replaces the earlier block.
    _buttons.insert(index, item);
}

void UXDispatchingActionSheet::addButtonWithTitle(const QString &title, Block block)
{
    HVEnsureNotNil(block);
    if (!_actionSheet)
        return;
    const qint64 index = _actionSheet->addButtonWithTitle(title);
    addItemForButtonIndex(index, std::move(block));
}

void UXDispatchingActionSheet::addCancelButtonWithTitle(const QString &title, Block block)
{
    HVEnsureNotNil(block);
    if (!_actionSheet)
        return;
    // The count before adding is the index the new button will get: with two buttons present it is
    // 2. Read after adding, it would be 3, one past the cancel button.
    _actionSheet->setCancelButtonIndex(_actionSheet->numberOfButtons());
    const qint64 index = _actionSheet->addButtonWithTitle(title);
    addItemForButtonIndex(index, std::move(block));
}

void UXDispatchingActionSheet::addCancelButtonWithTitle(const QString &title)
{
    // An empty lambda still makes a non-null block, which passes the check; pressing the button
    // then goes on to the did-end block and disposal as usual.
    addCancelButtonWithTitle(title, [] {});
}

void UXDispatchingActionSheet::showInView(QWidget *view)
{
    if (auto self = selfSheet())
        HVTaskQueue::defaultMainQueue()->performSelector(QStringLiteral("delayedShowInView:"), self,
                                                         QVariant::fromValue(QPointer<QWidget>(view)));
}

void UXDispatchingActionSheet::showFromToolbar(QWidget *view)
{
    if (auto self = selfSheet())
        HVTaskQueue::defaultMainQueue()->performSelector(QStringLiteral("delayedShowFromToolbar:"), self,
                                                         QVariant::fromValue(QPointer<QWidget>(view)));
}

void UXDispatchingActionSheet::delayedShowInView(QWidget *view)
{
    if (_actionSheet)
        _actionSheet->showInView(view);
}

void UXDispatchingActionSheet::delayedShowFromToolbar(QWidget *view)
{
    if (_actionSheet)
        _actionSheet->showFromToolbar(view);
}

void UXDispatchingActionSheet::showFromPosition(const QPointF &position, QWidget *view, bool animated,
                                                Block didEndBlock)
{
    Q_UNUSED(animated);
    // Stored before the popover opens, so that a choice made in it finds the block.
    setDidEndBlock(std::move(didEndBlock));
    // The popover is placed by a rectangle, so the point becomes a square of side 1: (40, 25)
    // gives the one from (40, 25) to (41, 26).
    if (_actionSheet)
        _actionSheet->showFromRect(QRectF(position, QSizeF(1, 1)), view, true);
}

void UXDispatchingActionSheet::showModalForWindow(QWidget *window, Block didEndBlock)
{
    setDidEndBlock(std::move(didEndBlock));
    if (_actionSheet)
        _actionSheet->showInView(window);
}

void UXDispatchingActionSheet::showFromBarButtonItem(QObject *item, bool animated, Block didEndBlock)
{
    setDidEndBlock(std::move(didEndBlock));
    if (_actionSheet)
        _actionSheet->showFromBarButtonItem(item, animated);
}

UXDispatchingActionSheet::Block UXDispatchingActionSheet::didEndBlock() const
{
    // The caller gets a copy and runs it after the lock is released. Run under the lock, a block
    // calling setDidEndBlock would deadlock, as the mutex is not recursive.
    std::lock_guard guard(_didEndLock);
    return _didEndBlock;
}

void UXDispatchingActionSheet::setDidEndBlock(Block block)
{
    std::lock_guard guard(_didEndLock);
    _didEndBlock = std::move(block);
}

void UXDispatchingActionSheet::actionSheetClickedButtonAtIndex(UXActionSheet *actionSheet, qint64 buttonIndex)
{
    Q_UNUSED(actionSheet);
    if (isDisposed())
        return;
    // Disposal lets the class forget the sheet; it stays alive until its blocks have run.
    auto self = selfSheet();
    // An index without an item gives null and skips only this step. The local copy keeps the item
    // alive should its block dispose the sheet and so clear the table.
    if (const auto item = _buttons.value(buttonIndex); item && item->actionBlock())
        item->actionBlock()();
    // Read only after the button's block has run, so a did-end block set by that block already
    // counts for this choice.
    if (const Block didEnd = didEndBlock())
        didEnd();
    dispose();
}

void UXDispatchingActionSheet::actionSheetCancel(UXActionSheet *actionSheet)
{
    Q_UNUSED(actionSheet);
    if (!isDisposed())
        dispose();
}

void UXDispatchingActionSheet::dispose()
{
    // Taken first because leaving the static list at the end may drop the last other reference;
    // this one keeps the object alive until the method returns.
    auto self = selfSheet();
    dismiss();
    for (const auto &item : std::as_const(_buttons))
        if (item)
            item->dispose();
    _buttons.clear();
    _disposingState = HVDisposingStateDisposed;
    flush();
    // The handler sees a sheet that is already disposed and has no items, but whose context can
    // still be read, since that is released only afterwards.
    _HVDisposingDisposeControllerHandler(this);
    _context.reset();
    if (self)
        UXDispatchingActionSheetDetail::activeSheets().removeOne(self);
}
