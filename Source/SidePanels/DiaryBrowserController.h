#pragma once

#include <QString>
#include <QVariant>

#include <memory>

class ASActivity;
class MRWorkout;
class MRWorkoutGraphViewControlling;
class QObject;

// The diary browser of the sources pane: the training diary's activities. The sources pane gets
// it from the side-panel factory as a side-panel editor that also answers this interface.
class DiaryBrowserController
{
public:
    virtual ~DiaryBrowserController() = default;

    // Reloads the list, selects the activity (nullptr selects nothing) and scrolls it into view.
    virtual void setSelectedActivity(const std::shared_ptr<ASActivity> &activity) = 0;

    // Whether the browser's view is shown in the sources pane.
    virtual bool isVisible() const = 0;
    // The most recent of the selected activities; its stored route identifier names the route
    // it was recorded on.
    virtual std::shared_ptr<ASActivity> selectedActivity() const = 0;
    // The selected activity's workout; nullptr when none is selected or it has none.
    virtual std::shared_ptr<MRWorkout> selectedWorkout() const = 0;
    virtual bool canDeleteSelection() const = 0;
    // Moves the selection one row down or up in the list (newest first).
    virtual void selectNext(QObject *sender) { (void)sender; }
    virtual void selectPrevious(QObject *sender) { (void)sender; }
    virtual void deleteSelection(QObject *sender) = 0;

    // ---- route document: the workout graph's questions ----
    // The diary's value for the graph at the key path; nothing when it has none.
    virtual QVariant workoutGraphViewControllerValueForKeyPath(MRWorkoutGraphViewControlling *controller,
                                                               const QString &keyPath)
    {
        (void)controller;
        (void)keyPath;
        return {};
    }
};
