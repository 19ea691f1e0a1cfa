#include "WorkoutImportController.h"
#include "HVWindowControllerDelegate.h"

#include "AbstractWorkoutImporter.h"
#include "MRImportItem.h"
#include "MRWorkout.h"
#include "NikePlusLoginViewController.h"
#include "NikePlusWorkoutImporter.h"

#include "Converter/MRGPXExchange.h"
#include "ImportExport/MRHelperApplicationsManager.h"
#include "DocumentInterfaces/MRRouteDocumentInterfaces.h"

#include "Bundle+HVKitAdditions.h"
#include "HVApplicationLocalizer.h"
#include "HVDebug.h"
#include "HVTraceLog.h"
#include "HVUsageStatistic.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <QWidget>

std::shared_ptr<WorkoutImportController> WorkoutImportController::workoutImportControllerWithDelegate(platform::Document *delegate)
{
    return std::make_shared<WorkoutImportController>(dynamic_cast<HVWindowControllerDelegate *>(delegate));
}

WorkoutImportController::WorkoutImportController(HVWindowControllerDelegate *delegate)
    : WorkoutCourseImportController(delegate)
{
}

WorkoutImportController::~WorkoutImportController()
{
    if (_importer)
        _importer->setDelegate(nullptr);
}

// ---- The importer that drives the window ----

void WorkoutImportController::setImporter(const std::shared_ptr<AbstractWorkoutImporter> &importer)
{
    if (importer == _importer)
        return;
    if (_importer)
        _importer->setDelegate(nullptr);
    _importer = importer;
    if (_importer)
        _importer->setDelegate(std::static_pointer_cast<WorkoutImportController>(shared_from_this()));
}

void WorkoutImportController::openWithImporter(const std::shared_ptr<AbstractWorkoutImporter> &importer)
{
    setImporter(importer);
    if (!importer)
        return;
    if (std::dynamic_pointer_cast<NikePlusWorkoutImporter>(importer)) {
        installNikePlusLoginController();
        HVUsageStatistic::addSharedCountForCategory(QStringLiteral("WN"));
        return;
    }
    hvdebug::fail(HV_CHECK_SITE(true), "Unknown importer type");
}

void WorkoutImportController::installNikePlusLoginController()
{
    if (!_nikePlusLoginViewController) {
        _nikePlusLoginViewController = new NikePlusLoginViewController();
        _nikePlusLoginViewController->setMainController(this);
    }
    loadedWindow();
    if (QWidget *view = _nikePlusLoginViewController->view())
        installPanel(view);
}

void WorkoutImportController::synchronizeProgressForImporter(AbstractWorkoutImporter *, bool start)
{
    if (!_nikePlusLoginViewController) {
        hvdebug::fail(HV_CHECK_SITE(true), "#ensure failed for _nikePlusLoginViewController != nil");
        return;
    }
    _nikePlusLoginViewController->startProgressForSync(start);
}

// ---- Given workouts ----

void WorkoutImportController::openWithWorkouts(const QList<std::shared_ptr<MRWorkout>> &workouts)
{
    HVTrace(QStringLiteral("%1 workouts").arg(workouts.size()));
    _importSource = SuuntoDeviceFoldersImportSource;
    loadedWindow();
    setImportWorkoutsContentWithWorkouts(workouts);
    updateForImportRoutesSelectionIndexesChange(nullptr);
    if (ibLaunchPane)
        ibLaunchPane->hide();
    // The import pane takes the login panel's place.
    if (_nikePlusLoginViewController)
        _nikePlusLoginViewController->hide();
    if (ibImportPane) {
        ibImportPane->show();
        installPanel(ibImportPane);
    }
}

void WorkoutImportController::setImportWorkoutsContentWithWorkouts(const QList<std::shared_ptr<MRWorkout>> &workouts)
{
    if (workouts.isEmpty())
        return;
    removeAllRouteItems();
    addRouteItemsWithWorkouts(workouts);
}

// ---- Sources ----

bool WorkoutImportController::updateDataSourcesWithError(platform::Error *error)
{
    if (importType() == FileImportType)
        return updateDataSourceWithFile(importContext().toString(), error);
    switch (_importSource) {
    case WorkoutLogStoreImportSource: {
        const auto workouts = readWorkoutsFromPaceLedgerStore();
        addRouteItemsWithWorkouts(workouts);
        HVUsageStatistic::addSharedCountForCategory(QStringLiteral("WT"));
        return true;
    }
    case GarminDeviceFoldersImportSource: {
        platform::Error failure;
        WorkoutCourseImportController::updateDataSourcesWithError(&failure);
        if (error)
            *error = failure;
        HVUsageStatistic::addSharedCountForCategory(QStringLiteral("WF"));
        return true;
    }
    case GarminDeviceHistoryImportSource:
        setImportType(GarminDeviceHistoryImportType);
        [[fallthrough]];
    case SuuntoDeviceFoldersImportSource: {
        platform::Error failure;
        WorkoutCourseImportController::updateDataSourcesWithError(&failure);
        if (error)
            *error = failure;
        return true;
    }
    default:
        return true;
    }
}

QString WorkoutImportController::paceLedgerModelPath(const QString &applicationPath)
{
    const QString resources = applicationPath + QStringLiteral("/Contents/Resources");
    for (const QString &name : {QStringLiteral("StrideScope_DataModel.mom"), QStringLiteral("PaceLedger_DataModel.mom")}) {
        const QString path = resources + QLatin1Char('/') + name;
        if (QFileInfo::exists(path))
            return path;
    }
    const QString folder = resources + QStringLiteral("/PaceLedger_DataModel.momd");
    QFile file(folder + QStringLiteral("/VersionInfo.plist"));
    // A version list is a few hundred bytes; anything far larger is not one.
    if (!file.open(QIODevice::ReadOnly) || file.size() > 1024 * 1024)
        return {};
    const QVariant info = platform::PropertyList::read(file.readAll());
    const QString current = info.toMap().value(QStringLiteral("NSManagedObjectModel_CurrentVersionName")).toString();
    // The name comes from a file: only a plain name may pick a model inside the folder.
    if (current.isEmpty() || current.contains(QLatin1Char('/')) || current.startsWith(QLatin1Char('.')))
        return {};
    const QString path = folder + QLatin1Char('/') + current + QStringLiteral(".mom");
    return QFileInfo::exists(path) ? path : QString();
}

QList<std::shared_ptr<MRWorkout>> WorkoutImportController::readWorkoutsFromPaceLedgerStore()
{
    HVTrace(QStringLiteral("read"));
    const QString store = QDir::cleanPath(
        QStringLiteral("%1/../PaceLedger/PaceLedger.xml").arg(HVKitAdditions::applicationSupportFolder()));
    const bool exists = QFileInfo::exists(store);
    HVTrace(QStringLiteral("found store: (%1) %2").arg(exists ? 1 : 0).arg(store));
    if (!exists)
        return {};
    // The application cannot be asked for by its identifier here; a setting names its folder.
    const QString application = platform::UserDefaults::standard().stringForKey(PaceLedgerApplicationDefaultsKey);
    platform::systemLog(QStringLiteral("found app: %1").arg(application));
    if (application.isEmpty() || !QFileInfo(application).isDir())
        return {};
    const QString model = paceLedgerModelPath(application);
    if (model.isEmpty())
        return {};
    platform::systemLog(QStringLiteral("found model: %1").arg(model));
    const MRRouteDocumentInterfaces document = routeDocument();
    if (document)
        document.progress->showProgressIndication(true, QStringLiteral("loading"));
    const auto workouts = MRGPXExchange::sharedInstance().unarchiveWorkoutsFromPaceLedgerStore(QUrl::fromLocalFile(store),
                                                                                             QUrl::fromLocalFile(model));
    if (document)
        document.progress->showProgressIndication(false, QString());
    return workouts;
}

// ---- Actions ----

void WorkoutImportController::advance(QObject *sender)
{
    commitEditing();
    if (_nikePlusLoginViewController)
        _nikePlusLoginViewController->commitCredentials();
    if (_importer) {
        _importer->advance();
        return;
    }
    WorkoutCourseImportController::advance(sender);
}

void WorkoutImportController::cancel(QObject *sender)
{
    removeAllWorkoutMergesWithRoutes();
    WorkoutCourseImportController::cancel(sender);
}

void WorkoutImportController::removeAllWorkoutMergesWithRoutes()
{
    const RouteItemList items = routeItems();
    if (items.isEmpty())
        return;
    for (const auto &item : items) {
        const auto workout = item ? item->workout() : nullptr;
        if (workout && workout->route())
            workout->mergeWithRoute(nullptr);
    }
    if (const MRRouteDocumentInterfaces document = routeDocument())
        document.map->setPreviewRoute(nullptr);
}

void WorkoutImportController::close()
{
    if (_importer)
        _importer->close();
    WorkoutCourseImportController::close();
}

void WorkoutImportController::dispose()
{
    if (_nikePlusLoginViewController) {
        _nikePlusLoginViewController->dispose();
        _nikePlusLoginViewController->deleteLater();
        _nikePlusLoginViewController = nullptr;
    }
    WorkoutCourseImportController::dispose();
}

QString WorkoutImportController::localizedStringForKey(const QString &key)
{
    QString text = key;
    if (key == QLatin1String("actionDescription") && helperApplicationIdentifier() == SuuntoMoveslinkIdentifier)
        text = WorkoutCourseImportController::localizedStringForKey(key);
    if (text == key)
        text = HVApplicationLocalizer::localize(key, StringsTable);
    if (text == key)
        text = WorkoutCourseImportController::localizedStringForKey(key);
    return text;
}
