/*
 * Runs access to a platform defaults object through a dispatch queue and delays the disk write.
 * The setters go through changeValue, which announces the change on the calling thread, stores it
 * on the queue and marks the store as changed; a check one second later writes it out if the mark
 * is still set. Reads wait for the queue, so they see the writes finished before them. The free
 * functions at the end answer unit questions from the shared instance, the metric one through a
 * short-lived cache.
 */
#include "HVUserDefaults.h"

#include "Date+ISO8601.h"
#include "TBDispatchQueue.h"

#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/UserDefaults.h"

#include <QHash>
#include <QLocale>

#include <atomic>
#include <limits>
#include <mutex>

namespace {

const QString MeasurementUnitsKey = QStringLiteral("MRMeasurementUnits");
const QString MetricMeasurementUnits = QStringLiteral("Centimeters");
const QString SpeedUnitsKey = QStringLiteral("MRSpeedUnits");
const QString PaceSpeedUnits = QStringLiteral("Time");
const QString DistanceSpeedUnits = QStringLiteral("Distance");

// The keys boolOnceForKey has answered in this process, under the wrapper's lock. Recursive:
// the store of the YES is announced to observers, which may ask again.
std::recursive_mutex onceMutex;
// Used as a set: only true is ever stored. As a function-local static it is built on first use,
// whatever the order of static initialisation.
QHash<QString, bool> &onceDictionary()
{
    static QHash<QString, bool> keys;
    return keys;
}

// The metric answer and when it was computed, in seconds since the reference date. Two plain
// values without a lock: a race costs at most a recomputation.
constexpr double NeverComputed = -std::numeric_limits<double>::infinity();
std::atomic<bool> metricCache{true};
std::atomic<double> metricCacheTime{NeverComputed};

} // namespace

// The empty deleter is needed because the shared pointer does not own the platform's object.
const std::shared_ptr<HVUserDefaults> &HVUserDefaults::standardUserDefaults()
{
    // Kept until exit; never destroyed, so that late writers at shut-down still find it.
    // Over the platform's standard defaults object itself: both are bound to the application's
    // domain when first used, and one object cannot end up bound to another domain than the other.
    static const auto *const shared = new std::shared_ptr<HVUserDefaults>(std::make_shared<HVUserDefaults>(
        std::shared_ptr<platform::UserDefaults>(&platform::UserDefaults::standard(), [](platform::UserDefaults *) {})));
    return *shared;
}

HVUserDefaults::HVUserDefaults()
    : HVUserDefaults(std::make_shared<platform::UserDefaults>())
{
}

// An instance must be owned by a shared_ptr before its first write, since setNeedsSynchonization
// calls shared_from_this.
HVUserDefaults::HVUserDefaults(std::shared_ptr<platform::UserDefaults> userDefaults)
    : _dispatchQueue(TBDispatchQueue::queueWithLabel(QStringLiteral("HVUserDefaults")))
    , _userDefaults(std::move(userDefaults))
{
}

HVUserDefaults::~HVUserDefaults() = default;

QVariant HVUserDefaults::objectForKey(const QString &key) const
{
    // The call returns the result of the read, so the lambda has finished with key by then and may
    // capture it by reference.
    return _dispatchQueue->synchronouslyRead([&] { return _userDefaults->objectForKey(key); });
}

QVariant HVUserDefaults::valueForKey(const QString &key) const
{
    return objectForKey(key);
}

QString HVUserDefaults::stringForKey(const QString &key) const
{
    // Converts whatever is stored, so the integer 5 reads as "5"; nil gives a null string.
    const QVariant value = objectForKey(key);
    return platform::isNil(value) ? QString() : value.toString();
}

QVariantList HVUserDefaults::arrayForKey(const QString &key) const
{
    return _dispatchQueue->synchronouslyRead([&] { return _userDefaults->arrayForKey(key); });
}

qint64 HVUserDefaults::integerForKey(const QString &key) const
{
    return _dispatchQueue->synchronouslyRead([&] { return _userDefaults->integerForKey(key); });
}

double HVUserDefaults::doubleForKey(const QString &key) const
{
    return _dispatchQueue->synchronouslyRead([&] { return _userDefaults->doubleForKey(key); });
}

double HVUserDefaults::boolForKey(const QString &key) const
{
    return _dispatchQueue->synchronouslyRead([&] { return _userDefaults->boolForKey(key) ? 1.0 : 0.0; });
}

std::optional<platform::Date> HVUserDefaults::dateForKey(const QString &key) const
{
    const QVariant value = objectForKey(key);
    if (platform::isNilOrNull(value))
        return std::nullopt;
    const QString text = value.toString();
    if (text.isEmpty())
        return std::nullopt;
    return ISO8601::dateFromUTCString(text);
}

void HVUserDefaults::changeValue(const QString &key, const std::function<void()> &write)
{
    // Both announcements are made outside the queue block, so an observer that reads a default
    // does not do so from inside the write. The block has run to its end before
    // didChangeValueForKey, so observers then find the new value.
    willChangeValueForKey(key);
    _dispatchQueue->synchronouslyDispatchBlock([&] {
        write();
        setNeedsSynchonization();
    });
    didChangeValueForKey(key);
}

void HVUserDefaults::setObject(const QVariant &value, const QString &key)
{
    changeValue(key, [&] { _userDefaults->setObject(value, key); });
}

void HVUserDefaults::setValueForKey(const QVariant &value, const QString &key)
{
    setObject(value, key);
}

void HVUserDefaults::setString(const QString &value, const QString &key)
{
    changeValue(key, [&] { _userDefaults->setString(value, key); });
}

void HVUserDefaults::setInteger(qint64 value, const QString &key)
{
    changeValue(key, [&] { _userDefaults->setInteger(value, key); });
}

void HVUserDefaults::setBool(bool value, const QString &key)
{
    changeValue(key, [&] { _userDefaults->setBool(value, key); });
}

void HVUserDefaults::setDouble(double value, const QString &key)
{
    changeValue(key, [&] { _userDefaults->setDouble(value, key); });
}

void HVUserDefaults::removeObjectForKey(const QString &key)
{
    changeValue(key, [&] { _userDefaults->removeObjectForKey(key); });
}

void HVUserDefaults::setDate(platform::Date date, const QString &key)
{
    setObject(ISO8601::asUTCString(date), key);
}

void HVUserDefaults::setDate(const QDateTime &date, const QString &key)
{
    setObject(date.isValid() ? QVariant(ISO8601::asUTCString(date)) : QVariant(), key);
}

void HVUserDefaults::registerDefaults(const QVariantMap &defaults)
{
    _dispatchQueue->synchronouslyDispatchBlock([&] { _userDefaults->registerDefaults(defaults); });
}

bool HVUserDefaults::boolOnceForKey(const QString &key)
{
    // The lock spans check and store, so of two threads asking at once for a new key only one gets
    // false. A key recorded in the dictionary keeps answering true in this process even if it is
    // removed from the store.
    std::lock_guard lock(onceMutex);
    if (onceDictionary().contains(key))
        return true;
    if (boolForKey(key) != 0.0)
        return true;
    setBool(true, key);
    setNeedsSynchonization();
    onceDictionary().insert(key, true);
    return false;
}

void HVUserDefaults::setNeedsSynchonization()
{
    // The wrapper lives as long as its queue has work for it.
    auto self = std::static_pointer_cast<HVUserDefaults>(shared_from_this());
    // Each write schedules its own check. Writes at 0.0, 0.1 and 0.2 s lead to checks at about
    // 1.0, 1.1 and 1.2 s: the first writes all three out and clears the flag, the others find it
    // clear.
    _dispatchQueue->asynchronouslyDispatchBlock([self] {
        self->_needsSynchonization = true;
        self->_dispatchQueue->asynchronouslyDispatchAfterDelay(1.0, [self] { self->synchronizeIfNeeded(); });
    });
}

void HVUserDefaults::synchronizeIfNeeded()
{
    auto self = std::static_pointer_cast<HVUserDefaults>(shared_from_this());
    _dispatchQueue->dynamicallyDispatchBlock([self] {
        if (self->_needsSynchonization)
            self->synchronize();
    });
}

void HVUserDefaults::synchronize()
{
    auto self = std::static_pointer_cast<HVUserDefaults>(shared_from_this());
    _dispatchQueue->asynchronouslyDispatchBlock([self] {
        // Clearing and writing share one block on the queue; a later change sets the flag anew and
        // gets its own write.
        self->_needsSynchonization = false;
        self->_userDefaults->synchronize();
    });
}

bool HVUserDefaultsIsMetric()
{
    const double now = platform::Date::now().timeIntervalSinceReferenceDate();
    const double computed = metricCacheTime.load();
    // An answer computed at 100 s serves until just before 110 s. At the start and after a reset
    // the age is infinite, so this test fails.
    if (now - computed < 10.0)
        return metricCache.load();

    // The US and the UK imperial systems both count as not metric.
    bool metric = QLocale().measurementSystem() == QLocale::MetricSystem;
    const QVariant units = HVUserDefaults::standardUserDefaults()->objectForKey(MeasurementUnitsKey);
    if (!platform::isNil(units))
        metric = units.toString() == MetricMeasurementUnits;

    metricCache.store(metric);
    // Stored after the answer because readers load the time first: whoever sees the new time also
    // finds an answer at least as new.
    metricCacheTime.store(now);
    return metric;
}

void HVUserDefaultsResetCaches()
{
    metricCacheTime.store(NeverComputed);
}

int HVUserDefaultsSpeedUnitType()
{
    // A missing key gives a null string, which differs from "Time" and so means 0.
    return HVUserDefaults::standardUserDefaults()->stringForKey(SpeedUnitsKey) == PaceSpeedUnits ? 1 : 0;
}

void HVUserDefaultsSetSpeedUnitType(int type)
{
    if (type == 1)
        HVUserDefaults::standardUserDefaults()->setObject(PaceSpeedUnits, SpeedUnitsKey);
    else if (type == 0)
        HVUserDefaults::standardUserDefaults()->setObject(DistanceSpeedUnits, SpeedUnitsKey);
}
