/*
 * Keeps the extra item at the end of an ordinary combo box's items. Opening the list records the
 * current index and appends the item if it is missing; closing it schedules a check that puts the
 * recorded index back when the extra item was picked. The item is recognised by a role set on it,
 * not by its position or text. Its action is triggered from the activated signal.
 */
#include "HVPopupButton.h"

#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Dispatch/DispatchTime.h"

#include <QAction>

namespace HVPopupButtonItems {

// Marks the extra item among the combo box's items.
constexpr int AdditionalItemRole = Qt::UserRole + 0x4856;

} // namespace HVPopupButtonItems

HVPopupButton::HVPopupButton(QWidget *parent)
    : QComboBox(parent)
{
    connect(this, &QComboBox::activated, this, [this](int index) {
        if (_additionalItem && isAdditionalItemAtIndex(index))
            _additionalItem->trigger();
    });
}

HVPopupButton::~HVPopupButton() = default;

void HVPopupButton::setAdditionalItem(QAction *item)
{
    // An item appended before belongs to the earlier additional item: it goes with it.
    for (int index = count() - 1; index >= 0; --index) {
        if (isAdditionalItemAtIndex(index)) {
            // Going from the end keeps the indexes still to be visited valid after a removal.
            removeItem(index);
            if (index > 0 && itemData(index - 1, Qt::AccessibleDescriptionRole).toString() == QLatin1String("separator"))
                removeItem(index - 1);
        }
    }
    _additionalItem = item;
}

void HVPopupButton::setActionHandler(ActionHandler handler)
{
    const bool connectNow = !_actionHandler;
    _actionHandler = std::move(handler);
    if (connectNow)
        connect(this, &QComboBox::activated, this, &HVPopupButton::takeValueForActionHandler);
}

bool HVPopupButton::isAdditionalItemAtIndex(int index) const
{
    return index >= 0 && index < count() && itemData(index, HVPopupButtonItems::AdditionalItemRole).toBool();
}

void HVPopupButton::takeValueForActionHandler()
{
    if (_actionHandler)
        _actionHandler(this, indexOfSelectedItem());
}

void HVPopupButton::showPopup()
{
    menuWillOpen();
    QComboBox::showPopup();
}

void HVPopupButton::hidePopup()
{
    QComboBox::hidePopup();
    menuDidClose();
}

void HVPopupButton::menuWillOpen()
{
    if (!_additionalItem)
        return;
    _indexOfLastSelectedItem = indexOfSelectedItem();
    // The item stays in the list after an opening, so the next one must not append it again.
    if (isAdditionalItemAtIndex(count() - 1))
        return;
    // With 3 choices the separator takes index 3 and the extra item index 4.
    insertSeparator(count());
    addItem(_additionalItem->icon(), _additionalItem->text());
    setItemData(count() - 1, true, HVPopupButtonItems::AdditionalItemRole);
}

void HVPopupButton::menuDidClose()
{
    // The button may be destroyed within the 0.1 s, so the delayed block holds it weakly.
    QPointer<HVPopupButton> button(this);
    platform::DispatchQueue::main()->after(platform::DispatchTime::afterSeconds(0.1), [button] {
        if (button)
            button->updateForSelection();
    });
}

void HVPopupButton::updateForSelection()
{
    const int selected = indexOfSelectedItem();
    if (selected < 0)
        return;
    int keep = selected;
    if (_additionalItem && isAdditionalItemAtIndex(selected))
        keep = _indexOfLastSelectedItem;
    // setCurrentIndex() does not emit activated, so going back runs neither the action nor the
    // handler. With choice 1 shown before and extra item 4 picked, keep is 1; a recorded -1 clears
    // the selection.
    if (keep != selected)
        setCurrentIndex(keep);
    _indexOfLastSelectedItem = keep;
}
