#include "HVObject.h"

#include "HVDebug.h"
#include "HVTraceLog.h"

#include "Platform/Foundation/ClassInfo.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/ObservationInfo.h"

void HVObject::dispose()
{
    if (platform::debugEnabled()) {
        if (platform::ObservationInfo *info = observationInfo()) {
            HVTrace(QStringLiteral("%1 %2 %3")
                        .arg(QStringLiteral("observationInfo"))
                        .arg(QStringLiteral("0x%1").arg(reinterpret_cast<quintptr>(info), 0, 16))
                        .arg(info->description()));
            HVDebugBreak(QStringLiteral("#ensure failed for %1 == nil").arg(QStringLiteral("observationInfo")));
        }
    }
    _disposed = true;
}

bool _HVIsSelectorImplementedBySuper(const platform::ClassInfo &cls, const platform::ClassInfo &superclass,
                                     const QString &selector)
{
    // An inherited operation is the very same entry of the class that declared it, so identity
    // tells an override from an unchanged inheritance.
    const platform::ClassOperation *superOperation = superclass.operation(selector);
    return superOperation && superOperation != cls.operation(selector);
}
