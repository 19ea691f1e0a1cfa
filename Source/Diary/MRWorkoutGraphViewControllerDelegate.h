#pragma once

#include <QList>
#include <QVariant>

#include <cstdint>
#include <memory>
#include <optional>

class MRWorkout;
class MRWorkoutGraphViewControlling;

namespace platform {
class UndoManager;
}

// What the workout graph pane asks of the window that owns its data: the document window (its
// active route, workout or section) or the diary window (the selected entries).
class MRWorkoutGraphViewControllerDelegate
{
public:
    virtual ~MRWorkoutGraphViewControllerDelegate() = default;

    // The sport kind of the content; kind 3 (running) is shown as pace, every other as speed.
    virtual std::uint64_t sportActivityTypeForContentForWorkoutGraphViewController(
        MRWorkoutGraphViewControlling *pane) = 0;
    // An aggregate of the content (read as a double), or nil to let the pane read the track.
    virtual QVariant workoutGraphViewControllerValueForKeyPath(MRWorkoutGraphViewControlling *pane,
                                                               const QString &keyPath) = 0;
    // The owner's undo manager (the pane keeps the question for its owners; it never asks).
    virtual platform::UndoManager *undoManager() = 0;
    // The workouts laid over the content (may include the content workout); nothing when the
    // owner does not answer.
    virtual std::optional<QList<std::shared_ptr<MRWorkout>>> workoutsToDisplayInWorkoutGraphViewController(
        MRWorkoutGraphViewControlling *pane)
    {
        (void)pane;
        return std::nullopt;
    }
};
