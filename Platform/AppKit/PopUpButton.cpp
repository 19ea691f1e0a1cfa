/*
 * Keeps a push button's title in step with the item picked from its menu. A pick arrives in
 * menuItemChosen through QMenu::triggered, is stored by selectItem and shown by
 * synchronizeTitleAndSelectedItem. In pull-down mode a pick changes neither selection nor title.
 */
#include "Platform/AppKit/PopUpButton.h"

#include <QAction>
#include <QMenu>

namespace platform {

PopUpButton::PopUpButton(const QRectF &frame, bool pullsDown, QWidget *parent)
    : QPushButton(parent)
    , _pullsDown(pullsDown)
{
    setGeometry(frame.toAlignedRect());
    setPopUpMenu(new QMenu(this));
}

PopUpButton::~PopUpButton() = default;

void PopUpButton::setPullsDown(bool pullsDown)
{
    _pullsDown = pullsDown;
    synchronizeTitleAndSelectedItem();
}

void PopUpButton::setPopUpMenu(QMenu *menu)
{
    if (menu == _menu)
        return;
    if (_menu) {
        // The old menu lives on until the event loop deletes it, so its signals are cut first.
        disconnect(_menu, nullptr, this, nullptr);
        if (_menu->parent() == this)
            _menu->deleteLater();
    }
    _menu = menu;
    _selectedItem = nullptr;
    if (_menu) {
        // Passing the flags keeps the menu a popup window; setParent with the parent alone would
        // make it an embedded child widget.
        _menu->setParent(this, _menu->windowFlags());
        connect(_menu, &QMenu::triggered, this, &PopUpButton::menuItemChosen);
    }
    setMenu(_menu);
    synchronizeTitleAndSelectedItem();
}

void PopUpButton::selectItem(QAction *item)
{
    // The title is not touched here; callers synchronize it afterwards.
    _selectedItem = (item && _menu && _menu->actions().contains(item)) ? item : nullptr;
}

int PopUpButton::indexOfSelectedItem() const
{
    return (_selectedItem && _menu) ? int(_menu->actions().indexOf(_selectedItem.data())) : -1;
}

QString PopUpButton::titleOfSelectedItem() const
{
    return _selectedItem ? _selectedItem->text() : QString();
}

void PopUpButton::synchronizeTitleAndSelectedItem()
{
    if (!_pullsDown)
        setText(titleOfSelectedItem());
}

void PopUpButton::menuItemChosen(QAction *item)
{
    if (_pullsDown || !item || item->isSeparator())
        return;
    selectItem(item);
    synchronizeTitleAndSelectedItem();
}

} // namespace platform
