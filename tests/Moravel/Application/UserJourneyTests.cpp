/*
 * Plays whole user journeys through the real menus, file dialogs, map clicks and keys: undo and
 * redo, save and reopen, GPX import and export, and printing. The tests share a fixture that
 * places three way points and owns a temporary folder for the files. What the program does in a
 * later turn of the event loop is awaited by polling, and the exported GPX and the PDF are judged
 * by external programs instead of the application's own code.
 */
#include "WindowSuite.h"

#include "Document/MRDocumentController.h"
#include "GeoViewPackage/MapView.h"
#include "MRModelController.h"
#include "MRWayPoint.h"

#include "Platform/AppKit/Application.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace UserJourneyTestsFile {

using namespace windowsuite;

// Three clicks on the map with the way point tool, well apart from each other.
const QPoint WayPointClicks[] = {{200, 200}, {320, 260}, {440, 180}};

// Way points near Zurich, as a GPS device writes them. (A file with tracks first asks whether
// they are an activity or a route; the panels that follow have suites of their own.)
const char *const ImportedGPX = R"(<?xml version="1.0" encoding="UTF-8"?>
<gpx version="1.1" creator="a GPS device" xmlns="http://www.topografix.com/GPX/1/1">
  <wpt lat="47.3700" lon="8.5400"><ele>410</ele><name>Start</name></wpt>
  <wpt lat="47.3800" lon="8.5500"><ele>480</ele><name>Summit</name></wpt>
</gpx>
)";

// Runs the program to its end, blocking for up to a minute, and returns what it printed. A failed
// start, a timeout or a non-zero exit code adds a test failure with the program's error output and
// returns an empty string; the calling test still goes on, so its own checks on the text will fail
// too.
QString runTool(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(60000) || process.exitCode() != 0) {
        ADD_FAILURE() << program.toStdString() << " failed: " << process.readAllStandardError().toStdString();
        return {};
    }
    return QString::fromUtf8(process.readAllStandardOutput());
}

// Each test gets its own instance and so its own folder, which is removed with it; fixed file
// names cannot clash between tests.
class UserJourneyTest : public WindowSuiteTest
{
protected:
    // The way point tool from the Route menu, then the clicks.
    void placeWayPoints(const std::shared_ptr<MyDocument> &document)
    {
        // A failed assertion here leaves only this helper, not the test that called it. Callers
        // that depend on the way points therefore check the count themselves.
        ASSERT_TRUE(choose(QStringLiteral("takeSelectedToolFrom:"), 3));
        for (const QPoint &point : WayPointClicks)
            clickMap(document, point);
    }

    QTemporaryDir folder;
};

// The count traces the undo stack: 3 placed, 2 after the menu's undo, 1 after the key's, and back
// to 3 after two redos. Each click has to be an undo step of its own for this to hold.
TEST_F(UserJourneyTest, WayPointsPlacedWithTheToolAreUndoneAndRedoneFromTheMenuAndKeys)
{
    const auto document = newDocument();
    ASSERT_NE(document, nullptr);
    // A new document has nothing to undo.
    EXPECT_FALSE(choose(QStringLiteral("undo:")));

    placeWayPoints(document);
    ASSERT_EQ(wayPointCount(document), 3);

    EXPECT_TRUE(choose(QStringLiteral("undo:")));
    EXPECT_EQ(wayPointCount(document), 2);
    // The desktop's Undo key reaches the same command.
    activate(document);
    // The key comes from the platform's own list of bindings, so the test does not fix one
    // shortcut. Its effect is awaited, while the menu command's is checked at once.
    QTest::keySequence(document->mapView(), QKeySequence::keyBindings(QKeySequence::Undo).value(0));
    EXPECT_TRUE(waitUntil([&] { return wayPointCount(document) == 1; }));

    EXPECT_TRUE(choose(QStringLiteral("redo:")));
    EXPECT_TRUE(choose(QStringLiteral("redo:")));
    EXPECT_EQ(wayPointCount(document), 3);
    // Nothing left to redo: the item is disabled.
    EXPECT_FALSE(choose(QStringLiteral("redo:")));
    EXPECT_EQ(wayPointCount(document), 3);
}

TEST_F(UserJourneyTest, ADocumentSavedAsAFileIsClosedAndOpenedAgainFromTheMenu)
{
    auto document = newDocument();
    ASSERT_NE(document, nullptr);
    placeWayPoints(document);
    ASSERT_EQ(wayPointCount(document), 3);

    const QString path = folder.filePath(QStringLiteral("Evening Loop.trail"));
    ASSERT_TRUE(choose(QStringLiteral("saveDocumentAs:")));
    ASSERT_TRUE(answerFileDialog(QStringLiteral("savePanel"), path));
    // The document counts as saved once the write has reported back, which comes after the file.
    ASSERT_TRUE(waitUntil([&] { return QFileInfo(path).size() > 0 && !document->isDocumentEdited(); }))
        << "edited: " << document->isDocumentEdited();
    EXPECT_EQ(document->fileURL(), QUrl::fromLocalFile(path));

    ASSERT_TRUE(choose(QStringLiteral("performClose:")));
    ASSERT_TRUE(waitUntil([&] { return document->isClosed(); }));
    const std::weak_ptr<MyDocument> closed = document;
    document.reset();
    // No open document may still have this URL. Otherwise the lookup after the open panel could
    // find the old document, and its three way points would prove nothing about the file.
    for (const platform::DocumentPtr &open : MRDocumentController::sharedMRDocumentController()->documents())
        EXPECT_NE(open->fileURL(), QUrl::fromLocalFile(path));

    ASSERT_TRUE(choose(QStringLiteral("openDocument:")));
    ASSERT_TRUE(answerFileDialog(QStringLiteral("openPanel"), path));
    std::shared_ptr<MyDocument> reopened;
    ASSERT_TRUE(waitUntil([&] {
        const auto found =
            MRDocumentController::sharedMRDocumentController()->documentForURL(QUrl::fromLocalFile(path));
        // The lookup gives a general document pointer; the cast yields null while nothing is
        // found, so the polling simply goes on until the reopened document's window shows.
        reopened = std::dynamic_pointer_cast<MyDocument>(found);
        return reopened && reopened->documentWindow() && reopened->documentWindow()->isVisible();
    }));
    EXPECT_EQ(wayPointCount(reopened), 3);
    EXPECT_FALSE(reopened->isDocumentEdited());
}

TEST_F(UserJourneyTest, AGPXFileComesInByImportAndItsWayPointsGoOutAsGPX)
{
    const auto document = newDocument();
    ASSERT_NE(document, nullptr);
    const QString gpx = folder.filePath(QStringLiteral("Favourites.gpx"));
    QFile file(gpx);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(ImportedGPX);
    // Closed before the import, so that all the buffered text is on disk when the program reads
    // the file.
    file.close();

    ASSERT_TRUE(choose(QStringLiteral("importFromFile:")));
    ASSERT_TRUE(answerFileDialog(QStringLiteral("importOpenPanel"), gpx));
    ASSERT_TRUE(waitUntil([&] { return wayPointCount(document) >= 2; }, 15000));
    QStringList names;
    for (const auto &wayPoint : document->modelController()->wayPoints())
        names << wayPoint->name();
    EXPECT_TRUE(names.contains(QStringLiteral("Start"))) << names.join(QLatin1Char(',')).toStdString();
    EXPECT_TRUE(names.contains(QStringLiteral("Summit"))) << names.join(QLatin1Char(',')).toStdString();

    const QString exported = folder.filePath(QStringLiteral("Way Points.gpx"));
    ASSERT_TRUE(choose(QStringLiteral("exportWayPointsAsGPX:")));
    ASSERT_TRUE(answerFileDialog(QStringLiteral("exportSavePanel"), exported));
    ASSERT_TRUE(waitUntil([&] { return QFileInfo(exported).size() > 0; }));
    // An independent GPX reader prints one line per way point, its name and its position to four
    // decimals, such as "Start 47.3700 8.5400". This needs the gpxpy module in the system's
    // Python.
    const QString read = runTool(QStringLiteral("/usr/bin/python3"),
                                 {QStringLiteral("-c"),
                                  QStringLiteral("import gpxpy,sys; g=gpxpy.parse(open(sys.argv[1])); "
                                                 "print('\\n'.join('%s %.4f %.4f' % (w.name, w.latitude, w.longitude) "
                                                 "for w in g.waypoints))"),
                                  exported});
    EXPECT_TRUE(read.contains(QStringLiteral("Start 47.3700 8.5400"))) << read.toStdString();
    EXPECT_TRUE(read.contains(QStringLiteral("Summit 47.3800 8.5500"))) << read.toStdString();
    // One line per way point means the line count must match the document's: nothing lost in the
    // export and nothing added.
    EXPECT_EQ(read.trimmed().split(QLatin1Char('\n')).size(), wayPointCount(document)) << read.toStdString();
}

TEST_F(UserJourneyTest, PrintFromTheMenuWritesTheMapToAPDF)
{
    const auto document = newDocument();
    ASSERT_NE(document, nullptr);
    placeWayPoints(document);

    ASSERT_TRUE(choose(QStringLiteral("printDocument:")));
    auto *panel = qobject_cast<QPrintDialog *>(waitForDialog(QStringLiteral("printPanel")));
    ASSERT_NE(panel, nullptr);
    // The user's choice in the panel: print into a PDF file.
    const QString pdf = folder.filePath(QStringLiteral("Map.pdf"));
    // The printer must be set up before the panel is accepted, because accepting it is what lets
    // the printing go ahead.
    panel->printer()->setOutputFormat(QPrinter::PdfFormat);
    panel->printer()->setOutputFileName(pdf);
    panel->done(QDialog::Accepted);
    ASSERT_TRUE(waitUntil([&] { return QFileInfo(pdf).size() > 0; }, 15000));
    const QString info = runTool(QStringLiteral("pdfinfo"), {pdf});
    // The line break right after the 1 matters: without it, "Pages: 12" would match as well.
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+1\\n")))) << info.toStdString();
}

} // namespace UserJourneyTestsFile
