#pragma once

#include "Platform/Store/ManagedObject.h"

#include <memory>

class ASActivity;
class ASSportDiary;
class ActivityStoreController;
class MRRunLogDataStore;

// The migration of the activity store: it steps the store's data version ("ModelVersion" in the
// store file's metadata) up to the current one, one step per pass, writing the version after
// each step so that an interrupted run resumes where it stopped.
//
//   4  the old run-log store holds entries: they move into sport diaries, then the run-log
//      file is backed up to "Archive/RunLog;4.xml" and only then are its entries deleted
//   5  no activity store yet: the athlete with a running diary is made
//   6  every entry's geographic bounds are computed from its workout
//   7  entries outside the athlete's diaries are filed into a diary of their sport
//
// Before anything changes, an existing activity store file is backed up into "Archive" beside
// it (SQLite's online backup, as the store may be open). Versions 0 to 3 stand for no known
// state and are only counted up, so a store without a version walks through every step.
//
// Main thread only, synchronously.
class ActivityStoreMigration
{
public:
    // The sport kind of the running diary, as the sport catalogue numbers it.
    static constexpr unsigned SportActivityTypeRunning = 3;
    static constexpr unsigned SportActivityTypeOther = 0;
    static constexpr long ActivityStoreVersionCurrent = 8;
    // The speed of a diary made for an old sport activity, in metres per second.
    static constexpr double MigratedDiaryDefaultSpeed = 3.030303;

    // The stores a migration works on; nullptr stands for the shared one at the time of use.
    struct Stores
    {
        std::shared_ptr<ActivityStoreController> activityStore;
        std::shared_ptr<MRRunLogDataStore> runLog;

        std::shared_ptr<ActivityStoreController> activityStoreController() const;
        std::shared_ptr<MRRunLogDataStore> runLogDataStore() const;
    };

    explicit ActivityStoreMigration(Stores stores = {});
    virtual ~ActivityStoreMigration() = default;

    // 4 while the run-log file holds entries, 5 without an activity store file, else the
    // store's version (0 without one). Opens both stores, and makes the athlete when missing.
    static long storeVersion(const Stores &stores = {});
    static bool requiresMigration(const Stores &stores = {});
    static bool requiresInitialisation(const Stores &stores = {});
    // The import of the run log and the bounds of every entry take long enough to show progress.
    bool migrationIsTimeConsuming() const;

    // Runs the steps up to the current version and saves; raises at a failed step, leaving the
    // version of the last finished step in the file.
    virtual void migrate();
    void willMigrateStoreWithVersion(long version);
    // Finishes the step (for 4: backs the run log up, then empties it), saves the store and
    // writes version + 1.
    void didMigrateStoreWithVersion(long version);
    // Writes the version into the store's metadata and reads it back.
    void setStoreVersion(long version);

    void migrateFromRunLog();
    // Copies one old entry into the diary; an entry whose identifier the store holds already is
    // answered as it is, so a repeated run adds nothing.
    virtual std::shared_ptr<ASActivity> migrateActivityWithRun(const platform::ManagedObjectPtr &run,
                                                               const std::shared_ptr<ASSportDiary> &diary);
    void migrateActivityGeoBounds();
    void migrateOrphanedDiaryEntries();

private:
    // Backs an existing activity store up before the first step changes it; raises when the
    // copy cannot be made.
    void backupActivityStore();
    // Whether the run-log file exists and opens.
    bool runLogIsReadable() const;
    // Backs the run log up and, only when that worked, deletes its entries and workouts.
    void finishRunLogStep();

    Stores _stores;
};
