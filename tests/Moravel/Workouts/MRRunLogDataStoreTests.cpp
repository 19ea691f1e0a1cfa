/*
 * Checks how a run log file is created, upgraded, repaired, saved and refused. Most older files
 * are made by writeStore(), which works beside the tested class; open() then gives a store on the
 * same folder, and managedObjectContext() does the actual opening. Upgrades and repairs happen in
 * the context, and saveManagedObjectContext() brings them to the file, so the tests compare memory
 * and file before and after a save. The file is counted with xmllint, independently of the store
 * code that wrote it.
 */
#include "RunLogTestSupport.h"

#include "MRRoute.h"

#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Store/XMLStore.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>

#include <functional>

using namespace runlogtest;

namespace {

// A store whose conversation with the user is recorded: errors shown, the answer to the
// question after a failed save at quit.
class RecordingRunLog : public MRRunLogDataStore
{
public:
    using MRRunLogDataStore::MRRunLogDataStore;

    // Grows by one for each error shown, so tests use its size to count failed attempts.
    QList<platform::Error> presented;
    // The answer presentError() gives. When it is true, the question about quitting is not
    // reached.
    bool recovers = false;
    int quitQuestions = 0;
    bool quitAnyway = false;

protected:
    bool presentError(const platform::Error &error) override
    {
        presented.append(error);
        return recovers;
    }
    bool commitEditing() override { return true; }
    bool runQuitAnywayAlert() override
    {
        ++quitQuestions;
        return quitAnyway;
    }
};

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// What xmllint counts in the file.
int xmllintCount(const QString &path, const QString &xpath)
{
    // Needs the xmllint program on the search path. A failed start, a timeout or a bad exit gives
    // -1, which cannot be mistaken for a true count of 0.
    QProcess xmllint;
    xmllint.start(QStringLiteral("xmllint"), {QStringLiteral("--xpath"), QStringLiteral("count(%1)").arg(xpath), path});
    if (!xmllint.waitForFinished(10000) || xmllint.exitCode() != 0)
        return -1;
    return xmllint.readAllStandardOutput().trimmed().toInt();
}

int countOf(const QString &path, const QString &entity)
{
    // The entity goes into the XPath between single quotes, so the name must not contain one.
    return xmllintCount(path, QStringLiteral("//object[@entity='%1']").arg(entity));
}

// A file whose metadata holds no such key gives an empty string.
QString modelVersionOfFile(const QString &path)
{
    return platform::XMLStore::metadataForFile(path, nullptr).value(MRRunLogDataStore::ModelVersionKey).toString();
}

// Writes a store file in one of the older layouts: the rows `fill` makes, and "ModelVersion"
// only when given.
void writeStore(const QString &path, const std::function<void(platform::ManagedObjectContext &)> &fill,
                const QString &modelVersion = {})
{
    // Used for its object model alone. Its own context is never asked for, so no upgrade runs on
    // the file being prepared.
    MRRunLogDataStore reader(QUrl::fromLocalFile(path));
    auto coordinator = platform::PersistentStoreCoordinator::create(reader.managedObjectModel());
    platform::Error error;
    auto store = coordinator->addPersistentStoreWithType(platform::PersistentStore::XMLStoreType, {},
                                                         QUrl::fromLocalFile(path), {}, &error);
    // An ASSERT here leaves this function but not the test that called it; the test goes on with
    // whatever file there is.
    ASSERT_TRUE(store) << error.localizedDescription().toStdString();
    auto context = platform::ManagedObjectContext::create();
    context->setPersistentStoreCoordinator(coordinator);
    fill(*context);
    if (!modelVersion.isEmpty()) {
        // Changes a copy of the present metadata, so that the other entries are kept.
        QVariantMap metadata = coordinator->metadataForPersistentStore(store);
        metadata.insert(MRRunLogDataStore::ModelVersionKey, modelVersion);
        // Has to come before the save, so that the file written there carries the version.
        coordinator->setMetadata(metadata, store);
    }
    ASSERT_TRUE(context->save(&error)) << error.localizedDescription().toStdString();
}

// The date is in seconds since 2001. Without an activity the link is left unset, which is how the
// oldest layout is imitated.
platform::ManagedObjectPtr insertRun(platform::ManagedObjectContext &context, double date,
                                     const QVariant &activity = QVariant())
{
    auto run = context.insertNewObjectForEntityForName(QStringLiteral("Run"));
    run->setValueForKey(QVariant::fromValue(platform::Date(date)), QStringLiteral("date"));
    if (activity.isValid())
        run->setValueForKey(activity, QStringLiteral("belongsToSportActivity"));
    return run;
}

platform::ManagedObjectPtr insertActivity(platform::ManagedObjectContext &context, const QString &name)
{
    auto activity = context.insertNewObjectForEntityForName(QStringLiteral("SportActivity"));
    activity->setValueForKey(name, QStringLiteral("name"));
    return activity;
}

class MRRunLogDataStoreTest : public ::testing::Test
{
protected:
    // The application's texts, as the program has them.
    void SetUp() override
    {
        // Remembered before it is replaced. The main bundle is shared by the whole process, and
        // TearDown() gives the name back to the tests that follow.
        _previousMain = platform::Bundle::main().name();
        platform::Bundle::setMainBundleName(QStringLiteral("Moravel"));
    }
    void TearDown() override { platform::Bundle::setMainBundleName(_previousMain); }

    // Each call makes a new store object with empty records on the same folder. No file is read or
    // created yet.
    std::shared_ptr<RecordingRunLog> open() { return std::make_shared<RecordingRunLog>(folder.url()); }
    // Backups are numbered by the layout of the file they preserve: version 1 becomes
    // Archive/RunLog;1.xml.
    QString archivePath(int version) const
    {
        return QDir(folder.folder.path()).filePath(QStringLiteral("Archive/RunLog;%1.xml").arg(version));
    }

    RunLogFolder folder;
    QString _previousMain;
};

TEST_F(MRRunLogDataStoreTest, theFirstUseCreatesAStoreWithOneSportActivity)
{
    auto store = open();
    ASSERT_FALSE(QFile::exists(folder.path()));
    const auto context = store->managedObjectContext();
    ASSERT_TRUE(context);
    EXPECT_EQ(store->managedObjectContext(), context) << "opened once";

    // Nothing was saved by the test, so creating the store already wrote the activity and the
    // version to the file.
    EXPECT_EQ(countOf(folder.path(), QStringLiteral("SportActivity")), 1);
    EXPECT_EQ(modelVersionOfFile(folder.path()), QStringLiteral("3"));
    EXPECT_FALSE(QFile::exists(QDir(folder.folder.path()).filePath(QStringLiteral("Archive")))) << "nothing to back up";
    const auto activities = store->allSportActivities();
    ASSERT_EQ(activities.size(), 1);
    EXPECT_EQ(activities[0]->valueForKey(QStringLiteral("name")).toString(), MRRunLogDataStore::defaultSportActivityName());
    EXPECT_FALSE(MRRunLogDataStore::defaultSportActivityName().isEmpty());
    // The text compared with is the lookup key, spelled as the program has it. Getting it back
    // would mean that no translation was found.
    EXPECT_NE(MRRunLogDataStore::defaultSportActivityName(), QStringLiteral("defaultSportAcitivityName")) << "localised";
    EXPECT_TRUE(activities[0]->valueForKey(QStringLiteral("creationDate")).isValid());
    EXPECT_TRUE(store->presented.isEmpty());

    // The training plan asks for its plans through the model's template.
    const auto plans = store->managedObjectModel()->fetchRequestTemplateForName(QStringLiteral("allWorkoutPlans"));
    ASSERT_TRUE(plans.has_value());
    EXPECT_EQ(plans->entityName, QStringLiteral("WorkoutPlan"));
    auto plan = context->insertNewObjectForEntityForName(QStringLiteral("WorkoutPlan"));
    auto unit = context->insertNewObjectForEntityForName(QStringLiteral("WorkoutPlanUnit"));
    unit->setValueForKey(platform::toVariant(plan), QStringLiteral("workoutPlan"));
    EXPECT_TRUE(store->saveManagedObjectContext());
    EXPECT_EQ(context->fetchObjects(*plans).size(), 1);
    EXPECT_EQ(countOf(folder.path(), QStringLiteral("WorkoutPlanUnit")), 1);
}

TEST_F(MRRunLogDataStoreTest, aStoreOfRunsOnlyGainsASportActivityAndIsBackedUp)
{
    writeStore(folder.path(), [](platform::ManagedObjectContext &context) {
        // Five runs a day apart, with neither an activity nor a model version in the file.
        for (int i = 0; i < 5; ++i)
            insertRun(context, workouttest::T0 + 86400 * i);
    });
    // Read before the store is opened, as opening rewrites the file.
    const QByteArray original = fileBytes(folder.path());

    auto store = open();
    ASSERT_TRUE(store->managedObjectContext());
    // The file states no version and holds no sport activity, and it is archived as version 1.
    EXPECT_EQ(fileBytes(archivePath(1)), original) << "the backup is the file as it was";
    const auto primary = store->primarySportActivity();
    ASSERT_TRUE(primary);
    EXPECT_EQ(store->allSportActivities().size(), 1);
    EXPECT_EQ(primary->objectsForKey(QStringLiteral("diaryEntries")).size(), 5);
    // The context is at version 3 while the file still says 1. The later steps stay in memory
    // until the save below.
    EXPECT_EQ(store->versionOfPersistentStoreInContext(store->managedObjectContext()), 3);
    EXPECT_EQ(modelVersionOfFile(folder.path()), QStringLiteral("1")) << "saved once, in the first step";
    // The activity is in the file before any save by the test; it was written by that first step.
    EXPECT_EQ(countOf(folder.path(), QStringLiteral("SportActivity")), 1);

    ASSERT_TRUE(store->saveManagedObjectContext());
    EXPECT_EQ(modelVersionOfFile(folder.path()), QStringLiteral("3"));
    EXPECT_EQ(countOf(folder.path(), QStringLiteral("Run")), 5);
    EXPECT_EQ(xmllintCount(folder.path(), QStringLiteral("//object[@entity='Run']/relationship[@name='belongsToSportActivity']")), 5);
    EXPECT_EQ(countOf(folder.path(), QStringLiteral("WorkoutStore")), 0) << "no routes, no workouts";

    const auto entries = store->entriesForSportActivity(primary);
    ASSERT_EQ(entries.size(), 5);
    // A strict comparison: entries come oldest first, and the five dates are all different.
    for (qsizetype i = 1; i < entries.size(); ++i)
        EXPECT_LT(entries[i - 1]->valueForKey(QStringLiteral("date")).value<platform::Date>(),
                  entries[i]->valueForKey(QStringLiteral("date")).value<platform::Date>());
}

TEST_F(MRRunLogDataStoreTest, routesOfTheSecondLayoutBecomeStoredWorkouts)
{
    // Points 100 m apart; times as the recording left them.
    const double entryDate = workouttest::T0 - 3600;
    struct Case
    {
        const char *name;
        QList<double> times; // seconds after T0, or 0 for none
        QVariant pace;
        double start;   // expected start, seconds since 2001
        double speed;   // expected metres per second between computed times; 0: times kept
    };
    // Untimed routes start at the entry's date and run at the entry's pace, or at 3 metres per
    // second without one: 100 m take 40 s at 2.5. In the last case one missing time makes all be
    // computed anew from the first, as the recorded 30 s steps would give about 3.33 and not 3.
    const QList<Case> cases{
        {"timed", {0 + 1, 31, 61, 91}, QVariant(), workouttest::T0 + 1, 0},
        {"untimed, no pace", {}, QVariant(), entryDate, 3.0},
        {"untimed, with pace", {}, 2.5, entryDate, 2.5},
        {"last untimed", {0 + 1, 31, 61, -1}, QVariant(), workouttest::T0 + 1, 3.0},
    };
    writeStore(folder.path(), [&](platform::ManagedObjectContext &context) {
        const auto activity = platform::toVariant(insertActivity(context, QStringLiteral("Running")));
        for (const Case &c : cases) {
            MRTrack::TrackPoints points = northbound(4);
            for (qsizetype i = 0; i < points.size(); ++i) {
                // A time that is absent from the list or not above 0 is stored as 0, so an empty
                // list and the -1 both mean untimed.
                const double t = i < c.times.size() && c.times[i] > 0 ? workouttest::T0 + c.times[i] : 0;
                points[i]->setTime(t);
            }
            auto run = insertRun(context, entryDate, activity);
            run->setValueForKey(trackArchive(points), QStringLiteral("track"));
            // The comment carries the name of the case, which is how the run is matched to its
            // expectations after the upgrade.
            run->setValueForKey(QString::fromLatin1(c.name), QStringLiteral("comment"));
            if (c.pace.isValid())
                run->setValueForKey(c.pace, QStringLiteral("pace"));
        }
        insertRun(context, entryDate, activity)->setValueForKey(QStringLiteral("no track"), QStringLiteral("comment"));
    });

    auto store = open();
    ASSERT_TRUE(store->managedObjectContext());
    // This file states no version either, but it has a sport activity and is archived as version
    // 2.
    EXPECT_TRUE(QFile::exists(archivePath(2)));
    ASSERT_TRUE(store->saveManagedObjectContext());
    // One stored workout for each case. The fifth run has no track and gets none.
    EXPECT_EQ(countOf(folder.path(), QStringLiteral("WorkoutStore")), cases.size());
    // The old attribute is gone from every run; the route now lives in the workout data.
    EXPECT_EQ(xmllintCount(folder.path(), QStringLiteral("//attribute[@name='track']")), 0);

    for (const auto &object : store->allRunEntries()) {
        const auto run = std::dynamic_pointer_cast<MRRun>(object);
        ASSERT_TRUE(run);
        const QString name = run->comment();
        const auto row = platform::objectFromVariant<platform::ManagedObject>(run->valueForKey(QStringLiteral("storedWorkout")));
        if (name == QLatin1String("no track")) {
            EXPECT_FALSE(row) << "left alone";
            continue;
        }
        // The result is used without a check for the end, which holds because each run is named
        // after a case and the one exception was skipped above.
        const Case &c = *std::find_if(cases.begin(), cases.end(), [&](const Case &k) { return name == QLatin1String(k.name); });
        ASSERT_TRUE(row) << c.name;
        EXPECT_EQ(row->valueForKey(QStringLiteral("date")).value<platform::Date>(), platform::Date(c.start)) << c.name;
        const auto workout = MRWorkout::decode(row->valueForKey(QStringLiteral("workoutData")).toByteArray());
        ASSERT_TRUE(workout) << c.name;
        const auto points = workout->workoutPoints();
        ASSERT_EQ(points.size(), 4) << c.name;
        EXPECT_DOUBLE_EQ(points.first()->time(), c.start) << c.name;
        if (c.speed == 0) {
            EXPECT_DOUBLE_EQ(points.last()->time(), workouttest::T0 + 91) << c.name << ": times kept";
        } else {
            for (qsizetype i = 1; i < points.size(); ++i) {
                const double metres = points[i]->distance() - points[i - 1]->distance();
                // The distance is computed from positions, so it is compared within a metre. The
                // speed below uses that same distance and can be held to a far closer limit.
                EXPECT_NEAR(metres, 100, 1) << c.name;
                EXPECT_NEAR(metres / (points[i]->time() - points[i - 1]->time()), c.speed, 1e-6) << c.name;
            }
        }
    }
}

TEST_F(MRRunLogDataStoreTest, openingRepairsKnownInconsistencies)
{
    const double date = workouttest::T0;
    writeStore(
        folder.path(),
        [&](platform::ManagedObjectContext &context) {
            auto activity = insertActivity(context, QStringLiteral("Trail"));
            // An identifier in the form of a date text with a fixed time zone. After opening, the
            // list of identifiers has to include the text dateDescription() makes of the date.
            insertRun(context, date, platform::toVariant(activity))
                ->setValueForKey(QStringLiteral("2001-01-01 01:36:02 +0100"), QStringLiteral("routeCUID"));
            // Linked one way only, as a damaged file has it.
            auto detached = context.insertNewObjectForEntityForName(QStringLiteral("Run"));
            // Setting the primitive value skips the upkeep of the opposite side, so the activity
            // does not list this run among its entries.
            detached->setPrimitiveValueForKey(platform::toVariant(activity), QStringLiteral("belongsToSportActivity"));
            // No route of this name is in the file, so opening marks the name as that of a deleted
            // route.
            detached->setValueForKey(QStringLiteral("Forest"), QStringLiteral("routeName"));
            detached->setValueForKey(QVariant::fromValue(platform::Date(date)), QStringLiteral("date"));

            auto plan = context.insertNewObjectForEntityForName(QStringLiteral("WorkoutPlanUnit"));
            auto week = context.insertNewObjectForEntityForName(QStringLiteral("Week"));
            // Three week units follow: one with both links, one without a week and one without a
            // plan unit. Just the complete one survives the opening.
            auto whole = context.insertNewObjectForEntityForName(QStringLiteral("WeekUnit"));
            whole->setValueForKey(platform::toVariant(plan), QStringLiteral("planUnit"));
            whole->setValueForKey(platform::toVariant(week), QStringLiteral("week"));
            context.insertNewObjectForEntityForName(QStringLiteral("WeekUnit"))
                ->setValueForKey(platform::toVariant(plan), QStringLiteral("planUnit"));
            context.insertNewObjectForEntityForName(QStringLiteral("WeekUnit"))
                ->setValueForKey(platform::toVariant(week), QStringLiteral("week"));
        },
        QStringLiteral("3"));
    // Written as version 3, so any difference after opening would come from the repairs and not
    // from an upgrade.
    const QByteArray original = fileBytes(folder.path());

    auto store = open();
    const auto context = store->managedObjectContext();
    ASSERT_TRUE(context);
    EXPECT_FALSE(QFile::exists(archivePath(3))) << "a current store is not backed up";
    EXPECT_EQ(fileBytes(folder.path()), original) << "repairs are not saved by opening";

    const auto activity = store->primarySportActivity();
    ASSERT_TRUE(activity);
    // One run was linked properly and one from its own side only; both are now found through the
    // activity.
    EXPECT_EQ(activity->objectsForKey(QStringLiteral("diaryEntries")).size(), 2) << "relinked";
    QStringList names, identifiers;
    for (const auto &run : store->allRunEntries()) {
        names.append(run->valueForKey(QStringLiteral("routeName")).toString());
        identifiers.append(run->valueForKey(QStringLiteral("routeCUID")).toString());
    }
    EXPECT_TRUE(names.contains(QStringLiteral("#DELETED? Forest"))) << names.join(u'|').toStdString();
    EXPECT_TRUE(identifiers.contains(MRRun::dateDescription(QVariant::fromValue(platform::Date(date)))));
    EXPECT_EQ(context->fetchObjects(platform::FetchRequest(QStringLiteral("WeekUnit"))).size(), 1);

    ASSERT_TRUE(store->saveManagedObjectContext());
    // The save also carries the removals to the file, which held three units until now.
    EXPECT_EQ(countOf(folder.path(), QStringLiteral("WeekUnit")), 1);
}

TEST_F(MRRunLogDataStoreTest, storesThatCannotBeUsedStayAsTheyAre)
{
    // Newer than this program.
    writeStore(folder.path(), [](platform::ManagedObjectContext &context) { insertRun(context, workouttest::T0); },
               QStringLiteral("4"));
    const QByteArray newer = fileBytes(folder.path());
    auto store = open();
    try {
        // A newer file raises an exception, whereas a damaged one gives a null context and a
        // presented error.
        store->managedObjectContext();
        ADD_FAILURE() << "a newer store is refused";
    } catch (const platform::InternalInconsistencyException &exception) {
        EXPECT_EQ(exception.reason(),
                  QStringLiteral("MRRunLogDataStore versionOfPersistentStore: 4 higher than versionOfManagedObjectModel: 3"));
    }
    // Quitting would open the store and save it. The refusal must not keep the program from
    // ending, nor touch the file.
    EXPECT_EQ(store->applicationShouldTerminate(), MRRunLogDataStore::TerminateReply::TerminateNow)
        << "the user may still quit";
    EXPECT_EQ(fileBytes(folder.path()), newer);
    EXPECT_EQ(countOf(folder.path(), QStringLiteral("Run")), 1);
    EXPECT_FALSE(QFile::exists(archivePath(4)));

    // Damaged.
    const QByteArray damaged("<store type=\"XML\"><object entity=\"Run\"");
    {
        // The inner block closes the file, so that the damaged text is on disk before the store
        // reads it.
        QFile file(folder.path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(damaged);
    }
    store = open();
    EXPECT_EQ(store->managedObjectContext(), nullptr);
    EXPECT_EQ(store->presented.size(), 1);
    // A failed opening is not remembered. The next call reads the file again and shows the error a
    // second time.
    EXPECT_EQ(store->managedObjectContext(), nullptr) << "tried again";
    EXPECT_EQ(store->presented.size(), 2);
    // The fetching methods need a context and raise an exception without one, instead of returning
    // an empty list that looks like an empty log.
    EXPECT_THROW(store->allRunEntries(), platform::InternalInconsistencyException);
    EXPECT_EQ(fileBytes(folder.path()), damaged);

    // An old store whose backup cannot be made is not upgraded.
    writeStore(folder.path() + QStringLiteral(".new"),
               [](platform::ManagedObjectContext &context) { insertRun(context, workouttest::T0); });
    // The old store was written under another name because the damaged file held this one. Removal
    // comes first, as QFile::rename() does not replace an existing file.
    QFile::remove(folder.path());
    QFile::rename(folder.path() + QStringLiteral(".new"), folder.path());
    const QByteArray old = fileBytes(folder.path());
    {
        // A plain file called Archive stands where the backup folder would go, so the folder
        // cannot be made.
        QFile blocker(QDir(folder.folder.path()).filePath(QStringLiteral("Archive")));
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    store = open();
    EXPECT_EQ(store->managedObjectContext(), nullptr);
    EXPECT_EQ(store->presented.size(), 1);
    // Without a backup the upgrade does not start, and the old file keeps its exact bytes.
    EXPECT_EQ(fileBytes(folder.path()), old);
}

TEST_F(MRRunLogDataStoreTest, quittingSavesAndAsksOnlyAfterAFailedSave)
{
    using TerminateReply = MRRunLogDataStore::TerminateReply;
    auto store = open();
    EXPECT_EQ(store->applicationShouldTerminate(), TerminateReply::TerminateNow);
    EXPECT_TRUE(QFile::exists(folder.path())) << "quitting opens, even creates, the store";
    EXPECT_EQ(store->quitQuestions, 0);

    insertRun(*store->managedObjectContext(), workouttest::T0, platform::toVariant(store->primarySportActivity()));
    EXPECT_EQ(store->applicationShouldTerminate(), TerminateReply::TerminateNow);
    // The run was inserted but never saved by the test, so it was quitting that wrote it.
    EXPECT_EQ(countOf(folder.path(), QStringLiteral("Run")), 1);

    // The file cannot be written any more: a folder stands in its place.
    ASSERT_TRUE(QFile::remove(folder.path()));
    ASSERT_TRUE(QDir().mkdir(folder.path()));
    // Leaves a change to save, so that each attempt to quit below runs into the folder.
    insertRun(*store->managedObjectContext(), workouttest::T0 + 60);
    struct Case
    {
        bool recovers, quitAnyway;
        TerminateReply reply;
        int questions;
    };
    // With recovers true, quitting is cancelled without a question, even though quitAnyway is
    // true. With it false the question is asked once and its answer decides.
    for (const Case &c : {Case{true, true, TerminateReply::TerminateCancel, 0},
                          Case{false, false, TerminateReply::TerminateCancel, 1},
                          Case{false, true, TerminateReply::TerminateNow, 1}}) {
        // The same store serves all three rounds, so the records are reset. The unsaved run stays
        // in the context, and each round fails afresh.
        store->presented.clear();
        store->quitQuestions = 0;
        store->recovers = c.recovers;
        store->quitAnyway = c.quitAnyway;
        EXPECT_EQ(store->applicationShouldTerminate(), c.reply);
        EXPECT_EQ(store->presented.size(), 1);
        EXPECT_EQ(store->quitQuestions, c.questions);
    }
}

TEST_F(MRRunLogDataStoreTest, thePrimarySportActivityHasTheMostEntries)
{
    writeStore(
        folder.path(),
        [](platform::ManagedObjectContext &context) {
            auto first = platform::toVariant(insertActivity(context, QStringLiteral("First")));
            auto second = platform::toVariant(insertActivity(context, QStringLiteral("Second")));
            insertActivity(context, QStringLiteral("Empty"));
            // Two runs for each of the first two activities make a tie. The later run goes in
            // first, so the date order checked below cannot come from the order of insertion.
            insertRun(context, workouttest::T0 + 10, first);
            insertRun(context, workouttest::T0, first);
            insertRun(context, workouttest::T0 + 5, second);
            insertRun(context, workouttest::T0 + 7, second);
        },
        QStringLiteral("3"));
    auto store = open();
    ASSERT_TRUE(store->managedObjectContext());
    const auto primary = store->primarySportActivity();
    ASSERT_TRUE(primary);
    EXPECT_EQ(primary->valueForKey(QStringLiteral("name")).toString(), QStringLiteral("First")) << "the first among equals";
    const auto entries = store->entriesForSportActivity(primary);
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries[0]->valueForKey(QStringLiteral("date")).value<platform::Date>(), platform::Date(workouttest::T0));
    for (const auto &activity : store->allSportActivities()) {
        if (activity->valueForKey(QStringLiteral("name")).toString() == QLatin1String("Empty")) {
            EXPECT_TRUE(store->entriesForSportActivity(activity).isEmpty());
        }
    }
    // A null activity is accepted and has no entries, just as an activity without runs.
    EXPECT_TRUE(store->entriesForSportActivity(nullptr).isEmpty());
}

} // namespace
