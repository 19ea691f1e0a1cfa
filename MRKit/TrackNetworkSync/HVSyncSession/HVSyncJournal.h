#pragma once

#include "HVCache.h"

#include <memory>

// The journal of one sync session, as its store coordinator keeps it between runs:
// "peers" ("<left class>-sync-<right class>"), "identifier" (the session's), "lastTransactions"
// (machine identifier to the ISO 8601 UTC text of that machine's last transaction), "journal"
// (the committed changes' records in dictionary form) and "pending" (the signatures whose
// changes failed, so that the next run decides them by their dates).
class HVSyncJournal : public HVCache
{
public:
    HVSyncJournal();
    ~HVSyncJournal() override;

    static std::shared_ptr<HVSyncJournal> journal();
    // A journal holding every key and value of the given one.
    static std::shared_ptr<HVSyncJournal> journalWithJournal(const std::shared_ptr<HVCache> &journal);

protected:
    std::shared_ptr<HVCache> makeEmptyCopy() const override;
};
