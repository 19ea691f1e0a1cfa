#pragma once

#include "HVDisposing.h"
#include "UXActionItem.h"
#include "UXActionSheet.h"
#include "UXActionSheetDelegate.h"

#include "Platform/Foundation/Object.h"

#include <QHash>
#include <QPointF>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <mutex>

class QWidget;
class UXActionSheet;

// An action sheet whose buttons each run a block, followed by a did-end block after any choice;
// the sheet then disposes itself. A caller's context lets an open sheet be found again.
//
// Sheets made with actionSheetWithTitle are kept alive by the class until they are disposed, so
// callers may drop theirs after showing it. Closing the popover without a choice (a click
// outside) disposes the sheet as well: nothing more can be chosen from it, and a sheet left
// behind would be found again through its context for good.
//
// Main thread only.
class UXDispatchingActionSheet : public platform::Object, public HVDisposing, public UXActionSheetDelegate
{
public:
    using Block = std::function<void()>;

    static std::shared_ptr<UXDispatchingActionSheet> actionSheetWithTitle(const QString &title);
    // The first kept sheet whose context equals the object, or null.
    static std::shared_ptr<UXDispatchingActionSheet> actionSheetForContext(const std::shared_ptr<platform::Object> &context);
    // How many sheets the class keeps.
    static int activeSheetCount();

    UXDispatchingActionSheet();
    ~UXDispatchingActionSheet() override;
    void initWithTitle(const QString &title);

    void addButtonWithTitle(const QString &title, Block block);
    void addCancelButtonWithTitle(const QString &title, Block block);
    void addCancelButtonWithTitle(const QString &title);

    // Queued on the main task queue (0.1 s; requests within that time give one presentation).
    void showInView(QWidget *view);
    void showFromToolbar(QWidget *view);
    void delayedShowInView(QWidget *view);
    void delayedShowFromToolbar(QWidget *view);
    // At once, pointing at the point of the view.
    void showFromPosition(const QPointF &position, QWidget *view, bool animated, Block didEndBlock);
    // At once, at the centre of the window's content.
    void showModalForWindow(QWidget *window, Block didEndBlock);
    // Bar button items do not exist on the desktop: only the block is kept.
    void showFromBarButtonItem(QObject *item, bool animated, Block didEndBlock);
    // No programmatic dismissal on the desktop.
    void dismiss() {}

    void actionSheetClickedButtonAtIndex(UXActionSheet *actionSheet, qint64 buttonIndex) override;
    // The popover closed without a choice: the sheet disposes itself, running no block.
    void actionSheetCancel(UXActionSheet *actionSheet) override;

    Block didEndBlock() const;
    void setDidEndBlock(Block block);
    std::shared_ptr<platform::Object> context() const { return _context.lock(); }
    void setContext(const std::shared_ptr<platform::Object> &context) { _context = context; }

    UXActionSheet *actionSheet() const { return _actionSheet.data(); }
    std::shared_ptr<UXActionItem> itemForButtonIndex(qint64 index) const { return _buttons.value(index); }

    bool isDisposed() const override { return _disposingState == HVDisposingStateDisposed; }
    void flush() override {}
    void dispose() override;

private:
    std::shared_ptr<UXDispatchingActionSheet> selfSheet();
    void addItemForButtonIndex(qint64 index, Block block);

    QHash<qint64, std::shared_ptr<UXActionItem>> _buttons;
    QPointer<UXActionSheet> _actionSheet;
    mutable std::mutex _didEndLock;
    Block _didEndBlock;
    std::weak_ptr<platform::Object> _context;
};
