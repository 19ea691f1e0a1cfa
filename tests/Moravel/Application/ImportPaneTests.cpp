/*
 * Imports GPX data through the File menu and the clipboard, then checks what the document holds
 * and what the user is told. A test writes its text into a temporary folder, importFile takes the
 * path through the menu and the open dialog, and the test waits for the pane or alert that
 * follows. The results are polled for rather than read at once, as the windows appear and the
 * document changes while events are handled. The language is switched inside the process, so a
 * test that changes it has to set it back.
 */
#include "WindowSuite.h"
#include "ShotSupport.h"

#include "ImportExport/RouteCourseImportController.h"
#include "ImportExport/RouteCourseImportListModel.h"
#include "GeoViewPackage/MapView.h"
#include "LocalizedDistanceFormatter.h"
#include "MRModelController.h"
#include "MRRoute.h"
#include "MRWayPoint.h"
#include "Workouts/MRImportItem.h"

#include "Platform/Foundation/Bundle.h"
#include "HVExtendedArrayController.h"

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>

namespace ImportPaneTestsFile {

using namespace windowsuite;

// Two routes planned on a web site and a track recorded without times, near Zurich.
const char *const RoutesAndTrackGPX = R"(<?xml version="1.0" encoding="UTF-8"?>
<gpx version="1.1" creator="a route planner" xmlns="http://www.topografix.com/GPX/1/1">
  <rte><name>North ridge to the Uetliberg tower</name>
    <rtept lat="47.3700" lon="8.5400"><ele>410</ele></rtept>
    <rtept lat="47.3750" lon="8.5450"><ele>450</ele></rtept>
    <rtept lat="47.3800" lon="8.5500"><ele>480</ele></rtept>
  </rte>
  <rte><name>Lake shore</name>
    <rtept lat="47.3500" lon="8.5400"><ele>406</ele></rtept>
    <rtept lat="47.3400" lon="8.5500"><ele>406</ele></rtept>
  </rte>
  <trk><name>Forest track</name><trkseg>
    <trkpt lat="47.3600" lon="8.5600"><ele>500</ele></trkpt>
    <trkpt lat="47.3620" lon="8.5650"><ele>520</ele></trkpt>
  </trkseg></trk>
</gpx>
)";

// A hut, and two points that a broken device wrote beyond the pole and the date line.
const char *const WayPointsOutsideTheRangesGPX = R"(<?xml version="1.0" encoding="UTF-8"?>
<gpx version="1.1" creator="a GPS device" xmlns="http://www.topografix.com/GPX/1/1">
  <wpt lat="47.3700" lon="8.5400"><ele>410</ele><name>Hut</name></wpt>
  <wpt lat="91" lon="8.5400"><name>Beyond the pole</name></wpt>
  <wpt lat="47.3700" lon="-181"><name>Beyond the date line</name></wpt>
</gpx>
)";

class ImportPaneTest : public WindowSuiteTest
{
protected:
    // The file is closed, and its text flushed, when the function returns, so the path can be
    // imported at once. The check is an EXPECT because GoogleTest's ASSERT macros return without a
    // value and do not compile in a function that returns one.
    QString write(const QString &name, const QByteArray &text)
    {
        const QString path = folder.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
        return path;
    }

    static void useLanguage(const QLocale &locale)
    {
        // The locale is set before the caches are emptied: strings loaded again afterwards follow
        // the new language, while cached ones would keep the old. Both changes hold for the whole
        // process.
        QLocale::setDefault(locale);
        for (platform::Bundle *bundle : platform::Bundle::allBundles())
            bundle->flushCaches();
    }

    static int visibleDialogs()
    {
        int count = 0;
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (auto *dialog = qobject_cast<QDialog *>(widget); dialog && dialog->isVisible())
                ++count;
        return count;
    }

    // Import from the File menu, the file chosen in the open dialog.
    void importFile(const QString &path)
    {
        // A failed ASSERT leaves this helper and not the test that called it; the test goes on and
        // fails at its next wait.
        ASSERT_TRUE(choose(QStringLiteral("importFromFile:")));
        ASSERT_TRUE(answerFileDialog(QStringLiteral("importOpenPanel"), path));
    }

    QTemporaryDir folder;
};

// The pane of a file's routes: each route by its name and length, merged by Import into the
// document, after which the pane is gone.
TEST_F(ImportPaneTest, AFilesRoutesAreListedByNameAndDistanceAndImportMergesThemAndClosesThePane)
{
    const auto document = newDocument();
    ASSERT_NE(document, nullptr);
    importFile(write(QStringLiteral("Weekend.gpx"), RoutesAndTrackGPX));
    // The file has tracks: the user says they are routes.
    QDialog *question = waitForAlertWithButton(QStringLiteral("alternateButton"));
    ASSERT_NE(question, nullptr);
    // This answer turns the track into a route as well: two rte elements and one trk make the
    // three rows expected below.
    question->findChild<QPushButton *>(QStringLiteral("alternateButton"))->click();

    // The QPointer becomes null when the table is deleted, which the last check of this test
    // relies on once the pane has closed.
    std::shared_ptr<RouteCourseImportController> pane;
    QPointer<QTableView> table;
    ASSERT_TRUE(waitUntil([&] {
        pane = document->panelHost().routeCourseImportController();
        table = pane ? pane->importFilePane()->findChild<QTableView *>(QStringLiteral("routeItemsTable")) : nullptr;
        return table && table->isVisible() && table->model() && table->model()->rowCount() == 3;
    }));
    QStringList listed;
    for (int row = 0; row < 3; ++row) {
        // For a row beyond the end, value gives a null pointer, so a list that is too short ends
        // in the assertion below and not in an access out of range.
        const auto item = pane->routeItemsArrayController()
                              ? std::dynamic_pointer_cast<MRImportItem>(
                                    pane->routeItemsArrayController()->arrangedObjects().value(row))
                              : nullptr;
        ASSERT_NE(item, nullptr);
        ASSERT_NE(item->route(), nullptr);
        const QString name = table->model()->index(row, RouteCourseImportListModel::TitleColumn).data().toString();
        const QString distance = table->model()->index(row, RouteCourseImportListModel::DistanceColumn).data().toString();
        EXPECT_EQ(distance, LocalizedDistanceFormatter::stringForDouble(item->route()->distance())) << name.toStdString();
        // Rules out a length of nought, for which the comparison of the texts above would hold as
        // well. The shortest, "Forest track", runs about 220 m north and 380 m east, some 440 m in
        // all.
        EXPECT_GT(item->route()->distance(), 100);
        listed.append(name);
    }
    listed.sort();
    EXPECT_EQ(listed, (QStringList{QStringLiteral("Forest track"), QStringLiteral("Lake shore"), QStringLiteral("North ridge to the Uetliberg tower")}));
    moraveltest::saveShot(table->window(), QStringLiteral("import-pane"));

    auto *import = pane->importFilePane()->findChild<QPushButton *>(QStringLiteral("importButton"));
    ASSERT_NE(import, nullptr);
    EXPECT_TRUE(import->isVisible());
    import->click();
    ASSERT_TRUE(waitUntil([&] { return document->modelController()->routes().size() == 3; }, 15000));
    QStringList names;
    for (const auto &route : document->modelController()->routes())
        names.append(route->name());
    // Both lists are sorted, so the test asks for the same names and not for the order in which
    // the document keeps them.
    names.sort();
    EXPECT_EQ(names, listed);
    // The pane has gone from the window, not only emptied.
    EXPECT_TRUE(waitUntil([&] { return !document->panelHost().routeCourseImportController() && (!table || !table->isVisible()); }))
        << "pane still installed: " << (document->panelHost().routeCourseImportController() != nullptr);
}

// Way points outside the coordinate ranges stay out, and the user is told how many.
TEST_F(ImportPaneTest, WayPointsOutsideTheRangesAreLeftOutAndCounted)
{
    const auto document = newDocument();
    ASSERT_NE(document, nullptr);
    // Of the three points, latitude 91 is above 90 and longitude -181 is below -180; these are the
    // two the alert counts, and "Hut" is the one that comes in.
    importFile(write(QStringLiteral("Device.gpx"), WayPointsOutsideTheRangesGPX));
    QDialog *alert = waitForAlertWithButton(QStringLiteral("defaultButton"));
    ASSERT_NE(alert, nullptr);
    auto *title = alert->findChild<QLabel *>(QStringLiteral("messageText"));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), QStringLiteral("2 way points were left out"));
    auto *detail = alert->findChild<QLabel *>(QStringLiteral("informativeText"));
    ASSERT_NE(detail, nullptr);
    EXPECT_TRUE(detail->text().contains(QStringLiteral("latitude −90° to 90°"))) << detail->text().toStdString();
    moraveltest::saveShot(alert->window(), QStringLiteral("refused-way-points"));
    // The accepted point is waited for while the alert is still open: it must not depend on the
    // user's answer.
    ASSERT_TRUE(waitUntil([&] { return wayPointCount(document) == 1; }));
    EXPECT_EQ(document->modelController()->wayPoints().first()->name(), QStringLiteral("Hut"));
    alert->findChild<QPushButton *>(QStringLiteral("defaultButton"))->click();
    EXPECT_TRUE(waitUntil([&] { return !alert->isVisible(); }));

    // Pasted text of the refused point alone: the user is told once why nothing came in.
    QApplication::clipboard()->setText(QStringLiteral(
        "<gpx version=\"1.1\" creator=\"a GPS device\" xmlns=\"http://www.topografix.com/GPX/1/1\">"
        "<wpt lat=\"91\" lon=\"8.5400\"><name>Beyond the pole</name></wpt></gpx>"));
    // The alert was in front until now. The document window and its map have to be active again
    // for the paste command to reach them.
    activate(document);
    document->mapView()->setFocus();
    ASSERT_TRUE(choose(QStringLiteral("paste:")));
    alert = waitForAlertWithButton(QStringLiteral("defaultButton"));
    ASSERT_NE(alert, nullptr);
    title = alert->findChild<QLabel *>(QStringLiteral("messageText"));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), QStringLiteral("A way point was left out"));
    // A second alert for the same paste would have been queued with the first: once the queues
    // have drained it would show.
    ASSERT_TRUE(drainMainQueues());
    EXPECT_EQ(visibleDialogs(), 1);
    // The one point is still "Hut" from the file; the paste has added nothing.
    EXPECT_EQ(wayPointCount(document), 1);
    alert->findChild<QPushButton *>(QStringLiteral("defaultButton"))->click();
    EXPECT_TRUE(waitUntil([&] { return !alert->isVisible(); }));

    // In German.
    useLanguage(QLocale(QLocale::German, QLocale::Germany));
    importFile(write(QStringLiteral("Gerät.gpx"), WayPointsOutsideTheRangesGPX));
    alert = waitForAlertWithButton(QStringLiteral("defaultButton"));
    // Set back as soon as the wait is over and before the first assertion, since a failure there
    // would leave the test with the process still in German. The alert has its texts by now, so
    // the German title can still be read below.
    useLanguage(QLocale::c());
    ASSERT_NE(alert, nullptr);
    title = alert->findChild<QLabel *>(QStringLiteral("messageText"));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), QStringLiteral("2 Wegpunkte wurden ausgelassen"));
    alert->findChild<QPushButton *>(QStringLiteral("defaultButton"))->click();
}

} // namespace ImportPaneTestsFile
