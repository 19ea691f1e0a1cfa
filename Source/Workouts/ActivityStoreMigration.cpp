/*
 * Brings an activity store up to the current data version, one version per pass. migrate() backs
 * the store up, then repeats: storeVersion() tells where the data stands, the step for that
 * version runs, and didMigrateStoreWithVersion() saves and stamps the next number. Step 4 imports
 * the old run log and then empties it, step 5 makes the athlete, step 6 fills in geographic bounds
 * and step 7 moves entries into the athlete's diaries. Progress lives in the files and not in
 * memory, so an interrupted run resumes from what was saved and stamped.
 */
#include "ActivityStoreMigration.h"

#include "ASActivity.h"
#include "ASAnnotation.h"
#include "ASAthlete.h"
#include "ASEquipment.h"
#include "ASSportDiary.h"
#include "ActivityStoreChecks.h"
#include "ActivityStoreController.h"
#include "HVTraceLog.h"
#include "MRRun.h"
#include "MRRunLogDataStore.h"
#include "MRWorkout.h"
#include "MigrationUtilities.h"
#include "SportActivityTools.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/Null.h"
#include "Platform/Store/ManagedObjectContext.h"
#include "Platform/Store/ManagedObjectID.h"

#include <QFileInfo>
#include <QHash>

#include <cmath>
#include <optional>

// The running diary's kind is the sport catalogue's number for running.
static_assert(ActivityStoreMigration::SportActivityTypeRunning == SportActivityTools::SportKindRunning);

// The controller stamps new stores with its constant while requiresMigration() compares with this
// one. Were this one higher, a store just created would already count as out of date.
static_assert(ActivityStoreMigration::ActivityStoreVersionCurrent == ActivityStoreController::ActivityStoreVersionCurrent);

namespace {

// Each number names the state a store is in before its step, and the step leaves it one higher: 4
// goes to 5, then 6, 7 and 8. Version 4 is also answered for a run log that still has entries,
// whatever the activity store's own stamp says.
constexpr long RunLogVersion = 4;
constexpr long NewStoreVersion = 5;
constexpr long GeoBoundsVersion = 6;
constexpr long OrphanedEntriesVersion = 7;

// An old value below this counts as none.
constexpr double RunValueTolerance = 0.00001;

bool isNoRunValue(const QVariant &value)
{
    return platform::isNilOrNull(value) || std::fabs(value.toDouble()) < RunValueTolerance;
}

// A missing value reads as 0, so the "greater than 0" checks of the import treat it as absent.
double runNumber(const QVariant &value)
{
    return platform::isNilOrNull(value) ? 0.0 : value.toDouble();
}

// Null and missing text both become an empty string, which lets the import test with isEmpty()
// alone.
QString runText(const QVariant &value)
{
    return platform::isNilOrNull(value) ? QString() : value.toString();
}

// The old entry's value, or none when it is (nearly) zero.
QVariant runValueOrNothing(const QVariant &value)
{
    return isNoRunValue(value) ? QVariant() : value;
}

// Serves as the identifier of imported diaries and of runs that are not MRRun, and as the key for
// comparing diaries in step 7. It is empty for a null object or one without an ID.
QString uriOfObject(const platform::ManagedObjectPtr &object)
{
    return object && object->objectID() ? object->objectID()->URIRepresentation().toString() : QString();
}

// Entries imported between two saves: a run log of years holds thousands of recordings, which
// must not all stay decoded in memory at once.
constexpr int EntriesPerSave = 100;

// Lets go of the entry's decoded recording once it is in the file; the next read decodes it
// again.
void releaseStoredWorkout(const std::shared_ptr<ASActivity> &activity)
{
    // The primitive value is read so that looking for the recording does not go through the
    // activity's own accessor.
    const auto stored = activity ? platform::objectFromVariant<platform::ManagedObject>(
                                       activity->primitiveValueForKey(QStringLiteral("storedWorkout")))
                                 : nullptr;
    // Refreshing without merging throws away unsaved changes, so a recording that is new or
    // changed is left alone. Callers that have just set one must save first, or nothing is
    // released.
    if (stored && !stored->isFault() && !stored->isInserted() && !stored->hasChanges())
        stored->managedObjectContext()->refreshObject(stored, false);
}

} // namespace

std::shared_ptr<ActivityStoreController> ActivityStoreMigration::Stores::activityStoreController() const
{
    // An unset member falls back to the shared instance, so default Stores work on the program's
    // own stores.
    return activityStore ? activityStore : ActivityStoreController::sharedStoreController();
}

std::shared_ptr<MRRunLogDataStore> ActivityStoreMigration::Stores::runLogDataStore() const
{
    return runLog ? runLog : MRRunLogDataStore::sharedInstance();
}

ActivityStoreMigration::ActivityStoreMigration(Stores stores)
    : _stores(std::move(stores))
{
}

// ---- Versions ----

long ActivityStoreMigration::storeVersion(const Stores &stores)
{
    // The run log is looked at first and outranks the activity store: as long as it has entries
    // the answer is 4, even if the other store carries a later stamp. Step 4 therefore has to
    // empty the run log before the version can move on.
    const auto runLog = stores.runLogDataStore();
    // Asking for the entries opens the run log with its own upgrades and repairs.
    if (runLog && QFileInfo::exists(runLog->persistentStoreURL().toLocalFile()) && runLog->managedObjectContext()
        && !runLog->allRunEntries().isEmpty())
        return RunLogVersion;
    const auto store = stores.activityStoreController();
    const QUrl url = store->persistentStoreURL();
    // Tested before the athlete is asked for, since that would open the store and create the file
    // merely to learn its version.
    if (!QFileInfo::exists(url.toLocalFile()))
        return NewStoreVersion;
    if (!store->activeAthlete())
        return NewStoreVersion;
    platform::Error error;
    const long version = MigrationUtilities::modelVersionForPersistentStoreWithURL(url, &error);
    // A version that cannot be read counts as 0, which is below the current one, so
    // requiresMigration() answers true.
    return error.isNull() ? version : 0;
}

bool ActivityStoreMigration::requiresMigration(const Stores &stores)
{
    return storeVersion(stores) < ActivityStoreVersionCurrent;
}

bool ActivityStoreMigration::requiresInitialisation(const Stores &stores)
{
    // True for a missing file, for a store without an athlete and for one stamped 5.
    return storeVersion(stores) == NewStoreVersion;
}

bool ActivityStoreMigration::migrationIsTimeConsuming() const
{
    // Steps 4 and 6 are the ones that go through the recordings of all entries. The answer
    // concerns the step the store stands at now, not those that follow it.
    const long version = storeVersion(_stores);
    return version == RunLogVersion || version == GeoBoundsVersion;
}

void ActivityStoreMigration::setStoreVersion(long version)
{
    const auto store = _stores.activityStoreController();
    const QUrl url = store->persistentStoreURL();
    if (!ASStoreExpect(!url.isEmpty(), "url != nil") || !ASStoreExpect(QFileInfo::exists(url.toLocalFile()),
                                                                        "[[NSFileManager defaultManager] fileExistsAtPath:[url path]]"))
        return;
    platform::Error error;
    if (!MigrationUtilities::setModelVersion(version, url, &error))
        HVTrace(error.description());
    platform::Error readError;
    // The number is read back from the file instead of relying on the write's result. A mismatch
    // is traced and does not throw; migrate() then meets the same version on its next pass and
    // stops there.
    const long written = MigrationUtilities::modelVersionForPersistentStoreWithURL(url, &readError);
    if (written != version) {
        HVTrace(QString::asprintf("%s: %d", "version", int(version)));
        HVTrace(QString::asprintf("%s: %d", "written", int(written)));
        ASStoreExpect(written == version, "writtenVersion == version");
    }
}

// ---- Running the steps ----

void ActivityStoreMigration::backupActivityStore()
{
    const QUrl url = _stores.activityStoreController()->persistentStoreURL();
    // A store that does not exist yet has nothing to lose, so a first start goes on without a
    // backup.
    if (!QFileInfo::exists(url.toLocalFile()))
        return;
    // Throwing here leaves migrate() before its first step, so a store without a backup is not
    // changed.
    if (!MigrationUtilities::backupStoreAtURL(url))
        throw platform::Exception(
            QStringLiteral("ActivityStoreMigrationException"),
            QStringLiteral("The activity store \"%1\" could not be backed up into the folder \"%2\" beside it; it was "
                           "not migrated and stays as it was.")
                .arg(url.toLocalFile(), MigrationUtilities::ArchiveFolderName));
}

void ActivityStoreMigration::migrate()
{
    const auto store = _stores.activityStoreController();
    // A run log with entries takes four passes, for 4, 5, 6 and 7, and leaves the loop once the
    // stamp reads 8. The version is read from the files again on each pass, so a stamp that was
    // not written shows up at once.
    if (requiresMigration(_stores)) {
        backupActivityStore();
        // Each pass moves the version on by one; the first has nothing to compare with, so a
        // store at any version below the current one can start.
        std::optional<long> previous;
        while (true) {
            const long version = storeVersion(_stores);
            willMigrateStoreWithVersion(version);
            switch (version) {
            case RunLogVersion:
                migrateFromRunLog();
                break;
            case NewStoreVersion:
                // Asking is the whole step: the athlete and a first running diary are made when
                // there is none, and the save in didMigrateStoreWithVersion() writes them.
                store->activeAthlete();
                break;
            case GeoBoundsVersion:
                migrateActivityGeoBounds();
                break;
            case OrphanedEntriesVersion:
                migrateOrphanedDiaryEntries();
                break;
            // A version without a step of its own, such as 0 or 3, changes no data and just has
            // its number raised.
            default:
                break;
            }
            // Stops an endless loop when the version does not move. If stamping 7 fails after step
            // 6, the next pass finds 6 again, repeats the step and ends here, without stamping and
            // without the final save.
            if (previous && !ASStoreExpect(version != *previous, "version != previousVersion"))
                return;
            didMigrateStoreWithVersion(version);
            if (!requiresMigration(_stores))
                break;
            previous = version;
        }
    }
    // Reached without a migration too, so edits still pending in the store are saved in that case
    // as well.
    store->save();
}

void ActivityStoreMigration::willMigrateStoreWithVersion(long version)
{
    // A check only: its result is not used, and the step runs either way.
    ASStoreExpect(version < ActivityStoreVersionCurrent, "version < ActivityStoreVersionCurrent");
}

void ActivityStoreMigration::didMigrateStoreWithVersion(long version)
{
    if (!ASStoreExpect(version < ActivityStoreVersionCurrent, "version < ActivityStoreVersionCurrent"))
        return;
    // Comes after the import's closing save. A save that fails throws out of migrate(), so the old
    // entries are not deleted while their copies are still unsaved.
    if (version == RunLogVersion)
        finishRunLogStep();
    // What the step changed is in the file before the version that says it is done, so that an
    // interrupted run repeats the step rather than skipping it.
    _stores.activityStoreController()->save();
    setStoreVersion(version + 1);
}

// ---- Step 4: the run log ----

bool ActivityStoreMigration::runLogIsReadable() const
{
    const auto runLog = _stores.runLogDataStore();
    // A run log that was never written has nothing to import; opening it would make one.
    return runLog && QFileInfo::exists(runLog->persistentStoreURL().toLocalFile()) && runLog->managedObjectContext();
}

void ActivityStoreMigration::finishRunLogStep()
{
    if (!runLogIsReadable())
        return;
    const auto runLog = _stores.runLogDataStore();
    // Both lists are fetched because runs and recordings are separate objects, and each is deleted
    // on its own below.
    const platform::ManagedObjectList runs = runLog->allRunEntries();
    const platform::ManagedObjectList workouts = runLog->allWorkoutStoreEntries();
    // The old entries are deleted only once their copy is in the archive: without it the step
    // stops here, the entries stay, and the next run imports them again (adding no entry twice).
    const bool backedUp = MigrationUtilities::backupFileAtURL(runLog->persistentStoreURL(), RunLogVersion);
    // The archive copy is attempted even for an empty run log, but its failure matters only when
    // there is something to delete.
    if (runs.isEmpty() && workouts.isEmpty())
        return;
    if (!backedUp)
        throw platform::Exception(
            QStringLiteral("ActivityStoreMigrationException"),
            QStringLiteral("The run log \"%1\" could not be backed up into the folder \"%2\" beside it; its "
                           "entries were kept.")
                .arg(runLog->persistentStoreURL().toLocalFile(), MigrationUtilities::ArchiveFolderName));
    // Once these deletions are saved, allRunEntries() is empty and storeVersion() stops answering
    // 4, which lets the next pass go on to the activity store's own stamp.
    const auto context = runLog->managedObjectContext();
    for (const auto &run : runs)
        context->deleteObject(run);
    for (const auto &workout : workouts)
        context->deleteObject(workout);
    runLog->saveManagedObjectContext();
}

void ActivityStoreMigration::migrateFromRunLog()
{
    const auto store = _stores.activityStoreController();
    const auto runLog = _stores.runLogDataStore();
    const auto athlete = store->activeAthlete();
    if (!ASStoreExpectNotNil(athlete, "athlete"))
        return;
    // Without a run log there is nothing to import. The save still writes an athlete that
    // activeAthlete() may just have made.
    if (!runLogIsReadable()) {
        store->save();
        return;
    }
    const auto primary = runLog->primarySportActivity();
    for (const auto &sportActivity : runLog->allSportActivities()) {
        // The primary sport goes to the running diary and the others to one of the kind "other".
        // With a primary and two more sports, the second of those finds the diary already used by
        // the first, so no third one is made.
        const unsigned kind = sportActivity == primary ? SportActivityTypeRunning : SportActivityTypeOther;
        auto diary = store->diaryWithSportKind(kind, athlete);
        // Only a diary made here takes its identifier, title, date and default speed from the
        // import. One that was found keeps its own, such as the first running diary that comes
        // with a new athlete.
        if (!diary) {
            diary = store->addDiaryWithSportKind(kind, athlete);
            if (!ASStoreExpectNotNil(diary, "sportDiary"))
                return;
            diary->setValueForKey(uriOfObject(sportActivity), QStringLiteral("identifier"));
            diary->setValueForKey(SportActivityTools::localizedNameForSportKind(kind), QStringLiteral("title"));
            const QVariant created = sportActivity->valueForKey(QStringLiteral("creationDate"));
            diary->setValueForKey(platform::isNilOrNull(created) ? QVariant::fromValue(platform::Date::now()) : created,
                                  QStringLiteral("date"));
            diary->setValueForKey(MigratedDiaryDefaultSpeed, QStringLiteral("defaultSpeed"));
        }
        QList<std::shared_ptr<ASActivity>> unsaved;
        for (const auto &run : runLog->entriesForSportActivity(sportActivity)) {
            unsaved << migrateActivityWithRun(run, diary);
            // Of 250 runs, two batches of 100 are saved and released here, and the last 50 wait
            // for a later save. The save has to come before the release, which skips recordings
            // that are still unsaved.
            if (unsaved.size() == EntriesPerSave) {
                store->save();
                for (const auto &activity : std::as_const(unsaved))
                    releaseStoredWorkout(activity);
                unsaved.clear();
            }
        }
    }
    store->save();
}

std::shared_ptr<ASActivity> ActivityStoreMigration::migrateActivityWithRun(const platform::ManagedObjectPtr &run,
                                                                           const std::shared_ptr<ASSportDiary> &diary)
{
    if (!ASStoreExpectNotNil(run, "run") || !ASStoreExpectNotNil(diary, "sportDiary"))
        return nullptr;
    const auto store = _stores.activityStoreController();
    // An object that is not an MRRun is still imported, with its URI as identifier and without a
    // picture.
    const auto entry = std::dynamic_pointer_cast<MRRun>(run);
    const QString identifier = entry ? entry->identifier() : uriOfObject(run);
    // This makes the import repeatable: a run copied by an interrupted attempt is found by its
    // identifier and returned as it is, so neither the entry nor its annotation is made twice.
    if (auto existing = store->activityWithIdentifier(identifier))
        return existing;

    const QVariant date = run->valueForKey(QStringLiteral("date"));
    auto activity = store->addActivityToDiary(diary, platform::isNilOrNull(date) ? platform::Date::now()
                                                                                 : date.value<platform::Date>());
    activity->setValueForKey(identifier, QStringLiteral("identifier"));

    // The recording is set before the single values, so the numbers kept by the old entry are
    // written last. One that cannot be decoded is traced, and the rest of the run is imported
    // without it.
    const QVariant data = run->valueForKeyPath(QStringLiteral("storedWorkout.workoutData"));
    if (!platform::isNilOrNull(data)) {
        if (const auto workout = MRWorkout::decode(data.toByteArray()))
            activity->setWorkout(workout);
        else
            HVTrace(QStringLiteral("skipped invalid workout for migration"));
    }

    const auto copy = [&](const char *from, const char *to) {
        activity->setValueForKey(run->valueForKey(QString::fromLatin1(from)), QString::fromLatin1(to));
    };
    // Zero is not skipped but written as no value: a distance of 0 leaves the activity without
    // one, while 10.5 is copied unchanged. For average speed and fitness, that gap is what asks
    // for derivation further down.
    const auto copyUnlessZero = [&](const char *from, const char *to) {
        activity->setValueForKey(runValueOrNothing(run->valueForKey(QString::fromLatin1(from))), QString::fromLatin1(to));
    };
    const QVariant routeName = run->valueForKey(QStringLiteral("routeName"));
    activity->setValueForKey(platform::isNilOrNull(routeName) ? QVariant() : routeName, QStringLiteral("title"));
    activity->setValueForKey(run->valueForKey(QStringLiteral("mark")).toBool(), QStringLiteral("flagged"));
    copy("date", "date");
    copyUnlessZero("durationSeconds", "duration");
    copyUnlessZero("distance", "distance");
    copyUnlessZero("avgPulse", "avgHeartRate");
    copyUnlessZero("hrMax", "maxHeartRate");
    copyUnlessZero("cadence", "avgCadence");
    // Goes through the activity's setter, not setValueForKey() like its neighbours. The check
    // after it expects that a given value leaves no pending recalculation, which could replace the
    // old number.
    const QVariant calories = runValueOrNothing(run->valueForKey(QStringLiteral("kCalories")));
    activity->setCalculatedCalories(calories);
    if (calories.isValid())
        ASStoreExpect(!activity->requiresUpdateForKey(QStringLiteral("calculatedCalories")),
                      "![activity requiresUpdateForKey:@\"calculatedCalories\"]");
    copyUnlessZero("speed", "avgSpeed");
    // The old entry keeps the type as a number, the activity as text.
    const QVariant workoutType = run->valueForKey(QStringLiteral("workoutType"));
    activity->setValueForKey(platform::isNilOrNull(workoutType) ? QVariant() : QVariant(workoutType.toString()),
                             QStringLiteral("workoutType"));
    copyUnlessZero("bodyFat", "bodyFat");
    copyUnlessZero("fitness", "fitness");
    copyUnlessZero("temperature", "temperature");
    copyUnlessZero("weight", "weight");

    // Derived on the next read from the values copied.
    if (platform::isNilOrNull(activity->primitiveValueForKey(QStringLiteral("avgSpeed"))))
        activity->setRequiresUpdateForKey(QStringLiteral("avgSpeed"));
    if (!calories.isValid())
        activity->setRequiresUpdateForKey(QStringLiteral("calculatedCalories"));
    // The primitive value is tested because an ordinary read may derive the number, and the gap
    // would no longer show.
    if (platform::isNilOrNull(activity->primitiveValueForKey(QStringLiteral("fitness"))))
        activity->setRequiresUpdateForKey(QStringLiteral("fitness"));

    // These three can be derived by the activity, so reading them back shows whether the old
    // numbers survived. Exact comparison fits because they were copied, not computed again. An old
    // value of 0 or less is skipped, since the activity may rightly have derived its own.
    const struct
    {
        const char *runKey;
        const char *activityKey;
    } kept[] = {{"speed", "avgSpeed"}, {"kCalories", "calculatedCalories"}, {"fitness", "fitness"}};
    for (const auto &pair : kept) {
        const double old = runNumber(run->valueForKey(QString::fromLatin1(pair.runKey)));
        if (old <= 0)
            continue;
        const double now = runNumber(activity->valueForKey(QString::fromLatin1(pair.activityKey)));
        if (now != old) {
            HVTrace(QString::asprintf("%s ?(%s) %s (%.3f ?= %.3f)", pair.activityKey, "==", pair.runKey, now, old));
            ASStoreExpect(now == old, "activityValue == runValue");
        }
    }
    // With distance and duration known, speed and calories must come out positive, whether copied
    // or derived on this read. The results of these checks are not used, so the import goes on
    // after a mismatch.
    if (runNumber(run->valueForKey(QStringLiteral("distance"))) > 0
        && runNumber(run->valueForKey(QStringLiteral("durationSeconds"))) > 0) {
        ASStoreExpect(runNumber(activity->avgSpeed()) > 0, "[[activity avgSpeed] doubleValue] > 0");
        ASStoreExpect(runNumber(activity->calculatedCalories()) > 0, "[[activity calculatedCalories] doubleValue] > 0");
    }
    // Fitness is expected only where both heart rate and speed are known.
    if (runNumber(activity->valueForKey(QStringLiteral("avgHeartRate"))) > 0 && runNumber(activity->avgSpeed()) > 0)
        ASStoreExpect(runNumber(activity->valueForKey(QStringLiteral("fitness"))) > 0,
                      "[[activity fitness] doubleValue] > 0");

    // Picture and text become one public annotation.
    const QImage image = entry ? entry->imageFromData() : QImage();
    const QString blogEntry = runText(run->valueForKey(QStringLiteral("blogEntry")));
    const QString comment = runText(run->valueForKey(QStringLiteral("comment")));
    // The line break goes in only between two texts: "Hills" and "Windy" become "Hills\nWindy",
    // while "Windy" alone stays as it is. A picture without words still gets an annotation, with
    // empty text.
    if (!image.isNull() || !blogEntry.isEmpty() || !comment.isEmpty()) {
        QString text;
        if (!blogEntry.isEmpty())
            text.append(blogEntry);
        if (!text.isEmpty() && !comment.isEmpty())
            text.append(QLatin1Char('\n'));
        if (!comment.isEmpty())
            text.append(comment);
        const auto annotation = activity->addAnnotation();
        annotation->setValueForKey(QVariant::fromValue(activity->date()), QStringLiteral("date"));
        annotation->setImage(image);
        annotation->setValueForKey(text, QStringLiteral("text"));
        annotation->setValueForKey(true, QStringLiteral("isPublic"));
        if (!image.isNull())
            ASStoreExpect(!activity->image().isNull(), "[activity image] != nil");
    }

    // Looked up before adding, because adding a title that exists raises. Runs naming the same
    // equipment thus share one item.
    const QString equipmentTitle = runText(run->valueForKey(QStringLiteral("equipment")));
    if (!equipmentTitle.isEmpty()) {
        const auto context = store->managedObjectContext();
        auto equipment = ActivityStoreController::equimentWithTitle(equipmentTitle, context);
        if (!equipment)
            equipment = ActivityStoreController::addEquipmentWithTitle(equipmentTitle, context);
        activity->setValueForKey(platform::toVariant(equipment), QStringLiteral("equipment"));
    }

    // Runs with the same route identifier share one stored route, which takes its title and date
    // from the first of them to be imported; later runs only link to it.
    const QString routeIdentifier = runText(run->valueForKey(QStringLiteral("routeCUID")));
    if (!routeIdentifier.isEmpty()) {
        auto storedRoute = store->storedRouteWithIdentifier(routeIdentifier);
        if (!storedRoute) {
            storedRoute = store->addStoredRouteWithIdentifier(routeIdentifier);
            storedRoute->setValueForKey(platform::isNilOrNull(routeName) ? QVariant() : routeName, QStringLiteral("title"));
            storedRoute->setValueForKey(QVariant::fromValue(activity->date()), QStringLiteral("date"));
        }
        activity->setValueForKey(platform::toVariant(storedRoute), QStringLiteral("storedRoute"));
    }
    return activity;
}

// ---- Step 6: geographic bounds ----

void ActivityStoreMigration::migrateActivityGeoBounds()
{
    // An entry without a recording gets the zero rectangle. Errors are caught per entry, so one
    // unreadable recording does not keep the others from getting their bounds. The changes are
    // saved by didMigrateStoreWithVersion().
    for (const auto &activity : _stores.activityStoreController()->allActivities()) {
        try {
            const auto workout = activity->workout();
            activity->setGeoBounds(workout ? workout->geoBounds() : HVZeroGeoRect);
            // Every recording of the store is read here once; none needs to stay decoded.
            releaseStoredWorkout(activity);
        } catch (...) {
            // The recording stays with its entry: a later program may read it again. The entry
            // only has no bounds meanwhile.
            activity->setGeoBounds(HVZeroGeoRect);
            HVTrace(QStringLiteral("kept unreadable storedWorkout of %1").arg(activity->description()));
        }
    }
}

// ---- Step 7: entries outside the athlete's diaries ----

void ActivityStoreMigration::migrateOrphanedDiaryEntries()
{
    const auto store = _stores.activityStoreController();
    const auto athlete = store->activeAthlete();
    QHash<QString, std::shared_ptr<ASSportDiary>> diaries;
    // Diaries are matched by their URI, not by pointer, so two instances standing for the same
    // stored diary count as one.
    for (const auto &diary : store->allDiariesForAthlete(athlete))
        diaries.insert(uriOfObject(diary), diary);
    for (const auto &activity : store->allActivities()) {
        const auto diary = activity->belongsToSportDiary();
        // Entries already in one of the athlete's diaries stay put. The rest have no diary at all
        // or one that is not among the athlete's.
        if (diary && diaries.contains(uriOfObject(diary)))
            continue;
        HVTrace(QStringLiteral("%1 %2").arg(activity->description(), diary ? diary->description() : QStringLiteral("(null)")));
        const auto workout = activity->workout();
        // An entry without a recording asks for kind 0, and so do its like, so these end up
        // together.
        const std::uint64_t kind = workout ? workout->sportActivity() : 0;
        auto target = store->diaryWithSportKind(kind, athlete);
        // A diary added for one orphan is found by diaryWithSportKind() for the next of its kind,
        // so orphans do not get a diary apiece.
        if (!target)
            target = store->addDiaryWithSportKind(kind, athlete);
        // The entry itself is moved, not copied; its earlier diary is left in the store, and the
        // trace above records which one it was.
        activity->setValueForKey(platform::toVariant(target), QStringLiteral("belongsToSportDiary"));
    }
}
