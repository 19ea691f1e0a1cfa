#pragma once

#include "Platform/AppKit/ActionTarget.h"

#include <QString>

#include <vector>

class QAction;
class QMenu;
class QObject;
class QWidget;

namespace platform {

// Actions by name, sent along the responder chain: the focus widget of the active window, its
// parents up to the window (which is also its window controller), the window's document; then,
// when another window is the main window, the same for that window; last the application's
// delegate. An item (menu item, toolbar item) names its action and, optionally, an explicit
// target; without one the first responder of the chain that performs the action receives it.
//
// Items are enabled by the target their action would reach: no target disables the item, and a
// target is asked through its validators (see UserInterfaceValidations.h).
//
// An exception thrown by an action or a validator is handed to the platform's uncaught-exception
// handler here, so it never unwinds through Qt's event loop. Main thread only.
class ResponderChain
{
public:
    ResponderChain() = delete;

    // The chain as it stands now, first responder first.
    static std::vector<ActionTarget> responders();

    // The object that would receive the action: the explicit target when it performs the action
    // (a null target otherwise), else the first responder of the chain that does.
    static ActionTarget targetForAction(const QString &action, const ActionTarget &target = {},
                                        QObject *sender = nullptr);
    // Sends the action through the application object (Application::sendAction), which may
    // refine the sending; under a plain QApplication straight to deliverAction. Answers whether
    // the action was handled.
    static bool sendAction(const QString &action, const ActionTarget &target, QObject *sender);
    // Sends the action to the target found as above. Answers whether a target performed it
    // without throwing.
    static bool deliverAction(const QString &action, const ActionTarget &target, QObject *sender);

    // ---- Items ----

    // The action an item sends ("export:") and its explicit target, kept as properties of the item
    // (the action under "action", which the menu additions of the kit share).
    static QString itemAction(const QObject *item);
    static void setItemAction(QObject *item, const QString &action);
    static ActionTarget itemTarget(const QObject *item);
    // A QObject target is held weakly, a platform object too (through its shared pointer, when it
    // has one). An item that is its own target performs its action itself: the chain leaves it.
    static void setItemTarget(QObject *item, const ActionTarget &target);
    static bool itemPerformsItself(const QObject *item);

    // Makes the item send its action through the chain when triggered; an action that finds no
    // target beeps. Connecting twice connects once.
    static void connectItem(QAction *item);

    // Whether the item is enabled, as its action's target says; an item without an action keeps
    // its state. validateMenuItem and validateMenu also set the items' enabled state.
    static bool validateItem(QObject *item);
    static bool validateMenuItem(QAction *item);
    // Validates every item of the menu (its submenus validate when they show).
    static void validateMenu(QMenu *menu);

private:
    static ActionTarget targetInChain(const QString &action, const std::vector<ActionTarget> &chain);
    static bool validateItemInChain(QObject *item, const std::vector<ActionTarget> &chain);
};

} // namespace platform
