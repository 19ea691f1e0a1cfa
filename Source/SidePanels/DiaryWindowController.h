#pragma once

#include "Platform/Foundation/Date.h"

#include <QList>
#include <QString>

#include <memory>
#include <optional>

class ASActivity;
class QObject;
class ASSportDiary;
class MRRoute;
class MRWorkout;
class QObject;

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

    // ---- Import, export and diary test cases: replacing entries, the active diary ----

    // Removes the entry from its diary.
    virtual void removeEntry(const std::shared_ptr<ASActivity> &entry) { (void)entry; }
    // Brings the diary window to the front, making it when needed.
    virtual void orderWindowFront(QObject *sender) { (void)sender; }
    // The entries of the active diary.
    virtual QList<std::shared_ptr<ASActivity>> diaryEntries() const { return {}; }
    // The latest entry that used the route of the identifier, or nullptr.
    virtual std::shared_ptr<ASActivity> entryForRouteIdentifier(const QString &identifier) const
    {
        (void)identifier;
        return nullptr;
    }

    // ---- Read by the developer's selection report (selectionInfo:) ----

    // The entries that used the route; nothing when the diary keeps no such list.
    virtual std::optional<QList<std::shared_ptr<ASActivity>>> entriesForRoute(const std::shared_ptr<MRRoute> &) const
    {
        return std::nullopt;
    }
    // The mean hardness of the route's entries divided by the hardness of its distance, in metres.
    virtual double hardnessDistanceForRoute(const std::shared_ptr<MRRoute> &) const { return 0; }

    // ---- Read by the training plan ----

    // The selected entry, or nullptr.
    virtual std::shared_ptr<ASActivity> selectedActivity() const { return nullptr; }
    // Moves the selection one row down or up in the entries list (newest first).
    virtual void selectNext(QObject *sender) { (void)sender; }
    virtual void selectPrevious(QObject *sender) { (void)sender; }
};
