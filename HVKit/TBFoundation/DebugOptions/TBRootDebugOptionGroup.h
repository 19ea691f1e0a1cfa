#pragma once

#include "TBDebugOptionGroup.h"

class QAction;
class QWidget;

// The top group: the "Debug" menu of the menu bar. Modules add their sub-groups to it by
// registering "createOption..." operations (see TBDebugOptionGroup).
class TBRootDebugOptionGroup : public TBDebugOptionGroup
{
public:
    TBRootDebugOptionGroup() = default;

    static platform::ClassRegistration<TBRootDebugOptionGroup, TBDebugOptionGroup> &classRegistration();

    static std::shared_ptr<TBRootDebugOptionGroup> createRootGroup();

    // Always true.
    static bool isDebugMenuEnabled();
    // Stores the flag under "DebugMenuEnabled" (without writing the defaults out).
    static void setIsDebugMenuEnabled(bool enabled);

    // Inserts a "Debug" item holding this group's menu before the item, or at the end when the
    // item is not in the menu bar (or the application's main menu, a QMenu), and records that the debug menu is enabled. The group must
    // outlive the menu: the items hold their options weakly.
    void insertDebugMenuInMainMenu(QWidget *mainMenu, QAction *beforeItem);
    // The same, before the item whose tag (data) is the tag.
    void insertDebugMenuInMainMenu(QWidget *mainMenu, qint64 beforeItemWithTag);
    // Makes this group's menu the item's submenu.
    void createDebugMenuInMenuItem(QAction *item);

    // Adds the kit's "Foundation" sub-group.
    void createOptionTBFoundationDebugGroup();
};
