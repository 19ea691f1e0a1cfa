#include "TrackEditorController.h"

#include "MRMainRouteDocument.h"
#include "MRRouteDocumentInterfaces.h"
#include "DurationFormatter.h"
#include "HVApplicationLocalizer.h"
#include "HVDebug.h"
#include "HVKeyValueObserver.h"
#include "HVRange.h"
#include "HVTaskQueue.h"
#include "HVTraceLog.h"
#include "HVUsageStatistic.h"
#include "LocalizedDistanceFormatter.h"
#include "LocalizedLengthFormatter.h"
#include "MRRoute.h"
#include "MRRoutePoint.h"
#include "MRTrack.h"
#include "MRTrackController.h"
#include "MRTrackPoint.h"
#include "TBMainQueueHandler.h"

#include "Platform/AppKit/Application.h"
#include "Platform/AppKit/ArrayControllerTableModel.h"
#include "Platform/AppKit/ResponderChain.h"
#include "Platform/AppKit/TableColumnCell.h"
#include "Platform/Foundation/Bundle.h"

#include <QAction>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include <cmath>

namespace TrackEditorControllerFile {

const QString SplitAtSelectionAction = QStringLiteral("splitAtSelection:");
const QString TrimAction = QStringLiteral("trimToSelection:");
const QString RemoveAction = QStringLiteral("removeSelection:");
const QString DeleteAction = QStringLiteral("delete:");
const QString LoadElevationAction = QStringLiteral("loadElevation:");
const QString SelectionIndexesKey = QStringLiteral("selectionIndexes");
const QString ArrangedObjectsKey = QStringLiteral("arrangedObjects");
const QString MainMenuTable = QStringLiteral("MainMenu");

// The model's column order; the time column is the one that comes and goes.
enum Column { TimeColumn = 0, DistanceColumn = 1, AltitudeColumn = 2 };

TrackEditorController::Factory &factory()
{
    static TrackEditorController::Factory made;
    return made;
}

TrackEditorController::AltitudeLookup &altitudeLookup()
{
    static TrackEditorController::AltitudeLookup lookup;
    return lookup;
}

void lookUpAltitude(CLLocationCoordinate2D coordinate, GeoSRTMService::AltitudeHandler handler)
{
    if (const auto &lookup = altitudeLookup()) {
        lookup(coordinate, std::move(handler));
        return;
    }
    GeoSRTMService::defaultService()->altitudeForCoordinate(coordinate, std::move(handler));
}

// A void sample of the elevation model comes back as the kit's undefined value, without error.
bool isUndefinedAltitude(double altitude)
{
    return !std::isfinite(altitude) || std::fabs(altitude - GeoLocationUndefinedValue) < kInfinitesimalDouble;
}

} // namespace TrackEditorControllerFile

using namespace TrackEditorControllerFile;

TrackEditorController::TrackEditorController(HVWindowControllerDelegate *delegate)
    : HVWindowController(delegate)
{
    // A tool window: the document window the user edits stays the main window.
    setWindowFlag(Qt::Tool);
    setShowsMainMenu(false);
    setObjectName(NibName);
}

TrackEditorController::~TrackEditorController()
{
    HVTaskQueue::defaultMainQueue()->cancelPerformSelectorsWithSignature(taskSignature("content"));
    HVTaskQueue::defaultMainQueue()->cancelPerformSelectorsWithSignature(taskSignature("selection"));
    if (_trackPointsArrayControllerObserver)
        _trackPointsArrayControllerObserver->dispose();
    if (_tableModel)
        _tableModel->unbind();
}

QString TrackEditorController::windowNibName() const
{
    return NibName;
}

std::unique_ptr<TrackEditorController> TrackEditorController::windowControllerWithDelegate(HVWindowControllerDelegate *delegate)
{
    const Factory &make = TrackEditorControllerFile::factory();
    if (!make)
        return nullptr;
    std::unique_ptr<TrackEditorController> controller = make(delegate);
    if (controller)
        controller->loadNib();
    return controller;
}

void TrackEditorController::setFactory(Factory factory)
{
    TrackEditorControllerFile::factory() = std::move(factory);
}

void TrackEditorController::setAltitudeLookup(AltitudeLookup lookup)
{
    altitudeLookup() = std::move(lookup);
}

std::shared_ptr<platform::Document> TrackEditorController::mainDocument()
{
    return MRMainRouteDocument::document();
}

QString TrackEditorController::taskSignature(const char *task) const
{
    return QString::asprintf("%p_TrackEditor_%s", static_cast<const void *>(this), task);
}

QString TrackEditorController::localizedStringForKey(const QString &key)
{
    const QString own = HVWindowController::localizedStringForKey(key);
    if (own != key)
        return own;
    return HVApplicationLocalizer::localize(key, MainMenuTable);
}

// ---- The window ("TrackEditor") ----

void TrackEditorController::loadWindow()
{
    auto *content = new QWidget(this);
    content->setObjectName(NibName);
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(6);

    auto *table = new QTableView(content);
    table->setObjectName(QStringLiteral("tableView"));
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setAlternatingRowColors(true);
    table->verticalHeader()->setVisible(false);
    table->horizontalHeader()->setStretchLastSection(true);
    table->horizontalHeader()->setDefaultAlignment(Qt::AlignRight | Qt::AlignVCenter);
    layout->addWidget(table, 1);
    _tableView = table;

    // Delete and Backspace in the table remove the selected points, as the Edit menu's Delete.
    auto *deleteKey = new QAction(table);
    deleteKey->setShortcuts({QKeySequence(QKeySequence::Delete), QKeySequence(Qt::Key_Backspace)});
    deleteKey->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(deleteKey, &QAction::triggered, this, [this] { delete_(nullptr); });
    table->addAction(deleteKey);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(6);
    const auto makeButton = [&](const QString &name, const QString &titleKey, void (TrackEditorController::*command)(QObject *)) {
        auto *button = new QPushButton(titleKey, content);
        button->setObjectName(name);
        button->setAutoDefault(false);
        connect(button, &QPushButton::clicked, this, [this, button, command] { (this->*command)(button); });
        buttons->addWidget(button);
        return button;
    };
    _splitButton = makeButton(QStringLiteral("splitButton"), QStringLiteral("splitAtSelection"), &TrackEditorController::splitAtSelection);
    _trimButton = makeButton(QStringLiteral("trimButton"), QStringLiteral("trimToSelection"), &TrackEditorController::trimToSelection);
    _removeButton = makeButton(QStringLiteral("removeButton"), QStringLiteral("removeSelection"), &TrackEditorController::removeSelection);
    buttons->addStretch(1);
    _loadElevationButton = makeButton(QStringLiteral("loadElevationButton"), QStringLiteral("loadElevation"),
                                      &TrackEditorController::loadElevation);
    layout->addLayout(buttons);

    auto *status = new QLabel(content);
    status->setObjectName(QStringLiteral("loadElevationStatusField"));
    status->setMinimumHeight(status->fontMetrics().height());
    layout->addWidget(status);
    _loadElevationStatusField = status;

    setCentralWidget(content);
    setWindowTitle(NoNameKey);
    resize(420, 480);
}

void TrackEditorController::setupViews()
{
    HVWindowController::setupViews();
    if (_tableView) {
        QFont small = _tableView->font();
        small.setPointSizeF(small.pointSizeF() > 0 ? small.pointSizeF() * 11.0 / 13.0 : small.pointSizeF());
        _tableView->setFont(small);
        _tableView->verticalHeader()->setDefaultSectionSize(_tableView->fontMetrics().height() + 4);
        const std::pair<int, std::shared_ptr<platform::Formatter>> formatters[] = {
            {TimeColumn, DurationFormatter::sharedFormatter()},
            {DistanceColumn, LocalizedDistanceFormatter::localizedDistanceFormatter()},
            {AltitudeColumn, LocalizedLengthFormatter::localizedLengthFormatter()},
        };
        for (const auto &[column, formatter] : formatters) {
            platform::TableColumnCell *cell = platform::TableColumnCell::dataCell(_tableView, column);
            cell->setControlSize(platform::ControlSize::Small);
            cell->setFormatter(formatter);
            // Numbers line up on their last digit, under their right-aligned titles.
            cell->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        }
    }
    if (_loadElevationStatusField)
        _loadElevationStatusField->setText(QString());
}

void TrackEditorController::setupLocalisation()
{
    HVWindowController::setupLocalisation();
    if (QWidget *content = centralWidget())
        HVApplicationLocalizer::localizeView(content, MainMenuTable, &platform::Bundle::main());
}

void TrackEditorController::setupBindings()
{
    HVWindowController::setupBindings();
    const QPointer<TrackEditorController> weakSelf(this);
    // The table shows the main document's track: another document window becoming main brings
    // its track.
    _mainWindowObserver.start([weakSelf] {
        if (weakSelf)
            weakSelf->updateForMainWindowChange();
    });
    const auto shared = mainDocument();
    const MRRouteDocumentInterfaces document(shared);
    setTrackPointsArrayController(document ? document.map->hiliteTrackController() : nullptr);
    triggerChangeValueForCanRemoveSelection();
}

void TrackEditorController::teardownBindings()
{
    _mainWindowObserver.stop();
    setTrackPointsArrayController(nullptr);
    HVTaskQueue::defaultMainQueue()->cancelPerformSelectorsWithSignature(taskSignature("content"));
    HVTaskQueue::defaultMainQueue()->cancelPerformSelectorsWithSignature(taskSignature("selection"));
    HVWindowController::teardownBindings();
}

void TrackEditorController::setTrackPointsArrayController(const std::shared_ptr<MRTrackController> &controller)
{
    if (controller == _ibTrackPointsArrayController && (_tableModel || !controller))
        return;
    if (_trackPointsArrayControllerObserver) {
        _trackPointsArrayControllerObserver->dispose();
        _trackPointsArrayControllerObserver.reset();
    }
    if (_tableModel) {
        _tableModel->unbind();
        _tableModel->deleteLater();
        _tableModel = nullptr;
    }
    _ibTrackPointsArrayController = controller;
    if (!_tableView)
        return;
    if (!controller) {
        _tableView->setModel(nullptr);
        triggerChangeValueForCanRemoveSelection();
        return;
    }

    const QList<platform::ArrayControllerTableModel::Column> columns = {
        {TimeColumnIdentifier, localizedStringForKey(TimeColumnIdentifier), QStringLiteral("durationTime")},
        {DistanceColumnIdentifier, localizedStringForKey(DistanceColumnIdentifier), QStringLiteral("distance")},
        {AltitudeColumnIdentifier, localizedStringForKey(AltitudeColumnIdentifier), QStringLiteral("altitude")},
    };
    auto *model = new platform::ArrayControllerTableModel(controller, columns, _tableView);
    QItemSelectionModel *oldSelectionModel = _tableView->selectionModel();
    _tableView->setModel(model);
    delete oldSelectionModel;
    model->bindSelection(_tableView->selectionModel());
    _tableModel = model;

    const QPointer<TrackEditorController> weakSelf(this);
    _trackPointsArrayControllerObserver = HVKeyValueObserver::observerOnObject(controller);
    _trackPointsArrayControllerObserver->observeKeyPath(SelectionIndexesKey, HVKeyValueObserverTriggerInitialAndChange,
                                                        [weakSelf](const auto &...) {
                                                            if (weakSelf)
                                                                weakSelf->updateForTrackPointsArrayControllerSelectionIndexesChange();
                                                        });
    // New points (another route, a trimmed track) bring a new title and perhaps times.
    _trackPointsArrayControllerObserver->observeKeyPath(ArrangedObjectsKey, HVKeyValueObserverTriggerChange,
                                                        [weakSelf](const auto &...) {
                                                            if (weakSelf)
                                                                weakSelf->scheduleContentUpdate();
                                                        });
}

void TrackEditorController::updateForMainWindowChange()
{
    if (isClosed())
        return;
    const auto shared = mainDocument();
    const MRRouteDocumentInterfaces document(shared);
    // Between two document windows there is a moment without main window; the table keeps the
    // track it shows until a document window is main again or the document goes.
    if (!document && _ibTrackPointsArrayController && !_ibTrackPointsArrayController->isDisposed()
        && platform::Application::mainWindow() == nullptr)
        return;
    setTrackPointsArrayController(document ? document.map->hiliteTrackController() : nullptr);
    scheduleContentUpdate();
}

// ---- Showing and closing ----

void TrackEditorController::showWindow(QObject *)
{
    makeKeyAndOrderFront();
    if (isClosed()) {
        hvdebug::fail(HV_CHECK_SITE(true), "#ensure failed for !(_isClosed)");
        return;
    }
    const QPointer<TrackEditorController> weakSelf(this);
    HVTaskQueue::defaultMainQueue()->dispatchTaskMain(taskSignature("selection"), 0.0, [weakSelf] {
        if (weakSelf && !weakSelf->isClosed())
            weakSelf->delayedupdateForTrackPointsArrayControllerSelectionIndexesChange();
    });
}

bool TrackEditorController::windowShouldClose(QObject *)
{
    HVTrace(QStringLiteral("track editor window closes"));
    close();
    return true;
}

void TrackEditorController::closeEvent(QCloseEvent *event)
{
    HVWindowController::closeEvent(event);
    if (event->isAccepted() && !isClosed())
        windowShouldClose(nullptr);
}

// ---- Commands ----

void TrackEditorController::splitAtSelection(QObject *sender)
{
    if (const auto shared = mainDocument(); const MRRouteDocumentInterfaces document{shared})
        document.map->splitAtSelectionFromActiveTrackController(sender);
}

void TrackEditorController::trimToSelection(QObject *sender)
{
    if (const auto shared = mainDocument(); const MRRouteDocumentInterfaces document{shared})
        document.map->trimSelectionFromActiveTrackController(sender);
}

void TrackEditorController::removeSelection(QObject *sender)
{
    if (const auto shared = mainDocument(); const MRRouteDocumentInterfaces document{shared})
        document.map->removeSelectionFromActiveTrackController(sender);
}

void TrackEditorController::delete_(QObject *sender)
{
    removeSelection(sender);
}

bool TrackEditorController::canRemoveSelection() const
{
    const auto shared = mainDocument();
    const MRRouteDocumentInterfaces document(shared);
    return document && document.map->canRemoveFromActiveTrackController();
}

void TrackEditorController::loadElevation(QObject *)
{
    if (!_ibTrackPointsArrayController)
        return;
    QList<std::shared_ptr<MRTrackPoint>> points;
    for (const auto &object : _ibTrackPointsArrayController->selectedObjects())
        if (auto point = std::dynamic_pointer_cast<MRTrackPoint>(object))
            points.append(std::move(point));
    if (points.isEmpty())
        return;

    // One count for all answers of this request, changed only on the main queue.
    const auto remaining = std::make_shared<qsizetype>(points.size());
    updateDownloadStatusRemaining(*remaining);
    const QPointer<TrackEditorController> weakSelf(this);
    for (const auto &point : points) {
        // Answers come on the service's queue; the window and the points live on the main one,
        // where the handler runs and goes.
        lookUpAltitude(point->coordinate2D(), TBMainQueueHandler<GeoSRTMService::AltitudeHandler>(
                                                  [weakSelf, point, remaining](double altitude, const platform::Error &error) {
                                                      if (weakSelf)
                                                          weakSelf->applyElevationAnswer(point, altitude, error, remaining);
                                                  }));
        // The line stays empty until the first answer: it then counts what is still awaited.
        updateDownloadStatusRemaining(0);
    }
    HVUsageStatistic::addSharedCountForCategory(ElevationUsageCategory);
}

void TrackEditorController::applyElevationAnswer(const std::shared_ptr<MRTrackPoint> &point, double altitude,
                                                 const platform::Error &error,
                                                 const std::shared_ptr<qsizetype> &remaining)
{
    if (isDisposed() || isClosed())
        return;
    *remaining -= 1;
    updateDownloadStatusRemaining(*remaining);
    // A failed lookup, and a void of the elevation model, keep the altitude the point has.
    if (!error.isNull() || isUndefinedAltitude(altitude))
        return;
    point->setAltitude(altitude);
    if (_tableView)
        _tableView->viewport()->update();
    if (const auto shared = mainDocument(); const MRRouteDocumentInterfaces document{shared}) {
        document.document->updateChangeCount(platform::DocumentChangeType::ChangeDone);
        document.map->updateSelectedRouteForElevationChange(nullptr);
    }
}

void TrackEditorController::updateDownloadStatusRemaining(qsizetype remaining)
{
    if (!_loadElevationStatusField)
        return;
    if (remaining < 2 || remaining == qsizetype(NSNotFound))
        _loadElevationStatusField->setText(QString());
    else
        _loadElevationStatusField->setText(QString::asprintf("Loading (%ld)", long(remaining)));
    _loadElevationStatusField->repaint();
}

// ---- Following the selection ----

void TrackEditorController::updateForTrackPointsArrayControllerSelectionIndexesChange()
{
    if (isClosed())
        return;
    delayedupdateForTrackPointsArrayControllerSelectionIndexesChange();
    triggerChangeValueForCanRemoveSelection();
    scheduleContentUpdate();
}

void TrackEditorController::delayedupdateForTrackPointsArrayControllerSelectionIndexesChange()
{
    if (!_ibTrackPointsArrayController)
        return;
    const platform::IndexList selection = _ibTrackPointsArrayController->selectionIndexes();
    const platform::ObjectList &points = _ibTrackPointsArrayController->arrangedObjects();
    if (selection.isEmpty() || selection.last() < 0 || selection.last() >= points.size())
        return;
    const qsizetype last = selection.last();
    std::shared_ptr<MRTrackPoint> point = std::dynamic_pointer_cast<MRTrackPoint>(points.at(last));
    if (!point) {
        hvdebug::fail(HV_CHECK_SITE(true), "#ensure failed for [trackPoint isKindOfClass:[MRTrackPoint class]]");
        return;
    }
    // A route point shows the point of the section it stands for, where the map can select it.
    if (const auto *routePoint = dynamic_cast<const MRRoutePoint *>(point.get()))
        if (auto proxy = routePoint->proxy())
            point = std::move(proxy);
    if (const auto shared = mainDocument(); const MRRouteDocumentInterfaces document{shared})
        document.map->selectTrackPoint(point);
    if (_tableView && _tableView->model())
        _tableView->scrollTo(_tableView->model()->index(int(last), 0));
}

void TrackEditorController::triggerChangeValueForCanRemoveSelection()
{
    const bool canRemove = canRemoveSelection();
    for (QPushButton *button : {_splitButton.data(), _trimButton.data(), _removeButton.data()})
        if (button)
            button->setEnabled(canRemove);
    if (_loadElevationButton)
        _loadElevationButton->setEnabled(_ibTrackPointsArrayController && !_ibTrackPointsArrayController->selectionIndexes().isEmpty()
                                         && !_ibTrackPointsArrayController->arrangedObjects().isEmpty());
}

void TrackEditorController::scheduleContentUpdate()
{
    const QPointer<TrackEditorController> weakSelf(this);
    HVTaskQueue::defaultMainQueue()->dispatchTaskMain(taskSignature("content"), ContentUpdateDelay, [weakSelf] {
        if (weakSelf && !weakSelf->isClosed())
            weakSelf->updateForTrackPointsContentChange();
    });
}

void TrackEditorController::updateForTrackPointsContentChange()
{
    const auto shared = mainDocument();
    const MRRouteDocumentInterfaces document(shared);
    QString title;
    if (document) {
        const auto container = document.map->activeRoutePointsTrackContainer();
        if (const auto route = std::dynamic_pointer_cast<MRRoute>(container))
            title = route->name();
        else if (const auto track = std::dynamic_pointer_cast<MRTrack>(container))
            title = track->name();
    }
    setWindowTitle(title.isEmpty() ? localizedStringForKey(NoNameKey) : title);
    if (document)
        document.map->delayedUpdateDisplayTrackFromActiveSource();
    updateTableColumns();
    triggerChangeValueForCanRemoveSelection();
}

void TrackEditorController::updateTableColumns()
{
    if (!_tableView)
        return;
    bool hasTime = false;
    if (_ibTrackPointsArrayController && !_ibTrackPointsArrayController->arrangedObjects().isEmpty()) {
        const auto last = std::dynamic_pointer_cast<MRTrackPoint>(_ibTrackPointsArrayController->arrangedObjects().constLast());
        hasTime = last && last->hasTime();
    }
    _tableView->setColumnHidden(TimeColumn, !hasTime);
}

// ---- Responder ----

bool TrackEditorController::respondsToAction(const QString &action) const
{
    return action == SplitAtSelectionAction || action == TrimAction || action == RemoveAction || action == DeleteAction
           || action == LoadElevationAction;
}

void TrackEditorController::performAction(const QString &action, QObject *sender)
{
    if (action == SplitAtSelectionAction)
        splitAtSelection(sender);
    else if (action == TrimAction)
        trimToSelection(sender);
    else if (action == RemoveAction)
        removeSelection(sender);
    else if (action == DeleteAction)
        delete_(sender);
    else if (action == LoadElevationAction)
        loadElevation(sender);
}

bool TrackEditorController::validateUserInterfaceItem(QObject *item)
{
    const QString action = platform::ResponderChain::itemAction(item);
    if (action == LoadElevationAction)
        return _ibTrackPointsArrayController && !_ibTrackPointsArrayController->selectionIndexes().isEmpty();
    if (respondsToAction(action))
        return canRemoveSelection();
    return true;
}
