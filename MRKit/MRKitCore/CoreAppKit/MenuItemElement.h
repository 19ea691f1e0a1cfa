#pragma once

#include "Platform/Foundation/Object.h"

#include <QAction>
#include <QPointer>
#include <QString>

class QAction;

// One entry of the application controller's action table: a main-menu item and the action
// derived from its title.
class MenuItemElement : public platform::Object
{
public:
    MenuItemElement() = default;

    // The menu owns the item; an item deleted since the walk reads as nullptr.
    QAction *menuItem() const { return _menuItem.data(); }
    void setMenuItem(QAction *menuItem) { _menuItem = menuItem; }
    // The action performed for the item ("export:").
    const QString &action() const { return _action; }
    void setAction(const QString &action) { _action = action; }

private:
    QPointer<QAction> _menuItem;
    QString _action;
};
