/*
 * Keeps the observers registered on one object and turns its announced changes into calls on them.
 * A registration splits its key path at the first dot: the first key is watched on the owner, and
 * the rest through a forwarder registered on the object found there, so a long path becomes a
 * chain of registrations across objects. willChange opens a frame per thread and key with the old
 * values, and the matching didChange closes it and delivers the new ones. Lists are copied under
 * _mutex and used after it is let go, because getters and observers may come back into this code.
 */
#include "Platform/Foundation/ObservationInfo.h"

#include <QVarLengthArray>

#include "Platform/Foundation/ClassInfo.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/KeyValueObserver.h"
#include "Platform/Foundation/Object.h"

#include <cxxabi.h>

#include <algorithm>
#include <cstdlib>
#include <unordered_map>

namespace platform {

namespace {

// What a registration hands on to the object at its first key. Initial is left out, so moving the
// forwarder to a new object in rewire does not send an extra notification.
constexpr unsigned valueOptions = KeyValueObservingOptionNew | KeyValueObservingOptionOld | KeyValueObservingOptionPrior;

// Dependent key paths that lead back into themselves would register without end.
constexpr int maximumDependencyDepth = 16;
// Counts the wireUp calls nested on this thread, which recurse through add. The outermost sees 0,
// so depths 0 to 15 register a dependent path and depth 16 logs and skips it.
thread_local int dependencyDepth = 0;

// Registrations whose observer died are dropped once no delivery runs on the thread any more
// (dropping them means removing internal observers that may be in the middle of a callback).
// A registration found dead while a related object delivers belongs to another object's
// observation info, so the owners wait here, held weakly.
thread_local int deliveryDepth = 0;
// Filled by deliver and emptied by the outermost DeliveryScope. An owner may be listed more than
// once; a later pass simply finds nothing dead.
thread_local std::vector<WeakObjectPtr> pendingPrunes;

// Opened by add, willChange, didChange and notify. Nested scopes only count; the one that brings
// the depth back to zero does the waiting prunes.
class DeliveryScope
{
public:
    DeliveryScope() { ++deliveryDepth; }
    ~DeliveryScope()
    {
        if (--deliveryDepth > 0 || pendingPrunes.empty())
            return;
        // Held above zero during the loop, so a scope opened while pruning does not start a second
        // loop over the same list.
        ++deliveryDepth;
        // The entry is taken off before its owner is pruned, and emptiness is tested afresh each
        // round, so owners added meanwhile are handled too.
        while (!pendingPrunes.empty()) {
            const ObjectPtr owner = pendingPrunes.back().lock();
            pendingPrunes.pop_back();
            if (owner)
                if (ObservationInfo *info = owner->observationInfoIfAny())
                    info->pruneDeadObservers();
        }
        --deliveryDepth;
    }
};

QString addressText(const void *pointer)
{
    return QString::asprintf("%p", pointer);
}

// Marks a value that was read and found nil. An invalid variant in a change means that no value is
// supplied, so the two stay distinguishable for the observer.
QVariant orNull(const QVariant &value)
{
    return value.isValid() ? value : null();
}

// The elements at the indexes, as a list of the same kind.
QVariant elementsAt(const QVariant &list, const IndexList &indexes)
{
    // A typed object list gives an ObjectList back; other lists go through listElements and come
    // back as a QVariantList.
    if (list.metaType() == QMetaType::fromType<ObjectList>()) {
        const auto &objects = *static_cast<const ObjectList *>(list.constData());
        ObjectList picked;
        // Indexes outside the list are skipped, so the result can be shorter than the index list:
        // {1, 5} on three elements yields one.
        for (qsizetype index : indexes)
            if (index >= 0 && index < objects.size())
                picked.append(objects.at(index));
        return QVariant::fromValue(picked);
    }
    const QVariantList elements = listElements(list);
    QVariantList picked;
    for (qsizetype index : indexes)
        if (index >= 0 && index < elements.size())
            picked.append(elements.at(index));
    return picked;
}

bool containsValue(const QVariantList &list, const QVariant &value)
{
    return std::any_of(list.cbegin(), list.cend(), [&](const QVariant &element) { return isEqual(element, value); });
}

// Compares with isEqual, one by one, so the cost is the product of both lengths. Order and
// duplicates of the first list stay: [1, 1, 2] without [2] gives [1, 1].
QVariantList difference(const QVariantList &from, const QVariantList &without)
{
    QVariantList result;
    for (const QVariant &value : from)
        if (!containsValue(without, value))
            result.append(value);
    return result;
}

QVariantList intersection(const QVariantList &a, const QVariantList &b)
{
    QVariantList result;
    for (const QVariant &value : a)
        if (containsValue(b, value))
            result.append(value);
    return result;
}

// Union can only add elements, and Minus and Intersect can only take them away. Set may do both,
// so it is reported as a replacement.
KeyValueChangeKind kindOfSetMutation(KeyValueSetMutation mutation)
{
    switch (mutation) {
    case KeyValueSetMutation::Union:
        return KeyValueChangeKind::Insertion;
    case KeyValueSetMutation::Minus:
    case KeyValueSetMutation::Intersect:
        return KeyValueChangeKind::Removal;
    case KeyValueSetMutation::Set:
        break;
    }
    return KeyValueChangeKind::Replacement;
}

QString observerClassName(KeyValueObserver *observer)
{
    if (!observer)
        return QStringLiteral("nil");
    if (const auto *object = dynamic_cast<const Object *>(observer))
        return object->className();
    // typeid of the dereferenced pointer gives the dynamic type, as the observer is polymorphic.
    const char *mangled = typeid(*observer).name();
    int status = 0;
    // The demangler allocates its result with malloc, hence std::free. On failure the pointer is
    // null, the mangled name is used, and freeing null does nothing.
    char *demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    const QString name = QString::fromLatin1(status == 0 && demangled ? demangled : mangled);
    std::free(demangled);
    return name;
}

} // namespace

// One observer's interest in one key path. It is shared, because frames and copied lists may still
// hold it after it has left the table; the active flag then keeps it from being delivered to.
struct ObservationInfo::Registration
{
    // Shared with the observer. A null pointer inside means that the observer is gone.
    std::shared_ptr<KeyValueObserver::Anchor> anchor;
    // Serves as the key of _registrationsByObserver and for reports. Delivery takes the pointer
    // from the anchor, since this one is not cleared when the observer goes.
    KeyValueObserver *observer = nullptr;
    QString keyPath;
    QString firstKey;
    QString rest;
    unsigned options = 0;
    void *context = nullptr;
    std::atomic<bool> active{true};
    // This registration's share of the count of its first key while it is in the table.
    std::atomic<long> *keyCount = nullptr;

    // The object the rest of the key path is observed on, and the internal observer there.
    std::mutex childMutex;
    // Weak, so observing a path does not keep the objects along it alive.
    WeakObjectPtr child;
    // Only compared, not dereferenced, to tell whether the first key still leads to the same
    // object.
    const Object *childIdentity = nullptr;
    std::unique_ptr<KeyValueObserver> childForwarder;
    // Internal observers of dependent key paths of firstKey, registered on the owner.
    std::vector<std::pair<QString, std::unique_ptr<KeyValueObserver>>> dependencyForwarders;

    // A path such as "items.@count" has the rest "@count", which is not registered on the object
    // at "items". It is evaluated as a whole path whenever "items" changes.
    bool followsChild() const { return !rest.isEmpty() && !rest.startsWith(QLatin1Char('@')); }
    bool isAlive() const { return active.load(std::memory_order_acquire) && anchor->observer.load(std::memory_order_acquire); }
};

// One open change of one key on one thread. The slots of oldValues run parallel to registrations,
// and depth counts nested will-changes, so only the outermost pair notifies.
struct ObservationInfo::Frame
{
    std::thread::id thread;
    QString key;
    int depth = 1;
    ChangeShape shape;
    bool hasWill = true;
    std::vector<RegistrationPtr> registrations;
    std::vector<QVariant> oldValues;
    QVariantList before;
};

// Observes the rest of a key path on the object at its first key, and hands every change to the
// registration of the whole path: the value of the rest on that object is the value of the path.
struct ObservationInfo::PathForwarder final : KeyValueObserver
{
    PathForwarder(ObservationInfo *info, Registration *registration)
        : info(info)
        , registration(registration)
    {
    }

    void observeValueForKeyPath(const QString &, Object *, const KeyValueChange &change, void *) override
    {
        info->deliver(*registration, change);
    }

    // Plain pointers: the registration owns this forwarder, and a shared pointer back would make a
    // cycle that keeps both alive.
    ObservationInfo *info;
    Registration *registration;
};

// Observes a dependent key path on the owner and announces the dependent key.
struct ObservationInfo::DependencyForwarder final : KeyValueObserver
{
    DependencyForwarder(Object *owner, QString key)
        : owner(owner)
        , key(std::move(key))
    {
    }

    void observeValueForKeyPath(const QString &, Object *, const KeyValueChange &change, void *) override
    {
        // Registered with the Prior option, so each change of the path arrives twice. The prior
        // call opens the dependent key's frame while the old value can still be read, and the
        // second call closes it.
        if (change.isPrior)
            owner->willChangeValueForKey(key);
        else
            owner->didChangeValueForKey(key);
    }

    Object *owner;
    QString key;
};

ObservationInfo::ChangeShape ObservationInfo::ChangeShape::toMany(KeyValueChangeKind kind, const IndexList &indexes)
{
    ChangeShape shape;
    shape.kind = kind;
    shape.indexes = indexes;
    shape.hasIndexes = true;
    return shape;
}

// Keeps the operand of the mutation, not its result; prepareFrame and deliverFrame work out from
// it which elements really left or came.
ObservationInfo::ChangeShape ObservationInfo::ChangeShape::setMutation(KeyValueSetMutation mutation,
                                                                     const QVariantList &objects)
{
    ChangeShape shape;
    shape.kind = kindOfSetMutation(mutation);
    shape.isSetMutation = true;
    shape.mutation = mutation;
    shape.objects = objects;
    return shape;
}

ObservationInfo::ObservationInfo(Object *owner)
    : _owner(owner)
{
}

// Counters outlive this object, so each registration is counted out here. The index holds
// iterators into the list and is cleared along with it. Releasing happens after the lock, because
// it calls into other objects' observation info.
ObservationInfo::~ObservationInfo()
{
    RegistrationList registrations;
    {
        std::lock_guard lock(_mutex);
        for (const RegistrationPtr &registration : _registrations)
            countOut(*registration);
        registrations.swap(_registrations);
        _registrationsByObserver.clear();
        _frames.clear();
    }
    for (const RegistrationPtr &registration : registrations)
        release(registration, false);
}

QList<ObservationRecord> ObservationInfo::observations() const
{
    std::lock_guard lock(_mutex);
    QList<ObservationRecord> records;
    for (const RegistrationPtr &registration : _registrations)
        if (registration->isAlive())
            records.append({registration->observer, registration->keyPath, registration->options, registration->context});
    return records;
}

bool ObservationInfo::hasObservations() const
{
    std::lock_guard lock(_mutex);
    return std::any_of(_registrations.cbegin(), _registrations.cend(),
                       [](const RegistrationPtr &registration) { return registration->isAlive(); });
}

// Compares first keys only: a registration for "route.name" counts as observing "route".
bool ObservationInfo::observesAnyKey(const QStringList &keys) const
{
    std::lock_guard lock(_mutex);
    for (const RegistrationPtr &registration : _registrations) {
        if (keys.contains(registration->firstKey) && registration->isAlive())
            return true;
    }
    return false;
}

// The table is shared by the whole process, so a count above zero says that some object is
// observed for the key, not necessarily this one.
const std::atomic<long> &ObservationInfo::registrationCountOfKey(const QString &key)
{
    return *keyCounter(key);
}

std::atomic<long> *ObservationInfo::keyCounter(const QString &key)
{
    // Counters are made once per key and never freed, so callers may keep a reference. The table
    // itself is never destroyed either: objects that live to the end of the process (shared
    // instances, static caches) still count their observations out while statics go at exit.
    static auto *mutex = new std::mutex;
    static auto *counters = new std::unordered_map<QString, std::unique_ptr<std::atomic<long>>>;
    // add calls this with its _mutex held, so this lock comes second; nothing under it may take an
    // observation info's _mutex.
    std::lock_guard lock(*mutex);
    std::unique_ptr<std::atomic<long>> &counter = (*counters)[key];
    if (!counter)
        counter = std::make_unique<std::atomic<long>>(0);
    return counter.get();
}

// Clearing the pointer makes a second call harmless, so a registration is subtracted at most once.
void ObservationInfo::countOut(Registration &registration)
{
    if (registration.keyCount)
        registration.keyCount->fetch_sub(1, std::memory_order_relaxed);
    registration.keyCount = nullptr;
}

// observations() takes _mutex itself, so this must not be called with the lock held.
QString ObservationInfo::description() const
{
    QString text = QStringLiteral("<ObservationInfo %1> (\n").arg(addressText(this));
    for (const ObservationRecord &record : observations())
        text += QStringLiteral("<Observance %1: Observer: <%2 %3>, Key path: %4, Options: 0x%5, Context: %6>\n")
                    .arg(addressText(&record), observerClassName(record.observer), addressText(record.observer),
                         record.keyPath, QString::number(record.options, 16), addressText(record.context));
    return text + QLatin1Char(')');
}

void ObservationInfo::reportNotRegistered(KeyValueObserver *observer, const QString &keyPath, const Object &object)
{
    systemLog(QStringLiteral("Cannot remove an observer <%1 %2> for the key path \"%3\" from <%4 %5> because it is "
                             "not registered as an observer.")
                  .arg(observerClassName(observer), addressText(observer), keyPath, object.className(), addressText(&object)));
}

// Returns shared copies that can be walked without the lock. Only the active flag is tested: a
// registration whose observer died is still returned, and deliver is where that is noticed.
std::vector<ObservationInfo::RegistrationPtr> ObservationInfo::registrationsForKey(const QString &key) const
{
    std::lock_guard lock(_mutex);
    std::vector<RegistrationPtr> found;
    for (const RegistrationPtr &registration : _registrations)
        if (registration->firstKey == key && registration->active.load(std::memory_order_acquire))
            found.push_back(registration);
    return found;
}

QStringList ObservationInfo::affectedKeys(const QString &key) const
{
    return _owner->objectClass().keysAffectedByKey(key);
}

// The key comes first and is not repeated if it is listed as affecting itself. When "title"
// depends on "name", a change of "name" gives {"name", "title"}.
QVarLengthArray<QString, 4> ObservationInfo::changeTargets(const QString &key) const
{
    QVarLengthArray<QString, 4> targets{key};
    for (const QString &affected : affectedKeys(key))
        if (affected != key)
            targets.append(affected);
    return targets;
}

// Reads the table without locking, so the caller must hold _mutex, as willChange and didChange do.
bool ObservationInfo::hasActiveRegistrationForKey(const QString &key) const
{
    // Most changes are of keys nobody observes on this object: they are let go without making a
    // frame.
    return std::any_of(_registrations.cbegin(), _registrations.cend(), [&](const RegistrationPtr &registration) {
        return registration->firstKey == key && registration->active.load(std::memory_order_acquire);
    });
}

void ObservationInfo::add(KeyValueObserver *observer, const QString &keyPath, unsigned options, void *context)
{
    DeliveryScope scope;
    auto registration = std::make_shared<Registration>();
    registration->anchor = observer->anchor();
    registration->observer = observer;
    registration->keyPath = keyPath;
    registration->options = options;
    registration->context = context;
    // "route.start.name" gives the first key "route" and the rest "start.name". Only one step is
    // split off here; the registration on the next object splits the rest again. Without a dot the
    // rest is empty.
    const qsizetype dot = keyPath.indexOf(QLatin1Char('.'));
    registration->firstKey = dot < 0 ? keyPath : keyPath.left(dot);
    registration->rest = dot < 0 ? QString() : keyPath.mid(dot + 1);
    {
        std::lock_guard lock(_mutex);
        // Entered before wireUp, so that remove can find and undo it if wiring throws. The lock
        // ends with this block because wireUp may call add on this same object, and std::mutex
        // cannot be locked twice by one thread.
        _registrations.push_back(registration);
        // Equal keys keep the order of insertion.
        _registrationsByObserver.emplace_hint(_registrationsByObserver.upper_bound(observer), observer,
                                              std::prev(_registrations.end()));
        registration->keyCount = keyCounter(registration->firstKey);
        registration->keyCount->fetch_add(1, std::memory_order_relaxed);
    }

    try {
        wireUp(registration);
    } catch (...) {
        // A key path through a key the object does not know: nothing stays registered.
        remove(observer, keyPath, true, context);
        throw;
    }

    // Sent before add returns and once the path is wired. It carries no old value, and a new one
    // only if New was asked for.
    if (options & KeyValueObservingOptionInitial) {
        KeyValueChange change;
        if (options & KeyValueObservingOptionNew)
            change.newValue = orNull(_owner->valueForKeyPath(keyPath));
        deliver(registration, change);
    }
    if (_hasDeadObservers.load(std::memory_order_acquire))
        pruneDeadObservers();
}

void ObservationInfo::wireUp(const RegistrationPtr &registration)
{
    const QStringList dependencies = _owner->objectClass().keyPathsForValuesAffectingKey(registration->firstKey);
    for (const QString &path : dependencies) {
        // Paths without a dot name keys of the owner itself, and changeTargets covers those on
        // each change. Of the dependencies "city" and "place.name", only the second needs a
        // forwarder.
        if (!path.contains(QLatin1Char('.')))
            continue;
        if (dependencyDepth >= maximumDependencyDepth) {
            systemLog(QStringLiteral("The dependent key path %1 of %2.%3 leads back into itself; it is not observed")
                          .arg(path, _owner->className(), registration->firstKey));
            continue;
        }
        auto forwarder = std::make_unique<DependencyForwarder>(_owner, registration->firstKey);
        struct DepthGuard
        {
            DepthGuard() { ++dependencyDepth; }
            ~DepthGuard() { --dependencyDepth; }
        } guard;
        // Goes into this same table and may recurse through wireUp. If it throws, add has already
        // taken the new entry out again, and forwarders stored earlier are removed when the outer
        // add undoes its registration.
        add(forwarder.get(), path, KeyValueObservingOptionPrior, nullptr);
        registration->dependencyForwarders.emplace_back(path, std::move(forwarder));
    }
    rewire(registration);
}

bool ObservationInfo::remove(KeyValueObserver *observer, const QString &keyPath, bool matchContext, void *context)
{
    RegistrationPtr found;
    {
        std::lock_guard lock(_mutex);
        // The latest matching registration goes first.
        const auto [first, last] = _registrationsByObserver.equal_range(observer);
        // Walks the observer's entries from newest to oldest, so repeated registrations for one
        // path come off in reverse order.
        for (auto it = last; it != first;) {
            --it;
            const RegistrationPtr &registration = *it->second;
            // Entries of dead observers are left to pruneDeadObservers. A new observer at a dead
            // one's address therefore does not match the old entry.
            if (!registration->isAlive() || registration->keyPath != keyPath)
                continue;
            if (matchContext && registration->context != context)
                continue;
            // The copy keeps the registration alive after both containers drop it. The count, the
            // list and the index change together under the lock.
            found = registration;
            countOut(*found);
            _registrations.erase(it->second);
            _registrationsByObserver.erase(it);
            break;
        }
    }
    if (!found)
        return false;
    // Must run after the lock is let go, since release calls remove again for the dependency
    // forwarders.
    release(found, true);
    return true;
}

// Undoes wireUp for a registration that has already left the table. With ownerAlive false the
// dependency forwarders are not removed one by one: their registrations sit in the owner's own
// list, which the destructor is releasing.
void ObservationInfo::release(const RegistrationPtr &registration, bool ownerAlive)
{
    // Comes first, so that frames and copied lists that still hold the registration stop
    // delivering to it.
    registration->active.store(false, std::memory_order_release);
    WeakObjectPtr child;
    // Owns the forwarder until the function ends. It has to outlive the remove call below, which
    // skips registrations whose observer is gone.
    std::unique_ptr<KeyValueObserver> forwarder;
    {
        // Held only while the fields are moved out; removing from the child takes that object's
        // _mutex and can lead into further releases.
        std::lock_guard lock(registration->childMutex);
        child = std::move(registration->child);
        forwarder = std::move(registration->childForwarder);
        registration->childIdentity = nullptr;
    }
    if (forwarder) {
        if (const ObjectPtr object = child.lock())
            if (ObservationInfo *info = object->_observationInfo.load(std::memory_order_acquire))
                info->remove(forwarder.get(), registration->rest, false, nullptr);
    }
    auto dependencies = std::move(registration->dependencyForwarders);
    if (ownerAlive)
        for (const auto &[path, dependency] : dependencies)
            remove(dependency.get(), path, false, nullptr);
}

void ObservationInfo::pruneDeadObservers()
{
    std::vector<RegistrationPtr> dead;
    {
        std::lock_guard lock(_mutex);
        // Reset before the scan, so a death noticed later sets the flag again and is not lost.
        _hasDeadObservers.store(false, std::memory_order_release);
        for (auto it = _registrations.begin(); it != _registrations.end();) {
            if ((*it)->anchor->observer.load(std::memory_order_acquire)) {
                ++it;
                continue;
            }
            countOut(**it);
            dead.push_back(*it);
            // Needs a valid list position, so it has to come before the erase.
            unindex(it);
            it = _registrations.erase(it);
        }
    }
    for (const RegistrationPtr &registration : dead)
        release(registration, true);
}

// Matches by list position, because one observer can have several registrations here. The caller
// holds _mutex, and the observer pointer serves only as a key, so it may already be dangling.
void ObservationInfo::unindex(RegistrationList::iterator position)
{
    const auto [first, last] = _registrationsByObserver.equal_range((*position)->observer);
    for (auto it = first; it != last; ++it)
        if (it->second == position) {
            _registrationsByObserver.erase(it);
            return;
        }
}

// Moves the forwarder to the object now at the first key. For "route.name", when "route" goes from
// A to B, the forwarder leaves A and is registered for "name" on B.
void ObservationInfo::rewire(const RegistrationPtr &registration)
{
    if (!registration->followsChild() || !registration->active.load(std::memory_order_acquire))
        return;
    // Read before childMutex is taken, since the getter may run arbitrary code.
    const ObjectPtr newChild = objectFromVariant(_owner->valueForKey(registration->firstKey));
    ObjectPtr oldChild;
    KeyValueObserver *forwarder = nullptr;
    {
        std::lock_guard lock(registration->childMutex);
        // The same object keeps its registration. Testing the forwarder as well matters on the
        // first call, when a missing child and the initial null identity would look equal.
        if (registration->childIdentity == newChild.get() && registration->childForwarder)
            return;
        oldChild = registration->child.lock();
        // One forwarder serves the registration until its release; only the object it is
        // registered on changes.
        if (!registration->childForwarder)
            registration->childForwarder = std::make_unique<PathForwarder>(this, registration.get());
        forwarder = registration->childForwarder.get();
        registration->child = newChild;
        registration->childIdentity = newChild.get();
    }
    if (oldChild)
        if (ObservationInfo *info = oldChild->_observationInfo.load(std::memory_order_acquire))
            info->remove(forwarder, registration->rest, false, nullptr);
    // With no object there, nothing is registered, and the path is picked up again when the first
    // key next changes.
    if (newChild)
        newChild->ensureObservationInfo().add(forwarder, registration->rest, registration->options & valueOptions,
                                              nullptr);
}

void ObservationInfo::deliver(const RegistrationPtr &registration, const KeyValueChange &change)
{
    deliver(*registration, change);
}

void ObservationInfo::deliver(Registration &registration, const KeyValueChange &change)
{
    // Checked right before the call: an observer removed by an earlier callback of the same
    // change hears nothing more.
    if (!registration.active.load(std::memory_order_acquire))
        return;
    KeyValueObserver *observer = registration.anchor->observer.load(std::memory_order_acquire);
    if (!observer) {
        // Two ways lead to the cleanup: the flag lets this object prune at its next add or
        // did-change, and the waiting list has it pruned when the thread's outermost scope ends.
        _hasDeadObservers.store(true, std::memory_order_release);
        if (WeakObjectPtr owner = _owner->weak_from_this(); !owner.expired())
            pendingPrunes.push_back(std::move(owner));
        return;
    }
    // The observer gets the full key path, this owner and its own context, even when the change
    // came through a forwarder further along the path. Callers here hold no _mutex, so it may add
    // or remove observers.
    observer->observeValueForKeyPath(registration.keyPath, _owner, change, registration.context);
}

void ObservationInfo::willChange(const QString &key, const ChangeShape &shape)
{
    DeliveryScope scope;
    // An observer may drop the last reference to the object it hears about.
    const ObjectPtr keepAlive = _owner->weak_from_this().lock();
    // The key itself, then the keys that depend on it.
    const QVarLengthArray<QString, 4> targets = changeTargets(key);

    const std::thread::id thread = std::this_thread::get_id();
    std::vector<std::shared_ptr<Frame>> made;
    {
        std::lock_guard lock(_mutex);
        if (_registrations.empty())
            return;
        for (const QString &target : targets) {
            // Frames belong to a thread, so the same key changing on two threads gives two
            // independent pairs.
            const auto existing = std::find_if(_frames.begin(), _frames.end(), [&](const std::shared_ptr<Frame> &frame) {
                return frame->thread == thread && frame->key == target;
            });
            if (existing != _frames.end()) {
                // A change left open by observers that are gone since (an unmatched will-change)
                // must not swallow the changes of observers that came later.
                const auto &registrations = (*existing)->registrations;
                const bool stale = std::none_of(registrations.cbegin(), registrations.cend(),
                                                [](const RegistrationPtr &r) { return r->isAlive(); });
                if (!stale) {
                    // For will, will, did, did on one key, only the first will and the last did
                    // notify.
                    ++(*existing)->depth;
                    continue;
                }
                _frames.erase(existing);
            }
            if (!hasActiveRegistrationForKey(target))
                continue;
            auto frame = std::make_shared<Frame>();
            // A snapshot: a matching did-change delivers to these registrations only, so an
            // observer added between the two does not hear of this change.
            for (const RegistrationPtr &registration : _registrations)
                if (registration->firstKey == target && registration->active.load(std::memory_order_acquire))
                    frame->registrations.push_back(registration);
            frame->thread = thread;
            frame->key = target;
            // Indexes and set operands describe the changed key's own collection. Dependent keys
            // keep the default shape and are reported as whole values.
            if (target == key)
                frame->shape = shape;
            frame->oldValues.resize(frame->registrations.size());
            _frames.push_back(frame);
            made.push_back(std::move(frame));
        }
    }
    // Runs after the lock, with the frames already listed, so a getter or observer that changes
    // the same key again only raises the depth.
    for (const auto &frame : made)
        prepareFrame(*frame);
}

// Reads the old values of a new frame and sends the prior notifications.
void ObservationInfo::prepareFrame(Frame &frame)
{
    const ChangeShape &shape = frame.shape;
    bool haveValue = false;
    QVariant value;
    // Reads the value on first use and at most once per frame, so the getter does not run when no
    // registration needs it.
    auto currentValue = [&]() -> const QVariant & {
        if (!haveValue) {
            value = _owner->valueForKey(frame.key);
            haveValue = true;
        }
        return value;
    };
    // Taken even if nobody asked for old values, because deliverFrame finds the added elements by
    // comparing with it.
    if (shape.isSetMutation)
        frame.before = listElements(currentValue());

    for (size_t i = 0; i < frame.registrations.size(); ++i) {
        const RegistrationPtr &registration = frame.registrations[i];
        if (!(registration->options & KeyValueObservingOptionOld))
            continue;
        QVariant &old = frame.oldValues[i];
        if (!registration->rest.isEmpty()) {
            old = orNull(_owner->valueForKeyPath(registration->keyPath));
        } else if (shape.isSetMutation) {
            // With [1, 2, 3] before, Minus [2, 5] gives the old value [2], and Intersect [2] gives
            // [1, 3]. For Set, [1, 2] becoming [2, 3] gives [1]. Union removes nothing, so its old
            // value stays invalid.
            if (shape.mutation == KeyValueSetMutation::Minus)
                old = intersection(frame.before, shape.objects);
            else if (shape.mutation != KeyValueSetMutation::Union)
                old = difference(frame.before, shape.objects);
        } else if (shape.hasIndexes) {
            // An insertion has no old elements at its indexes, so the old value stays invalid.
            if (shape.kind == KeyValueChangeKind::Removal || shape.kind == KeyValueChangeKind::Replacement)
                old = elementsAt(currentValue(), shape.indexes);
        } else {
            old = orNull(currentValue());
        }
    }

    // A second loop, so that every old value is read before the first prior callback can alter
    // anything.
    for (size_t i = 0; i < frame.registrations.size(); ++i) {
        const RegistrationPtr &registration = frame.registrations[i];
        if (!(registration->options & KeyValueObservingOptionPrior))
            continue;
        KeyValueChange change;
        change.isPrior = true;
        change.oldValue = frame.oldValues[i];
        // For a longer path the shape would describe the collection at the first key, not the
        // value at the path's end, so it is left out.
        if (registration->rest.isEmpty()) {
            change.kind = shape.kind;
            change.indexes = shape.indexes;
            change.hasIndexes = shape.hasIndexes;
        }
        deliver(registration, change);
    }
}

void ObservationInfo::didChange(const QString &key, const ChangeShape &shape)
{
    DeliveryScope scope;
    // An observer may drop the last reference to the object it hears about.
    const ObjectPtr keepAlive = _owner->weak_from_this().lock();
    // The key itself, then the keys that depend on it.
    const QVarLengthArray<QString, 4> targets = changeTargets(key);

    const std::thread::id thread = std::this_thread::get_id();
    std::vector<std::shared_ptr<Frame>> ready;
    {
        std::lock_guard lock(_mutex);
        // Open frames are checked too: if all observers left after the will-change, the frame
        // still has to be closed.
        if (_registrations.empty() && _frames.empty())
            return;
        for (const QString &target : targets) {
            const auto existing = std::find_if(_frames.begin(), _frames.end(), [&](const std::shared_ptr<Frame> &frame) {
                return frame->thread == thread && frame->key == target;
            });
            if (existing != _frames.end()) {
                if (--(*existing)->depth > 0)
                    continue;
                // The frame keeps the shape given at will-change; the one passed to this call
                // counts only when no frame was open. It leaves the list before delivery, so a
                // change made inside a callback opens a new frame.
                ready.push_back(*existing);
                _frames.erase(existing);
                continue;
            }
            // A did-change without its will-change still reaches the observers, without old values.
            if (!hasActiveRegistrationForKey(target))
                continue;
            auto frame = std::make_shared<Frame>();
            for (const RegistrationPtr &registration : _registrations)
                if (registration->firstKey == target && registration->active.load(std::memory_order_acquire))
                    frame->registrations.push_back(registration);
            frame->thread = thread;
            frame->key = target;
            frame->hasWill = false;
            if (target == key)
                frame->shape = shape;
            frame->oldValues.resize(frame->registrations.size());
            ready.push_back(std::move(frame));
        }
    }
    for (const auto &frame : ready)
        deliverFrame(*frame);
    if (_hasDeadObservers.load(std::memory_order_acquire))
        pruneDeadObservers();
}

void ObservationInfo::deliverFrame(Frame &frame)
{
    const ChangeShape &shape = frame.shape;
    bool haveValue = false;
    QVariant value;
    auto currentValue = [&]() -> const QVariant & {
        if (!haveValue) {
            value = _owner->valueForKey(frame.key);
            haveValue = true;
        }
        return value;
    };

    for (size_t i = 0; i < frame.registrations.size(); ++i) {
        const RegistrationPtr &registration = frame.registrations[i];
        if (!registration->active.load(std::memory_order_acquire))
            continue;
        // Comes before the callback, so the observer already follows the new object when it hears
        // of the change, whichever options it chose.
        rewire(registration);

        const bool wantsNew = registration->options & KeyValueObservingOptionNew;
        KeyValueChange change;
        change.oldValue = frame.oldValues[i];
        if (!registration->rest.isEmpty()) {
            if (wantsNew)
                change.newValue = orNull(_owner->valueForKeyPath(registration->keyPath));
        } else if (shape.isSetMutation) {
            change.kind = shape.kind;
            if (wantsNew && shape.mutation != KeyValueSetMutation::Minus
                && shape.mutation != KeyValueSetMutation::Intersect) {
                // Union of [1, 2] with [2, 3] leaves [1, 2, 3], and only [3] is reported as new.
                // Without a will-change there is nothing to compare with, so the operand is passed
                // as it is.
                change.newValue = frame.hasWill ? difference(listElements(currentValue()), frame.before) : shape.objects;
            }
        } else if (shape.hasIndexes) {
            change.kind = shape.kind;
            change.indexes = shape.indexes;
            change.hasIndexes = true;
            // A removal has no new elements, and its indexes refer to the list as it was before.
            if (wantsNew && (shape.kind == KeyValueChangeKind::Insertion || shape.kind == KeyValueChangeKind::Replacement))
                change.newValue = elementsAt(currentValue(), shape.indexes);
        } else if (wantsNew) {
            change.newValue = orNull(currentValue());
        }
        deliver(registration, change);
    }
}

// Sends a ready-made change without frames or value reads. The whole key path must match, not just
// its first key, and the registration's options are not consulted.
void ObservationInfo::notify(const QString &keyPath, const KeyValueChange &change)
{
    DeliveryScope scope;
    // An observer may drop the last reference to the object it hears about.
    const ObjectPtr keepAlive = _owner->weak_from_this().lock();
    std::vector<RegistrationPtr> registrations;
    {
        std::lock_guard lock(_mutex);
        for (const RegistrationPtr &registration : _registrations)
            if (registration->keyPath == keyPath && registration->active.load(std::memory_order_acquire))
                registrations.push_back(registration);
    }
    for (const RegistrationPtr &registration : registrations)
        deliver(registration, change);
}

} // namespace platform
