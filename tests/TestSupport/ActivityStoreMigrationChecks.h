#pragma once

#include "ActivityStoreMigration.h"

// The migration's developer checks, which only the tests run. They drive the migration against
// the shared store controller of the documents and check what the store holds; each raises the
// platform's internal-inconsistency exception at its first failed expectation. A test derives
// from this class to replace the migration's steps the checks call. Main thread only.
class ActivityStoreMigrationChecks : public ActivityStoreMigration
{
public:
    using ActivityStoreMigration::ActivityStoreMigration;

    // Migrates the run-log entries that name their equipment into the active athlete's running
    // diary (making the diary when missing), then saves the store.
    void migrateOne();
    // Deletes the active athlete and expects the store empty afterwards: no athlete, no running
    // diary, no activities, no history periods. Without an active athlete it does nothing.
    void drain();
    // Every activity of the store belongs to exactly one history period.
    void validate();
    // The full migration, checked before and after tracing the store's history periods.
    void test();
};
