#pragma once

#include "Platform/AppKit/Application.h"
#include "Platform/Foundation/Error.h"
#include "Platform/Store/ManagedObject.h"
#include "Platform/Store/ManagedObjectModel.h"

#include <QUrl>

#include <memory>

class QMessageBox;

namespace platform {
class ManagedObjectContext;
class PersistentStoreCoordinator;
}

// The old diary store "RunLog.xml" in the application-support folder: sport activities
// ("SportActivity") holding their entries ("Run", class MRRun) with the recorded workouts in
// "WorkoutStore" rows, and the training plan's entities (WorkoutPlan, WorkoutPlanUnit, Week,
// WeekUnit) with the fetch template "allWorkoutPlans".
//
// The activity store's migration reads the entries once; the training plan keeps its rows here
// and saves through saveManagedObjectContext; the application asks the store first when the user
// quits. The data carries its own version (1 to 3, "ModelVersion" in the store metadata):
// opening an older store backs the file up into "Archive" beside it and upgrades it step by step;
// every opening repairs a few known inconsistencies.
//
// The members that callers use are virtual, so the application's tests can stand in for it.
// Main thread only.
class MRRunLogDataStore
{
public:
    using TerminateReply = platform::ApplicationDelegate::TerminateReply;

    static inline const QString StoreFileName = QStringLiteral("RunLog.xml");
    static inline const QString ModelVersionKey = QStringLiteral("ModelVersion");
    static inline const QString AllWorkoutPlansTemplate = QStringLiteral("allWorkoutPlans");

    // The store in the application-support folder.
    MRRunLogDataStore();
    // The store in another file (tests keep theirs in a folder of their own).
    explicit MRRunLogDataStore(const QUrl &storeURL);
    virtual ~MRRunLogDataStore();
    MRRunLogDataStore(const MRRunLogDataStore &) = delete;
    MRRunLogDataStore &operator=(const MRRunLogDataStore &) = delete;

    // The shared store, made on the first call and kept; setting one replaces it (nullptr: the
    // next call makes a new one).
    static std::shared_ptr<MRRunLogDataStore> sharedInstance();
    static void setSharedInstance(const std::shared_ptr<MRRunLogDataStore> &store);

    // ---- The store ----

    // The model "RunLog", built once for the process.
    virtual platform::ManagedObjectModelPtr managedObjectModel();
    // "RunLog.xml" in the application-support folder, or the file given; computed once.
    QUrl persistentStoreURL();
    // The context, opened on the first call: the store is created and filled when there is no
    // file, else upgraded when older, then repaired. nullptr when it cannot be opened (the error
    // was shown); the next call tries again. A store newer than this program raises.
    virtual std::shared_ptr<platform::ManagedObjectContext> managedObjectContext();
    // Saves pending edits; a failure is shown to the user. Answers whether it saved.
    virtual bool saveManagedObjectContext();

    // Asked first when the user quits: opens (even creates) the store, commits and saves. After
    // a failed save the error is shown and, unless that recovered, the user chooses between
    // "quitAnyway" and "cancel".
    virtual TerminateReply applicationShouldTerminate();

    // ---- Fetches (each asserts an open context) ----

    virtual platform::ManagedObjectList allSportActivities();
    // The sport activity with the most entries (the first in fetch order among equals), or
    // nullptr for none.
    virtual platform::ManagedObjectPtr primarySportActivity();
    // The entries of the sport activity, oldest first; empty for none or a null argument.
    virtual platform::ManagedObjectList entriesForSportActivity(const platform::ManagedObjectPtr &sportActivity);
    virtual platform::ManagedObjectList allRunEntries();
    virtual platform::ManagedObjectList allWorkoutStoreEntries();

    // ---- Data versions ----

    // The version of the present data layout.
    static long versionOfManagedObjectModel() { return 3; }
    // The data version of the open store ("ModelVersion"; stamped from the probes below when the
    // store holds none).
    long versionOfPersistentStoreInContext(const std::shared_ptr<platform::ManagedObjectContext> &context);
    // Stamp 1 and answer true.
    bool isStoreOfModelVersion1InContext(const std::shared_ptr<platform::ManagedObjectContext> &context);
    // With a sport activity in the store: stamp 2 and answer true.
    bool isStoreOfModelVersion2InContext(const std::shared_ptr<platform::ManagedObjectContext> &context);
    // Gives every entry one new default sport activity, saves, stamps 2. The error is required.
    bool migrateStoreFromModelVersion1ToVersion2InContext(const std::shared_ptr<platform::ManagedObjectContext> &context,
                                                          platform::Error *error);
    // Moves every entry's archived track points into a WorkoutStore row (times missing in the
    // points are computed at the entry's pace, 3.0 m/s without one) and clears `track`; stamps
    // 3 without saving. The error is required.
    bool migrateStoreFromModelVersion2ToVersion3InContext(const std::shared_ptr<platform::ManagedObjectContext> &context,
                                                          platform::Error *error);
    // A new store: one sport activity with the default name, saved, stamped 3.
    void initializeEmptyModelInContext(const std::shared_ptr<platform::ManagedObjectContext> &context);
    // The repairs of every opening, not saved: entries missing from their sport activity's list
    // are linked again and renamed "#DELETED? <name>"; the one broken route identifier of early
    // versions becomes the entry's date; week units without week or plan unit go.
    bool checkIntegrityInContext(const std::shared_ptr<platform::ManagedObjectContext> &context);
    // Backs an older store up and runs the steps up to the present version; a newer store fails
    // an assertion. Answers whether the store may be used.
    bool mayMigrateStoreInContext(const std::shared_ptr<platform::ManagedObjectContext> &context);

    // The model, made anew (the store and the tests' fixtures share it through
    // managedObjectModel()).
    static platform::ManagedObjectModelPtr makeManagedObjectModel();
    // The localised name of a new sport activity.
    static QString defaultSportActivityName();
    // The question after a failed save at quit, not yet shown: "quitAnyway" is its default
    // button (accept role), "cancel" the other one (reject role).
    static std::unique_ptr<QMessageBox> makeQuitAnywayAlert();

protected:
    // Shows an error to the user; answers whether it was recovered from.
    virtual bool presentError(const platform::Error &error);
    // Ends the editing of the focused field; false when it refuses its text.
    virtual bool commitEditing();
    // The modal question after a failed save at quit: true for "quitAnyway", false for "cancel".
    virtual bool runQuitAnywayAlert();

private:
    platform::ManagedObjectList fetchAll(const QString &entityName);
    void stampVersion(const std::shared_ptr<platform::ManagedObjectContext> &context, long version);

    QUrl _storeURL;
    std::shared_ptr<platform::PersistentStoreCoordinator> _coordinator;
    std::shared_ptr<platform::ManagedObjectContext> _context;
};
