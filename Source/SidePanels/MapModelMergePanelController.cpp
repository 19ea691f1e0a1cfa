/*
 * Runs a panel in which recorded sections are compared, flagged, merged, split and replaced,
 * keeping three views of one selection in step: the model's controllers, the rows of a table and
 * the markers drawn on a map. A change of the row selection is written to the model, and a change
 * of the model's selection rebuilds the rows, selects them again and redraws the markers; a
 * counter of ignored changes breaks the loops between the two. startEditing takes the date against
 * which sections count as modified, and setupViews builds the table model before it registers the
 * observers that fill it. Map drags either resize the circle of a single way point or select by
 * rectangle. The actions check the selection, report what is missing, and hand the work to a merge
 * controller created for that one call.
 */
#include "MapModelMergePanelController.h"
#include "MRModelMergeControllerUIDelegate.h"

#include "MRModelController.h"
#include "MRModelMergeController.h"
#include "MRSection.h"
#include "MRTrack.h"
#include "MRWayPoint.h"

#include "DocumentInterfaces/MRRouteDocumentInterfaces.h"
#include "GeoViewPackage/MRBackgroundMapActionToolbarItem.h"
#include "GeoViewPackage/MapMarker.h"
#include "GeoViewPackage/MapView.h"
#include "GeoViewPackage/MapViewEditor.h"
#include "GeoViewPackage/MapViewTouch.h"
#include "HVActionToolbar.h"
#include "HVActionToolbarItem.h"
#include "HVApplicationLocalizer.h"
#include "HVBezierPathSketch.h"
#include "HVDebug.h"
#include "HVExtendedArrayController.h"
#include "HVKeyValueObserver.h"
#include "HVStringLocalizer.h"
#include "HVTaskQueue.h"
#include "Image+UXKit.h"
#include "LocalizedDistanceFormatter.h"
#include "UXShape.h"

#include "Platform/AppKit/ArrayControllerTableModel.h"
#include "Platform/AppKit/ResponderChain.h"
#include "Platform/AppKit/TableColumnCell.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Graphics/Color.h"
#include "Platform/Graphics/GraphicsContext.h"

#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QScopedValueRollback>
#include <QSet>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace MapModelMergePanelControllerFile {


// These strings tie three places together: the constructor registers a handler under each of the
// first six, the toolbar items send them, and validateAction compares against them. A new action
// needs an entry in all three, since validateAction refuses names it does not know.
const QString DeleteSelectionAction = QStringLiteral("deleteSelection:");
const QString FlagSelectionAction = QStringLiteral("flagSelection:");
const QString ReplaceByIntermediateAction = QStringLiteral("replaceByIntermediate:");
const QString ReplaceByFlaggedAction = QStringLiteral("replaceByFlagged:");
const QString SplitAction = QStringLiteral("splitAtSelectedTrackPoint:");
const QString MergeAction = QStringLiteral("mergeSelectedElements:");
const QString ShowInfoPaneAction = QStringLiteral("showInfoPane:");

// The three section-marker contexts, one object each, so that a marker's context tells its kind
// by identity.
const std::shared_ptr<void> &sectionContext(const QString &name)
{
    // Function-local statics are created once, on the first call, and live until the program ends,
    // so the addresses stay comparable for as long as a marker carries one. Building a new QString
    // per marker would give equal text but different pointers, and the identity tests in
    // isSectionContext and drawMapMarker would fail.
    static const std::shared_ptr<void> flagged = std::make_shared<QString>(MapModelMergePanelController::FlaggedSectionContext);
    static const std::shared_ptr<void> selected =
        std::make_shared<QString>(MapModelMergePanelController::SelectedSectionContext);
    static const std::shared_ptr<void> hilite = std::make_shared<QString>(MapModelMergePanelController::HiliteSectionContext);
    if (name == MapModelMergePanelController::FlaggedSectionContext)
        return flagged;
    if (name == MapModelMergePanelController::SelectedSectionContext)
        return selected;
    // A name that is neither the flagged nor the selected one gets the hilite context, so a
    // misspelt name shows up as a hilite marker and not as a null context.
    return hilite;
}

// Tells section markers from way-point circles, which makeMapPinForWayPoint creates without
// setting a context. A null context is answered with false before the comparisons.
bool isSectionContext(const std::shared_ptr<void> &context)
{
    return context
           && (context == sectionContext(MapModelMergePanelController::FlaggedSectionContext)
               || context == sectionContext(MapModelMergePanelController::SelectedSectionContext)
               || context == sectionContext(MapModelMergePanelController::HiliteSectionContext));
}

QIcon panelImage(const QString &name)
{
    return UXKit::imageNamed(name, &platform::Bundle::named(QStringLiteral("Moravel")));
}

// The section rows with the flag column's header picture.
class MergeSectionsTableModel : public platform::ArrayControllerTableModel
{
public:
    using platform::ArrayControllerTableModel::ArrayControllerTableModel;

    // Replaces just the decoration of the flag column's horizontal header. The column is found by
    // its identifier and not by a fixed index, so the picture follows the column if the order
    // changes; other roles and columns go to the base class.
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation == Qt::Horizontal && role == Qt::DecorationRole
            && section == columnWithIdentifier(MapModelMergePanelController::FlaggedColumnIdentifier))
            return panelImage(QStringLiteral("flagged_header"));
        return platform::ArrayControllerTableModel::headerData(section, orientation, role);
    }
};

// Keeps the first occurrence of each object, drops null entries and preserves the order, comparing
// addresses and not contents. For example A, B, null, A, C becomes A, B, C. The order matters to
// callers: it decides the row order in the table and which section comes last in the parallel
// test.
template<typename T>
QList<std::shared_ptr<T>> uniqueByIdentity(const QList<std::shared_ptr<T>> &list)
{
    QList<std::shared_ptr<T>> result;
    QSet<const T *> seen;
    for (const auto &element : list) {
        if (element && !seen.contains(element.get())) {
            seen.insert(element.get());
            result.append(element);
        }
    }
    return result;
}

} // namespace MapModelMergePanelControllerFile

using namespace MapModelMergePanelControllerFile;

// The row controller is created here and not in loadWindow, so the actions and queries can use it
// before there is a table view. The handlers capture this directly, which ties the registrations
// to the panel's own lifetime.
MapModelMergePanelController::MapModelMergePanelController(HVWindowControllerDelegate *delegate)
    : MRPanelEditorController(delegate)
    , _ibMergeSectionsArrayController(std::make_shared<HVExtendedArrayController>(platform::ObjectList()))
{
    // The list selects what the user or the model selects, nothing of its own accord.
    _ibMergeSectionsArrayController->setAvoidsEmptySelection(false);
    _ibMergeSectionsArrayController->setSelectsInsertedObjects(false);
    registerAction(DeleteSelectionAction, [this](QObject *sender) { deleteSelection(sender); });
    registerAction(FlagSelectionAction, [this](QObject *sender) { flagSelection(sender); });
    registerAction(ReplaceByIntermediateAction, [this](QObject *sender) { replaceByIntermediate(sender); });
    registerAction(ReplaceByFlaggedAction, [this](QObject *sender) { replaceByFlagged(sender); });
    registerAction(SplitAction, [this](QObject *sender) { splitAtSelectedTrackPoint(sender); });
    registerAction(MergeAction, [this](QObject *sender) { mergeSelectedElements(sender); });
}

MapModelMergePanelController::~MapModelMergePanelController()
{
    // Markers and the map's interaction hold this panel without owning it.
    if (_drivenMapView) {
        // The cast picks the MapMarkerDelegate part of this object. With several base classes its
        // address can differ from that of the panel itself, so the markers must be looked up by
        // the same base pointer that markerDelegate handed out.
        _drivenMapView->markers().removeMarkersForDelegate(static_cast<MapMarkerDelegate *>(this));
        // The interaction delegate is cleared only while it is still this panel; another editor
        // may have installed itself on the same map in the meantime and must keep its place.
        if (_drivenMapView->modeState().interactionModeDelegate().get()
            == static_cast<MapViewInteractionDelegate *>(this))
            _drivenMapView->modeState().setInteractionModeDelegate(nullptr);
    }
    // Runs again here for a panel that is destroyed without dispose. Calling it twice is harmless,
    // because the observers are reset and the flag is cleared on the first run.
    disposeObservers();
}

// ---- Opening and closing ----

void MapModelMergePanelController::open(QObject *sender)
{
    MRPanelEditorController::open(sender);
    startEditing();
}

// Takes the map over for this panel: the selected route and the preview route are cleared, map
// events are directed here, and the map becomes editable without its route slider. finalizeEditing
// gives back the delegate, the editable state and the slider, but does not restore the cleared
// routes.
void MapModelMergePanelController::startEditing()
{
    MRPanelEditorController::startEditing();
    // This moment is the threshold for the whole session. Sections modified after it are listed
    // without being selected and get the hilite marker; older ones are listed only while they are
    // selected, flagged or passed in by a caller. Starting again moves the threshold forward.
    _startEditingDate = platform::Date::now();
    if (const auto model = modelController())
        model->setSelectedRoute(nullptr);
    if (const MRRouteDocumentInterfaces document = routeDocument())
        document.map->setPreviewRoute(nullptr);
    setMapInteractionDelegate(true);
    if (MapView *map = mapView()) {
        map->setEditable(true);
        map->routeSlider().setDisplaysRouteSlider(false);
    }
}

// The map is restored before the base class finishes, while mapView can still be asked for. The
// delegate is removed through the remembered map, so that step does not depend on mapView.
void MapModelMergePanelController::finalizeEditing()
{
    if (MapView *map = mapView()) {
        map->setEditable(false);
        map->routeSlider().setDisplaysRouteSlider(true);
    }
    setMapInteractionDelegate(false);
    MRPanelEditorController::finalizeEditing();
}

void MapModelMergePanelController::setMapInteractionDelegate(bool install)
{
    // Installation goes to the current map, but removal goes to the map that actually received the
    // delegate. If mapView returned another map or none by then, the first one would otherwise
    // keep a pointer to this panel.
    MapView *map = install ? mapView() : _drivenMapView.data();
    if (!map)
        return;
    auto *self = static_cast<MapViewInteractionDelegate *>(this);
    if (install) {
        // The map is remembered before the delegate is set. The pointer handed over below uses the
        // aliasing constructor with an empty owner: get() returns this panel, but no reference is
        // counted, so the map neither keeps the panel alive nor deletes it. In return, the panel
        // must remove itself before it is destroyed.
        _drivenMapView = map;
        map->modeState().setInteractionModeDelegate(
            std::shared_ptr<MapViewInteractionDelegate>(std::shared_ptr<void>(), self));
    } else if (map->modeState().interactionModeDelegate().get() == self) {
        map->modeState().setInteractionModeDelegate(nullptr);
    }
}

std::shared_ptr<MapMarkerDelegate> MapModelMergePanelController::markerDelegate()
{
    // The panel takes its markers off the map before it goes.
    return std::shared_ptr<MapMarkerDelegate>(std::shared_ptr<void>(), static_cast<MapMarkerDelegate *>(this));
}

// Undoes what setupViews and the markers left on the map, then lets go of the table. The base
// class comes last, since the steps before it still need the model, the map and the document.
void MapModelMergePanelController::dispose()
{
    // A second call returns here. The same state is tested by the queued section update, which may
    // come due after disposal.
    if (isDisposed())
        return;
    for (const auto &item : modelItems())
        item->dispose();
    disposeObservers();
    // The remembered map stands in when the panel no longer reaches one through mapView, so the
    // markers that point to this panel still come off.
    MapView *map = mapView();
    if (!map)
        map = _drivenMapView.data();
    if (map) {
        map->markers().removeMarkersForDelegate(static_cast<MapMarkerDelegate *>(this));
        // Drag mode 0 and tools mode 0 take back the modes 2 and 1 that setupViews set.
        map->setDragInteractionMode(0);
    }
    if (const MRRouteDocumentInterfaces document = routeDocument())
        document.map->setModeForMapViewTools(0);
    _selectedWayPointMarkers.clear();
    _saveSelectedWayPoint.reset();
    _saveSelectedSections.clear();
    // The view lets go of the table model before the model is unbound from the row controller, so
    // the view does not query a model that is being taken apart.
    if (_ibMergeSectionsTableView)
        _ibMergeSectionsTableView->setModel(nullptr);
    if (_tableModel)
        _tableModel->unbind();
    MRPanelEditorController::dispose();
}

void MapModelMergePanelController::teardownBindings()
{
    disposeObservers();
    MRPanelEditorController::teardownBindings();
}

// Ends everything registerObservers started, and can be called in any state: from
// teardownBindings, dispose and the destructor, in whichever order they come.
void MapModelMergePanelController::disposeObservers()
{
    // An update queued by a section change may still be waiting. It is found by its signature, so
    // this must be the same string that registerObservers passed to the queue.
    HVTaskQueue::defaultMainQueue()->cancelPerformSelectorsWithSignature(modelSectionsChangeSignature());
    for (auto *observer : {&_mergeSectionsArrayControllerObserver, &_wayPointsControllerObserver, &_sectionsControllerObserver}) {
        if (*observer) {
            (*observer)->dispose();
            observer->reset();
        }
    }
    // The flag is set at the very end of registerObservers. When there was no model, registration
    // stopped early, and the two key-path observers below were not added and must not be removed.
    if (!_observesRowsAndSections)
        return;
    // Cleared before the removals, so a nested or later call does not remove the same observers
    // twice.
    _observesRowsAndSections = false;
    if (_ibMergeSectionsArrayController)
        _ibMergeSectionsArrayController->removeObserverContentObjectKeyPath(this, QStringLiteral("flagged"));
    if (const auto model = modelController()) {
        if (const auto sections = std::dynamic_pointer_cast<HVArrayController>(model->sectionsController()))
            sections->removeObserverContentObjectKeyPath(this, QStringLiteral("track"));
    }
}

// ---- The panel's views ("MapModelMergePanel") ----

void MapModelMergePanelController::loadWindow()
{
    // Builds the widgets only; columns, texts and bindings follow in setupViews and
    // setupLocalisation. The widgets hang from their Qt parents, which delete them, so the members
    // that point to them own nothing.
    auto *content = new QWidget(this);
    content->setObjectName(NibName);
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(8, 8, 8, 8);

    _ibDescriptionTextField = new QLabel(QStringLiteral("mergePanelDescription"), content);
    _ibDescriptionTextField->setObjectName(QStringLiteral("descriptionTextField"));
    _ibDescriptionTextField->setWordWrap(true);
    _ibDescriptionTextField->setProperty("controlSize", unsigned(SmallControlSize));
    QFont small = _ibDescriptionTextField->font();
    small.setPointSizeF(11.0);
    _ibDescriptionTextField->setFont(small);
    layout->addWidget(_ibDescriptionTextField);

    _ibContainerView = new QWidget(content);
    _ibContainerView->setObjectName(QStringLiteral("containerView"));
    auto *containerLayout = new QVBoxLayout(_ibContainerView);
    containerLayout->setContentsMargins(0, 0, 0, 0);
    _ibMergeSectionsTableView = new QTableView(_ibContainerView);
    _ibMergeSectionsTableView->setObjectName(TableViewIdentifier);
    _ibMergeSectionsTableView->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Several rows can be selected at once, which the merge and replace actions need;
    // flagSelection tests for a single row itself.
    _ibMergeSectionsTableView->setSelectionMode(QAbstractItemView::ExtendedSelection);
    _ibMergeSectionsTableView->verticalHeader()->hide();
    containerLayout->addWidget(_ibMergeSectionsTableView);
    // The stretch factor 1 gives the table's container the spare height, while the description
    // label takes only what its wrapped text needs.
    layout->addWidget(_ibContainerView, 1);

    setCentralWidget(content);
}

// The order matters. The table model is bound to the row controller and to the view's selection
// first, then the observers are registered, because they ask for initial notices that may fill and
// select rows at once. The explicit fill after them lists the modified sections even when there is
// nothing to observe.
void MapModelMergePanelController::setupViews()
{
    MRPanelEditorController::setupViews();
    _selectedWayPointMarkers.clear();

    // A pointer without ownership: the table model borrows the row controller, which belongs to
    // the panel. That is why dispose unbinds the model instead of relying on a reference count.
    const std::shared_ptr<platform::ArrayController> rows(std::shared_ptr<platform::ArrayController>(),
                                                          _ibMergeSectionsArrayController.get());
    // The position in this list is the column number used further down: 1 and 2, the from and to
    // names, are stretched, and 3, the distance, gets the distance formatter. Moving a column
    // means changing those numbers too. The last value is true for the flag column and false for
    // the three others, which show values of the section behind the row.
    _tableModel = new MergeSectionsTableModel(
        rows,
        {{FlaggedColumnIdentifier, QString(), QStringLiteral("flagged"), true},
         {QStringLiteral("mergeFromColumn"), localizedStringForKey(QStringLiteral("mergeFromColumn")),
          QStringLiteral("modelObject.startWayPoint.name"), false},
         {QStringLiteral("mergeToColumn"), localizedStringForKey(QStringLiteral("mergeToColumn")),
          QStringLiteral("modelObject.endWayPoint.name"), false},
         {QStringLiteral("mergeDistanceColumn"), localizedStringForKey(QStringLiteral("mergeDistanceColumn")),
          QStringLiteral("modelObject.distance"), false}},
        _ibMergeSectionsTableView);
    _ibMergeSectionsTableView->setModel(_tableModel);
    _tableModel->bindSelection(_ibMergeSectionsTableView->selectionModel());
    for (int column = 0; column < _tableModel->columnCount(); ++column)
        platform::TableColumnCell::dataCell(_ibMergeSectionsTableView, column)->setControlSize(platform::ControlSize::Small);
    platform::TableColumnCell::dataCell(_ibMergeSectionsTableView, 3)
        ->setFormatter(LocalizedDistanceFormatter::localizedDistanceFormatter());
    QHeaderView *header = _ibMergeSectionsTableView->horizontalHeader();
    header->setSectionResizeMode(QHeaderView::ResizeToContents);
    header->setSectionResizeMode(1, QHeaderView::Stretch);
    header->setSectionResizeMode(2, QHeaderView::Stretch);

    registerObservers();
    updateModelItemsTableWithAdditionalSections({});
    if (MapView *map = mapView())
        map->setDragInteractionMode(2);
    if (const MRRouteDocumentInterfaces document = routeDocument())
        document.map->setModeForMapViewTools(1);
    installActionToolbar();
}

// Connects both directions: row selection to model, and model selection to rows and markers. It
// also watches for sections that leave the model, for flags, and for changed tracks. The callbacks
// hold a QPointer, which turns null when the panel is destroyed, so a late notice does nothing.
void MapModelMergePanelController::registerObservers()
{
    const QPointer<MapModelMergePanelController> weakSelf(this);
    _mergeSectionsArrayControllerObserver = HVKeyValueObserver::observerOnObject(_ibMergeSectionsArrayController);
    _mergeSectionsArrayControllerObserver->observeKeyPathChangeBlock(
        QStringLiteral("selectionIndexes"), HVKeyValueObserverTriggerInitialAndChange,
        [weakSelf](const std::shared_ptr<HVKeyValueObserverChange> &change) {
            if (weakSelf)
                weakSelf->updateForSelectionChange(change);
        });
    // Without a model only the row selection is observed, and updateForSelectionChange then
    // returns early because it finds no model either.
    const auto model = modelController();
    if (!model)
        return;
    // Way points and sections share one handler, because the rows, the toolbar and the circles
    // depend on both selections together.
    const auto modelSelectionChange = [weakSelf](const std::shared_ptr<HVKeyValueObserverChange> &change) {
        if (weakSelf)
            weakSelf->updateForModelObjectSelectionChange(change);
    };
    if (model->wayPointsController()) {
        _wayPointsControllerObserver = HVKeyValueObserver::observerOnObject(model->wayPointsController());
        _wayPointsControllerObserver->observeKeyPathChangeBlock(QStringLiteral("selectionIndexes"), HVKeyValueObserverTriggerInitialAndChange,
                                                                modelSelectionChange);
    }
    if (model->sectionsController()) {
        _sectionsControllerObserver = HVKeyValueObserver::observerOnObject(model->sectionsController());
        _sectionsControllerObserver->observeKeyPathChangeBlock(QStringLiteral("selectionIndexes"), HVKeyValueObserverTriggerInitialAndChange,
                                                               modelSelectionChange);
        // Undo takes a new section out after its selection: the selection's notice came while the
        // section was still there. Once for all the changes of one step (a merge makes many).
        _sectionsControllerObserver->observeKeyPath(
            QStringLiteral("arrangedObjects"), HVKeyValueObserverTriggerChange, [weakSelf](const auto &...) {
                if (!weakSelf)
                    return;
                // The panel is tested twice, once when the change arrives and again when the task
                // runs, since it may have been destroyed or disposed in between. The delay of 0
                // only moves the work out of the notice itself, to a point where the step that
                // caused it is complete.
                HVTaskQueue::defaultMainQueue()->dispatchTaskMain(weakSelf->modelSectionsChangeSignature(), 0.0, [weakSelf] {
                    if (weakSelf && !weakSelf->isDisposed())
                        weakSelf->updateForModelSectionsChange();
                });
            });
    }
    _ibMergeSectionsArrayController->addObserverContentObjectKeyPath(
        this, QStringLiteral("flagged"), HVKeyValueObserverTriggerInitialAndChange,
        [weakSelf](const platform::ObjectPtr &object, const QString &keyPath, const QVariant &, const QVariant &) {
            if (!weakSelf)
                return;
            // The row controller holds plain objects, so a row of another class can be told only
            // at run time. It is reported and skipped, because the flag handling needs an
            // MRModelItem.
            auto item = std::dynamic_pointer_cast<MRModelItem>(object);
            if (!item) {
                hvdebug::fail(HV_CHECK_SITE(true), QStringLiteral("invalid object of class %1")
                                                       .arg(object ? object->className() : QStringLiteral("nil")));
                return;
            }
            weakSelf->updateForModelObjectAttributeChange(item, keyPath);
        });
    // The cast filters out a controller that offers no observation of its contents. A change of a
    // section's track then only asks for a delayed refresh of the displayed track; the rows stay
    // as they are.
    if (const auto sections = std::dynamic_pointer_cast<HVArrayController>(model->sectionsController())) {
        sections->addObserverContentObjectKeyPath(
            this, QStringLiteral("track"), HVKeyValueObserverTriggerInitialAndChange,
            [weakSelf](const platform::ObjectPtr &, const QString &, const QVariant &, const QVariant &) {
                if (weakSelf)
                    weakSelf->updateForSectionStateChange();
            });
    }
    // Set last, once the code that adds the content observers has run, so that disposeObservers
    // undoes only what was done.
    _observesRowsAndSections = true;
}

void MapModelMergePanelController::setupLocalisation()
{
    MRPanelEditorController::setupLocalisation();
    updateLayoutDependencyForTextView(_ibDescriptionTextField, _ibContainerView, ViewMaxYMargin);
}

// The lookup counts as failed when the key comes back unchanged, and the next table is tried:
// first the panel's own, then MainMenu, then MyDocument. A key that none of them has is returned
// as it is and becomes the visible text.
QString MapModelMergePanelController::localizedStringForKey(const QString &key)
{
    QString text = MRPanelEditorController::localizedStringForKey(key);
    if (text == key)
        text = HVApplicationLocalizer::localize(key, QStringLiteral("MainMenu"));
    if (text == key)
        text = HVApplicationLocalizer::localize(key, QStringLiteral("MyDocument"));
    return text;
}

// ---- Selection queries ----

bool MapModelMergePanelController::hasSelectedSection() const
{
    return countOfSelectedSections() > 0;
}

bool MapModelMergePanelController::hasSelectedWayPoint() const
{
    return countOfSelectedWayPoints() > 0;
}

bool MapModelMergePanelController::hasSelection() const
{
    return hasSelectedSection() || hasSelectedWayPoint();
}

// Without a model the count is 0, so the queries built on it answer false and the toolbar items
// that depend on them are disabled.
qsizetype MapModelMergePanelController::countOfSelectedSections() const
{
    const auto model = modelController();
    return model ? model->selectedSections().size() : 0;
}

qsizetype MapModelMergePanelController::countOfSelectedWayPoints() const
{
    const auto model = modelController();
    return model ? model->selectedWayPoints().size() : 0;
}

// A selected way point rules this out even beside exactly one section: one section alone gives
// true, one section and one way point give false.
bool MapModelMergePanelController::hasSingleSelectedSection() const
{
    return !hasSelectedWayPoint() && countOfSelectedSections() == 1;
}

MapModelMergePanelController::SectionPtr MapModelMergePanelController::singleSelectedSection() const
{
    if (!hasSingleSelectedSection())
        return nullptr;
    // The model needs no null test here, because a count of 1 can only come from an existing
    // model.
    return modelController()->selectedSections().constFirst();
}

bool MapModelMergePanelController::isSelectedSection(const MRSection *section) const
{
    const auto model = modelController();
    return model && section && model->isSelectedSection(section);
}

// The first selected section that has a selected track point wins, in the order of the model's
// selection. Null means there is no such point, and splitAtSelectedTrackPoint then falls back to
// the way points.
MapModelMergePanelController::SectionPtr MapModelMergePanelController::sectionWithSelectedTrackPoint() const
{
    const auto model = modelController();
    if (!model)
        return nullptr;
    for (const auto &section : model->selectedSections()) {
        if (section->selectedTrackPoint())
            return section;
    }
    return nullptr;
}

// Returns the section of the first flagged row. updateForModelObjectAttributeChange keeps the flag
// on one row at a time, so the first is normally the only one.
MapModelMergePanelController::SectionPtr MapModelMergePanelController::flaggedSection() const
{
    for (const auto &item : modelItems()) {
        if (item->isFlagged())
            return item->section();
    }
    return nullptr;
}

// Each section is compared with the last one and not with every other, which takes one pass. An
// empty list counts as parallel, so callers that need a minimum number check it themselves. A null
// entry makes the result false.
bool MapModelMergePanelController::allSectionsAreParallel(const Sections &sections)
{
    if (sections.isEmpty())
        return true;
    const MRSection *last = sections.constLast().get();
    return std::all_of(sections.cbegin(), sections.cend(),
                       [last](const SectionPtr &section) { return section && section->isParallelWith(last); });
}

// A circle can be resized only when it is the single one shown. With two or more selected way
// points the answer is false, even if one of the circles is marked as selected.
bool MapModelMergePanelController::hasSelectedWayPointPerimeterRange() const
{
    if (_selectedWayPointMarkers.size() >= 2)
        return false;
    return std::any_of(_selectedWayPointMarkers.cbegin(), _selectedWayPointMarkers.cend(),
                       [](const std::shared_ptr<MapMarker> &marker) { return marker->isSelected(); });
}

bool MapModelMergePanelController::canModifyPerimeterRange() const
{
    MapView *map = mapView();
    if (!map || !hasSelectedWayPointPerimeterRange())
        return false;
    const unsigned long mode = map->interactionMode();
    // Both modes have to pass: mapViewWillDragFromLocation switches to 0 and
    // mapViewDidDragToLocation back to 1, and each drag callback asks this question again.
    // Accepting only one of them would drop the resize in the middle of the drag or lose its
    // commit.
    return mode == 0 || mode == 1;
}

void MapModelMergePanelController::resetFlaggedSection()
{
    for (const auto &item : modelItems())
        item->setFlagged(false);
}

// ---- The table ----

MRModelItem::ItemList MapModelMergePanelController::modelItems() const
{
    // Returns an empty list while there is no controller or content, so callers can loop without a
    // test. Objects of another class are left out silently.
    MRModelItem::ItemList items;
    if (!_ibMergeSectionsArrayController || !_ibMergeSectionsArrayController->content())
        return items;
    for (const auto &object : *_ibMergeSectionsArrayController->content()) {
        if (auto item = std::dynamic_pointer_cast<MRModelItem>(object))
            items.append(item);
    }
    return items;
}

// Rows whose section is null are left out, so the result can be shorter than the list of items and
// its positions need not match the rows.
MapModelMergePanelController::Sections MapModelMergePanelController::sectionsOfItems(const MRModelItem::ItemList &items) const
{
    Sections sections;
    for (const auto &item : items) {
        if (auto section = item->section())
            sections.append(section);
    }
    return sections;
}

// Rebuilds the rows from three sources in this order: sections modified since editing began, those
// the caller adds, and the flagged one. The flagged section is added so that it keeps its row when
// it is neither modified nor selected, since its flag lives on the row item. With B modified, A
// and B added and A flagged, the rows are B, A.
void MapModelMergePanelController::updateModelItemsTableWithAdditionalSections(const Sections &additional)
{
    const auto model = modelController();
    Sections sections = model ? model->sectionsModifiedAfter(_startEditingDate) : Sections();
    sections += additional;
    if (const auto flagged = flaggedSection())
        sections.append(flagged);
    sections = uniqueByIdentity(sections);
    // Only the document's sections are listed: one that undo took out is no longer there.
    if (model)
        sections.erase(std::remove_if(sections.begin(), sections.end(),
                                      [&model](const SectionPtr &section) { return !model->containsSection(section.get()); }),
                       sections.end());

    MRModelItem::ObjectList objects;
    for (const auto &section : sections)
        objects.append(section);
    // The existing items are passed in so that a section already listed can keep its item and,
    // with it, its flag. The comparison below depends on that: the list counts as unchanged only
    // if it holds the same item objects in the same order.
    const auto items = MRModelItem::mapModelItemsWithModelObjects(objects, modelItems());
    platform::ObjectList content;
    for (const auto &item : items)
        content.append(item);

    // The same rows again (a drag event that selects what the selection's own notice just
    // listed) leave the table and its observers as they are.
    const auto current = _ibMergeSectionsArrayController->content();
    const bool unchanged = current && current->size() == content.size()
                           && std::equal(current->cbegin(), current->cend(), content.cbegin());
    // Replacing the content may change the row selection. While the counter is above 0,
    // updateForSelectionChange ignores such changes; otherwise refilling the table could overwrite
    // the model's selection with what happens to be left selected. It is a counter and not a flag
    // because these updates can nest.
    ++_ignoresModelItemsSelectionChange;
    if (!unchanged) {
        // Each new row is heard of once as it is first observed; the markers of all rows are
        // drawn once below instead of once per new row.
        const QScopedValueRollback<bool> filling(_fillingModelItems, true);
        _ibMergeSectionsArrayController->setContent(content);
    }
    --_ignoresModelItemsSelectionChange;

    // Done even when the rows are unchanged, because a section may have been selected or
    // deselected without entering or leaving the list, and its marker then changes colour.
    updateSectionMarkersWithSections(sections);
    redrawMap();
}

// Only listed sections can be selected; others are passed over without notice. Callers therefore
// update the rows first. The counter is not raised here, so a changed row selection goes on to the
// model through updateForSelectionChange.
void MapModelMergePanelController::setSelectedModelItemsWithSections(const Sections &sections)
{
    platform::ObjectList selected;
    for (const auto &item : modelItems()) {
        const auto section = item->section();
        if (section && sections.contains(section))
            selected.append(item);
    }
    _ibMergeSectionsArrayController->setSelectedObjects(selected);
}

// Carries the row selection to the model, then scrolls the map to the sections and refreshes the
// displayed track. An empty row selection also counts and clears the selected sections in the
// model.
void MapModelMergePanelController::updateForSelectionChange(const std::shared_ptr<HVKeyValueObserverChange> &)
{
    // A negative count means that a decrement ran without its increment. The change is then
    // reported and dropped, since nobody can tell whether it came from the user or from a refill.
    if (_ignoresModelItemsSelectionChange < 0) {
        hvdebug::fail(HV_CHECK_SITE(true), "_ignoresModelItemsSelectionChange >= 0");
        return;
    }
    if (_ignoresModelItemsSelectionChange > 0)
        return;
    const auto model = modelController();
    if (!model)
        return;
    MRModelItem::ItemList selectedItems;
    for (const auto &object : _ibMergeSectionsArrayController->selectedObjects()) {
        if (auto item = std::dynamic_pointer_cast<MRModelItem>(object))
            selectedItems.append(item);
    }
    const Sections sections = sectionsOfItems(selectedItems);
    model->setSelectedSections(sections);
    if (MapView *map = mapView())
        map->scrollSectionsToVisible(sections, true);
    if (const MRRouteDocumentInterfaces document = routeDocument())
        document.map->updateDisplayTrackFromActiveSource();
}

// Carries the model's selection to the panel. The rows are rebuilt before they are selected,
// because a newly selected section may not have a row yet, and the circles come last, after the
// toolbar has been validated.
void MapModelMergePanelController::updateForModelObjectSelectionChange(const std::shared_ptr<HVKeyValueObserverChange> &)
{
    const auto model = modelController();
    if (!model)
        return;
    Sections sections = model->selectedSections();
    // Sections remembered at a mouse-down with the shift key join the new selection. With A
    // remembered and B newly selected, the rows of A and B are both selected, and that row
    // selection brings A back into the model's selection.
    sections += _saveSelectedSections;
    updateModelItemsTableWithAdditionalSections(sections);
    setSelectedModelItemsWithSections(sections);
    updateSelectionBindings();
    // Cleared only after the rows are selected: if that step sends a nested notice, it must still
    // find the remembered sections. Clearing them at all limits their effect to one selection
    // change.
    _saveSelectedSections.clear();
    updateWayPointSelectionMarkers();
}

// The object's address makes the string differ between panels that exist at the same time, so
// cancelling one panel's task leaves another's in the queue.
QString MapModelMergePanelController::modelSectionsChangeSignature() const
{
    return QString::asprintf("%p_", static_cast<const void *>(this)) + QStringLiteral("updateForModelSectionsChange");
}

void MapModelMergePanelController::updateForModelSectionsChange()
{
    const auto model = modelController();
    if (!model)
        return;
    // While the model still contains every listed section nothing is rebuilt. Otherwise all listed
    // sections are passed on and the update drops the missing ones. With rows A, B and C, and B
    // taken out by undo, A and C stay even if they are neither modified nor selected.
    const Sections listed = sectionsOfItems(modelItems());
    if (std::all_of(listed.cbegin(), listed.cend(),
                    [&model](const SectionPtr &section) { return model->containsSection(section.get()); }))
        return;
    updateModelItemsTableWithAdditionalSections(listed);
}

void MapModelMergePanelController::updateSelectionBindings()
{
    emit hasSelectionChanged();
    validateActionToolbar();
}

// Keeps the flag exclusive: when one row is flagged, the flags of the others are cleared. Each
// clearing comes back here as a change of its own, but with an unflagged item, so it skips the
// loop and the recursion ends.
void MapModelMergePanelController::updateForModelObjectAttributeChange(const std::shared_ptr<MRModelItem> &item,
                                                                      const QString &)
{
    if (item && item->isFlagged()) {
        for (const auto &other : modelItems()) {
            if (other != item && other->isFlagged())
                other->setFlagged(false);
        }
    }
    // While the table is being filled, the exclusive flag is still enforced above, but the markers
    // wait for the one update that follows the fill.
    if (_fillingModelItems)
        return;
    updateSectionMarkersWithSections(sectionsOfItems(modelItems()));
    redrawMap();
}

// Uses the delayed form of the refresh, as this can be called for many sections in a row, for
// instance once for each section when the track observer is registered.
void MapModelMergePanelController::updateForSectionStateChange()
{
    if (const MRRouteDocumentInterfaces document = routeDocument())
        document.map->delayedUpdateDisplayTrackFromActiveSource();
}

// ---- Markers ----

void MapModelMergePanelController::updateSectionMarkersWithSections(const Sections &sections)
{
    MapView *map = mapView();
    if (!map)
        return;
    // The tests below run in order of rank, and a section gets one marker at most. A flagged
    // section that is also selected is drawn as flagged, and a selected one that was also modified
    // as selected. A section that fits none of them gets no marker.
    const SectionPtr flagged = flaggedSection();
    const double since = _startEditingDate ? _startEditingDate->timeIntervalSinceReferenceDate() : 0;
    // The selection is read once: asked section by section it is copied for each.
    QSet<const MRSection *> selected;
    if (const auto model = modelController()) {
        for (const auto &section : model->selectedSections())
            selected.insert(section.get());
    }
    QList<SectionMarkerPlanEntry> plan;
    QList<std::pair<SectionPtr, QString>> planned;
    for (const auto &section : sections) {
        QString context;
        if (section == flagged)
            context = FlaggedSectionContext;
        else if (selected.contains(section.get()))
            context = SelectedSectionContext;
        else if (_startEditingDate && section->modificationDate() > since)
            context = HiliteSectionContext;
        else
            continue;
        // The modification date is part of the entry, so a section whose track changed gets a new
        // marker at its new midpoint, even though its address and its context are the same as
        // before.
        plan.append({section.get(), sectionContext(context).get(), section->modificationDate()});
        planned.append({section, context});
    }
    // One drag event asks several times (for the sections' and the way points' selection notices
    // and for the rectangle itself): markers drawn from the same sections, states and changes
    // that are all still on the map stay.
    if (plan == _sectionMarkerPlan) {
        // An equal plan alone is not enough, since markers can be taken off the map elsewhere. Two
        // empty plans also end here: with no markers to look for, the test holds and nothing is
        // redrawn.
        QSet<const MapMarker *> onMap;
        for (const auto &marker : map->markers().allMarkers())
            onMap.insert(marker.get());
        const bool allShown = std::all_of(_sectionMarkers.cbegin(), _sectionMarkers.cend(),
                                          [&onMap](const std::shared_ptr<MapMarker> &marker) { return onMap.contains(marker.get()); });
        if (allShown)
            return;
    }
    // Both conditions are needed. The delegate spares markers of other owners, and the context
    // spares this panel's own way-point circles, which updateWayPointSelectionMarkers looks after.
    map->markers().removeMarkersMatching([this](const MapMarker &marker) {
        return marker.delegate().get() == static_cast<const MapMarkerDelegate *>(this) && isSectionContext(marker.context());
    });
    _sectionMarkers.clear();
    for (const auto &[section, context] : planned) {
        auto marker = std::make_shared<MapMarker>();
        marker->setLayer(MapMarker::BelowNetworkLayer);
        marker->setRepresentedObject(section);
        marker->setDelegate(markerDelegate());
        marker->setContext(sectionContext(context));
        // The marker sits halfway along the section, at the same point where poofSections plays
        // its animation.
        marker->setLocation(section->geoPointAtDistancePercent(0.5));
        map->markers().addMarker(marker);
        _sectionMarkers.append(marker);
    }
    _sectionMarkerPlan = std::move(plan);
}

// Brings the circles in line with the selected way points and touches only the differences. With
// circles for B and C and the selection A, B, the marker of B is kept, that of C is removed and
// one for A is added, so the list becomes B, A.
void MapModelMergePanelController::updateWayPointSelectionMarkers()
{
    if (_ignoresModelItemsSelectionChange < 0) {
        hvdebug::fail(HV_CHECK_SITE(true), "_ignoresModelItemsSelectionChange >= 0");
        return;
    }
    if (_ignoresModelItemsSelectionChange > 0)
        return;
    const auto model = modelController();
    if (!model)
        return;
    // A click on a circle's line is also a click on the map, which can change the selection. The
    // way point remembered at the mouse-down is selected again here, so that its circle stays and
    // can be dragged.
    if (_saveSelectedWayPoint) {
        ++_ignoresModelItemsSelectionChange;
        // The member is emptied before the model is called, and the counter is raised around the
        // call. The selection notice it can cause leads back to this method, which then returns at
        // the counter test instead of selecting again.
        const WayPointPtr wayPoint = std::move(_saveSelectedWayPoint);
        _saveSelectedWayPoint.reset();
        model->setSelectedWayPoint(wayPoint, true);
        --_ignoresModelItemsSelectionChange;
    }
    MapView *map = mapView();
    // Sets rather than searches: a rectangle selects hundreds of way points at a time.
    const MRModelController::WayPoints selectedWayPoints = model->selectedWayPoints();
    QSet<const MRWayPoint *> selected;
    for (const auto &wayPoint : selectedWayPoints)
        selected.insert(wayPoint.get());
    // Kept markers are the same objects as before, with their selected state. Rebuilding them
    // would lose the mark set at the mouse-down, and canModifyPerimeterRange would end a resize in
    // progress.
    QList<std::shared_ptr<MapMarker>> kept;
    QSet<const MapMarker *> removed;
    QSet<const MRWayPoint *> marked;
    for (const auto &marker : std::as_const(_selectedWayPointMarkers)) {
        const auto *wayPoint = static_cast<const MRWayPoint *>(marker->representedObject().get());
        if (selected.contains(wayPoint)) {
            kept.append(marker);
            marked.insert(wayPoint);
        } else {
            removed.insert(marker.get());
        }
    }
    if (map && !removed.isEmpty())
        map->markers().removeMarkersMatching([&removed](const MapMarker &marker) { return removed.contains(&marker); });
    _selectedWayPointMarkers = kept;
    // Adding each way point to the marked set also prevents a second circle if the selection names
    // it twice. Without a map the markers are still collected in the member, but are not shown.
    for (const auto &wayPoint : selectedWayPoints) {
        if (marked.contains(wayPoint.get()))
            continue;
        marked.insert(wayPoint.get());
        auto marker = makeMapPinForWayPoint(wayPoint);
        _selectedWayPointMarkers.append(marker);
        if (map)
            map->markers().addMarker(marker);
    }
}

std::shared_ptr<MapMarker> MapModelMergePanelController::makeMapPinForWayPoint(const WayPointPtr &wayPoint)
{
    auto marker = std::make_shared<MapMarker>();
    marker->setLayer(MapMarker::BelowNetworkLayer);
    marker->setLocation(wayPoint->geoPosition());
    marker->setRepresentedObject(wayPoint);
    marker->setDelegate(markerDelegate());
    return marker;
}

// The perimeter is used as a radius in metres, so the box is twice as wide and high as its value:
// a perimeter of 100 gives 200 by 200 metres centred on the way point. At 60 degrees north a metre
// spans about twice as many degrees of longitude as at the equator, hence the factor taken at the
// way point's latitude.
GeoRect MapModelMergePanelController::geoRectAroundWayPointsPerimeter(const MRWayPoint &wayPoint)
{
    const GeoPoint position = wayPoint.geoPosition();
    const double perimeter = wayPoint.perimeter();
    // Metres east and west span more degrees the further north: the fixed factor (that of about
    // 50°) drew circles as upright ellipses in the north, and their hit ring missed the drawn line.
    const double longitudeDegreesPerMeter = HVGeoLongitudeDegreesPerMeterAtLatitude(position.lat);
    GeoRect rect = HVZeroGeoRect;
    rect.botLeft.lon = position.lon - perimeter * longitudeDegreesPerMeter;
    rect.botLeft.lat = position.lat - perimeter * HVGeoLatitudeDegreesPerMeter;
    rect.topRight.lon = position.lon + perimeter * longitudeDegreesPerMeter;
    rect.topRight.lat = position.lat + perimeter * HVGeoLatitudeDegreesPerMeter;
    return rect;
}

CGRect MapModelMergePanelController::rectForMapMarker(const MapMarker &marker) const
{
    // The marker must be one of this panel's circles, compared by address. That is what justifies
    // the unchecked cast to MRWayPoint further down, because section markers share the same
    // delegate but represent an MRSection.
    const bool isWayPointMarker = std::any_of(_selectedWayPointMarkers.cbegin(), _selectedWayPointMarkers.cend(),
                                              [&](const std::shared_ptr<MapMarker> &own) { return own.get() == &marker; });
    if (!isWayPointMarker || !marker.representedObject()) {
        hvdebug::fail(HV_CHECK_SITE(true), "[wayPoint isKindOfClass:[MRWayPoint class]]");
        return CGRect{};
    }
    const auto *wayPoint = static_cast<const MRWayPoint *>(marker.representedObject().get());
    const GeoRect rect = geoRectAroundWayPointsPerimeter(*wayPoint);
    MapView *map = marker.mapView();
    if (!map)
        return CGRect{};
    return map->screenRectForGeoRect(rect);
}

// Finds the circle whose line, not whose area, lies under the point. Distances are measured on the
// screen, so the tolerance stays the same at each zoom level. With a radius of 40 and a tolerance
// of 5, distances above 35 and below 45 would hit, while a click at the centre would not. The
// first match in the list wins.
std::shared_ptr<MapMarker> MapModelMergePanelController::mapMarkerHitBy(const GeoPoint &geoPoint) const
{
    for (const auto &marker : _selectedWayPointMarkers) {
        MapView *map = marker->mapView();
        if (!map)
            continue;
        const CGPoint point = map->screenPointForGeoPoint(geoPoint);
        const CGPoint center = map->screenPointForGeoPoint(marker->location());
        const double distance = std::hypot(point.x - center.x, point.y - center.y);
        const double radius = rectForMapMarker(*marker).size.width / 2;
        if (distance > radius - PerimeterHitTolerance && distance < radius + PerimeterHitTolerance)
            return marker;
    }
    return nullptr;
}

// Draws both kinds of marker. A circle is recognised by its place in the way-point list and a
// section by its context, and each is tested before the represented object is cast to its class.
void MapModelMergePanelController::drawMapMarker(MapMarker &marker)
{
    QPainter *painter = platform::GraphicsContext::current().painter;
    MapView *map = marker.mapView();
    if (!painter || !map)
        return;
    const bool isWayPointMarker = std::any_of(_selectedWayPointMarkers.cbegin(), _selectedWayPointMarkers.cend(),
                                              [&](const std::shared_ptr<MapMarker> &own) { return own.get() == &marker; });
    if (isWayPointMarker) {
        // Normalising turns a negative width or height into a positive one, so the comparison with
        // the minimum and the ellipse work whichever way the screen's axis runs. Circles at or
        // below the minimum width are not drawn.
        const QRectF rect = rectForMapMarker(marker).toQRectF().normalized();
        if (rect.width() <= MinimumPerimeterMarkerWidth)
            return;
        const QColor color = platform::alternateSelectedControlColor();
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        QColor fill = color;
        fill.setAlphaF(0.25);
        painter->setBrush(fill);
        // Outline and fill share the translucent colour. The selected circle differs by its line,
        // 3 wide instead of 1, which is how the user sees that a drag will resize it.
        painter->setPen(QPen(fill, marker.isSelected() ? 3.0 : 1.0));
        painter->drawEllipse(rect);
        painter->restore();
        return;
    }
    if (!isSectionContext(marker.context()) || !marker.representedObject()) {
        hvdebug::fail(HV_CHECK_SITE(true), "[hiliteMarker.representedObject isKindOfClass:[MRSection class]]");
        return;
    }
    const auto *section = static_cast<const MRSection *>(marker.representedObject().get());
    QColor color;
    // Contexts are compared by pointer here, so these colours depend on the shared objects from
    // sectionContext. What is neither flagged nor selected is drawn yellow, as the test above has
    // already let only the three known contexts through.
    if (marker.context() == sectionContext(FlaggedSectionContext))
        color = QColor(255, 128, 0);
    else if (marker.context() == sectionContext(SelectedSectionContext))
        color = platform::alternateSelectedControlColor();
    else
        color = QColor(255, 255, 0);
    color.setAlphaF(0.7);
    const auto sketch = map->sketches().sketchPathForTrack(section->track(), HighlightBandSketchAttributes, color);
    if (sketch)
        sketch->drawInRect(map->visibleRect().toQRectF());
}

double MapModelMergePanelController::mapMarkerDistanceToHitPoint(MapMarker &, CGPoint)
{
    return 0;
}

// Plays the vanishing animation at the midpoint of each section except the one to ignore. It reads
// the sections' geometry, so the actions call it before the sections are replaced or merged.
void MapModelMergePanelController::poofSections(const Sections &sections, const MRSection *ignoring)
{
    MapView *map = mapView();
    if (!map)
        return;
    for (const auto &section : sections) {
        if (!section || section.get() == ignoring)
            continue;
        const CGPoint point = map->screenPointForGeoPoint(section->geoPointAtDistancePercent(0.5));
        UXShapePoofAnimation(map, QPointF(point.x, point.y));
    }
}

void MapModelMergePanelController::redrawMap()
{
    if (MapView *map = mapView())
        map->setNeedsDisplay();
}

// ---- Map interaction ----

void MapModelMergePanelController::mapViewDidMouseDown(MapView *mapView, const std::shared_ptr<MapViewTouch> &touch)
{
    if (!touch)
        return;
    // The three cases exclude each other. A hit on a circle's line selects that circle for
    // resizing; a miss while circles are shown deselects them all; and only with no circles on
    // show does the shift key save the selected sections for the next selection change.
    if (const auto marker = mapMarkerHitBy(touch->location())) {
        marker->setSelected(true);
        _saveSelectedWayPoint = std::static_pointer_cast<MRWayPoint>(marker->representedObject());
        if (mapView)
            mapView->setNeedsDisplay();
    } else if (!_selectedWayPointMarkers.isEmpty()) {
        for (const auto &own : _selectedWayPointMarkers)
            own->setSelected(false);
        if (mapView)
            mapView->setNeedsDisplay();
    } else if (touch->isShiftKeyDown()) {
        if (const auto model = modelController())
            _saveSelectedSections = model->selectedSections();
    }
}

// The selected circle's way point: the one marker when it is selected.
namespace MapModelMergePanelControllerFile {
std::shared_ptr<MRWayPoint> perimeterWayPoint(const QList<std::shared_ptr<MapMarker>> &markers)
{
    for (const auto &marker : markers) {
        if (marker->isSelected())
            return std::static_pointer_cast<MRWayPoint>(marker->representedObject());
    }
    return nullptr;
}
} // namespace MapModelMergePanelControllerFile

// Prepares a resize and does nothing for other drags. The snapshot has to be taken before the
// first setPerimeter, because the calls during the drag overwrite the value again and again and
// the commit at the end needs the one from before.
void MapModelMergePanelController::mapViewWillDragFromLocation(MapView *mapView, const GeoPoint &)
{
    if (!mapView || !canModifyPerimeterRange())
        return;
    mapView->modeState().setInteractionMode(0);
    if (const auto wayPoint = perimeterWayPoint(_selectedWayPointMarkers))
        wayPoint->undoableSnapshotValueForKeyPath(QStringLiteral("perimeter"));
}

void MapModelMergePanelController::mapViewDuringDragFromLocation(MapView *mapView, const GeoPoint &from, const GeoPoint &to)
{
    if (!mapView || !mapView->settings().isTrackNetworkVisible())
        return;
    // Resizing takes precedence over the selection rectangle. The rectangle needs drag mode 2 and
    // no elements being dragged in the map's editor; otherwise moving an element would change the
    // selection at the same time.
    if (canModifyPerimeterRange()) {
        if (const auto wayPoint = perimeterWayPoint(_selectedWayPointMarkers)) {
            // The new radius is the distance from the way point to the pointer, and the start of
            // the drag plays no part. With the pointer 250 metres from the centre the perimeter
            // becomes 250, wherever the drag began.
            wayPoint->setPerimeter(GeoUtils::distanceBetweenGeoPoint(wayPoint->geoPosition(), to));
            mapView->setNeedsDisplay();
        }
    } else if (mapView->dragInteractionMode() == 2 && mapView->editor().draggedElements().isEmpty()) {
        selectByRectangle(from, to);
    }
}

void MapModelMergePanelController::mapViewDidDragToLocation(MapView *mapView, const GeoPoint &)
{
    if (!mapView)
        return;
    // The same condition as at the start of the drag, so the commit meets the snapshot taken
    // there. The interaction mode goes back to 1 in the same step.
    if (canModifyPerimeterRange()) {
        mapView->modeState().setInteractionMode(1);
        if (const auto wayPoint = perimeterWayPoint(_selectedWayPointMarkers))
            wayPoint->undoableCommitValueForKeyPath(QStringLiteral("perimeter"));
    }
    // Set after every drag, resize or not, so that the next one can draw a selection rectangle
    // again.
    mapView->setDragInteractionMode(2);
}

bool MapModelMergePanelController::deleteForMapView(MapView *)
{
    return false;
}

// Called repeatedly while the rectangle grows, and each call replaces the selection instead of
// adding to it. The model is set first; the rows are then listed and selected, in that order,
// because only listed sections can be selected.
void MapModelMergePanelController::selectByRectangle(const GeoPoint &from, const GeoPoint &to)
{
    const auto model = modelController();
    if (!model)
        return;
    // One missing corner is enough to fall back to the zero rectangle. Without this test, a real
    // point paired with a zero one would stretch the rectangle from the drag to the point at
    // latitude and longitude 0.
    const bool hasCorners = !HVIsZeroGeoPoint(from) && !HVIsZeroGeoPoint(to);
    const GeoRect rect = hasCorners ? HVMakeGeoRectWithGeoPoints(from, to) : HVZeroGeoRect;
    const Sections sections = model->sectionsIntersectingGeoRect(rect);
    model->setSelectedSections(sections);
    // The empty rectangle holds every way point that was never projected (x and y 0) by the
    // containment test on screen coordinates, so a rectangle without a corner would select way
    // points far from the drag: it selects none.
    model->setSelectedWayPoints(hasCorners ? model->wayPointsInGeoRect(rect) : MRModelController::WayPoints());
    updateModelItemsTableWithAdditionalSections(sections);
    setSelectedModelItemsWithSections(sections);
}

// ---- Actions ----

std::shared_ptr<MRModelMergeController> MapModelMergePanelController::makeMergeController() const
{
    // Each action gets a controller of its own. Callers keep it for the whole action, because
    // mappedSections has to be asked on the instance that carried out the merge.
    auto merge = std::make_shared<MRModelMergeController>(modelController());
    // The document's model serves as the delegate without being owned, through the same
    // empty-owner pointer as the map delegates. If it does not implement the interface, the cast
    // yields null and a null pointer is set.
    if (const MRRouteDocumentInterfaces document = routeDocument())
        merge->setUiDelegate(std::shared_ptr<MRModelMergeControllerUIDelegate>(
            std::shared_ptr<void>(), dynamic_cast<MRModelMergeControllerUIDelegate *>(document.model)));
    return merge;
}

void MapModelMergePanelController::presentMergeError(const QString &description, const QString &suggestion)
{
    presentErrorWithDescription(description, suggestion);
}

void MapModelMergePanelController::flagSelection(QObject *)
{
    // A single selected row is required before the first element is read below; an empty list has
    // no first element.
    if (!_ibMergeSectionsArrayController->isSingleSelection()) {
        hvdebug::fail(HV_CHECK_SITE(true), "[ibMergeSectionsArrayController isSingleSelection]");
        return;
    }
    const auto item = std::dynamic_pointer_cast<MRModelItem>(_ibMergeSectionsArrayController->selectedObjects().constFirst());
    if (item)
        item->setFlagged(!item->isFlagged());
    updateForSectionStateChange();
}

void MapModelMergePanelController::deleteSelection(QObject *)
{
    if (MapView *map = mapView())
        map->deleteSelection();
}

// Replaces the selected sections by the flagged one. The checks run from the flag through the
// number to the direction, and the first that fails is reported and leaves the model untouched.
void MapModelMergePanelController::replaceByFlagged(QObject *)
{
    const auto model = modelController();
    if (!model)
        return;
    const SectionPtr flagged = flaggedSection();
    const Sections selected = model->selectedSections();
    Sections candidates;
    if (flagged)
        candidates.append(flagged);
    // The flagged section counts whether or not it is selected, but only once. Flagged A with A
    // and B selected gives two candidates and passes; flagged A with only A selected gives one and
    // is refused, as there is nothing to replace.
    candidates = uniqueByIdentity(candidates + selected);
    if (!flagged) {
        presentMergeError(QStringLiteral("cannotReplaceByFlagged"), QStringLiteral("requiresOneSectionToBeFlagged"));
        return;
    }
    if (candidates.size() < 2) {
        presentMergeError(QStringLiteral("cannotReplaceByFlagged"), QStringLiteral("requiresMoreThanOneSelectedElement"));
        return;
    }
    if (!allSectionsAreParallel(candidates)) {
        presentMergeError(QStringLiteral("cannotReplaceByFlagged"), QStringLiteral("requiresAllSectionsToBeParallel"));
        return;
    }
    const auto merge = makeMergeController();
    // The animation needs the sections while they still have their old places, so it runs before
    // the replacement. The flagged one stays and is left out.
    poofSections(selected, flagged.get());
    merge->replaceSections(selected, flagged);
    // The replacement may have exchanged sections for others, so the markers are drawn from the
    // mapped candidates and not from the list collected before.
    updateSectionMarkersWithSections(merge->mappedSections(candidates));
    redrawMap();
}

void MapModelMergePanelController::replaceByIntermediate(QObject *)
{
    const auto model = modelController();
    if (!model)
        return;
    const Sections sections = model->selectedSections();
    const auto wayPoints = model->selectedWayPoints();
    // Sections and way points are counted separately, and one of the kinds must have at least two.
    // Two way points without sections pass, as do two sections alone, but one section with one way
    // point is refused.
    if (sections.size() <= 1 && wayPoints.size() <= 1) {
        presentMergeError(QStringLiteral("cannotReplaceByIntermediate"),
                          QStringLiteral("requiresMoreThanOneSelectedElement"));
        return;
    }
    if (!sections.isEmpty() && !allSectionsAreParallel(sections)) {
        presentMergeError(QStringLiteral("cannotReplaceByIntermediate"), QStringLiteral("requiresAllSectionsToBeParallel"));
        return;
    }
    const auto merge = makeMergeController();
    // The way points are merged first, which can affect the sections attached to them. The
    // sections chosen before are therefore looked up again through mappedSections before they are
    // merged themselves.
    merge->mergeIntermediateOfWayPoints(wayPoints);
    poofSections(sections, nullptr);
    // Null means that no intermediate section resulted, for instance when only way points were to
    // be merged. The selection is then left as it is.
    if (const auto intermediate = merge->mergeIntermediateOfSections(merge->mappedSections(sections))) {
        updateModelItemsTableWithAdditionalSections({intermediate});
        model->setSelectedSection(intermediate);
    }
}

// A selected track point has priority: its section alone is split there, even if way points are
// selected as well. Only without such a point are sections split at the selected way points, and
// with neither the user gets an error and the map is not redrawn.
void MapModelMergePanelController::splitAtSelectedTrackPoint(QObject *)
{
    const auto model = modelController();
    if (!model)
        return;
    if (const auto section = sectionWithSelectedTrackPoint()) {
        makeMergeController()->splitSection(section, section->selectedTrackPointIndex());
    } else if (hasSelectedWayPoint()) {
        makeMergeController()->splitSectionsAtWayPoints(model->selectedWayPoints(), 2);
    } else {
        presentMergeError(QStringLiteral("cannotSplitAtSelectedTrackPoint"),
                          QStringLiteral("requiresSelectedTrackPointOrWayPoint"));
        return;
    }
    redrawMap();
}

void MapModelMergePanelController::mergeSelectedElements(QObject *)
{
    const auto model = modelController();
    if (!model)
        return;
    // One selected element of either kind is enough here, unlike in replaceByIntermediate, which
    // asks for at least two.
    if (!hasSelection()) {
        presentMergeError(QStringLiteral("cannotMergeSelectedElements"), QStringLiteral("requiresSelectedElemet"));
        return;
    }
    // The way-point merge changes the selection; the sections are those selected before it.
    const Sections sections = model->selectedSections();
    const auto merge = makeMergeController();
    merge->consolidatedMergeWayPoints(model->selectedWayPoints());
    merge->consolidatedMergeSections(sections);
    redrawMap();
}

// A coarse test that decides what is enabled; the actions check the finer conditions themselves.
// One selected section enables replaceByIntermediate, for example, which then reports that it
// needs more than one element. Toolbar and menu share this method, so an action is enabled in both
// places or in neither.
bool MapModelMergePanelController::validateAction(const QString &action) const
{
    if (action == FlagSelectionAction)
        return hasSingleSelectedSection();
    if (action == DeleteSelectionAction || action == MergeAction)
        return hasSelection();
    if (action == ReplaceByIntermediateAction || action == SplitAction)
        return hasSelectedSection() || hasSelectedWayPoint();
    if (action == ReplaceByFlaggedAction)
        return hasSelectedSection();
    return false;
}

bool MapModelMergePanelController::validateUserInterfaceItem(HVActionToolbarItem *item)
{
    return item && validateAction(item->action());
}

bool MapModelMergePanelController::validateMenuItem(QAction *item)
{
    // The action name of a menu item is kept by the responder chain, where reloadActionToolbar
    // stored it, and not in the QAction's text, which is localised.
    return item && validateAction(platform::ResponderChain::itemAction(item));
}

void MapModelMergePanelController::reloadActionToolbar(HVActionToolbar *toolbar)
{
    if (!toolbar)
        return;
    const platform::ActionTarget panel(static_cast<QObject *>(this));
    const auto addItem = [this, toolbar](const QString &identifier, const QString &toolTip, const QString &image,
                                         const platform::ActionTarget &target, const QString &action,
                                         const QString &label) {
        auto *item = HVActionToolbarItem::toolbarItemWithIdentifier(identifier);
        item->setLabel(HVStringLocalizer::localize(label, this));
        item->setToolTip(HVStringLocalizer::localize(toolTip, this));
        item->setImage(panelImage(image));
        // An empty target or action is not set at all. The join item relies on this: it has
        // neither and serves only to open its menu.
        if (target)
            item->setTarget(target);
        if (!action.isEmpty())
            item->setAction(action);
        toolbar->addItem(item);
        return item;
    };
    addItem(QStringLiteral("delete"), QStringLiteral("deleteToolTip"), QStringLiteral("actionToolsDelete"), panel,
            DeleteSelectionAction, QStringLiteral("delete"));
    toolbar->addItem(HVActionToolbarItem::toolbarItemFlexible());
    addItem(QStringLiteral("flag"), QStringLiteral("flagToolTip"), QStringLiteral("actionToolsFlag"), panel,
            FlagSelectionAction, QStringLiteral("flag"));

    auto *join = addItem(QStringLiteral("join"), QStringLiteral("joinToolTip"), QStringLiteral("actionToolsJoin"), {},
                         QString(), QStringLiteral("join"));
    // The menu is a child of the join item and is deleted with it, so a toolbar that is loaded
    // again does not leave old menus behind.
    auto *menu = new QMenu(join);
    for (const auto &[titleKey, action] : {std::pair{QStringLiteral("replaceByIntermediate"), ReplaceByIntermediateAction},
                                           std::pair{QStringLiteral("replaceByFlagged"), ReplaceByFlaggedAction}}) {
        QAction *menuItem = menu->addAction(HVStringLocalizer::localize(titleKey, this));
        menuItem->setToolTip(HVStringLocalizer::localize(titleKey + QStringLiteral("ToolTip"), this));
        // Action and target are stored before the item is connected, so that it is complete by the
        // time it can be triggered.
        platform::ResponderChain::setItemAction(menuItem, action);
        platform::ResponderChain::setItemTarget(menuItem, panel);
        platform::ResponderChain::connectItem(menuItem);
    }
    join->setMenu(menu);
    join->setWantsMenuImageArrow(true);
    // The item itself sends nothing: it offers its menu while one of the two replacements can run.
    const QPointer<MapModelMergePanelController> weakSelf(this);
    // The toolbar item holds this block and may outlive the panel. The pointer then reads as null
    // and the item counts as disabled.
    join->setIsEnabledBlock([weakSelf] {
        return weakSelf
               && (weakSelf->validateAction(ReplaceByIntermediateAction) || weakSelf->validateAction(ReplaceByFlaggedAction));
    });

    addItem(QStringLiteral("split"), QStringLiteral("splitToolTip"), QStringLiteral("actionToolsSplit"), panel,
            SplitAction, QStringLiteral("split"));
    addItem(QStringLiteral("merge"), QStringLiteral("mergeToolTip"), QStringLiteral("actionToolsMerge"), panel,
            MergeAction, QStringLiteral("merge"));
    toolbar->addItem(HVActionToolbarItem::toolbarItemFlexible());
    // The details item is aimed at the document and not at the panel. Without a document the
    // target is empty and addItem leaves it unset.
    const MRRouteDocumentInterfaces document = routeDocument();
    auto *details = addItem(
        QStringLiteral("details"), QStringLiteral("toolbarInfoToolTip"), QStringLiteral("toolbarInfo"),
        document ? platform::ActionTarget(static_cast<platform::Object *>(document.document)) : platform::ActionTarget(),
        MapModelMergePanelControllerFile::ShowInfoPaneAction, QStringLiteral("toolbarInfo"));
    // The panel decides, not the document's toolbar rules, which know only the window's own items.
    details->setIsEnabledBlock([weakSelf] {
        return weakSelf && weakSelf->validateAction(MapModelMergePanelControllerFile::ShowInfoPaneAction);
    });
    toolbar->addItem(new MRBackgroundMapActionToolbarItem(this));
}
