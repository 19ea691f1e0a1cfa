/*
 * Spreads one block over many objects by making an HVKeyValueObserver for each object and key path
 * pair. Each observer is held in a list, which serves walks and removals, and in a table keyed by
 * raw object pointer and key path, which answers whether a pair is observed. observeObject() fills
 * both, and the removing methods must clear both. The list and the table do not exist until the
 * first observation.
 */
#include "HVKeyValueCollectionObserver.h"

#include "HVDebug.h"
#include "TBDispatchQueue.h"

#include "Platform/Foundation/Exception.h"

#include <QSet>

namespace {

// Objects count as the same by address, not by equal content. Nulls are dropped and the first
// occurrence keeps its place: [A, null, B, A] gives [A, B].
platform::ObjectList distinctObjects(const platform::ObjectList &objects)
{
    platform::ObjectList result;
    QSet<const platform::Object *> seen;
    for (const auto &object : objects)
        if (object && !seen.contains(object.get())) {
            seen.insert(object.get());
            result.append(object);
        }
    return result;
}

} // namespace

std::shared_ptr<HVKeyValueCollectionObserver>
HVKeyValueCollectionObserver::observerOnObjects(const platform::ObjectList &objects)
{
    auto observer = std::make_shared<HVKeyValueCollectionObserver>();
    observer->initOnObjects(objects);
    return observer;
}

std::shared_ptr<HVKeyValueCollectionObserver>
HVKeyValueCollectionObserver::observerOnObjects(const platform::ObjectList &objects, const QString &keyPath,
                                                quint64 trigger, Block block)
{
    auto observer = std::make_shared<HVKeyValueCollectionObserver>();
    observer->observeObjects(objects, keyPath, trigger, block);
    return observer;
}

HVKeyValueCollectionObserver::HVKeyValueCollectionObserver()
    : _dispatchQueue(TBDispatchQueue::mainQueue())
{
}

HVKeyValueCollectionObserver::~HVKeyValueCollectionObserver()
{
    dispose();
}

void HVKeyValueCollectionObserver::initOnObjects(const platform::ObjectList &objects)
{
    _tmpObjects = distinctObjects(objects);
}

void HVKeyValueCollectionObserver::setDispatchQueue(const std::shared_ptr<TBDispatchQueue> &queue)
{
    _dispatchQueue = queue ? queue : std::shared_ptr<TBDispatchQueue>(TBDispatchQueue::mainQueue());
}

void HVKeyValueCollectionObserver::observeKeyPaths(const QStringList &keyPaths, quint64 trigger, const Block &block)
{
    // Without remembered objects nothing is observed here. They are cleared by a queued block and
    // not at once, so several calls in the same turn can use them.
    if (_tmpObjects)
        observeObjects(*_tmpObjects, keyPaths, trigger, block);
    // The queued block holds the observer weakly, so waiting in the queue does not prolong its
    // life.
    std::weak_ptr<platform::Object> weakSelf = weak_from_this();
    TBDispatchQueue::mainQueue()->asynchronouslyDispatchBlock([weakSelf] {
        if (auto self = std::static_pointer_cast<HVKeyValueCollectionObserver>(weakSelf.lock()))
            self->_tmpObjects.reset();
    });
}

void HVKeyValueCollectionObserver::observeObjects(const platform::ObjectList &objects, const QStringList &keyPaths,
                                                  quint64 trigger, const Block &block)
{
    for (const auto &object : objects) {
        for (const QString &keyPath : keyPaths) {
            const bool existing = hasObservationOnObject(object, keyPath);
            if (existing) {
                // A repeated pair is reported only when debugging is on; either way the loop goes
                // on with the next key path.
                if (platform::debugEnabled())
                    HVEnsure(!(existing));
                continue;
            }
            observeObject(object, keyPath, trigger, block);
        }
    }
}

void HVKeyValueCollectionObserver::observeObjects(const platform::ObjectList &objects, const QString &keyPath,
                                                  quint64 trigger, const Block &block)
{
    // Duplicates are taken out first, since a second A in [A, A] would otherwise reach the check
    // for existing pairs and be reported there.
    observeObjects(distinctObjects(objects), QStringList{keyPath}, trigger, block);
}

void HVKeyValueCollectionObserver::observeObject(const platform::ObjectPtr &object, const QString &keyPath,
                                                 quint64 trigger, Block block)
{
    if (!HVEnsureParameterNotNil(object))
        return;
    HVEnsure(!(hasObservationOnObject(object, keyPath)));
    // Callback mode, queue and target are read at this moment. Changing them later affects only
    // pairs observed afterwards.
    auto observer = HVKeyValueObserver::create(object, _callbackMode, _dispatchQueue);
    // The target must be set before observeKeyPath(), which passes it on to the helper it creates.
    observer->setTarget(_target);
    if (!_observers)
        _observers.emplace();
    _observers->append(observer);
    if (!_objectToKeyPathObservationCache)
        _objectToKeyPathObservationCache.emplace();
    // Indexed before the key path is registered, because registration can trigger the block at
    // once and the block may ask whether the pair is observed.
    _objectToKeyPathObservationCache->setObject(observer, object.get(), keyPath);
    HVEnsure(hasObservationOnObject(object, keyPath));
    observer->observeKeyPath(keyPath, trigger, std::move(block));
}

// Takes the observer's entry out of the table. Callers do this before dispose(): the table key is
// a raw pointer, and it is the observer's reference that keeps the object behind it alive.
void HVKeyValueCollectionObserver::removeIndexEntriesOf(const std::shared_ptr<HVKeyValueObserver> &observer)
{
    if (!_objectToKeyPathObservationCache)
        return;
    _objectToKeyPathObservationCache->removeObject(observer);
}

void HVKeyValueCollectionObserver::removeObject(const platform::ObjectPtr &object)
{
    if (!_observers || !object)
        return;
    QList<std::shared_ptr<HVKeyValueObserver>> removed;
    // Walking backwards keeps the indexes still to be visited valid after removeAt(); prepending
    // restores the original order for disposal.
    for (qsizetype i = _observers->size() - 1; i >= 0; --i) {
        if (_observers->at(i)->observedObject() == object) {
            removed.prepend(_observers->at(i));
            _observers->removeAt(i);
        }
    }
    for (const auto &observer : removed) {
        removeIndexEntriesOf(observer);
        observer->dispose();
    }
    if (_observers->isEmpty())
        _observers.reset();
}

void HVKeyValueCollectionObserver::removeObjects(const platform::ObjectList &objects)
{
    if (!_observers || objects.isEmpty())
        return;
    // One pass over the observers for the whole list: removing object by object scans every
    // observer for each object, which emptying a list of thousands makes take seconds.
    QSet<const platform::Object *> gone;
    for (const auto &object : objects) {
        if (object)
            gone.insert(object.get());
    }
    QList<std::shared_ptr<HVKeyValueObserver>> removed;
    QList<std::shared_ptr<HVKeyValueObserver>> kept;
    kept.reserve(_observers->size());
    for (const auto &observer : std::as_const(*_observers)) {
        // An observer that no longer has an object matches nothing and stays in the list.
        const auto observed = observer->observedObject();
        if (observed && gone.contains(observed.get()))
            removed.append(observer);
        else
            kept.append(observer);
    }
    // With no match the list is left as it was, and the copy in kept is thrown away.
    if (removed.isEmpty())
        return;
    *_observers = std::move(kept);
    for (const auto &observer : removed) {
        removeIndexEntriesOf(observer);
        observer->dispose();
    }
    if (_observers->isEmpty())
        _observers.reset();
}

void HVKeyValueCollectionObserver::unobserveKeyPath(const QString &keyPath)
{
    if (!HVEnsureNotNil(keyPath))
        return;
    if (!_observers)
        return;
    // The walk uses a copy because observers are removed from the member list inside the loop.
    const auto observers = *_observers;
    for (const auto &observer : observers) {
        observer->unobserveKeyPath(keyPath);
        // observeObject() gives each observer a single key path, so one whose path matched is now
        // empty and goes, while those for other paths stay.
        if (observer->keyPaths().isEmpty()) {
            removeIndexEntriesOf(observer);
            observer->dispose();
            _observers->removeOne(observer);
        }
    }
}

platform::ObjectList HVKeyValueCollectionObserver::observedObjects() const
{
    platform::ObjectList objects;
    if (_observers)
        for (const auto &observer : *_observers)
            if (auto object = observer->observedObject())
                objects.append(object);
    // An object watched for two key paths has two observers, so it is collected twice and must be
    // reduced to one.
    return distinctObjects(objects);
}

QStringList HVKeyValueCollectionObserver::keyPaths() const
{
    if (!_observers || _observers->isEmpty())
        return {};
    return _observers->first()->keyPaths();
}

bool HVKeyValueCollectionObserver::hasObservations() const
{
    return _observers && !_observers->isEmpty();
}

bool HVKeyValueCollectionObserver::hasObservationsOnObject(const platform::ObjectPtr &object) const
{
    if (_observers)
        for (const auto &observer : *_observers)
            if (observer->observedObject() == object)
                return true;
    return false;
}

// Looks up the exact pair in the table, where hasObservationsOnObject() has no key path to look up
// and scans the list instead.
bool HVKeyValueCollectionObserver::hasObservationOnObject(const platform::ObjectPtr &object,
                                                          const QString &keyPath) const
{
    return _objectToKeyPathObservationCache
           && _objectToKeyPathObservationCache->objectForKey(object.get(), keyPath) != nullptr;
}

void HVKeyValueCollectionObserver::dispose()
{
    if (isDisposed())
        return;
    if (_observers) {
        // Disposing works on a copy, so the walk does not depend on the member list staying
        // unchanged. The list and the table are dropped only after the observers have let go.
        const auto observers = *_observers;
        for (const auto &observer : observers)
            observer->dispose();
    }
    HVObject::dispose();
    _tmpObjects.reset();
    _observers.reset();
    _objectToKeyPathObservationCache.reset();
}

QString HVKeyValueCollectionObserver::description() const
{
    QString text = HVObject::description();
    // The target is held weakly, so its address is added, in hexadecimal, only while it is still
    // alive.
    if (auto target = _target.lock())
        text += QStringLiteral(" target:0x%1").arg(quintptr(target.get()), 0, 16);
    return text;
}
