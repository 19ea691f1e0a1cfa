#pragma once

#include "Platform/AppKit/Application.h"
#include "Platform/Store/ManagedObject.h"

#include <memory>

namespace platform {
class ManagedObjectContext;
}

// The old run-log store, which the training diary kept before the activity store. It is read to
// migrate its entries into the activity store and saved when the application quits; its store
// implementation is installed as the shared instance.
class MRRunLogDataStore
{
public:
    using TerminateReply = platform::ApplicationDelegate::TerminateReply;

    virtual ~MRRunLogDataStore() = default;

    // The shared store; nullptr until the application sets one.
    static std::shared_ptr<MRRunLogDataStore> sharedInstance();
    static void setSharedInstance(const std::shared_ptr<MRRunLogDataStore> &store);

    // The store's context, made (and the store loaded) on first request.
    virtual std::shared_ptr<platform::ManagedObjectContext> managedObjectContext() = 0;

    // When the store has a context: commits pending edits (a refusal cancels) and saves; after a
    // failed save it presents the error and, unless that is recovered, asks with
    // "exceptionRaised" / "couldNotSaveChangesWhileQuiting" whether to "quitAnyway" or "cancel".
    virtual TerminateReply applicationShouldTerminate() = 0;

    // The sport activity with the most entries, or nullptr for an empty store.
    virtual platform::ManagedObjectPtr primarySportActivity() = 0;
    // The entries of the sport activity, sorted by date.
    virtual platform::ManagedObjectList entriesForSportActivity(const platform::ManagedObjectPtr &sportActivity) = 0;
};
