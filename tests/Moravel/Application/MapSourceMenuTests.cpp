#include "WindowSuite.h"

#include "HVNetworkMonitor.h"
#include "ShotSupport.h"

#include "Converter/AbstractMapServer.h"
#include "Converter/MicrosoftMapServer.h"
#include "Converter/MicrosoftOrthoServer.h"
#include "ImportExport/RouteCourseImportController.h"
#include "ImportExport/RouteExchangeSwitchPanel.h"
#include "Converter/WMSService.h"
#include "Converter/WorldMapServicesServer.h"
#include "GeoViewPackage/MRBackgroundMapActionToolbarItem.h"
#include "GeoViewPackage/MapViewTilesPipeline.h"

#include "Bundle+MRKitAdditions.h"
#include "GeoTileURLBuilder.h"
#include "HVActionToolbar.h"
#include "HVDownloadManager3.h"
#include "LocalHttpServer.h"
#include "MenuItem+HVKitAdditions.h"
#include "UserDefaultScope.h"

#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Net/NetworkReachability.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QPointer>
#include <QTest>

#include <memory>
#include <vector>

namespace MapSourceMenuTestsFile {

using namespace windowsuite;

const QString QualityKey = QStringLiteral("MRMapDownloadQuality");

// A user of a fresh installation, with the program's own tile pipeline and the shipped service
// list and settings, their servers' addresses pointed at one local server: OpenStreetMap tiles
// under "/osm", the map service under "/wms", the road and aerial tiles under "/ve".
class MapSourceMenuTest : public WindowSuiteTest
{
protected:
    // A tile request goes through the download manager's threads and the local server's: on a
    // busy machine it may take a while.
    static constexpr int TileRequestWait = 20000;

    void SetUp() override
    {
        WindowSuiteTest::SetUp();
        platform::UserDefaults &defaults = platform::UserDefaults::standard();
        _storedQuality = defaults.objectForKey(QualityKey);
        defaults.removeObjectForKey(QualityKey);

        _server.serveZXYTiles(QStringLiteral("/osm"));
        _server.serveGetMap(QStringLiteral("/wms"));
        _server.serveQuadkeyTiles(QStringLiteral("/ve"));
        _osmAddress = std::make_unique<UserDefaultScope>(GeoTileURLBuilder::OpenStreetMapBaseAddressKey,
                                                         _server.address(QStringLiteral("/osm")));
        // The overlays a fresh installation shows over the map (contour lines, hill shading) are
        // asked of the same server, which has none of them. Their shipped servers would be asked
        // otherwise, and a map of a later test would still wait for them.
        _overlayAddresses.clear();
        for (const QString &key : {GeoTileURLBuilder::EarthToolsBaseAddressKey, GeoTileURLBuilder::HikeBikeMapBaseAddressKey})
            _overlayAddresses.push_back(std::make_unique<UserDefaultScope>(key, _server.address(QStringLiteral("/none"))));
        QVariantList entries;
        for (QVariantMap entry : AbstractMapServer::serviceDictionariesAtPath(AbstractMapServer::serviceListCandidatePaths().last())) {
            const QString kind = entry.value(WMSService::RequestKey).toString();
            if (kind == WMSService::GetMapRequest)
                entry.insert(WMSService::URLKey, _server.address(QStringLiteral("/wms")));
            else if (entry.contains(WMSService::URLKey))
                entry.insert(WMSService::URLKey, _server.address(QStringLiteral("/ve/%@%d/tiles/%@%@.png")));
            entries.append(entry);
        }
        _userList = QDir(MRKitAdditions::applicationSupportFolder(platform::Bundle::main()))
                        .filePath(AbstractMapServer::ServiceListFileName);
        QFile file(_userList);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(platform::PropertyList::write(QVariantMap{{AbstractMapServer::ServiceListKey, entries}},
                                                 platform::PropertyList::Format::Xml));
        file.close();
        reloadServiceLists();

        // Tiles an earlier test kept would spare the server its requests: those on disk, and those
        // the download manager holds in memory under the same tile file, whatever server sent them.
        QDir(AbstractMapServer::pathToRootCacheDirectory()).removeRecursively();
        HVDownloadManager3::mainManager()->drain();
        platform::NetworkReachability::simulate(platform::kSCNetworkReachabilityFlagsReachable);
        // The monitor learns of it on its own turn; a map that still thinks it is offline asks
        // for no tiles (the end of the simulation in an earlier test's TearDown may be the last
        // thing it heard).
        ASSERT_TRUE(waitUntil(
            [] { return HVNetworkMonitor::sharedMonitor()->state() == HVNetworkMonitorStateReachable; }));
        MapViewTilesServer::install(std::make_shared<MapViewTilesPipeline>());
    }

    void TearDown() override
    {
        if (_menu)
            _menu->hide();
        WindowSuiteTest::TearDown();
        MapViewTilesServer::install(running().tiles);
        HVDownloadManager3::mainManager()->cancel();
        waitUntil([] { return HVDownloadManager3::mainManager()->count() == 0; });
        platform::NetworkReachability::endSimulation();
        QDir(AbstractMapServer::pathToRootCacheDirectory()).removeRecursively();
        QFile::remove(_userList);
        reloadServiceLists();
        _osmAddress.reset();
        _overlayAddresses.clear();
        platform::UserDefaults::standard().setObject(_storedQuality, QualityKey);
    }

    static void reloadServiceLists()
    {
        MicrosoftMapServer::sharedServer()->reloadServices();
        MicrosoftOrthoServer::sharedServer()->reloadServices();
        WorldMapServicesServer::install(nullptr);
    }

    // The maps item of the route portals' panel, the panel opened from the main menu.
    MRBackgroundMapActionToolbarItem *mapsItemOfPortalPanel(const std::shared_ptr<MyDocument> &document)
    {
        if (!choose(QStringLiteral("showNearbyTracks:")))
            return nullptr;
        MRBackgroundMapActionToolbarItem *found = nullptr;
        waitUntil([&] {
            const auto &exchange = document->panelHost().routeExchangeSwitchPanelController();
            const auto panel = exchange ? exchange->downloadController() : nullptr;
            HVActionToolbar *toolbar = panel ? panel->toolbarView() : nullptr;
            for (auto *item : toolbar ? toolbar->items() : QList<HVActionToolbarItem *>()) {
                if (auto *maps = dynamic_cast<MRBackgroundMapActionToolbarItem *>(item); maps && maps->isVisible())
                    found = maps;
            }
            return found != nullptr;
        });
        return found;
    }

    // Clicks the item, as a user does, and answers its menu once it shows.
    QMenu *openMenu(MRBackgroundMapActionToolbarItem *item)
    {
        QTest::mouseClick(item, Qt::LeftButton, {}, QPoint(item->width() / 2, item->height() / 2));
        _menu = item->menu();
        if (!_menu || !waitUntil([this] { return _menu->isVisible(); }, 2000))
            return nullptr;
        return _menu;
    }

    // The map sources the menu shows, and of them the checked ones.
    static QStringList sources(QMenu *menu, bool checkedOnly)
    {
        QStringList titles;
        for (QAction *action : menu->actions())
            if (HVKitAdditions::tag(action) > 0 && action->isVisible() && (!checkedOnly || action->isChecked()))
                titles.append(action->text());
        return titles;
    }

    int requestsOfKind(LocalHttpServer::TileKind kind, qsizetype from = 0) const
    {
        int count = 0;
        const QList<LocalHttpServer::TileRequest> &requests = _server.tileRequests();
        for (qsizetype i = from; i < requests.size(); ++i)
            count += requests.at(i).kind == kind;
        return count;
    }

    LocalHttpServer _server;
    std::unique_ptr<UserDefaultScope> _osmAddress;
    std::vector<std::unique_ptr<UserDefaultScope>> _overlayAddresses;
    QString _userList;
    QVariant _storedQuality;
    QPointer<QMenu> _menu;
};

} // namespace MapSourceMenuTestsFile

using namespace MapSourceMenuTestsFile;

// The terrain maps ship without their key: the maps menu does not offer them, and checks the
// default map, OpenStreetMap, whose tiles the new map shows. Choosing the map service changes the
// map's source: its tiles come from the map server from then on.
TEST_F(MapSourceMenuTest, TheMapsMenuOffersOnlyUsableSourcesAndAChoiceChangesTheMapsSource)
{
    const auto document = newDocument();
    ASSERT_NE(document, nullptr);
    EXPECT_TRUE(waitUntil([&] { return requestsOfKind(LocalHttpServer::TileKind::ZXY) > 0; }, TileRequestWait))
        << "the default map's tiles";
    EXPECT_EQ(requestsOfKind(LocalHttpServer::TileKind::GetMap), 0);

    MRBackgroundMapActionToolbarItem *item = mapsItemOfPortalPanel(document);
    ASSERT_NE(item, nullptr);
    QMenu *menu = openMenu(item);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(sources(menu, false), (QStringList{QStringLiteral("Road Maps"), QStringLiteral("OpenStreetMap"),
                                                 QStringLiteral("Map Service"), QStringLiteral("Satellite Images")}));
    EXPECT_EQ(sources(menu, true), QStringList{QStringLiteral("OpenStreetMap")});

    if (!qEnvironmentVariableIsEmpty("MORAVEL_SHOT_DIR")) {
        EXPECT_TRUE(waitForWindowToSettle(document));
        moraveltest::saveShot(menu, QStringLiteral("maps-menu"));
        moraveltest::saveShot(document->documentWindow(), QStringLiteral("maps-menu-window"));
    }

    QAction *service = nullptr;
    for (QAction *action : menu->actions())
        if (action->text() == QStringLiteral("Map Service"))
            service = action;
    ASSERT_NE(service, nullptr);
    const qsizetype before = _server.tileRequests().size();
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(service).center());
    EXPECT_EQ(platform::UserDefaults::standard().integerForKey(QualityKey), 3);
    EXPECT_TRUE(waitUntil([&] { return requestsOfKind(LocalHttpServer::TileKind::GetMap, before) > 0; }, TileRequestWait))
        << "the map asks the map server for its tiles";

    // The menu shows the new choice when it opens again.
    menu = openMenu(item);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(sources(menu, true), QStringList{QStringLiteral("Map Service")});
}

// The View menu's maps submenu offers the same sources as the toolbar item, the map in use
// checked; Ctrl+B steps over the source that cannot show tiles.
TEST_F(MapSourceMenuTest, TheViewMenusMapsOfferTheSameSourcesAndTheStepSkipsTheOthers)
{
    const auto document = newDocument();
    ASSERT_NE(document, nullptr);
    QAction *terrain = menuItem(QStringLiteral("setBackgroundMapSource:"), 4);
    ASSERT_NE(terrain, nullptr);
    const QList<QMenu *> path = menuPath(terrain);
    ASSERT_FALSE(path.isEmpty());
    const auto shown = [&] {
        for (QMenu *menu : path) {
            menu->popup(QPoint(10, 10));
            waitUntil([menu] { return menu->isVisible(); }, 1000);
        }
        const QStringList titles = sources(path.last(), false);
        const QStringList checked = sources(path.last(), true);
        for (auto menu = path.rbegin(); menu != path.rend(); ++menu)
            (*menu)->hide();
        return std::make_pair(titles, checked);
    };
    const auto [titles, checked] = shown();
    EXPECT_EQ(titles, (QStringList{QStringLiteral("Road Maps"), QStringLiteral("OpenStreetMap"),
                                   QStringLiteral("Map Service"), QStringLiteral("Satellite Images")}));
    EXPECT_EQ(checked, QStringList{QStringLiteral("OpenStreetMap")});

    platform::UserDefaults::standard().setInteger(3, QualityKey);
    ASSERT_TRUE(choose(QStringLiteral("changeBackgroundMaps:")));
    EXPECT_EQ(platform::UserDefaults::standard().integerForKey(QualityKey), 5) << "the terrain maps are stepped over";
    EXPECT_EQ(shown().second, QStringList{QStringLiteral("OpenStreetMap")});
}
