#pragma once

#include <memory>

class ASActivity;
class MRWorkout;
class QObject;

// The diary browser of the sources pane: the training diary's activities.
class DiaryBrowserController
{
public:
    virtual ~DiaryBrowserController() = default;

    // Whether the browser's view is shown in the sources pane.
    virtual bool isVisible() const = 0;
    virtual std::shared_ptr<ASActivity> selectedActivity() const = 0;
    // The selected activity's workout; nullptr when none is selected or it has none.
    virtual std::shared_ptr<MRWorkout> selectedWorkout() const = 0;
    virtual bool canDeleteSelection() const = 0;
    virtual void deleteSelection(QObject *sender) = 0;
};
