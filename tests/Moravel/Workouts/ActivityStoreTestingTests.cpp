// The activity store's developer checks: the history periods and activities of the store
// controller, and the migration's checks, run against a store double whose answers the tests set.

#include "ActivityStoreControllingChecks.h"
#include "ActivityStoreMigrationChecks.h"
#include "ASActivity.h"
#include "ASAthlete.h"
#include "ASHistoryPeriod.h"
#include "ASSportDiary.h"
#include "Services/MRDocumentServices.h"
#include "Workouts/MRActivityStoreControlling.h"
#include "MRRunLogDataStore.h"
#include "OutputCapture.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/Store/ManagedObjectContext.h"
#include "Platform/Store/ManagedObjectModel.h"
#include "Platform/Store/PersistentStore.h"
#include "Platform/Store/PersistentStoreCoordinator.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>

namespace ActivityStoreTestingTests {

// The checks only hand the athlete on and compare it.
class Athlete : public ASAthlete
{
public:
    void updateMaxHeartRate() override {}
    HeartRateRange heartRateRangeForZone(int) const override { return {}; }
    QList<std::shared_ptr<ASSportDiary>> sportDiaries() const override { return {}; }
};

std::shared_ptr<ASAthlete> makeAthlete()
{
    // A new object on each call, so athletes from two calls never compare equal by pointer.
    return std::make_shared<Athlete>();
}

class Diary : public ASSportDiary
{
public:
    // The kind is fixed per object by the caller and is what Store::diaryWithSportKind matches on.
    explicit Diary(std::uint64_t ofKind)
        : diaryKind(ofKind)
    {
    }
    std::uint64_t kind() const override { return diaryKind; }

    std::uint64_t diaryKind;
};

class Period : public ASHistoryPeriod
{
public:
    std::shared_ptr<ASSportDiary> belongsToSportDiary() const override { return nullptr; }
    // All periods report the same type and default dates, so the tests can tell them apart only by
    // pointer.
    std::uint64_t type() const override { return WeekPeriodType; }
    platform::Date startDate() const override { return {}; }
    platform::Date endDate() const override { return {}; }
};

class Activity : public ASActivity
{
public:
    std::shared_ptr<MRWorkout> workout() const override { return nullptr; }
    std::shared_ptr<ASSportDiary> belongsToSportDiary() const override { return nullptr; }
    platform::Date date() const override { return {}; }
    // Returns whatever the test put in the list. A new activity has no period and would therefore
    // fail validation until one is assigned.
    QList<std::shared_ptr<ASHistoryPeriod>> historyPeriods() const override { return periods; }

    QList<std::shared_ptr<ASHistoryPeriod>> periods;
};

// The store as its checks see it. Deleting the athlete takes its diaries, activities and periods
// with it unless the test says the store leaves some behind.
class Store : public MRActivityStoreControlling
{
public:
    // Only logged. The tests compare the whole steps list, so a missing, extra or misplaced save
    // shows up.
    void save() override { steps.append(QStringLiteral("save")); }
    bool hasManagedObjectContext() const override { return hasContext; }
    QList<std::shared_ptr<ASHistoryPeriod>> fetchHistoryPeriods() const override { return periods; }
    QList<std::shared_ptr<ASActivity>> fetchActivities(std::uint64_t kind,
                                                       const std::shared_ptr<ASAthlete> &forAthlete) const override
    {
        // Records the arguments and returns the full list unfiltered. A test can thus see both
        // what was passed on and, from an unchanged count, that a failed check stopped before
        // fetching.
        fetches.append({kind, forAthlete});
        return activities;
    }
    std::shared_ptr<ASAthlete> activeAthlete() const override { return athlete; }
    QList<std::shared_ptr<ASActivity>> allActivities() const override { return activities; }
    // Finds a diary only for the active athlete. A null athlete is turned away explicitly, since
    // with no active athlete the two null pointers would compare equal.
    std::shared_ptr<ASSportDiary> diaryWithSportKind(std::uint64_t kind,
                                                     const std::shared_ptr<ASAthlete> &ofAthlete) const override
    {
        for (const auto &diary : diaries) {
            if (ofAthlete && ofAthlete == athlete && diary->kind() == kind)
                return diary;
        }
        return nullptr;
    }
    std::shared_ptr<ASSportDiary> addDiaryWithSportKind(std::uint64_t kind, const std::shared_ptr<ASAthlete> &) override
    {
        // Adds without looking for an existing diary of that kind; two calls with kind 3 would
        // leave two diaries. The callers' lookup beforehand is what prevents duplicates, and this
        // entry in steps shows whether it found one.
        steps.append(QStringLiteral("addDiary"));
        diaries.append(std::make_shared<Diary>(kind));
        return diaries.last();
    }
    void deleteAthlete(const std::shared_ptr<ASAthlete> &deleted) override
    {
        // Logged before the comparison, so an attempt to delete some other athlete is recorded
        // even though it changes nothing.
        steps.append(QStringLiteral("delete"));
        if (deleted != athlete)
            return;
        athlete = nullptr;
        diaries.clear();
        // The two flags are independent, so a test can leave exactly one kind of data behind and
        // see which expectation reports it.
        if (!keepsActivities)
            activities.clear();
        if (!keepsPeriods)
            periods.clear();
    }

    bool hasContext = true;
    bool keepsActivities = false;
    bool keepsPeriods = false;
    // Null means no active athlete, which is also how a test starts.
    std::shared_ptr<ASAthlete> athlete;
    QList<std::shared_ptr<ASSportDiary>> diaries;
    QList<std::shared_ptr<ASActivity>> activities;
    QList<std::shared_ptr<ASHistoryPeriod>> periods;
    // Migration appends to this same list, so the order of steps across both doubles can be
    // checked.
    QStringList steps;
    // Mutable because fetchActivities is const in the interface but has to record its calls.
    mutable QList<std::pair<std::uint64_t, std::shared_ptr<ASAthlete>>> fetches;
};

// The old run-log store: one sport activity and its entries.
class RunLog : public MRRunLogDataStore
{
public:
    std::shared_ptr<platform::ManagedObjectContext> managedObjectContext() override { return context; }
    TerminateReply applicationShouldTerminate() override { return TerminateReply::TerminateNow; }
    platform::ManagedObjectPtr primarySportActivity() override { return sportActivity; }
    platform::ManagedObjectList entriesForSportActivity(const platform::ManagedObjectPtr &activity) override
    {
        // The null test is needed because sportActivity is itself null until addRuns has run, and
        // a null argument would otherwise match it.
        return activity && activity == sportActivity ? entries : platform::ManagedObjectList();
    }

    // Stays null until addRuns builds it.
    std::shared_ptr<platform::ManagedObjectContext> context;
    platform::ManagedObjectPtr sportActivity;
    platform::ManagedObjectList entries;
};

// Replaces the full migration and the handling of a single run with recorders. The inherited
// migrateOne, drain, validate and test run unchanged, and those are what the tests exercise.
class Migration : public ActivityStoreMigrationChecks
{
public:
    explicit Migration(std::shared_ptr<Store> ofStore)
        : store(std::move(ofStore))
    {
    }
    void migrate() override { store->steps.append(QStringLiteral("migrate")); }
    std::shared_ptr<ASActivity> migrateActivityWithRun(const platform::ManagedObjectPtr &run,
                                                       const std::shared_ptr<ASSportDiary> &diary) override
    {
        // Keeps the pair as received. The null result does not end migrateOne: with two suitable
        // runs, both are recorded.
        migrated.append({run, diary});
        return nullptr;
    }

    // Used only for its steps list; the checks themselves get their store from the shared
    // controller.
    std::shared_ptr<Store> store;
    QList<std::pair<platform::ManagedObjectPtr, std::shared_ptr<ASSportDiary>>> migrated;
};

// The reason of the internal-inconsistency exception the call raises; empty when it raises none.
QString raisedReason(const std::function<void()> &call)
{
    // Only this exception type is turned into a reason. Anything else passes through to gtest and
    // fails the test.
    try {
        call();
    } catch (const platform::InternalInconsistencyException &exception) {
        return exception.reason();
    }
    return {};
}

class ActivityStoreTestingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The migration's checks find both stores through these shared instances, so the doubles
        // must be in place before a test calls them.
        MRActivityStoreControlling::setSharedStoreController(store);
        MRRunLogDataStore::setSharedInstance(runLog);
    }
    void TearDown() override
    {
        // The shared instances outlive the fixture. Clearing them keeps one test's doubles from
        // being reached by the next.
        MRActivityStoreControlling::setSharedStoreController(nullptr);
        MRRunLogDataStore::setSharedInstance(nullptr);
    }

    // Run-log entries in a context of their own; a null equipment leaves the value unset.
    void addRuns(const QList<QVariant> &equipment)
    {
        // The first call builds the model, store and context; later calls add runs to the same
        // one, after the entries already there.
        if (!runLog->context) {
            auto model = std::make_shared<platform::ManagedObjectModel>();
            auto &activity = model->addEntity(QStringLiteral("SportActivity"));
            activity.addAttribute(QStringLiteral("name"), platform::AttributeType::String);
            auto &run = model->addEntity(QStringLiteral("Run"));
            run.addAttribute(QStringLiteral("equipment"), platform::AttributeType::String);
            auto coordinator = platform::PersistentStoreCoordinator::create(model);
            platform::Error error;
            // An in-memory store needs no file. A failure here leaves only addRuns, as a fatal
            // gtest check returns from the function it is in and not from the test.
            ASSERT_TRUE(coordinator->addPersistentStoreWithType(platform::PersistentStore::InMemoryStoreType, QString(),
                                                                QUrl(), {}, &error));
            runLog->context = platform::ManagedObjectContext::create(platform::ManagedObjectContext::ConcurrencyType::Confinement);
            runLog->context->setPersistentStoreCoordinator(coordinator);
            runLog->sportActivity = runLog->context->insertNewObjectForEntityForName(QStringLiteral("SportActivity"));
        }
        for (const QVariant &value : equipment) {
            auto run = runLog->context->insertNewObjectForEntityForName(QStringLiteral("Run"));
            // Skipping the write leaves the attribute truly unset, which is the case migrateOne
            // has to pass over.
            if (value.isValid())
                run->setValueForKey(value, QStringLiteral("equipment"));
            // Entries keep the order of the given list, so a test can name a run by its index.
            runLog->entries.append(run);
        }
    }

    std::shared_ptr<Store> store = std::make_shared<Store>();
    std::shared_ptr<RunLog> runLog = std::make_shared<RunLog>();
    // Built from store, so it has to be declared after it; members are initialised in order of
    // declaration.
    Migration migration{store};
};

// ---- The store controller's checks ----

TEST_F(ActivityStoreTestingTest, HistoryPeriodsAndActivitiesNeedAContextAndAnAthlete)
{
    store->periods = {std::make_shared<Period>(), std::make_shared<Period>()};
    store->activities = {std::make_shared<Activity>()};
    const auto athlete = makeAthlete();
    EXPECT_EQ(allHistoryPeriods(*store), store->periods);
    EXPECT_EQ(activitiesWithKind(*store, 3, athlete), store->activities);
    // One call has reached the store, with kind and athlete passed on unchanged.
    ASSERT_EQ(store->fetches.size(), 1);
    EXPECT_EQ(store->fetches[0].first, 3u);
    EXPECT_EQ(store->fetches[0].second, athlete);

    // The reason carries the text of the failed condition, which tells a missing athlete from a
    // missing context.
    EXPECT_EQ(raisedReason([&] { activitiesWithKind(*store, 3, nullptr); }), QStringLiteral("#ensure failed for athlete != nil"));
    store->hasContext = false;
    EXPECT_EQ(raisedReason([&] { allHistoryPeriods(*store); }), QStringLiteral("#ensure failed for context != nil"));
    EXPECT_EQ(raisedReason([&] { activitiesWithKind(*store, 3, athlete); }), QStringLiteral("#ensure failed for context != nil"));
    // Still the one fetch from the start: both failing calls to activitiesWithKind raised before
    // asking the store.
    EXPECT_EQ(store->fetches.size(), 1);
}

// ---- Migration ----

TEST_F(ActivityStoreTestingTest, MigrateOneMovesTheRunsWithEquipmentIntoTheRunningDiary)
{
    // The middle run has no equipment and must be left out, so only indexes 0 and 2 are expected
    // below.
    addRuns({QStringLiteral("Trail shoes"), QVariant(), QStringLiteral("Racers")});
    store->athlete = makeAthlete();
    migration.migrateOne();
    // The running diary was added, then saved.
    EXPECT_EQ(store->steps, (QStringList{"addDiary", "save"}));
    ASSERT_EQ(store->diaries.size(), 1);
    // The store was empty, so this diary comes from addDiaryWithSportKind and carries the kind
    // that migrateOne asked for.
    EXPECT_EQ(store->diaries[0]->kind(), ActivityStoreMigration::SportActivityTypeRunning);
    ASSERT_EQ(migration.migrated.size(), 2);
    EXPECT_EQ(migration.migrated[0].first, runLog->entries[0]);
    EXPECT_EQ(migration.migrated[1].first, runLog->entries[2]);
    // The run is handed over together with the diary just added, not with a separate one.
    EXPECT_EQ(migration.migrated[0].second, store->diaries[0]);

    // Again: athlete and diary are found.
    store->steps.clear();
    migration.migrated.clear();
    migration.migrateOne();
    // No addDiary this time, because the lookup by athlete and kind finds the first diary. The
    // same two runs are handed over again.
    EXPECT_EQ(store->steps, (QStringList{"save"}));
    EXPECT_EQ(migration.migrated.size(), 2);
}

TEST_F(ActivityStoreTestingTest, MigrateOneFailsWithoutAnAthleteOrARunningDiary)
{
    // A store that makes no athlete.
    EXPECT_EQ(raisedReason([&] { migration.migrateOne(); }), QStringLiteral("#ensure failed for [store activeAthlete]"));

    // Starts with no diaries and refuses to add one, so both the lookup and the attempt to add
    // give null.
    class NoDiaries : public Store
    {
    public:
        std::shared_ptr<ASSportDiary> addDiaryWithSportKind(std::uint64_t, const std::shared_ptr<ASAthlete> &) override
        {
            return nullptr;
        }
    };
    const auto noDiaries = std::make_shared<NoDiaries>();
    noDiaries->athlete = makeAthlete();
    // Replaces the store set in SetUp. The migration object still holds the old one, but
    // migrateOne works on the shared controller and so meets the refusal.
    MRActivityStoreControlling::setSharedStoreController(noDiaries);
    // A run that would qualify, so the empty migrated list below shows that the diary is checked
    // before any run is handed over.
    addRuns({QStringLiteral("Racers")});
    EXPECT_EQ(raisedReason([&] { migration.migrateOne(); }), QStringLiteral("#ensure failed for sportDiary != nil"));
    EXPECT_TRUE(migration.migrated.isEmpty());
    // The override logs nothing, so an empty list here means that no save took place.
    EXPECT_TRUE(noDiaries->steps.isEmpty());
}

TEST_F(ActivityStoreTestingTest, DrainExpectsTheAthletesDataGone)
{
    // Without an athlete nothing is touched or checked, even in a store without a context.
    store->hasContext = false;
    store->periods = {std::make_shared<Period>()};
    EXPECT_EQ(raisedReason([&] { migration.drain(); }), QString());
    EXPECT_TRUE(store->steps.isEmpty());
    // The period set above is still there, so leftover data is not reported when there is no
    // athlete to remove.
    EXPECT_EQ(store->periods.size(), 1);

    store->hasContext = true;
    store->athlete = makeAthlete();
    store->diaries = {std::make_shared<Diary>(3)};
    store->activities = {std::make_shared<Activity>()};
    EXPECT_EQ(raisedReason([&] { migration.drain(); }), QString());
    // The deletion has to come before the save, or it would not be part of what is saved.
    EXPECT_EQ(store->steps, (QStringList{"delete", "save"}));
    EXPECT_TRUE(store->periods.isEmpty());

    // A store that leaves activities or periods behind fails the matching expectation.
    const struct
    {
        bool keepsActivities;
        bool keepsPeriods;
        QString reason;
    } leftovers[] = {
        {true, false, QStringLiteral("#ensure failed for ([store allActivities] == ((void*)0) || [[store allActivities] count] == 0)")},
        {false, true,
         QStringLiteral("#ensure failed for ([store allHistoryPeriods] == ((void*)0) || [[store allHistoryPeriods] count] == 0)")},
    };
    for (const auto &c : leftovers) {
        // Refilled on every turn because drain removes the athlete, and without one the next call
        // would return early and raise nothing.
        store->athlete = makeAthlete();
        store->activities = {std::make_shared<Activity>()};
        store->periods = {std::make_shared<Period>()};
        store->keepsActivities = c.keepsActivities;
        store->keepsPeriods = c.keepsPeriods;
        EXPECT_EQ(raisedReason([&] { migration.drain(); }), c.reason);
    }
}

TEST_F(ActivityStoreTestingTest, ValidateWantsEveryActivityInExactlyOnePeriod)
{
    const auto week = std::make_shared<Period>();
    const auto other = std::make_shared<Period>();
    // One period passes; none and two both fail, so the count is checked from both sides.
    const struct
    {
        QList<std::shared_ptr<ASHistoryPeriod>> periods;
        bool valid;
    } cases[] = {{{week}, true}, {{}, false}, {{week, other}, false}};
    for (const auto &c : cases) {
        auto activity = std::make_shared<Activity>();
        activity->periods = c.periods;
        auto fine = std::make_shared<Activity>();
        fine->periods = {week};
        // The valid activity comes first, so validation has to go on past it to find the faulty
        // one.
        store->activities = {fine, activity};
        // An empty reason means nothing was raised, which is the expected result for the valid
        // case.
        EXPECT_EQ(raisedReason([&] { migration.validate(); }),
                  c.valid ? QString() : QStringLiteral("#ensure failed for [periods count] == 1"))
            << c.periods.size();
    }
}

TEST_F(ActivityStoreTestingTest, TestMigratesThenValidatesAroundTheTraceOfThePeriods)
{
    // Counts how often validation asks for the periods. The counter is mutable because
    // historyPeriods is const.
    class Counting : public Activity
    {
    public:
        QList<std::shared_ptr<ASHistoryPeriod>> historyPeriods() const override
        {
            ++asked;
            return Activity::historyPeriods();
        }
        mutable int asked = 0;
    };
    const auto activity = std::make_shared<Counting>();
    activity->periods = {std::make_shared<Period>()};
    store->activities = {activity};
    // The trace reads the store's periods while validation reads the activity's, so both need the
    // period.
    store->periods = activity->periods;

    OutputCapture capture;
    migration.test();
    const QString traced = QString::fromUtf8(capture.standardError());
    // The migrate double only logs, so the data prepared above is exactly what validation and the
    // trace see.
    EXPECT_EQ(store->steps, QStringList{"migrate"});
    // The single activity is asked twice, in line with one validation on each side of the trace.
    EXPECT_EQ(activity->asked, 2);
    // Only the 0x prefix is matched, since the address after it differs from run to run.
    EXPECT_TRUE(traced.contains(QStringLiteral("[ActivityStoreController.sharedStoreController allHistoryPeriods] 0x")))
        << traced.toStdString();
    EXPECT_TRUE(traced.contains(QStringLiteral("<ASHistoryPeriod 0x"))) << traced.toStdString();
}

} // namespace ActivityStoreTestingTests
