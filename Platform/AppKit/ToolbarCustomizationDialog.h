#pragma once

#include "Platform/AppKit/Toolbar.h"
#include <QDialog>
#include <QPointer>

class QComboBox;
class QListWidget;
class QPushButton;

namespace platform {

class Toolbar;

// The dialog in which the user arranges a toolbar: the items in the toolbar in order, the items
// the toolbar's delegate allows, buttons to add the chosen allowed item after the chosen toolbar
// item, to remove and to move items, to go back to the default set, and the display mode. Every
// change goes to the toolbar at once (and so into its saved configuration); Done closes the
// dialog. Main thread only.
class ToolbarCustomizationDialog : public QDialog
{
    Q_OBJECT

public:
    explicit ToolbarCustomizationDialog(Toolbar *toolbar, QWidget *parent = nullptr);
    ~ToolbarCustomizationDialog() override;

    Toolbar *toolbar() const { return _toolbar.data(); }

    // The pieces, for the user and for tests.
    QListWidget *toolbarItemsList() const { return _toolbarItems; }
    QListWidget *allowedItemsList() const { return _allowedItems; }
    QComboBox *displayModeChooser() const { return _displayMode; }

    // The commands of the buttons.
    void addSelectedAllowedItem();
    void removeSelectedItem();
    void moveSelectedItem(int offset);
    void useDefaultSet();

    // Shows the toolbar's items, allowed items and display mode again.
    void reloadData();

private:
    void updateButtons();

    QPointer<Toolbar> _toolbar;
    QListWidget *_toolbarItems;
    QListWidget *_allowedItems;
    QComboBox *_displayMode;
    QPushButton *_addButton;
    QPushButton *_removeButton;
    QPushButton *_upButton;
    QPushButton *_downButton;
    bool _reloading = false;
};

} // namespace platform
