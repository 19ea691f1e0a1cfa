/*
 * Shows a toolbar's items beside those that may be added, and turns the editing buttons into calls
 * on the toolbar. The commands add or remove no rows themselves: the toolbar's
 * configurationChanged signal runs reloadData(), which rebuilds both lists and the display mode. A
 * row number in the left list serves as an index into the toolbar's items, so the two must agree
 * whenever a command runs. The toolbar is held by a guarded pointer, and the commands do nothing
 * once it is gone.
 */
#include "Platform/AppKit/ToolbarCustomizationDialog.h"

#include "Platform/AppKit/Toolbar.h"
#include "Platform/AppKit/ToolbarItem.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace platform {

// The identifier of a row, kept with the row.
static constexpr int IdentifierRole = Qt::UserRole + 1;

ToolbarCustomizationDialog::ToolbarCustomizationDialog(Toolbar *toolbar, QWidget *parent)
    : QDialog(parent)
    , _toolbar(toolbar)
    , _toolbarItems(new QListWidget(this))
    , _allowedItems(new QListWidget(this))
    , _displayMode(new QComboBox(this))
    , _addButton(new QPushButton(QStringLiteral("Add"), this))
    , _removeButton(new QPushButton(QStringLiteral("Remove"), this))
    , _upButton(new QPushButton(QStringLiteral("Move Up"), this))
    , _downButton(new QPushButton(QStringLiteral("Move Down"), this))
{
    setWindowTitle(QStringLiteral("Customize Toolbar"));
    setWindowModality(Qt::WindowModal);

    for (QListWidget *list : {_toolbarItems, _allowedItems}) {
        list->setIconSize(QSize(24, 24));
        list->setSelectionMode(QAbstractItemView::SingleSelection);
        list->setMinimumWidth(220);
    }
    // The first addItem() makes index 0 current and signals it, so the chooser is filled before
    // its signal is connected; otherwise building the dialog would already write a display mode to
    // the toolbar.
    _displayMode->addItem(QStringLiteral("Icon and Text"), int(Toolbar::DisplayMode::IconAndLabel));
    _displayMode->addItem(QStringLiteral("Icon Only"), int(Toolbar::DisplayMode::IconOnly));
    _displayMode->addItem(QStringLiteral("Text Only"), int(Toolbar::DisplayMode::LabelOnly));

    auto *grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("Items in the toolbar:"), this), 0, 0);
    grid->addWidget(new QLabel(QStringLiteral("Items you can add:"), this), 0, 2);
    grid->addWidget(_toolbarItems, 1, 0);
    auto *middle = new QVBoxLayout;
    middle->addStretch();
    for (QPushButton *button : {_addButton, _removeButton, _upButton, _downButton})
        middle->addWidget(button);
    middle->addStretch();
    grid->addLayout(middle, 1, 1);
    grid->addWidget(_allowedItems, 1, 2);

    auto *bottom = new QHBoxLayout;
    bottom->addWidget(new QLabel(QStringLiteral("Show:"), this));
    bottom->addWidget(_displayMode);
    auto *defaults = new QPushButton(QStringLiteral("Use Default Set"), this);
    bottom->addWidget(defaults);
    bottom->addStretch();
    auto *buttons = new QDialogButtonBox(this);
    QPushButton *done = buttons->addButton(QStringLiteral("Done"), QDialogButtonBox::AcceptRole);
    done->setDefault(true);
    bottom->addWidget(buttons);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(bottom);

    connect(_addButton, &QPushButton::clicked, this, &ToolbarCustomizationDialog::addSelectedAllowedItem);
    connect(_removeButton, &QPushButton::clicked, this, &ToolbarCustomizationDialog::removeSelectedItem);
    connect(_upButton, &QPushButton::clicked, this, [this] { moveSelectedItem(-1); });
    connect(_downButton, &QPushButton::clicked, this, [this] { moveSelectedItem(1); });
    connect(defaults, &QPushButton::clicked, this, &ToolbarCustomizationDialog::useDefaultSet);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(_allowedItems, &QListWidget::itemDoubleClicked, this, &ToolbarCustomizationDialog::addSelectedAllowedItem);
    connect(_toolbarItems, &QListWidget::currentRowChanged, this, &ToolbarCustomizationDialog::updateButtons);
    connect(_allowedItems, &QListWidget::currentRowChanged, this, &ToolbarCustomizationDialog::updateButtons);
    connect(_displayMode, &QComboBox::currentIndexChanged, this, [this](int index) {
        // reloadData() sets the chooser too, which can raise this signal. Without the _reloading
        // test, a toolbar in Default mode could be switched to IconAndLabel merely by being shown
        // here.
        if (_toolbar && !_reloading)
            _toolbar->setDisplayMode(Toolbar::DisplayMode(_displayMode->itemData(index).toInt()));
    });
    // The toolbar may change beside the dialog (its context menu); the dialog follows it.
    connect(toolbar, &Toolbar::configurationChanged, this, &ToolbarCustomizationDialog::reloadData);

    reloadData();
    resize(620, 460);
}

ToolbarCustomizationDialog::~ToolbarCustomizationDialog() = default;

void ToolbarCustomizationDialog::reloadData()
{
    if (!_toolbar)
        return;
    _reloading = true;
    // clear() loses the current row, so both positions are read first and put back at the end.
    const int toolbarRow = _toolbarItems->currentRow();
    const int allowedRow = _allowedItems->currentRow();
    _toolbarItems->clear();
    for (ToolbarItem *item : _toolbar->items()) {
        const QString label = item->paletteLabel().isEmpty() ? item->label() : item->paletteLabel();
        // Passing the list to the constructor appends the row and gives the list ownership. The
        // next clear() deletes it, so no row pointer may be kept across a reload.
        auto *row = new QListWidgetItem(item->icon(), label, _toolbarItems);
        row->setData(IdentifierRole, item->itemIdentifier());
    }
    // Items already in the toolbar are not offered again, but for spaces and separators.
    const QStringList present = _toolbar->itemIdentifiers();
    _allowedItems->clear();
    for (const QString &identifier : _toolbar->allowedItemIdentifiers()) {
        const bool repeatable = identifier == Toolbar::SpaceItemIdentifier
                                || identifier == Toolbar::FlexibleSpaceItemIdentifier
                                || identifier == Toolbar::SeparatorItemIdentifier;
        if (!repeatable && present.contains(identifier))
            continue;
        // This item only lends its icon and label to the row and is destroyed at the end of the
        // pass.
        const std::unique_ptr<ToolbarItem> shown = _toolbar->makeItemForDisplay(identifier);
        if (!shown)
            continue;
        const QString label = shown->paletteLabel().isEmpty() ? shown->label() : shown->paletteLabel();
        auto *row = new QListWidgetItem(shown->icon(), label.isEmpty() ? identifier : label, _allowedItems);
        row->setData(IdentifierRole, identifier);
    }
    // The choice keeps its position, or falls back to the last row when the list got shorter:
    // after row 4 of five is removed, min(4, 3) gives row 3. An empty list gives -1, no choice.
    _toolbarItems->setCurrentRow(std::min(toolbarRow, _toolbarItems->count() - 1));
    _allowedItems->setCurrentRow(std::min(allowedRow, _allowedItems->count() - 1));
    // The chooser has no entry for Default, so findData() would return -1 and leave it blank.
    const Toolbar::DisplayMode mode = _toolbar->displayMode() == Toolbar::DisplayMode::Default
                                          ? Toolbar::DisplayMode::IconAndLabel
                                          : _toolbar->displayMode();
    _displayMode->setCurrentIndex(_displayMode->findData(int(mode)));
    _reloading = false;
    // Setting -1 where no row was current raises no signal, so the buttons are updated explicitly.
    updateButtons();
}

void ToolbarCustomizationDialog::addSelectedAllowedItem()
{
    QListWidgetItem *chosen = _allowedItems->currentItem();
    if (!_toolbar || !chosen)
        return;
    // After the chosen toolbar item, else at the end.
    const int row = _toolbarItems->currentRow();
    const int index = row >= 0 ? row + 1 : int(_toolbar->items().size());
    // The chosen row must not be used after this call, since a reload deletes it. Selecting the
    // new item makes a further Add follow it: with row 2 chosen, the first goes in at 3 and the
    // next at 4. This relies on the reload having happened by now.
    if (_toolbar->insertItemWithItemIdentifier(chosen->data(IdentifierRole).toString(), index))
        _toolbarItems->setCurrentRow(index);
}

void ToolbarCustomizationDialog::removeSelectedItem()
{
    const int row = _toolbarItems->currentRow();
    if (!_toolbar || row < 0)
        return;
    _toolbar->removeItemAtIndex(row);
}

void ToolbarCustomizationDialog::moveSelectedItem(int offset)
{
    const int row = _toolbarItems->currentRow();
    const int target = row + offset;
    if (!_toolbar || row < 0 || target < 0 || target >= _toolbarItems->count())
        return;
    _toolbar->moveItem(row, target);
    // A reload restores the old row number, which now belongs to a neighbour. Selecting the target
    // keeps the choice on the moved item, so repeated presses carry it further.
    _toolbarItems->setCurrentRow(target);
}

void ToolbarCustomizationDialog::useDefaultSet()
{
    if (_toolbar)
        _toolbar->setItemIdentifiers(_toolbar->defaultItemIdentifiers());
}

void ToolbarCustomizationDialog::updateButtons()
{
    const int row = _toolbarItems->currentRow();
    _addButton->setEnabled(_allowedItems->currentRow() >= 0);
    _removeButton->setEnabled(row >= 0);
    // With three rows, row 0 allows only Move Down (0 < 2) and row 2 only Move Up; with no choice,
    // row is -1 and both are off.
    _upButton->setEnabled(row > 0);
    _downButton->setEnabled(row >= 0 && row < _toolbarItems->count() - 1);
}

} // namespace platform
