#include "GeoSourceBaseMapRenderer.h"
#include "HVDownloadManager3.h"
#include "MapViewTilesPipeline.h"

#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/LargeMemory.h"
#include "Platform/MapKit/MapSnapshotter.h"

#include <QApplication>
#include <QMainWindow>

int main(int argc, char *argv[])
{
    platform::LargeMemory::useHugePagesForHeap(argv);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Moravel"));
    platform::Bundle::setMainBundleName(QStringLiteral("Moravel"));
    // Made here, on the main thread, so that its scheduler and network observation are ready
    // before the first request from any thread.
    HVDownloadManager3::mainManager()->scheduler();
    // This platform has no map service of its own: map snapshots draw their base map from the
    // tile sources.
    platform::MapSnapshotter::setBaseMapRenderer(std::make_shared<GeoSourceBaseMapRenderer>());
    // The map views' tiles come from the one pipeline of the process.
    MapViewTilesPipeline::installNew();

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Moravel"));
    window.resize(1024, 700);
    window.show();

    return app.exec();
}
