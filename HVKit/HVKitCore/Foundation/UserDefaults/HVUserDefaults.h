#pragma once

#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/Object.h"

#include <QDateTime>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

namespace platform {
class UserDefaults;
}
class TBSerialDispatchQueue;

// The process-wide, thread-safe front of the user defaults. Every read and write runs on one
// serial queue ("HVUserDefaults"); a write is announced to key-value observers of the wrapper
// under the defaults key, on the writing thread, and the store reaches the disk about one second
// after a burst of writes instead of on every write. Dates are stored as UTC strings.
class HVUserDefaults : public platform::Object
{
public:
    // The shared instance, made on first use and kept until the process ends.
    static const std::shared_ptr<HVUserDefaults> &standardUserDefaults();

    // A wrapper with a defaults object of its own over the application's domain.
    HVUserDefaults();
    // A wrapper over the given defaults object.
    explicit HVUserDefaults(std::shared_ptr<platform::UserDefaults> userDefaults);
    ~HVUserDefaults() override;

    const std::shared_ptr<TBSerialDispatchQueue> &dispatchQueue() const { return _dispatchQueue; }
    const std::shared_ptr<platform::UserDefaults> &userDefaults() const { return _userDefaults; }

    // ---- Reads: synchronously on the queue ----
    QVariant objectForKey(const QString &key) const;
    QVariant valueForKey(const QString &key) const override;
    // The text of whatever is stored under the key.
    QString stringForKey(const QString &key) const;
    QVariantList arrayForKey(const QString &key) const;
    qint64 integerForKey(const QString &key) const;
    double doubleForKey(const QString &key) const;
    // 1.0 for YES and 0.0 for NO; callers test it against zero.
    double boolForKey(const QString &key) const;
    // The date of the UTC string stored under the key; nothing when nothing, the null object or
    // the empty string is stored, or the text is no date.
    std::optional<platform::Date> dateForKey(const QString &key) const;

    // ---- Writes: announced, stored on the queue, written to disk later ----
    // A nil value removes the key.
    void setObject(const QVariant &value, const QString &key);
    void setValueForKey(const QVariant &value, const QString &key) override;
    void setString(const QString &value, const QString &key);
    void setInteger(qint64 value, const QString &key);
    void setBool(bool value, const QString &key);
    void setDouble(double value, const QString &key);
    void removeObjectForKey(const QString &key);
    // Stores the date's UTC string; an invalid QDateTime removes the key.
    void setDate(platform::Date date, const QString &key);
    void setDate(const QDateTime &date, const QString &key);

    // Default values of the wrapper's defaults object: nothing is announced or written to disk.
    void registerDefaults(const QVariantMap &defaults);

    // NO the first time it is asked for a key in this defaults domain (across launches, through
    // a stored YES), YES ever after.
    bool boolOnceForKey(const QString &key);

    // ---- Writing to disk ----
    // Marks the store as changed and checks again in one second.
    void setNeedsSynchonization();
    // Writes the store when it changed since the last write.
    void synchronizeIfNeeded();
    // Always writes (asynchronously on the queue).
    void synchronize();

private:
    void changeValue(const QString &key, const std::function<void()> &write);

    std::shared_ptr<TBSerialDispatchQueue> _dispatchQueue;
    std::shared_ptr<platform::UserDefaults> _userDefaults;
    bool _needsSynchonization = false; // confined to the queue
};

// Whether lengths, distances and weights show in metric units: "MRMeasurementUnits" holding
// "Centimeters" says metric, any other text imperial; without it the user's locale decides.
// The answer is kept for 10 seconds.
bool HVUserDefaultsIsMetric();
// Makes the next HVUserDefaultsIsMetric compute afresh.
void HVUserDefaultsResetCaches();
// 1 (pace) when "MRSpeedUnits" holds "Time", else 0 (speed).
int HVUserDefaultsSpeedUnitType();
// 1 stores "Time", 0 stores "Distance"; any other type changes nothing.
void HVUserDefaultsSetSpeedUnitType(int type);
