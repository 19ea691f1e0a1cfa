#include "Platform/Foundation/ClassInfo.h"

#include "Platform/Foundation/ClassRegistration.h"
#include "Platform/Foundation/ClassRegistry.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/Object.h"

#include <QSet>

namespace platform {

// The tables of a class merged with its superclasses', made on first use and made again when
// any class changes. Old tables are kept (a reader on another thread may still hold one);
// classes change only while they register, so few are ever made.
struct ClassInfo::Resolved
{
    std::uint64_t generation = 0;
    const ClassInfo *superclass = nullptr;
    QHash<QString, const KeyInfo *> keys;
    QStringList keyNames;
    QHash<QString, bool> automatic;
    QHash<QString, QStringList> declaredDependencies;
    QHash<QString, QStringList> affecting;
    QHash<QString, QStringList> affectedBy;
    QHash<QString, const ClassOperation *> operations;
    QStringList operationNames;
};

namespace {

std::vector<std::unique_ptr<const ClassInfo::Resolved>> &retiredTables()
{
    static auto *tables = new std::vector<std::unique_ptr<const ClassInfo::Resolved>>;
    return *tables;
}

// Every key path that a key depends on, through keys of the same class that depend on
// others in turn; a dependency cycle ends where it closes.
void expandDependencies(const QHash<QString, QStringList> &declared, const QString &key,
                        QSet<QString> &visited, QStringList &result)
{
    for (const QString &path : declared.value(key)) {
        if (visited.contains(path))
            continue;
        visited.insert(path);
        result.append(path);
        if (!path.contains(QLatin1Char('.')))
            expandDependencies(declared, path, visited, result);
    }
}

} // namespace

const ClassInfo::Resolved &ClassInfo::resolved() const
{
    const Resolved *tables = _resolved.load(std::memory_order_acquire);
    if (tables && tables->generation == ClassRegistry::generation())
        return *tables;

    std::lock_guard lock(ClassRegistry::mutex());
    // Resolving a class resolves its superclasses first; all under the registry lock.
    std::function<const Resolved &(const ClassInfo &)> resolve = [&](const ClassInfo &cls) -> const Resolved & {
        const std::uint64_t generation = ClassRegistry::generation();
        const Resolved *existing = cls._resolved.load(std::memory_order_acquire);
        if (existing && existing->generation == generation)
            return *existing;

        auto made = std::make_unique<Resolved>();
        made->generation = generation;
        if (!cls._isRoot) {
            made->superclass = ClassRegistry::classForTypeLocked(cls._superType);
            if (!made->superclass) {
                systemLog(QStringLiteral("The superclass of %1 is not registered; %1 derives from the root class")
                              .arg(cls._name));
                made->superclass = &ClassRegistry::rootClass();
            }
            const Resolved &super = resolve(*made->superclass);
            made->keys = super.keys;
            made->keyNames = super.keyNames;
            made->automatic = super.automatic;
            made->declaredDependencies = super.declaredDependencies;
            made->operations = super.operations;
            made->operationNames = super.operationNames;
        }
        for (const auto &key : cls._keys) {
            if (!made->keys.contains(key->name))
                made->keyNames.append(key->name);
            made->keys.insert(key->name, key.get());
        }
        for (auto it = cls._automatic.begin(); it != cls._automatic.end(); ++it)
            made->automatic.insert(it.key(), it.value());
        for (auto it = cls._dependentKeys.begin(); it != cls._dependentKeys.end(); ++it) {
            QStringList &paths = made->declaredDependencies[it.key()];
            for (const QString &path : it.value())
                if (!paths.contains(path))
                    paths.append(path);
        }
        for (const auto &[name, operation] : cls._operations) {
            if (!made->operations.contains(name))
                made->operationNames.append(name);
            made->operations.insert(name, operation.get());
        }
        for (auto it = made->declaredDependencies.begin(); it != made->declaredDependencies.end(); ++it) {
            QSet<QString> visited{it.key()};
            QStringList paths;
            expandDependencies(made->declaredDependencies, it.key(), visited, paths);
            made->affecting.insert(it.key(), paths);
            for (const QString &path : paths)
                if (!path.contains(QLatin1Char('.')))
                    made->affectedBy[path].append(it.key());
        }

        const Resolved *result = made.get();
        retiredTables().push_back(std::move(made));
        cls._resolved.store(result, std::memory_order_release);
        return *result;
    };
    return resolve(*this);
}

const ClassInfo *ClassInfo::superclass() const
{
    return resolved().superclass;
}

QList<const ClassInfo *> ClassInfo::classChain() const
{
    QList<const ClassInfo *> chain;
    for (const ClassInfo *cls = this; cls; cls = cls->superclass())
        chain.append(cls);
    return chain;
}

bool ClassInfo::isSubclassOf(const ClassInfo &other) const
{
    for (const ClassInfo *cls = this; cls; cls = cls->superclass())
        if (cls == &other)
            return true;
    return false;
}

bool ClassInfo::isSubclassOf(const QString &className) const
{
    for (const ClassInfo *cls = this; cls; cls = cls->superclass())
        if (cls->name() == className)
            return true;
    return false;
}

QStringList ClassInfo::keys() const
{
    return resolved().keyNames;
}

const KeyInfo *ClassInfo::key(const QString &name) const
{
    return resolved().keys.value(name, nullptr);
}

bool ClassInfo::automaticallyNotifiesObserversForKey(const QString &key) const
{
    return resolved().automatic.value(key, true);
}

QStringList ClassInfo::keyPathsForValuesAffectingKey(const QString &key) const
{
    return resolved().affecting.value(key);
}

QStringList ClassInfo::keysAffectedByKey(const QString &key) const
{
    return resolved().affectedBy.value(key);
}

bool ClassInfo::respondsToOperation(const QString &name) const
{
    return resolved().operations.contains(name);
}

const ClassOperation *ClassInfo::operation(const QString &name) const
{
    return resolved().operations.value(name, nullptr);
}

QStringList ClassInfo::operationNames() const
{
    return resolved().operationNames;
}

std::shared_ptr<Object> ClassInfo::createInstance() const
{
    return _factory ? _factory() : nullptr;
}

// ---- Registration ----

ClassRegistrationBase::ClassRegistrationBase(const QString &name, std::type_index type, std::type_index superType,
                                             std::function<std::shared_ptr<Object>()> factory,
                                             std::function<bool(const Object &)> caster)
{
    const bool isRoot = type == superType;
    if (!isRoot)
        ClassRegistry::rootClass();
    auto cls = std::make_unique<ClassInfo>();
    cls->_name = name;
    cls->_type = type;
    cls->_superType = superType;
    cls->_isRoot = isRoot;
    cls->_factory = std::move(factory);
    cls->_caster = std::move(caster);
    std::lock_guard lock(ClassRegistry::mutex());
    _class = ClassRegistry::addClassLocked(std::move(cls));
}

void ClassRegistrationBase::setVersion(int version)
{
    _class->_version.store(version, std::memory_order_relaxed);
}

void ClassRegistrationBase::addKey(KeyInfo key)
{
    std::lock_guard lock(ClassRegistry::mutex());
    _class->_keys.push_back(std::make_unique<KeyInfo>(std::move(key)));
    ClassRegistry::classChangedLocked();
}

void ClassRegistrationBase::setKeyKind(const QString &key, KeyKind kind)
{
    std::lock_guard lock(ClassRegistry::mutex());
    for (auto it = _class->_keys.rbegin(); it != _class->_keys.rend(); ++it) {
        if ((*it)->name == key) {
            (*it)->kind = kind;
            break;
        }
    }
    ClassRegistry::classChangedLocked();
}

void ClassRegistrationBase::setAutomaticNotification(const QString &key, bool automatic)
{
    std::lock_guard lock(ClassRegistry::mutex());
    _class->_automatic.insert(key, automatic);
    ClassRegistry::classChangedLocked();
}

void ClassRegistrationBase::addDependentKeys(const QString &key, const QStringList &keyPaths)
{
    std::lock_guard lock(ClassRegistry::mutex());
    QStringList &paths = _class->_dependentKeys[key];
    for (const QString &path : keyPaths)
        if (!paths.contains(path))
            paths.append(path);
    ClassRegistry::classChangedLocked();
}

void ClassRegistrationBase::addOperation(const QString &name, ClassOperation operation)
{
    std::lock_guard lock(ClassRegistry::mutex());
    _class->_operations.emplace_back(name, std::make_unique<ClassOperation>(std::move(operation)));
    ClassRegistry::classChangedLocked();
}

void ClassRegistrationBase::setFactory(std::function<std::shared_ptr<Object>()> factory)
{
    std::lock_guard lock(ClassRegistry::mutex());
    _class->_factory = std::move(factory);
    ClassRegistry::classChangedLocked();
}

} // namespace platform
