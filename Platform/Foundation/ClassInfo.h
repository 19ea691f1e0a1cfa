#pragma once

#include "Platform/Foundation/KeyInfo.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <typeindex>
#include <vector>

namespace platform {

class Object;
class ClassRegistry;
class ClassRegistrationBase;

// A registered class of objects: its name, superclass, version, keys, dependent keys, named
// operations and the factory that creates an instance by class name. Instances live as long as
// the process; pointers to them stay valid.
class ClassInfo
{
public:
    const QString &name() const { return _name; }
    // The registered superclass; nullptr only for the root class.
    const ClassInfo *superclass() const;
    // This class and its superclasses, nearest first, ending with the root class.
    QList<const ClassInfo *> classChain() const;
    // Whether this class is the other one or derives from it.
    bool isSubclassOf(const ClassInfo &other) const;
    bool isSubclassOf(const QString &className) const;

    // The class version archives record; 0 unless the class set one (not inherited).
    int version() const { return _version.load(std::memory_order_relaxed); }

    // Keys, inherited ones included; a subclass's key replaces a superclass's key of that name.
    QStringList keys() const;
    const KeyInfo *key(const QString &name) const;
    bool hasKey(const QString &name) const { return key(name) != nullptr; }

    // Whether setting the key through key-value coding notifies observers by itself (the default).
    bool automaticallyNotifiesObserversForKey(const QString &key) const;

    // The key paths whose changes count as changes of the key: the class's declarations and its
    // superclasses', with keys that themselves depend on others expanded transitively.
    QStringList keyPathsForValuesAffectingKey(const QString &key) const;
    // The keys whose value depends on the (single) key, transitively: the reverse of the above.
    QStringList keysAffectedByKey(const QString &key) const;

    // Named operations, inherited ones included.
    bool respondsToOperation(const QString &name) const;
    const ClassOperation *operation(const QString &name) const;
    QStringList operationNames() const;

    // A new instance, or nullptr for a class without factory (abstract or not default-constructible).
    bool hasFactory() const { return bool(_factory); }
    std::shared_ptr<Object> createInstance() const;

    // Whether the C++ object is an instance of this class or of a C++ subclass.
    bool matchesObject(const Object &object) const { return _caster && _caster(object); }

    // The merged tables of the class and its superclasses (an implementation detail).
    struct Resolved;

private:
    friend class ClassRegistry;
    friend class ClassRegistrationBase;

    const Resolved &resolved() const;

    QString _name;
    std::type_index _type = typeid(void);
    std::type_index _superType = typeid(void);
    bool _isRoot = false;
    std::atomic<int> _version{0};
    std::function<std::shared_ptr<Object>()> _factory;
    std::function<bool(const Object &)> _caster;
    // Declarations of this class only; merged with the superclasses' in Resolved.
    std::vector<std::unique_ptr<KeyInfo>> _keys;
    QHash<QString, bool> _automatic;
    QHash<QString, QStringList> _dependentKeys;
    std::vector<std::pair<QString, std::unique_ptr<ClassOperation>>> _operations;
    mutable std::atomic<const Resolved *> _resolved{nullptr};
};

} // namespace platform
