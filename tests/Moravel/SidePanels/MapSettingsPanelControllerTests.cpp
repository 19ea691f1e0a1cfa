/*
 * Checks the map settings pane against the real service list, the user defaults, the tile cache on
 * disk and a pipeline that records what is removed from it. Defaults are written before the panel
 * is opened, because the panel takes its selected menu item from them. A chosen item is then
 * followed through to the stored quality and source, the cache folder and the recorded removals.
 * One test instead lets the document create the pane and works it by its button. Defaults, tile
 * server and bundle name are process-wide, so the fixture resets them after each test.
 */
#include "SidePanelTestSupport.h"

#include "Converter/OpenStreetMapServer.h"
#include "Converter/WMSService.h"
#include "Document/MRApplicationSidePanelFactory.h"
#include "GeoViewPackage/ColourTilesServer.h"
#include "OutputCapture.h"
#include "SidePanels/MapSettingsPanelController.h"
#include "UserDefaultScope.h"

#include "Platform/AppKit/PopUpButton.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>

#include <gtest/gtest.h>

namespace MapSettingsPanelControllerTestsFile {

using namespace sidepaneltest;

const QString QualityKey = MapSettingsPanelController::DownloadQualityDefaultsKey;
const QString SourceKey = OpenStreetMapServer::TileSourceDefaultsKey;

// The grid tile server with one service that has a name but no identifier.
class NamelessServiceServer : public OpenStreetMapServer
{
public:
    // The dictionary holds a name alone, so the service can appear in the menu but has no
    // identifier to store when it is chosen.
    QList<std::shared_ptr<WMSService>> services() override
    {
        return {WMSService::serviceWithDictionary({{WMSService::NameKey, QStringLiteral("Nameless")}})};
    }
};

// The pane of a document with a map, over the real OpenStreetMap-family services, the map's
// tiles from a recording pipeline, and the two defaults it writes put back afterwards.
class MapSettingsPanelTest : public ::testing::Test, public DocumentFixture
{
protected:
    void SetUp() override
    {
        platform::Bundle::setMainBundleName(QStringLiteral("Moravel"));
        services = OpenStreetMapServer::sharedServer()->services();
        // The tests index this list up to 2, so fewer than three services would read past its end.
        // A fatal failure here keeps the test body from running.
        ASSERT_GE(services.size(), 3);
    }
    void TearDown() override
    {
        // A panel that a test has already closed is left alone. The delegate is cleared before the
        // close so that closing has nobody to call back during teardown.
        if (panel && !panel->isClosed()) {
            panel->setDelegate(nullptr);
            panel->close();
        }
        panel.reset();
        // Takes out the server that the nameless service test installs; otherwise the next SetUp
        // would read its services from that one.
        OpenStreetMapServer::install(nullptr);
        platform::Bundle::setMainBundleName({});
    }

    // Replaces the panel held by the fixture, so a test that opens several must close each one
    // first. The call to contentView() is made for its effect, and its result is dropped. Defaults
    // that should decide the selection have to be stored before this.
    MapSettingsPanelController &openPanel()
    {
        panel = std::make_shared<MapSettingsPanelController>(document.get());
        panel->contentView();
        return *panel;
    }
    // The titles as the menu shows them, an ampersand shown as itself.
    QStringList menuTitles() const
    {
        QStringList titles;
        for (QAction *item : panel->mapSourcesMenu()->popUpMenu()->actions()) {
            QString shown = item->text();
            // Qt reads a single ampersand in an action's text as a mnemonic and a double one as a
            // literal character. For "A && B" the check removes the pair and finds no ampersand
            // left, and the title is then listed as "A & B". The removal works on a copy because
            // remove() changes the string in place.
            EXPECT_FALSE(QString(shown).remove(QStringLiteral("&&")).contains(QLatin1Char('&'))) << "a mnemonic in " << shown.toStdString();
            titles << shown.replace(QStringLiteral("&&"), QStringLiteral("&"));
        }
        return titles;
    }
    // An index outside the menu gives a null action, not a failed assertion.
    QAction *item(int index) const { return panel->mapSourcesMenu()->popUpMenu()->actions().value(index); }
    // A tile left in the server's cache folder by the service used so far.
    static QString cacheTile()
    {
        const QString folder = OpenStreetMapServer::sharedServer()->pathToCacheDirectory();
        EXPECT_FALSE(folder.isEmpty());
        QDir().mkpath(folder + QStringLiteral("/12"));
        const QString path = folder + QStringLiteral("/12/tile.png");
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("png");
        return path;
    }

    // Members are destroyed in reverse order, so both default scopes and the tile recorder outlive
    // the panel declared after them.
    UserDefaultScope quality{QualityKey, QVariant()};
    UserDefaultScope source{SourceKey, QVariant()};
    ColourTilesServerScope tiles;
    QList<std::shared_ptr<WMSService>> services;
    std::shared_ptr<MapSettingsPanelController> panel;
};

} // namespace MapSettingsPanelControllerTestsFile

using namespace MapSettingsPanelControllerTestsFile;

TEST_F(MapSettingsPanelTest, TheMenuListsTheServicesAndShowsTheStoredChoice)
{
    // The second service is stored, not the first, so a menu that simply selects its first item
    // fails the test.
    platform::UserDefaults::standard().setObject(services.at(1)->identifier(), SourceKey);
    openPanel();
    QStringList names;
    for (const auto &service : services)
        names << service->name();
    EXPECT_EQ(menuTitles(), names);
    EXPECT_EQ(panel->mapSourcesMenu()->indexOfSelectedItem(), 1);
    EXPECT_EQ(panel->mapSourcesMenu()->text(), item(1)->text());
    // Compares the service objects themselves, not their names: the action must lead back to the
    // very service it was made for.
    EXPECT_EQ(MapSettingsPanelController::serviceOfItem(item(1)), services.at(1));
}

// Opening the panel must not count as a choice. A real choice would overwrite quality 0 with 5 and
// replace the unknown identifier, so both values are read back unchanged.
TEST_F(MapSettingsPanelTest, AStoredServiceThatIsGoneSelectsNothingAndWritesNothing)
{
    platform::UserDefaults &defaults = platform::UserDefaults::standard();
    defaults.setObject(QStringLiteral("no-such-service"), SourceKey);
    defaults.setInteger(0, QualityKey);
    openPanel();
    EXPECT_EQ(panel->mapSourcesMenu()->selectedItem(), nullptr);
    EXPECT_TRUE(panel->mapSourcesMenu()->text().isEmpty());
    EXPECT_EQ(defaults.stringForKey(SourceKey), QStringLiteral("no-such-service"));
    EXPECT_EQ(defaults.integerForKey(QualityKey), 0);
}

// Whatever the background maps were (none, another source, these services) and whether the
// service is the one already chosen: the maps come from the chosen service, its cache and the
// map's images of the former one are gone.
TEST_F(MapSettingsPanelTest, ChoosingAServiceTakesTheMapsFromItAndDropsTheCachedTiles)
{
    // Both service fields are indexes into the fixture's list, and the quality is the raw number
    // stored in the defaults.
    struct Case
    {
        long qualityBefore;
        int storedBefore;
        int chosen;
    };
    // The first case moves from service 0 to 2, the second keeps service 0 but changes the quality
    // from 3, and the third chooses what is already in force. The last case must end on service 2,
    // because the defaults file is compared with that service after the loop.
    const Case cases[] = {{0, 0, 2}, {3, 0, 0}, {5, 2, 2}};
    platform::UserDefaults &defaults = platform::UserDefaults::standard();
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "quality " << c.qualityBefore << ", chosen " << c.chosen);
        defaults.setInteger(c.qualityBefore, QualityKey);
        defaults.setObject(services.at(c.storedBefore)->identifier(), SourceKey);
        openPanel();
        const QString tile = cacheTile();
        // The recorder lives through all the cases, so its removals are emptied and its flush
        // count is noted for comparison. Both happen after the panel is opened, which leaves only
        // the effects of the choice to be measured.
        tiles.server->removals.clear();
        const int flushes = tiles.server->flushCount;

        item(c.chosen)->trigger();

        EXPECT_EQ(defaults.integerForKey(QualityKey), 5);
        EXPECT_EQ(defaults.stringForKey(SourceKey), services.at(c.chosen)->identifier());
        EXPECT_FALSE(QFile::exists(tile));
        // The path is asked for again after the choice, so this looks at the folder the server
        // names now, while the tile check used the path from before.
        EXPECT_FALSE(QDir(OpenStreetMapServer::sharedServer()->pathToCacheDirectory()).exists());
        // The map's images of every level of the best-available source are dropped.
        QList<long> levels;
        // Removals for other sources are skipped. Levels 1 to 17 inclusive make 17 entries, so
        // index 0 holds 1 and index 16 holds 17. A shorter list yields 0 from value() and fails
        // the comparison without a crash.
        for (const auto &removal : tiles.server->removals)
            if (removal.source == MRMapBestAvailableQuality)
                levels << removal.zoomLevel;
        EXPECT_EQ(levels.size(), 17);
        EXPECT_EQ(levels.value(0), 1);
        EXPECT_EQ(levels.value(16), 17);
        EXPECT_GT(tiles.server->flushCount, flushes);
        EXPECT_EQ(panel->mapSourcesMenu()->indexOfSelectedItem(), c.chosen);
        EXPECT_EQ(panel->mapSourcesMenu()->text(), item(c.chosen)->text()) << "the button shows the chosen item";
        // The next round replaces the panel pointer, and TearDown sees only the last panel, so
        // each one is closed here.
        panel->setDelegate(nullptr);
        panel->close();
    }

    // The choice reaches the defaults file, as another program reads it.
    ASSERT_TRUE(defaults.synchronize());
    QProcess python;
    // The script spells out both key names, so a change to either key's text shows up here even if
    // the C++ constants still agree among themselves. It prints the quality, a space and the
    // identifier; trimming removes the newline that print adds.
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import plistlib,sys; d=plistlib.load(open(sys.argv[1],'rb')); "
                                 "print(d['MRMapDownloadQuality'], d['MRMapOpenStreetMapTileSource'])"),
                  platform::UserDefaults::pathForDomain(defaults.domainName())});
    ASSERT_TRUE(python.waitForFinished(30000));
    EXPECT_EQ(QString::fromUtf8(python.readAllStandardOutput()).trimmed(),
              QStringLiteral("5 ") + services.at(2)->identifier());
}

TEST_F(MapSettingsPanelTest, AServiceWithoutIdentifierIsAFailedCheck)
{
    // The server is installed before the panel opens, so that the menu is built from the nameless
    // service.
    OpenStreetMapServer::install(std::make_shared<NamelessServiceServer>());
    platform::UserDefaults &defaults = platform::UserDefaults::standard();
    defaults.setInteger(0, QualityKey);
    defaults.setObject(QStringLiteral("osm"), SourceKey);
    openPanel();
    ASSERT_EQ(menuTitles(), QStringList{QStringLiteral("Nameless")});
    const QString tile = cacheTile();

    OutputCapture capture;
    // The handler is called directly, not through trigger(), because Qt does not support
    // exceptions that pass through its signal delivery.
    EXPECT_THROW(panel->takeValueFromMapSourcesMenu(item(0)), platform::InternalInconsistencyException);
    EXPECT_TRUE(capture.standardError().contains("sourceIdentifier"));
    // The background maps were switched before the service was looked at; nothing after that.
    EXPECT_EQ(defaults.integerForKey(QualityKey), 5);
    EXPECT_EQ(defaults.stringForKey(SourceKey), QStringLiteral("osm"));
    EXPECT_TRUE(QFile::exists(tile));
    // The failed choice left the tile in place, so the test deletes it itself.
    QFile::remove(tile);
}

// The lookup goes from the panel's own table to the document's table and ends with the key itself.
// The assertions on the tables come first, since an empty or doubly defined text would let the
// comparisons pass without proving the order.
TEST_F(MapSettingsPanelTest, TextsComeFromThePanelsTableThenTheDocuments)
{
    openPanel();
    const platform::Bundle &bundle = platform::Bundle::main();
    const QString own = bundle.stringsTable(MapSettingsPanelController::NibName).value(QStringLiteral("mapSourceLabel"));
    ASSERT_FALSE(own.isEmpty());
    EXPECT_EQ(panel->localizedStringForKey(QStringLiteral("mapSourceLabel")), own);
    EXPECT_EQ(panel->contentView()->findChild<QLabel *>(QStringLiteral("mapSourceLabel"))->text(), own);

    // "noName" is only in the document's table.
    ASSERT_FALSE(bundle.stringsTable(MapSettingsPanelController::NibName).contains(QStringLiteral("noName")));
    const QString document = bundle.stringsTable(QStringLiteral("MyDocument")).value(QStringLiteral("noName"));
    ASSERT_FALSE(document.isEmpty());
    EXPECT_EQ(panel->localizedStringForKey(QStringLiteral("noName")), document);
    EXPECT_EQ(panel->localizedStringForKey(QStringLiteral("inNoTable")), QStringLiteral("inNoTable"));
}

// The document makes the pane once and keeps it; its Done button pops it through the
// document's command, and the closing document closes it.
TEST_F(MapSettingsPanelTest, TheDocumentShowsThePaneAndItsButtonHidesIt)
{
    // The factory is global, so the former one is kept and put back at the end.
    const auto previous = MRSidePanelFactory::factory();
    MRSidePanelFactory::setFactory(std::make_shared<MRApplicationSidePanelFactory>());
    QWidget root;
    document->showEditorPane(&root);

    document->panelHost().showDocumentSettings(nullptr);
    const auto settings = std::dynamic_pointer_cast<MapSettingsPanelController>(document->panelHost().preferencesEditorPanelController());
    // The cast gives null both when there is no controller and when it is of another class, so
    // this covers the two cases.
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(stack->panes, (QList<QWidget *>{&root, settings->contentView()}));
    EXPECT_FALSE(settings->isClosed());

    settings->closeButton()->click();
    EXPECT_EQ(stack->panes, QList<QWidget *>{&root});
    // The button sends the same toggling command whether or not the pane is on the stack: the
    // first click removes it and the second brings it back. The controller must be the same object
    // afterwards.
    settings->closeButton()->click();
    EXPECT_EQ(stack->activePane(), settings->contentView());
    EXPECT_EQ(document->panelHost().preferencesEditorPanelController(), settings);

    document->dispose();
    // The local shared pointer keeps the controller alive after the document has let go of it, so
    // its closed state can still be asked.
    EXPECT_TRUE(settings->isClosed());
    EXPECT_EQ(document->panelHost().preferencesEditorPanelController(), nullptr);
    MRSidePanelFactory::setFactory(previous);
}

TEST_F(MapSettingsPanelTest, EndingAnEditIsLoggedAndAllowed)
{
    openPanel();
    QLineEdit field;
    // The object name is set because the expected log text contains it after the class name.
    field.setObjectName(QStringLiteral("offsetField"));
    OutputCapture capture;
    EXPECT_TRUE(panel->controlTextShouldEndEditing(&field, nullptr));
    EXPECT_TRUE(capture.standardError().contains("textDidEndEditing: <QLineEdit: offsetField>"))
        << capture.standardError().constData();
}

TEST_F(MapSettingsPanelTest, TablesGetTheSmallSystemFont)
{
    openPanel();
    QStandardItemModel model(2, 2);
    model.setHorizontalHeaderLabels({QStringLiteral("Name"), QStringLiteral("A much longer column title")});
    QTableView table;
    table.setModel(&model);
    // Stretching is switched off first, so the final check can pass only if the setup call
    // switches it on.
    table.horizontalHeader()->setStretchLastSection(false);
    panel->setupTableViewAttributes(&table);
    EXPECT_DOUBLE_EQ(table.font().pointSizeF(), 11.0);
    EXPECT_DOUBLE_EQ(table.horizontalHeader()->font().pointSizeF(), 11.0);
    EXPECT_TRUE(table.horizontalHeader()->stretchLastSection());
}
