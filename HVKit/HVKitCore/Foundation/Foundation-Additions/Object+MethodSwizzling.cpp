#include "Object+MethodSwizzling.h"

#include "HVDebug.h"

#include "Platform/Foundation/ClassInfo.h"
#include "Platform/Foundation/ClassRegistry.h"
#include "Platform/Foundation/Exception.h"

namespace MethodSwizzling {

bool exchangeInstanceMethod(const platform::ClassInfo &cls, const QString &target, const QString &replacement)
{
    if (!HVEnsure(cls.respondsToOperation(target)) || !HVEnsure(cls.respondsToOperation(replacement)))
        return false;
    if (!platform::ClassRegistry::hasOwnOperation(cls, target)) {
        // The inherited target must not be exchanged in the superclass, so the class first gets
        // one of its own, which calls up to the superclass.
        const platform::ClassOperation *callSuper = cls.operation(QStringLiteral("tbSuper_") + target);
        if (!HVEnsureNotNil(callSuper))
            return false;
        platform::ClassRegistry::addOperation(cls, target, *callSuper);
    }
    return platform::ClassRegistry::exchangeOperations(cls, target, replacement);
}

bool replaceInstanceSuperMethod(const platform::ClassInfo &cls, const QString &target, const QString &replacement)
{
    if (!platform::debugEnabled() && !cls.respondsToOperation(target))
        return false;
    if (const platform::ClassOperation *inherited = cls.operation(target))
        platform::ClassRegistry::addOperation(cls, target, *inherited);
    return exchangeInstanceMethod(cls, target, replacement);
}

} // namespace MethodSwizzling

const platform::ClassInfo *NSClassFromStringComponents(const QStringList &components)
{
    return platform::ClassRegistry::classNamed(components.join(QString()));
}

QString NSSelectorFromStringComponents(const QStringList &components)
{
    return components.join(QString());
}
