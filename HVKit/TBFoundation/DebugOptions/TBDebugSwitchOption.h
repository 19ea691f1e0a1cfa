#pragma once

#include "TBDebugOption.h"

#include <atomic>

// On or off, steering a flag of the code it belongs to (which may read it on any thread).
class TBDebugSwitchOption : public TBDebugOption
{
public:
    // Stores the default into the target; with a suffix, then the saved value when there is one.
    TBDebugSwitchOption(const QString &title, const QString &toolTip, std::atomic<bool> *booleanTarget,
                        bool defaultValue, const QString &defaultsKeySuffix);

    std::atomic<bool> *target() const { return target_; }
    // "DebugOption " followed by the suffix; null without a suffix.
    const QString &defaultsKey() const { return defaultsKey_; }

    bool currentValue() const;
    void setCurrentValue(bool value);
    // Stores the value in the standard user defaults and writes them out; without a key does nothing.
    void saveState();

    void toggle(QAction *sender);
    void toggleAndSaveState(QAction *sender);

    void addMenuItemToMenu(QMenu *menu) override;
    bool validateMenuItem(QAction *item) override;

private:
    std::atomic<bool> *target_;
    QString defaultsKey_;
};
