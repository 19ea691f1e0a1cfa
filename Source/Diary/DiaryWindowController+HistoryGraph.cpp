#include "DiaryWindowController.h"
#include "DiaryHistoryGraphController.h"
#include "DiaryHistoryGraphDataSource.h"

#include "ASActivity.h"
#include "HVArrayController.h"
#include "HVGraph2View.h"

#include <QLayout>

namespace DiaryWindowControllerHistoryGraphFile {

// The weeks graph reads the window through this: the window's own accessors answer with the
// entry and controller types the diary works in, the graph with the plain object types.
class WindowGraphSource : public DiaryHistoryGraphDataSource
{
public:
    explicit WindowGraphSource(const DiaryWindowController *window) : _window(window) {}

    platform::ObjectList filteredDiaryEntries() const override
    {
        platform::ObjectList objects;
        for (const std::shared_ptr<ASActivity> &entry : _window->filteredDiaryEntries())
            objects.append(entry);
        return objects;
    }
    std::shared_ptr<platform::ArrayController> runLogArrayController() const override
    {
        return _window->runLogArrayController();
    }
    QString windowNibName() const override { return _window->windowNibName(); }

private:
    const DiaryWindowController *_window;
};

} // namespace DiaryWindowControllerHistoryGraphFile

void DiaryWindowController::setupHistoryGraph()
{
    QWidget *container = weeksGraphContainer();
    if (_historyGraphController || !container)
        return;
    auto *graph = new HVGraph2View(container);
    graph->setObjectName(QStringLiteral("runLogHistoryGraphView"));
    container->layout()->addWidget(graph);
    _historyGraphSource = std::make_unique<DiaryWindowControllerHistoryGraphFile::WindowGraphSource>(this);
    _historyGraphController =
        std::make_unique<DiaryHistoryGraphController>(_historyGraphSource.get(), selectedDiary());
    _historyGraphController->setGraphView(graph);
    _historyGraphController->awake();
    _historyGraphController->setupBindings();
    DiaryHistoryGraphController *controller = _historyGraphController.get();
    historyGraphReload = [controller] { controller->reloadData(); };
    historyGraphSelectWeeks = [controller](std::optional<platform::Date> first, std::optional<platform::Date> last) {
        controller->setSelecedWeeksFromDate(first, last);
    };
    // The weeks view can show its chart now.
    applyDataView();
}

void DiaryWindowController::teardownHistoryGraph()
{
    if (!_historyGraphController)
        return;
    historyGraphReload = nullptr;
    historyGraphSelectWeeks = nullptr;
    _historyGraphController->teardownBindings();
    _historyGraphController->dispose();
    _historyGraphController.reset();
    _historyGraphSource.reset();
}
