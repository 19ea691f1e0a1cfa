#pragma once

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QToolBar>
#include <QVariantMap>

#include <memory>

namespace platform {

class ToolbarCustomizationDialog;
class ToolbarDelegate;
class ToolbarItem;

// A window's toolbar whose items its delegate makes by identifier: the delegate names the
// default items, the items the user may add and those shown as selected. The user rearranges it
// in the customisation dialog (from the toolbar's context menu or the customise item). With
// autosaving on, the arrangement and display mode are kept in the user defaults under
// "NSToolbar Configuration <identifier>" and read back when the toolbar is attached to its window,
// so every window of the application with a toolbar of that identifier starts as the user left it.
//
// Items are children of the toolbar and end when they are removed. Before an item is added the
// delegate hears toolbarWillAddItem, after one is removed toolbarDidRemoveItem; both notifications
// are also posted on the default centre with the toolbar as object and the item under ItemKey.
// Exceptions the delegate throws are handed to the uncaught-exception handler, and the item is
// left out. Main thread only.
class Toolbar : public QToolBar
{
    Q_OBJECT

public:
    // The platform's own items, which every delegate may name.
    static inline const QString SpaceItemIdentifier = QStringLiteral("NSToolbarSpaceItem");
    static inline const QString FlexibleSpaceItemIdentifier = QStringLiteral("NSToolbarFlexibleSpaceItem");
    static inline const QString SeparatorItemIdentifier = QStringLiteral("NSToolbarSeparatorItem");
    static inline const QString PrintItemIdentifier = QStringLiteral("NSToolbarPrintItem");
    static inline const QString CustomizeToolbarItemIdentifier = QStringLiteral("NSToolbarCustomizeToolbarItem");

    static inline const QString WillAddItemNotification = QStringLiteral("NSToolbarWillAddItemNotification");
    static inline const QString DidRemoveItemNotification = QStringLiteral("NSToolbarDidRemoveItemNotification");
    // The item in the user information of both notifications, as a QObject pointer.
    static inline const QString ItemKey = QStringLiteral("item");

    // The saved configuration: the item identifiers in order and the display mode.
    static inline const QString ItemIdentifiersKey = QStringLiteral("TB Item Identifiers");
    static inline const QString DisplayModeKey = QStringLiteral("TB Display Mode");
    static QString configurationDefaultsKey(const QString &identifier);

    enum class DisplayMode { Default = 0, IconAndLabel = 1, IconOnly = 2, LabelOnly = 3 };

    explicit Toolbar(const QString &identifier, QWidget *parent = nullptr);
    ~Toolbar() override;

    const QString &identifier() const { return _identifier; }

    // Held weakly: a delegate that has gone makes no items.
    std::shared_ptr<ToolbarDelegate> delegate() const { return _delegate.lock(); }
    void setDelegate(const std::weak_ptr<ToolbarDelegate> &delegate) { _delegate = delegate; }

    bool allowsUserCustomization() const { return _allowsUserCustomization; }
    void setAllowsUserCustomization(bool allows) { _allowsUserCustomization = allows; }
    bool autosavesConfiguration() const { return _autosavesConfiguration; }
    void setAutosavesConfiguration(bool autosaves) { _autosavesConfiguration = autosaves; }
    DisplayMode displayMode() const { return _displayMode; }
    void setDisplayMode(DisplayMode mode);
    // The line under the toolbar that parts it from the window's content.
    bool showsBaselineSeparator() const { return _showsBaselineSeparator; }
    void setShowsBaselineSeparator(bool shows);

    // Puts the toolbar at the top of the window (a main window's toolbar area, else the top of
    // the window) and fills it: from the saved configuration when autosaving and one is saved,
    // else with the delegate's default items.
    void attachToWindow(QWidget *window);

    // ---- Items ----

    QList<ToolbarItem *> items() const;
    QStringList itemIdentifiers() const;
    // The first item of the identifier, or nullptr.
    ToolbarItem *itemWithIdentifier(const QString &identifier) const;
    // Makes the item (the delegate's, or the platform's own) and inserts it at the index (the end
    // when out of range). An identifier the delegate does not allow, or one already in the toolbar
    // (but spaces and separators) is refused. Answers the item, nullptr when none was added.
    ToolbarItem *insertItemWithItemIdentifier(const QString &identifier, int index);
    void removeItemAtIndex(int index);
    void moveItem(int from, int to);
    // Replaces every item by the items of the identifiers.
    void setItemIdentifiers(const QStringList &identifiers);

    // The identifiers the delegate allows, and its defaults.
    QStringList allowedItemIdentifiers() const;
    QStringList defaultItemIdentifiers() const;
    // A fresh item of the identifier that is not to be inserted (for showing its image and
    // palette label); the caller owns it. nullptr for an unknown identifier.
    std::unique_ptr<ToolbarItem> makeItemForDisplay(const QString &identifier);

    // The selectable item shown as selected; empty for none. An identifier the delegate does not
    // name as selectable selects nothing.
    QString selectedItemIdentifier() const { return _selectedItemIdentifier; }
    void setSelectedItemIdentifier(const QString &identifier);
    // Counts the calls of setSelectedItemIdentifier: a delegate tells by it whether an item's
    // action said which item is selected. A click selects its item before the action is sent,
    // so an action that refuses can select another.
    quint64 selectionChangeCount() const { return _selectionChangeCount; }

    // ---- Configuration ----

    QVariantMap configurationDictionary() const;
    void setConfigurationFromDictionary(const QVariantMap &configuration);
    // Writes the configuration to the user defaults when autosaving.
    void saveConfiguration();

    // ---- Customisation ----

    // Opens the customisation dialog over the window (the open one when it runs already) and
    // answers it; nullptr when the toolbar may not be customised.
    ToolbarCustomizationDialog *runCustomizationPalette();
    bool customizationPaletteIsRunning() const { return !_customizationDialog.isNull(); }

    // ---- Validation ----

    // Enables each item that sends an action as the action's target says (see ResponderChain).
    // Runs by itself when the toolbar shows and after the events of each user action, once the
    // action has done its work, since that is when what the items depend on changes.
    void validateVisibleItems();

signals:
    // The items or the display mode changed (by code or the user).
    void configurationChanged();

protected:
    void paintEvent(QPaintEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    ToolbarItem *makeItem(const QString &identifier, bool willBeInserted);
    ToolbarItem *makePlatformItem(const QString &identifier);
    void insertMadeItem(ToolbarItem *item, int index);
    void removeAllItems();
    void updateSelectableItems();
    void itemsChanged();

    // One validation for a burst of events.
    void scheduleValidation();

    QString _identifier;
    std::weak_ptr<ToolbarDelegate> _delegate;
    bool _validationScheduled = false;
    bool _allowsUserCustomization = false;
    bool _autosavesConfiguration = false;
    bool _showsBaselineSeparator = true;
    // While items are put in from a configuration: nothing is saved on the way.
    bool _loading = false;
    bool _attached = false;
    DisplayMode _displayMode = DisplayMode::Default;
    QString _selectedItemIdentifier;
    quint64 _selectionChangeCount = 0;
    // Items are being checked to show the selection: their toggles are no clicks.
    bool _showingSelection = false;
    QPointer<ToolbarCustomizationDialog> _customizationDialog;
};

} // namespace platform
