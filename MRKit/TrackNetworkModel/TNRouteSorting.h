#pragma once

#include "HVStringLocalizerDelegate.h"

#include "Platform/AppKit/MenuDelegate.h"
#include "Platform/Foundation/Object.h"
#include "Platform/Store/SortDescriptor.h"

#include <QList>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

class QAction;
class QMenu;

namespace platform {
class PopUpButton;
}

// Lets the user choose how a list of routes is sorted: by one of six keys of a route or not at
// all, ascending or descending. It makes the menu items for the choice, keeps an optional pop-up
// button whose menu shows them with the choice in force checked, holds the sort descriptor and
// tells every change made through the menu to the change handler. Nil means unsorted; a direction
// chosen before any key gives a descriptor without a key, which sorts nothing either (lists keep
// their order). Main thread only.
class TNRouteSorting : public platform::Object, public HVStringLocalizerDelegate, public platform::MenuDelegate
{
public:
    using SortDescriptor = std::optional<platform::SortDescriptor>;
    using ChangeHandler = std::function<void(const SortDescriptor &sortDescriptor)>;

    static inline const QString SortDescriptorKey = QStringLiteral("sortDescriptor");

    // initWithSortDescriptor:changeHandler:
    explicit TNRouteSorting(const SortDescriptor &sortDescriptor = std::nullopt, ChangeHandler changeHandler = {});
    ~TNRouteSorting() override;

    const SortDescriptor &sortDescriptor() const { return _sortDescriptor; }
    // Takes a descriptor that differs from the current one and updates the pop-up button's
    // selection; the change handler is not called (the owner made the change).
    void setSortDescriptor(const SortDescriptor &sortDescriptor);

    // New items, each checked as the choice in force says: the six keys, a separator, the two
    // directions.
    QList<QAction *> sortMenuItems();
    // The same after the "noSelection" item and a separator.
    QList<QAction *> sortMenuItemsIncludingNilItem();
    QAction *sortMenuItemForKeyPath(const QString &keyPath, const QString &title);
    QAction *sortMenuItemForOrderAscending(bool ascending, const QString &title);

    // The pop-up button over sortMenuItemsIncludingNilItem, made on the first call (this object
    // is its menu's delegate); later calls answer the same button.
    platform::PopUpButton *autoupdatingPopUpButtonIncludingNilItem();
    // Selects the item of the descriptor's key in the button's menu (none without a descriptor)
    // and gives the button its title.
    void updateSelectedPopupbuttonItem();

    // The items' actions.
    void changeSortRoutesByKeyPath(QAction *item);
    void changeSortRoutesNone(QAction *item);
    void changeSortRoutesOrder(QAction *item);
    // Announces the change of "sortDescriptor", takes the descriptor, calls the change handler.
    void updateSortDescriptor(const SortDescriptor &sortDescriptor);

    // Checks the items of the choice in force before the menu shows.
    void menuWillOpen(QMenu *menu) override;
    // The framework's text of the key; null for a null key.
    QString localizedStringForKey(const QString &key) override;

    // Drops the change handler and the pop-up button.
    void dispose();

private:
    QAction *menuItem(const QString &titleKey, const QVariant &representedObject, const QString &action);
    // The direction in force: descending without a descriptor.
    bool currentAscending() const;
    QString currentKey() const;

    SortDescriptor _sortDescriptor;
    ChangeHandler _changeHandler;
    QPointer<platform::PopUpButton> _popupButton;
};
