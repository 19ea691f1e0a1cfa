#pragma once

#include "Platform/Store/ManagedObject.h"

#include <memory>

class ASSportDiary;
class SportActivityTools;

// The migration of the activity store: it steps the store's version up to the current one and
// moves the old run-log store's entries into sport diaries. The store's implementation provides
// the steps; the developer checks below (ActivityStoreMigration+Testing.cpp) drive them against
// the shared store controller and check what the store holds afterwards.
class ActivityStoreMigration
{
public:
    // The sport kind of the running diary, as the sport catalogue numbers it.
    static constexpr unsigned SportActivityTypeRunning = 3;

    virtual ~ActivityStoreMigration() = default;

    // Steps the store up while it needs migrating; may raise.
    virtual void migrate() = 0;
    // Makes the store's active athlete from the user's fitness settings.
    virtual void migrateAthleteFromUserFitness(SportActivityTools &tools) = 0;
    // Moves one entry of the run-log store into the diary.
    virtual void migrateActivityWithRun(const platform::ManagedObjectPtr &run,
                                        const std::shared_ptr<ASSportDiary> &diary) = 0;

    // ---- Developer checks ----
    //
    // Each raises the platform's internal-inconsistency exception at its first failed
    // expectation.

    // Migrates the run-log entries that name their equipment into the active athlete's running
    // diary (making the athlete and the diary when missing), then saves the store.
    void migrateOne();
    // Deletes the active athlete and expects the store empty afterwards: no athlete, no running
    // diary, no activities, no history periods. Without an active athlete it does nothing.
    void drain();
    // Every activity of the store belongs to exactly one history period.
    void validate();
    // The full migration, checked before and after tracing the store's history periods.
    void test();
};
