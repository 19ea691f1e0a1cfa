#include "Document/AppController.h"
#include "Document/MyApplication.h"
#include "Document/MRApplicationSidePanelFactory.h"
#include "Document/MyDocument.h"

#include "Application+HVKitCore.h"
#include "Bundle+MRKitAdditions.h"
#include "GeoSourceBaseMapRenderer.h"
#include "HVDownloadManager3.h"
#include "MapView.h"
#include "MapViewTilesPipeline.h"

#include "Platform/AppKit/Application.h"
#include "Platform/AppKit/TerminationRequests.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/LargeMemory.h"
#include "Platform/MapKit/MapSnapshotter.h"

// The route document's accessors hand out its views.
#include <QLabel>

int main(int argc, char *argv[])
{
    platform::LargeMemory::useHugePagesForHeap(argv);
    // The debug flag comes from the environment ("NSDebugEnabled=YES").
    platform::setDebugEnabled(qEnvironmentVariable("NSDebugEnabled").compare(QLatin1String("YES"), Qt::CaseInsensitive) == 0);
    MyApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Moravel"));
    platform::Bundle::setMainBundleName(QStringLiteral("Moravel"));
    // The shared support-folder paths use this name, whatever the program file is called.
    MRKitAdditions::setApplicationName(platform::Bundle::main(), QStringLiteral("Moravel"));
    // Unless debugging, standard error goes to the log file, trimmed first.
    if (!platform::debugEnabled()) {
        HVKitCore::stripLogfileIfNeeded();
        HVKitCore::redirectStdErrToLogfile();
    }

    // One instance per user: a later launch hands its files and links to the running one.
    platform::Application::setURLSchemes({AppController::URLScheme});
    const QString instanceName =
        platform::Application::defaultInstanceServerName(platform::Bundle::main().bundleIdentifier());
    if (platform::Application::handOverToRunningInstance(instanceName, QCoreApplication::arguments().mid(1)))
        return 0;

    // Made here, on the main thread, so that its scheduler and network observation are ready
    // before the first request from any thread.
    HVDownloadManager3::mainManager()->scheduler();
    // This platform has no map service of its own: map snapshots draw their base map from the
    // tile sources.
    platform::MapSnapshotter::setBaseMapRenderer(std::make_shared<GeoSourceBaseMapRenderer>());
    // The map views' tiles come from the one pipeline of the process.
    MapViewTilesPipeline::installNew();

    AppController::initialize();
    // The route document opens its side panels through this factory.
    MRSidePanelFactory::setFactory(std::make_shared<MRApplicationSidePanelFactory>());
    const auto controller = std::make_shared<AppController>();
    // Route documents open in their own window; the document types are registered with it.
    controller->setRouteDocumentFactory([] { return MyDocument::create(); });
    controller->registerDocumentTypes();
    platform::Application::setDelegate(controller);
    controller->awakeFromNib();
    // Signals, the session manager and the last window's close quit through the quit sequence.
    platform::TerminationRequests::install();
    app.finishLaunching();

    const int status = app.exec();
    platform::Application::stopListeningForLaunches();
    platform::Application::setDelegate({});
    return status;
}
