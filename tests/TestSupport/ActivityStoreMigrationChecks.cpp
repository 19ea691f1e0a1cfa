/*
 * Runs the activity store through migration, emptying and consistency checks. Each step asks for
 * the shared store controller anew, so results pass from one step to the next through the store
 * alone. Checking relies on a migration having gone before, while emptying stands apart and
 * removes the active athlete.
 */
#include "ActivityStoreMigrationChecks.h"

#include "ActivityStoreChecks.h"
#include "ActivityStoreControllingChecks.h"
#include "ASActivity.h"
#include "ASHistoryPeriod.h"
#include "Services/MRDocumentServices.h"
#include "Workouts/MRActivityStoreControlling.h"
#include "HVTraceLog.h"
#include "MRRunLogDataStore.h"

#include <QStringList>

namespace {

// Every pointer must be non-null, as each is dereferenced. Dates print as whole seconds from the
// reference date, so 86400.4 reads 86400.
QString describePeriods(const QList<std::shared_ptr<ASHistoryPeriod>> &periods)
{
    QStringList lines;
    for (const auto &period : periods) {
        lines.append(QStringLiteral("<ASHistoryPeriod 0x%1> type %2, %3 to %4")
                         .arg(reinterpret_cast<quintptr>(period.get()), 0, 16)
                         .arg(period->type())
                         .arg(period->startDate().timeIntervalSinceReferenceDate(), 0, 'f', 0)
                         .arg(period->endDate().timeIntervalSinceReferenceDate(), 0, 'f', 0));
    }
    return QStringLiteral("(\n%1\n)").arg(lines.join(QStringLiteral(",\n")));
}

} // namespace

void ActivityStoreMigrationChecks::migrateOne()
{
    const auto store = MRActivityStoreControlling::sharedStoreController();
    if (!ASStoreExpect(store && store->activeAthlete(), "[store activeAthlete]"))
        return;
    const auto athlete = store->activeAthlete();
    // Looking the diary up before adding one lets a repeated run reuse it.
    auto sportDiary = store->diaryWithSportKind(SportActivityTypeRunning, athlete);
    if (!sportDiary)
        sportDiary = store->addDiaryWithSportKind(SportActivityTypeRunning, athlete);
    if (!ASStoreExpectNotNil(sportDiary, "sportDiary"))
        return;
    if (const auto runLog = MRRunLogDataStore::sharedInstance()) {
        // Entries without equipment were never meant for the running diary.
        for (const auto &run : runLog->entriesForSportActivity(runLog->primarySportActivity())) {
            // A null run yields an invalid variant and is skipped like a run without equipment; a
            // variant can also be valid yet null, hence both tests.
            const QVariant equipment = run ? run->valueForKey(QStringLiteral("equipment")) : QVariant();
            if (equipment.isValid() && !equipment.isNull())
                migrateActivityWithRun(run, sportDiary);
        }
    }
    // One save covers the whole loop, and also keeps a newly added diary when there is no run log.
    store->save();
}

void ActivityStoreMigrationChecks::drain()
{
    const auto store = MRActivityStoreControlling::sharedStoreController();
    // With no athlete there is nothing to delete, and the expectations below are not evaluated.
    if (!store || !store->activeAthlete())
        return;
    store->deleteAthlete(store->activeAthlete());
    store->save();
    ASStoreExpect(store->activeAthlete() == nullptr, "[store activeAthlete] == ((void *)0)");
    // The athlete is asked for again after the deletion, so this lookup normally gets a null one.
    ASStoreExpect(store->diaryWithSportKind(SportActivityTypeRunning, store->activeAthlete()) == nullptr,
                  "[store diaryWithSportKind:SportActivityTypeRunning athlete:[store activeAthlete]] == ((void *)0)");
    ASStoreExpect(store->allActivities().isEmpty(),
                  "([store allActivities] == ((void*)0) || [[store allActivities] count] == 0)");
    ASStoreExpect(allHistoryPeriods(*store).isEmpty(),
                  "([store allHistoryPeriods] == ((void*)0) || [[store allHistoryPeriods] count] == 0)");
}

// Zero periods fail as two do, and the first failure ends the check before the closing trace. No
// store, or one without activities, passes.
void ActivityStoreMigrationChecks::validate()
{
    if (const auto store = MRActivityStoreControlling::sharedStoreController()) {
        for (const auto &activity : store->allActivities()) {
            const auto periods = activity->historyPeriods();
            if (!ASStoreExpect(periods.size() == 1, "[periods count] == 1"))
                return;
        }
    }
    HVTrace(QString());
}

void ActivityStoreMigrationChecks::test()
{
    migrate();
    validate();
    const auto store = MRActivityStoreControlling::sharedStoreController();
    // The store is dereferenced only when present; without it the trace shows address 0x0 and an
    // empty list.
    const auto periods = store ? allHistoryPeriods(*store) : QList<std::shared_ptr<ASHistoryPeriod>>();
    HVTrace(QStringLiteral("%1 0x%2 %3")
                .arg(QStringLiteral("[ActivityStoreController.sharedStoreController allHistoryPeriods]"))
                .arg(reinterpret_cast<quintptr>(store.get()), 0, 16)
                .arg(describePeriods(periods)));
    // Checks again that fetching and describing the periods left one for each activity.
    validate();
    HVTrace(QString());
}
