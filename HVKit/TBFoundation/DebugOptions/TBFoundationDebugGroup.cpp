#include "TBFoundationDebugGroup.h"

#include "HVTraceLog.h"
#include "TBDebugActionBlockOption.h"
#include "TBDebugOptionSubGroup.h"
#include "TBDispatchQueue.h"
#include "TBRootDebugOptionGroup.h"

#include "Platform/Foundation/ClassRegistry.h"
#include "Platform/Foundation/Exception.h"

#include <QList>

platform::ClassRegistration<TBFoundationDebugGroup, TBDebugOptionGroup> &TBFoundationDebugGroup::classRegistration()
{
    TBDebugOptionGroup::classRegistration();
    static auto *registration = new platform::ClassRegistration<TBFoundationDebugGroup, TBDebugOptionGroup>(
        QStringLiteral("TBFoundationDebugGroup"));
    return *registration;
}

namespace {

[[noreturn]] void raiseTestException()
{
    throw platform::InternalInconsistencyException(QStringLiteral("Test Exception"));
}

// Each option comes from a category of its own, as a module outside the kit would add it.
const bool TBFoundationDebugGroupCategory = (TBRootDebugOptionGroup::classRegistration().operation(
                                                 QStringLiteral("createOptionTBFoundationDebugGroup"),
                                                 &TBRootDebugOptionGroup::createOptionTBFoundationDebugGroup),
                                             true);
const bool TBFoundationThrowException = (TBFoundationDebugGroup::classRegistration().operation(
                                             QStringLiteral("createOptionTBFoundationThrowException"),
                                             &TBFoundationDebugGroup::createOptionTBFoundationThrowException),
                                         true);
const bool TBFoundationThrowExceptionOnNonMainThread =
    (TBFoundationDebugGroup::classRegistration().operation(
         QStringLiteral("createOptionTBFoundationThrowExceptionOnNonMainThread"),
         &TBFoundationDebugGroup::createOptionTBFoundationThrowExceptionOnNonMainThread),
     true);
const bool TBFoundationCreateCrash = (TBFoundationDebugGroup::classRegistration().operation(
                                          QStringLiteral("createOptionTBFoundationCreateCrash"),
                                          &TBFoundationDebugGroup::createOptionTBFoundationCreateCrash),
                                      true);
const bool TBFoundationCreateCrashWithOnformation =
    (TBFoundationDebugGroup::classRegistration().operation(
         QStringLiteral("createOptionTBFoundationCreateCrashWithOnformation"),
         &TBFoundationDebugGroup::createOptionTBFoundationCreateCrashWithOnformation),
     true);

} // namespace

void TBRootDebugOptionGroup::createOptionTBFoundationDebugGroup()
{
    TBFoundationDebugGroup::classRegistration();
    if (const platform::ClassInfo *group = platform::ClassRegistry::classForType(typeid(TBFoundationDebugGroup)))
        addOption(std::make_shared<TBDebugOptionSubGroup>(QStringLiteral("Foundation"), QString(""), *group));
}

void TBFoundationDebugGroup::createOptionTBFoundationThrowException()
{
    addOption(std::make_shared<TBDebugActionBlockOption>(QStringLiteral("Raise Exception"), QString(""),
                                                         [] { raiseTestException(); }));
}

void TBFoundationDebugGroup::createOptionTBFoundationThrowExceptionOnNonMainThread()
{
    addOption(std::make_shared<TBDebugActionBlockOption>(
        QStringLiteral("Raise Exception On Non-Main Thread"), QString(""), [] {
            TBDispatchQueue::globalDefaultPriorityQueue()->asynchronouslyDispatchBlock([] { raiseTestException(); });
        }));
}

void TBFoundationDebugGroup::createOptionTBFoundationCreateCrash()
{
    addOption(std::make_shared<TBDebugActionBlockOption>(QStringLiteral("Create Crash"), QString(""),
                                                         [] { __builtin_trap(); }));
}

void TBFoundationDebugGroup::createOptionTBFoundationCreateCrashWithOnformation()
{
    addOption(std::make_shared<TBDebugActionBlockOption>(
        QStringLiteral("Create Crash with information"), QString(""), [] {
            TBNoteInCrashReportForPerformingBlock(QStringLiteral("Something bad happened"), [] {
                const QList<QVariant> empty;
                const qsizetype index = 2;
                if (index >= empty.size())
                    throw platform::Exception(
                        QStringLiteral("NSRangeException"),
                        QStringLiteral("*** -[NSArray objectAtIndex:]: index %1 beyond bounds for empty array").arg(index));
            });
        }));
}
