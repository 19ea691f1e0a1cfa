/*
 * Registers the class under its name during static initialisation, with the action readable and
 * writable; the menu item is not registered.
 */
#include "MenuItemElement.h"

#include "Platform/Foundation/ClassRegistration.h"

#include <QAction>

namespace MenuItemElementRegistration {

const auto registration =
    platform::ClassRegistration<MenuItemElement, platform::Object>(QStringLiteral("MenuItemElement"))
        .property(QStringLiteral("action"), &MenuItemElement::action, &MenuItemElement::setAction);

} // namespace MenuItemElementRegistration
