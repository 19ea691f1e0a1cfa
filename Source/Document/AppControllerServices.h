#pragma once

#include "Platform/AppKit/Application.h"
#include "Platform/Foundation/Error.h"

#include <QString>
#include <QVariantMap>

#include <functional>

// What the application controller asks of the activity store and the old run-log store at
// start-up and when quitting. The stores answer through an implementation of this class; until
// they are installed nothing needs migrating and both let the application quit.
class AppControllerActivityStores
{
public:
    using TerminateReply = platform::ApplicationDelegate::TerminateReply;

    virtual ~AppControllerActivityStores() = default;

    // Whether the activity store's version is below the current one.
    virtual bool requiresMigration() { return false; }
    // Whether the store is new and only needs initialising (no question asked).
    virtual bool requiresInitialisation() { return false; }
    // Whether the migration that is due takes long enough to show progress.
    virtual bool migrationIsTimeConsuming() { return false; }
    // Steps the store up to the current version; may throw.
    virtual void migrate() {}
    // Each store commits and saves its pending edits; after a failed save it asks whether to
    // quit anyway. The run log answers through the shared run-log store, when one is installed.
    virtual TerminateReply runLogStoreShouldTerminate();
    // The activity store saves its pending edits, when it was opened at all; a failed save
    // raises, so the quit does not complete.
    virtual TerminateReply activityStoreShouldTerminate();
    // Whether the activity store is open, or opens now, for a window that shows what it holds.
    // A store that does not open shows its error once for the request and answers false.
    virtual bool activityStoreOpensForRequest() { return true; }
};

// The stores as the running application has them: the activity store's migration answers and
// runs the start-up questions.
class AppControllerActivityStoreMigration : public AppControllerActivityStores
{
public:
    bool requiresMigration() override;
    bool requiresInitialisation() override;
    bool migrationIsTimeConsuming() override;
    void migrate() override;
    bool activityStoreOpensForRequest() override;
};

// The outside crash-reporting, usage-session and update services. This system has none on
// Linux: the base does nothing, so the hooks of the start-up order stand, ready for a service.
class AppControllerOutsideServices
{
public:
    virtual ~AppControllerOutsideServices() = default;

    // Configures the crash reporter with the application's identifier there, and starts it.
    virtual void installCrashReporter(const QString &applicationIdentifier) { Q_UNUSED(applicationIdentifier) }
    // Makes the controller the updater's delegate.
    virtual void setUpdaterDelegate(void *delegate) { Q_UNUSED(delegate) }
    virtual void startUsageSession() {}
    virtual void stopUsageSession() {}
    // The system usage data that goes with the update check.
    virtual QVariantMap systemUsageData() { return {}; }
};
