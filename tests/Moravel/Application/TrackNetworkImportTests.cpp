// A file imported into the track network from the File menu: an OpenStreetMap route relation
// whose ways come from the API on the local server becomes a route of the network, and the user
// hears of it.

#include "WindowSuite.h"

#include "ClosedPort.h"
#include "LocalHttpServer.h"
#include "OSMRelationAPIStub.h"
#include "ShotSupport.h"
#include "TestSupport.h"

#include "GeoSRTMService.h"
#include "HVDownloadManager3.h"
#include "OSMRelationAsRouteImporter.h"
#include "TNDocument.h"
#include "TNRoute.h"
#include "TrackNetworkModelManager.h"

#include "Platform/Foundation/UserDefaults.h"

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>

namespace windowsuite {

namespace {

// The program's alert whose message holds the text; nullptr when none shows.
QDialog *visibleAlertContaining(const QString &text)
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        auto *dialog = qobject_cast<QDialog *>(widget);
        if (!dialog || !dialog->isVisible())
            continue;
        if (auto *label = dialog->findChild<QLabel *>(QStringLiteral("messageText")); label && label->text().contains(text))
            return dialog;
        if (auto *box = qobject_cast<QMessageBox *>(dialog); box && (box->text() + box->informativeText()).contains(text))
            return dialog;
    }
    return nullptr;
}

} // namespace

class TrackNetworkImportTest : public WindowSuiteTest
{
protected:
    void SetUp() override
    {
        WindowSuiteTest::SetUp();
        ASSERT_TRUE(folder.isValid());
        osmrelationstub::serve(api);
        auto &defaults = platform::UserDefaults::standard();
        defaults.setObject(api.address(QString()), OSMRelationAsRouteImporter::BaseAddressKey);
        // No elevation tiles here: the look-ups fail and the route keeps the nodes' positions.
        defaults.setObject(api.address(QString()), GeoSRTMService::BaseAddressKey);
    }

    void TearDown() override
    {
        // The elevation look-ups after the import go through the shared download manager; they end
        // while the stub still answers, so no later test finds them pending (or retrying a dead port).
        EXPECT_TRUE(waitUntil([] { return HVDownloadManager3::mainManager()->count() == 0; }, 20000))
            << HVDownloadManager3::mainManager()->description().toStdString();
        auto &defaults = platform::UserDefaults::standard();
        defaults.removeObjectForKey(OSMRelationAsRouteImporter::BaseAddressKey);
        defaults.removeObjectForKey(GeoSRTMService::BaseAddressKey);
        WindowSuiteTest::TearDown();
    }

    QTemporaryDir folder;
    LocalHttpServer api;
};

TEST_F(TrackNetworkImportTest, AnOSMRelationImportedFromTheFileMenuBecomesARouteOfTheTrackNetwork)
{
    const auto network = running().controller->trackNetworkDocument();
    ASSERT_NE(network, nullptr);
    const auto manager = network->modelManager();
    ASSERT_NE(manager, nullptr);
    const qsizetype routesBefore = manager->allRoutes().size();

    const auto document = newDocument();
    ASSERT_NE(document, nullptr);
    const QString path = folder.filePath(QStringLiteral("Aare.xml"));
    ASSERT_TRUE(QFile::copy(moraveltest::sourcePath(QStringLiteral("tests/MRKit/TrackNetworkImporter/UnitTestData/aare-relation.xml")), path));

    ASSERT_TRUE(choose(QStringLiteral("importFromFile:")));
    ASSERT_TRUE(answerFileDialog(QStringLiteral("importOpenPanel"), path));

    QDialog *alert = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (alert = visibleAlertContaining(QStringLiteral("Aare Bike Trail"))) != nullptr; }, 30000));
    moraveltest::saveShot(alert, QStringLiteral("osm-relation-imported-into-track-network"));

    // The route is in the network, along the relation's ways as the API gave them.
    ASSERT_EQ(manager->allRoutes().size(), routesBefore + 1);
    std::shared_ptr<TNRoute> imported;
    for (const auto &route : manager->allRoutes())
        if (route->title() == QStringLiteral("Aare Bike Trail"))
            imported = route;
    ASSERT_NE(imported, nullptr);
    EXPECT_GE(imported->courseLocations().size(), 5);
    QStringList asked;
    for (const QString &request : api.requests())
        if (request.startsWith(QLatin1String("/api/0.6/")))
            asked << request;
    EXPECT_EQ(asked.size(), 2) << asked.join(QLatin1Char(' ')).toStdString();
    // The workout import pane, which other XML files open, stayed shut.
    EXPECT_EQ(document->panelHost().workoutCourseImportController(), nullptr);

    auto *ok = alert->findChild<QPushButton *>(QStringLiteral("defaultButton"));
    ASSERT_NE(ok, nullptr);
    ok->click();
    EXPECT_TRUE(waitUntil([&] { return visibleAlertContaining(QStringLiteral("Aare Bike Trail")) == nullptr; }));
    manager->deleteRoute(imported);
}

// A relation whose ways cannot be fetched: the alert names the file and why it failed, not only
// that a file could not be opened.
TEST_F(TrackNetworkImportTest, AFailedImportNamesTheFileAndTheReason)
{
    platform::UserDefaults::standard().setObject(QStringLiteral("http://127.0.0.1:%1/").arg(moraveltest::closedPort()),
                                                 OSMRelationAsRouteImporter::BaseAddressKey);
    const auto document = newDocument();
    ASSERT_NE(document, nullptr);
    // Ways that no earlier import can have put into the road-network store.
    const QString path = folder.filePath(QStringLiteral("Aare-offline.xml"));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<osm version=\"0.6\">\n"
                   " <relation id=\"9077\" version=\"1\">\n  <member type=\"way\" ref=\"770001\" role=\"\"/>\n"
                   "  <tag k=\"name\" v=\"Unreachable Trail\"/>\n  <tag k=\"route\" v=\"hiking\"/>\n </relation>\n</osm>\n");
    }

    ASSERT_TRUE(choose(QStringLiteral("importFromFile:")));
    ASSERT_TRUE(answerFileDialog(QStringLiteral("importOpenPanel"), path));
    QMessageBox *box = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        box = qobject_cast<QMessageBox *>(visibleAlertContaining(QStringLiteral("The file cannot be opened.")));
        return box != nullptr;
    }, 30000));
    moraveltest::saveShot(box, QStringLiteral("osm-relation-import-failed"));
    const QString detail = box->informativeText();
    EXPECT_TRUE(detail.contains(QStringLiteral("Aare-offline.xml"))) << detail.toStdString();
    // More than the name: the reason stands beside it.
    EXPECT_GT(QString(detail).remove(QStringLiteral("Aare-offline.xml")).trimmed().size(), 4) << detail.toStdString();
    box->button(QMessageBox::Ok)->click();
    EXPECT_TRUE(waitUntil([] { return visibleAlertContaining(QStringLiteral("The file cannot be opened.")) == nullptr; }));
}

} // namespace windowsuite
