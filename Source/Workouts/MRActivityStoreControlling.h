#pragma once

#include <QList>
#include <QString>

#include <cstdint>
#include <memory>

class ASActivity;
class ASAthlete;
class ASHistoryPeriod;
class ASSportDiary;
namespace platform {
class Date;
}

// The process-wide activity store controller, as far as the document saves it.
class MRActivityStoreControlling
{
public:
    virtual ~MRActivityStoreControlling() = default;

    virtual void save() = 0;
    // The sport diary the user works in; nullptr when there is none.
    virtual std::shared_ptr<ASSportDiary> activeSportDiary() const { return nullptr; }

    // The shared store controller; nullptr until the application sets one.
    static std::shared_ptr<MRActivityStoreControlling> sharedStoreController();
    static void setSharedStoreController(const std::shared_ptr<MRActivityStoreControlling> &controller);

    // ---- Developer checks of the store: history periods, activities, athlete and diaries ----
    //
    // The store's own operations first; the checks (MRActivityStoreControlling+Testing.cpp) are
    // built on them.

    // Whether the store has its object context: without one it cannot fetch.
    virtual bool hasManagedObjectContext() const { return false; }
    // Every history period of the store's context, unsorted; empty when the fetch fails.
    virtual QList<std::shared_ptr<ASHistoryPeriod>> fetchHistoryPeriods() const { return {}; }
    // The periods of the diary and type whose span holds both dates (start <= startsBefore and
    // end >= endsAfter).
    virtual QList<std::shared_ptr<ASHistoryPeriod>> fetchHistoryPeriods(const std::shared_ptr<ASSportDiary> &diary,
                                                                        std::uint64_t type,
                                                                        const platform::Date &startsBefore,
                                                                        const platform::Date &endsAfter) const
    {
        (void)diary;
        (void)type;
        (void)startsBefore;
        (void)endsAfter;
        return {};
    }
    // The activities whose sport diary has the kind and belongs to the athlete.
    virtual QList<std::shared_ptr<ASActivity>> fetchActivities(std::uint64_t kind,
                                                               const std::shared_ptr<ASAthlete> &athlete) const
    {
        (void)kind;
        (void)athlete;
        return {};
    }
    // Reads the period again from the store, dropping (mergeChanges NO) or keeping its changes.
    virtual void refreshObject(const std::shared_ptr<ASHistoryPeriod> &period, bool mergeChanges)
    {
        (void)period;
        (void)mergeChanges;
    }
    virtual std::shared_ptr<ASAthlete> activeAthlete() const { return nullptr; }
    virtual QList<std::shared_ptr<ASActivity>> allActivities() const { return {}; }
    // The athlete's diary of the sport kind, or nullptr.
    virtual std::shared_ptr<ASSportDiary> diaryWithSportKind(std::uint64_t kind,
                                                             const std::shared_ptr<ASAthlete> &athlete) const
    {
        (void)kind;
        (void)athlete;
        return nullptr;
    }
    // A new diary of the kind for the athlete (required), titled "noName".
    virtual std::shared_ptr<ASSportDiary> addDiaryWithSportKind(std::uint64_t kind,
                                                                const std::shared_ptr<ASAthlete> &athlete)
    {
        (void)kind;
        (void)athlete;
        return nullptr;
    }
    // Deletes the athlete from the context, and with it its diaries, activities and periods.
    virtual void deleteAthlete(const std::shared_ptr<ASAthlete> &athlete) { (void)athlete; }

    // ---- selection history and view delegates: refreshing a route's workout ----
    // The one activity with the identifier; nullptr when there is none.
    virtual std::shared_ptr<ASActivity> activityWithIdentifier(const QString &identifier) const
    {
        (void)identifier;
        return nullptr;
    }

    // ---- Preferences window: the diaries ----
    // Deletes the diary from the store.
    virtual void deleteDiary(const std::shared_ptr<ASSportDiary> &diary) { (void)diary; }
};
