#pragma once

#include "HVActionToolbarItem.h"

class QPushButton;

// The ready-made toolbar item that shows a plain push button with a title; the button sends
// the item's action.
class HVActionButtonToolbarItem : public HVActionToolbarItem
{
    Q_OBJECT

public:
    // A round-rect button, at least 80 points wide, whose click performs the item's action.
    static HVActionButtonToolbarItem *toolbarItemWithIdentifier(const QString &identifier);

    QPushButton *buttonControl() const;
    QString title() const;
    void setTitle(const QString &title);

    // Sizes the button to fit its title, then lays the item out.
    void updateLayout() override;

private:
    explicit HVActionButtonToolbarItem(const QString &identifier);
};
