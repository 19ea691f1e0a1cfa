/*
 * Makes journals, either empty or filled with the entries of another cache.
 */
#include "HVSyncJournal.h"

#include "Platform/Foundation/ClassRegistration.h"

namespace HVSyncJournalRegistry {
const auto registration = platform::ClassRegistration<HVSyncJournal, HVCache>(QStringLiteral("HVSyncJournal"));
}

HVSyncJournal::HVSyncJournal() = default;
HVSyncJournal::~HVSyncJournal() = default;

std::shared_ptr<HVSyncJournal> HVSyncJournal::journal()
{
    return std::make_shared<HVSyncJournal>();
}

std::shared_ptr<HVSyncJournal> HVSyncJournal::journalWithJournal(const std::shared_ptr<HVCache> &journal)
{
    auto made = HVSyncJournal::journal();
    if (!journal)
        return made;
    for (const QVariant &key : journal->allKeys()) {
        // Looked up separately from the key list, so a key without a valid value is skipped.
        const QVariant value = journal->objectForKey(key);
        if (value.isValid())
            made->setObject(value, key);
    }
    return made;
}

// Returns a HVSyncJournal behind the base pointer, without any of this journal's entries.
std::shared_ptr<HVCache> HVSyncJournal::makeEmptyCopy() const
{
    return std::make_shared<HVSyncJournal>();
}
