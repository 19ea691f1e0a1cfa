#pragma once

#include "HVStringLocalizer.h"

#include <QString>
#include <QVariantMap>

#include <atomic>
#include <memory>

class QAbstractItemView;
class QAction;
class QMenu;

// Applies the string lookup to whole windows, view trees, menus, toolbar items, table columns
// and dictionaries of texts. Windows are built with their texts written as keys; once a window
// controller, document or view controller has built its widgets, it hands the window or view to
// this localiser, which replaces every key by its text. Texts come from the strings table named
// after the layout, or from a controller that answers keys itself; menus (also the pop-up menus,
// table-column menus and combo boxes inside windows) use the main-menu tables: the kit's
// "HVMainMenu", then the application's "MainMenu".
//
// An instance lives for one localisation run. Missing texts stay missing: a widget without tool
// tip or placeholder keeps none, and an empty window title stays empty.
class HVApplicationLocalizer : public HVStringLocalizer
{
public:
    using HVStringLocalizer::localize;

    // Plain creation: no table, no bundle (the lookup then takes "Localizable" of the main
    // bundle), no controller.
    HVApplicationLocalizer();
    // A localiser of the table of the bundle; nullptr stands for the main bundle.
    HVApplicationLocalizer(const QString &table, const platform::Bundle *bundle);
    ~HVApplicationLocalizer();
    HVApplicationLocalizer(const HVApplicationLocalizer &) = delete;
    HVApplicationLocalizer &operator=(const HVApplicationLocalizer &) = delete;

    // ---- One run each: a localiser is made, used and dropped. ----

    static void localizeWindow(QWidget *window, const QString &table, const platform::Bundle *bundle);
    static void localizeView(QWidget *view, const QString &table, const platform::Bundle *bundle);
    // Through the controller: its own lookup first, then its layout's table.
    static void localizeView(QWidget *view, HVStringLocalizerDelegate *controller);
    static void localizeWindow(QWidget *window, HVStringLocalizerDelegate *controller);
    static void localizeMenu(QMenu *menu, HVStringLocalizerDelegate *controller);
    // The widget that shows the toolbar item (that widget only, not its children).
    static void localizeToolbarItem(QAction *item, HVStringLocalizerDelegate *controller);
    // The key's text in the table (null: "Localizable") of the main bundle.
    static QString localize(const QString &key, const QString &table);
    static QString localize(const QString &key);
    // Replaces every text value of the dictionary by its text in the table of the bundle.
    static void localizeStrings(QVariantMap *strings, const QString &table, const platform::Bundle *bundle);
    static std::unique_ptr<HVApplicationLocalizer> applicationLocalizer();

    // ---- The steps of a run. ----

    // The text of the key; a null or empty key comes back unchanged.
    QString localizedString(const QString &key) const;
    // The lookup itself: the key without surrounding blanks and line breaks, asked of the
    // controller and then of the table.
    QString _localizedString(const QString &key) const;
    // Title and content (the central widget of a main window, else the window itself).
    void localizeWindow(QWidget *window);
    // The view and its whole subtree.
    void localizeSubViewsOfView(QWidget *view);
    // One view by its kind; answers whether its children are to be walked.
    bool localizeView(QWidget *view);
    // The header text of a column whose header shows no image.
    void localizeTableColumn(QAbstractItemView *tableView, int column);
    // The menu tree with the main-menu tables.
    void localizeMenu(QMenu *menu);
    // Hands the localiser to a view that localises itself; answers whether it did.
    bool localizeCustomSubViews(QWidget *view);
    // The placeholders a bound view shows for no value, no selection, several values or a key
    // that does not apply: options in the record of the binding, localised in place.
    void localizePlaceholdersForView(QWidget *view, const QString &binding);
    // Drops the controller.
    void dispose();

    HVStringLocalizerDelegate *viewController() const { return _viewController.load(); }
    void setViewController(HVStringLocalizerDelegate *controller) { _viewController.store(controller); }
    const QString &table() const { return _table; }
    const platform::Bundle *bundle() const { return _bundle; }

private:
    QString _table;
    const platform::Bundle *_bundle = nullptr;
    // Not owned: the controller outlives the run that it is handed to.
    std::atomic<HVStringLocalizerDelegate *> _viewController{nullptr};
};
