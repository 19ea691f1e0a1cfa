#pragma once

#include "Platform/Foundation/Error.h"

#include <functional>
#include <memory>

class HVCache;
class HVSyncChange;
class HVSyncJournal;
class HVSyncSession;

// What a sync session asks of the party that keeps its journal and carries out its changes.
// Every completion is called exactly once, on the main thread.
class HVSyncStoreCoordinator
{
public:
    // The stored journal, or null when there is none.
    using JournalCompletion = std::function<void(const std::shared_ptr<HVCache> &journal)>;
    using StoreCompletion = std::function<void()>;
    // A null error: the change has been carried out.
    using CommitCompletion = std::function<void(const platform::Error &error)>;

    virtual ~HVSyncStoreCoordinator() = default;

    virtual void retreiveJournalForSyncSession(HVSyncSession *session, const JournalCompletion &block) = 0;
    // Keeps the journal for the next retreiveJournalForSyncSession().
    virtual void syncSessionStoreJournal(HVSyncSession *session, const std::shared_ptr<HVSyncJournal> &journal,
                                         bool hasChanges, const StoreCompletion &block) = 0;
    // Insert: a copy of the source item into the target client. Update: the target item brought
    // up to the source item. Delete: the source item removed from the source client. Identity:
    // nothing.
    virtual void syncSessionCommitChange(HVSyncSession *session, const std::shared_ptr<HVSyncChange> &change,
                                         const CommitCompletion &block) = 0;
};
