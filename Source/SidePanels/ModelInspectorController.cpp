/*
 * Runs the tool window that shows and edits what is selected in the main route document. Observers
 * on the document's array controllers, on the main window and on the user defaults end in
 * scheduleUpdatePanels, which queues updatePanels on the main queue. That rebuild shows either the
 * empty pane or the grid, whose rows are bound to the controllers' selections, and then fits the
 * window to the pane. The document is held weakly, and unobserveMainDocumentModel has to let go of
 * it before dispose().
 */
#include "ModelInspectorController.h"

#include "MRRouteDocumentInterfaces.h"
#include "MRMainRouteDocument.h"
#include "MRPreferenceValues.h"
#include "Color+HVLabelColor.h"
#include "DurationFormatter.h"
#include "GeoFormatter.h"
#include "HVApplicationLocalizer.h"
#include "HVDebug.h"
#include "HVExtendedArrayController.h"
#include "HVKeyValueObserver.h"
#include "HVLabelGridView.h"
#include "HVLabelGridViewItem.h"
#include "HVStringLocalizer.h"
#include "HVTaskQueue.h"
#include "LocalizedLengthFormatter.h"
#include "SpeedFormatter.h"
#include "TBDispatchQueue.h"

#include "Platform/AppKit/Application.h"
#include "Platform/AppKit/ControlBindings.h"
#include "Platform/AppKit/LevelIndicator.h"
#include "Platform/AppKit/ResponderChain.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/DateFormatter.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/UndoManager.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Foundation/ValueTransformer.h"

#include <QAction>
#include <QCloseEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QScreen>
#include <QThread>
#include <QVBoxLayout>

namespace ModelInspectorControllerFile {


// Names understood by controllerForKey, which picks one of the document's array controllers by
// them; they are not key paths.
const QString WayPointsControllerKey = QStringLiteral("wayPointsController");
const QString SectionsControllerKey = QStringLiteral("sectionsController");
const QString RoutesControllerKey = QStringLiteral("routesController");
// A group name serves three times: as the identifier of the header row, as the localization key of
// its title and as the prefix of the identifiers of the rows below it.
const QString RouteGroup = QStringLiteral("route");
const QString SectionGroup = QStringLiteral("track");
const QString WayPointGroup = QStringLiteral("waypoint");
// respondsToAction, validateAction and performAction compare against these strings, so a further
// action has to be added to all three.
const QString UndoAction = QStringLiteral("undo:");
const QString RedoAction = QStringLiteral("redo:");
// The rebuild after a change of the main window or of the units waits only for the queue's own
// coalescing.
constexpr double ImmediateUpdateDelay = 0.1;
constexpr int InspectorWindowWidth = 280;

// One choice of the colour popup. The code is the value bound to the section's labelColor and also
// what HVLabelColor turns into a frame and a fill colour.
struct LabelColor
{
    unsigned code;
    const char *nameKey;
};

// The order in which the colour popup offers them.
constexpr LabelColor LabelColorTable[] = {
    {111, "gray"}, {120, "green"}, {220, "yellow"}, {210, "orange"}, {211, "brown"},
    {200, "red"},  {212, "violet"}, {101, "purple"}, {10, "blue"},
};

// Returned by reference so that setSharedController can replace the pointer. The static is built
// on the first call, which makes it independent of the order in which other statics are set up.
std::shared_ptr<ModelInspectorController> &sharedInspector()
{
    static std::shared_ptr<ModelInspectorController> controller;
    return controller;
}

// Empty until setFactory is called; sharedController tests for that before it calls it.
ModelInspectorController::Factory &factory()
{
    static ModelInspectorController::Factory made;
    return made;
}

// Whether a value is there at all: the enabled state of the altitude row.
class IsNotNilTransformer : public platform::ValueTransformer
{
public:
    // Tests for presence, not for truth: a value of 0 or an empty text that is there still gives
    // true.
    QVariant transformedValue(const QVariant &value) const override { return !platform::isNilOrNull(value); }
};

// "track" and "rating" give "track.rating". The prefix keeps apart rows of different groups that
// show the same key, such as "name" in route and waypoint or "comment" in track and waypoint.
QString rowIdentifier(const QString &group, const QString &key)
{
    return QStringLiteral("%1.%2").arg(group, key);
}

// "name" becomes "selection.name": a row is bound to the controller's selection, not to one model
// object, and so follows the selection.
QString selectionKeyPath(const QString &key)
{
    return QStringLiteral("%1.%2").arg(QStringLiteral("selection"), key);
}

// With this option a value reaches the model while it is being edited; rows bound without it hand
// their value over when editing ends.
QVariantMap continuouslyUpdated()
{
    return {{platform::ContinuouslyUpdatesValueBindingOption, true}};
}

// Returns nullptr for a document without the route model interface and for an unknown key alike.
// Callers take that as a group that has nothing to show.
std::shared_ptr<HVExtendedArrayController> controllerForKey(platform::Document *routeDocument, const QString &key)
{
    auto *document = MRRouteDocumentInterfaces(routeDocument).model;
    if (!document)
        return nullptr;
    if (key == WayPointsControllerKey)
        return document->wayPointsController();
    if (key == SectionsControllerKey)
        return document->sectionsController();
    if (key == RoutesControllerKey)
        return document->routesController();
    return nullptr;
}

} // namespace ModelInspectorControllerFile

using namespace ModelInspectorControllerFile;

ModelInspectorController::ModelInspectorController()
    : HVWindowController(NibName)
{
    setWindowFlag(Qt::Tool);
    setShowsMainMenu(false);
    // A localization key, set here ahead of setupLocalisation.
    setWindowTitle(QStringLiteral("inspectorWindowTitle"));
}

ModelInspectorController::~ModelInspectorController()
{
    // The signature is made from this object's address. A task left in the queue could be mistaken
    // for one of a later inspector that happens to get the same address.
    HVTaskQueue::defaultMainQueue()->cancelPerformSelectorsWithSignature(taskSignature());
    auto &center = platform::NotificationCenter::defaultCenter();
    if (_userDefaultsObserver)
        center.removeObserver(_userDefaultsObserver);
    // Covers an inspector destroyed without teardownBindings. After a teardown the token is 0 and
    // the observers are null, so nothing is released twice.
    for (const auto &observer : {_wayPointsObserver, _sectionsObserver, _routesObserver}) {
        if (observer)
            observer->dispose();
    }
}

// Makes the inspector on the first request. Without a factory the result is null and nothing is
// remembered, so a call after setFactory still succeeds.
std::shared_ptr<ModelInspectorController> ModelInspectorController::sharedController()
{
    auto &controller = sharedInspector();
    if (!controller && factory())
        controller = factory()();
    return controller;
}

// nullptr drops the shared reference; the next sharedController() then makes a new inspector if
// there is a factory.
void ModelInspectorController::setSharedController(const std::shared_ptr<ModelInspectorController> &controller)
{
    sharedInspector() = controller;
}

// Takes effect the next time an inspector has to be made; one that already exists stays in use.
void ModelInspectorController::setFactory(Factory made)
{
    factory() = std::move(made);
}

// A borrowed pointer, to be used at once and not stored. It may be null, which
// observeMainDocumentModelForDocument accepts.
platform::Document *ModelInspectorController::mainDocument()
{
    return MRMainRouteDocument::document().get();
}

// One signature per inspector: requests of the same inspector coalesce, and cancelling them leaves
// the tasks of others alone.
QString ModelInspectorController::taskSignature() const
{
    return QString::asprintf("%p_updatePanels", static_cast<const void *>(this));
}

// ---- The window ("ModelInspector") ----

void ModelInspectorController::loadWindow()
{
    auto *container = new QWidget(this);
    container->setObjectName(NibName);
    container->resize(InspectorWindowWidth, 80);
    setCentralWidget(container);

    auto *empty = new QWidget;
    empty->setObjectName(QStringLiteral("emptyInspector"));
    empty->resize(InspectorWindowWidth, 80);
    auto *layout = new QVBoxLayout(empty);
    auto *label = new QLabel(QStringLiteral("noSelection"), empty);
    label->setObjectName(QStringLiteral("emptyInspectorLabel"));
    label->setAlignment(Qt::AlignCenter);
    // A quiet note, but one that reads on the window's grey.
    QPalette quiet = label->palette();
    quiet.setColor(QPalette::WindowText, quiet.color(QPalette::Shadow));
    label->setPalette(quiet);
    layout->addWidget(label);
    _ibEmptyInspector = empty;

    auto *grid = new HVLabelGridView(QRectF(0, 0, InspectorWindowWidth, 100));
    grid->setObjectName(QStringLiteral("selectionInspector"));
    // As delegate the inspector fills the grid in configureModelDisplayDataSource and follows its
    // size in gridViewDidChangeLayoutFrame.
    grid->setDelegate(this);
    _ibSelectionInspector = grid;
    // Neither is in the window yet: the first rebuild puts in the one it needs. The window owns
    // both, so that they go with it.
    empty->setParent(this);
    // The explicit hide() matters: Qt shows child widgets together with their window unless they
    // were hidden explicitly, and both panes would then lie over the content.
    empty->hide();
    grid->setParent(this);
    grid->hide();
    resize(InspectorWindowWidth, 80);
}

void ModelInspectorController::awakeFromNib()
{
    HVWindowController::awakeFromNib();
    // Done before the window is first shown, so that it opens at its stored place instead of
    // jumping there.
    restoreWindowLocation();
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, palette.color(QPalette::Midlight));
    setPalette(palette);
    setAutoFillBackground(true);
    setWindowOpacity(0.9);
    if (_ibSelectionInspector) {
        _ibSelectionInspector->setTopMargin(0);
        _ibSelectionInspector->setSideMargin(12);
        _ibSelectionInspector->setLabelWidth(0.45);
    }
}

void ModelInspectorController::setupLocalisation()
{
    HVWindowController::setupLocalisation();
    const platform::Bundle *bundle = &platform::Bundle::main();
    HVApplicationLocalizer::localizeWindow(this, QStringLiteral("Localizable"), bundle);
    // Until updatePanels puts it into the container, the empty pane hangs on the window outside
    // the central widget, so it gets a call of its own. The grid's texts are localized when its
    // rows are made.
    if (_ibEmptyInspector)
        HVApplicationLocalizer::localizeView(_ibEmptyInspector, QStringLiteral("Localizable"), bundle);
}

void ModelInspectorController::setupBindings()
{
    HVWindowController::setupBindings();
    // The callbacks hold a QPointer, which turns null when the inspector is destroyed; a delivery
    // still under way then does nothing.
    const QPointer<ModelInspectorController> weakSelf(this);
    auto &center = platform::NotificationCenter::defaultCenter();
    _mainWindowObserver.start([weakSelf] {
        if (weakSelf)
            weakSelf->updateForMainWindowChange();
    });
    // Defaults may change on any thread; the panel answers on the main thread, where it lives.
    _userDefaultsObserver = center.addObserver(
        nullptr, platform::UserDefaults::DidChangeNotification, &platform::UserDefaults::standard(),
        platform::NotificationExecutor([](std::function<void()> delivery) { HVPerformOnMain(std::move(delivery)); }),
        [weakSelf](const platform::Notification &notification) {
            if (weakSelf)
                weakSelf->userDefaultsDidChange(notification);
        });
}

void ModelInspectorController::teardownBindings()
{
    auto &center = platform::NotificationCenter::defaultCenter();
    _mainWindowObserver.stop();
    if (_userDefaultsObserver)
        center.removeObserver(_userDefaultsObserver);
    // 0 stands for no observation and keeps the destructor from removing the same token again.
    _userDefaultsObserver = 0;
    unobserveMainDocumentModel();
    // Cancelled after the observers are gone, so that none of them can queue another rebuild
    // behind it.
    HVTaskQueue::defaultMainQueue()->cancelPerformSelectorsWithSignature(taskSignature());
    HVWindowController::teardownBindings();
}

// Null until loadWindow has run, which is why callers check it.
QWidget *ModelInspectorController::containerView() const
{
    return centralWidget();
}

// ---- Showing and hiding ----

void ModelInspectorController::showInspectorForDocument(platform::Document *document)
{
    // The panes have to exist before updatePanels, which returns without them; a closed window has
    // its contents loaded again.
    loadedWindow();
    if (isClosed())
        loadNib();
    // The observers stay in place when the same document is shown again. After hideWindow no
    // document is observed, so showing the inspector starts the observation anew.
    if (document != observedDocument()) {
        unobserveMainDocumentModel();
        observeMainDocumentModelForDocument(document);
    }
    showWindow(nullptr);
    // Rebuilt at once rather than through the queue, so that the window does not appear with old
    // rows. With a null document this returns early and the content stays as it was.
    updatePanels();
}

void ModelInspectorController::showWindow(QObject *)
{
    show();
    raise();
}

void ModelInspectorController::hideWindow(QObject *)
{
    // A hidden inspector stops following the selection, and without rows it has nothing bound to
    // the document. A change of the main window starts the observation again, as does the next
    // show.
    unobserveMainDocumentModel();
    if (_ibSelectionInspector)
        _ibSelectionInspector->removeAllRows();
    hide();
}

bool ModelInspectorController::windowShouldClose(QObject *sender)
{
    hideWindow(sender);
    return true;
}

void ModelInspectorController::closeEvent(QCloseEvent *event)
{
    // The close button hides the inspector; it keeps its place and comes back on the next show.
    windowShouldClose(nullptr);
    // An accepted event would let Qt go through with the close. The window has already been hidden
    // by the call above.
    event->ignore();
}

// ---- Following the document ----

void ModelInspectorController::observeMainDocumentModelForDocument(platform::Document *document)
{
    // The observer fields are overwritten below without dispose(), so callers run
    // unobserveMainDocumentModel first. With a null document nothing is observed.
    if (!document)
        return;
    // Only a route document is followed.
    if (MRRouteDocumentInterfaces(document))
        _observedDocument = std::dynamic_pointer_cast<platform::Document>(document->shared_from_this());
    const QPointer<ModelInspectorController> weakSelf(this);
    // Yields nullptr when the document has no such controller. A document that is not a route
    // document therefore ends up with three null observers and no observed document.
    const auto observe = [&](const QString &key) -> std::shared_ptr<HVKeyValueObserver> {
        const auto controller = controllerForKey(document, key);
        if (!controller)
            return nullptr;
        auto observer = HVKeyValueObserver::observerOnObject(controller);
        // The initial trigger reports the selection as it stands, so starting to observe already
        // asks for a rebuild. The three controllers' requests share one signature.
        observer->observeKeyPath(QStringLiteral("selectionIndexes"), HVKeyValueObserverTriggerInitialAndChange, [weakSelf](const auto &...) {
            if (weakSelf)
                weakSelf->updateForSelectionChange();
        });
        return observer;
    };
    _wayPointsObserver = observe(WayPointsControllerKey);
    _sectionsObserver = observe(SectionsControllerKey);
    _routesObserver = observe(RoutesControllerKey);
}

void ModelInspectorController::unobserveMainDocumentModel()
{
    // An expired document alone is not enough to return: the document may have been destroyed
    // while observers are still set, and these need their dispose().
    if (_observedDocument.expired() && !_wayPointsObserver && !_sectionsObserver && !_routesObserver)
        return;
    // Loops over pointers to the fields, because reset() has to clear the fields themselves and
    // not copies of them.
    for (auto *observer : {&_wayPointsObserver, &_sectionsObserver, &_routesObserver}) {
        if (*observer)
            (*observer)->dispose();
        observer->reset();
    }
    _observedDocument.reset();
}

void ModelInspectorController::updateForSelectionChange()
{
    // Changes reported while the window is closed are dropped; showing it rebuilds the rows in any
    // case.
    if (isClosed())
        return;
    scheduleUpdatePanels(SelectionUpdateDelay);
}

void ModelInspectorController::updateForMainWindowChange()
{
    // The old observation goes first, then the new main document is followed. The old rows are
    // removed at once instead of after the delay, as they are bound to the former document's
    // controllers. If there is no main document, updatePanels returns early and the grid stays
    // empty.
    unobserveMainDocumentModel();
    observeMainDocumentModelForDocument(mainDocument());
    if (_ibSelectionInspector)
        _ibSelectionInspector->removeAllRows();
    scheduleUpdatePanels(ImmediateUpdateDelay);
}

void ModelInspectorController::userDefaultsDidChange(const platform::Notification &)
{
    const platform::UserDefaults &defaults = platform::UserDefaults::standard();
    // The notification comes for a change of any default, including the window location that each
    // rebuild saves. Comparing just the two unit settings keeps a rebuild from setting off the
    // next one.
    QVariantMap units;
    for (const QString &key : {MRPreferenceValues::SpeedUnitsKey, MRPreferenceValues::MeasurementUnitsKey})
        units.insert(key, defaults.objectForKey(key));
    // The first notification has nothing to compare with and leads to one rebuild.
    if (!_lastUserDefaults || *_lastUserDefaults != units)
        scheduleUpdatePanels(ImmediateUpdateDelay);
    _lastUserDefaults = units;
}

void ModelInspectorController::scheduleUpdatePanels(double delay)
{
    const QPointer<ModelInspectorController> weakSelf(this);
    // Because of the common signature, a burst of requests, say from a click that changes the
    // selection in several controllers, is merged by the queue.
    HVTaskQueue::defaultMainQueue()->dispatchTaskMain(taskSignature(), delay, [weakSelf] {
        if (weakSelf)
            weakSelf->updatePanels();
    });
}

// ---- Rebuilding ----

bool ModelInspectorController::needsGroup(const QString &controllerKey) const
{
    const auto controller = controllerForKey(observedDocument(), controllerKey);
    // Used as the test for a selection: an array controller removes its selected objects, so
    // without a selection there is nothing it can remove.
    return controller && controller->canRemove();
}

bool ModelInspectorController::needsEmptyPane() const
{
    // The groups are independent of each other; one with a selection is enough for the grid to be
    // shown.
    return !observedDocument()
           || (!needsGroup(WayPointsControllerKey) && !needsGroup(SectionsControllerKey) && !needsGroup(RoutesControllerKey));
}

void ModelInspectorController::updatePanels()
{
    platform::Document *document = observedDocument();
    // Without a document the pane on show is left as it is.
    if (!document)
        return;
    // The inspector is meant to follow the main document; showing it for another one trips this
    // check.
    if (document != mainDocument())
        hvdebug::fail(HV_CHECK_SITE(false), "#ensure failed for self.observedDocument == self.mainDocument");
    QWidget *container = containerView();
    if (!container || !_ibEmptyInspector || !_ibSelectionInspector)
        return;
    // Takes the old pane out without deleting it: it moves back to the window, hidden, for later
    // use. Direct children are enough, as the controls inside a pane travel with it. setParent
    // hides a widget, hence the show() at the end.
    const auto replaceContent = [container](QWidget *view) {
        for (QWidget *child : container->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
            child->hide();
            child->setParent(container->window());
        }
        view->setParent(container);
        view->show();
    };
    if (needsEmptyPane()) {
        // The panes are swapped just when the other one is in place. The rows go first, so that
        // the grid put aside keeps no bindings.
        if (_ibEmptyInspector->parentWidget() != container) {
            _ibSelectionInspector->removeAllRows();
            replaceContent(_ibEmptyInspector);
        }
        resizeWindowWithContentView(_ibEmptyInspector);
        return;
    }
    if (_ibSelectionInspector->parentWidget() != container)
        replaceContent(_ibSelectionInspector);
    // The grid lays its rows out in its own width.
    _ibSelectionInspector->setFrame(QRectF(0, 0, container->width(), _ibSelectionInspector->height()));
    // The order matters: the rows have to be there before sizeToFit can find the height, and the
    // window takes its height from the fitted grid.
    _ibSelectionInspector->reloadData();
    _ibSelectionInspector->sizeToFit();
    resizeWindowWithContentView(_ibSelectionInspector);
}

void ModelInspectorController::resizeWindowWithContentView(QWidget *view)
{
    if (!view) {
        hvdebug::fail(HV_CHECK_SITE(false), "#ensure failed for view != nil");
        return;
    }
    // The frame's top inset is the title bar, which this platform draws outside the content:
    // the view starts at the content's top and the content is as high as the view.
    const int width = containerView() ? containerView()->width() : this->width();
    // Only the height and x of the view count; the width is the container's. A grid 312 high in a
    // container 280 wide becomes 280 by 312 at y 0, and container and window are then fixed to a
    // height of 312.
    const QRect frame = view->geometry();
    view->setGeometry(frame.x(), 0, width, frame.height());
    if (QWidget *container = containerView())
        container->setFixedHeight(frame.height());
    // Taken before the height changes and set again after it, so that the panel keeps its top left
    // corner and grows or shrinks at the bottom.
    const QPoint topLeft = pos();
    setFixedHeight(frame.height());
    move(topLeft);
    // A place the user has dragged the panel to is stored here as well, at the next resize.
    saveWindowLocation();
}

// Adopts the frame the grid reports for its layout and then fits the window, so that a change of
// layout outside updatePanels does not leave the panel too high or too low.
void ModelInspectorController::gridViewDidChangeLayoutFrame(HVLabelGridView *gridView, const QRectF &layoutFrame)
{
    if (!gridView)
        return;
    gridView->setFrame(layoutFrame);
    resizeWindowWithContentView(gridView);
}

// ---- Rows ----

void ModelInspectorController::configureModelDisplayDataSource(HVModelDisplayDataSource *dataSource)
{
    // The cast gives nullptr for any other kind of data source, and then no rows are added.
    reloadLabelGridView(dynamic_cast<HVLabelGridView *>(dataSource));
}

void ModelInspectorController::reloadLabelGridView(HVLabelGridView *gridView)
{
    if (!gridView)
        return;
    // The groups appear from top to bottom in this order, and several can show at once when more
    // than one controller has a selection.
    if (needsGroup(RoutesControllerKey))
        addRouteDetailsForGridView(gridView);
    if (needsGroup(SectionsControllerKey))
        addSectionDetailsForGridView(gridView);
    if (needsGroup(WayPointsControllerKey))
        addWayPointDetailsForGridView(gridView);
}

void ModelInspectorController::addRouteDetailsForGridView(HVLabelGridView *gridView)
{
    const auto controller = controllerForKey(observedDocument(), RoutesControllerKey);
    if (!controller)
        return;
    const auto label = [this](const QString &key) { return HVStringLocalizer::localize(key, this); };
    // Rows are addressed by identifier, so each has to be added before its formatter, help text or
    // binding is set.
    gridView->addRowWithIdentifier(RouteGroup, label(RouteGroup), HVModelDisplayGroupHeaderType, 0);

    const QString name = rowIdentifier(RouteGroup, QStringLiteral("name"));
    gridView->addRowWithIdentifier(name, label(QStringLiteral("name:")), HVModelDisplayTextFieldType, 0);
    gridView->bindValueOfRowWithIdentifier(name, controller, selectionKeyPath(QStringLiteral("name")), continuouslyUpdated());

    const QString speed = rowIdentifier(RouteGroup, QStringLiteral("speed"));
    // The activity type changes just the label. Identifier, formatter and binding are the same for
    // pace and speed.
    const bool pace = MRPreferenceValues::defaultSportActivityType() == 3;
    gridView->addRowWithIdentifier(speed, label(pace ? QStringLiteral("pace:") : QStringLiteral("speedAbbr:")),
                                   HVModelDisplayTextFieldType, 0);
    gridView->setFormatter(SpeedFormatter::speedFormatter(), speed);
    gridView->bindValueOfRowWithIdentifier(speed, controller, selectionKeyPath(QStringLiteral("speed")));

    const QString duration = rowIdentifier(RouteGroup, QStringLiteral("duration"));
    gridView->addRowWithIdentifier(duration, label(QStringLiteral("duration:")), HVModelDisplayLabelType, 0);
    gridView->setFormatter(DurationFormatter::durationFormatter(), duration);
    gridView->bindValueOfRowWithIdentifier(duration, controller, selectionKeyPath(QStringLiteral("duration")));

    const QString arrival = rowIdentifier(RouteGroup, QStringLiteral("arrival"));
    gridView->addRowWithIdentifier(arrival, label(QStringLiteral("arrival:")), HVModelDisplayLabelType, 0);
    // With no date style and the medium time style the row shows a time of day with seconds; an
    // arrival on another day is not marked as such.
    auto timeFormatter = std::make_shared<platform::DateFormatter>();
    timeFormatter->setDateStyle(platform::DateFormatter::Style::None);
    timeFormatter->setTimeStyle(platform::DateFormatter::Style::Medium);
    gridView->setFormatter(timeFormatter, arrival);
    gridView->bindValueOfRowWithIdentifier(arrival, controller, selectionKeyPath(QStringLiteral("arrival")));
}

void ModelInspectorController::addSectionDetailsForGridView(HVLabelGridView *gridView)
{
    const auto controller = controllerForKey(observedDocument(), SectionsControllerKey);
    if (!controller)
        return;
    const auto label = [this](const QString &key) { return HVStringLocalizer::localize(key, this); };
    gridView->addRowWithIdentifier(SectionGroup, label(SectionGroup), HVModelDisplayGroupHeaderType, 0);

    const QString rating = rowIdentifier(SectionGroup, QStringLiteral("rating"));
    gridView->addRowWithIdentifier(rating, label(QStringLiteral("rating:")), HVModelDisplayRatingType, 0);
    gridView->setHelpString(label(QStringLiteral("ratingToolTip")), rating);
    gridView->bindValueOfRowWithIdentifier(rating, controller, selectionKeyPath(QStringLiteral("rating")));

    const QString color = rowIdentifier(SectionGroup, QStringLiteral("labelColor"));
    // Each item carries its colour code as value, which is what the row's binding exchanges with
    // labelColor; title and icon are for display.
    QList<QAction *> colorItems;
    for (const QVariant &entry : labelColors()) {
        const QVariantMap colorEntry = entry.toMap();
        QAction *item = HVLabelGridViewItemSelectionMenuItemAdditions::menuItemWithTitle(
            colorEntry.value(QStringLiteral("name")).toString(), colorEntry.value(QStringLiteral("value")));
        item->setIcon(colorEntry.value(QStringLiteral("image")).value<QIcon>());
        colorItems.append(item);
    }
    gridView->addPopupMenuRowWithIdentifier(color, label(QStringLiteral("color:")), colorItems);
    gridView->bindValueOfRowWithIdentifier(color, controller, selectionKeyPath(QStringLiteral("labelColor")));

    const QString multiuse = rowIdentifier(SectionGroup, QStringLiteral("multiuse"));
    gridView->addRowWithIdentifier(multiuse, label(QStringLiteral("multiuse")), HVModelDisplayCheckBoxType, 0);
    gridView->setHelpString(label(QStringLiteral("multiuseToolTip")), multiuse);
    gridView->bindValueOfRowWithIdentifier(multiuse, controller, selectionKeyPath(QStringLiteral("multiuse")));

    const QString altitude = rowIdentifier(SectionGroup, QStringLiteral("selectedAltitude"));
    gridView->addRowWithIdentifier(altitude, label(QStringLiteral("altitude:")), HVModelDisplayTextFieldType, 0);
    gridView->setFormatter(LocalizedLengthFormatter::localizedLengthFormatter(), altitude);
    gridView->bindValueOfRowWithIdentifier(altitude, controller, selectionKeyPath(QStringLiteral("selectedAltitude")));
    // A second binding on the row: the value comes from selectedAltitude, the enabled state from
    // whether there is a selectedTrackPoint. An altitude of 0 therefore stays editable, while the
    // field is disabled without a track point.
    gridView->bindRowWithIdentifier(
        altitude, platform::EnabledBinding, controller, selectionKeyPath(QStringLiteral("selectedTrackPoint")),
        QVariantMap{{platform::ValueTransformerBindingOption,
                     QVariant::fromValue(platform::ValueTransformerPtr(std::make_shared<IsNotNilTransformer>()))}});

    const QString accuracy = rowIdentifier(SectionGroup, QStringLiteral("accuracy"));
    // Assembled by hand because its control is a level indicator. makeRowWithIdentifier does not
    // add the row; addRow does, and it has to come before the help text and the binding look the
    // row up.
    auto row = gridView->makeRowWithIdentifier(accuracy, label(QStringLiteral("accuracy:")), 0);
    auto *indicator = new platform::LevelIndicator;
    indicator->setControlSize(platform::LevelIndicator::SmallControlSize);
    indicator->setLevelIndicatorStyle(platform::LevelIndicator::DiscreteCapacityLevelIndicatorStyle);
    indicator->setEditable(true);
    indicator->setMaxValue(10);
    row->setContentView(indicator);
    row->setContentViewType(HVModelDisplayOnOffSwitchType);
    gridView->addRow(row);
    gridView->setHelpString(label(QStringLiteral("accuracyToolTip")), accuracy);
    gridView->bindValueOfRowWithIdentifier(accuracy, controller, selectionKeyPath(QStringLiteral("accuracy")),
                                           continuouslyUpdated());

    const QString comment = rowIdentifier(SectionGroup, QStringLiteral("comment"));
    gridView->addTextFieldRowWithIdentifier(comment, label(QStringLiteral("comment:")), 40);
    gridView->bindValueOfRowWithIdentifier(comment, controller, selectionKeyPath(QStringLiteral("comment")));
}

void ModelInspectorController::addWayPointDetailsForGridView(HVLabelGridView *gridView)
{
    const auto controller = controllerForKey(observedDocument(), WayPointsControllerKey);
    if (!controller)
        return;
    const auto label = [this](const QString &key) { return HVStringLocalizer::localize(key, this); };
    gridView->addRowWithIdentifier(WayPointGroup, label(WayPointGroup), HVModelDisplayGroupHeaderType, 0);

    // Adds, formats and binds one text row and returns its identifier for callers that attach more
    // to it. A null formatter shows the value as it is, and nullopt binds without options.
    const auto textRow = [&](const QString &key, const QString &labelKey,
                             const std::shared_ptr<platform::Formatter> &formatter,
                             const std::optional<QVariantMap> &options) {
        const QString identifier = rowIdentifier(WayPointGroup, key);
        gridView->addRowWithIdentifier(identifier, label(labelKey), HVModelDisplayTextFieldType, 0);
        if (formatter)
            gridView->setFormatter(formatter, identifier);
        gridView->bindValueOfRowWithIdentifier(identifier, controller, selectionKeyPath(key), options);
        return identifier;
    };
    textRow(QStringLiteral("name"), QStringLiteral("name:"), nullptr, continuouslyUpdated());
    textRow(QStringLiteral("latitude"), QStringLiteral("latitude:"),
            GeoFormatter::geoFormatterWithCardinalType(GeoFormatter::CardinalLatitude), std::nullopt);
    textRow(QStringLiteral("longitude"), QStringLiteral("longitude:"),
            GeoFormatter::geoFormatterWithCardinalType(GeoFormatter::CardinalLongitude), std::nullopt);
    textRow(QStringLiteral("altitude"), QStringLiteral("altitude:"), LocalizedLengthFormatter::localizedLengthFormatter(),
            std::nullopt);
    const QString perimeter = textRow(QStringLiteral("perimeter"), QStringLiteral("perimeter:"),
                                      LocalizedLengthFormatter::localizedLengthFormatter(), std::nullopt);
    gridView->setHelpString(label(QStringLiteral("perimeterToolTip")), perimeter);
    const QString url = textRow(QStringLiteral("urlString"), QStringLiteral("url:"), nullptr, std::nullopt);
    // The row's info URL is bound to the same property as its text, so both follow an edit.
    gridView->bindRowWithIdentifier(url, HVInfoURLStringBinding, controller, selectionKeyPath(QStringLiteral("urlString")));

    const QString comment = rowIdentifier(WayPointGroup, QStringLiteral("comment"));
    gridView->addTextFieldRowWithIdentifier(comment, label(QStringLiteral("comment:")), 40);
    gridView->bindValueOfRowWithIdentifier(comment, controller, selectionKeyPath(QStringLiteral("comment")));
}

// ---- Label colours ----

const QVariantList &ModelInspectorController::labelColors()
{
    // Built on first use and kept until dispose(). Names and icons thus keep the language and the
    // pixel ratio of that moment.
    if (_labelColors.isEmpty()) {
        for (const LabelColor &entry : LabelColorTable) {
            _labelColors.append(QVariantMap{
                {QStringLiteral("value"), entry.code},
                {QStringLiteral("name"), HVApplicationLocalizer::localize(QString::fromLatin1(entry.nameKey))},
                {QStringLiteral("image"), QVariant::fromValue(imageForLabelColor(entry.code))},
            });
        }
    }
    return _labelColors;
}

QIcon ModelInspectorController::imageForLabelColor(unsigned code)
{
    // QPixmap belongs to the GUI thread; the check is made in debug mode.
    if (platform::debugEnabled())
        HVAssert(QThread::currentThread() == qApp->thread());
    QColor frameColor;
    QColor fillColor;
    HVLabelColor::labelColor(code, &frameColor, &fillColor);
    // The pixmap is made in device pixels but drawn in points: at a ratio of 2 it has 36 by 24
    // pixels, while the coordinates below still run to 18 by 12.
    const qreal ratio = qApp ? qApp->devicePixelRatio() : 1.0;
    QPixmap pixmap(QSize(18, 12) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    // A new QPixmap has undefined contents, which would show around the rounded corners.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // The inset of 1.5 on each side leaves a rectangle of 15 by 9, with room for the outline and
    // its smoothed edges.
    const QRectF rect = QRectF(0, 0, 18, 12).adjusted(1.5, 1.5, -1.5, -1.5);
    QPainterPath path;
    path.addRoundedRect(rect, 4, 4);
    // At 90 degrees: from the frame colour at the bottom up to the fill colour.
    QLinearGradient gradient(rect.bottomLeft(), rect.topLeft());
    gradient.setColorAt(0, frameColor);
    gradient.setColorAt(1, fillColor);
    painter.fillPath(path, gradient);
    painter.setPen(QPen(frameColor, 0.5));
    painter.drawPath(path);
    // Painting has to end before the pixmap is handed to the icon while the painter still exists.
    painter.end();
    return QIcon(pixmap);
}

// ---- Undo ----

platform::UndoManager *ModelInspectorController::undoManager() const
{
    // The document's own manager, so that undo from the inspector works on the same steps as in
    // the document's window. Null when no document is observed, and undo and redo then do nothing.
    platform::Document *document = observedDocument();
    return document ? document->undoManager() : nullptr;
}

platform::UndoManager *ModelInspectorController::windowWillReturnUndoManager(QWidget *) const
{
    return undoManager();
}

void ModelInspectorController::undo(QObject *)
{
    if (platform::UndoManager *manager = undoManager())
        manager->undo();
}

void ModelInspectorController::redo(QObject *)
{
    if (platform::UndoManager *manager = undoManager())
        manager->redo();
}

bool ModelInspectorController::validateAction(const QString &action) const
{
    platform::UndoManager *manager = undoManager();
    if (action == UndoAction)
        return manager && manager->canUndo();
    if (action == RedoAction)
        return manager && manager->canRedo();
    // Actions not handled here are left enabled.
    return true;
}

bool ModelInspectorController::validateUserInterfaceItem(QObject *item)
{
    return validateAction(platform::ResponderChain::itemAction(item));
}

bool ModelInspectorController::respondsToAction(const QString &action) const
{
    // Claims just these two, so that other actions can go on to the next responder.
    return action == UndoAction || action == RedoAction;
}

void ModelInspectorController::performAction(const QString &action, QObject *sender)
{
    if (action == UndoAction)
        undo(sender);
    else if (action == RedoAction)
        redo(sender);
}

// ---- Window location ----

void ModelInspectorController::saveWindowLocation()
{
    platform::UserDefaults &defaults = platform::UserDefaults::standard();
    // The top left of the frame geometry is also what move() sets. Saving client coordinates
    // instead would shift the window by its title bar with every restore. A window at 100, 50 is
    // stored as "{100, 50}".
    const QRect frame = frameGeometry();
    defaults.setString(QStringLiteral("{%1, %2}").arg(frame.x()).arg(frame.y()), WindowLocationKey);
    defaults.synchronize();
}

void ModelInspectorController::restoreWindowLocation()
{
    const QString stored = platform::UserDefaults::standard().objectForKey(WindowLocationKey).toString();
    QString text = stored.trimmed();
    // With nothing stored the text is empty and fails this test, and the window keeps its default
    // place.
    if (!text.startsWith(QLatin1Char('{')) || !text.endsWith(QLatin1Char('}')))
        return;
    // "{100, 50}" is cut to "100, 50" and gives two parts, trimmed before they are read. A lone
    // "{" or "{}" gives one empty part and is rejected below.
    const QStringList parts = text.mid(1, text.size() - 2).split(QLatin1Char(','));
    if (parts.size() != 2)
        return;
    bool xRead = false;
    bool yRead = false;
    const double x = parts.at(0).trimmed().toDouble(&xRead);
    const double y = parts.at(1).trimmed().toDouble(&yRead);
    // A stored y of 0 is a location never really saved.
    if (!xRead || !yRead || y == 0)
        return;
    // Fractions are cut off; text written by saveWindowLocation has none.
    move(int(x), int(y));
}

// ---- Texts and lifecycle ----

QString ModelInspectorController::localizedStringForKey(const QString &key)
{
    const QString text = HVWindowController::localizedStringForKey(key);
    // Getting the key itself back means that the inspector's own table has no text for it; then
    // the document's table is asked. A text equal to its key takes the same way.
    if (text != key)
        return text;
    return HVApplicationLocalizer::localize(key, QStringLiteral("MyDocument"));
}

void ModelInspectorController::dispose()
{
    if (_ibSelectionInspector)
        _ibSelectionInspector->dispose();
    // The observation has to be ended before this, by hideWindow or teardownBindings. A document
    // that has already been destroyed passes as well, since the reference is weak.
    if (!_observedDocument.expired())
        hvdebug::fail(HV_CHECK_SITE(false), "#ensure failed for self.observedDocument == nil");
    _lastUserDefaults.reset();
    // Releases the icons; a later labelColors() would build the list again.
    _labelColors.clear();
    HVWindowController::dispose();
}
