/*
 * Opens an XML file of training data on first use and keeps the resulting context for all later
 * fetches and saves. Opening runs in a fixed order: attach the file, fill it if it is new or
 * upgrade it if it is older, repair the rows, and only then keep the context. The upgrade is
 * driven by a version number in the store's metadata, which each step raises and the loop reads
 * back. Fetching, saving and quitting all go through the same opening call, so whichever comes
 * first triggers the whole sequence. Repairs and the last upgrade step stay as pending changes
 * until a later save.
 */
#include "MRRunLogDataStore.h"

#include "Bundle+MRKitAdditions.h"
#include "HVDebug.h"
#include "HVTraceLog.h"
#include "MRRoute.h"
#include "MRRun.h"
#include "MRTrackPoint.h"
#include "MRWorkout.h"
#include "MRWorkoutPoint.h"
#include "MigrationUtilities.h"

#include "Platform/AppKit/ControlBindings.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Store/ManagedObjectContext.h"
#include "Platform/Store/PersistentStoreCoordinator.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>

#include <cmath>

namespace {

// Hands out a reference to the holder itself, so callers can fill, replace or reset it. As a local
// static it is built on first use and does not depend on the initialisation order of other
// globals.
std::shared_ptr<MRRunLogDataStore> &sharedStore()
{
    static std::shared_ptr<MRRunLogDataStore> store;
    return store;
}

// These strings must match the entity and relationship names in makeManagedObjectModel. They are
// looked up as text at run time, so the compiler does not notice a mismatch.
const QString SportActivityEntity = QStringLiteral("SportActivity");
const QString RunEntity = QStringLiteral("Run");
const QString WorkoutStoreEntity = QStringLiteral("WorkoutStore");
const QString WeekUnitEntity = QStringLiteral("WeekUnit");
const QString DiaryEntriesKey = QStringLiteral("diaryEntries");
const QString BelongsToSportActivityKey = QStringLiteral("belongsToSportActivity");
// The route identifier that early versions wrote for every entry, instead of the entry's own.
const QString BrokenRouteCUID = QStringLiteral("2001-01-01 01:36:02 +0100");

QString mainBundleText(const QString &key)
{
    return platform::Bundle::main().localizedStringForKey(key);
}

// A time of exactly 0 counts as not recorded, just like NaN and the infinities. A negative time is
// still a valid one.
bool isMissingTime(double time)
{
    return time == 0 || !std::isfinite(time);
}

// The points as workout points with their whole positions, times included (a plain conversion
// keeps only the coordinates).
MRTrack::TrackPoints timedWorkoutPoints(const MRTrack::TrackPoints &points)
{
    // The result has the same order and number of points. Points that are already workout points
    // are shared with the input, not cloned, so changing one later changes it in both lists.
    MRTrack::TrackPoints converted;
    converted.reserve(points.size());
    for (const auto &point : points) {
        if (std::dynamic_pointer_cast<MRWorkoutPoint>(point))
            converted.append(point);
        else
            converted.append(MRWorkoutPoint::workoutPointWithGeoPoint(point->geoPosition()));
    }
    return converted;
}

} // namespace

MRRunLogDataStore::MRRunLogDataStore() = default;

MRRunLogDataStore::MRRunLogDataStore(const QUrl &storeURL)
    : _storeURL(storeURL)
{
}

MRRunLogDataStore::~MRRunLogDataStore()
{
    // The path is empty when no URL was given and nobody asked for one before the end.
    HVTrace(QStringLiteral("dealloc: %1").arg(_storeURL.toLocalFile()));
}

std::shared_ptr<MRRunLogDataStore> MRRunLogDataStore::sharedInstance()
{
    std::shared_ptr<MRRunLogDataStore> &store = sharedStore();
    if (!store) {
        store = std::make_shared<MRRunLogDataStore>();
        // The store's objects need the platform's services to go away: it is let go of while
        // the application object still exists, not among the process's last destructors.
        static const bool releasedAtExit = [] {
            // Registered once, however often a store is made. It resets whatever the holder
            // contains at that time, so a store put there later by setSharedInstance is let go of
            // as well.
            qAddPostRoutine([] { sharedStore().reset(); });
            return true;
        }();
        Q_UNUSED(releasedAtExit)
    }
    return store;
}

void MRRunLogDataStore::setSharedInstance(const std::shared_ptr<MRRunLogDataStore> &store)
{
    // The former store loses only this reference and lives on while others hold it. Nothing is
    // saved here, so its pending edits are not written by the swap.
    sharedStore() = store;
}

// ---- The store ----

platform::ManagedObjectModelPtr MRRunLogDataStore::managedObjectModel()
{
    // One model serves every instance of the class. The entities are checked together by finish,
    // after all of them exist, because their relationships name each other in both directions.
    static const platform::ManagedObjectModelPtr model = [] {
        platform::ManagedObjectModelPtr made = makeManagedObjectModel();
        platform::Error error;
        if (!made->finish(&error))
            hvdebug::fail(HV_CHECK_SITE(true), QStringLiteral("#ensure failed for %1 (%2)")
                                                   .arg(QStringLiteral("_managedObjectModel"), error.localizedDescription()));
        return made;
    }();
    return model;
}

QUrl MRRunLogDataStore::persistentStoreURL()
{
    // An empty URL marks a store made without a file. The folder is looked up only then, and the
    // result is kept so that the backup, the messages and the opening all use the same path.
    if (_storeURL.isEmpty()) {
        const QString folder = MRKitAdditions::applicationSupportFolder(platform::Bundle::main());
        _storeURL = QUrl::fromLocalFile(QDir(folder).filePath(StoreFileName));
    }
    return _storeURL;
}

std::shared_ptr<platform::ManagedObjectContext> MRRunLogDataStore::managedObjectContext()
{
    if (_context)
        return _context;
    const QUrl url = persistentStoreURL();
    const QString path = url.toLocalFile();
    // Read before the store is attached, because opening or saving may create the file. Read
    // later, a new store could pass for an existing one and would miss its first sport activity.
    const bool existed = QFileInfo::exists(path);
    // On a first run the folder may not exist yet; mkpath also makes the missing parents.
    QDir().mkpath(QFileInfo(path).absolutePath());

    // A failed attempt leaves the context empty, so the next call comes through here again and
    // replaces this coordinator with a new one instead of adding the file twice to the old one.
    _coordinator = platform::PersistentStoreCoordinator::create(managedObjectModel());
    // This option concerns the entity layout. What the rows hold is upgraded separately, by
    // mayMigrateStoreInContext below.
    const QVariantMap options{{platform::PersistentStore::MigratePersistentStoresAutomaticallyOption, true}};
    platform::Error error;
    if (!_coordinator->addPersistentStoreWithType(platform::PersistentStore::XMLStoreType, QString(), url, options,
                                                  &error)) {
        presentError(error);
        return nullptr;
    }
    const auto context = platform::ManagedObjectContext::create();
    context->setPersistentStoreCoordinator(_coordinator);
    if (!existed)
        initializeEmptyModelInContext(context);
    else if (!mayMigrateStoreInContext(context))
        return nullptr;
    // The context is kept only now, so callers do not get one that is half upgraded. Until this
    // point the helpers must work on the context passed to them: calling managedObjectContext from
    // one of them would find none kept and start a second opening.
    if (checkIntegrityInContext(context))
        _context = context;
    return _context;
}

bool MRRunLogDataStore::saveManagedObjectContext()
{
    // This opens the store when needed, so even a first save can create, upgrade and repair the
    // file.
    const auto context = managedObjectContext();
    if (!context)
        return false;
    // Text still in the focused field has to reach its object before the save, or it would be left
    // out. When the field refuses its text, nothing is saved and no error is shown from here.
    if (!commitEditing())
        return false;
    platform::Error error;
    if (context->save(&error))
        return true;
    presentError(error);
    return false;
}

MRRunLogDataStore::TerminateReply MRRunLogDataStore::applicationShouldTerminate()
{
    std::shared_ptr<platform::ManagedObjectContext> context;
    try {
        // Opening can raise instead of returning nullptr; both cases end with an empty context
        // below.
        context = managedObjectContext();
    } catch (const platform::InternalInconsistencyException &exception) {
        // A store this program cannot open (newer than it) stays as it is; it must not keep
        // the user from quitting.
        platform::systemLog(exception.reason());
    }
    // Without a context there are no edits to lose, so quitting goes ahead.
    if (!context)
        return TerminateReply::TerminateNow;
    if (!commitEditing())
        return TerminateReply::TerminateCancel;
    platform::Error error;
    if (context->save(&error))
        return TerminateReply::TerminateNow;
    // A recovered error stops the quit rather than repeating the save: the user is back in the
    // application and can quit again. Only an unrecovered error leads to the question.
    if (presentError(error))
        return TerminateReply::TerminateCancel;
    return runQuitAnywayAlert() ? TerminateReply::TerminateNow : TerminateReply::TerminateCancel;
}

// ---- Fetches ----

platform::ManagedObjectList MRRunLogDataStore::fetchAll(const QString &entityName)
{
    // A missing context and a failed fetch both give an empty list, so callers cannot tell them
    // from an entity without rows.
    const auto context = managedObjectContext();
    if (!context) {
        hvdebug::fail(HV_CHECK_SITE(true), "#ensure failed for context != nil");
        return {};
    }
    platform::Error error;
    const platform::ManagedObjectList objects = context->fetchObjects(platform::FetchRequest(entityName), &error);
    return error ? platform::ManagedObjectList() : objects;
}

platform::ManagedObjectList MRRunLogDataStore::allSportActivities()
{
    return fetchAll(SportActivityEntity);
}

platform::ManagedObjectPtr MRRunLogDataStore::primarySportActivity()
{
    platform::ManagedObjectPtr primary;
    qsizetype most = 0;
    for (const platform::ManagedObjectPtr &activity : allSportActivities()) {
        const qsizetype count = activity->objectsForKey(DiaryEntriesKey).size();
        // The first activity is taken even with no entries, so a store with activities always
        // yields one. After that only a strictly larger count wins: with counts 3, 5 and 5 the
        // second activity is returned.
        if (!primary || count > most) {
            primary = activity;
            most = count;
        }
    }
    return primary;
}

platform::ManagedObjectList MRRunLogDataStore::entriesForSportActivity(const platform::ManagedObjectPtr &sportActivity)
{
    // Tested before the context is asked for, so a null argument does not open the store.
    if (!sportActivity)
        return {};
    const auto context = managedObjectContext();
    if (!context) {
        hvdebug::fail(HV_CHECK_SITE(true), "no managedObjectContext");
        return {};
    }
    platform::FetchRequest request(RunEntity);
    // The filter starts from the entry's side of the link. An entry whose link is set but which is
    // missing from the activity's own list can therefore still match, while primarySportActivity
    // counts that list.
    request.predicate = platform::Predicate::withFormat(QStringLiteral("belongsToSportActivity == %@"),
                                                        {platform::toVariant(sportActivity)});
    request.sortDescriptors = {platform::SortDescriptor(QStringLiteral("date"), true)};
    platform::Error error;
    const platform::ManagedObjectList entries = context->fetchObjects(request, &error);
    return error ? platform::ManagedObjectList() : entries;
}

platform::ManagedObjectList MRRunLogDataStore::allRunEntries()
{
    return fetchAll(RunEntity);
}

platform::ManagedObjectList MRRunLogDataStore::allWorkoutStoreEntries()
{
    return fetchAll(WorkoutStoreEntity);
}

// ---- Data versions ----

void MRRunLogDataStore::stampVersion(const std::shared_ptr<platform::ManagedObjectContext> &context, long version)
{
    // Without a context, a coordinator or an attached store there is nowhere to keep the version,
    // and the call quietly does nothing.
    const auto coordinator = context ? context->persistentStoreCoordinator() : nullptr;
    const auto stores = coordinator ? coordinator->persistentStores() : QList<platform::PersistentStorePtr>();
    if (stores.isEmpty())
        return;
    // The whole metadata is read, changed and set again, so that the other keys survive. The
    // version is written as decimal text, such as "3", which versionOfPersistentStoreInContext
    // parses back.
    QVariantMap metadata = coordinator->metadataForPersistentStore(stores.first());
    metadata.insert(ModelVersionKey, QString::asprintf("%ld", version));
    coordinator->setMetadata(metadata, stores.first());
}

long MRRunLogDataStore::versionOfPersistentStoreInContext(const std::shared_ptr<platform::ManagedObjectContext> &context)
{
    const auto coordinator = context ? context->persistentStoreCoordinator() : nullptr;
    const auto stores = coordinator ? coordinator->persistentStores() : QList<platform::PersistentStorePtr>();
    if (!stores.isEmpty()) {
        // A missing key or text that is no number becomes 0, and 0 or less counts as unstamped. So
        // "2" gives 2 at once, while an absent value goes on to the probes.
        const long version = coordinator->metadataForPersistentStore(stores.first()).value(ModelVersionKey).toString().trimmed().toLong();
        if (version > 0)
            return version;
    }
    // The order matters: the probe for version 1 accepts any store, so the one for version 2 must
    // come first. Both stamp what they find, which means that asking for the version can change
    // the metadata.
    if (isStoreOfModelVersion2InContext(context))
        return 2;
    isStoreOfModelVersion1InContext(context);
    return 1;
}

bool MRRunLogDataStore::isStoreOfModelVersion1InContext(const std::shared_ptr<platform::ManagedObjectContext> &context)
{
    stampVersion(context, 1);
    return true;
}

bool MRRunLogDataStore::isStoreOfModelVersion2InContext(const std::shared_ptr<platform::ManagedObjectContext> &context)
{
    platform::FetchRequest request(SportActivityEntity);
    // Only the existence of an activity matters, so one row is enough. A count of zero or less
    // answers false and leaves the stamp alone.
    request.fetchLimit = 1;
    if (!context || context->countForFetchRequest(request) <= 0)
        return false;
    stampVersion(context, 2);
    return true;
}

bool MRRunLogDataStore::migrateStoreFromModelVersion1ToVersion2InContext(
    const std::shared_ptr<platform::ManagedObjectContext> &context, platform::Error *error)
{
    if (!HVAssertNotNil(error))
        return false;
    // A store that already has a sport activity gets no second one and is only stamped. The probe
    // looks at the rows, not at the stamp.
    if (!isStoreOfModelVersion2InContext(context)) {
        const platform::ManagedObjectPtr activity = context->insertNewObjectForEntityForName(SportActivityEntity);
        activity->setValueForKey(defaultSportActivityName(), QStringLiteral("name"));
        const platform::ManagedObjectList runs = context->fetchObjects(platform::FetchRequest(RunEntity));
        for (const platform::ManagedObjectPtr &run : runs)
            run->setValueForKey(platform::toVariant(activity), BelongsToSportActivityKey);
        // Only the entry's side was set above; this checks that the activity's list followed. With
        // 120 entries the list must hold 120.
        const long defaultSportActivityDiaryEntriesCount = long(activity->objectsForKey(DiaryEntriesKey).size());
        if (defaultSportActivityDiaryEntriesCount != long(runs.size())) {
            // Rolled back before the mismatch is reported, since the report may raise. The new
            // activity and the links are dropped and version 2 is not stamped, which stops the
            // loop in mayMigrateStoreInContext.
            context->rollback();
            hvdebug::compareIntegers(defaultSportActivityDiaryEntriesCount, long(runs.size()), std::equal_to<long long>(),
                                     "defaultSportActivityDiaryEntriesCount", "==", "[runs count]", HV_CHECK_SITE(true));
            return false;
        }
        platform::Error saveError;
        if (!context->save(&saveError)) {
            presentError(saveError);
            *error = saveError;
        }
    }
    stampVersion(context, 2);
    return error->isNull();
}

bool MRRunLogDataStore::migrateStoreFromModelVersion2ToVersion3InContext(
    const std::shared_ptr<platform::ManagedObjectContext> &context, platform::Error *error)
{
    if (!HVAssertNotNil(error))
        return false;
    // Entries without a route or without points are skipped and keep what they have in "track";
    // they get no workout row.
    for (const platform::ManagedObjectPtr &object : context->fetchObjects(platform::FetchRequest(RunEntity))) {
        const auto run = std::dynamic_pointer_cast<MRRun>(object);
        const std::shared_ptr<MRRoute> route = run ? run->route_v2() : nullptr;
        if (!route)
            continue;
        const MRTrack::TrackPoints points = route->arrangedTrackPoints();
        if (points.isEmpty())
            continue;
        const double firstTime = points.first()->time();
        const double lastTime = points.last()->time();
        // Times are seconds since the platform's reference date, the start of 2001, so an entry's
        // date can stand in for a missing first time.
        const double startTime = isMissingTime(firstTime) ? run->date().timeIntervalSinceReferenceDate() : firstTime;
        const std::shared_ptr<MRWorkout> workout = MRWorkout::workout();
        // One missing end is enough to compute all the times. With a first time of 500 and a last
        // time of 0, the start stays 500 but the points are timed by pace.
        if (isMissingTime(firstTime) || isMissingTime(lastTime)) {
            // The stored pace is single precision; none means the usual 3.0 m/s.
            double pace = double(float(run->valueForKey(QStringLiteral("pace")).toDouble()));
            // An entry without a pace reads as 0 and so takes the usual value too.
            if (pace == 0 || !std::isfinite(pace))
                pace = 3.0;
            workout->setTrackPoints(points, startTime, pace);
        } else {
            // The route keeps the times of its ends only; the archived points have them all.
            workout->setTrackPoints(timedWorkoutPoints(run->trackPoints_v2()));
        }
        // The row is dated by the start time worked out above, which can differ from the entry's
        // own date when the points carry times.
        const platform::ManagedObjectPtr row = context->insertNewObjectForEntityForName(WorkoutStoreEntity);
        row->setValueForKey(QVariant::fromValue(platform::Date(startTime)), QStringLiteral("date"));
        row->setValueForKey(workout->encode(), QStringLiteral("workoutData"));
        row->setValueForKey(platform::toVariant(object), QStringLiteral("belongsToRun"));
        // Cleared last, after the encoded workout is in its row and linked to the entry, so the
        // points are not dropped before their replacement exists.
        run->setValueForKey(QVariant(), QStringLiteral("track"));
    }
    stampVersion(context, 3);
    return error->isNull();
}

void MRRunLogDataStore::initializeEmptyModelInContext(const std::shared_ptr<platform::ManagedObjectContext> &context)
{
    const platform::ManagedObjectPtr activity = context->insertNewObjectForEntityForName(SportActivityEntity);
    activity->setValueForKey(defaultSportActivityName(), QStringLiteral("name"));
    activity->setValueForKey(QVariant::fromValue(platform::Date::now()), QStringLiteral("creationDate"));
    // Stamped with the present version before the save, so the new store needs no upgrade at its
    // next opening. A failed save is shown, but the context stays usable and a later save can try
    // again.
    stampVersion(context, versionOfManagedObjectModel());
    platform::Error error;
    if (!context->save(&error))
        presentError(error);
}

bool MRRunLogDataStore::checkIntegrityInContext(const std::shared_ptr<platform::ManagedObjectContext> &context)
{
    for (const platform::ManagedObjectPtr &run : context->fetchObjects(platform::FetchRequest(RunEntity))) {
        const platform::ManagedObjectPtr activity =
            platform::objectFromVariant<platform::ManagedObject>(run->valueForKey(BelongsToSportActivityKey));
        // The link is broken when the entry has no activity, or when it names one whose list does
        // not contain it.
        if (!activity || !activity->objectsForKey(DiaryEntriesKey).contains(run)) {
            // Setting the link anew restores the other side.
            run->setValueForKey(QVariant(), BelongsToSportActivityKey);
            // The link was emptied just before because setting the value it already had might
            // change nothing. The activity was fetched earlier, so it is still at hand here.
            run->setValueForKey(platform::toVariant(activity), BelongsToSportActivityKey);
            const QVariant name = activity ? activity->valueForKey(QStringLiteral("name")) : QVariant();
            platform::systemLog(QStringLiteral("# checkIntegrity: relinked %1 to diary %2")
                                    .arg(MRRun::dateDescription(run->valueForKey(QStringLiteral("date"))),
                                         name.isValid() ? name.toString() : QStringLiteral("(null)")));
            // The mark goes in front of the old name, so "Lake" becomes "#DELETED? Lake" and the
            // user can find the entry and decide. An entry without a name gets "(null)" in its
            // place.
            const QVariant former = run->valueForKey(QStringLiteral("routeName"));
            run->setValueForKey(QStringLiteral("#DELETED? %1").arg(former.isValid() ? former.toString() : QStringLiteral("(null)")),
                                QStringLiteral("routeName"));
        }
        const QVariant date = run->valueForKey(QStringLiteral("date"));
        // Without a date there is nothing to build an identifier from, so such an entry keeps the
        // old one.
        if (run->valueForKey(QStringLiteral("routeCUID")).toString() == BrokenRouteCUID && date.isValid())
            run->setValueForKey(MRRun::dateDescription(date), QStringLiteral("routeCUID"));
    }
    // Deleting a week takes its units along, but deleting a plan unit does not, so units can be
    // left with only one of their two owners. Both links are required here.
    for (const platform::ManagedObjectPtr &unit : context->fetchObjects(platform::FetchRequest(WeekUnitEntity))) {
        if (!unit->valueForKey(QStringLiteral("week")).isValid() || !unit->valueForKey(QStringLiteral("planUnit")).isValid())
            context->deleteObject(unit);
    }
    // The answer does not depend on what was repaired, so a damaged row does not keep the store
    // from opening.
    return true;
}

bool MRRunLogDataStore::mayMigrateStoreInContext(const std::shared_ptr<platform::ManagedObjectContext> &context)
{
    long version = versionOfPersistentStoreInContext(context);
    const long modelVersion = versionOfManagedObjectModel();
    // Rows from a later version may hold data in a form unknown here, so the store is refused
    // before anything is repaired or saved.
    if (version > modelVersion) {
        hvdebug::fail(HV_CHECK_SITE(true),
                      QString::asprintf("MRRunLogDataStore versionOfPersistentStore: %ld higher than versionOfManagedObjectModel: %ld",
                                        version, modelVersion));
        return false;
    }
    if (version < modelVersion) {
        // The copy is named after the version the data has now; without it nothing is changed.
        if (!MigrationUtilities::backupFileAtURL(persistentStoreURL(), version)) {
            presentError(MigrationUtilities::errorWithDescription(
                QStringLiteral("The run log could not be backed up before its upgrade: %1").arg(persistentStoreURL().toLocalFile())));
            return false;
        }
        // Each turn moves the data up by one version: a store at 1 goes through 2 to 3, one at 2
        // needs a single turn. A new data version needs its own branch here as well as a higher
        // versionOfManagedObjectModel.
        while (version < modelVersion) {
            const long oldVersion = version;
            HVTrace(QString::asprintf("%s: %d", "oldVersion", int(oldVersion)));
            platform::Error error;
            bool migrated = true;
            if (oldVersion == 1) {
                migrated = migrateStoreFromModelVersion1ToVersion2InContext(context, &error);
            } else if (oldVersion == 2) {
                migrated = migrateStoreFromModelVersion2ToVersion3InContext(context, &error);
            } else {
                hvdebug::fail(HV_CHECK_SITE(true), oldVersion == 0 ? "invalid version zero for migration"
                                                                   : "failed to find migration policy");
                return false;
            }
            // A failed step is only logged here; whether the loop goes on is decided by the
            // version read next.
            if (!migrated)
                HVLogError(error);
            // Read back from the store instead of counted up, so a step that did not stamp is
            // noticed. After a rollback in the first step the version is still 1, 1 > 1 fails, and
            // the loop ends instead of repeating forever.
            version = versionOfPersistentStoreInContext(context);
            if (!hvdebug::compareIntegers(version, oldVersion, std::greater<long long>(),
                                          "[self versionOfPersistentStoreInContext:context]", ">", "oldVersion",
                                          HV_CHECK_SITE(true)))
                return false;
        }
    }
    // This also runs when no upgrade was needed. A false answer makes managedObjectContext return
    // nullptr without keeping the context.
    if (!hvdebug::compareIntegers(versionOfPersistentStoreInContext(context), modelVersion, std::equal_to<long long>(),
                                  "[self versionOfPersistentStoreInContext:context]", "==",
                                  "[self versionOfManagedObjectModel]", HV_CHECK_SITE(true)))
        return false;
    return true;
}

QString MRRunLogDataStore::defaultSportActivityName()
{
    // The result is stored as the activity's name, so a later change of language does not rename
    // activities that already exist.
    return platform::Bundle::main().localizedStringForKey(QStringLiteral("defaultSportAcitivityName"), QString(),
                                                          QStringLiteral("RunLog"));
}

// ---- The user ----

bool MRRunLogDataStore::presentError(const platform::Error &error)
{
    return platform::Application::presentError(error);
}

bool MRRunLogDataStore::commitEditing()
{
    // With no focused widget there is nothing to commit, and that counts as success.
    QWidget *focus = QApplication::focusWidget();
    return !focus || platform::ControlBindings::commitEditing(focus);
}

std::unique_ptr<QMessageBox> MRRunLogDataStore::makeQuitAnywayAlert()
{
    auto alert = std::make_unique<QMessageBox>(QMessageBox::Warning, mainBundleText(QStringLiteral("exceptionRaised")),
                                               mainBundleText(QStringLiteral("couldNotSaveChangesWhileQuiting")));
    alert->setObjectName(QStringLiteral("runLogQuitAnywayAlert"));
    // This replaces the text given to the constructor: the short heading becomes the main text,
    // and the explanation moves to the smaller text below it.
    alert->setText(mainBundleText(QStringLiteral("exceptionRaised")));
    alert->setInformativeText(mainBundleText(QStringLiteral("couldNotSaveChangesWhileQuiting")));
    QPushButton *quit = alert->addButton(mainBundleText(QStringLiteral("quitAnyway")), QMessageBox::AcceptRole);
    alert->addButton(mainBundleText(QStringLiteral("cancel")), QMessageBox::RejectRole);
    // The Return key therefore quits. runQuitAnywayAlert recognises the choice by comparing with
    // the default button, so making "cancel" the default would reverse its answer.
    alert->setDefaultButton(quit);
    return alert;
}

bool MRRunLogDataStore::runQuitAnywayAlert()
{
    const std::unique_ptr<QMessageBox> alert = makeQuitAnywayAlert();
    alert->exec();
    // Escape counts as the reject button, so closing the question that way answers false and the
    // application keeps running.
    return alert->clickedButton() == alert->defaultButton();
}
