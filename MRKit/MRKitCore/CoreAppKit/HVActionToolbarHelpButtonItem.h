#pragma once

#include "HVActionToolbarItem.h"

class QToolButton;

// A toolbar item that hosts the platform's small round help button and runs its action block
// when the button is clicked; target and action of the item are not used.
class HVActionToolbarHelpButtonItem : public HVActionToolbarItem
{
    Q_OBJECT

public:
    static HVActionToolbarHelpButtonItem *toolbarItemWithIdentifier(const QString &identifier);

    // Runs the action block when there is one.
    void performAction(QObject *sender = nullptr) override;
    QSizeF intrinsicContentSize() const override;
    // The button at the origin with its own size, then the item's layout.
    void updateLayout() override;
    QToolButton *buttonControl() const;

private:
    explicit HVActionToolbarHelpButtonItem(const QString &identifier);
};
