#include "MoravelLaunch.h"

#include "AppController.h"
#include "AppControllerServices.h"
#include "MRApplicationSidePanelFactory.h"
#include "MyApplication.h"
#include "MyDocument.h"
#include "Diary/MRWorkoutGraphViewController.h"
#include "LocationSearch/LocationSearchViewControllerMRV.h"
#include "SidePanels/LoadProgressViewController.h"
#include "SidePanels/ModelInspectorController.h"
#include "SidePanels/TrackEditorController.h"
#include "Workouts/ActivityStoreController.h"

#include "Workouts/MRRunLogDataStore.h"

#include "Application+HVKitCore.h"
#include "Bundle+MRKitAdditions.h"
#include "GeoSourceBaseMapRenderer.h"
#include "HVDownloadManager3.h"
#include "MapView.h"
#include "MapViewTilesPipeline.h"
#include "TNAltitudeImportCoordinator.h"
#include "TNDocumentImportCoordinator.h"

#include "Platform/AppKit/Application.h"
#include "Platform/AppKit/MenuLayout.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Location/FixedLocationSource.h"
#include "Platform/Location/LocationManager.h"
#include "Platform/Location/QtPositioningLocationSource.h"
#include "Platform/MapKit/MapSnapshotter.h"

#include <QCoreApplication>
#include <QLabel>
#include <QMenu>

void MoravelLaunch::prepareProcess()
{
    platform::setDebugEnabled(qEnvironmentVariable("NSDebugEnabled").compare(QLatin1String("YES"), Qt::CaseInsensitive) == 0);
}

QMenu *MoravelLaunch::loadMainMenu()
{
    const QString path = platform::Bundle::main().pathForResource(QStringLiteral("MainMenu"), QStringLiteral("json"));
    QString error;
    QMenu *menu = path.isEmpty() ? nullptr : platform::MenuLayout::menuFromFile(path, &error);
    if (!menu)
        platform::systemLog(QStringLiteral("main menu not loaded: %1").arg(path.isEmpty() ? QStringLiteral("no layout") : error));
    return menu;
}

std::shared_ptr<AppController> MoravelLaunch::launch(const Options &options)
{
    QApplication::setApplicationName(QStringLiteral("Moravel"));
    platform::Bundle::setMainBundleName(QStringLiteral("Moravel"));
    // The shared support-folder paths use this name, whatever the program file is called.
    MRKitAdditions::setApplicationName(platform::Bundle::main(), QStringLiteral("Moravel"));
    // Unless debugging, standard error goes to the log file, trimmed first.
    if (options.useLogFile && !platform::debugEnabled()) {
        HVKitCore::stripLogfileIfNeeded();
        HVKitCore::redirectStdErrToLogfile();
    }

    const QStringList arguments = options.arguments ? *options.arguments : QCoreApplication::arguments().mid(1);
    // One instance per user: a later launch hands its files and links to the running one.
    platform::Application::setURLSchemes({AppController::URLScheme});
    if (options.singleInstance) {
        const QString instanceName =
            platform::Application::defaultInstanceServerName(platform::Bundle::main().bundleIdentifier());
        if (platform::Application::handOverToRunningInstance(instanceName, arguments))
            return nullptr;
    }

    // Made here, on the main thread, so that its scheduler and network observation are ready
    // before the first request from any thread.
    HVDownloadManager3::mainManager()->scheduler();
    // This platform has no map service of its own: map snapshots draw their base map from the
    // tile sources.
    platform::MapSnapshotter::setBaseMapRenderer(std::make_shared<GeoSourceBaseMapRenderer>());
    // The map views' tiles come from the one pipeline of the process.
    if (options.installTilesPipeline)
        MapViewTilesPipeline::installNew();
    // Where the user is: a machine whose user fixed the position in the settings stands there;
    // any other asks the desktop's positioning service (GeoClue), when it has one.
    if (options.installLocationSource) {
        if (platform::FixedLocationSource::settingCoordinate())
            platform::LocationManager::setSource(std::make_shared<platform::FixedLocationSource>());
        else
            platform::LocationManager::setSource(std::make_shared<platform::QtPositioningLocationSource>());
    }

    AppController::initialize();
    // The activity store opens on first use; the documents save it through this gateway.
    ActivityStoreController::initialize();
    MRActivityStoreControlling::setSharedStoreController(ActivityStoreController::sharedStoreController());
    // The route document opens its side panels through this factory.
    MRSidePanelFactory::setFactory(std::make_shared<MRApplicationSidePanelFactory>());
    // Each document window shows the progress of the downloads in an overlay of its own.
    MRLoadProgressViewControlling::setFactory([] { return LoadProgressViewController::create(); });
    // Each document window shows the workout graph of its active track below the map.
    MRWorkoutGraphViewControlling::setFactory([] { return MRWorkoutGraphViewController::create(); });
    // Each document's map has a place search of its own.
    MRLocationSearchControlling::setFactory([] { return LocationSearchViewControllerMRV::create(); });
    // The documents' show-info command opens the one inspector, made when first asked for.
    ModelInspectorController::setFactory([] { return std::make_shared<ModelInspectorController>(); });
    // The Window menu's track editor, made anew each time the previous one was closed.
    TrackEditorController::setFactory(
        [](HVWindowControllerDelegate *delegate) { return std::make_unique<TrackEditorController>(delegate); });
    // The main menu stands before the controller wakes up: its wake-up wires the items named by
    // their titles, removes the developer menu and localises the rest.
    if (QMenu *menu = loadMainMenu())
        platform::Application::setMainMenu(menu);
    const auto controller = std::make_shared<AppController>();
    // Route documents open in their own window; the document types are registered with it.
    controller->setRouteDocumentFactory([] { return MyDocument::create(); });
    controller->registerDocumentTypes();
    // Routes added to the track network get their altitudes from the altitude coordinator, which
    // takes the network's model manager once the network is open.
    controller->setAltitudeImportHandOver([](const std::shared_ptr<TrackNetworkModelManager> &manager) {
        const auto altitudes = TNAltitudeImportCoordinator::sharedCoordinator();
        altitudes->setModelManager(manager);
        TNDocumentImportCoordinator::setAltitudeUpdater(altitudes);
    });
    // The start-up asks the activity store whether it must be migrated from an older version.
    controller->setActivityStores(std::make_shared<AppControllerActivityStoreMigration>());
    platform::Application::setDelegate(controller);
    controller->awakeFromNib();
    platform::Application::finishLaunching(arguments);
    return controller;
}

void MoravelLaunch::finish()
{
    platform::Application::stopListeningForLaunches();
    platform::Application::setDelegate({});
    // Saved at the quit request; its objects go before the application object does.
    MRRunLogDataStore::setSharedInstance(nullptr);
}
