#pragma once

#include "Localizable.h"

#include "Platform/AppKit/TableColumnCell.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QTableView>

#include <optional>

class HVConfigurableColumnTableViewDelegate;
class QAction;
class QMenu;

// A table whose user shows and hides columns through a menu of all columns, which is also the
// context menu of the table and its header. Which columns are hidden is stored per table (by
// its identifier, the widget's object name) in the user defaults under
// "NSTableView Hiddencolumns <identifier>" and restored at the next start.
//
// Columns are the logical columns of the table's model; each has an identifier given by the
// model's header data (platform::TableColumnIdentifierRole) and a title (display role). A
// hidden column is a hidden header section.
//
// Set-up, in this order: the identifier, the model, the delegate and the autosave name (which
// restores the stored layout once the model's columns exist: readPersistentTableColumns), then
// awakeFromNib(), which builds the column menu. Without an autosave name nothing is restored
// and the column menu stays empty. Every show and hide writes the hidden list at once, and so
// does every change of column order or widths.
class HVConfigurableColumnTableView : public QTableView, public Localizable
{
    Q_OBJECT
    // Also the table's identifier when windows look their tables up by name.
    Q_PROPERTY(QString autosaveName READ autosaveName WRITE setAutosaveName)

public:
    explicit HVConfigurableColumnTableView(QWidget *parent = nullptr);
    ~HVConfigurableColumnTableView() override;

    // The defaults key of a table's hidden columns.
    static QString hiddenColumnsDefaultsKey(const QString &identifier);

    QString identifier() const { return objectName(); }
    void setIdentifier(const QString &identifier) { setObjectName(identifier); }
    // The name under which the column order and widths are saved; setting it (with a model in
    // place) restores them and the hidden columns.
    QString autosaveName() const { return _autosaveName; }
    void setAutosaveName(const QString &name);
    void setModel(QAbstractItemModel *model) override;

    HVConfigurableColumnTableViewDelegate *delegate() const { return _delegate; }
    void setDelegate(HVConfigurableColumnTableViewDelegate *delegate) { _delegate = delegate; }

    // Called once the table is set up: builds the column menu (setupColumnsAndMenu).
    void awakeFromNib();
    void setupColumnsAndMenu();

    std::optional<QStringList> allColumnIdentifiers();
    std::optional<QStringList> optionalColumnIdentifiers();

    // Localises the column menu and every column, shown or hidden.
    void localize(HVApplicationLocalizer &localizer) override;

    // Every column the table knows, shown or hidden.
    const QList<int> &allTableColumns() const { return _allColumns; }
    // The columns currently hidden, in the order they were hidden.
    const QList<int> &hiddenColumns() const { return _hiddenColumns; }
    // The columns shown, in display order.
    QList<int> tableColumns() const;
    QMenu *columnsMenu() const { return _columnsMenu; }
    bool userColumns() const { return _userColumns; }
    bool didInitiallyReadHiddenColumns() const { return _didInitiallyReadHiddenColumns; }

    bool isTableColumnActive(int column) const;
    // The menu item standing for the column, searched from the last item; nullptr if none.
    QAction *menuItemForTableColumn(int column) const;
    // The column with the identifier, hidden ones included (found through their menu items);
    // -1 when there is none.
    int tableColumnWithIdentifier(const QString &identifier) const;

    // Hides a shown column and shows a hidden one; -1 does nothing.
    void toggleTableColumn(int column);
    // The menu items' action: the sender must be a menu item (raises otherwise).
    void toggleColumnAction(QObject *sender);
    void activateTableColumn(int column);
    void deactivateTableColumn(int column);
    // Appends the column's menu item; a column without a title gets none.
    void addMenuItemWithTableColumn(int column);
    void updateHiddenTableColumns();

    // Takes a column of the model into the table: shown, with the control size of the first
    // column, in the menu, and hidden when the delegate lists it as optional.
    void addTableColumn(int column);
    // As above; then an optional column is hidden unless a stored list exists, and otherwise
    // the stored layout is restored again.
    void addTableColumn(int column, bool optional);

    // -1 does nothing; the small size also gives the column the system font of 11 points.
    void setControlSize(platform::ControlSize size, int column);
    // For every column, hidden ones too.
    void setControlSize(platform::ControlSize size);

    // Shows the model's values again and repairs the menu's check marks.
    void reloadData();

    // Restores the column layout and hides the stored hidden columns.
    void readPersistentTableColumns();
    // Saves the column layout and the hidden list (after the first restore only).
    void writePersistentTableColumns();

protected:
    // The column menu for every context-menu event.
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    void showColumnsMenu(const QPoint &globalPosition);
    void scheduleLayoutWrite();
    QString layoutDefaultsKey() const;

    HVConfigurableColumnTableViewDelegate *_delegate = nullptr;
    QMenu *_columnsMenu = nullptr;
    QList<int> _hiddenColumns;
    QList<int> _allColumns;
    bool _userColumns = false;
    bool _didInitiallyReadHiddenColumns = false;
    bool _layoutWriteScheduled = false;
    QString _autosaveName;
};
