#pragma once

#include "TBDebugOption.h"

// A text steering a string of the code it belongs to (set on the main thread).
class TBDebugTextOption : public TBDebugOption
{
public:
    // Sets the target to a null string; with a suffix, then to the saved text when there is one.
    TBDebugTextOption(const QString &title, const QString &toolTip, QString *stringTarget,
                      const QString &defaultsKeySuffix);

    QString *target() const { return target_; }
    const QString &defaultsKey() const { return defaultsKey_; }

    QString currentValue() const;
    void setCurrentValue(const QString &value);
    // Stores the text, or removes the key for a null text.
    void saveState();

    // Asks for a new text in a modal dialog: "OK" takes the field's text (an empty one as a
    // null text), "Cancel" changes nothing.
    void requestText(QAction *sender);
    void requestTextAndSaveState(QAction *sender);

    void addMenuItemToMenu(QMenu *menu) override;

private:
    QString *target_;
    QString defaultsKey_;
};
