// The activity store's migration on real files: an old run log (XML, in a folder of its own)
// moves into sport diaries of the activity store (SQLite, in the private application-support
// folder), both stores are backed up into "Archive" first, and the version walks up to 8.

#include "ASActivity.h"
#include "ASAnnotation.h"
#include "ASSportDiary.h"
#include "ActivityStoreController.h"
#include "ActivityStoreMigration.h"
#include "MigrationUtilities.h"
#include "OutputCapture.h"
#include "RunLogTestSupport.h"
#include "SportActivityTools.h"

#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Store/FetchRequest.h"
#include "Platform/Store/PersistentStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

#include <functional>

using namespace runlogtest;

namespace ActivityStoreMigrationTests {

// A run log that keeps its errors to itself.
class QuietRunLog : public MRRunLogDataStore
{
public:
    using MRRunLogDataStore::MRRunLogDataStore;
    // Errors collected by presentError, in the order they came.
    QList<platform::Error> presented;

protected:
    // Keeps the error and answers false without calling the base class, so whatever the base does
    // to present an error does not run during a test.
    bool presentError(const platform::Error &error) override
    {
        presented.append(error);
        return false;
    }
    // Reports success without asking an editor, the counterpart of the commitEditing callback that
    // SetUp gives the activity store.
    bool commitEditing() override { return true; }
};

// Runs the sqlite3 shell on the file, so a test sees what was really committed and not what the
// store object still holds in memory. The shell separates columns with "|", which is why two
// counts are compared with text such as "40|40". A wait that fails is noted as a test failure, but
// the output read so far is still returned. SQL errors go to standard error and appear here just
// as text that does not match.
QString sqlite(const QString &path, const QString &sql)
{
    QProcess shell;
    shell.start("/usr/bin/sqlite3", {path, sql});
    EXPECT_TRUE(shell.waitForFinished(30000));
    return QString::fromUtf8(shell.readAllStandardOutput()).trimmed();
}

// Wraps the path in count(...), so xmllint prints one number instead of the matching nodes. The
// result is -1 when the tool does not start, takes too long or exits with an error, for instance
// on a file that is not there; a missing file therefore cannot pass for one with 0 matches.
int xmllintCount(const QString &path, const QString &xpath)
{
    QProcess xmllint;
    xmllint.start(QStringLiteral("xmllint"), {QStringLiteral("--xpath"), QStringLiteral("count(%1)").arg(xpath), path});
    if (!xmllint.waitForFinished(10000) || xmllint.exitCode() != 0)
        return -1;
    return xmllint.readAllStandardOutput().trimmed().toInt();
}

// The run log's XML writes a managed object as an "object" element and names its entity in an
// attribute, so the entries can be counted without opening the store. The -1 of xmllintCount is
// passed on.
int runsInFile(const QString &path)
{
    return xmllintCount(path, QStringLiteral("//object[@entity='Run']"));
}

// Gives a test an activity store and a run log with no files behind them yet. The activity store's
// path does not depend on the test's temporary folder, so the tests share one location and have to
// clear it before and after they run. Two of them must not work on it at the same time.
class ActivityStoreMigrationTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The main bundle's name is state of the whole process, so it is remembered here and put
        // back in TearDown for the tests that follow.
        _previousMain = platform::Bundle::main().name();
        platform::Bundle::setMainBundleName(QStringLiteral("Moravel"));
        // Files left by a run that was broken off would change the version the migration finds, so
        // they go before the controller is made.
        removeStore();
        store = std::make_shared<ActivityStoreController>();
        store->commitEditing = [] { return true; };
        runLog = std::make_shared<QuietRunLog>(folder.url());
    }
    void TearDown() override
    {
        // Both stores are let go before their files are deleted, so no open store still holds
        // them. The bundle name is put back last, because removeStore has to work out the same
        // path as it did in SetUp.
        store.reset();
        runLog.reset();
        removeStore();
        platform::Bundle::setMainBundleName(_previousMain);
    }

    // Asks a temporary controller for the path, so this also works in TearDown when `store` is
    // already empty.
    QString storePath() const { return ActivityStoreController().persistentStoreURL().toLocalFile(); }
    QString storeArchive() const { return QFileInfo(storePath()).absolutePath() + QStringLiteral("/Archive"); }
    void removeStore()
    {
        // With write-ahead logging SQLite keeps recent commits in "-wal" and shared state in
        // "-shm". They belong to one database file and must go with it, or they would lie beside
        // the next one. Removing a file that is not there merely returns false.
        for (const QString &suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
            QFile::remove(storePath() + suffix);
        QDir(storeArchive()).removeRecursively();
    }
    // Put together anew from the current pointers at each call, so a test that replaces `store`
    // gets the new controller in its next migration() or version().
    ActivityStoreMigration::Stores stores() const { return {store, runLog}; }
    ActivityStoreMigration migration() const { return ActivityStoreMigration(stores()); }
    long version() const { return ActivityStoreMigration::storeVersion(stores()); }

    // The old diary: "Running" with `running` entries and "Cycling" (created 2007-05-01) with
    // `cycling` ones, an hour apart. The first entries carry what the copy has to take care of.
    void writeRunLog(int running, int cycling, bool everyRunRecorded = false)
    {
        // This data store just lends its model. The file is written through a coordinator and a
        // context of its own, not through the fixture's `runLog`.
        MRRunLogDataStore reader(folder.url());
        auto coordinator = platform::PersistentStoreCoordinator::create(reader.managedObjectModel());
        platform::Error error;
        auto file = coordinator->addPersistentStoreWithType(platform::PersistentStore::XMLStoreType, {}, folder.url(),
                                                            {}, &error);
        // A failed ASSERT leaves this helper but not the test that called it; the test goes on and
        // fails at its own checks.
        ASSERT_TRUE(file);
        auto context = platform::ManagedObjectContext::create();
        context->setPersistentStoreCoordinator(coordinator);
        // setValueForKey takes the value first and the key second, which is easy to swap when both
        // are strings.
        const auto sport = [&](const QString &name) {
            auto activity = context->insertNewObjectForEntityForName(QStringLiteral("SportActivity"));
            activity->setValueForKey(name, QStringLiteral("name"));
            return activity;
        };
        const auto runningActivity = sport(QStringLiteral("Running"));
        const auto cyclingActivity = sport(QStringLiteral("Cycling"));
        // The first test expects this date again on the diary made for the other sports.
        cyclingActivity->setValueForKey(QVariant::fromValue(CyclingCreated), QStringLiteral("creationDate"));
        // The counter runs on across both sports, so no two entries share a date. With 30 running
        // and 10 cycling entries, running takes hours 0 to 29 and cycling 30 to 39. Sorted by
        // date, runs[i] is therefore the entry written in pass i.
        int n = 0;
        const auto add = [&](const platform::ManagedObjectPtr &activity) {
            auto run = context->insertNewObjectForEntityForName(QStringLiteral("Run"));
            run->setValueForKey(QVariant::fromValue(platform::Date(workouttest::T0 + 3600.0 * n++)), QStringLiteral("date"));
            run->setValueForKey(platform::toVariant(activity), QStringLiteral("belongsToSportActivity"));
            run->setValueForKey(10000.0, QStringLiteral("distance"));
            run->setValueForKey(3600.0, QStringLiteral("durationSeconds"));
            run->setValueForKey(150.0, QStringLiteral("avgPulse"));
            return run;
        };
        for (int i = 0; i < running; ++i) {
            auto run = add(runningActivity);
            // The first three entries are special and the tests refer to them by position: 0 has
            // texts, picture and route but no recording, 1 has a readable recording, 2 has zeros
            // and unreadable bytes. Changing them changes the numbers expected further down.
            switch (i) {
            case 0:
                run->setValueForKey(QStringLiteral("blog"), QStringLiteral("blogEntry"));
                run->setValueForKey(QStringLiteral("comment"), QStringLiteral("comment"));
                run->setValueForKey(png(40, 30), QStringLiteral("image"));
                run->setValueForKey(QStringLiteral("Shoes"), QStringLiteral("equipment"));
                // Entries 0 and 1 have this route identifier in common, but the name is set on
                // entry 0 alone, so sharing the stored route cannot depend on the name.
                run->setValueForKey(QStringLiteral("route-1"), QStringLiteral("routeCUID"));
                run->setValueForKey(QStringLiteral("Lakeside"), QStringLiteral("routeName"));
                run->setValueForKey(true, QStringLiteral("mark"));
                run->setValueForKey(612.0, QStringLiteral("kCalories"));
                run->setValueForKey(7, QStringLiteral("workoutType"));
                break;
            case 1:
                run->setValueForKey(QStringLiteral("only a comment"), QStringLiteral("comment"));
                run->setValueForKey(QStringLiteral("Shoes"), QStringLiteral("equipment"));
                run->setValueForKey(QStringLiteral("route-1"), QStringLiteral("routeCUID"));
                storeWorkoutData(*context, run, northboundWorkout(20)->encode());
                break;
            case 2:
                // Zeros stand for "not measured" here: the first test expects both to arrive as no
                // value instead of 0.
                run->setValueForKey(0.0, QStringLiteral("distance"));
                run->setValueForKey(0.0, QStringLiteral("temperature"));
                // Bytes that cannot be decoded as a workout; the import has to leave them out and
                // still bring the entry over.
                storeWorkoutData(*context, run, QByteArray("no archive at all"));
                break;
            default:
                // From entry 3 on, a recording is written on request. Entries 0 and 2 remain
                // without a readable one even then, which the count of released recordings relies
                // on.
                if (everyRunRecorded)
                    storeWorkoutData(*context, run, northboundWorkout(5)->encode());
                break;
            }
        }
        for (int i = 0; i < cycling; ++i)
            add(cyclingActivity);
        // The metadata is read, extended and set as a whole so that its other keys survive. It has
        // to happen before the save below, as nothing after that writes the file.
        QVariantMap metadata = coordinator->metadataForPersistentStore(file);
        metadata.insert(MRRunLogDataStore::ModelVersionKey, QStringLiteral("3"));
        coordinator->setMetadata(metadata, file);
        ASSERT_TRUE(context->save(&error)) << error.localizedDescription().toStdString();
    }

    // The recording is a row of its own that points to its run. The bytes are stored as given,
    // without decoding, which is what lets entry 2 hold damaged data.
    static void storeWorkoutData(platform::ManagedObjectContext &context, const platform::ManagedObjectPtr &run,
                                 const QByteArray &data)
    {
        auto row = context.insertNewObjectForEntityForName(QStringLiteral("WorkoutStore"));
        row->setValueForKey(data, QStringLiteral("workoutData"));
        row->setValueForKey(platform::toVariant(run), QStringLiteral("belongsToRun"));
    }

    // Goes through the activities of the current store and compares diaries by pointer, so `diary`
    // must come from that same store. A null diary would select the entries that have none. The
    // sort makes positions dependable whatever order allActivities() returns.
    QList<std::shared_ptr<ASActivity>> activitiesOf(const std::shared_ptr<ASSportDiary> &diary) const
    {
        QList<std::shared_ptr<ASActivity>> found;
        for (const auto &activity : store->allActivities())
            if (activity->belongsToSportDiary() == diary)
                found << activity;
        std::sort(found.begin(), found.end(), [](const auto &a, const auto &b) { return a->date() < b->date(); });
        return found;
    }

    static inline const platform::Date CyclingCreated =
        platform::Date::fromDateTime(QDateTime(QDate(2007, 5, 1), QTime(12, 0), Qt::UTC));

    RunLogFolder folder;
    std::shared_ptr<ActivityStoreController> store;
    std::shared_ptr<QuietRunLog> runLog;
    QString _previousMain;
};

// Follows a full migration from 30 running and 10 cycling entries: first the version and the
// backups, then the rows in the file, then the copied values entry by entry, and at the end a
// second run.
TEST_F(ActivityStoreMigrationTest, TheRunLogMovesIntoARunningDiaryAndOneForTheOtherSports)
{
    writeRunLog(30, 10);
    // A store of an earlier first use holds the athlete and its running diary already.
    store->activeAthlete();
    // Saved so that the migration meets an activity store that already exists on disk next to the
    // old run log.
    store->save();

    // With a run log in its folder the version is 4; ANewStoreIsOnlyInitialised, which has neither
    // file, gets 5.
    EXPECT_EQ(version(), 4);
    EXPECT_TRUE(ActivityStoreMigration::requiresMigration(stores()));
    EXPECT_FALSE(ActivityStoreMigration::requiresInitialisation(stores()));
    EXPECT_TRUE(migration().migrationIsTimeConsuming());
    // Has to exist before migrate() runs, since the message about the skipped workout is looked
    // for in what is written meanwhile. Both streams are joined below, so it does not matter which
    // one carries it.
    OutputCapture traces;
    migration().migrate();
    EXPECT_EQ(version(), 8);
    EXPECT_FALSE(ActivityStoreMigration::requiresMigration(stores()));
    const QByteArray written = traces.standardOutput() + traces.standardError();
    EXPECT_TRUE(written.contains("skipped invalid workout for migration"));

    // Both stores were backed up; the run log keeps its sport activities but no entries.
    EXPECT_TRUE(QFileInfo::exists(folder.folder.filePath("Archive/RunLog;4.xml")));
    // 40 entries in the copy and 0 in the live file show that the copy was made before the entries
    // were removed.
    EXPECT_EQ(runsInFile(folder.folder.filePath("Archive/RunLog;4.xml")), 40);
    EXPECT_EQ(runsInFile(folder.path()), 0);
    EXPECT_EQ(xmllintCount(folder.path(), "//object[@entity='SportActivity']"), 2);
    // The store's backup is named with 8 although version() answered 4 before the migration. In
    // the test that stamps the file with 0 or 3, the name carries that number.
    const QString storeBackup = storeArchive() + QStringLiteral("/ActivityStore;8.sqlite");
    ASSERT_TRUE(QFileInfo::exists(storeBackup));
    EXPECT_EQ(sqlite(storeBackup, "PRAGMA integrity_check"), "ok");
    EXPECT_EQ(sqlite(storeBackup, "SELECT count(*) FROM ASAthlete"), "1");

    // The file holds 40 entries of distinct identifiers.
    EXPECT_EQ(sqlite(storePath(), "PRAGMA integrity_check"), "ok");
    // Stored workouts are rows of ASWorkoutSummary too, so the condition on the diary keeps them
    // out of the count. Two equal numbers mean that no identifier occurs twice.
    EXPECT_EQ(sqlite(storePath(), "SELECT count(*), count(DISTINCT identifier) FROM ASWorkoutSummary "
                                  "WHERE belongsToSportDiary IS NOT NULL"),
              "40|40");

    const auto athlete = store->activeAthlete();
    const auto running = store->diaryWithSportKind(3, athlete);
    const auto other = store->diaryWithSportKind(0, athlete);
    ASSERT_TRUE(running && other);
    // Two and not three: the running diary that was there before the migration was used again.
    EXPECT_EQ(store->allDiariesForAthlete(athlete).size(), 2);
    const auto runs = activitiesOf(running);
    ASSERT_EQ(runs.size(), 30);
    ASSERT_EQ(activitiesOf(other).size(), 10);
    EXPECT_EQ(other->title(), SportActivityTools::localizedNameForSportKind(0));
    EXPECT_EQ(other->valueForKey("date").value<platform::Date>(), CyclingCreated);
    EXPECT_DOUBLE_EQ(other->valueForKey("defaultSpeed").toDouble(), 3.030303);
    for (const auto &activity : activitiesOf(other))
        EXPECT_EQ(activity->historyPeriods().size(), 1);

    // The first entry: text and picture in one public annotation, its values as they were.
    const auto first = runs[0];
    // The old entry had no title of its own; "Lakeside" was set as its route name.
    EXPECT_EQ(first->title(), "Lakeside");
    EXPECT_TRUE(first->valueForKey("flagged").toBool());
    EXPECT_EQ(first->calculatedCalories().toDouble(), 612.0);
    EXPECT_EQ(first->valueForKey("workoutType").toString(), "7");
    // The old entry kept blog text, comment and picture in three separate fields. They end up in
    // one annotation, with the blog text first and a line break before the comment.
    ASSERT_EQ(first->sortedAnnotations().size(), 1);
    EXPECT_EQ(first->comment(), "blog\ncomment");
    EXPECT_TRUE(first->annotationsArePublic());
    EXPECT_EQ(first->image().size(), QSize(40, 30));
    // With just one of the two texts present, no line break is added.
    EXPECT_EQ(runs[1]->comment(), "only a comment");
    // Equipment and stored route are shared by title and identifier.
    EXPECT_EQ(first->equipmentTitle(), "Shoes");
    EXPECT_EQ(first->valueForKey("equipment"), runs[1]->valueForKey("equipment"));
    EXPECT_EQ(sqlite(storePath(), "SELECT count(*) FROM ASEquipment"), "1");
    // Entry 1 came with the identifier alone, so an equal value here means the route was found by
    // "route-1".
    EXPECT_EQ(first->valueForKey("storedRoute"), runs[1]->valueForKey("storedRoute"));
    EXPECT_EQ(first->routeName(), "Lakeside");
    // Derived values come from the copied ones.
    EXPECT_NEAR(runs[5]->avgSpeed().toDouble(), 10000.0 / 3600, 1e-9);
    EXPECT_GT(runs[5]->valueForKey("fitness").toDouble(), 0);
    // The recorded workout came along and gave its bounds; one that did not decode is left out.
    ASSERT_TRUE(runs[1]->workout());
    EXPECT_TRUE(runs[1]->hasCoordinates());
    EXPECT_FALSE(runs[2]->workout());
    EXPECT_FALSE(runs[2]->distance().isValid());
    EXPECT_FALSE(runs[2]->valueForKey("temperature").isValid());

    // A second run finds nothing to do and adds nothing.
    migration().migrate();
    // Still 40 after the second run; a repeated import would have raised the first number.
    EXPECT_EQ(sqlite(storePath(), "SELECT count(*), count(DISTINCT identifier) FROM ASWorkoutSummary "
                                  "WHERE belongsToSportDiary IS NOT NULL"),
              "40|40");
}

TEST_F(ActivityStoreMigrationTest, RecordingsAreLetGoOfOnceTheyAreInTheFile)
{
    // 130 entries make one full batch of a hundred and a rest of 30, so the two can be told apart.
    writeRunLog(130, 0, true);
    // Reads the relationship directly. Going through workout() would load the very recording whose
    // state is being examined.
    const auto storedWorkoutOf = [](const std::shared_ptr<ASActivity> &activity) {
        return platform::objectFromVariant<platform::ManagedObject>(activity->primitiveValueForKey("storedWorkout"));
    };
    OutputCapture quiet;
    // The import saves after every hundred entries and lets go of what it saved.
    auto step = migration();
    // Calls this one step instead of migrate(), so that the bounds step has not touched the
    // recordings before they are counted.
    step.migrateFromRunLog();
    QList<std::shared_ptr<ASActivity>> activities = activitiesOf(store->diaryWithSportKind(3, store->activeAthlete()));
    ASSERT_EQ(activities.size(), 130);
    // The file holds all 130, so the last 30 were saved as well, although they do not fill a
    // batch.
    EXPECT_EQ(sqlite(storePath(), "SELECT count(*) FROM ASWorkoutSummary WHERE belongsToSportDiary IS NOT NULL"), "130");
    int released = 0;
    for (const auto &activity : activities)
        if (const auto stored = storedWorkoutOf(activity); stored && stored->isFault())
            ++released;
    // Of entries 0 to 99, entry 0 never had a recording and the bytes of entry 2 did not decode,
    // which leaves 98. Entries 100 to 129 are in the file but still loaded.
    EXPECT_EQ(released, 100 - 2) << "the first hundred, but for the two without a readable recording";

    // The bounds step reads every recording once and keeps none.
    step.migrateActivityGeoBounds();
    // Now the last 30 have been released too. isFault() is checked before the coordinates, so that
    // nothing the second check reads can influence the first.
    for (const auto &activity : activities) {
        if (const auto stored = storedWorkoutOf(activity)) {
            EXPECT_TRUE(stored->isFault());
            EXPECT_TRUE(activity->hasCoordinates());
        }
    }
    // Read again, a recording is decoded from the file.
    ASSERT_TRUE(activities.last()->workout());
    // northboundWorkout(5) was written for this entry, so five points show that the released
    // recording came back whole.
    EXPECT_EQ(activities.last()->workout()->count(), 5u);
}

TEST_F(ActivityStoreMigrationTest, WithoutTheRunLogsBackupItsEntriesStay)
{
    writeRunLog(3, 2);
    // "Archive" is taken by a file: no copy can go there.
    QFile blocker(folder.folder.filePath("Archive"));
    // An empty file under the folder's name is enough to keep a directory from being created
    // there.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    {
        OutputCapture quiet;
        EXPECT_THROW(migration().migrate(), platform::Exception);
    }
    // Entries leave the run log only after its backup exists, so all 3 + 2 are still there. The
    // version stays at 4 with them, and the next start tries again.
    EXPECT_EQ(runsInFile(folder.path()), 5);
    EXPECT_EQ(version(), 4);
    EXPECT_EQ(store->allActivities().size(), 5) << "imported and saved before the backup was tried";

    // Once the folder can be made, the next run finishes without adding an entry twice.
    ASSERT_TRUE(QFile::remove(folder.folder.filePath("Archive")));
    {
        OutputCapture quiet;
        migration().migrate();
    }
    EXPECT_EQ(version(), 8);
    EXPECT_EQ(runsInFile(folder.path()), 0);
    EXPECT_EQ(runsInFile(folder.folder.filePath("Archive/RunLog;4.xml")), 5);
    // The second run met the five entries saved by the first; 5 and not 10 shows that they were
    // recognised.
    EXPECT_EQ(sqlite(storePath(), "SELECT count(*), count(DISTINCT identifier) FROM ASWorkoutSummary "
                                  "WHERE belongsToSportDiary IS NOT NULL"),
              "5|5");
}

TEST_F(ActivityStoreMigrationTest, AStoreWithoutAKnownVersionWalksEveryStep)
{
    // The run log is not there: its step has nothing to move and makes no file.
    for (const long start : {0L, 3L}) {
        // Adds the start version to failure messages, since both passes run through the same
        // lines.
        SCOPED_TRACE(start);
        // Replacing the controller first releases the one from the previous pass before its file,
        // by then at version 8, is deleted.
        store = std::make_shared<ActivityStoreController>();
        removeStore();
        const auto athlete = store->activeAthlete();
        // An entry whose diary went astray, recorded on a bike, and one whose recording no
        // longer reads.
        auto foreign = store->addDiaryWithSportKind(3, athlete);
        auto astray = store->addActivityToDiary(foreign, platform::Date(workouttest::T0));
        auto bike = northboundWorkout(10);
        // The recording says sport 4 while its diary has kind 3. The kind of the diary it is filed
        // in later shows which of the two was followed.
        bike->setSportActivity(4);
        astray->setWorkout(bike);
        auto unreadable = store->addActivityToDiary(store->diaryWithSportKind(3, athlete), platform::Date(workouttest::T0 + 7200));
        unreadable->setWorkout(northboundWorkout(10));
        store->save();
        // An invalid QVariant clears the relationship. The diary and its entry stay in the file,
        // but no athlete leads to them any more.
        foreign->setValueForKey(QVariant(), "belongsToAthlete");
        store->save();
        platform::Error error;
        ASSERT_TRUE(MigrationUtilities::setModelVersion(start, store->persistentStoreURL(), &error));
        // Replaces the archive by a single zero byte: there is still a value, but not one that can
        // be decoded. changes() returns the number of rows hit, so "1" proves that this one
        // recording was damaged and no other.
        ASSERT_EQ(sqlite(storePath(), "UPDATE ASWorkoutSummary SET workout = X'00' WHERE workout IS NOT NULL AND "
                                      "belongsToActivity = (SELECT Z_PK FROM ASWorkoutSummary WHERE identifier = '"
                                      + unreadable->identifier() + "'); SELECT changes()"),
                  "1");
        // Both identifiers are copied out now, because the objects belong to the controller that
        // is about to be replaced.
        const QString unreadableIdentifier = unreadable->identifier();
        const QString astrayIdentifier = astray->identifier();

        // Read again from the file, as the next launch does.
        store = std::make_shared<ActivityStoreController>();
        // The callback belongs to the controller object, so the new one needs it again.
        store->commitEditing = [] { return true; };
        EXPECT_EQ(version(), start);
        EXPECT_TRUE(ActivityStoreMigration::requiresMigration(stores()));
        EXPECT_FALSE(ActivityStoreMigration::requiresInitialisation(stores()));
        {
            OutputCapture quiet;
            migration().migrate();
        }
        EXPECT_EQ(version(), 8);
        EXPECT_FALSE(QFileInfo::exists(folder.path()));
        EXPECT_TRUE(QFileInfo::exists(storeArchive() + QStringLiteral("/ActivityStore;%1.sqlite").arg(start)));

        const auto filed = store->activityWithIdentifier(astrayIdentifier);
        ASSERT_TRUE(filed);
        ASSERT_TRUE(filed->belongsToSportDiary());
        // Kind 4 comes from the recording, not from the lost diary of kind 3.
        EXPECT_EQ(filed->belongsToSportDiary()->kind(), 4u);
        EXPECT_TRUE(filed->hasCoordinates());
        // The recording that does not read stays with its entry; the entry has no bounds.
        const auto kept = store->activityWithIdentifier(unreadableIdentifier);
        ASSERT_TRUE(kept);
        // Checks that the link to the stored workout exists without trying to decode it.
        EXPECT_TRUE(kept->valueForKey("storedWorkout").isValid());
        EXPECT_FALSE(kept->hasCoordinates());
    }
}

TEST_F(ActivityStoreMigrationTest, ANewStoreIsOnlyInitialised)
{
    EXPECT_EQ(version(), 5);
    EXPECT_TRUE(ActivityStoreMigration::requiresInitialisation(stores()));
    EXPECT_FALSE(migration().migrationIsTimeConsuming());
    // The questions asked so far must not have created the file; that is left to migrate().
    EXPECT_FALSE(QFileInfo::exists(storePath()));
    migration().migrate();
    EXPECT_EQ(version(), 8);
    EXPECT_EQ(sqlite(storePath(), "SELECT count(*) FROM ASAthlete"), "1");
    EXPECT_FALSE(QFileInfo::exists(folder.path())) << "no run log is made";
}

} // namespace ActivityStoreMigrationTests
