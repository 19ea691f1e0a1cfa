/*
 * Keeps one process-wide table of classes, indexed by name and by C++ type, and finds the class of
 * an object from it. Registrations enter through addClassLocked; lookups by name or type first
 * make sure the root class is in the table, then read it under one mutex. Finding an object's
 * class tries a per-thread cache, then the shared tables, then a search for the nearest registered
 * base. Changes to classes or their operations end in classChangedLocked, whose generation bump
 * makes the per-thread entries stale.
 */
#include "Platform/Foundation/ClassRegistry.h"

#include "Platform/Foundation/ClassInfo.h"
#include "Platform/Foundation/ClassRegistration.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/Object.h"

#include <QHash>

#include <unordered_map>
#include <vector>

namespace platform {

namespace {

// The mutex guards every member but the atomic generation, which classOfObject reads without
// locking.
struct RegistryState
{
    std::mutex mutex;
    std::atomic<std::uint64_t> generation{1};
    // Owns the classes, while the maps hold plain pointers into it. Nothing is removed, so a class
    // replaced under its name or type stays valid for those still holding it.
    std::vector<std::unique_ptr<ClassInfo>> classes;
    QHash<QString, ClassInfo *> byName;
    std::unordered_map<std::type_index, ClassInfo *> byType;
    // The class found for each C++ type met so far, unregistered types included.
    std::unordered_map<std::type_index, const ClassInfo *> ofType;
    ClassInfo *root = nullptr;
};

RegistryState &state();

// Lookups of the class of an object go through a small per-thread cache, so that key-value
// coding on a hot path takes no lock.
struct CachedClass
{
    // Compared by address, so a hit costs no type comparison; null in an unused slot matches no
    // object.
    const std::type_info *type = nullptr;
    std::uint64_t generation = 0;
    const ClassInfo *cls = nullptr;
};
thread_local CachedClass classCache[8];

// Counts the class itself: 1 for the root, 2 for a direct subclass of it.
int chainLength(const ClassInfo *cls)
{
    int length = 0;
    for (; cls; cls = cls->superclass())
        ++length;
    return length;
}

// The root class is made here rather than through a ClassRegistration, so that it exists
// before any static registration runs.
class RootClassMaker : public ClassRegistrationBase
{
public:
    RootClassMaker()
        : ClassRegistrationBase(QStringLiteral("NSObject"), typeid(Object), typeid(Object),
                                [] { return std::make_shared<Object>(); },
                                [](const Object &) { return true; })
    {
    }
    ClassInfo *cls() const { return _class; }
};

RegistryState &state()
{
    // Made on first use, so static registrations in other source files can run in any order, and
    // never deleted, so it can still be used during static destruction.
    static RegistryState *instance = [] {
        auto *s = new RegistryState;
        return s;
    }();
    return *instance;
}

ClassInfo &rootClassInfo()
{
    static ClassInfo *root = [] {
        RootClassMaker maker;
        return maker.cls();
    }();
    return *root;
}

} // namespace

std::mutex &ClassRegistry::mutex()
{
    return state().mutex;
}

std::uint64_t ClassRegistry::generation()
{
    return state().generation.load(std::memory_order_acquire);
}

// The caller holds the mutex. Remembered results for unregistered types are dropped because a new
// class may be a nearer base than the one found before.
void ClassRegistry::classChangedLocked()
{
    state().ofType.clear();
    state().generation.fetch_add(1, std::memory_order_acq_rel);
}

namespace {

// The class's own entry of the operation (the last registered one wins, as when resolving).
ClassOperation *ownOperationLocked(const std::vector<std::pair<QString, std::unique_ptr<ClassOperation>>> &operations,
                              const QString &name)
{
    for (auto it = operations.rbegin(); it != operations.rend(); ++it)
        if (it->first == name)
            return it->second.get();
    return nullptr;
}

} // namespace

bool ClassRegistry::hasOwnOperation(const ClassInfo &cls, const QString &name)
{
    std::lock_guard lock(mutex());
    return ownOperationLocked(cls._operations, name) != nullptr;
}

bool ClassRegistry::addOperation(const ClassInfo &cls, const QString &name, ClassOperation operation)
{
    std::lock_guard lock(mutex());
    if (ownOperationLocked(cls._operations, name))
        return false;
    // Registered classes live until exit and are only handed out as const.
    const_cast<ClassInfo &>(cls)._operations.emplace_back(name, std::make_unique<ClassOperation>(std::move(operation)));
    classChangedLocked();
    return true;
}

bool ClassRegistry::exchangeOperations(const ClassInfo &cls, const QString &first, const QString &second)
{
    // The lock is taken for one class at a time and is free again when superclass() runs. The
    // returned pointer outlives the lock because operations sit in their own heap allocation,
    // which growth of the vector does not move.
    const auto find = [&](const QString &name) -> ClassOperation * {
        for (const ClassInfo *c = &cls; c; c = c->superclass()) {
            std::lock_guard lock(mutex());
            if (ClassOperation *found = ownOperationLocked(c->_operations, name))
                return found;
        }
        return nullptr;
    };
    ClassOperation *a = find(first);
    ClassOperation *b = find(second);
    if (!a || !b)
        return false;
    std::lock_guard lock(mutex());
    // Swaps the contents in place, so exchanging an inherited operation changes it for the
    // superclass that declares it and for other classes inheriting it.
    std::swap(*a, *b);
    classChangedLocked();
    return true;
}

ClassInfo *ClassRegistry::addClassLocked(std::unique_ptr<ClassInfo> cls)
{
    RegistryState &s = state();
    ClassInfo *raw = cls.get();
    if (s.byName.contains(raw->name()))
        systemLog(QStringLiteral("Class %1 is registered twice; the later registration wins").arg(raw->name()));
    if (raw->_isRoot)
        s.root = raw;
    s.byName.insert(raw->name(), raw);
    s.byType[raw->_type] = raw;
    s.classes.push_back(std::move(cls));
    classChangedLocked();
    return raw;
}

const ClassInfo *ClassRegistry::classForTypeLocked(std::type_index type)
{
    const auto found = state().byType.find(type);
    return found == state().byType.end() ? nullptr : found->second;
}

const ClassInfo *ClassRegistry::classNamed(const QString &name)
{
    rootClassInfo();
    std::lock_guard lock(mutex());
    return state().byName.value(name, nullptr);
}

const ClassInfo *ClassRegistry::classForType(std::type_index type)
{
    rootClassInfo();
    std::lock_guard lock(mutex());
    return classForTypeLocked(type);
}

const ClassInfo &ClassRegistry::rootClass()
{
    return rootClassInfo();
}

const ClassInfo &ClassRegistry::classOfObject(const Object &object)
{
    const ClassInfo &root = rootClassInfo();
    const std::type_info &type = typeid(object);
    // Read before the lookup: if a class changes meanwhile, the result is cached under the older
    // number and the next call looks again.
    const std::uint64_t current = generation();
    // Drops the low four address bits and keeps the next three: 0x1230 gives slot 3, and so does
    // 0x12b0, which then simply overwrites the entry.
    CachedClass &cached = classCache[(reinterpret_cast<std::uintptr_t>(&type) >> 4) & 7];
    if (cached.type == &type && cached.generation == current)
        return *cached.cls;

    const ClassInfo *result = nullptr;
    {
        std::lock_guard lock(mutex());
        RegistryState &s = state();
        const std::type_index index(type);
        if (const ClassInfo *exact = classForTypeLocked(index)) {
            result = exact;
        } else if (const auto known = s.ofType.find(index); known != s.ofType.end()) {
            result = known->second;
        }
    }
    if (!result) {
        // An unregistered C++ type: its nearest registered base is the registered class that
        // matches the object with the longest chain of superclasses.
        std::vector<const ClassInfo *> candidates;
        {
            // Only the pointers are copied under the lock; the casts and chain walks below run
            // without it.
            std::lock_guard lock(mutex());
            for (const auto &cls : state().classes)
                candidates.push_back(cls.get());
        }
        result = &root;
        // The root's own length, so a match must be deeper to replace it. With root, A and B in a
        // chain, an unregistered subclass of B matches A (2) and B (3), and B wins. On equal
        // lengths the earlier registration stays.
        int best = 1;
        for (const ClassInfo *cls : candidates) {
            if (cls == &root || !cls->matchesObject(object))
                continue;
            const int length = chainLength(cls);
            if (length > best) {
                best = length;
                result = cls;
            }
        }
        std::lock_guard lock(mutex());
        state().ofType[std::type_index(type)] = result;
    }
    cached = {&type, current, result};
    return *result;
}

std::shared_ptr<Object> ClassRegistry::createObject(const QString &className)
{
    const ClassInfo *cls = classNamed(className);
    return cls ? cls->createInstance() : nullptr;
}

// The names come in no particular order, and one registered twice appears once.
QStringList ClassRegistry::classNames()
{
    rootClassInfo();
    std::lock_guard lock(mutex());
    return state().byName.keys();
}

} // namespace platform
