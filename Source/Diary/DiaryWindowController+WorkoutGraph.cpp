#include "DiaryWindowController.h"
#include "MRWorkoutGraphViewController.h"
#include "MRWorkoutGraphViewControllerDelegate.h"

#include "ASActivity.h"
#include "Model/MRTrackController.h"
#include "Workouts/ActivityStoreController.h"
#include "Model/MRWorkout.h"

#include "Platform/Store/ManagedObjectContext.h"

#include <QLayout>

namespace DiaryWindowControllerWorkoutGraphFile {

// The diary window as the pane's data owner: the selected entries give the sport kind, the
// aggregates and the workouts laid over the content.
class WindowGraphOwner : public MRWorkoutGraphViewControllerDelegate
{
public:
    explicit WindowGraphOwner(DiaryWindowController *window) : _window(window) {}

    std::uint64_t sportActivityTypeForContentForWorkoutGraphViewController(MRWorkoutGraphViewControlling *) override
    {
        return _window ? _window->sportActivityTypeForContent() : 0;
    }
    QVariant workoutGraphViewControllerValueForKeyPath(MRWorkoutGraphViewControlling *, const QString &keyPath) override
    {
        return _window ? _window->valueForKeyPathOfContent(keyPath) : QVariant();
    }
    platform::UndoManager *undoManager() override
    {
        const auto store = _window ? _window->storeController() : nullptr;
        const auto context = store ? store->managedObjectContext() : nullptr;
        return context ? context->undoManager() : nullptr;
    }
    std::optional<QList<std::shared_ptr<MRWorkout>>> workoutsToDisplayInWorkoutGraphViewController(
        MRWorkoutGraphViewControlling *) override
    {
        return _window ? _window->workoutsToDisplay() : std::nullopt;
    }

private:
    QPointer<DiaryWindowController> _window;
};

} // namespace DiaryWindowControllerWorkoutGraphFile

void DiaryWindowController::setupWorkoutGraph()
{
    QWidget *container = workoutGraphContainer();
    if (_ibWorkoutGraphViewController || !container)
        return;
    // The pane reads the selected entry's workout from a track controller of its own; the map
    // marks the stretch selected in the graph.
    _ibWorkoutGraphViewController = MRWorkoutGraphViewController::create();
    _ibWorkoutGraphViewController->setTrackController(std::make_shared<MRTrackController>());
    _ibWorkoutGraphViewController->setMapView(_ibMapView);
    _ibWorkoutGraphViewController->setDelegate(std::make_shared<DiaryWindowControllerWorkoutGraphFile::WindowGraphOwner>(this));
    _ibWorkoutGraphViewController->installInView(container, nullptr);
    MRWorkoutGraphViewController *pane = _ibWorkoutGraphViewController.get();
    workoutGraphReload = [pane] { pane->reloadData(); };
    workoutGraphSetContent = [pane](const std::shared_ptr<MRWorkout> &workout) { pane->setContentTrack(workout); };
    const auto entry = selectedActivity();
    pane->setContentTrack(entry ? entry->workout() : nullptr);
    // The workout view can show its chart now.
    applyDataView();
}

void DiaryWindowController::teardownWorkoutGraph()
{
    if (!_ibWorkoutGraphViewController)
        return;
    workoutGraphReload = nullptr;
    workoutGraphSetContent = nullptr;
    _ibWorkoutGraphViewController->setDelegate(nullptr);
    _ibWorkoutGraphViewController->dispose();
    _ibWorkoutGraphViewController.reset();
}
