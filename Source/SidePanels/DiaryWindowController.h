#pragma once

#include "Platform/Foundation/Date.h"

#include <QList>
#include <QString>

#include <memory>

class ASActivity;
class ASSportDiary;
class MRRoute;
class MRWorkout;

namespace platform {
class Error;
}

// The training diary's window, shared by all documents.
class DiaryWindowController
{
public:
    virtual ~DiaryWindowController() = default;

    // The shared diary window; nullptr until the application sets one.
    static std::shared_ptr<DiaryWindowController> sharedInstance();
    static void setSharedInstance(const std::shared_ptr<DiaryWindowController> &controller);

    // Opens the diary window when the user left it open at the last quit.
    virtual void openDiaryWindowIfNeeded() = 0;
    virtual bool isVisible() const = 0;
    // The diary the user works in; nullptr when there is none.
    virtual std::shared_ptr<ASSportDiary> selectedDiary() const = 0;
    // A new entry for a run of the route on the date; nullptr with the error when none was made
    // (also when the diary already has an entry at that date).
    virtual std::shared_ptr<ASActivity> addEntryForRoute(const std::shared_ptr<MRRoute> &route,
                                                         const platform::Date &date,
                                                         const std::shared_ptr<ASSportDiary> &diary,
                                                         platform::Error *error) = 0;
    virtual std::shared_ptr<ASActivity> entryForDate(const platform::Date &date,
                                                     const std::shared_ptr<ASSportDiary> &diary) const = 0;
    virtual void setSelectedActivity(const std::shared_ptr<ASActivity> &activity) = 0;

    // ---- Entries for imported workouts ----

    // The error code of a diary that already has an entry at the workout's date.
    static inline const QString EntryAlreadyExistsError = QStringLiteral("entryAlreadyExists");
    // A new entry for the workout; nullptr with the error when none was made (the error
    // "entryAlreadyExists" when the diary has an entry at the workout's date).
    virtual std::shared_ptr<ASActivity> addEntryForWorkout(const std::shared_ptr<MRWorkout> &workout,
                                                           const std::shared_ptr<ASSportDiary> &diary,
                                                           platform::Error *error) = 0;
    // The diary entry made from the workout, or nullptr.
    virtual std::shared_ptr<ASActivity> entryForWorkout(const std::shared_ptr<MRWorkout> &workout) const = 0;

    // ---- Developer test cases: route network editing ----

    // The entries of the active diary, in diary order; empty when there is none.
    virtual QList<std::shared_ptr<ASActivity>> diaryEntries() const { return {}; }
};
