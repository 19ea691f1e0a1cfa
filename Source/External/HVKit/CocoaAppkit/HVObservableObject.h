#pragma once

#include "HVDisposing.h"

#include "Platform/Foundation/KeyValueObserver.h"
#include "Platform/Foundation/Object.h"

#include <QList>
#include <QString>
#include <QVariantMap>

#include <cstdint>
#include <memory>

// Observation option of the observable object, next to the platform's option bits: an observer
// registered with it hears the changes of its key path deferred to the main task queue and
// coalesced there.
inline constexpr unsigned HVKeyValueObservingOptionCoalesce = 0x20;

// One observer as the observable object lists it. The record does not keep the observer alive
// (observers are not necessarily shared objects); observer() answers nullptr once the observer
// was destroyed without removing itself.
struct HVObserverRecord
{
    // The keys of the record's dictionary form.
    static inline const QString ObserverKey = QStringLiteral("observer");
    static inline const QString ObservedKeyPathKey = QStringLiteral("NSObservedKeyPath");
    static inline const QString ObservationSequenceKey = QStringLiteral("observationSequence");
    static inline const QString OptionsKey = QStringLiteral("NSOptions");
    static inline const QString HumanReadableOptionsKey = QStringLiteral("HumanReadableOptionsKey");

    std::shared_ptr<platform::KeyValueObserver::Anchor> anchor;
    QString keyPath;
    std::int64_t observationSequence = 0;
    unsigned options = 0;
    // "HVKeyValueObservingOptionCoalesce" for a coalescing observer while debugging, else empty.
    QString humanReadableOptions;

    platform::KeyValueObserver *observer() const { return anchor ? anchor->observer.load() : nullptr; }
    // The record as a dictionary; the observer appears as its address.
    QVariantMap dictionary() const;
};

// The base of the application's observable model objects. On top of the platform's key-value
// observing it adds the dispose protocol, a list of observer records that model code can
// inspect, and the coalescing option that defers change notifications of a key path to the main
// task queue. Change notifications are sent on the main thread only: a change made on another
// thread notifies nobody.
//
// An object that nobody observes pays one null pointer for its records; typed setters stay a
// plain assignment (platform::Object::changeValueForKey).
class HVObservableObject : public platform::Object, public HVDisposing
{
public:
    HVObservableObject();
    ~HVObservableObject() override;

    // ---- Dispose ----

    // Guarded: a second dispose does nothing. Disposing cancels the object's pending deferred
    // notifications on the main task queue, so a coalesced change still waiting is never sent.
    void dispose() override;

    // ---- Observers ----

    void addObserver(platform::KeyValueObserver *observer, const QString &keyPath, unsigned options = 0,
                     void *context = nullptr) override;
    // Main thread only (a failed expectation raises otherwise). Removes the first record of the
    // observer (identity) for the key path and then the platform's registration. An observer that
    // was never registered for the key path changes nothing and raises nothing.
    bool removeObserver(platform::KeyValueObserver *observer, const QString &keyPath) override;
    bool removeObserver(platform::KeyValueObserver *observer, const QString &keyPath, void *context) override;

    // A new record; advances the process-wide sequence counter.
    static HVObserverRecord observerInfoForObject(platform::KeyValueObserver *observer, const QString &keyPath,
                                                  unsigned options);
    // The current records in order of registration; empty while nobody observes the object.
    QList<HVObserverRecord> observerInfo() const;
    // Whether a record observes exactly this key; a YES is traced.
    bool hasObserversForKey(const QString &key) const;

    // ---- Change notification ----

    void willChangeValueForKey(const QString &key) override;
    void didChangeValueForKey(const QString &key) override;
    // The deferred half of a coalesced change.
    void deferredDidChangeValueForKey(const QString &key);

    // ---- Identifiers ----

    // "<ClassName>_" and 22 characters of a new random UUID in URL-safe Base64. A missing object
    // is a failed expectation (raises); the answer is then a null string.
    static QString generatedIdentifierForObject(const platform::Object *object);

private:
    struct ObserverTable;

    void dropTableIfUnused();

    std::unique_ptr<ObserverTable> _observerInfo;
};
