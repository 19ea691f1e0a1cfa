#pragma once

#include "TBDebugOption.h"

#include <QList>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <utility>

// One of several titled values, steering an integer of the code it belongs to (which may read
// it on any thread).
class TBDebugEnumOption : public TBDebugOption
{
public:
    // Stores the default into the target; with a suffix, then the saved value when there is one.
    TBDebugEnumOption(const QString &title, const QString &toolTip, bool asSubMenu, std::atomic<std::int64_t> *target,
                      std::int64_t defaultValue, const QString &defaultsKeySuffix,
                      const QList<std::pair<QString, int>> &titlesAndValues);

    std::atomic<std::int64_t> *target() const { return target_; }
    const QString &defaultsKey() const { return defaultsKey_; }
    const QList<qint64> &values() const { return values_; }
    const QStringList &titles() const { return titles_; }
    // Whether the values show in a submenu of their own rather than inline.
    bool asSubMenu() const { return asSubMenu_; }

    std::int64_t currentValue() const;
    void setCurrentValue(std::int64_t value);
    void saveState();

    // Sets the value to the sender's tag (its data).
    void select(QAction *sender);
    void selectAndSaveState(QAction *sender);

    void addMenuItemToMenu(QMenu *menu) override;
    bool validateMenuItem(QAction *item) override;

private:
    std::atomic<std::int64_t> *target_;
    QString defaultsKey_;
    QList<qint64> values_;
    QStringList titles_;
    bool asSubMenu_;
};
