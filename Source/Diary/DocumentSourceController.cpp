/*
 * Shows one of three browsers at a time in a window pane. The show methods and the default view
 * run the same two steps: installControllerForPanelIndex closes the outgoing browser, makes and
 * opens the incoming one and stores the index in the user defaults, then updateForPanel brings the
 * buttons and the window's toolbar in line. The first step compares with currentPanelIndex() but
 * does not change it, so its callers here run the second straight after. Uninstalling a panel
 * empties the member that held its browser, so the accessors give nullptr for it from then on.
 */
#include "DocumentSourceController.h"

#include "DiaryBrowserController.h"
#include "MRActivityBrowsing.h"
#include "MRDocumentSourcePane.h"
#include "MapModelMergeEditorController.h"
#include "MRPanelEditorController.h"
#include "MRPanelFactory.h"
#include "RoutesBrowserController.h"

#include "ASActivity.h"
#include "DocumentInterfaces/MRRouteDocumentInterfaces.h"
#include "HVApplicationLocalizer.h"
#include "HVBackgroundView.h"
#include "HVTaskQueue.h"
#include "HVViewStyle.h"
#include "Image+UXKit.h"
#include "MRModelController.h"
#include "MRRoute.h"

#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/UserDefaults.h"

#include <QBoxLayout>
#include <QPushButton>
#include <QWidget>

#include <utility>

namespace DocumentSourceControllerFile {

// The wait before the diary browser is asked to select an activity: it loads its list first.
constexpr double ActivitySelectionDelay = 0.1;

// The browsers keep their document weakly, as window controllers do.
std::weak_ptr<platform::Document> weakDocument(platform::Document *document)
{
    if (!document)
        return {};
    // The lock gives an empty pointer for a document that no shared_ptr owns, and the weak pointer
    // returned is then empty too.
    return std::static_pointer_cast<platform::Document>(document->weak_from_this().lock());
}

} // namespace DocumentSourceControllerFile

using namespace DocumentSourceControllerFile;

DocumentSourceController::DocumentSourceController()
    : MRSwitchPanelController(NibName, &platform::Bundle::main())
{
}

DocumentSourceController::~DocumentSourceController()
{
    // The signature starts with this pane's address, so selections queued by other panes stay in
    // the queue. It has to be built exactly as in showActivity, or the pending task is not found.
    HVTaskQueue::defaultMainQueue()->cancelPerformSelectorsWithSignature(
        QString::asprintf("%p_", static_cast<const void *>(this)) + QStringLiteral("setSelectedActivity"));
    // Browsers still held report to this pane no longer.
    for (const auto &browser : {_diaryBrowser, std::static_pointer_cast<MRPanelEditorController>(_routesBrowser),
                                _mapModelMergeEditor}) {
        // An empty member is the normal case here, because uninstalling a panel clears it.
        if (browser)
            browser->setDelegate(nullptr);
    }
}

void DocumentSourceController::loadView()
{
    // Texts are keys of the strings table of the same name; the localisation replaces them.
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *switchBar = new HVBackgroundView(this);
    switchBar->setObjectName(QStringLiteral("sourceSwitchBar"));
    auto *buttons = new QHBoxLayout(switchBar);
    buttons->setContentsMargins(6, 4, 6, 4);
    buttons->setSpacing(4);
    const platform::Bundle *bundle = &platform::Bundle::named(QStringLiteral("Moravel"));
    const auto makeButton = [&](const QString &key, const QString &image, unsigned long tag) {
        auto *button = new QPushButton(key, switchBar);
        button->setObjectName(key);
        // setChecked in updateForPanel has an effect on a checkable button only.
        button->setCheckable(true);
        button->setIcon(UXKit::imageNamed(image, bundle));
        // The tag carries the panel index, since togglePanelView is handed nothing but the button.
        button->setProperty("tag", qulonglong(tag));
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        buttons->addWidget(button);
        // The switch decides the buttons' states; a click must not flip one on its own.
        QObject::connect(button, &QPushButton::clicked, this, [this, button] { togglePanelView(button); });
        return button;
    };
    _ibActivitiesButton = makeButton(QStringLiteral("activitiesButton"), QStringLiteral("toolbarActivities"),
                                     ActivitiesPanelIndex);
    _ibRoutesButton = makeButton(QStringLiteral("routesButton"), QStringLiteral("toolbarRoutes"), RoutesPanelIndex);
    _ibTracksButton = makeButton(QStringLiteral("tracksButton"), QStringLiteral("toolbarTracks"), TracksPanelIndex);
    auto *contentArea = new QWidget(this);
    contentArea->setObjectName(QStringLiteral("sourceContentArea"));
    layout->addWidget(switchBar);
    layout->addWidget(contentArea, 1);
    // installContentView and closeBrowser reach the area through contentArea(), so it has to be
    // registered before a panel is installed.
    setSwitchBar(switchBar);
    setContentArea(contentArea);
    setView(this);
}

QString DocumentSourceController::localizedStringForKey(const QString &key)
{
    return HVApplicationLocalizer::localize(key, NibName);
}

void DocumentSourceController::viewDidLoad()
{
    MRSwitchPanelController::viewDidLoad();
    installDefaultView();
}

// ---- Switching ----

void DocumentSourceController::installDefaultView()
{
    // A stored 2 reopens the tracks panel. The value is not checked against the three indexes; one
    // that matches none ends in the default branch of the switch.
    const qint64 stored = platform::UserDefaults::standard().integerForKey(IndexOfDefaultViewKey);
    const auto index = static_cast<unsigned long>(stored);
    // Nothing is shown yet: the next step always installs.
    setCurrentPanelIndex(NotFound);
    installControllerForPanelIndex(index);
    updateForPanel(index);
}

void DocumentSourceController::installControllerForPanelIndex(unsigned long index)
{
    // Choosing the panel already shown keeps its browser and whatever is selected in it.
    // showActivity relies on this when the diary is open already.
    if (index == currentPanelIndex())
        return;
    // This has to come before the new browser opens: leaving the activities panel writes the last
    // selected route to the model, and the routes browser opens on that route.
    unInstallControllerForPanelIndex(currentPanelIndex());
    const auto factory = MRPanelFactory::factory();
    switch (index) {
    case TracksPanelIndex:
        // Without a factory the member stays empty; openBrowser then returns at once and the panel
        // has no browser.
        if (!_mapModelMergeEditor && factory)
            _mapModelMergeEditor = factory->mapModelMergeEditorWithDelegate(this);
        openBrowser(_mapModelMergeEditor);
        break;
    case RoutesPanelIndex:
        if (!_routesBrowser)
            _routesBrowser = MRPanelEditorController::paneControllerWithDelegate<RoutesBrowserController>(this);
        openBrowser(_routesBrowser);
        break;
    case ActivitiesPanelIndex:
        if (!_diaryBrowser && factory)
            _diaryBrowser = factory->diaryBrowserWithDelegate(this);
        openBrowser(_diaryBrowser);
        break;
    // An index such as 5 ends here: the old browser is closed, none is opened, and 5 is still
    // stored below.
    default:
        break;
    }
    // Also an index without a panel: the user then chooses one with a button.
    platform::UserDefaults &defaults = platform::UserDefaults::standard();
    defaults.setInteger(static_cast<qint64>(index), IndexOfDefaultViewKey);
    defaults.synchronize();
}

void DocumentSourceController::openBrowser(const std::shared_ptr<MRPanelEditorController> &browser)
{
    if (!browser)
        return;
    // The document is set before opening, so the browser already has it when open runs.
    browser->setDocument(weakDocument(document()));
    browser->open(nullptr);
}

void DocumentSourceController::unInstallControllerForPanelIndex(unsigned long index)
{
    switch (index) {
    case RoutesPanelIndex:
        // The exchange empties the member before the browser closes, so routesBrowser() gives
        // nullptr to code that runs during the close. The argument keeps the browser alive until
        // closeBrowser returns.
        closeBrowser(std::exchange(_routesBrowser, {}));
        break;
    case TracksPanelIndex:
        closeBrowser(std::exchange(_mapModelMergeEditor, {}));
        break;
    case ActivitiesPanelIndex: {
        // The routes browser opens on the route of the activity the user looked at last.
        const MRRouteDocumentInterfaces document = routeDocument();
        const auto model = document ? document.model->modelController() : nullptr;
        if (const MRActivityBrowsing *diary = activityBrowser(); diary && model) {
            const auto activity = diary->selectedActivity();
            const QString identifier = activity ? activity->storedRouteIdentifier() : QString();
            // An activity without a route, or with one this document does not hold, leaves the
            // model's last selected route as it was.
            if (!identifier.isEmpty() && model->routeWithIdentifier(identifier))
                document.model->setLastSelectedRouteIdentifier(identifier);
        }
        // Closing comes last because activityBrowser() above reads the same member to find the
        // selected activity.
        closeBrowser(std::exchange(_diaryBrowser, {}));
        break;
    }
    default:
        break;
    }
}

void DocumentSourceController::closeBrowser(std::shared_ptr<MRPanelEditorController> browser)
{
    if (!browser)
        return;
    // The view is fetched before the close, and only from a window that is loaded. QPointer turns
    // null if the close itself destroys the view, which the test below then notices.
    QPointer<QWidget> view = browser->isWindowLoaded() ? browser->contentView() : nullptr;
    if (!browser->isClosed())
        browser->close();
    // The closed browser's view leaves the content area; nothing shows it again.
    if (view && contentArea() && view->parentWidget() == contentArea()) {
        view->hide();
        view->setParent(nullptr);
        // Deletion waits for the event loop, so a switch started from a handler inside this view
        // does not destroy the view during its own call.
        view->deleteLater();
    }
}

void DocumentSourceController::updateForPanel(unsigned long index)
{
    MRSwitchPanelController::updateForPanel(index);
    // The state is read back after the base has run, and the buttons follow it and not the index
    // passed in.
    const unsigned long current = currentPanelIndex();
    const auto set = [](QPushButton *button, bool on) {
        if (!button)
            return;
        button->setChecked(on);
        button->setDown(false);
    };
    set(_ibActivitiesButton, current == ActivitiesPanelIndex);
    set(_ibRoutesButton, current == RoutesPanelIndex);
    set(_ibTracksButton, current == TracksPanelIndex);
    // The window's toolbar marks the same browser, whichever button chose it: the pane's own or
    // the toolbar's.
    const MRRouteDocumentInterfaces document = routeDocument();
    // The toolbar is touched only if the document names this very pane as its source controller. A
    // null document makes the cast give nullptr and skips the step.
    if (const auto *pane = dynamic_cast<MRDocumentSourcePane *>(document.document); pane && pane->sourceController().get() == this)
        document.window->updateSelectedToolbarItemForSourceController();
}

QObject *DocumentSourceController::viewControllerForPanelIndex(unsigned long index)
{
    switch (index) {
    case ActivitiesPanelIndex:
        return _diaryBrowser.get();
    case RoutesPanelIndex:
        return _routesBrowser.get();
    case TracksPanelIndex:
        return _mapModelMergeEditor.get();
    default:
        return MRSwitchPanelController::viewControllerForPanelIndex(index);
    }
}

void DocumentSourceController::installContentView(QWidget *view)
{
    // The old strip goes first, also when no new view follows, so an empty area has no strip.
    // Deleting a null pointer does nothing.
    delete _titleStrip;
    MRSwitchPanelController::installContentView(view);
    QWidget *area = contentArea();
    if (!view || !area)
        return;
    // The strip sits along the top edge of the area; the browser's view takes the rest.
    auto *strip = new HVBackgroundView(QRectF(0, 0, area->width(), TitleStripHeight), area);
    strip->setObjectName(QStringLiteral("sourceTitleStrip"));
    strip->setGradientType(1);
    strip->setBorderColor(HVViewStyle::sharedDefaultStyle()->paneFrameColor());
    strip->setBorderWidth(1.0);
    strip->setBorderEdges(SwitchBarBorderEdges);
    strip->setFixedHeight(TitleStripHeight);
    // Index 0 puts the strip above the view that the base has just installed. In an area without a
    // box layout the strip keeps the rectangle it was made with.
    if (auto *layout = qobject_cast<QBoxLayout *>(area->layout()))
        layout->insertWidget(0, strip);
    // A child added to a parent that is already visible stays hidden until it is shown.
    strip->show();
    _titleStrip = strip;
}

void DocumentSourceController::showPanel(unsigned long index)
{
    installControllerForPanelIndex(index);
    updateForPanel(index);
}

void DocumentSourceController::showActivity(const std::shared_ptr<ASActivity> &activity)
{
    showPanel(ActivitiesPanelIndex);
    // Without an activity the call just shows the panel and leaves the diary's own selection.
    if (!activity || !_diaryBrowser)
        return;
    // The task holds the diary weakly, so a queued selection does not keep a closed browser alive.
    // If the user leaves the panel within the delay, the lock fails or isClosed() is true, and the
    // selection is dropped.
    const std::weak_ptr<MRPanelEditorController> weakDiary = _diaryBrowser;
    HVTaskQueue::defaultMainQueue()->dispatchTaskMain(
        QString::asprintf("%p_", static_cast<const void *>(this)) + QStringLiteral("setSelectedActivity"),
        ActivitySelectionDelay, [weakDiary, activity] {
            const auto browser = weakDiary.lock();
            if (auto *diary = dynamic_cast<MRActivityBrowsing *>(browser.get()); diary && !browser->isClosed())
                diary->setSelectedActivity(activity);
        });
}

void DocumentSourceController::showRoute(const std::shared_ptr<MRRoute> &route)
{
    showPanel(RoutesPanelIndex);
    if (route && _routesBrowser)
        _routesBrowser->setSelectedRoute(route);
}

void DocumentSourceController::showTrackEditor()
{
    showPanel(TracksPanelIndex);
}

DiaryBrowserController *DocumentSourceController::diaryBrowser() const
{
    // The member has the general panel type, so the cast gives nullptr both when the diary is not
    // shown and when the factory made another kind of browser.
    return dynamic_cast<DiaryBrowserController *>(_diaryBrowser.get());
}

MRActivityBrowsing *DocumentSourceController::activityBrowser() const
{
    return dynamic_cast<MRActivityBrowsing *>(_diaryBrowser.get());
}

RoutesBrowserController *DocumentSourceController::routesBrowser() const
{
    return _routesBrowser.get();
}

MapModelMergeEditorController *DocumentSourceController::mapModelMergeEditor() const
{
    return dynamic_cast<MapModelMergeEditorController *>(_mapModelMergeEditor.get());
}

void DocumentSourceController::dispose()
{
    // With the member already empty this closes nothing, as closeBrowser returns on null.
    unInstallControllerForPanelIndex(currentPanelIndex());
    MRSwitchPanelController::dispose();
}
