/*
 * Keeps a menu's delegate and its aboutToShow connection as properties of the menu itself, so
 * there is no separate table to maintain. setDelegate() drops the earlier connection before making
 * a new one, which keeps menuWillOpen() to one call per opening.
 */
#include "Platform/AppKit/MenuDelegate.h"

#include <QMenu>
#include <QMetaObject>
#include <QVariant>

namespace platform {

namespace {

const char DelegateProperty[] = "platformMenuDelegate";
const char ConnectionProperty[] = "platformMenuDelegateConnection";

} // namespace

MenuDelegate::~MenuDelegate() = default;

void MenuDelegate::setDelegate(QMenu *menu, MenuDelegate *delegate)
{
    if (!menu)
        return;
    const QVariant connection = menu->property(ConnectionProperty);
    if (connection.canConvert<QMetaObject::Connection>())
        QObject::disconnect(connection.value<QMetaObject::Connection>());
    // Stored as a void pointer made from MenuDelegate, the exact type delegate() casts back to; a
    // subclass pointer could have another address under multiple inheritance.
    menu->setProperty(DelegateProperty, QVariant::fromValue(static_cast<void *>(delegate)));
    if (!delegate) {
        menu->setProperty(ConnectionProperty, QVariant());
        return;
    }
    const QMetaObject::Connection made =
        QObject::connect(menu, &QMenu::aboutToShow, menu, [menu, delegate] { delegate->menuWillOpen(menu); });
    menu->setProperty(ConnectionProperty, QVariant::fromValue(made));
}

MenuDelegate *MenuDelegate::delegate(const QMenu *menu)
{
    return menu ? static_cast<MenuDelegate *>(menu->property(DelegateProperty).value<void *>()) : nullptr;
}

} // namespace platform
