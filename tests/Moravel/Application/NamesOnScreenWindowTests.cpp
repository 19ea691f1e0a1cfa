// Names as the user reads them: an unnamed workout in the import window's status line, and the
// program an alert says is missing. Each is a word of the user's language or the object's own
// name, never an identifier or a key of the program.

#include "WindowSuite.h"

#include "ShotSupport.h"
#include "UserDefaultScope.h"

#include "Document/MRDocumentMessages.h"
#include "ImportExport/RouteExportController.h"
#include "MRRoute.h"
#include "Workouts/MRImportItem.h"
#include "ImportExport/WorkoutCourseImportController.h"

#include "Platform/Foundation/Date.h"

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

namespace NamesOnScreenWindowTestsFile {

using namespace windowsuite;

// A ride of ten minutes with positions and no name of its own, as a PWX file.
QByteArray unnamedRidePWX(const platform::Date &start)
{
    QString pwx = QStringLiteral(R"(<?xml version="1.0" encoding="UTF-8"?>
<pwx xmlns="http://www.peaksware.com/PWX/1/0" version="1.0" creator="a bike computer">
 <workout><sportType>Bike</sportType><time>%1</time>
  <summarydata><beginning>0</beginning><duration>600</duration><dist>3300</dist></summarydata>
)").arg(start.toDateTime().toUTC().toString(Qt::ISODate));
    for (int minute = 0; minute <= 10; ++minute)
        pwx += QStringLiteral("  <sample><timeoffset>%1</timeoffset><lat>%2</lat><lon>8.5400</lon><alt>410</alt></sample>\n")
                   .arg(minute * 60)
                   .arg(47.3700 + minute * 0.0030, 0, 'f', 4);
    return (pwx + QStringLiteral(" </workout>\n</pwx>\n")).toUtf8();
}

class NamesOnScreenWindowTest : public WindowSuiteTest
{
protected:
    QTemporaryDir folder;
};

} // namespace NamesOnScreenWindowTestsFile

using namespace NamesOnScreenWindowTestsFile;

// The route made from an unnamed workout carries its identifier as its name; chosen in the
// import window, the status line calls it unnamed.
TEST_F(NamesOnScreenWindowTest, AnUnnamedWorkoutChosenForImportReadsAsNoNameInTheStatusLine)
{
    const auto document = newDocument();
    ASSERT_NE(document, nullptr);
    const QString path = QDir(folder.path()).filePath(QStringLiteral("Ride.pwx"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(unnamedRidePWX(platform::Date(platform::Date::now().timeIntervalSinceReferenceDate() - 86400)));
    file.close();

    ASSERT_TRUE(choose(QStringLiteral("importFromFile:")));
    ASSERT_TRUE(answerFileDialog(QStringLiteral("importOpenPanel"), path));
    std::shared_ptr<WorkoutCourseImportController> window;
    ASSERT_TRUE(waitUntil([&] {
        window = document->panelHost().workoutCourseImportController();
        return window && window->ibTableView && window->ibTableView->isVisible() && !window->importScheduled()
               && window->routeItems().size() == 1 && window->routeItems().first()->route();
    }, 15000));
    const auto route = window->routeItems().first()->route();
    ASSERT_EQ(route->name(), route->identifier()) << "the route of an unnamed workout";

    QTableView *table = window->ibTableView;
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualRect(table->model()->index(0, 0)).center());
    QLabel *status = document->messages().statusTextField();
    ASSERT_NE(status, nullptr);
    EXPECT_TRUE(waitUntil([&] { return status->text().startsWith(QStringLiteral("Route ")); }))
        << status->text().toStdString();
    EXPECT_FALSE(status->text().contains(route->identifier())) << status->text().toStdString();
    EXPECT_TRUE(status->text().contains(QStringLiteral("No Name"))) << status->text().toStdString();
    moraveltest::saveShot(document->documentWindow(), QStringLiteral("import-unnamed-status"));
}

// Each command that hands work to another program, without that program: the alert names the
// program, and its detail names the setting that command reads, or none where no setting names
// the program.
TEST_F(NamesOnScreenWindowTest, AMissingHelperAlertNamesTheSettingItsCommandReads)
{
    const UserDefaultScope helper(QStringLiteral("MRSelectedHelperApplicationForlaunch"),
                                  QStringLiteral("org.qlandkarte.qmapshack"));
    const UserDefaultScope searchPaths(QStringLiteral("MRHelperApplicationsSearchPaths"), QStringList());
    const UserDefaultScope loader(RouteExportController::GPSLoaderApplicationKey, QStringLiteral("moravel-no-such-loader"));
    // No program of any name on the PATH while the commands run.
    const QByteArray savedPath = qgetenv("PATH");
    qputenv("PATH", folder.path().toUtf8());
    const auto restorePath = qScopeGuard([&savedPath] { qputenv("PATH", savedPath); });

    const QString loaderSetting = QStringLiteral("RouteExportGPSLoaderApplication");
    const QString syncPane = QStringLiteral("“Program that reads GPS units” in the Sync preferences");
    struct Case
    {
        const char *command;
        QString program;
        QString named;
        QStringList notNamed;
    };
    const Case cases[] = {
        {"launchHelperApplication:", QStringLiteral("QMapShack"), syncPane, {loaderSetting}},
        {"sendGPXToGPSUnit:", QStringLiteral("moravel-no-such-loader"), loaderSetting, {syncPane}},
        {"sendKMLToGoogleEarth:", QStringLiteral("GoogleEarth"), QStringLiteral("Install the program and try again."),
         {loaderSetting, syncPane}},
    };
    const auto document = newDocument();
    ASSERT_NE(document, nullptr);
    // The route the export and Google Earth send.
    ASSERT_NE(addSelectedRoute(document, QStringLiteral("Ridge")), nullptr);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.command);
        ASSERT_TRUE(choose(QString::fromLatin1(c.command)));
        // Sending to the GPS unit first shows the routes it will send.
        if (QLatin1String(c.command) == QLatin1String("sendGPXToGPSUnit:")) {
            QPushButton *send = nullptr;
            ASSERT_TRUE(waitUntil([&] {
                const auto pane = document->panelHost().routeExportController();
                send = pane ? pane->exportButton() : nullptr;
                return send && send->isVisible() && !pane->checkedRowRoutes().isEmpty();
            }));
            send->click();
        }
        const QPointer<QDialog> alert = waitForAlertWithButton(QStringLiteral("defaultButton"));
        ASSERT_NE(alert, nullptr);
        auto *title = alert->findChild<QLabel *>(QStringLiteral("messageText"));
        auto *detail = alert->findChild<QLabel *>(QStringLiteral("informativeText"));
        ASSERT_NE(title, nullptr);
        ASSERT_NE(detail, nullptr);
        EXPECT_EQ(title->text(), QStringLiteral("The program “%1” is not installed").arg(c.program));
        EXPECT_TRUE(detail->text().contains(c.named)) << detail->text().toStdString();
        for (const QString &other : c.notNamed)
            EXPECT_FALSE(detail->text().contains(other)) << detail->text().toStdString();
        for (QLabel *label : alert->findChildren<QLabel *>())
            EXPECT_FALSE(label->text().contains(QStringLiteral("prefs"))) << label->text().toStdString();
        moraveltest::saveShot(alert->window(), QStringLiteral("helper-missing-%1").arg(QString::fromLatin1(c.command).chopped(1)));
        alert->reject();
        EXPECT_TRUE(waitUntil([&] { return !alert || !alert->isVisible(); }));
    }
}
