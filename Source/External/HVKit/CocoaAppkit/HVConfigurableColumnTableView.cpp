/*
 * Lets the user show and hide the columns of a table from a popup menu and keeps that choice, with
 * column order and widths, in the user defaults. A menu choice or a caller's toggle ends in the
 * activate or deactivate method, which brings the menu's check mark, the view's hidden flag and
 * the list of hidden columns into step and then writes them out. Restoring runs once both a model
 * and an autosave name are set, and it collects the known columns from which the menu is built.
 * Until the first restore has finished, writes leave the stored hidden list alone.
 */
#include "HVConfigurableColumnTableView.h"

#include "HVApplicationLocalizer.h"
#include "HVConfigurableColumnTableViewDelegate.h"
#include "HVDebug.h"
#include "HVTraceLog.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/UserDefaults.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QFontDatabase>
#include <QHeaderView>
#include <QMenu>
#include <QTimer>

namespace {

const char *const sourcePath = "External/HVKit/CocoaAppkit/HVConfigurableColumnTableView";

// Gives every string its own variant, so the defaults receive a plain list of values rather than
// one variant that holds a whole QStringList.
QVariantList asPropertyList(const QStringList &strings)
{
    QVariantList list;
    list.reserve(strings.size());
    for (const QString &string : strings)
        list.append(string);
    return list;
}

} // namespace

HVConfigurableColumnTableView::HVConfigurableColumnTableView(QWidget *parent)
    : QTableView(parent)
{
    // The header offers the same column menu as the table.
    horizontalHeader()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(horizontalHeader(), &QHeaderView::customContextMenuRequested, this,
            [this](const QPoint &position) { showColumnsMenu(horizontalHeader()->mapToGlobal(position)); });
    // Without the desktop platform's column autosave, order and width changes save the layout
    // themselves; a drag gives many changes, which one deferred write covers.
    connect(horizontalHeader(), &QHeaderView::sectionMoved, this, [this] { scheduleLayoutWrite(); });
    connect(horizontalHeader(), &QHeaderView::sectionResized, this, [this] { scheduleLayoutWrite(); });
}

HVConfigurableColumnTableView::~HVConfigurableColumnTableView()
{
    _delegate = nullptr;
}

// The hidden list is keyed by the view's identifier and the layout by the autosave name, so the
// two are stored apart. The identifier "songs" gives "NSTableView Hiddencolumns songs".
QString HVConfigurableColumnTableView::hiddenColumnsDefaultsKey(const QString &identifier)
{
    return QStringLiteral("NSTableView Hiddencolumns %1").arg(identifier);
}

QString HVConfigurableColumnTableView::layoutDefaultsKey() const
{
    return QStringLiteral("NSTableView Columns %1").arg(_autosaveName);
}

void HVConfigurableColumnTableView::setAutosaveName(const QString &name)
{
    _autosaveName = name;
    // Name and model may be set in either order: whichever comes second starts the restore.
    if (!_autosaveName.isEmpty() && model())
        readPersistentTableColumns();
}

void HVConfigurableColumnTableView::setModel(QAbstractItemModel *model)
{
    // The base class must take the model first, because the restore works on the header sections
    // that the model creates.
    QTableView::setModel(model);
    if (!_autosaveName.isEmpty() && model)
        readPersistentTableColumns();
}

void HVConfigurableColumnTableView::localize(HVApplicationLocalizer &localizer)
{
    if (_columnsMenu)
        localizer.localizeMenu(_columnsMenu);
    for (const int column : _allColumns)
        localizer.localizeTableColumn(this, column);
}

void HVConfigurableColumnTableView::awakeFromNib()
{
    setupColumnsAndMenu();
}

void HVConfigurableColumnTableView::setupColumnsAndMenu()
{
    // Deleting the old menu also deletes its actions, so a repeated setup leaves no item twice.
    delete _columnsMenu;
    _columnsMenu = new QMenu(QStringLiteral("configureColumns"), this);
    std::optional<QStringList> optionalIdentifiers;
    // The delegate's optional columns are only a starting choice: they are not asked for once a
    // stored hidden list has been found.
    if (!_userColumns)
        optionalIdentifiers = optionalColumnIdentifiers();
    for (int column : QList<int>(_allColumns)) {
        // The item has to exist before the column is hidden, since hiding looks it up to clear its
        // check mark.
        addMenuItemWithTableColumn(column);
        if (optionalIdentifiers && optionalIdentifiers->contains(platform::tableColumnIdentifier(this, column)))
            deactivateTableColumn(column);
    }
}

std::optional<QStringList> HVConfigurableColumnTableView::allColumnIdentifiers()
{
    return _delegate ? _delegate->tableViewAllColumnIdentifiers(this) : std::nullopt;
}

std::optional<QStringList> HVConfigurableColumnTableView::optionalColumnIdentifiers()
{
    // No delegate gives no list at all, which the callers treat like a list without optional
    // columns.
    return _delegate ? _delegate->tableViewOptionalColumnIdentifiers(this) : std::nullopt;
}

QList<int> HVConfigurableColumnTableView::tableColumns() const
{
    return platform::tableColumns(this);
}

bool HVConfigurableColumnTableView::isTableColumnActive(int column) const
{
    // An index outside the model counts as not active, so deactivateTableColumn() ignores it
    // without a check of its own.
    return model() && column >= 0 && column < model()->columnCount() && !isColumnHidden(column);
}

QAction *HVConfigurableColumnTableView::menuItemForTableColumn(int column) const
{
    if (!_columnsMenu)
        return nullptr;
    const QList<QAction *> items = _columnsMenu->actions();
    // An action without data must be skipped: its toInt() would give 0 and pass for column 0. The
    // search runs backwards, so the item added last wins.
    for (auto it = items.crbegin(); it != items.crend(); ++it)
        if ((*it)->data().isValid() && (*it)->data().toInt() == column)
            return *it;
    return nullptr;
}

int HVConfigurableColumnTableView::tableColumnWithIdentifier(const QString &identifier) const
{
    if (_columnsMenu) {
        const QList<QAction *> items = _columnsMenu->actions();
        for (auto it = items.crbegin(); it != items.crend(); ++it) {
            if (!(*it)->data().isValid())
                continue;
            const int column = (*it)->data().toInt();
            if (platform::tableColumnIdentifier(this, column) == identifier)
                return column;
        }
    }
    // Reached while no menu has been built yet, as in a restore before the setup, and for columns
    // without a title, which have no menu item.
    return platform::tableColumnWithIdentifier(this, identifier);
}

void HVConfigurableColumnTableView::toggleTableColumn(int column)
{
    if (column < 0)
        return;
    if (isTableColumnActive(column))
        deactivateTableColumn(column);
    else
        activateTableColumn(column);
    updateGeometries();
    viewport()->update();
}

void HVConfigurableColumnTableView::toggleColumnAction(QObject *sender)
{
    auto *item = qobject_cast<QAction *>(sender);
    if (!item)
        platform::AssertionHandler::current().handleFailure(
            QStringLiteral("-[HVConfigurableColumnTableView toggleColumnAction:]"), QString(),
            QString::fromLatin1(sourcePath), __LINE__, QStringLiteral("item not of class NSMenuItem"));
    // An item that carries no column becomes -1, which toggleTableColumn() drops.
    toggleTableColumn(item->data().isValid() ? item->data().toInt() : -1);
}

void HVConfigurableColumnTableView::activateTableColumn(int column)
{
    // The range is checked here as well, because an index outside the model would otherwise pass
    // as a column that is merely hidden.
    if (column < 0 || !model() || column >= model()->columnCount() || isTableColumnActive(column))
        return;
    // setChecked() emits toggled but not triggered, so this does not run toggleColumnAction()
    // again.
    if (QAction *item = menuItemForTableColumn(column))
        item->setChecked(true);
    setColumnHidden(column, false);
    _hiddenColumns.removeAll(column);
    writePersistentTableColumns();
}

void HVConfigurableColumnTableView::deactivateTableColumn(int column)
{
    // Leaving early for a hidden column also keeps it from being listed twice.
    if (!isTableColumnActive(column))
        return;
    if (QAction *item = menuItemForTableColumn(column))
        item->setChecked(false);
    setColumnHidden(column, true);
    // The list must be complete before the write, which stores exactly what it holds.
    _hiddenColumns.append(column);
    writePersistentTableColumns();
}

void HVConfigurableColumnTableView::addMenuItemWithTableColumn(int column)
{
    if (!_columnsMenu || !model())
        return;
    const QString title = model()->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
    if (title.isEmpty())
        return;
    QAction *item = _columnsMenu->addAction(title);
    item->setCheckable(true);
    item->setChecked(isTableColumnActive(column));
    item->setEnabled(true);
    // The column index is the link back from the item to its column; the lookups and the toggle
    // read it.
    item->setData(column);
    connect(item, &QAction::triggered, this, [this, item] { toggleColumnAction(item); });
}

void HVConfigurableColumnTableView::updateHiddenTableColumns()
{
    _hiddenColumns.clear();
    for (int column : std::as_const(_allColumns))
        if (!isTableColumnActive(column))
            _hiddenColumns.append(column);
}

void HVConfigurableColumnTableView::addTableColumn(int column)
{
    if (!model() || column < 0 || column >= model()->columnCount())
        return;
    setColumnHidden(column, false);
    platform::ControlSize size = platform::ControlSize::Regular;
    // A new column takes the control size of the first known one, or Regular when there is none or
    // it has no cell of the platform's kind.
    if (!_allColumns.isEmpty())
        if (auto *cell = qobject_cast<platform::TableColumnCell *>(itemDelegateForColumn(_allColumns.first())))
            size = cell->controlSize();
    setControlSize(size, column);
    _allColumns.append(column);
    addMenuItemWithTableColumn(column);
    const std::optional<QStringList> optionalIdentifiers = optionalColumnIdentifiers();
    if (optionalIdentifiers && optionalIdentifiers->contains(platform::tableColumnIdentifier(this, column)))
        deactivateTableColumn(column);
}

void HVConfigurableColumnTableView::addTableColumn(int column, bool optional)
{
    addTableColumn(column);
    // With a stored choice, the restore decides whether the column shows; without one, an optional
    // column starts hidden.
    if (optional && !_userColumns)
        deactivateTableColumn(column);
    else
        readPersistentTableColumns();
}

void HVConfigurableColumnTableView::setControlSize(platform::ControlSize size, int column)
{
    if (column < 0)
        return;
    platform::TableColumnCell *cell = platform::TableColumnCell::dataCell(this, column);
    if (size == platform::ControlSize::Small) {
        QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
        font.setPixelSize(11);
        cell->setFont(font);
    }
    cell->setControlSize(size);
}

void HVConfigurableColumnTableView::setControlSize(platform::ControlSize size)
{
    for (int column : std::as_const(_allColumns))
        setControlSize(size, column);
    updateGeometries();
    viewport()->update();
}

void HVConfigurableColumnTableView::reloadData()
{
    viewport()->update();
    if (!_columnsMenu)
        return;
    // Visibility may have changed without going through the toggle, so the check marks are taken
    // from the view again.
    for (QAction *item : _columnsMenu->actions())
        if (item->data().isValid())
            item->setChecked(isTableColumnActive(item->data().toInt()));
}

void HVConfigurableColumnTableView::readPersistentTableColumns()
{
    // Columns hidden before a repeated restore stay known, so that their stored state survives
    // it; the first restore starts from the shown columns alone.
    const QList<int> previouslyHidden = _hiddenColumns;
    // If column 2 was hidden and the table now reports 0, 1 and 3, the known columns become 0, 1,
    // 3, 2.
    _allColumns = tableColumns();
    for (int column : previouslyHidden)
        if (!_allColumns.contains(column))
            _allColumns.append(column);
    // Taken before the layout is applied, because restoreState() brings its own hidden flags and
    // the loop below needs the earlier ones.
    updateHiddenTableColumns();

    auto &defaults = platform::UserDefaults::standard();
    const QStringList stored = defaults.stringArrayForKey(hiddenColumnsDefaultsKey(identifier()));
    if (!stored.isEmpty())
        _userColumns = true;

    // The saved layout brings back order and widths; which columns show is the hidden list's
    // business, so the known columns are shown again before it is applied.
    if (!_autosaveName.isEmpty()) {
        const QByteArray layout = defaults.dataForKey(layoutDefaultsKey());
        if (!layout.isEmpty() && horizontalHeader()->restoreState(layout))
            for (int column : std::as_const(_allColumns))
                if (!_hiddenColumns.contains(column))
                    setColumnHidden(column, false);
    }
    // The flags may differ after the layout, so the list is built again from what the view really
    // shows.
    updateHiddenTableColumns();

    // Each call may write the defaults, so the loop runs over the copy read above.
    for (const QString &identifier : stored)
        deactivateTableColumn(tableColumnWithIdentifier(identifier));
    // Set last: during the first restore, hiding the first of several stored columns would
    // otherwise overwrite the stored list with that one alone.
    _didInitiallyReadHiddenColumns = true;
}

void HVConfigurableColumnTableView::writePersistentTableColumns()
{
    if (identifier().isEmpty()) {
        hvdebug::fail(HV_CHECK_SITE(true), "#ensure failed for self.identifier");
        return;
    }
    auto &defaults = platform::UserDefaults::standard();
    if (!_autosaveName.isEmpty())
        defaults.setObject(horizontalHeader()->saveState(), layoutDefaultsKey());
    // The layout above is saved even before the first restore, the hidden list not.
    if (!_didInitiallyReadHiddenColumns)
        return;

    const QString key = hiddenColumnsDefaultsKey(identifier());
    if (!_hiddenColumns.isEmpty()) {
        QStringList hiddenIdentifiers;
        for (int column : std::as_const(_hiddenColumns))
            hiddenIdentifiers.append(platform::tableColumnIdentifier(this, column));
        defaults.setObject(asPropertyList(hiddenIdentifiers), key);
        // Read back to check that the identifiers come through the defaults unchanged and in
        // order.
        const QStringList hiddenIdentifiers2 = defaults.stringArrayForKey(key);
        HVAssertEqualObjects(hiddenIdentifiers, hiddenIdentifiers2);
    } else {
        // With nothing hidden the key is removed, and the next restore finds no stored choice.
        defaults.removeObjectForKey(key);
    }
    defaults.synchronize();
    _TraceLog(QStringLiteral("HVConfigurableColumnTableView"), QStringLiteral("_writePersistentTableColumns"),
              sourcePath, __LINE__, QString());
}

void HVConfigurableColumnTableView::contextMenuEvent(QContextMenuEvent *event)
{
    if (!_columnsMenu) {
        QTableView::contextMenuEvent(event);
        return;
    }
    showColumnsMenu(event->globalPos());
    event->accept();
}

void HVConfigurableColumnTableView::showColumnsMenu(const QPoint &globalPosition)
{
    // popup() returns at once; the choice arrives later through the action's triggered signal.
    if (_columnsMenu)
        _columnsMenu->popup(globalPosition);
}

void HVConfigurableColumnTableView::scheduleLayoutWrite()
{
    // Without an identifier a write would only report a failure, so none is scheduled.
    if (_layoutWriteScheduled || identifier().isEmpty())
        return;
    _layoutWriteScheduled = true;
    // The timer fires when control returns to the event loop, so all signals up to then share one
    // write. It is bound to the view and lapses if the view is destroyed first.
    QTimer::singleShot(0, this, [this] {
        // Cleared before the write, so that a change arriving during it can schedule another.
        _layoutWriteScheduled = false;
        writePersistentTableColumns();
    });
}
