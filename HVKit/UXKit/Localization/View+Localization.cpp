/*
 * Replaces the texts of a widget and its direct children with the block's answers, using the
 * current texts as keys. The walk goes one level deep, so widgets nested further down need a call
 * of their own, while a button's drop-down menu is followed through all its submenus. Each widget
 * is tested against several kinds in turn, and its tool tip comes last.
 */
#include "View+Localization.h"

#include "Menu+Localization.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>

namespace Localization {

// The menu() accessor belongs to these two button classes and not to their common base
// QAbstractButton, hence the two casts.
QMenu *dropDownMenu(QWidget *view)
{
    if (auto *button = qobject_cast<QPushButton *>(view))
        return button->menu();
    if (auto *button = qobject_cast<QToolButton *>(view))
        return button->menu();
    return nullptr;
}

// A combo box is the pop-up button of Qt: its items are walked as the items of a menu are.
void localizeComboBox(QComboBox *box, const UXLocalizer::LocalizationBlock &block)
{
    for (int index = 0; index < box->count(); ++index) {
        const QString title = box->itemText(index);
        if (title.isEmpty())
            continue;
        box->setItemText(index, block(title));
        const QString ownToolTip = box->itemData(index, Qt::ToolTipRole).toString();
        // An item titled "Open" without a tool tip asks for "OpenToolTip"; if the block answers
        // with the key itself, there is no translation and the item is left without a tool tip.
        const QString toolTipKey = ownToolTip.isEmpty() ? title + QStringLiteral("ToolTip") : ownToolTip;
        const QString toolTip = block(toolTipKey);
        if (toolTip != toolTipKey)
            box->setItemData(index, toolTip, Qt::ToolTipRole);
    }
}

void localizeWithLocalizationBlock(QWidget *view, const UXLocalizer::LocalizationBlock &block)
{
    if (!view)
        return;
    localizeView(view, block);
    const QList<QWidget *> children = view->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    for (QWidget *child : children)
        localizeView(child, block);
}

void localizeView(QWidget *view, const UXLocalizer::LocalizationBlock &block)
{
    if (!view || !block)
        return;
    if (QMenu *menu = dropDownMenu(view))
        localizeWithLocalizationBlock(menu, block);
    if (auto *box = qobject_cast<QComboBox *>(view))
        localizeComboBox(box, block);
    // Unlike menu and combo box items, empty texts are not skipped here: a button showing only an
    // icon calls the block with an empty key, and whatever comes back becomes its text.
    if (auto *button = qobject_cast<QAbstractButton *>(view))
        button->setText(block(button->text()));
    if (auto *field = qobject_cast<QLineEdit *>(view)) {
        field->setText(block(field->text()));
        field->setPlaceholderText(block(field->placeholderText()));
    }
    if (auto *label = qobject_cast<QLabel *>(view))
        label->setText(block(label->text()));
    view->setToolTip(block(view->toolTip()));
}

} // namespace Localization
