/*
 * Builds and rearranges a toolbar from string identifiers, asking a weakly held delegate for
 * whatever items it does not make itself. Items enter through insertItemWithItemIdentifier and
 * leave through removeItemAtIndex; bulk loading runs on the same two paths. Changes to the items
 * or the display mode end in itemsChanged, which saves and signals unless a load is under way or
 * the toolbar is not attached yet. Two flags hold the nested calls together: _loading silences the
 * steps of a load, and _showingSelection tells programmatic checking from clicks. Enabled states
 * are refreshed separately, by a zero-delay timer that window and input events arm.
 */
#include "Platform/AppKit/Toolbar.h"

#include "Platform/AppKit/ResponderChain.h"
#include "Platform/AppKit/ToolbarCustomizationDialog.h"
#include "Platform/AppKit/ToolbarDelegate.h"
#include "Platform/AppKit/ToolbarItem.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/UserDefaults.h"

#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QIcon>
#include <QMainWindow>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include <utility>

namespace platform {

// The width of a fixed space between items.
static constexpr int SpaceItemWidth = 16;

// Picks out the identifiers that may occur more than once in a toolbar;
// insertItemWithItemIdentifier refuses a second item of any other.
static bool isSpaceOrSeparator(const QString &identifier)
{
    return identifier == Toolbar::SpaceItemIdentifier || identifier == Toolbar::FlexibleSpaceItemIdentifier
           || identifier == Toolbar::SeparatorItemIdentifier;
}

QString Toolbar::configurationDefaultsKey(const QString &identifier)
{
    return QStringLiteral("NSToolbar Configuration ") + identifier;
}

Toolbar::Toolbar(const QString &identifier, QWidget *parent)
    : QToolBar(parent)
    , _identifier(identifier)
{
    setObjectName(identifier);
    setMovable(false);
    setFloatable(false);
    setContextMenuPolicy(Qt::DefaultContextMenu);
    // Reaches itemsChanged, which returns at once because _attached is still false, so
    // constructing a toolbar never overwrites a saved arrangement.
    setDisplayMode(DisplayMode::Default);
    // The filter sits on the application because the clicks and keys that change what items may do
    // land on other widgets, not on the toolbar.
    if (QCoreApplication *application = QCoreApplication::instance())
        application->installEventFilter(this);
}

Toolbar::~Toolbar()
{
    // A dialog that has already closed has deleted itself and left this QPointer null, so the
    // delete then does nothing.
    delete _customizationDialog;
}

void Toolbar::setDisplayMode(DisplayMode mode)
{
    _displayMode = mode;
    // Default draws just as IconAndLabel does, but _displayMode keeps the two apart and the saved
    // configuration records which one was set.
    switch (mode) {
    case DisplayMode::IconOnly:
        setToolButtonStyle(Qt::ToolButtonIconOnly);
        break;
    case DisplayMode::LabelOnly:
        setToolButtonStyle(Qt::ToolButtonTextOnly);
        break;
    case DisplayMode::Default:
    case DisplayMode::IconAndLabel:
        setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        break;
    }
    itemsChanged();
}

void Toolbar::setShowsBaselineSeparator(bool shows)
{
    _showsBaselineSeparator = shows;
    update();
}

void Toolbar::attachToWindow(QWidget *window)
{
    if (auto *mainWindow = qobject_cast<QMainWindow *>(window)) {
        mainWindow->addToolBar(Qt::TopToolBarArea, this);
    } else if (window) {
        setParent(window);
        if (auto *layout = qobject_cast<QVBoxLayout *>(window->layout()))
            layout->insertWidget(0, this);
        show();
    }
    // Must be set before the items are put in: the itemsChanged that ends the load is then let
    // through. With autosaving on, a first attachment therefore stores the default items straight
    // away.
    _attached = true;
    const QVariantMap saved =
        _autosavesConfiguration ? UserDefaults::standard().dictionaryForKey(configurationDefaultsKey(_identifier))
                                : QVariantMap();
    // Tests for the key and not for a filled list, so a toolbar the user emptied comes back empty
    // instead of with the defaults.
    if (saved.contains(ItemIdentifiersKey))
        setConfigurationFromDictionary(saved);
    else
        setItemIdentifiers(defaultItemIdentifiers());
}

// ---- Items ----

QList<ToolbarItem *> Toolbar::items() const
{
    // Other actions in the toolbar are skipped, so the indexes taken by the insert, remove and
    // move methods count ToolbarItems, not actions.
    QList<ToolbarItem *> items;
    for (QAction *action : actions()) {
        if (auto *item = qobject_cast<ToolbarItem *>(action))
            items.append(item);
    }
    return items;
}

QStringList Toolbar::itemIdentifiers() const
{
    QStringList identifiers;
    for (ToolbarItem *item : items())
        identifiers.append(item->itemIdentifier());
    return identifiers;
}

ToolbarItem *Toolbar::itemWithIdentifier(const QString &identifier) const
{
    for (ToolbarItem *item : items()) {
        if (item->itemIdentifier() == identifier)
            return item;
    }
    return nullptr;
}

QStringList Toolbar::allowedItemIdentifiers() const
{
    QStringList allowed;
    // If the delegate is gone or throws, the list stays empty. The const_cast is needed because
    // the delegate takes a non-const toolbar.
    runGuarded([&] {
        if (const auto answering = delegate())
            allowed = answering->toolbarAllowedItemIdentifiers(const_cast<Toolbar *>(this));
    });
    return allowed;
}

QStringList Toolbar::defaultItemIdentifiers() const
{
    QStringList defaults;
    runGuarded([&] {
        if (const auto answering = delegate())
            defaults = answering->toolbarDefaultItemIdentifiers(const_cast<Toolbar *>(this));
    });
    return defaults;
}

ToolbarItem *Toolbar::insertItemWithItemIdentifier(const QString &identifier, int index)
{
    // Being named in either list is enough, so a delegate's default item need not be among the
    // allowed ones to be inserted here.
    if (!allowedItemIdentifiers().contains(identifier) && !defaultItemIdentifiers().contains(identifier))
        return nullptr;
    if (!isSpaceOrSeparator(identifier) && itemWithIdentifier(identifier))
        return nullptr;
    ToolbarItem *item = makeItem(identifier, true);
    if (!item)
        return nullptr;
    insertMadeItem(item, index);
    return item;
}

std::unique_ptr<ToolbarItem> Toolbar::makeItemForDisplay(const QString &identifier)
{
    // Passing false tells the delegate that the item is only for show. The item gets no toolbar
    // parent here and no add notification is sent.
    return std::unique_ptr<ToolbarItem>(makeItem(identifier, false));
}

ToolbarItem *Toolbar::makeItem(const QString &identifier, bool willBeInserted)
{
    // The platform's items come first, so a delegate is not asked for an identifier such as
    // SeparatorItemIdentifier and cannot replace that item.
    if (ToolbarItem *own = makePlatformItem(identifier))
        return own;
    ToolbarItem *item = nullptr;
    runGuarded([&] {
        if (const auto answering = delegate())
            item = answering->toolbarItemForItemIdentifier(this, identifier, willBeInserted);
    });
    return item;
}

ToolbarItem *Toolbar::makePlatformItem(const QString &identifier)
{
    if (identifier == SpaceItemIdentifier || identifier == FlexibleSpaceItemIdentifier) {
        auto *item = new ToolbarItem(identifier);
        const bool flexible = identifier == FlexibleSpaceItemIdentifier;
        item->setPaletteLabel(flexible ? QStringLiteral("Flexible Space") : QStringLiteral("Space"));
        // The space is the toolbar's own widget; it goes with its item.
        auto *space = new QWidget(this);
        // A child widget that is not explicitly hidden appears when its parent is shown. Without
        // this, a space made only for display would turn up loose inside the toolbar.
        space->hide();
        space->setSizePolicy(flexible ? QSizePolicy::Expanding : QSizePolicy::Fixed, QSizePolicy::Preferred);
        if (!flexible)
            space->setFixedWidth(SpaceItemWidth);
        item->setView(space);
        // The widget's parent is the toolbar, not the item, so without this connection each
        // removed space would leave its widget behind until the toolbar ends.
        connect(item, &QObject::destroyed, space, &QObject::deleteLater);
        return item;
    }
    if (identifier == SeparatorItemIdentifier) {
        auto *item = new ToolbarItem(identifier);
        item->setPaletteLabel(QStringLiteral("Separator"));
        item->setSeparator(true);
        return item;
    }
    if (identifier == PrintItemIdentifier) {
        auto *item = new ToolbarItem(identifier);
        item->setLabel(QStringLiteral("Print"));
        item->setPaletteLabel(QStringLiteral("Print"));
        item->setToolTip(QStringLiteral("Print"));
        item->setImage(QIcon::fromTheme(QStringLiteral("document-print")));
        item->setItemAction(QStringLiteral("printDocument:"));
        return item;
    }
    if (identifier == CustomizeToolbarItemIdentifier) {
        auto *item = new ToolbarItem(identifier);
        item->setLabel(QStringLiteral("Customize"));
        item->setPaletteLabel(QStringLiteral("Customize"));
        item->setToolTip(QStringLiteral("Customize Toolbar"));
        item->setImage(QIcon::fromTheme(QStringLiteral("configure-toolbars")));
        // The item runs the dialog of its own toolbar, whatever the responder chain holds.
        item->setItemAction(QStringLiteral("runToolbarCustomizationPalette:"));
        item->setTarget(ActionTarget(static_cast<QObject *>(item)));
        connect(item, &QAction::triggered, this, [this] { runCustomizationPalette(); });
        return item;
    }
    return nullptr;
}

void Toolbar::insertMadeItem(ToolbarItem *item, int index)
{
    // From here the toolbar owns the item, whichever side made it.
    item->setParent(this);
    // Stored as a QObject pointer, so an observer has to read it back as that type and cast it to
    // ToolbarItem.
    QVariantMap userInfo{{ItemKey, QVariant::fromValue<QObject *>(item)}};
    const Notification notification{WillAddItemNotification, this, {}, userInfo};
    if (const auto answering = delegate())
        runGuarded([&] { answering->toolbarWillAddItem(notification); });
    NotificationCenter::defaultCenter().post(notification);

    // Read after the notifications, since a delegate or observer may have changed the items while
    // handling them. With three items, index 1 inserts before the second, while -1 or 3 gives a
    // null `before`, which insertAction takes as the end.
    const QList<ToolbarItem *> present = items();
    QAction *before = index >= 0 && index < present.size() ? present.at(index) : nullptr;
    insertAction(before, item);
    const bool selectable = [&] {
        QStringList identifiers;
        if (const auto answering = delegate())
            runGuarded([&] { identifiers = answering->toolbarSelectableItemIdentifiers(this); });
        return identifiers.contains(item->itemIdentifier());
    }();
    if (selectable) {
        item->setCheckable(true);
        _showingSelection = true;
        // An item that is put back while its identifier is still the selected one, as when the
        // arrangement is reloaded, shows as selected again.
        item->setChecked(item->itemIdentifier() == _selectedItemIdentifier);
        _showingSelection = false;
        // A click toggles the item before its action is sent (the action was connected when
        // the item was made): selecting it here lets an action that refuses undo the selection.
        connect(item, &QAction::toggled, this, [this, item] {
            // Clicking the item that is already selected unchecks it and also arrives here;
            // selecting the same identifier checks it again, so a click cannot clear the
            // selection. The toggle caused by that re-checking is ignored through the flag.
            if (!_showingSelection)
                setSelectedItemIdentifier(item->itemIdentifier());
        });
    }
    itemsChanged();
}

void Toolbar::removeItemAtIndex(int index)
{
    const QList<ToolbarItem *> present = items();
    if (index < 0 || index >= present.size())
        return;
    ToolbarItem *item = present.at(index);
    // The item leaves the toolbar first but lives until both notifications are done. Receivers may
    // use the pointer while they are called, but must not keep it, as it is deleted right after.
    removeAction(item);
    QVariantMap userInfo{{ItemKey, QVariant::fromValue<QObject *>(item)}};
    const Notification notification{DidRemoveItemNotification, this, {}, userInfo};
    if (const auto answering = delegate())
        runGuarded([&] { answering->toolbarDidRemoveItem(notification); });
    NotificationCenter::defaultCenter().post(notification);
    delete item;
    itemsChanged();
}

void Toolbar::moveItem(int from, int to)
{
    const QList<ToolbarItem *> present = items();
    if (from < 0 || from >= present.size() || to < 0 || to >= present.size() || from == to)
        return;
    ToolbarItem *item = present.at(from);
    // Moving keeps the item (and its view) as it is: no item is made or removed.
    removeAction(item);
    // `to` is the item's index in the finished order, so the neighbour is looked up after the
    // removal. Moving 0 to 2 in A B C D leaves B C D, inserts before D and gives B C A D. Moving
    // to 3 finds no neighbour and appends.
    const QList<ToolbarItem *> rest = items();
    insertAction(to < rest.size() ? rest.at(to) : nullptr, item);
    itemsChanged();
}

void Toolbar::setItemIdentifiers(const QStringList &identifiers)
{
    // The earlier value is restored, not false, because setConfigurationFromDictionary calls this
    // while loading. The itemsChanged below then stays silent and the outer call saves and signals
    // once for the whole load.
    const bool wasLoading = _loading;
    _loading = true;
    removeAllItems();
    // Index -1 appends, which keeps the given order. Identifiers that are refused, or for which no
    // item is made, are passed over without stopping the rest.
    for (const QString &identifier : identifiers)
        insertItemWithItemIdentifier(identifier, -1);
    _loading = wasLoading;
    itemsChanged();
}

void Toolbar::removeAllItems()
{
    while (!items().isEmpty())
        removeItemAtIndex(int(items().size()) - 1);
}

void Toolbar::setSelectedItemIdentifier(const QString &identifier)
{
    QStringList selectable;
    if (const auto answering = delegate())
        runGuarded([&] { selectable = answering->toolbarSelectableItemIdentifiers(this); });
    // Anything the delegate does not list as selectable, or any identifier once the delegate is
    // gone, clears the selection.
    _selectedItemIdentifier = selectable.contains(identifier) ? identifier : QString();
    // Rises even when the selection stays the same or is cleared, since it records that the call
    // was made.
    ++_selectionChangeCount;
    updateSelectableItems();
}

void Toolbar::updateSelectableItems()
{
    // setChecked emits toggled, which would otherwise lead back into setSelectedItemIdentifier for
    // each item changed here. Restoring the former value keeps an outer guard in force.
    const bool wasShowing = std::exchange(_showingSelection, true);
    for (ToolbarItem *item : items()) {
        if (item->isCheckable())
            item->setChecked(!_selectedItemIdentifier.isEmpty() && item->itemIdentifier() == _selectedItemIdentifier);
    }
    _showingSelection = wasShowing;
}

// ---- Configuration ----

QVariantMap Toolbar::configurationDictionary() const
{
    QVariantList identifiers;
    for (const QString &identifier : itemIdentifiers())
        identifiers.append(identifier);
    return {{ItemIdentifiersKey, identifiers}, {DisplayModeKey, int(_displayMode)}};
}

void Toolbar::setConfigurationFromDictionary(const QVariantMap &configuration)
{
    const bool wasLoading = _loading;
    _loading = true;
    // A missing mode reads as 0, which is Default. A number outside 0 to 3, say 7, leaves the
    // current mode alone.
    const int mode = configuration.value(DisplayModeKey, 0).toInt();
    if (mode >= int(DisplayMode::Default) && mode <= int(DisplayMode::LabelOnly))
        setDisplayMode(DisplayMode(mode));
    // A saved identifier the delegate no longer allows is dropped, so a stale or edited
    // configuration cannot put unknown items in.
    const QStringList allowed = allowedItemIdentifiers();
    QStringList identifiers;
    // The saved order is kept. Without the key the list is empty, and the call below then removes
    // every item.
    for (const QVariant &value : configuration.value(ItemIdentifiersKey).toList()) {
        const QString identifier = value.toString();
        if (allowed.contains(identifier))
            identifiers.append(identifier);
    }
    setItemIdentifiers(identifiers);
    _loading = wasLoading;
    itemsChanged();
}

void Toolbar::saveConfiguration()
{
    if (!_autosavesConfiguration)
        return;
    UserDefaults::standard().setObject(configurationDictionary(), configurationDefaultsKey(_identifier));
}

// ---- Validation ----

void Toolbar::validateVisibleItems()
{
    // Cleared first, so an event during validation can arm a new run. A direct call also settles a
    // pending one: its timer finds the flag false and does nothing.
    _validationScheduled = false;
    for (ToolbarItem *item : items()) {
        // Items without an action, such as spaces and separators, keep their enabled state.
        if (!item->itemAction().isEmpty())
            item->setEnabled(ResponderChain::validateItem(item));
    }
}

void Toolbar::scheduleValidation()
{
    if (_validationScheduled)
        return;
    _validationScheduled = true;
    // A zero timeout fires once control is back in the event loop, so the click or key that armed
    // it has been handled by then.
    QTimer::singleShot(0, this, [self = QPointer<Toolbar>(this)] {
        if (self && self->_validationScheduled)
            self->validateVisibleItems();
    });
}

void Toolbar::showEvent(QShowEvent *event)
{
    QToolBar::showEvent(event);
    scheduleValidation();
}

bool Toolbar::eventFilter(QObject *watched, QEvent *event)
{
    // The receiver is tested before the event. As an application-wide filter this sees events
    // that other threads send or post, and those are theirs until their receiver has them. The
    // events that change what the toolbar's items may do go to widgets of the toolbar's thread.
    if (watched->thread() != QThread::currentThread() || !watched->isWidgetType())
        return QToolBar::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonRelease:
    case QEvent::KeyRelease:
    case QEvent::WindowActivate:
    case QEvent::Drop:
        // A hidden toolbar can skip this because showEvent schedules a validation when it appears.
        if (isVisible())
            scheduleValidation();
        break;
    default:
        break;
    }
    return QToolBar::eventFilter(watched, event);
}

void Toolbar::itemsChanged()
{
    // Until the toolbar has its items, the saved configuration is what it is going to read.
    if (_loading || !_attached)
        return;
    // Saved before the signal, so a listener that reads the user defaults finds the new
    // arrangement there.
    saveConfiguration();
    emit configurationChanged();
}

// ---- Customisation ----

ToolbarCustomizationDialog *Toolbar::runCustomizationPalette()
{
    if (!_allowsUserCustomization)
        return nullptr;
    if (!_customizationDialog) {
        _customizationDialog = new ToolbarCustomizationDialog(this, window());
        // Closing deletes the dialog and nulls the QPointer, which makes
        // customizationPaletteIsRunning false and lets the next call build a fresh one.
        _customizationDialog->setAttribute(Qt::WA_DeleteOnClose);
    }
    // open() returns without waiting for the user, so the caller gets the dialog while it is still
    // showing.
    _customizationDialog->open();
    _customizationDialog->raise();
    return _customizationDialog;
}

void Toolbar::paintEvent(QPaintEvent *event)
{
    QToolBar::paintEvent(event);
    if (!_showsBaselineSeparator)
        return;
    // Created after the base class has painted, so the line lies on top. It fills the last pixel
    // row: y is 39 for a height of 40.
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::Mid));
    painter.drawLine(0, height() - 1, width(), height() - 1);
}

void Toolbar::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu menu(this);
    const auto addMode = [&](const QString &title, DisplayMode mode) {
        QAction *choice = menu.addAction(title);
        choice->setCheckable(true);
        const bool iconAndLabel = mode == DisplayMode::IconAndLabel;
        // Default looks the same as icon and text and has no entry of its own, so that entry is
        // ticked for it. Choosing the entry stores IconAndLabel.
        choice->setChecked(_displayMode == mode || (iconAndLabel && _displayMode == DisplayMode::Default));
        connect(choice, &QAction::triggered, this, [this, mode] { setDisplayMode(mode); });
    };
    addMode(QStringLiteral("Icon and Text"), DisplayMode::IconAndLabel);
    addMode(QStringLiteral("Icon Only"), DisplayMode::IconOnly);
    addMode(QStringLiteral("Text Only"), DisplayMode::LabelOnly);
    if (_allowsUserCustomization) {
        menu.addSeparator();
        connect(menu.addAction(QStringLiteral("Customize Toolbar\u2026")), &QAction::triggered, this,
                [this] { runCustomizationPalette(); });
    }
    // exec() blocks until the menu closes, so the menu on the stack outlives the choice made in
    // it.
    menu.exec(event->globalPos());
}

} // namespace platform
