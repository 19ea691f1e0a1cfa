#pragma once

#include <QString>
#include <QStringList>

namespace platform {
class ClassInfo;
}

// Exchanging the implementations of a class's named operations (the runtime's methods), and
// finding classes and operations from pieces of their names. Exchanges are made while classes
// are set up, before they are used from several threads.
namespace MethodSwizzling {

// Exchanges the implementations of the target and the replacement operation of the class. When
// the class inherits the target, it first gets a target of its own: the implementation of its
// operation "tbSuper_<target>", which calls the superclass's implementation. Answers whether the
// exchange was made (both operations found).
bool exchangeInstanceMethod(const platform::ClassInfo &cls, const QString &target, const QString &replacement);
// Gives the class its own copy of an inherited target, then exchanges as exchangeInstanceMethod.
// Unless the platform's debug flag is set, does nothing for a class without the target.
bool replaceInstanceSuperMethod(const platform::ClassInfo &cls, const QString &target, const QString &replacement);

} // namespace MethodSwizzling

// The class whose name is the pieces joined with nothing between them, or nullptr.
const platform::ClassInfo *NSClassFromStringComponents(const QStringList &components);
// The operation name made of the pieces joined with nothing between them.
QString NSSelectorFromStringComponents(const QStringList &components);
