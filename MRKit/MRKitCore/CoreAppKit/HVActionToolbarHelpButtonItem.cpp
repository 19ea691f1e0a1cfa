/*
 * Hosts an icon-only tool button as the item's custom view and runs the item's action block on a
 * click. Unlike the base item, which falls back to target and action, it does nothing when no
 * block is set. Its size comes from the button's hint alone, so label, image and bar height play
 * no part in intrinsicContentSize().
 */
#include "HVActionToolbarHelpButtonItem.h"
#include "HVActionToolbar.h"

#include <QApplication>
#include <QStyle>
#include <QToolButton>

HVActionToolbarHelpButtonItem::HVActionToolbarHelpButtonItem(const QString &identifier)
    : HVActionToolbarItem(identifier)
{
}

HVActionToolbarHelpButtonItem *HVActionToolbarHelpButtonItem::toolbarItemWithIdentifier(const QString &identifier)
{
    auto *item = new HVActionToolbarHelpButtonItem(identifier);
    // The help button: a small round button showing the style's help sign and no title.
    auto *button = new QToolButton(item);
    button->setGeometry(0, 0, 0, 0);
    button->setText(QString());
    button->setIcon(QApplication::style()->standardIcon(QStyle::SP_TitleBarContextHelpButton));
    button->setIconSize(QSize(14, 14));
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    button->setAutoRaise(false);
    item->setCustomView(button);
    // The block is looked up at the time of the click, so it can be set or replaced after the item
    // was made.
    QObject::connect(button, &QToolButton::clicked, item, [item] { item->performAction(item); });
    return item;
}

void HVActionToolbarHelpButtonItem::performAction(QObject *)
{
    if (actionBlock())
        actionBlock()();
}

QToolButton *HVActionToolbarHelpButtonItem::buttonControl() const
{
    return qobject_cast<QToolButton *>(customView());
}

QSizeF HVActionToolbarHelpButtonItem::intrinsicContentSize() const
{
    const QToolButton *button = buttonControl();
    // Without a button the result is an invalid size of -1 by -1; fittingSize() still answers at
    // least the minimum width.
    return button ? QSizeF(button->sizeHint()) : QSizeF();
}

void HVActionToolbarHelpButtonItem::updateLayout()
{
    // Sized before the base's layout, which takes over the button's height and only then places
    // it.
    if (QToolButton *button = buttonControl())
        button->setGeometry(QRect(QPoint(0, 0), intrinsicContentSize().toSize()));
    HVActionToolbarItem::updateLayout();
}
