// The document window's set-up: the window's views become the document's, the model controller
// meets its array controllers, the map view and the side panels are configured, the zoom bar and
// the context menu are built, the window is localised, and the observations through which model,
// selection and map changes reach the document are registered (and taken down again).

#include "MRDocumentWindowSetup.h"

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

namespace MRDocumentWindowSetupFile {

// One button of the zoom bar: the view kit's template icon, the tag that selects the zoom
// command, and the key of its tool tip.
struct ZoomButton
{
    long icon;
    int tag;
    const char *toolTipKey;
};
// Buttons are added in row order, so a row's place fixes only where its button stands. The command
// goes by the tag: the second button carries tag 6 and the last one tag 1. Rows can be reordered
// without changing what a button does, as long as each keeps its own tag.
constexpr ZoomButton ZoomButtons[] = {
    {21, 0, "zoomBarZoomInToolTip"},  {29, 6, "zoomBarLocationToolTip"}, {23, 2, "zoomBarFitToolTip"},
    {24, 3, "zoomBarHikingToolTip"},  {26, 4, "zoomBarNaturalToolTip"},  {28, 5, "zoomBarWorldToolTip"},
    {22, 1, "zoomBarZoomOutToolTip"},
};
// The bar's distance from the map's top and right edges.
constexpr int ZoomBarInset = 12;

// The observation triggers: once at registration, then on every change.
constexpr quint64 InitialAndChangeTrigger = HVKeyValueObserverTriggerInitial | HVKeyValueObserverTriggerChange;

// Expands to "arrangedObjects.@count". Watching the count rather than the array itself reports
// additions and removals, but not a change inside an object that stays in the array.
const QString ArrangedObjectsCountKeyPath =
    QStringLiteral("%1.%2").arg(QStringLiteral("arrangedObjects"), QStringLiteral("@count"));

// Keeps the zoom bar at the map's top right corner as the map is resized (the bar's flexible
// left and bottom margins in the map's y-up frame).
class ZoomBarPlacement : public QObject
{
public:
    // The bar is both the subject and the QObject parent, so this helper is deleted with the bar
    // and needs no other owner. The bar must be a child of mapView, because the event filter
    // compares the resized widget with the bar's parent.
    ZoomBarPlacement(HVButtonArray *bar, QWidget *mapView)
        : QObject(bar)
        , _bar(bar)
    {
        mapView->installEventFilter(this);
        // The filter reacts only to later resizes, so the first position has to be set here. The
        // bar must already have its final width.
        place(mapView);
    }

    void place(const QWidget *mapView)
    {
        // Qt measures y downwards from the top, so the inset itself is the y position. With a map
        // 800 wide and a bar 200 wide, x is 800 - 200 - 12 = 588.
        _bar->move(mapView->width() - _bar->width() - ZoomBarInset, ZoomBarInset);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // A widget already has its new size when its resize event is delivered, so place() can
        // read width() directly.
        if (event->type() == QEvent::Resize && watched == _bar->parentWidget())
            place(static_cast<QWidget *>(watched));
        // Returning false passes the event on. Returning true would keep the map view from
        // handling its own resize.
        return false;
    }

private:
    HVButtonArray *_bar;
};

// The attribute key paths watched on the content objects of the three array controllers. An empty
// list means that setupDependentKeys() has not run yet, so a list left empty on purpose would be
// set up again at each request.
struct KeyPathSets
{
    QStringList wayPoints;
    QStringList sections;
    QStringList routes;
};

// One set for the whole process, shared by all documents and built at the first call.
KeyPathSets &keyPathSets()
{
    static KeyPathSets sets;
    return sets;
}

// Fills in the old and new values alone; the other members of the change keep their defaults.
platform::KeyValueChange makeChange(const QVariant &oldValue, const QVariant &newValue)
{
    platform::KeyValueChange change;
    change.oldValue = oldValue;
    change.newValue = newValue;
    return change;
}

// Tells a real change from a report that only states the current value. A change from 5 to 5
// yields false, which is how the initial calls made during registration pass without effect in the
// reactions that ask this first.
bool hasChange(const platform::KeyValueChange &change)
{
    return !platform::isEqual(change.newValue, change.oldValue);
}

// The set-up touches widgets, which Qt allows on the main thread only, so running on another queue
// is reported as a failed expectation.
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
    // The cast gives null both for a nil object and for one of another class. Testing the original
    // pointer as well tells the two apart, so only the wrong class is reported.
    auto typed = std::dynamic_pointer_cast<T>(object);
    if (object && !typed)
        hvdebug::fail(HV_CHECK_SITE(true), QStringLiteral("invalid object of class %1").arg(object->className()));
    // After a mismatch the caller receives null, just as it does for a nil object, so the
    // reactions have to reckon with a null argument.
    return typed;
}

} // namespace MRDocumentWindowSetupFile

using namespace MRDocumentWindowSetupFile;

// Keeps only a reference, so the document must outlive this object. The outlets arrive later, in
// windowControllerDidLoadNib().
MRDocumentWindowSetup::MRDocumentWindowSetup(MyDocument &document)
    : _document(document)
{
}

MRDocumentWindowSetup::~MRDocumentWindowSetup() = default;

// ---- Observed key paths ----

void MRDocumentWindowSetup::setupDependentKeys()
{
    // The names must match the strings compared in the update methods for way point, section and
    // route attributes. A key path added here without a branch there still marks the document as
    // changed, but does nothing else.
    KeyPathSets &sets = keyPathSets();
    sets.wayPoints = {QStringLiteral("geoBounds"), QStringLiteral("name")};
    sets.sections = {QStringLiteral("comment"), QStringLiteral("rating")};
    sets.routes = {QStringLiteral("name"), QStringLiteral("arrangedRoutePoints")};
}

QStringList MRDocumentWindowSetup::wayPointObservedKeyPaths()
{
    // Filled on first request, which lets teardownBindings() ask for the same list that
    // setupBindings() registered and so remove exactly those observations.
    if (keyPathSets().wayPoints.isEmpty())
        setupDependentKeys();
    return keyPathSets().wayPoints;
}

QStringList MRDocumentWindowSetup::sectionObservedKeyPaths()
{
    if (keyPathSets().sections.isEmpty())
        setupDependentKeys();
    return keyPathSets().sections;
}

QStringList MRDocumentWindowSetup::routeObservedKeyPaths()
{
    if (keyPathSets().routes.isEmpty())
        setupDependentKeys();
    return keyPathSets().routes;
}

// ---- The window ----

void MRDocumentWindowSetup::makeWindowControllers()
{
    auto *window = new MyDocumentWindow;
    _document.addWindowController(window);
    // Built and set up now: the file read is applied before the window is first shown.
    window->loadedWindow();
}

// The order matters. The outlets are handed out first because the later steps read them;
// setupViews() then creates the graph and search controllers and connects the model controller;
// setupBindings() starts observing once these exist; and setupLocalisation() also translates the
// strings of the graph controller that setupViews() made.
void MRDocumentWindowSetup::windowControllerDidLoadNib(MyDocumentWindow *windowController)
{
    expectMainQueueForWindow();
    // The layout's outlets.
    _windowController = windowController;
    _document._ibDocumentWindow = windowController;
    _document.setMapView(windowController->mapView());
    // The pane controller has to reach the panel host before setupViews() runs, since that method
    // asks the host to show the sources pane.
    const auto paneController = std::make_shared<DocumentStackedPaneController>();
    paneController->setPaneContainer(windowController->paneContainer());
    paneController->awakeFromNib();
    _document.panelHost().setPaneController(paneController);
    _bookmarkContainer = windowController->bookmarkContainer();
    _document.windowSetup().setMapViewScaleSliderView(windowController->scaleSlider());
    _document.windowSetup().setWayPointSearchFieldView(windowController->wayPointSearchField());
    _document.messages().setStatusTextField(windowController->statusTextField());
    _document.messages().setStatusImageView(windowController->statusImageView());
    _document.messages().setProgressContentView(windowController->progressContentView());
    _ibMapViewContextMenu = windowController->mapViewContextMenu();
    _ibMapQualityLayerSelectionMenu = windowController->mapQualityLayerSelectionMenu();
    _document.setMapViewModeTools(windowController->mapViewModeTools());

    _document.documentToolbar().setupToolbar();
    setupViews();
    setupContextMenu();
    setupBindings();
    setupLocalisation();
    _document.setupRouteSynchronizer();
    DiaryWindowController::openDiaryWindowIfNeeded();
    windowController->setFrameAutosaveName(MyDocument::WindowFrameAutosaveName);
    _document.loader().updateDataRepresentation();
    // Comes after setupViews(), which opened or collapsed the graph by the user default. An empty
    // document thus starts with the graph collapsed even when the default would show it.
    if (_document.model().emptyDocument()) {
        if (_document.map().workoutGraphViewController())
            _document.map().workoutGraphViewController()->collaseSplitView();
        windowController->setWorkoutGraphCollapsed(true);
    }
    // Stores the registered default in the user's own defaults.
    platform::UserDefaults &defaults = platform::UserDefaults::standard();
    defaults.setInteger(defaults.integerForKey(MyDocument::MapDownloadQualityDefault), MyDocument::MapDownloadQualityDefault);
    // The window may take the whole screen as the application's primary window.
    windowController->setWindowFlag(Qt::WindowFullscreenButtonHint, true);
}

void MRDocumentWindowSetup::setupViews()
{
    // The undo manager is handed to the model controller just below, so its absence is reported
    // before it is used.
    if (!_document.hvUndoManager())
        hvdebug::fail(HV_CHECK_SITE(true), "[[self undoManager] isKindOfClass:[HVUndoManager class]]");
    _document.modelController()->setUndoManager(_document.hvUndoManager());
    // The model controller gets its three array controllers here, before setupBindings() binds the
    // map to them and starts watching their contents.
    _document.modelController()->setWayPointsController(_document.wayPointsController());
    _document.modelController()->setSectionsController(_document.sectionsController());
    _document.modelController()->setRoutesController(_document.routesController());

    // The cast yields null for a missing container as well as for one of another class; either way
    // the pane simply keeps its own look.
    if (auto *container = qobject_cast<HVBackgroundView *>(_bookmarkContainer.data())) {
        container->setBorderWidth(1.0);
        container->setBorderEdges(40);
        container->setBorderColor(HVViewStyle::sharedDefaultStyle()->paneFrameColor());
        container->setGradientType(1);
    }

    _document.messages().setupLoadProgressView();

    // Starts with the tools as they are when no network editing panel is open, then picks the
    // selection tool. Both happen before setupBindings() registers for the tool's will-change
    // notification, so this first choice does not reach selectedToolWillChange() through it.
    _document.documentToolbar().setModeForMapViewTools(0);
    _document.setSelectedTool(MyDocument::SelectionTool);
    _document.panelHost().showSourcesSwitchPane();
    setupZoomButtonBar();
    setupLocactionSearch();

    // A graph controller that is already there is kept. make() may return none, which is why the
    // pointer is tested again before use.
    if (!_document.map().workoutGraphViewController())
        _document.map().setWorkoutGraphViewController(MRWorkoutGraphViewControlling::make());
    if (_document.map().workoutGraphViewController()) {
        if (_windowController)
            _document.map().workoutGraphViewController()->installInView(_windowController->workoutGraphPane(), &_document);
        _document.map().workoutGraphViewController()->setSplitViewAutosaveName(MyDocument::WorkingAreaSplitViewAutosaveName);
        // Two parties hold the collapsed state: the graph controller's split view and the window.
        // Both must be told the same thing; the window is told in either case, the split view only
        // when it has to collapse.
        const bool shows = platform::UserDefaults::standard().boolForKey(MyDocument::ConditionallyShowsWorkoutGraphViewDefault);
        if (!shows)
            _document.map().workoutGraphViewController()->collaseSplitView();
        if (_windowController)
            _windowController->setWorkoutGraphCollapsed(!shows);
    }

    if (_document.mapView()) {
        // The message for an empty map is a debugging aid and stays off in normal runs.
        _document.mapView()->emptyMessage().setShouldShowEmptyMessageView(platform::debugEnabled());
        _document.mapView()->setModelController(_document.modelController());
        // This pointer refers to the map view delegate but shares the document's reference count.
        // The delegate is therefore never deleted on its own, and whoever holds a strong copy
        // keeps the whole document alive.
        _document.mapView()->setUserDelegate(
            std::shared_ptr<MapViewUserDelegate>(_document.shared_from_this(), &_document.mapViewDelegate()));
        _document.mapView()->setIdentifier(MyDocument::MainDocumentMapViewIdentifier);
        // Comes last, when the map view already has its model controller, delegate and identifier.
        _document.mapView()->awake();
    }

    setupModeToolTips();
}

// Localises first and appends the key afterwards, so that the suffix is added to the translated
// tool tip and not to the text that serves for the lookup.
void MRDocumentWindowSetup::setupModeToolTips()
{
    platform::SegmentedControl *tools = _ibMapViewModeTools;
    if (!tools)
        return;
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
        if (!button || segment == int(MyDocument::TrackEditorTool))
            continue;
        // Segments count from 0 and interaction modes from 1, so segment 2 asks for the key of
        // mode 3. Segment 5 was skipped above, and a segment 6 would show a question mark.
        const QChar key = segment < int(MyDocument::TrackEditorTool) ? MapViewKeyboard::keycharForInteractionMode(segment + 1) : QLatin1Char('?');
        button->setToolTip(QStringLiteral("%1 [%2]").arg(button->toolTip(), key));
    }
}

void MRDocumentWindowSetup::setupZoomButtonBar()
{
    // The stored button array doubles as the mark that the bar exists, so a second call adds
    // nothing. Without a map view there is no parent to put the bar in.
    if (_document.map().buttonArray() || !_document.mapView())
        return;
    // The frame is provisional: sizeToFit() sets the size once the buttons are in, and
    // ZoomBarPlacement sets the position.
    auto *bar = new HVButtonArray(QRectF(50, 50, 81, 28), _document.mapView());
    bar->setObjectName(QStringLiteral("zoomButtonBar"));
    for (const ZoomButton &entry : ZoomButtons) {
        platform::Button *button = bar->addButtonWithIcon(entry.icon);
        // All buttons send the same action to the document, so the tag is what tells the receiver
        // which zoom command was meant.
        button->setTag(entry.tag);
        button->setTarget(platform::ActionTarget(_document.shared_from_this()));
        button->setAction(QStringLiteral("takeMapZoomActionFrom:"));
        button->setToolTip(HVStringLocalizer::localize(QString::fromUtf8(entry.toolTipKey), &_document));
    }
    // Must precede the placement, which subtracts the bar's width to find its left edge.
    bar->sizeToFit();
    // The pointer is not kept because the bar owns the helper as its QObject parent.
    new ZoomBarPlacement(bar, _document.mapView());
    // A child widget added to a parent that is already visible stays hidden until it is shown
    // explicitly.
    bar->show();
    _document.map().setButtonArray(bar);
}

void MRDocumentWindowSetup::setupLocactionSearch()
{
    // The controller goes to the panel host before anything else, and the host keeps it. make()
    // may return none, in which case, as without a map view, there is nothing to configure.
    _document.panelHost().setLocationSearchController(MRLocationSearchControlling::make());
    if (!_document.panelHost().locationSearchController() || !_document.mapView())
        return;
    MRLocationSearchControlling *controller = _document.panelHost().locationSearchController().get();
    MapView *mapView = _document.mapView();
    // The callback captures plain pointers and owns neither object, so the search controller and
    // the map view must both still exist when it runs.
    controller->configureForAwake([controller, mapView] {
        controller->setMapView(mapView);
        controller->installInView(mapView);
    });
}

// An item's text in the context menu first serves as its key: from it come the action, the
// translated title and the tool tip. An item titled "foo" sends "foo:" and looks for its tip under
// "fooToolTip". Items with a submenu get no action of their own.
void MRDocumentWindowSetup::setupContextMenu()
{
    QMenu *menu = _ibMapViewContextMenu;
    const QString table = QStringLiteral("MainMenu");
    // shared_from_this() requires that a shared pointer already owns the document, so this cannot
    // run from the document's constructor.
    const auto target = platform::ActionTarget(_document.shared_from_this());
    // The items of the layer, rating and label menus carry their actions; the document receives
    // them and checks the items whenever a menu opens.
    const auto setupSubmenu = [&](QMenu *submenu) {
        if (!submenu)
            return;
        HVApplicationLocalizer::applicationLocalizer()->localizeMenu(submenu);
        for (QAction *item : submenu->actions()) {
            // Separators and items without an action keep their state; only the others are
            // directed to the document.
            if (item->isSeparator() || platform::ResponderChain::itemAction(item).isEmpty())
                continue;
            platform::ResponderChain::setItemTarget(item, target);
            platform::ResponderChain::connectItem(item);
        }
        // The connection lives as long as the submenu. A strong pointer in it would keep the
        // document alive for that time, so the document is looked up whenever the menu opens.
        const std::weak_ptr<MyDocument> weakSelf = std::static_pointer_cast<MyDocument>(_document.shared_from_this());
        QObject::connect(submenu, &QMenu::aboutToShow, submenu, [submenu, weakSelf] {
            const auto self = weakSelf.lock();
            if (!self)
                return;
            // The general validation runs first and the check mark of the map source is set after
            // it, so the mark reflects the map in use at the moment of opening.
            platform::ResponderChain::validateMenu(submenu);
            if (submenu == self->windowSetup()._ibMapQualityLayerSelectionMenu)
                self->updateCheckedMapSource();
        });
    };
    // Set up ahead of the test for the context menu, so it works even without one. The loop below
    // only attaches this menu to its item and does not call setupSubmenu() again, which would
    // connect its items twice.
    setupSubmenu(_ibMapQualityLayerSelectionMenu);
    if (!menu)
        return;
    for (QAction *item : menu->actions()) {
        if (item->isSeparator())
            continue;
        // Has to be read before setText() replaces the title with its translation; everything
        // below is derived from this untranslated key.
        const QString key = item->text();
        if (key == MyDocument::BackgroundMapsMenuItemTitle) {
            item->setMenu(_ibMapQualityLayerSelectionMenu);
        } else if (QMenu *submenu = item->menu()) {
            setupSubmenu(submenu);
        } else {
            platform::ResponderChain::setItemTarget(item, platform::ActionTarget(_document.shared_from_this()));
            platform::ResponderChain::setItemAction(item, QStringLiteral("%1:").arg(key));
            platform::ResponderChain::connectItem(item);
        }
        item->setText(HVApplicationLocalizer::localize(key, table));
        const QString toolTipKey = key + QStringLiteral("ToolTip");
        const QString toolTip = HVApplicationLocalizer::localize(toolTipKey, table);
        // The lookup returns the key itself when the table has no entry. Without this test the raw
        // key would appear as the tool tip.
        if (toolTip != toolTipKey)
            item->setToolTip(toolTip);
    }
    if (_document.mapView()) {
        // The items are enabled by what their actions reach when the menu opens.
        QObject::connect(menu, &QMenu::aboutToShow, menu, [menu] { platform::ResponderChain::validateMenu(menu); });
        // With this policy Qt emits customContextMenuRequested instead of sending the widget a
        // context menu event, and the connection below opens the menu.
        _document.mapView()->setContextMenuPolicy(Qt::CustomContextMenu);
        QObject::connect(_document.mapView(), &QWidget::customContextMenuRequested, menu,
                         [menu, view = _document.mapView()](const QPoint &position) {
                             // The position arrives in the map view's own coordinates, while
                             // popup() expects global ones.
                             if (view)
                                 menu->popup(view->mapToGlobal(position));
                         });
    }
}

void MRDocumentWindowSetup::setupLocalisation()
{
    // The window, the progress panel and the graph controller are each optional here, so each is
    // tested before it is localised.
    if (_document._ibDocumentWindow)
        HVApplicationLocalizer::localizeWindow(_document._ibDocumentWindow, &_document);
    if (_document.messages().progressPanel())
        HVApplicationLocalizer::localizeWindow(_document.messages().progressPanel(), QStringLiteral("MyDocument"), &platform::Bundle::main());
    if (_document.map().workoutGraphViewController()) {
        if (QVariantMap *strings = _document.map().workoutGraphViewController()->localizedStrings())
            HVApplicationLocalizer::localizeStrings(strings, QStringLiteral("Localizable"), &platform::Bundle::main());
    }
}

// ---- Bindings and observations ----

void MRDocumentWindowSetup::setupBindings()
{
    // Raised for the whole method, because the registrations below call their reactions at once
    // with the initial values. It is a counter and not a flag, so nested raises add up, and the
    // guard lowers it on every way out, exceptions included.
    ++_document._duringDocumentOpenStack;
    struct OpenGuard
    {
        long &stack;
        ~OpenGuard() { --stack; }
    } guard{_document._duringDocumentOpenStack};

    const std::weak_ptr<MyDocument> weakSelf = std::static_pointer_cast<MyDocument>(_document.shared_from_this());
    platform::NotificationCenter &center = platform::NotificationCenter::defaultCenter();
    // A reaction of one of the document's parts, reached while the document lives.
    const auto handler = [weakSelf](auto part, auto reaction) {
        return [weakSelf, part, reaction](const platform::Notification &notification) {
            if (const auto self = weakSelf.lock())
                ((self.get()->*part)().*reaction)(notification);
        };
    };
    // Passed as the sender when registering, so that only notifications from this document's map
    // arrive and not those of another window's map.
    const void *mapView = static_cast<const void *>(_document.mapView());

    // The documents made without a window follow the defaults too: one registration, not two.
    _document.observeUserDefaults();
    if (_document.mapView()) {
        for (const QString &name : {GeoView::CenterGeoPointChangedNotification, GeoView::ZoomLevelChangedNotification}) {
            center.addObserver(&_document, name, mapView, [weakSelf](const platform::Notification &) {
                if (const auto self = weakSelf.lock())
                    self->map().mapViewZoomOrCenterChanged();
            });
        }
        // The same delegate object that setupViews() installed for user actions also serves the
        // map's model changes, again sharing the document's reference count.
        _document.mapView()->setModelMutationDelegate(
            std::shared_ptr<MapViewModelMutationDelegate>(_document.shared_from_this(), &_document.mapViewDelegate()));
        center.addObserver(&_document, MapView::WayPointDoubleClickedNotification, mapView,
                           handler(&MyDocument::selection, &MRDocumentSelection::wayPointDoubleClicked));
        center.addObserver(&_document, MapView::SectionDoubleClickedNotification, mapView,
                           handler(&MyDocument::selection, &MRDocumentSelection::sectionDoubleClicked));
        center.addObserver(&_document, MapView::RoutesChangedNotification, mapView, handler(&MyDocument::selection, &MRDocumentSelection::routesChanged));
        center.addObserver(&_document, MapView::RouteAddedNotification, mapView, handler(&MyDocument::selection, &MRDocumentSelection::routeAdded));
        // This notification is registered twice. Here the toolbar receives it as posted; further
        // down a second observer turns it into a change with the old and new mode.
        center.addObserver(&_document, MapView::DidChangeInteractionModeNotification, mapView,
                           handler(&MyDocument::documentToolbar, &MRDocumentToolbar::mapViewDidChangeInteractionMode));
    }
    // The sender is the document itself, since changes of the selected tool are announced on it
    // and not on the toolbar object.
    center.addObserver(&_document, MyDocument::SelectedToolWillChangeNotification, static_cast<const void *>(&_document),
                       handler(&MyDocument::documentToolbar, &MRDocumentToolbar::selectedToolWillChange));

    if (_document.mapView()) {
        _document.mapView()->bind(MapView::HiliteTrackBinding, _document.hiliteTrackController(), QStringLiteral("selectionTrack"));
        _document.mapView()->bind(MapView::RouteSliderTrackBinding, _document.hiliteTrackController(), QStringLiteral("contentTrack"));
        _document.mapView()->bind(MapView::RouteSliderProgressBinding, _document.hiliteTrackController(), HVSelectionPercentBinding);
        _document.mapView()->bind(MapView::WayPointsBinding, _document.wayPointsController(), QStringLiteral("arrangedObjects"));
        _document.mapView()->bind(MapView::SectionsBinding, _document.sectionsController(), QStringLiteral("arrangedObjects"));

        // The map's zoom level and interaction mode, compared with the values seen last; the
        // first call reports no change, as an observation's call at registration does.
        _mapViewObserver = true;
        // The starting values are stored before the observers are registered, so the first
        // notification already has a valid old value to compare with.
        _observedZoomLevel = _document.mapView()->zoomLevel();
        _observedInteractionMode = _document.mapView()->interactionMode();
        // The address of this member serves as the observer's identity. It keeps these two
        // registrations apart from those under the document's address, and teardownBindings()
        // removes them by the same address.
        const void *observer = &_mapViewObserver;
        center.addObserver(observer, GeoView::ZoomLevelChangedNotification, mapView,
                           [weakSelf](const platform::Notification &) {
                               const auto self = weakSelf.lock();
                               if (!self || !self->_ibMapView)
                                   return;
                               // The old value is taken before the stored one is overwritten.
                               // Going from level 5 to 7 reports 5 and 7, and the next
                               // notification compares with 7. If the level is the same as before,
                               // the two values are equal and the reaction ignores the call.
                               const long old = self->windowSetup()._observedZoomLevel;
                               self->windowSetup()._observedZoomLevel = self->_ibMapView->zoomLevel();
                               self->windowSetup().updateForMapViewZoomLevelChange(
                                   makeChange(qlonglong(old), qlonglong(self->windowSetup()._observedZoomLevel)));
                           });
        center.addObserver(observer, MapView::DidChangeInteractionModeNotification, mapView,
                           [weakSelf](const platform::Notification &) {
                               const auto self = weakSelf.lock();
                               if (!self || !self->_ibMapView)
                                   return;
                               const unsigned long old = self->windowSetup()._observedInteractionMode;
                               // Stored before the reaction runs. If the reaction itself switches
                               // the map to another mode, the notification that follows is
                               // compared with the mode set here and not with an outdated one.
                               self->windowSetup()._observedInteractionMode = self->_ibMapView->interactionMode();
                               self->documentToolbar().updateForMapViewInteractionModeChange(
                                   makeChange(qulonglong(old), qulonglong(self->windowSetup()._observedInteractionMode)));
                           });
        const QVariant zoom = qlonglong(_observedZoomLevel);
        // Old and new value are the same on purpose: the call makes the initial report, but
        // hasChange() finds no difference and the slider is left alone.
        updateForMapViewZoomLevelChange(makeChange(zoom, zoom));
        const QVariant mode = qulonglong(_observedInteractionMode);
        _document.documentToolbar().updateForMapViewInteractionModeChange(makeChange(mode, mode));
    }

    // Watches the selection with a reaction of the caller's choice and the object count with a
    // shared one. The returned observer has to be kept for as long as the reactions are wanted,
    // and teardownBindings() disposes of it.
    const auto observeController = [weakSelf](const std::shared_ptr<HVExtendedArrayController> &controller,
                                              void (MRDocumentWindowSetup::*selectionReaction)(const platform::KeyValueChange &)) {
        auto observer = HVKeyValueObserver::observerOnObject(controller);
        observer->observeKeyPath(QStringLiteral("selectionIndexes"), InitialAndChangeTrigger,
                                 [weakSelf, selectionReaction](const platform::ObjectPtr &, const QString &,
                                                               const QVariant &oldValue, const QVariant &newValue) {
                                     if (const auto self = weakSelf.lock())
                                         (self->windowSetup().*selectionReaction)(makeChange(oldValue, newValue));
                                 });
        observer->observeKeyPath(ArrangedObjectsCountKeyPath, InitialAndChangeTrigger,
                                 [weakSelf](const platform::ObjectPtr &, const QString &, const QVariant &oldValue,
                                            const QVariant &newValue) {
                                     if (const auto self = weakSelf.lock())
                                         self->windowSetup().updateForContentCountBinding(makeChange(oldValue, newValue));
                                 });
        return observer;
    };
    _wayPointsControllerObserver =
        observeController(_document.wayPointsController(), &MRDocumentWindowSetup::updateForWayPointsControllerSelectionChange);
    _sectionsControllerObserver =
        observeController(_document.sectionsController(), &MRDocumentWindowSetup::updateForSectionsControllerSelectionChange);

    // Watches the listed attributes on the controller's content objects, with the document's
    // address as the observer. teardownBindings() must pass the same address and key paths to end
    // this.
    _document.wayPointsController()->addObserverContentObjectKeyPaths(
        &_document, wayPointObservedKeyPaths(), InitialAndChangeTrigger,
        [weakSelf](const platform::ObjectPtr &object, const QString &keyPath, const QVariant &, const QVariant &) {
            const auto wayPoint = expectedObject<MRWayPoint>(object);
            if (const auto self = weakSelf.lock())
                self->windowSetup().updateForWayPointAttributeChange(wayPoint, keyPath);
        });
    _document.sectionsController()->addObserverContentObjectKeyPaths(
        &_document, sectionObservedKeyPaths(), InitialAndChangeTrigger,
        [weakSelf](const platform::ObjectPtr &object, const QString &keyPath, const QVariant &, const QVariant &) {
            const auto section = expectedObject<MRSection>(object);
            if (const auto self = weakSelf.lock())
                self->windowSetup().updateForSectionAttributeChange(section, keyPath);
        });
    // The active track controller shows the points of the active track container: the map's
    // highlighted track and route slider, the graph and the track editor read them there.
    _document.map().setActiveTrackContentBound(true);
    // Fills the controller right away, so that the views reading from it need not wait for the
    // next change of the active track.
    _document.map().updateActiveTrackControllerContent();

    // For routes only the attributes are watched here; unlike way points and sections, they get no
    // observer for the selection or the count.
    _document.routesController()->addObserverContentObjectKeyPaths(
        &_document, routeObservedKeyPaths(), InitialAndChangeTrigger,
        [weakSelf](const platform::ObjectPtr &object, const QString &keyPath, const QVariant &, const QVariant &) {
            const auto route = expectedObject<MRRoute>(object);
            if (const auto self = weakSelf.lock())
                self->windowSetup().updateForRouteAttributeChange(route, keyPath);
        });
}

// Undoes setupBindings(). The map stops following its bindings first, so that taking them apart
// does not drive updates, then the observers go, and the queued tasks last. Missing observers,
// controllers or map view are skipped.
void MRDocumentWindowSetup::teardownBindings()
{
    setUpdateOnObserve(false);
    _document.map().setActiveTrackContentBound(false);
    if (_document.mapView()) {
        for (const QString &binding : {MapView::WayPointsBinding, MapView::SectionsBinding, MapView::HiliteTrackBinding,
                                       MapView::RouteSliderTrackBinding, MapView::RouteSliderProgressBinding})
            _document.mapView()->unbind(binding);
    }
    platform::NotificationCenter &center = platform::NotificationCenter::defaultCenter();
    _document.map().disposePreviewRouteObserver();
    for (auto *observer : {&_wayPointsControllerObserver, &_sectionsControllerObserver}) {
        if (*observer)
            (*observer)->dispose();
        // Clearing the pointer after dispose() lets a second teardown pass over this observer.
        observer->reset();
    }
    center.removeObserver(&_mapViewObserver);
    _mapViewObserver = false;
    const std::pair<HVExtendedArrayController *, QStringList> observed[] = {
        {_document.wayPointsController().get(), wayPointObservedKeyPaths()},
        {_document.sectionsController().get(), sectionObservedKeyPaths()},
        {_document.routesController().get(), routeObservedKeyPaths()},
    };
    for (const auto &[controller, keyPaths] : observed) {
        // The table holds plain pointers because the document keeps the controllers for the length
        // of this call; one that does not exist has nothing to remove.
        if (!controller)
            continue;
        for (const QString &keyPath : keyPaths)
            controller->removeObserverContentObjectKeyPath(&_document, keyPath);
    }
    // Removes by observer alone, so the notification names registered under the document's address
    // need not be listed again here.
    center.removeObserver(&_document);
    // Drops work still waiting for the document, such as the delayed way point update or a queued
    // status text. The cast selects the address of the platform::Object base, which can differ
    // from the document's own address when a class has several bases.
    HVTaskQueue::defaultMainQueue()->removeTarget(static_cast<const platform::Object *>(&_document));
}

void MRDocumentWindowSetup::setUpdateOnObserve(bool update)
{
    if (_document.mapView())
        _document.mapView()->bindings().setUpdateOnObserve(update);
}

// ---- Reactions ----

void MRDocumentWindowSetup::updateForMapViewZoomLevelChange(const platform::KeyValueChange &change)
{
    // Filters out the initial call from setupBindings() and notifications that leave the level as
    // it was.
    if (hasChange(change))
        _document.map().updateSliderZoomLevel();
}

void MRDocumentWindowSetup::updateForWayPointsControllerSelectionChange(const platform::KeyValueChange &)
{
    if (_document.isClosedOrCanceled())
        return;
    // Only an emptied selection needs the general status text. The update is queued by its method
    // name, so renaming updateStatusText means changing this string too.
    if (!_document.selection().selectedWayPoint())
        HVTaskQueue::defaultMainQueue()->performSelector(QStringLiteral("updateStatusText"), _document.shared_from_this());
}

void MRDocumentWindowSetup::updateForSectionsControllerSelectionChange(const platform::KeyValueChange &)
{
    if (_document.isClosedOrCanceled())
        return;
    // A selected section writes its own status text at once, while an empty selection queues the
    // general one.
    if (const auto section = _document.selection().selectedSection())
        _document.messages().setStatusTextForSection(section);
    else
        HVTaskQueue::defaultMainQueue()->performSelector(QStringLiteral("updateStatusText"), _document.shared_from_this());
}

void MRDocumentWindowSetup::updateForContentCountBinding(const platform::KeyValueChange &change)
{
    // Counts are compared, not contents: going from 3 to 4 objects marks the document as changed,
    // and a report of 3 to 3 does not.
    if (hasChange(change))
        _document.updateChangeCount(MyDocument::ChangeDone);
}

// Handles the two key paths of the way point list. A move is answered with a delayed update, a new
// name with an immediate status text, and both are held back while the document is being opened.
void MRDocumentWindowSetup::updateForWayPointAttributeChange(const std::shared_ptr<MRWayPoint> &wayPoint, const QString &keyPath)
{
    if (keyPath == QLatin1String("geoBounds")) {
        if (!_document.isBeingOpened()) {
            // A burst of moves ends in one update, a second after the last move.
            const std::weak_ptr<MyDocument> weakSelf = std::static_pointer_cast<MyDocument>(_document.shared_from_this());
            // The document's address makes the signature its own, so two open documents do not
            // replace each other's pending update. The way point is not part of it, so moves of
            // different points in one document share one signature.
            const QString signature = QString::asprintf("%p_", static_cast<const void *>(&_document)) + MyDocument::WayPointLocationUpdateOperation;
            HVTaskQueue::defaultMainQueue()->dispatchTaskMain(signature, _document.shared_from_this(), MyDocument::WayPointLocationUpdateDelay,
                                                              [weakSelf, wayPoint] {
                                                                  if (const auto self = weakSelf.lock())
                                                                      self->windowSetup().updateForWayPointLocationChange(wayPoint);
                                                              });
        }
    } else if (keyPath == QLatin1String("name")) {
        // Loading names every way point once: the status line is left to the loaded selection.
        if (!_document.isBeingOpened())
            _document.messages().setStatusTextForWayPoint(wayPoint);
    }
    // Reached for either key path. A move is therefore recorded as a change at once, without
    // waiting for the delayed update.
    _document.updateChangeCount(MyDocument::ChangeDone);
}

void MRDocumentWindowSetup::updateForWayPointLocationChange(const std::shared_ptr<MRWayPoint> &wayPoint)
{
    _document.map().updateArrangedRoutePointsForActiveRoute();
    // The selection is checked when the delayed task runs, so a point deselected in the meantime
    // does not scroll the map. The first test matters because a null way point would equal an
    // empty selection.
    if (wayPoint && wayPoint == _document.selection().selectedWayPoint() && _document.mapView())
        _document.mapView()->scrollTrackPointToVisible(wayPoint.get());
    _document.updateChangeCount(MyDocument::ChangeDone);
}

// Makes an edit visible on the map by switching the section labels to the attribute that changed:
// type 3 after a comment, type 1 after a rating. Only a comment also updates the status line.
void MRDocumentWindowSetup::updateForSectionAttributeChange(const std::shared_ptr<MRSection> &section, const QString &keyPath)
{
    if (keyPath == QLatin1String("comment")) {
        _document.messages().setStatusTextForSection(section);
        if (_document.mapView())
            _document.mapView()->settings().setSectionLabelDisplayType(3);
    } else if (keyPath == QLatin1String("rating")) {
        if (_document.mapView())
            _document.mapView()->settings().setSectionLabelDisplayType(1);
    }
    _document.updateChangeCount(MyDocument::ChangeDone);
}

void MRDocumentWindowSetup::updateForRouteAttributeChange(const std::shared_ptr<MRRoute> &route, const QString &keyPath)
{
    // Both key paths now in the route list pass this test. One added to the list later would mark
    // the document as changed without touching the status text.
    if (keyPath == QLatin1String("name") || keyPath == QLatin1String("arrangedRoutePoints"))
        _document.messages().setStatusTextForRoute(route);
    _document.updateChangeCount(MyDocument::ChangeDone);
}

// ---- Localisation and the window's delegate ----

QString MRDocumentWindowSetup::localizedStringForKey(const QString &key)
{
    // Looks in three places in turn and takes a result equal to the key as not found: the
    // document's own strings, the MainMenu table, then the kit's strings. A key unknown to all
    // three comes back unchanged. The qualified call runs the base class's version directly; going
    // through an override that leads back here would never end.
    QString text = _document.HVDocument::localizedStringForKey(key);
    if (text == key)
        text = HVApplicationLocalizer::localize(key, QStringLiteral("MainMenu"));
    if (text == key)
        text = MRKitLocalizer::localizedStringForKey(key);
    return text;
}

void MRDocumentWindowSetup::showWindows()
{
    // Showing a document that has been disposed of is reported in debug runs only; the windows are
    // passed to the base class either way.
    if (platform::debugEnabled() && _document.isDisposed())
        hvdebug::fail(HV_CHECK_SITE(true), "!([self isDisposed])");
    _document.HVDocument::showWindows();
}

// The window itself never refuses to close.
bool MRDocumentWindowSetup::windowShouldClose(QWidget *) const
{
    return true;
}

bool MRDocumentWindowSetup::windowShouldZoom(QWidget *, const QRect &) const
{
    return true;
}

QSize MRDocumentWindowSetup::windowWillResize(QWidget *, const QSize &proposedSize) const
{
    // The proposed size is accepted unchanged, so no limit is applied at this point.
    return proposedSize;
}
