/*
 * Holds the sorting chosen for a list of routes and builds the menu items that change it. Each
 * item carries its choice as represented object and the name of an action; the operations
 * registered here turn that name and the sending item into a call of the matching change method.
 * Those methods meet in updateSortDescriptor, which notifies observers and the change handler,
 * while a descriptor set by the owner goes through setSortDescriptor and only moves the button's
 * selection. Check marks are worked out from the represented objects again whenever the button's
 * menu opens.
 */
#include "TNRouteSorting.h"

#include "HVDebug.h"
#include "HVStringLocalizer.h"
#include "MRKitLocalizer.h"
#include "Menu+HVKitAdditions.h"
#include "MenuItem+HVKitAdditions.h"

#include "Platform/AppKit/PopUpButton.h"
#include "Platform/AppKit/ResponderChain.h"
#include "Platform/Foundation/ClassRegistration.h"
#include "Platform/Foundation/Null.h"
#include "Platform/Store/SortDescriptorsValueTransformer.h"

#include <QAction>
#include <QMenu>

namespace {

// These names serve twice, for the operations registered below and for the items' actions, so both
// uses must keep sharing one constant.
const QString ChangeByKeyPathAction = QStringLiteral("changeSortRoutesByKeyPath:");
const QString ChangeNoneAction = QStringLiteral("changeSortRoutesNone:");
const QString ChangeOrderAction = QStringLiteral("changeSortRoutesOrder:");

// An absent descriptor becomes an invalid variant, which is how readers of the property by key see
// nil.
QVariant variantOf(const TNRouteSorting::SortDescriptor &descriptor)
{
    return descriptor ? QVariant::fromValue(*descriptor) : QVariant();
}

QAction *senderItem(const QVariant &sender)
{
    // Gives null when the sender is not a QAction. The key and order actions report that and stop;
    // the none action does not look at its item.
    return qobject_cast<QAction *>(sender.value<QObject *>());
}

// Registers the class while the program's statics are initialized. It reads the action names, so
// they must stay defined above it in this file.
const auto tnRouteSortingRegistration =
    platform::ClassRegistration<TNRouteSorting>(QStringLiteral("TNRouteSorting"))
        .property(TNRouteSorting::SortDescriptorKey,
                  [](const TNRouteSorting &sorting) { return variantOf(sorting.sortDescriptor()); },
                  [](TNRouteSorting &sorting, const QVariant &value) {
                      // A value that is not a sort descriptor, nil and the null object included,
                      // means unsorted.
                      sorting.setSortDescriptor(value.canConvert<platform::SortDescriptor>() && !platform::isNilOrNull(value)
                                                    ? TNRouteSorting::SortDescriptor(value.value<platform::SortDescriptor>())
                                                    : std::nullopt);
                  })
        // updateSortDescriptor announces its change itself; the owner's setter is not observed.
        .manualNotification({TNRouteSorting::SortDescriptorKey})
        .operation(ChangeByKeyPathAction,
                   [](TNRouteSorting &sorting, const QVariant &sender) { sorting.changeSortRoutesByKeyPath(senderItem(sender)); })
        .operation(ChangeNoneAction,
                   [](TNRouteSorting &sorting, const QVariant &sender) { sorting.changeSortRoutesNone(senderItem(sender)); })
        .operation(ChangeOrderAction,
                   [](TNRouteSorting &sorting, const QVariant &sender) { sorting.changeSortRoutesOrder(senderItem(sender)); });

QString describeObject(const QObject *object)
{
    return object ? QStringLiteral("<%1 0x%2>")
                        .arg(QString::fromLatin1(object->metaObject()->className()))
                        .arg(quintptr(object), 0, 16)
                  : QStringLiteral("(null)");
}

} // namespace

TNRouteSorting::TNRouteSorting(const SortDescriptor &sortDescriptor, ChangeHandler changeHandler)
    : _sortDescriptor(sortDescriptor)
    , _changeHandler(std::move(changeHandler))
{
}

TNRouteSorting::~TNRouteSorting()
{
    // The button's menu and items may outlive this object in a window: they must not point at it.
    dispose();
}

void TNRouteSorting::setSortDescriptor(const SortDescriptor &sortDescriptor)
{
    if (_sortDescriptor == sortDescriptor)
        return;
    _sortDescriptor = sortDescriptor;
    // The check marks of the items are not touched here; menuWillOpen sets them before they can be
    // seen.
    updateSelectedPopupbuttonItem();
}

bool TNRouteSorting::currentAscending() const
{
    return _sortDescriptor ? _sortDescriptor->ascending() : false;
}

QString TNRouteSorting::currentKey() const
{
    return _sortDescriptor ? _sortDescriptor->keyPath() : QString();
}

QAction *TNRouteSorting::menuItem(const QString &titleKey, const QVariant &representedObject, const QString &action)
{
    // The title is looked up with this object as the localizer's delegate, so
    // localizedStringForKey supplies it from the framework's texts.
    auto *item = HVKitAdditions::menuItemWithTitle(HVStringLocalizer::localize(titleKey, this), representedObject);
    item->setCheckable(true);
    platform::ResponderChain::setItemAction(item, action);
    // The item points back at this object, which is why dispose has to clear the targets of the
    // button's items.
    platform::ResponderChain::setItemTarget(item, platform::ActionTarget(static_cast<platform::Object *>(this)));
    platform::ResponderChain::connectItem(item);
    return item;
}

QAction *TNRouteSorting::sortMenuItemForKeyPath(const QString &keyPath, const QString &title)
{
    // The key path is stored as a string, and the order items store a bool: menuWillOpen tells the
    // kinds of item apart by that type.
    QAction *item = menuItem(title, keyPath, ChangeByKeyPathAction);
    HVKitAdditions::setState(item, _sortDescriptor && _sortDescriptor->keyPath() == keyPath ? 1 : 0);
    return item;
}

QAction *TNRouteSorting::sortMenuItemForOrderAscending(bool ascending, const QString &title)
{
    QAction *item = menuItem(title, ascending, ChangeOrderAction);
    // Without a descriptor the direction counts as descending, so "descending" is checked even
    // while nothing is sorted.
    HVKitAdditions::setState(item, currentAscending() == ascending ? 1 : 0);
    return item;
}

QList<QAction *> TNRouteSorting::sortMenuItems()
{
    // The separator has no parent yet; whoever takes the list has to adopt or delete it.
    auto *separator = new QAction(nullptr);
    separator->setSeparator(true);
    return {sortMenuItemForKeyPath(QStringLiteral("creationDate"), QStringLiteral("sortByDateCreated")),
            sortMenuItemForKeyPath(QStringLiteral("modificationDate"), QStringLiteral("sortByDateModified")),
            sortMenuItemForKeyPath(QStringLiteral("distance"), QStringLiteral("sortByDistance")),
            sortMenuItemForKeyPath(QStringLiteral("ascent"), QStringLiteral("sortByAscent")),
            sortMenuItemForKeyPath(QStringLiteral("title"), QStringLiteral("sortByTitle")),
            sortMenuItemForKeyPath(QStringLiteral("toponym"), QStringLiteral("sortByToponym")),
            separator,
            sortMenuItemForOrderAscending(true, QStringLiteral("ascending")),
            sortMenuItemForOrderAscending(false, QStringLiteral("descending"))};
}

QList<QAction *> TNRouteSorting::sortMenuItemsIncludingNilItem()
{
    // The null object marks this item as the unsorted choice, both for menuWillOpen and against
    // the strings and bools of the other items.
    QAction *none = menuItem(QStringLiteral("noSelection"), platform::null(), ChangeNoneAction);
    HVKitAdditions::setState(none, _sortDescriptor ? 0 : 1);
    auto *separator = new QAction(nullptr);
    separator->setSeparator(true);
    return QList<QAction *>{none, separator} + sortMenuItems();
}

platform::PopUpButton *TNRouteSorting::autoupdatingPopUpButtonIncludingNilItem()
{
    // The pointer clears itself when the button is destroyed, for instance together with its
    // window; the next call then builds a new one.
    if (_popupButton)
        return _popupButton;
    auto *button = new platform::PopUpButton(QRectF(), false);
    button->setBezelStyle(platform::PopUpButton::RoundRectBezelStyle);
    QMenu *menu = button->popUpMenu();
    for (QAction *item : sortMenuItemsIncludingNilItem()) {
        // Adding an action to a QMenu does not hand over ownership, so the menu is made the parent
        // and the items go when it goes.
        item->setParent(menu);
        menu->addAction(item);
    }
    platform::MenuDelegate::setDelegate(menu, this);
    // Must be set before the selection is updated, which does nothing without a button.
    _popupButton = button;
    updateSelectedPopupbuttonItem();
    return button;
}

void TNRouteSorting::updateSelectedPopupbuttonItem()
{
    if (!_popupButton)
        return;
    QAction *item = _sortDescriptor ? HVKitAdditions::itemRepresentingObject(_popupButton->popUpMenu(),
                                                                               _sortDescriptor->keyPath())
                                    : nullptr;
    _popupButton->selectItem(item);
    _popupButton->synchronizeTitleAndSelectedItem();
}

void TNRouteSorting::changeSortRoutesByKeyPath(QAction *item)
{
    if (!HVEnsureNotNil(item))
        return;
    const QString keyPath = item->data().toString();
    if (_sortDescriptor && _sortDescriptor->keyPath() == keyPath)
        return;
    // The direction carries over from the current descriptor: "distance" ascending becomes "title"
    // ascending. From unsorted, the first key chosen sorts descending.
    updateSortDescriptor(platform::SortDescriptor(keyPath, currentAscending()));
}

void TNRouteSorting::changeSortRoutesNone(QAction *)
{
    // Dropping the descriptor drops its direction too: after "title" ascending and then no
    // sorting, choosing "title" again gives descending. There is no comparison with the current
    // state, so the handler is called even if nothing was sorted before.
    updateSortDescriptor(std::nullopt);
}

void TNRouteSorting::changeSortRoutesOrder(QAction *item)
{
    if (!HVEnsureNotNil(item))
        return;
    const bool ascending = item->data().toBool();
    // From unsorted, "descending" therefore changes nothing, while "ascending" stores a descriptor
    // with a null key and true. A key chosen afterwards takes its direction from that descriptor.
    if (ascending == currentAscending())
        return;
    updateSortDescriptor(platform::SortDescriptor(currentKey(), ascending));
}

void TNRouteSorting::updateSortDescriptor(const SortDescriptor &sortDescriptor)
{
    // The property is registered for manual notification, so this call and didChangeValueForKey
    // must stay paired around the assignment. The handler runs between them: it already reads the
    // new descriptor from this object, and observers hear of the completed change after it
    // returns.
    willChangeValueForKey(SortDescriptorKey);
    _sortDescriptor = sortDescriptor;
    if (_changeHandler)
        _changeHandler(_sortDescriptor);
    didChangeValueForKey(SortDescriptorKey);
}

void TNRouteSorting::menuWillOpen(QMenu *menu)
{
    if (!menu)
        return;
    QMenu *popupMenu = _popupButton ? _popupButton->popUpMenu() : nullptr;
    // A menu other than the button's is reported but still updated, since the loop below needs
    // nothing but the items' represented objects.
    if (popupMenu != menu)
        hvdebug::fail(HV_CHECK_SITE(false), QStringLiteral("%1 == %2 (%3 == %4)")
                                                .arg(QStringLiteral("_popupButton.menu"), QStringLiteral("menu"),
                                                     describeObject(popupMenu), describeObject(menu)));
    for (QAction *item : menu->actions()) {
        const QVariant represented = item->data();
        // An item that represents none of the three kinds stays unchecked. With "distance"
        // ascending, the items holding "distance" and true are checked; without a descriptor, the
        // null item and the one holding false are.
        bool checked = false;
        if (platform::isNull(represented))
            checked = !_sortDescriptor;
        else if (represented.typeId() == QMetaType::QString)
            checked = _sortDescriptor && represented.toString() == _sortDescriptor->keyPath();
        else if (represented.typeId() == QMetaType::Bool)
            checked = represented.toBool() == currentAscending();
        HVKitAdditions::setState(item, checked ? 1 : 0);
    }
}

QString TNRouteSorting::localizedStringForKey(const QString &key)
{
    if (key.isNull())
        return QString();
    return MRKitLocalizer::localizedStringForKey(key);
}

void TNRouteSorting::dispose()
{
    // Dropped before the early return, so that the handler goes even if no button was ever made. A
    // repeated call finds nothing left to do.
    _changeHandler = nullptr;
    if (!_popupButton)
        return;
    if (QMenu *menu = _popupButton->popUpMenu()) {
        platform::MenuDelegate::setDelegate(menu, nullptr);
        for (QAction *item : menu->actions())
            platform::ResponderChain::setItemTarget(item, {});
    }
    // A button placed in a window belongs to the window; one never placed goes with the sorting.
    if (!_popupButton->parent())
        delete _popupButton.data();
    // Deleting the button has already cleared this pointer; the line matters for a button that
    // lives on in its window.
    _popupButton = nullptr;
}
