#pragma once

#include "MenuItemElement.h"

#include "HVSparseArray.h"
#include "HVStringLocalizerDelegate.h"

#include "Platform/AppKit/UserInterfaceValidations.h"
#include "Platform/Foundation/ClassRegistration.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/Object.h"

#include <QAction>
#include <QString>

#include <memory>

class QAction;
class QMenu;

using MenuItemActionTable = HVSparseArray<std::shared_ptr<MenuItemElement>>;

// Base of the application controller, the application's delegate. The main menu names its
// commands by their titles: every item whose action is the generic "handleMenuItem:" is mapped,
// when the menu has been built (awakeFromNib), to an action derived from its title
// ("Export_" gives "export:"), which choosing the item performs on the controller.
//
// The mapping is taken from the titles as they stand at the walk: a subclass that localises the
// menu calls the base's awakeFromNib first and localises afterwards.
//
// Subclasses register their actions as named operations of their class (taking the menu item as
// their one argument) and register the class with HVAppController as its superclass. The
// controller is the last responder of the responder chain once the application makes it its
// delegate (platform::Application::setDelegate). Main thread only.
class HVAppController : public platform::Object,
                        public HVStringLocalizerDelegate,
                        public platform::MenuItemValidation
{
public:
    // The action the main menu gives the items that are dispatched by title.
    static inline const QString HandleMenuItemAction = QStringLiteral("handleMenuItem:");

    static platform::ClassRegistration<HVAppController, platform::Object> &classRegistration();

    HVAppController();
    ~HVAppController() override;

    // Empty: the class set-up hook of subclasses.
    static void initialize() {}

    // Builds the action table. Subclasses call it before their own set-up.
    virtual void awakeFromNib();
    // Replaces the table by a new empty one bound to the main queue and walks the main menu.
    void setupMenuItemActions();
    // The walk: every item of the menu with the generic action is entered with the action of its
    // title, and every submenu is walked, depth first. Subclasses may derive the actions by
    // another rule; they fill menuItemActions in the same way.
    virtual void recursiveCollectMenuItemActions(QMenu *menu);

    // The generic action: performs the actions entered for the item.
    void handleMenuItem(QAction *item);
    // Items with the generic action are always enabled; others when the controller has their action.
    bool validateMenuItem(QAction *item) override;

    // Answers the key unchanged; subclasses supply their texts.
    QString localizedStringForKey(const QString &key) override;

    // Empty; a subclass's override calls the base first.
    virtual void applicationDidFinishLaunching(const platform::Notification &notification);

    const std::shared_ptr<MenuItemActionTable> &menuItemActions() const { return _menuItemActions; }

    // The action an item title stands for: one trailing "_" dropped, the first character
    // lower-cased, a colon appended ("Save__" gives "save_:"). Empty for a title that is empty
    // once the underscore is dropped.
    static QString actionForMenuItemTitle(const QString &title);

protected:
    std::shared_ptr<MenuItemActionTable> _menuItemActions;
};
