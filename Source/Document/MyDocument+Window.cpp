// The document window's set-up: the window's views become the document's, the model controller
// meets its array controllers, the map view and the side panels are configured, the zoom bar and
// the context menu are built, the window is localised, and the observations through which model,
// selection and map changes reach the document are registered (and taken down again).

#include "MyDocument.h"
#include "MRDocumentMessages.h"

#include "MRDocumentMap.h"

#include "MyDocumentWindow.h"

#include "GeoViewPackage/MapView.h"
#include "HVApplicationLocalizer.h"
#include "HVBackgroundView.h"
#include "HVButtonArray.h"
#include "HVDebug.h"
#include "HVExtendedArrayController.h"
#include "HVKeyValueObserver.h"
#include "HVStringLocalizer.h"
#include "HVTaskQueue.h"
#include "HVTraceLog.h"
#include "HVUndoManager.h"
#include "HVViewStyle.h"
#include "MRKitLocalizer.h"
#include "MRModelController.h"
#include "MRRoute.h"
#include "MRSection.h"
#include "MRTrackController.h"
#include "MRWayPoint.h"
#include "Diary/DiaryWindowController.h"
#include "SidePanels/DocumentStackedPaneController.h"
#include "TBDispatchQueue.h"

#include "Platform/AppKit/Button.h"
#include "Platform/AppKit/ProgressSheet.h"
#include "Platform/AppKit/ResponderChain.h"
#include "Platform/AppKit/SegmentedControl.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/KeyValueChange.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/UserDefaults.h"

#include <QEvent>
#include <QLabel>
#include <QMenu>
#include <QSlider>
#include <QToolButton>

namespace MyDocumentWindowSetup {

// One button of the zoom bar: the view kit's template icon, the tag that selects the zoom
// command, and the key of its tool tip.
struct ZoomButton
{
    long icon;
    int tag;
    const char *toolTipKey;
};
// The rows are added in this order, so it is the order of the buttons in the bar, while the tags
// keep their own numbering: the second button, for instance, carries tag 6. Moving a row changes
// only the layout; changing a tag changes which command the button asks for.
constexpr ZoomButton ZoomButtons[] = {
    {21, 0, "zoomBarZoomInToolTip"},  {29, 6, "zoomBarLocationToolTip"}, {23, 2, "zoomBarFitToolTip"},
    {24, 3, "zoomBarHikingToolTip"},  {26, 4, "zoomBarNaturalToolTip"},  {28, 5, "zoomBarWorldToolTip"},
    {22, 1, "zoomBarZoomOutToolTip"},
};
// The bar's distance from the map's top and right edges.
constexpr int ZoomBarInset = 12;

// The observation triggers: once at registration, then on every change.
constexpr quint64 InitialAndChangeTrigger = HVKeyValueObserverTriggerInitial | HVKeyValueObserverTriggerChange;

// The joined path is "arrangedObjects.@count", where @count is the key-value coding operator for a
// collection's size. Watching it reports that objects were added or removed without comparing the
// arrays themselves.
const QString ArrangedObjectsCountKeyPath =
    QStringLiteral("%1.%2").arg(QStringLiteral("arrangedObjects"), QStringLiteral("@count"));

// Keeps the zoom bar at the map's top right corner as the map is resized (the bar's flexible
// left and bottom margins in the map's y-up frame).
class ZoomBarPlacement : public QObject
{
public:
    // The bar is the QObject parent, so this helper is deleted with the bar and needs no other
    // owner; Qt then drops the event filter by itself. The first placement is made here because
    // the map may not be resized for a long time after the bar appears.
    ZoomBarPlacement(HVButtonArray *bar, QWidget *mapView)
        : QObject(bar)
        , _bar(bar)
    {
        mapView->installEventFilter(this);
        place(mapView);
    }

    // Qt measures y downwards, so the inset serves directly as the top distance. With a map 800
    // wide and a bar 81 wide, x is 800 - 81 - 12 = 707 and y is 12. The bar's width must be final
    // before this runs, as x is derived from it.
    void place(const QWidget *mapView)
    {
        _bar->move(mapView->width() - _bar->width() - ZoomBarInset, ZoomBarInset);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Resize && watched == _bar->parentWidget())
            place(static_cast<QWidget *>(watched));
        // Returning false lets the map view handle its own resize event as well; returning true
        // would swallow it.
        return false;
    }

private:
    HVButtonArray *_bar;
};

// The key paths the document observes on the objects of its three array controllers. Registration
// and removal both read these lists, so what is taken down matches what was set up as long as the
// lists stay the same in between.
struct KeyPathSets
{
    QStringList wayPoints;
    QStringList sections;
    QStringList routes;
};

// The function's static is created on the first call and shared by every document in the process.
// It is handed out by reference so that setupDependentKeys can fill it in place.
KeyPathSets &keyPathSets()
{
    static KeyPathSets sets;
    return sets;
}

platform::KeyValueChange makeChange(const QVariant &oldValue, const QVariant &newValue)
{
    platform::KeyValueChange change;
    change.oldValue = oldValue;
    change.newValue = newValue;
    return change;
}

// A change whose old and new values are equal counts as none. setupBindings relies on this when it
// passes the same value twice, which runs a reaction without making it act as if something had
// moved.
bool hasChange(const platform::KeyValueChange &change)
{
    return !platform::isEqual(change.newValue, change.oldValue);
}

void expectMainQueueForWindow()
{
    if (!TBDispatchQueue::mainQueue()->isCurrentDispatchQueue())
        hvdebug::fail(HV_CHECK_SITE(true), "TBDispatchQueue.mainQueue.isCurrentDispatchQueue");
}

// The changed object as the observed class; a nil object passes, any other class is a failed
// expectation.
template<typename T>
std::shared_ptr<T> expectedObject(const platform::ObjectPtr &object)
{
    // The cast gives null both for a nil object and for one of another class, so the original
    // pointer is tested as well to tell the two apart. The result shares ownership with the
    // argument.
    auto typed = std::dynamic_pointer_cast<T>(object);
    if (object && !typed)
        hvdebug::fail(HV_CHECK_SITE(true), QStringLiteral("invalid object of class %1").arg(object->className()));
    return typed;
}

} // namespace MyDocumentWindowSetup

using namespace MyDocumentWindowSetup;

// ---- Observed key paths ----

void MyDocument::setupDependentKeys()
{
    // All three lists are assigned together, so a repeated call leaves the same contents. The
    // names must match the strings compared in the attribute reactions further down: a path added
    // here without a branch there would still be observed, but would only raise the change count.
    KeyPathSets &sets = keyPathSets();
    sets.wayPoints = {QStringLiteral("geoBounds"), QStringLiteral("name")};
    sets.sections = {QStringLiteral("comment"), QStringLiteral("rating")};
    sets.routes = {QStringLiteral("name"), QStringLiteral("arrangedRoutePoints")};
}

QStringList MyDocument::wayPointObservedKeyPaths()
{
    // An empty list means that nothing has been filled yet. Whichever of the three accessors is
    // called first fills the lists for all of them, so callers need no set-up call of their own.
    if (keyPathSets().wayPoints.isEmpty())
        setupDependentKeys();
    return keyPathSets().wayPoints;
}

QStringList MyDocument::sectionObservedKeyPaths()
{
    if (keyPathSets().sections.isEmpty())
        setupDependentKeys();
    return keyPathSets().sections;
}

QStringList MyDocument::routeObservedKeyPaths()
{
    if (keyPathSets().routes.isEmpty())
        setupDependentKeys();
    return keyPathSets().routes;
}

// ---- The window ----

void MyDocument::makeWindowControllers()
{
    auto *window = new MyDocumentWindow;
    addWindowController(window);
    // Built and set up now: the file read is applied before the window is first shown.
    window->loadedWindow();
}

void MyDocument::windowControllerDidLoadNib(MyDocumentWindow *windowController)
{
    // The steps below create and alter widgets, which Qt allows only on the GUI thread.
    expectMainQueueForWindow();
    // The layout's outlets.
    _windowController = windowController;
    // The outlets are taken over before any set-up step runs, because those steps read the members
    // and quietly skip what is null. If the map view were assigned later, the zoom bar, the
    // location search and the map's bindings would all be left out.
    _ibDocumentWindow = windowController;
    setMapView(windowController->mapView());
    // The pane controller receives its container before it is awakened, and the document takes it
    // only once it is ready.
    const auto paneController = std::make_shared<DocumentStackedPaneController>();
    paneController->setPaneContainer(windowController->paneContainer());
    paneController->awakeFromNib();
    setPaneController(paneController);
    _bookmarkContainer = windowController->bookmarkContainer();
    setMapViewScaleSliderView(windowController->scaleSlider());
    setWayPointSearchFieldView(windowController->wayPointSearchField());
    setStatusTextField(windowController->statusTextField());
    setStatusImageView(windowController->statusImageView());
    messages().setProgressContentView(windowController->progressContentView());
    _ibMapViewContextMenu = windowController->mapViewContextMenu();
    _ibMapQualityLayerSelectionMenu = windowController->mapQualityLayerSelectionMenu();
    setMapViewModeTools(windowController->mapViewModeTools());

    // setupViews comes before setupBindings so that the model controller has its array
    // controllers, and the map its model controller and delegate, before the first observations
    // fire. setupContextMenu needs both menu outlets from above.
    setupToolbar();
    setupViews();
    setupContextMenu();
    setupBindings();
    setupLocalisation();
    setupRouteSynchronizer();
    DiaryWindowController::openDiaryWindowIfNeeded();
    windowController->setFrameAutosaveName(WindowFrameAutosaveName);
    updateDataRepresentation();
    // This comes after setupViews has applied the user's default for the graph, so an empty
    // document starts with the graph collapsed whatever that default says. The graph and the
    // window controller each keep their own collapsed state and are told together.
    if (emptyDocument()) {
        if (const auto &graph = map().workoutGraphViewController())
            graph->collaseSplitView();
        windowController->setWorkoutGraphCollapsed(true);
    }
    // Stores the registered default in the user's own defaults.
    platform::UserDefaults &defaults = platform::UserDefaults::standard();
    defaults.setInteger(defaults.integerForKey(MapDownloadQualityDefault), MapDownloadQualityDefault);
    // The window may take the whole screen as the application's primary window.
    windowController->setWindowFlag(Qt::WindowFullscreenButtonHint, true);
}

void MyDocument::setupViews()
{
    if (!hvUndoManager())
        hvdebug::fail(HV_CHECK_SITE(true), "[[self undoManager] isKindOfClass:[HVUndoManager class]]");
    modelController()->setUndoManager(hvUndoManager());
    modelController()->setWayPointsController(wayPointsController());
    modelController()->setSectionsController(sectionsController());
    modelController()->setRoutesController(routesController());

    // The cast yields null when the container is missing or is a plain widget, and the frame
    // styling is then skipped.
    if (auto *container = qobject_cast<HVBackgroundView *>(_bookmarkContainer.data())) {
        container->setBorderWidth(1.0);
        container->setBorderEdges(40);
        container->setBorderColor(HVViewStyle::sharedDefaultStyle()->paneFrameColor());
        container->setGradientType(1);
    }

    messages().setupLoadProgressView();

    setModeForMapViewTools(0);
    setSelectedTool(SelectionTool);
    showSourcesSwitchPane();
    setupZoomButtonBar();
    setupLocactionSearch();

    // An existing graph controller is kept and one is made only when there is none. The factory's
    // result is tested again below, since the document also works without a graph.
    if (!map().workoutGraphViewController())
        map().setWorkoutGraphViewController(MRWorkoutGraphViewControlling::make());
    if (const auto &graph = map().workoutGraphViewController()) {
        if (_windowController)
            graph->installInView(_windowController->workoutGraphPane(), this);
        graph->setSplitViewAutosaveName(WorkingAreaSplitViewAutosaveName);
        // When the default is false, both the graph's split view and the window's pane are
        // collapsed. When it is true, only the window is told, and the graph is left as its
        // installation and autosave name arranged it.
        const bool shows = platform::UserDefaults::standard().boolForKey(ConditionallyShowsWorkoutGraphViewDefault);
        if (!shows)
            graph->collaseSplitView();
        if (_windowController)
            _windowController->setWorkoutGraphCollapsed(!shows);
    }

    // awake comes last, when the map already has its model controller, its delegate and its
    // identifier. The delegate is taken from shared_from_this, so the document must already be
    // owned by a shared pointer when this runs.
    if (_ibMapView) {
        _ibMapView->setShouldShowEmptyMessageView(platform::debugEnabled());
        _ibMapView->setModelController(modelController());
        _ibMapView->setUserDelegate(std::static_pointer_cast<MyDocument>(shared_from_this()));
        _ibMapView->setIdentifier(MainDocumentMapViewIdentifier);
        _ibMapView->awake();
    }

    setupModeToolTips();
}

void MyDocument::setupModeToolTips()
{
    platform::SegmentedControl *tools = _ibMapViewModeTools;
    if (!tools)
        return;
    // Localising comes first because both loops below read its results: the first copies each
    // button's translated text into the segment's label, the second appends the key to the
    // translated tool tip.
    HVApplicationLocalizer::localizeView(tools, QStringLiteral("MyDocument"), &platform::Bundle::main());
    // The localised titles change the segments' widths: they are laid out again.
    for (int segment = 0; segment < tools->segmentCount(); ++segment) {
        if (QToolButton *button = tools->segmentButton(segment))
            tools->setLabel(button->text(), segment);
    }
    tools->updateGeometry();
    // The first five segments are the map's modes 1 to 5 and show their keys; the track editor
    // has none, and a segment beyond it none known.
    for (int segment = 0; segment < tools->segmentCount(); ++segment) {
        QToolButton *button = tools->segmentButton(segment);
        if (!button || segment == int(TrackEditorTool))
            continue;
        // Segments count from 0 and modes from 1, so segment 0 asks for the key of mode 1 and
        // segment 4 for that of mode 5. A tool tip "Select" with key "1" would become "Select
        // [1]".
        const QChar key = segment < int(TrackEditorTool) ? MapViewKeyboard::keycharForInteractionMode(segment + 1) : QLatin1Char('?');
        button->setToolTip(QStringLiteral("%1 [%2]").arg(button->toolTip(), key));
    }
}

void MyDocument::setupZoomButtonBar()
{
    // An existing bar is kept, so a second call adds no second set of buttons. Without a map view
    // there is nothing to place the bar in.
    if (map().buttonArray() || !_ibMapView)
        return;
    // The origin given here is provisional, as ZoomBarPlacement moves the bar to its corner. The
    // map view has to be the bar's parent widget, because the placement's event filter compares
    // the resized widget with that parent.
    auto *bar = new HVButtonArray(QRectF(50, 50, 81, 28), _ibMapView);
    bar->setObjectName(QStringLiteral("zoomButtonBar"));
    for (const ZoomButton &entry : ZoomButtons) {
        platform::Button *button = bar->addButtonWithIcon(entry.icon);
        // The buttons share one target and one action, so the tag is what tells the receiver which
        // of them was pressed.
        button->setTag(entry.tag);
        button->setTarget(platform::ActionTarget(shared_from_this()));
        button->setAction(QStringLiteral("takeMapZoomActionFrom:"));
        button->setToolTip(HVStringLocalizer::localize(QString::fromUtf8(entry.toolTipKey), this));
    }
    // The size is settled before the placement is created, since the placement computes the bar's
    // x from its width. In the reverse order the bar would sit off its corner until the next
    // resize.
    bar->sizeToFit();
    new ZoomBarPlacement(bar, _ibMapView);
    bar->show();
    map().setButtonArray(bar);
}

QMenu *MyDocument::mapViewContextMenu() const
{
    return _ibMapViewContextMenu;
}

void MyDocument::setMapViewContextMenu(QMenu *menu)
{
    _ibMapViewContextMenu = menu;
}

QMenu *MyDocument::mapQualityLayerSelectionMenu() const
{
    return _ibMapQualityLayerSelectionMenu;
}

void MyDocument::setMapQualityLayerSelectionMenu(QMenu *menu)
{
    _ibMapQualityLayerSelectionMenu = menu;
}

QWidget *MyDocument::bookmarkContainer() const
{
    return _bookmarkContainer;
}

void MyDocument::setBookmarkContainer(QWidget *container)
{
    _bookmarkContainer = container;
}

void MyDocument::setupLocactionSearch()
{
    _ibLocationSearchController = MRLocationSearchControlling::make();
    if (!_ibLocationSearchController || !_ibMapView)
        return;
    MRLocationSearchControlling *controller = _ibLocationSearchController.get();
    MapView *mapView = _ibMapView;
    // The closure captures the controller as a plain pointer: a shared one, stored inside the
    // controller itself, would keep it alive for good. Both captured pointers must still be valid
    // when the closure runs.
    controller->configureForAwake([controller, mapView] {
        controller->setMapView(mapView);
        controller->installInView(mapView);
    });
}

void MyDocument::setupContextMenu()
{
    QMenu *menu = _ibMapViewContextMenu;
    const QString table = QStringLiteral("MainMenu");
    const auto target = platform::ActionTarget(shared_from_this());
    // The items of the layer, rating and label menus carry their actions; the document receives
    // them and checks the items whenever a menu opens.
    const auto setupSubmenu = [&](QMenu *submenu) {
        if (!submenu)
            return;
        HVApplicationLocalizer::applicationLocalizer()->localizeMenu(submenu);
        for (QAction *item : submenu->actions()) {
            // Separators and items without an action have nothing to send, so they get neither
            // target nor connection.
            if (item->isSeparator() || platform::ResponderChain::itemAction(item).isEmpty())
                continue;
            platform::ResponderChain::setItemTarget(item, target);
            platform::ResponderChain::connectItem(item);
        }
        // The connection lives as long as the menu. A weak reference keeps it from prolonging the
        // document's life, and a menu opened after the document is gone does nothing here.
        const std::weak_ptr<MyDocument> weakSelf = std::static_pointer_cast<MyDocument>(shared_from_this());
        QObject::connect(submenu, &QMenu::aboutToShow, submenu, [submenu, weakSelf] {
            const auto self = weakSelf.lock();
            if (!self)
                return;
            // Validation comes first, then the map source check mark is refreshed. That second
            // step applies to the layer menu only, although every submenu set up here shares this
            // handler.
            platform::ResponderChain::validateMenu(submenu);
            if (submenu == self->_ibMapQualityLayerSelectionMenu)
                self->updateCheckedMapSource();
        });
    };
    // The layer menu is prepared before the test for a context menu, so it works even in a window
    // that has none.
    setupSubmenu(_ibMapQualityLayerSelectionMenu);
    if (!menu)
        return;
    for (QAction *item : menu->actions()) {
        if (item->isSeparator())
            continue;
        // The item's text is still its key at this point and must be read before setText replaces
        // it. An item titled "abc" gets the action "abc:", the title stored under "abc" in the
        // MainMenu table and the tool tip stored under "abcToolTip".
        const QString key = item->text();
        // This item receives the layer menu already set up above. Passing it through setupSubmenu
        // again would connect its items and its aboutToShow handler a second time.
        if (key == BackgroundMapsMenuItemTitle) {
            item->setMenu(_ibMapQualityLayerSelectionMenu);
        } else if (QMenu *submenu = item->menu()) {
            setupSubmenu(submenu);
        } else {
            platform::ResponderChain::setItemTarget(item, platform::ActionTarget(shared_from_this()));
            platform::ResponderChain::setItemAction(item, QStringLiteral("%1:").arg(key));
            platform::ResponderChain::connectItem(item);
        }
        item->setText(HVApplicationLocalizer::localize(key, table));
        const QString toolTipKey = key + QStringLiteral("ToolTip");
        const QString toolTip = HVApplicationLocalizer::localize(toolTipKey, table);
        // A result equal to the key means that the table has no such entry; the item then keeps
        // its own tool tip instead of showing the raw key.
        if (toolTip != toolTipKey)
            item->setToolTip(toolTip);
    }
    if (_ibMapView) {
        // The items are enabled by what their actions reach when the menu opens.
        QObject::connect(menu, &QMenu::aboutToShow, menu, [menu] { platform::ResponderChain::validateMenu(menu); });
        // Qt emits customContextMenuRequested only under this policy.
        _ibMapView->setContextMenuPolicy(Qt::CustomContextMenu);
        QObject::connect(_ibMapView, &QWidget::customContextMenuRequested, menu,
                         [menu, view = _ibMapView](const QPoint &position) {
                             // The signal gives the position in the view's own coordinates, while
                             // popup expects global ones.
                             if (view)
                                 menu->popup(view->mapToGlobal(position));
                         });
    }
}

void MyDocument::setupLocalisation()
{
    if (_ibDocumentWindow)
        HVApplicationLocalizer::localizeWindow(_ibDocumentWindow, this);
    if (platform::ProgressSheet *panel = messages().progressPanel())
        HVApplicationLocalizer::localizeWindow(panel, QStringLiteral("MyDocument"), &platform::Bundle::main());
    if (const auto &graph = map().workoutGraphViewController()) {
        if (QVariantMap *strings = graph->localizedStrings())
            HVApplicationLocalizer::localizeStrings(strings, QStringLiteral("Localizable"), &platform::Bundle::main());
    }
}

// ---- Bindings and observations ----

void MyDocument::setupBindings()
{
    // The counter stays raised while the observations are registered, because the initial trigger
    // runs reactions during registration. The guard lowers it on every way out, exceptions
    // included, and being a counter it can be raised again by a nested step without the inner one
    // ending the outer.
    ++_duringDocumentOpenStack;
    struct OpenGuard
    {
        long &stack;
        ~OpenGuard() { --stack; }
    } guard{_duringDocumentOpenStack};

    const std::weak_ptr<MyDocument> weakSelf = std::static_pointer_cast<MyDocument>(shared_from_this());
    platform::NotificationCenter &center = platform::NotificationCenter::defaultCenter();
    // Turns a member function into a notification handler that holds the document weakly: it locks
    // the document for the length of the call and does nothing once the document is gone.
    const auto handler = [weakSelf](void (MyDocument::*reaction)(const platform::Notification &)) {
        return [weakSelf, reaction](const platform::Notification &notification) {
            if (const auto self = weakSelf.lock())
                (self.get()->*reaction)(notification);
        };
    };
    // The map view's address is passed as the sender, which ties the registrations to this
    // document's own map and not to that of another open document.
    const void *mapView = static_cast<const void *>(_ibMapView.data());

    // The documents made without a window follow the defaults too: one registration, not two.
    observeUserDefaults();
    if (_ibMapView) {
        for (const QString &name : {GeoView::CenterGeoPointChangedNotification, GeoView::ZoomLevelChangedNotification}) {
            center.addObserver(this, name, mapView, [weakSelf](const platform::Notification &) {
                if (const auto self = weakSelf.lock())
                    self->mapViewZoomOrCenterChanged();
            });
        }
        _ibMapView->setModelMutationDelegate(std::static_pointer_cast<MyDocument>(shared_from_this()));
        center.addObserver(this, MapView::WayPointDoubleClickedNotification, mapView,
                           handler(&MyDocument::wayPointDoubleClicked));
        center.addObserver(this, MapView::SectionDoubleClickedNotification, mapView,
                           handler(&MyDocument::sectionDoubleClicked));
        center.addObserver(this, MapView::RoutesChangedNotification, mapView, handler(&MyDocument::routesChanged));
        center.addObserver(this, MapView::RouteAddedNotification, mapView, handler(&MyDocument::routeAdded));
        center.addObserver(this, MapView::DidChangeInteractionModeNotification, mapView,
                           handler(&MyDocument::mapViewDidChangeInteractionMode));
    }
    // The sender is the document itself, so this registration does not depend on a map view and
    // stands outside the test.
    center.addObserver(this, SelectedToolWillChangeNotification, static_cast<const void *>(this),
                       handler(&MyDocument::selectedToolWillChange));

    if (_ibMapView) {
        // The first three bindings follow the track controller for highlighting and the route
        // slider; the other two follow the arranged objects of the way point and section
        // controllers. A binding added here also needs its name in teardownBindings.
        _ibMapView->bind(MapView::HiliteTrackBinding, hiliteTrackController(), QStringLiteral("selectionTrack"));
        _ibMapView->bind(MapView::RouteSliderTrackBinding, hiliteTrackController(), QStringLiteral("contentTrack"));
        _ibMapView->bind(MapView::RouteSliderProgressBinding, hiliteTrackController(), HVSelectionPercentBinding);
        _ibMapView->bind(MapView::WayPointsBinding, wayPointsController(), QStringLiteral("arrangedObjects"));
        _ibMapView->bind(MapView::SectionsBinding, sectionsController(), QStringLiteral("arrangedObjects"));

        // The map's zoom level and interaction mode, compared with the values seen last; the
        // first call reports no change, as an observation's call at registration does.
        _mapViewObserver = true;
        // Both values are read before the observers are registered, so the first notification
        // already has a previous value to be compared with.
        _observedZoomLevel = _ibMapView->zoomLevel();
        _observedInteractionMode = _ibMapView->interactionMode();
        // The member's address serves as a second observer identity beside the document's own. The
        // zoom notification is thus registered twice for the same map, once under each identity,
        // and the two are removed separately.
        const void *observer = &_mapViewObserver;
        center.addObserver(observer, GeoView::ZoomLevelChangedNotification, mapView,
                           [weakSelf](const platform::Notification &) {
                               const auto self = weakSelf.lock();
                               if (!self || !self->_ibMapView)
                                   return;
                               // With 12 seen last and the map now at 13, the change reads 12 to
                               // 13 and 13 is stored. A further notification at 13 gives 13 to 13,
                               // which hasChange rejects. The new value is stored before the
                               // reaction runs, so a notification raised from within it compares
                               // with the current level.
                               const long old = self->_observedZoomLevel;
                               self->_observedZoomLevel = self->_ibMapView->zoomLevel();
                               self->updateForMapViewZoomLevelChange(
                                   makeChange(qlonglong(old), qlonglong(self->_observedZoomLevel)));
                           });
        center.addObserver(observer, MapView::DidChangeInteractionModeNotification, mapView,
                           [weakSelf](const platform::Notification &) {
                               const auto self = weakSelf.lock();
                               if (!self || !self->_ibMapView)
                                   return;
                               const unsigned long old = self->_observedInteractionMode;
                               self->_observedInteractionMode = self->_ibMapView->interactionMode();
                               self->updateForMapViewInteractionModeChange(
                                   makeChange(qulonglong(old), qulonglong(self->_observedInteractionMode)));
                           });
        const QVariant zoom = qlonglong(_observedZoomLevel);
        updateForMapViewZoomLevelChange(makeChange(zoom, zoom));
        const QVariant mode = qulonglong(_observedInteractionMode);
        updateForMapViewInteractionModeChange(makeChange(mode, mode));
    }

    const auto observeController = [weakSelf](const std::shared_ptr<HVExtendedArrayController> &controller,
                                              void (MyDocument::*selectionReaction)(const platform::KeyValueChange &)) {
        // The observer watches the selection and the object count of one controller. The caller
        // stores it in a member, which teardownBindings later disposes. The selection reaction
        // differs by controller, while the count reaction is shared.
        auto observer = HVKeyValueObserver::observerOnObject(controller);
        observer->observeKeyPath(QStringLiteral("selectionIndexes"), InitialAndChangeTrigger,
                                 [weakSelf, selectionReaction](const platform::ObjectPtr &, const QString &,
                                                               const QVariant &oldValue, const QVariant &newValue) {
                                     if (const auto self = weakSelf.lock())
                                         (self.get()->*selectionReaction)(makeChange(oldValue, newValue));
                                 });
        observer->observeKeyPath(ArrangedObjectsCountKeyPath, InitialAndChangeTrigger,
                                 [weakSelf](const platform::ObjectPtr &, const QString &, const QVariant &oldValue,
                                            const QVariant &newValue) {
                                     if (const auto self = weakSelf.lock())
                                         self->updateForContentCountBinding(makeChange(oldValue, newValue));
                                 });
        return observer;
    };
    _wayPointsControllerObserver =
        observeController(wayPointsController(), &MyDocument::updateForWayPointsControllerSelectionChange);
    _sectionsControllerObserver =
        observeController(sectionsController(), &MyDocument::updateForSectionsControllerSelectionChange);

    wayPointsController()->addObserverContentObjectKeyPaths(
        this, wayPointObservedKeyPaths(), InitialAndChangeTrigger,
        [weakSelf](const platform::ObjectPtr &object, const QString &keyPath, const QVariant &, const QVariant &) {
            // The class is checked before the document is locked, so a wrong object is reported
            // even when the document has gone. Old and new values are ignored, as the reaction
            // needs only the object and the key path.
            const auto wayPoint = expectedObject<MRWayPoint>(object);
            if (const auto self = weakSelf.lock())
                self->updateForWayPointAttributeChange(wayPoint, keyPath);
        });
    sectionsController()->addObserverContentObjectKeyPaths(
        this, sectionObservedKeyPaths(), InitialAndChangeTrigger,
        [weakSelf](const platform::ObjectPtr &object, const QString &keyPath, const QVariant &, const QVariant &) {
            const auto section = expectedObject<MRSection>(object);
            if (const auto self = weakSelf.lock())
                self->updateForSectionAttributeChange(section, keyPath);
        });
    // The active track controller shows the points of the active track container: the map's
    // highlighted track and route slider, the graph and the track editor read them there.
    map().setActiveTrackContentBound(true);
    map().updateActiveTrackControllerContent();

    routesController()->addObserverContentObjectKeyPaths(
        this, routeObservedKeyPaths(), InitialAndChangeTrigger,
        [weakSelf](const platform::ObjectPtr &object, const QString &keyPath, const QVariant &, const QVariant &) {
            const auto route = expectedObject<MRRoute>(object);
            if (const auto self = weakSelf.lock())
                self->updateForRouteAttributeChange(route, keyPath);
        });
}

void MyDocument::teardownBindings()
{
    // Updating on observation is switched off first, so that the unbinding below takes place with
    // the map no longer set to follow its observed objects.
    setUpdateOnObserve(false);
    map().setActiveTrackContentBound(false);
    if (_ibMapView) {
        // These are the same five bindings that setupBindings makes; one missing here would leave
        // the map bound to a controller after the teardown.
        for (const QString &binding : {MapView::WayPointsBinding, MapView::SectionsBinding, MapView::HiliteTrackBinding,
                                       MapView::RouteSliderTrackBinding, MapView::RouteSliderProgressBinding})
            _ibMapView->unbind(binding);
    }
    platform::NotificationCenter &center = platform::NotificationCenter::defaultCenter();
    map().disposePreviewRouteObserver();
    // The loop runs over the members' addresses, so reset empties the members themselves and not
    // copies. An observer is disposed before it is released, and one that was never made is
    // skipped.
    for (auto *observer : {&_wayPointsControllerObserver, &_sectionsControllerObserver}) {
        if (*observer)
            (*observer)->dispose();
        observer->reset();
    }
    // This removes the zoom and mode observers registered under the second identity; the removal
    // for the document further down does not name them.
    center.removeObserver(&_mapViewObserver);
    _mapViewObserver = false;
    const std::pair<HVExtendedArrayController *, QStringList> observed[] = {
        {wayPointsController().get(), wayPointObservedKeyPaths()},
        {sectionsController().get(), sectionObservedKeyPaths()},
        {routesController().get(), routeObservedKeyPaths()},
    };
    for (const auto &[controller, keyPaths] : observed) {
        if (!controller)
            continue;
        // Removal goes path by path with the same observer and the same lists as the registration.
        for (const QString &keyPath : keyPaths)
            controller->removeObserverContentObjectKeyPath(this, keyPath);
    }
    center.removeObserver(this);
    // The document is the target of its queued status updates and of the delayed way point update,
    // so these are withdrawn too. The cast selects the platform::Object base, whose address can
    // differ from that of the document when a class has several bases.
    HVTaskQueue::defaultMainQueue()->removeTarget(static_cast<const platform::Object *>(this));
}

void MyDocument::setUpdateOnObserve(bool update)
{
    if (_ibMapView)
        _ibMapView->setUpdateOnObserve(update);
}

// ---- Reactions ----

void MyDocument::updateForMapViewZoomLevelChange(const platform::KeyValueChange &change)
{
    if (hasChange(change))
        updateSliderZoomLevel();
}

void MyDocument::updateForWayPointsControllerSelectionChange(const platform::KeyValueChange &)
{
    if (isClosedOrCanceled())
        return;
    // Only an empty way point selection is handled here: the status text is then refreshed through
    // the main queue and not within the observation. With a way point selected this reaction
    // leaves the status line alone.
    if (!selectedWayPoint())
        HVTaskQueue::defaultMainQueue()->performSelector(QStringLiteral("updateStatusText"), shared_from_this());
}

void MyDocument::updateForSectionsControllerSelectionChange(const platform::KeyValueChange &)
{
    if (isClosedOrCanceled())
        return;
    // A selected section is shown at once; an empty selection goes through the queue, as for way
    // points.
    if (const auto section = selectedSection())
        setStatusTextForSection(section);
    else
        HVTaskQueue::defaultMainQueue()->performSelector(QStringLiteral("updateStatusText"), shared_from_this());
}

void MyDocument::updateForContentCountBinding(const platform::KeyValueChange &change)
{
    // Going from 3 objects to 4 marks the document as changed; a report of 3 to 3 does not.
    if (hasChange(change))
        updateChangeCount(ChangeDone);
}

void MyDocument::updateForWayPointAttributeChange(const std::shared_ptr<MRWayPoint> &wayPoint, const QString &keyPath)
{
    if (keyPath == QLatin1String("geoBounds")) {
        if (!isBeingOpened()) {
            // A burst of moves ends in one update, a second after the last move.
            const std::weak_ptr<MyDocument> weakSelf = std::static_pointer_cast<MyDocument>(shared_from_this());
            // The signature contains the document's address, so two open documents never share a
            // pending update. It does not contain the way point, so all moves within one document
            // use the same signature.
            const QString signature = QString::asprintf("%p_", static_cast<const void *>(this)) + WayPointLocationUpdateOperation;
            HVTaskQueue::defaultMainQueue()->dispatchTaskMain(signature, shared_from_this(), WayPointLocationUpdateDelay,
                                                              [weakSelf, wayPoint] {
                                                                  if (const auto self = weakSelf.lock())
                                                                      self->updateForWayPointLocationChange(wayPoint);
                                                              });
        }
    } else if (keyPath == QLatin1String("name")) {
        // Loading names every way point once: the status line is left to the loaded selection.
        if (!isBeingOpened())
            setStatusTextForWayPoint(wayPoint);
    }
    // Reached for every observed path, also while the document is being opened. The change is
    // counted here at once and does not wait for the delayed location update, which counts it once
    // more when it runs.
    updateChangeCount(ChangeDone);
}

void MyDocument::updateForWayPointLocationChange(const std::shared_ptr<MRWayPoint> &wayPoint)
{
    // The active route's points are renewed before the map scrolls. Only the selected way point is
    // scrolled into view, so moving another one does not shift the map; a null way point still
    // refreshes the route.
    updateArrangedRoutePointsForActiveRoute();
    if (wayPoint && wayPoint == selectedWayPoint() && _ibMapView)
        _ibMapView->scrollTrackPointToVisible(wayPoint.get());
    updateChangeCount(ChangeDone);
}

void MyDocument::updateForSectionAttributeChange(const std::shared_ptr<MRSection> &section, const QString &keyPath)
{
    if (keyPath == QLatin1String("comment")) {
        // A new comment is shown in the status line as well as on the map, a new rating only on
        // the map. Each asks for its own label type, so the labels switch to the attribute edited
        // last.
        setStatusTextForSection(section);
        if (_ibMapView)
            _ibMapView->setSectionLabelDisplayType(3);
    } else if (keyPath == QLatin1String("rating")) {
        if (_ibMapView)
            _ibMapView->setSectionLabelDisplayType(1);
    }
    updateChangeCount(ChangeDone);
}

void MyDocument::updateForRouteAttributeChange(const std::shared_ptr<MRRoute> &route, const QString &keyPath)
{
    if (keyPath == QLatin1String("name") || keyPath == QLatin1String("arrangedRoutePoints"))
        setStatusTextForRoute(route);
    updateChangeCount(ChangeDone);
}

// ---- Localisation and the window's delegate ----

QString MyDocument::localizedStringForKey(const QString &key)
{
    // Three sources are tried in turn: the document's own strings, the MainMenu table and the
    // MRKit strings. A text equal to its key counts as not found, so an entry whose translation is
    // identical to the key also falls through to the next source.
    QString text = HVDocument::localizedStringForKey(key);
    if (text == key)
        text = HVApplicationLocalizer::localize(key, QStringLiteral("MainMenu"));
    if (text == key)
        text = MRKitLocalizer::localizedStringForKey(key);
    return text;
}

void MyDocument::showWindows()
{
    if (platform::debugEnabled() && isDisposed())
        hvdebug::fail(HV_CHECK_SITE(true), "!([self isDisposed])");
    HVDocument::showWindows();
}

bool MyDocument::windowShouldClose(QWidget *) const
{
    return true;
}

bool MyDocument::windowShouldZoom(QWidget *, const QRect &) const
{
    return true;
}

QSize MyDocument::windowWillResize(QWidget *, const QSize &proposedSize) const
{
    // The proposed size is accepted unchanged, so this delegate sets no limits on resizing.
    return proposedSize;
}
