#pragma once

#include "Platform/Foundation/KeyInfo.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <mutex>
#include <typeindex>

namespace platform {

class ClassInfo;
class Object;

// The process-wide table of registered classes. Classes register themselves with a static
// ClassRegistration in their source file; lookups work from any thread.
class ClassRegistry
{
public:
    // The class of that name, or nullptr.
    static const ClassInfo *classNamed(const QString &name);
    // The class registered for the object's C++ type; for a C++ type that was not registered,
    // its nearest registered base class (the root class at least).
    static const ClassInfo &classOfObject(const Object &object);
    // The class registered for exactly this C++ type, or nullptr.
    static const ClassInfo *classForType(std::type_index type);
    // The root class of every object ("NSObject").
    static const ClassInfo &rootClass();

    // A new instance of the named class, or nullptr when the class is unknown or has no factory.
    static std::shared_ptr<Object> createObject(const QString &className);

    static QStringList classNames();

    // Changes of a class's named operations at run time, made while classes are set up (before
    // they are used from several threads). addOperation gives the class an operation of its own
    // and answers false, changing nothing, when it has one of that name already.
    // exchangeOperations swaps the implementations of two operations where the class finds them
    // (its own or inherited ones) and answers false when the class has either not.
    static bool hasOwnOperation(const ClassInfo &cls, const QString &name);
    static bool addOperation(const ClassInfo &cls, const QString &name, ClassOperation operation);
    static bool exchangeOperations(const ClassInfo &cls, const QString &first, const QString &second);

private:
    friend class ClassInfo;
    friend class ClassRegistrationBase;

    // Registration and resolution hold this lock; every change of a class bumps the generation,
    // which makes cached lookups and resolved tables be computed again.
    static std::mutex &mutex();
    static std::uint64_t generation();
    static void classChangedLocked();
    static ClassInfo *addClassLocked(std::unique_ptr<ClassInfo> cls);
    static const ClassInfo *classForTypeLocked(std::type_index type);
};

} // namespace platform
