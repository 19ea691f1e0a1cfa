/*
 * Hosts a push button as the item's custom view and passes its clicks to performAction(). The
 * button is not kept in a field: the accessors find it again by casting customView(), so with
 * another kind of view the title reads empty and setting it does nothing.
 */
#include "HVActionButtonToolbarItem.h"

#include <QPushButton>

HVActionButtonToolbarItem::HVActionButtonToolbarItem(const QString &identifier)
    : HVActionToolbarItem(identifier)
{
}

HVActionButtonToolbarItem *HVActionButtonToolbarItem::toolbarItemWithIdentifier(const QString &identifier)
{
    auto *item = new HVActionButtonToolbarItem(identifier);
    auto *button = new QPushButton(item);
    button->setGeometry(0, 0, 0, 0);
    // The platform's round-rect bezel: a bordered push button.
    button->setFlat(false);
    item->setCustomView(button);
    QObject::connect(button, &QPushButton::clicked, item, [item] { item->performAction(item); });
    item->setMinimumWidth(80.0);
    return item;
}

QPushButton *HVActionButtonToolbarItem::buttonControl() const
{
    return qobject_cast<QPushButton *>(customView());
}

QString HVActionButtonToolbarItem::title() const
{
    QPushButton *button = buttonControl();
    return button ? button->text() : QString();
}

void HVActionButtonToolbarItem::setTitle(const QString &title)
{
    if (QPushButton *button = buttonControl())
        button->setText(title);
}

void HVActionButtonToolbarItem::updateLayout()
{
    // Comes before the base's layout, which keeps a custom view's height as it finds it; the
    // button starts at 0 by 0 and would stay without height.
    if (QPushButton *button = buttonControl())
        button->resize(button->sizeHint());
    HVActionToolbarItem::updateLayout();
}
