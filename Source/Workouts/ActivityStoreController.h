#pragma once

#include "Services/MRDocumentServices.h"
#include "Workouts/MRActivityStoreControlling.h"

#include "GeoUtils.h"

#include "Platform/AppKit/Application.h"
#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/Object.h"
#include "Platform/Store/ManagedObjectContext.h"
#include "Platform/Store/ManagedObjectModel.h"
#include "Platform/Store/PersistentStoreCoordinator.h"

#include <QStringList>
#include <QUrl>

#include <cstdint>
#include <exception>
#include <memory>
#include <optional>

// The gateway to the activity store, "ActivityStore.sqlite" in the application-support folder.
// The shared controller opens the store on first use, never earlier: a quit before any use
// leaves no file behind. A store the controller creates is stamped with the current data version,
// so a new user is never asked to migrate. Saving is explicit; a failed save is traced, shown in
// an alert and raised, and the context keeps its changes.
//
// Main thread only.
class ASActivity;
class ASAthlete;
class ASEquipment;
class ASHistoryPeriod;
class ASSportDiary;

class ActivityStoreController : public platform::Object, public MRActivityStoreControlling
{
public:
    using TerminateReply = platform::ApplicationDelegate::TerminateReply;

    // The store's data version that this program writes.
    static constexpr long ActivityStoreVersionCurrent = 8;
    static inline const QString StoreFileName = QStringLiteral("ActivityStore.sqlite");

    static std::shared_ptr<ActivityStoreController> sharedStoreController();
    // A controller over the context; it never opens the store itself.
    static std::shared_ptr<ActivityStoreController>
    activityStoreControllerWithManagedObjectContext(const platform::ManagedObjectContextPtr &context);
    // Registers the store's value transformers; done once before any store is opened.
    static void initialize();

    ActivityStoreController();

    platform::ManagedObjectModelPtr managedObjectModel();
    // The store file, computed on every call.
    QUrl persistentStoreURL() const;
    // Opens the store on first call. A store that does not open is presented and raised as an
    // exception named by the error's description; its file stays as it was. The controller keeps
    // no coordinator without its store: every later call raises the same exception again, without
    // presenting it again, so that nothing is ever read from or added to a store that is not there.
    platform::PersistentStoreCoordinatorPtr persistentStoreCoordinator();
    platform::ManagedObjectContextPtr managedObjectContext();
    void setManagedObjectContext(const platform::ManagedObjectContextPtr &context);
    // Whether the store was opened (a context exists).
    bool hasManagedObjectContext() const override { return bool(_managedObjectContext); }
    // Whether opening the store was tried and failed.
    bool failedToOpen() const { return bool(_openingFailure); }
    // Whether the store is open, opening it when it was never tried; for a user's request that
    // needs the store. A store that does not open (now or earlier) has its error presented once
    // for the request, and the answer is false.
    bool openForRequest();

    // Commits pending edits of bound controls and saves; a failed save goes to handleError,
    // which raises. A store that did not open holds nothing to save: nothing happens.
    void save() override;
    bool saveStore();
    // Traces the error and the context's pending objects, logs it, shows an alert and raises.
    [[noreturn]] void handleError(const platform::Error &error);
    // Never opened: quit now; edits that do not commit: cancel; otherwise save (which raises
    // when it fails, so the quit does not complete).
    TerminateReply applicationShouldTerminate();

    // ---- Week periods, equipment and stored routes (none of these saves) ----

    // The periods of the type that the entries are in, once per entry holding them; nothing
    // when none is.
    std::optional<platform::ObjectList> historyPeriodsForActivities(const platform::ManagedObjectList &activities,
                                                                    std::uint64_t historyType);
    // The diary's periods of the type, oldest first.
    QList<std::shared_ptr<ASHistoryPeriod>> historyPeriodsForDiary(const std::shared_ptr<ASSportDiary> &diary,
                                                                   std::uint64_t historyType);
    // The diary's period of the type that holds the date; nullptr without one (or without date).
    std::shared_ptr<ASHistoryPeriod> historyPeriodForDiary(const std::shared_ptr<ASSportDiary> &diary,
                                                           std::uint64_t historyType,
                                                           const std::optional<platform::Date> &date);
    // A new period; raises when the diary already has one for the type and date.
    std::shared_ptr<ASHistoryPeriod> addHistoryPeriodForDiary(const std::shared_ptr<ASSportDiary> &diary,
                                                              std::uint64_t type, const std::optional<platform::Date> &date);
    platform::ManagedObjectList allEquipments();
    // The item with the title; duplicates of the title are repaired first (the oldest answers).
    static std::shared_ptr<ASEquipment> equimentWithTitle(const QString &title,
                                                          const platform::ManagedObjectContextPtr &context);
    // The oldest item with the title, after the others were retitled "<title> 02", "<title> 03", ...
    static std::shared_ptr<ASEquipment> fixUniqueEquimentWithTitle(const QString &title,
                                                                   const platform::ManagedObjectContextPtr &context);
    std::shared_ptr<ASEquipment> equimentWithTitle(const QString &title);
    // A new item; raises when one with the title exists.
    static std::shared_ptr<ASEquipment> addEquipmentWithTitle(const QString &title,
                                                              const platform::ManagedObjectContextPtr &context);
    platform::ManagedObjectPtr storedRouteWithIdentifier(const QString &identifier);
    // A new stored route with the identifier; raises when one exists.
    platform::ManagedObjectPtr addStoredRouteWithIdentifier(const QString &identifier);

    // ---- Athlete and diaries ----

    static inline const QString SelectedSportDiaryKey = QStringLiteral("SelectedSportDiary");
    static inline const QString SpeedUnitsKey = QStringLiteral("MRSpeedUnits");

    // The store's athlete, made with a first running diary when there is none (not saved).
    std::shared_ptr<ASAthlete> activeAthlete() const override;
    std::shared_ptr<ASAthlete> initializeForNewAthlete();
    std::shared_ptr<ASSportDiary> createDiaryForActiveAthlete();
    // Oldest first.
    QList<std::shared_ptr<ASSportDiary>> allDiariesForAthlete(const std::shared_ptr<ASAthlete> &athlete);
    // The athlete's only diary of the title; nullptr for none or several.
    std::shared_ptr<ASSportDiary> diaryWithTitle(const QString &title, const std::shared_ptr<ASAthlete> &athlete);
    // The newest diary of the kind, else of a related kind (skating and skiing for other, racing
    // and mountain biking for biking).
    std::shared_ptr<ASSportDiary> diaryWithSportKind(std::uint64_t kind,
                                                     const std::shared_ptr<ASAthlete> &athlete) const override;
    // A new diary of the kind titled with the localized "noName".
    std::shared_ptr<ASSportDiary> addDiaryWithSportKind(std::uint64_t kind,
                                                        const std::shared_ptr<ASAthlete> &athlete) override;
    std::shared_ptr<ASSportDiary> diaryWithIdentifier(const QString &identifier);
    // Remembers the diary (its address) and its speed unit in the user defaults.
    void setActiveSportDiary(const std::shared_ptr<ASSportDiary> &diary);
    // The remembered diary, else the one with the most entries, else the athlete's oldest, else
    // a new one; saves its context on every call.
    std::shared_ptr<ASSportDiary> activeSportDiary() const override;
    void resetActiveSportDiary();
    QList<std::shared_ptr<ASActivity>> allActivities() const override;
    std::shared_ptr<ASActivity> activityWithIdentifier(const QString &identifier) const override;

    // ---- Diary entries ----

    // Raises when the diary cannot take entries: none, disposed, or without date or athlete.
    void assertDiary(const std::shared_ptr<ASSportDiary> &diary);
    // A new entry of the diary at the date (not saved).
    std::shared_ptr<ASActivity> addActivityToDiary(const std::shared_ptr<ASSportDiary> &diary, platform::Date date);
    // The entry must live in this controller's context.
    void deleteActivity(const std::shared_ptr<ASActivity> &activity);
    void deleteActivities(const QList<std::shared_ptr<ASActivity>> &activities);
    // The diary's entry at the time: within 300 s (720 s for entries before 2009), looked for in
    // the date's week and, near a week's edge, in the adjacent week.
    std::shared_ptr<ASActivity> activityForDiary(const std::shared_ptr<ASSportDiary> &diary, platform::Date date);
    // Whether the distances differ by at most 2.5 % of the reference's.
    bool hasActivitySimilarDistanceLike(const std::shared_ptr<ASActivity> &activity,
                                        const std::shared_ptr<ASActivity> &reference);

    // ---- Lists of the active diary (each saves through activeSportDiary) ----
    //
    // An empty list and nothing (std::nullopt) differ where the callers tell them apart: an
    // empty list says the question does not apply, nothing that no entry answers it.

    // The active diary's entries, newest first; raises (and shows) for an unusable diary.
    QList<std::shared_ptr<ASActivity>> allActivitiesForActiveSportDiary();
    // The flagged ones among them; nothing when none is flagged.
    std::optional<QList<std::shared_ptr<ASActivity>>> flaggedActivitiesForActiveSportDiary();
    // The entries within 2.5 % of the reference's distance; empty for a reference without
    // distance, nothing when none is.
    std::optional<QList<std::shared_ptr<ASActivity>>>
    activitiesWithSimilarDistanceToActivity(const std::shared_ptr<ASActivity> &reference);
    // Whether the entry has bounds that overlap the location's or whose corners lie at most
    // 5000 m (both corners together) from the location's.
    bool isActivity(const std::shared_ptr<ASActivity> &activity, const GeoRect &location);
    bool hasActivitySimilarLocationLike(const std::shared_ptr<ASActivity> &activity,
                                        const std::shared_ptr<ASActivity> &reference);
    // The entries near the reference's place; empty when the reference's workout has no
    // coordinates, nothing when none is near.
    std::optional<QList<std::shared_ptr<ASActivity>>>
    activitiesNearLocationToActivity(const std::shared_ptr<ASActivity> &reference);
    // The equipment of the active diary's entries, most recently used first, each once; the
    // walk stops once more than the limit were found (so limit + 1 at most). Nothing for none.
    std::optional<QList<std::shared_ptr<ASEquipment>>>
    allEquipmentsForActiveSportDiaryOrderedByUsageDateDescendingLimitCount(std::uint64_t limit);
    // The same over the entries of every diary, without limit.
    std::optional<QList<std::shared_ptr<ASEquipment>>> allEquimpentItemsOrderedByUsageDateDescending();
    // The distinct workout types, case-insensitively sorted; nothing for none.
    std::optional<QStringList> allWorkoutTypesForActiveSportDiary();

    static const QStringList &allWeatherConditions();
    static const QStringList &allMoodConditions();
    static const QStringList &allTerrainConditions();

    // Ends the edit of the focused bound control; false when the control refuses its text.
    // Replaceable for tests.
    std::function<bool()> commitEditing;

private:
    platform::ManagedObjectModelPtr _managedObjectModel;
    platform::PersistentStoreCoordinatorPtr _persistentStoreCoordinator;
    platform::ManagedObjectContextPtr _managedObjectContext;
    // What the failed opening raised, raised again by every later access; and the error it
    // presented (none when adding the store raised on its own).
    std::exception_ptr _openingFailure;
    std::optional<platform::Error> _openingError;
};
