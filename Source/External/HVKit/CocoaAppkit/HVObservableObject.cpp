#include "HVObservableObject.h"

#include "HVDebug.h"
#include "HVTaskQueue.h"
#include "HVTraceLog.h"
#include "UUID+TBExtensions.h"

#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Foundation/ClassRegistration.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/RunLoop.h"

#include <QHash>

#include <algorithm>
#include <atomic>

namespace {

const QString deferredDidChangeSelector = QStringLiteral("deferredDidChangeValueForKey:");

// Shared by all observable objects; numbers every record ever made.
std::atomic<std::int64_t> observationSequence{0};

const auto hvObservableObjectRegistration =
    platform::ClassRegistration<HVObservableObject>(QStringLiteral("HVObservableObject"))
        .operation(deferredDidChangeSelector, [](HVObservableObject &object, const QVariant &key) {
            object.deferredDidChangeValueForKey(key.toString());
        });

} // namespace

// The records, and what the deferral of coalesced keys needs to keep the platform's changes
// balanced: the platform nests will/did pairs and tells observers after the outermost did-change,
// so every will-change it was sent for a coalesced key is closed by exactly one did-change. A
// key whose did-change waits on the task queue has its change open already; later changes of it
// before the deferred did-change neither open it again nor send anything.
struct HVObservableObject::ObserverTable
{
    QList<HVObserverRecord> records;
    // Will-changes of coalesced keys sent to the platform and not yet closed.
    QHash<QString, int> openChanges;
    // Keys whose did-change waits on the main task queue, in order of their first deferral.
    QStringList deferredKeys;

    bool coalesces(const QString &key) const
    {
        return std::any_of(records.cbegin(), records.cend(), [&](const HVObserverRecord &record) {
            return (record.options & HVKeyValueObservingOptionCoalesce) && record.keyPath == key;
        });
    }
};

QVariantMap HVObserverRecord::dictionary() const
{
    return {
        {ObserverKey, QVariant::fromValue(reinterpret_cast<quintptr>(observer()))},
        {ObservedKeyPathKey, keyPath},
        {ObservationSequenceKey, QVariant::fromValue(qint64(observationSequence))},
        {OptionsKey, QVariant::fromValue(options)},
        {HumanReadableOptionsKey, humanReadableOptions},
    };
}

HVObservableObject::HVObservableObject()
{
    flush();
}

HVObservableObject::~HVObservableObject()
{
    // The records go without unregistering: the platform's registrations end with the object.
    _observerInfo.reset();
    HVObservableObject::dispose();
}

void HVObservableObject::dispose()
{
    if (isDisposed())
        return;
    _disposingState = HVDisposingStateDisposed;
    flush();
    const void *address = static_cast<const void *>(static_cast<const platform::Object *>(this));
    // Pending calls of the main task queue hold their targets strongly, so an object that no
    // std::shared_ptr holds any longer (one being destroyed) cannot be the target of one.
    // Cancelling them would cost a synchronous round trip to the main thread for every point of
    // a track destroyed on a worker thread, and a deadlock when the main thread waits for that
    // worker: only the registrations kept by address go.
    if (weak_from_this().expired()) {
        platform::NotificationCenter::defaultCenter().removeObserver(address);
        platform::RunLoop::current().cancelPerformRequests(address);
        return;
    }
    // Pending calls of the task queue are keyed by the platform object's address.
    _HVDisposingDisposeControllerHandler(address, nullptr);
}

// ---- Observers ----

HVObserverRecord HVObservableObject::observerInfoForObject(platform::KeyValueObserver *observer,
                                                           const QString &keyPath, unsigned options)
{
    HVObserverRecord record;
    if (observer)
        record.anchor = observer->anchor();
    record.keyPath = keyPath;
    record.observationSequence = observationSequence.fetch_add(1, std::memory_order_relaxed);
    record.options = options;
    if ((options & HVKeyValueObservingOptionCoalesce) && platform::debugEnabled())
        record.humanReadableOptions = QStringLiteral("HVKeyValueObservingOptionCoalesce");
    else
        record.humanReadableOptions = QStringLiteral("");
    return record;
}

void HVObservableObject::addObserver(platform::KeyValueObserver *observer, const QString &keyPath,
                                     unsigned options, void *context)
{
    if (!_observerInfo)
        _observerInfo = std::make_unique<ObserverTable>();
    _observerInfo->records.append(observerInfoForObject(observer, keyPath, options));
    try {
        platform::Object::addObserver(observer, keyPath, options, context);
    } catch (...) {
        // The platform kept nothing (a key path through an unknown key): neither does the list.
        _observerInfo->records.removeLast();
        dropTableIfUnused();
        throw;
    }
}

bool HVObservableObject::removeObserver(platform::KeyValueObserver *observer, const QString &keyPath)
{
    return removeObserver(observer, keyPath, nullptr);
}

bool HVObservableObject::removeObserver(platform::KeyValueObserver *observer, const QString &keyPath,
                                        void *context)
{
    if (!platform::DispatchQueue::isMainThread()) {
        hvdebug::fail(HV_CHECK_SITE(true), "#ensure failed for [NSThread isMainThread]");
        return false;
    }
    qsizetype found = -1;
    if (_observerInfo) {
        const QList<HVObserverRecord> &records = _observerInfo->records;
        for (qsizetype i = 0; i < records.size(); ++i) {
            if (records.at(i).observer() == observer && records.at(i).keyPath == keyPath) {
                found = i;
                break;
            }
        }
    }
    if (found < 0) {
        // The platform is not asked: removing an observer that was never added raises nothing.
        if (platform::debugEnabled())
            HVDebugBreak(QStringLiteral("removeObserver:forKeyPath:"));
        return false;
    }
    _observerInfo->records.removeAt(found);
    dropTableIfUnused();
    if (context)
        return platform::Object::removeObserver(observer, keyPath, context);
    return platform::Object::removeObserver(observer, keyPath);
}

QList<HVObserverRecord> HVObservableObject::observerInfo() const
{
    return _observerInfo ? _observerInfo->records : QList<HVObserverRecord>();
}

bool HVObservableObject::hasObserversForKey(const QString &key) const
{
    if (!_observerInfo)
        return false;
    for (const HVObserverRecord &record : _observerInfo->records) {
        if (record.keyPath == key) {
            _TraceLog(className(), QStringLiteral("hasObserversForKey:"), __FILE__, __LINE__, QStringLiteral(""));
            return true;
        }
    }
    return false;
}

void HVObservableObject::dropTableIfUnused()
{
    if (_observerInfo && _observerInfo->records.isEmpty() && _observerInfo->deferredKeys.isEmpty()
        && _observerInfo->openChanges.isEmpty())
        _observerInfo.reset();
}

// ---- Change notification ----

void HVObservableObject::willChangeValueForKey(const QString &key)
{
    if (!platform::DispatchQueue::isMainThread())
        return;
    if (_observerInfo) {
        if (_observerInfo->deferredKeys.contains(key))
            return;
        if (_observerInfo->coalesces(key))
            ++_observerInfo->openChanges[key];
    }
    platform::Object::willChangeValueForKey(key);
}

void HVObservableObject::didChangeValueForKey(const QString &key)
{
    if (!platform::DispatchQueue::isMainThread())
        return;
    if (!_observerInfo) {
        platform::Object::didChangeValueForKey(key);
        return;
    }
    ObserverTable &table = *_observerInfo;
    const bool waiting = table.deferredKeys.contains(key);
    if (!waiting) {
        // An inner pair of a nested change only closes its own will-change; the observers hear
        // of the change after the outermost one.
        const auto open = table.openChanges.find(key);
        if (open != table.openChanges.end() && *open > 1) {
            --*open;
            platform::Object::didChangeValueForKey(key);
            return;
        }
    }
    // Every coalescing record of the key asks the task queue; the requests fold into one.
    const bool deferred = waiting || table.coalesces(key);
    const platform::ObjectPtr self = deferred ? weak_from_this().lock() : nullptr;
    if (!self) {
        // Told at once: no coalescing observer, or an object that is not shared and so cannot
        // wait on the task queue.
        table.openChanges.remove(key);
        dropTableIfUnused();
        platform::Object::didChangeValueForKey(key);
        return;
    }
    if (!waiting)
        table.deferredKeys.append(key);
    HVTaskQueue::defaultMainQueue()->performSelector(deferredDidChangeSelector, self, key);
}

void HVObservableObject::deferredDidChangeValueForKey(const QString &key)
{
    // The task queue keeps one call per object, with the key of the last change as argument.
    // Other keys that waited with it have open changes too: they are closed here as well, before
    // it, so that none stays open and swallows the later changes of its key.
    QStringList keys;
    if (_observerInfo) {
        keys.swap(_observerInfo->deferredKeys);
        for (const QString &waiting : std::as_const(keys))
            _observerInfo->openChanges.remove(waiting);
        _observerInfo->openChanges.remove(key);
        dropTableIfUnused();
    }
    keys.removeAll(key);
    for (const QString &waiting : std::as_const(keys))
        platform::Object::didChangeValueForKey(waiting);
    platform::Object::didChangeValueForKey(key);
}

// ---- Identifiers ----

QString HVObservableObject::generatedIdentifierForObject(const platform::Object *object)
{
    if (!HVAssertNotNil(object))
        return QString();
    return object->className() + QLatin1Char('_')
           + TBExtensions::UUIDStringWithFormat(TBExtensions::HVUUIDStringFormatURLSafeBase64);
}
