/*
 * Runs the document's exchange commands for helper programs, devices, the phone, the store page
 * and Google Earth, and checks what they start, open or report. SetUp() installs doubles as the
 * application's shared objects, then makes the document. A command reaches the doubles through the
 * document, and the test reads back the recorded calls, panes, imports and errors. User defaults,
 * set for the length of a scope, choose the helper or page a command uses. TearDown() disposes the
 * document first and takes the doubles out afterwards, since they would otherwise stay for the
 * next test.
 */
#include "Document/MyDocument.h"
#include "Document/MRDocumentMap.h"
#include "DocumentMessagesDouble.h"

#include "SidePanelDoubles.h"

#include "ImportExport/MRHelperApplicationsManager.h"
#include "Services/MRWebSiteShowing.h"
#include "Document/PreferenceController.h"
#include "GeoLocationTrack.h"
#include "GeoViewPackage/UrlOpeningRecorder.h"
#include "HVUsageStatistic.h"
#include "FakeProgramScope.h"
#include "ManualClockScope.h"
#include "ModelTestSupport.h"
#include "MRDocumentTypes.h"
#include "MRModelController.h"
#include "MRRoute.h"
#include "MRTrackController.h"
#include "MRWorkout.h"
#include "SportKitWorkoutImporter.h"
#include "SuuntoMovesImporter.h"
#include "TNRouteToGoogleEarthExporter.h"
#include "TestSupport.h"
#include "UserDefaultScope.h"
#include "VisibleDialog.h"

#include "Platform/AppKit/Application.h"
#include "Platform/Foundation/Bundle.h"

#include <QDesktopServices>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

namespace MyDocumentDevicesTestsFile {

using namespace sidepaneldoubles;
using moraveltest::runMainLoopUntil;

// A document that records what it would show or import, so the tests need no real alert or file
// import to see the outcome of a command.
class DeviceDocument : public MyDocument
{
public:
    // init() runs on a complete object that a shared pointer already owns, so virtual calls made
    // from it reach the overrides below.
    static std::shared_ptr<DeviceDocument> make()
    {
        auto document = std::make_shared<DeviceDocument>();
        document->init();
        return document;
    }

    // What the user would be told is recorded instead of shown.
    std::unique_ptr<MRDocumentMessages> makeMessages() override
    {
        auto recording = std::make_unique<DocumentMessagesDouble>(*this);
        recording->onAssistanceMessage = [this](const QString &key) { assistance << key; };
        return recording;
    }
    // The error is kept for the test and no alert comes up, so nothing has to be dismissed.
    bool presentError(const platform::Error &error) override
    {
        errors << error;
        return false;
    }
    QStringList assistance;
    QList<platform::Error> errors;
    // One entry for each import, made of the path and the document type in this order.
    QList<QStringList> imports;

protected:
    // The network part, recording into the document the files it is asked to import.
    class RecordingModel : public MRRouteDocumentModel
    {
    public:
        // The document is passed on to the base and kept a second time under its own type, because
        // the list of imports exists in this class alone.
        explicit RecordingModel(DeviceDocument &document)
            : MRRouteDocumentModel(document)
            , _recorder(document)
        {
        }

        // Reports success without opening the file, so a test can check the path and type on their
        // own, and the file's content need not be a full track.
        bool performImportFile(const QString &path, const QString &typeName, platform::Error *) override
        {
            _recorder.imports << QStringList{path, typeName};
            return true;
        }

    private:
        // A plain reference is enough: the document makes this model and is handed its ownership.
        DeviceDocument &_recorder;
    };

    std::unique_ptr<MRRouteDocumentModel> makeModel() override { return std::make_unique<RecordingModel>(*this); }
};

// Stands in as the application's delegate and collects the addresses it is asked to show. It
// reports the internet as available, so the tests do not depend on the machine's network.
class WebDelegate : public platform::Object, public MRWebSiteShowing
{
public:
    bool isInternetAvailable(bool) override { return true; }
    void showWebSiteWithURL(const QString &address) override { shown.append(address); }
    QStringList shown;
};

// Keeps the name and the number of locations of each route sent. A missing track counts as -1,
// which tells it apart from an empty one with 0.
class GoogleEarthDouble : public TNRouteToGoogleEarthExporter
{
public:
    bool isGoogleEarthInstalled() const override { return installed; }
    bool sendRouteToGoogleEarthWithName(const QString &name, const std::shared_ptr<GeoLocationTrack> &track,
                                        platform::Error *) override
    {
        sent.append({name, track ? int(track->count()) : -1});
        return true;
    }
    // Switched off by a test to act as a computer without the program.
    bool installed = true;
    QList<QPair<QString, int>> sent;
};

// A device whose presence and content are set separately. workouts() returns a list even when it
// is empty, so "no workouts" differs from a reading that gave no result.
class IPodDouble : public SportKitWorkoutImporter
{
public:
    bool isDeviceAvailable() override { return available; }
    std::optional<QList<std::shared_ptr<MRWorkout>>> workouts() override { return held; }
    bool available = true;
    QList<std::shared_ptr<MRWorkout>> held;
};

// Counts how often the upload settings are configured, the one thing that sets the two Suunto
// commands apart.
class SuuntoDouble : public SuuntoMovesImporter
{
public:
    void configureImporterUploadSettings() override { ++configured; }
    int configured = 0;
};

// A straight line at 8.5 with steps of 0.001 and a height of 400: pointsNorth(3) lies at 47.300,
// 47.301 and 47.302. The check of the written KML relies on these values.
MRTrack::TrackPoints pointsNorth(int count)
{
    MRTrack::TrackPoints points;
    for (int i = 0; i < count; ++i)
        points.append(MRTrackPoint::trackPointWithGeoPosition(modeltest::geoPoint(8.5, 47.30 + 0.001 * i, 400)));
    return points;
}

// Makes one entry of the helper list. An empty program or argument list leaves its key out
// altogether, so the entry looks like one that never named it.
QVariantMap helper(const QString &identifier, const QString &type, const QString &program = {},
                   const QStringList &arguments = {}, const QStringList &importArguments = {})
{
    QVariantMap entry{{MRHelperApplicationsManager::IdentifierKey, identifier},
                      {MRHelperApplicationsManager::ImportTypeKey, type}};
    if (!program.isEmpty())
        entry.insert(MRHelperApplicationsManager::ProgramKey, program);
    if (!arguments.isEmpty())
        entry.insert(MRHelperApplicationsManager::ArgumentsKey, arguments);
    if (!importArguments.isEmpty())
        entry.insert(MRHelperApplicationsManager::ImportArgumentsKey, importArguments);
    return entry;
}

// Each import type has a user default of its own for the chosen helper; the key ends in the type's
// name as the helper list spells it.
const QString LaunchDefault = QStringLiteral("MRSelectedHelperApplicationForlaunch");
const QString BonjourDefault = QStringLiteral("MRSelectedHelperApplicationForbonjour");

// A document on a window with the test's panels, helper list, device importers and Google Earth;
// alerts come up on the test clock.
class MyDocumentDevicesTest : public ::testing::Test
{
public:
    void SetUp() override
    {
        // The bundle name holds for the whole process, so the old one is kept for TearDown() to
        // put back.
        previousMainBundle = platform::Bundle::main().name();
        platform::Bundle::setMainBundleName(QStringLiteral("Moravel"));
        // The panel factory and the other shared doubles are in place before the document is made,
        // so that it finds no real one even while it starts up.
        MRSidePanelFactory::setFactory(factory);
        platform::Application::setDelegate(web);
        // The list covers the cases the tests need: a helper with awkward characters in its
        // arguments, one with a placeholder for a file, one whose program does not exist, and two
        // phone applications without a program.
        MRHelperApplicationsManager::setSharedManager(std::make_shared<MRHelperApplicationsManager>(QList<QVariantMap>{
            helper(QStringLiteral("test.loader"), QStringLiteral("launch"), QStringLiteral("moravel-test-loader"),
                   {QStringLiteral("He said \"hi\"; touch pwned"), QStringLiteral("$(touch pwned) `id` 'x'")}),
            helper(QStringLiteral("test.reader"), QStringLiteral("launch"), QStringLiteral("moravel-test-reader"), {},
                   {QStringLiteral("-o"), QStringLiteral("gpx"), QStringLiteral("-F"), QStringLiteral("%@")}),
            helper(QStringLiteral("test.missing"), QStringLiteral("launch"), QStringLiteral("moravel-no-such-program")),
            helper(QStringLiteral("com.moravix.lorvat"), QStringLiteral("bonjour")),
            helper(QStringLiteral("com.halvern.TrailsApp"), QStringLiteral("bonjour")),
        }));
        TNRouteToGoogleEarthExporter::setSharedTNRouteToGoogleEarthExporter(earth);
        // Asked anew for each import, so changes a test makes to the iPod double between two
        // commands take effect.
        SportKitWorkoutImporter::setFactory([this] { return iPod; });
        SuuntoMovesImporter::setSharedImporter(suunto);
        window.resize(400, 300);
        document = DeviceDocument::make();
        document->setDocumentWindow(&window);
        document->panelHost().setPaneController(std::make_shared<PaneStackDouble>());
        // The preference controller is shared and would still show the pane a former test opened.
        // Cleared to a null string, it lets a test see that a command opened no preferences.
        PreferenceController::sharedInstance()->setPreferencePane(QString());
    }

    void TearDown() override
    {
        // The document goes while the doubles are still in place, so nothing it does on the way
        // out reaches a real device or program.
        document->dispose();
        document.reset();
        SuuntoMovesImporter::setSharedImporter(nullptr);
        // The factory refers to this fixture and must not stay behind when the fixture is
        // destroyed.
        SportKitWorkoutImporter::setFactory({});
        TNRouteToGoogleEarthExporter::setSharedTNRouteToGoogleEarthExporter(nullptr);
        MRHelperApplicationsManager::setSharedManager(nullptr);
        platform::Application::setDelegate(nullptr);
        MRSidePanelFactory::setFactory(nullptr);
        platform::Bundle::setMainBundleName(previousMainBundle);
    }

    QDialog *waitForDialog(const QString &text)
    {
        QDialog *shown = nullptr;
        // The alert waits on the manual clock, so each turn moves it 0.2 seconds before looking. A
        // dialog that does not come in time gives nullptr.
        runMainLoopUntil([&] {
            clock.advanceSeconds(0.2);
            return (shown = moraveltest::visibleDialogShowing(text)) != nullptr;
        });
        return shown;
    }

    void press(QDialog *dialog, const char *button, const QString &text)
    {
        auto *pushButton = dialog->findChild<QPushButton *>(QString::fromLatin1(button));
        ASSERT_NE(pushButton, nullptr) << button;
        pushButton->click();
        // Waits until the dialog has gone, so that a later wait for the same text cannot find the
        // old one. This matters where one alert is raised several times in a row.
        ASSERT_TRUE(runMainLoopUntil([&] { return moraveltest::visibleDialogShowing(text) == nullptr; }));
    }

    QString preferencePane() const { return PreferenceController::sharedInstance()->preferencePane(); }

    // Declared first, so the test clock is in place before the other members are made and outlives
    // them.
    ManualClockScope clock;
    QString previousMainBundle;
    QWidget window;
    // The tests reach the panes through this factory's weak pointers: nullptr means that no pane
    // was made or that it no longer exists.
    std::shared_ptr<PanelFactoryDouble> factory = std::make_shared<PanelFactoryDouble>();
    std::shared_ptr<WebDelegate> web = std::make_shared<WebDelegate>();
    std::shared_ptr<GoogleEarthDouble> earth = std::make_shared<GoogleEarthDouble>();
    std::shared_ptr<IPodDouble> iPod = std::make_shared<IPodDouble>();
    std::shared_ptr<SuuntoDouble> suunto = std::make_shared<SuuntoDouble>();
    std::shared_ptr<DeviceDocument> document;
};

// ---- Helper programs ----

TEST_F(MyDocumentDevicesTest, TheBundledListNamesTheHelpersOfBothImportTypes)
{
    platform::Error error;
    // Reads the list that ships with the program and not the one SetUp() installed.
    const auto helpers = MRHelperApplicationsManager::helperApplicationsFromResource(&error);
    ASSERT_FALSE(error) << error.localizedDescription().toStdString();
    QStringList identifiers;
    // Each entry becomes "type identifier", so that one search checks that a helper is listed
    // under the right type.
    for (const auto &entry : helpers)
        identifiers << entry.value(MRHelperApplicationsManager::ImportTypeKey).toString() + QLatin1Char(' ')
                           + entry.value(MRHelperApplicationsManager::IdentifierKey).toString();
    EXPECT_TRUE(identifiers.contains(QStringLiteral("bonjour com.moravix.lorvat"))) << identifiers.join(", ").toStdString();
    EXPECT_TRUE(identifiers.contains(QStringLiteral("launch org.gpsbabel.gpsbabel")));
}

// The two arguments hold quotes, a semicolon, a command substitution and backticks. They must
// arrive as two unchanged strings, which holds only if no shell reads them on the way.
TEST_F(MyDocumentDevicesTest, TheLaunchedHelperGetsEachArgumentWhole)
{
    const FakeProgramScope program(QStringLiteral("moravel-test-loader"));
    const UserDefaultScope selected(LaunchDefault, QStringLiteral("test.loader"));
    document->exchange().launchHelperApplication(nullptr);
    // The helper runs as a process of its own, so its arguments can be read only after it has run.
    ASSERT_TRUE(runMainLoopUntil([&] { return program.ran(); }));
    EXPECT_EQ(program.arguments(),
              (QStringList{QStringLiteral("He said \"hi\"; touch pwned"), QStringLiteral("$(touch pwned) `id` 'x'")}));
    // A shell would have carried out the touch command and left this file behind.
    EXPECT_FALSE(QFile::exists(QStringLiteral("pwned")));
}

TEST_F(MyDocumentDevicesTest, AMissingHelperProgramIsReportedWithItsDownloadPage)
{
    const UserDefaultScope selected(LaunchDefault, QStringLiteral("test.missing"));
    // Both answers to the same alert: cancelling opens nothing, while the default button opens the
    // download page.
    const struct
    {
        const char *button;
        bool opensPage;
    } cases[] = {{"cancelButton", false}, {"defaultButton", true}};
    for (const auto &c : cases) {
        // Cleared in each round, so that the addresses seen belong to this answer.
        web->shown.clear();
        document->exchange().launchHelperApplication(nullptr);
        // The chosen helper has no name of its own: the alert names its program.
        QDialog *sheet = waitForDialog(QStringLiteral("The program “moravel-no-such-program” is not installed"));
        ASSERT_NE(sheet, nullptr) << c.button;
        press(sheet, c.button, QStringLiteral("The program “moravel-no-such-program” is not installed"));
        if (c.opensPage)
            EXPECT_EQ(web->shown, QStringList{QStringLiteral("https://www.gpsbabel.org/download.html")});
        else
            EXPECT_TRUE(web->shown.isEmpty()) << c.button;
    }
}

TEST_F(MyDocumentDevicesTest, TheGPSUnitIsReadByTheSelectedHelperAndImported)
{
    // Without a helper whose program is there, the user is sent to the sync preferences.
    for (const QString &identifier : {QString(), QStringLiteral("test.missing"), QStringLiteral("unknown")}) {
        // The three rounds stand for no choice, a helper whose program is absent and an identifier
        // that is not in the list. The scope ends with the round and gives the default back.
        const UserDefaultScope selected(LaunchDefault, identifier);
        // Reset in each round, as the pane opened by the round before would otherwise satisfy the
        // check.
        PreferenceController::sharedInstance()->setPreferencePane(QString());
        document->exchange().importWorkoutsFromGPSUnit(nullptr);
        EXPECT_EQ(preferencePane(), QStringLiteral("prefsSync")) << identifier.toStdString();
    }

    // The script keeps its last argument and writes a tiny GPX text to the file it names, as a
    // real reader would. With the arguments -o gpx -F and a path, the path is that last one.
    const FakeProgramScope program(QStringLiteral("moravel-test-reader"),
                                   "for a; do last=$a; done\nprintf '<gpx version=\"1.1\"/>' > \"$last\"");
    const UserDefaultScope selected(LaunchDefault, QStringLiteral("test.reader"));
    PreferenceController::sharedInstance()->setPreferencePane(QString());
    document->exchange().importWorkoutsFromGPSUnit(nullptr);
    // The import starts after the program has done its work, so the test waits for the recorded
    // import and not just for the program to run.
    ASSERT_TRUE(runMainLoopUntil([&] { return !document->imports.isEmpty(); }));
    // A helper that can run must not send the user to the preferences.
    EXPECT_TRUE(preferencePane().isNull());
    const QStringList arguments = program.arguments();
    ASSERT_EQ(arguments.size(), 4);
    EXPECT_EQ(arguments.mid(0, 3), (QStringList{QStringLiteral("-o"), QStringLiteral("gpx"), QStringLiteral("-F")}));
    // The path given to the program in place of the placeholder is the one that is imported, with
    // the GPX document type.
    EXPECT_EQ(document->imports.first(), (QStringList{arguments.at(3), MRGPXDocumentType}));
    QFile written(arguments.at(3));
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), QByteArray("<gpx version=\"1.1\"/>"));
    // The file is still there after the import, so the test removes it itself.
    written.remove();
    EXPECT_TRUE(document->errors.isEmpty());
}

TEST_F(MyDocumentDevicesTest, ThePhoneImportFollowsTheChosenPhoneApplication)
{
    {
        // The maker's own application syncs through the synchroniser, which does nothing.
        const UserDefaultScope selected(BonjourDefault, QStringLiteral("com.moravix.lorvat"));
        // This choice opens neither a pane nor the preferences, and the synchronise command stays
        // disabled.
        document->exchange().importWorkoutsFromiPhone(nullptr);
        EXPECT_EQ(factory->bonjour.lock(), nullptr);
        EXPECT_EQ(document->panelHost().workoutCourseImportController(), nullptr);
        EXPECT_TRUE(preferencePane().isNull());
        EXPECT_FALSE(document->exchange().validateSynchronizeEnabled());
    }
    {
        const UserDefaultScope selected(BonjourDefault, QString());
        document->exchange().importWorkoutsFromiPhone(nullptr);
        // Without a chosen application the user is sent to the preferences instead of getting an
        // empty pane.
        EXPECT_EQ(preferencePane(), QStringLiteral("prefsSync"));
        EXPECT_EQ(factory->bonjour.lock(), nullptr);
    }
    {
        const UserDefaultScope selected(BonjourDefault, QStringLiteral("com.halvern.TrailsApp"));
        document->exchange().importWorkoutsFromiPhone(nullptr);
        const auto pane = factory->bonjour.lock();
        ASSERT_NE(pane, nullptr);
        // The pane is told which application it serves, and the panel host holds it in the same
        // place as the course import pane of the Garmin Connect test.
        EXPECT_TRUE(pane->forTrailsApp);
        EXPECT_EQ(document->panelHost().workoutCourseImportController(), pane);
    }
}

// ---- Device folders, stores and the iPod ----

TEST_F(MyDocumentDevicesTest, EachDeviceCommandOpensTheWorkoutPaneOnItsSource)
{
    // Pointers to the commands let four of them run through the same checks. The two Suunto
    // commands open the same source, but the first alone configures the upload settings.
    const struct
    {
        void (MRDocumentExchange::*command)(QObject *);
        qint32 source;
        int suuntoConfigured;
    } cases[] = {
        {&MRDocumentExchange::importWorkoutsFromGarminDevice, WorkoutImportController::GarminDeviceFoldersImportSource, 0},
        {&MRDocumentExchange::importWorkoutsFromSuuntoDevice, WorkoutImportController::SuuntoDeviceFoldersImportSource, 1},
        {&MRDocumentExchange::importWorkoutsFromSuunto2Device, WorkoutImportController::SuuntoDeviceFoldersImportSource, 0},
        {&MRDocumentExchange::importWorkoutsFromPaceLedger, WorkoutImportController::WorkoutLogStoreImportSource, 0},
    };
    for (const auto &c : cases) {
        // Counted anew for each command, since the double lives for the whole test.
        suunto->configured = 0;
        (document->exchange().*c.command)(nullptr);
        const auto pane = factory->workoutImport.lock();
        ASSERT_NE(pane, nullptr) << c.source;
        EXPECT_EQ(pane->importSource, c.source);
        EXPECT_FALSE(pane->isClosed());
        EXPECT_EQ(document->panelHost().workoutImportController(), pane);
        EXPECT_EQ(suunto->configured, c.suuntoConfigured);

        // A second device import while the pane is open does nothing.
        const QStringList logBefore = factory->log;
        (document->exchange().*c.command)(nullptr);
        document->exchange().importWorkoutsFromGarminConnect(nullptr);
        document->exchange().importWorkoutsFromiPod(nullptr);
        EXPECT_EQ(factory->workoutImport.lock(), pane);
        EXPECT_EQ(factory->log, logBefore);
        EXPECT_EQ(document->panelHost().workoutCourseImportController(), nullptr);

        // Closing frees the place in the panel host. The next command would find it taken and do
        // nothing, so the test stops here if it is not free.
        pane->close();
        ASSERT_EQ(document->panelHost().workoutImportController(), nullptr);
    }
}

TEST_F(MyDocumentDevicesTest, ARefusingPanelKeepsTheDevicePanesClosed)
{
    // The exchange panel is set to refuse before it is opened. It then holds its place, and the
    // commands below must leave it there and open nothing of their own.
    factory->refusing << QStringLiteral("exchange");
    document->panelHost().showCourseImportExportPane(nullptr);
    const auto blocking = factory->exchange.lock();
    ASSERT_NE(blocking, nullptr);
    ASSERT_EQ(document->panelHost().routeExchangeSwitchPanelController(), blocking);

    document->exchange().importWorkoutsFromGarminDevice(nullptr);
    document->exchange().importWorkoutsFromGarminConnect(nullptr);
    EXPECT_EQ(document->panelHost().workoutImportController(), nullptr);
    EXPECT_EQ(document->panelHost().workoutCourseImportController(), nullptr);
    EXPECT_EQ(document->panelHost().routeExchangeSwitchPanelController(), blocking);
}

TEST_F(MyDocumentDevicesTest, GarminConnectOpensTheCourseImportPane)
{
    // This command needs no device and no helper choice; it leads straight to the pane.
    document->exchange().importWorkoutsFromGarminConnect(nullptr);
    const auto pane = factory->workoutCourseImport.lock();
    ASSERT_NE(pane, nullptr);
    EXPECT_FALSE(pane->isClosed());
    EXPECT_EQ(document->panelHost().workoutCourseImportController(), pane);
}

TEST_F(MyDocumentDevicesTest, TheIPodsWorkoutsGoToTheWorkoutPane)
{
    iPod->available = false;
    // The double holds a workout although the device is absent, so the missing pane must come from
    // the availability check and not from an empty list.
    iPod->held = {std::make_shared<MRWorkout>()};
    document->exchange().importWorkoutsFromiPod(nullptr);
    EXPECT_EQ(factory->workoutImport.lock(), nullptr);

    iPod->available = true;
    // Now the device is there but empty: the user is told so, and no empty pane opens.
    iPod->held.clear();
    document->exchange().importWorkoutsFromiPod(nullptr);
    QDialog *alert = waitForDialog(QStringLiteral("No workouts on the iPod"));
    ASSERT_NE(alert, nullptr);
    press(alert, "defaultButton", QStringLiteral("No workouts on the iPod"));
    EXPECT_EQ(factory->workoutImport.lock(), nullptr);

    iPod->held = {std::make_shared<MRWorkout>(), std::make_shared<MRWorkout>()};
    document->exchange().importWorkoutsFromiPod(nullptr);
    const auto pane = factory->workoutImport.lock();
    ASSERT_NE(pane, nullptr);
    // The pane is opened once and gets the whole list, here two workouts, in one call.
    EXPECT_EQ(pane->openedWorkouts, QList<QList<std::shared_ptr<MRWorkout>>>{iPod->held});
    EXPECT_EQ(document->panelHost().workoutImportController(), pane);
}

// ---- Google Earth ----

TEST_F(MyDocumentDevicesTest, GoogleEarthNeedsTheProgramAndTwoLocations)
{
    // The statistic is shared by the application, so its setting is noted here and put back at the
    // end; counting is switched on because the test reads the counter.
    const auto statistic = HVUsageStatistic::sharedInstance();
    const bool wasEnabled = statistic->isEnabled();
    statistic->setEnabled(true);
    const quint64 countedBefore = statistic->countForCategory(QStringLiteral("OG"));

    earth->installed = false;
    // The route is a good one with three locations, so nothing but the absent program can keep it
    // from being sent.
    document->exchange().sendRouteToGoogleEarth(MRRoute::routeWithTrackPoints(pointsNorth(3)));
    QDialog *sheet = waitForDialog(QStringLiteral("The program “GoogleEarth” is not installed"));
    ASSERT_NE(sheet, nullptr);
    press(sheet, "cancelButton", QStringLiteral("The program “GoogleEarth” is not installed"));
    EXPECT_TRUE(earth->sent.isEmpty());

    // A route needs a line of two locations: one without any gives the generic failure.
    earth->installed = true;
    document->exchange().sendRouteToGoogleEarth(std::make_shared<MRRoute>());
    EXPECT_TRUE(earth->sent.isEmpty());
    ASSERT_EQ(document->errors.size(), 1);
    EXPECT_EQ(document->errors.first().localizedDescription(), QStringLiteral("The operation failed"));
    // A failed attempt must not count as a use.
    EXPECT_EQ(statistic->countForCategory(QStringLiteral("OG")), countedBefore);

    // A null route is passed over quietly: it is not sent, and the number of errors stays at one.
    document->exchange().sendRouteToGoogleEarth(nullptr);
    const auto named = MRRoute::routeWithTrackPoints(pointsNorth(3));
    named->setName(QStringLiteral("Uetliberg"));
    document->exchange().sendRouteToGoogleEarth(named);
    document->exchange().sendRouteToGoogleEarth(MRRoute::routeWithTrackPoints(pointsNorth(2)));
    // A route without a name goes out as "untitled", and a line of two locations is just long
    // enough.
    EXPECT_EQ(earth->sent, (QList<QPair<QString, int>>{{QStringLiteral("Uetliberg"), 3}, {QStringLiteral("untitled"), 2}}));
    EXPECT_EQ(document->errors.size(), 1);
    EXPECT_EQ(statistic->countForCategory(QStringLiteral("OG")), 1u);
    statistic->setEnabled(wasEnabled);
}

TEST_F(MyDocumentDevicesTest, GoogleEarthOpensTheRoutesKMLFileAsOneArgument)
{
    // Setting no exporter brings the real one back in place of the double, so this test covers the
    // file it writes and the program it starts.
    TNRouteToGoogleEarthExporter::setSharedTNRouteToGoogleEarthExporter(nullptr);
    const FakeProgramScope program(QStringLiteral("google-earth-pro"));
    ASSERT_TRUE(TNRouteToGoogleEarthExporter::sharedTNRouteToGoogleEarthExporter()->isGoogleEarthInstalled());
    const auto route = MRRoute::routeWithTrackPoints(pointsNorth(3));
    // The name holds characters with a meaning in a path, on a command line and in XML, so one
    // route tests all three uses.
    const QString name = QStringLiteral("Tour \"A\"; rm -rf ~/x & <b>/../");
    route->setName(name);
    document->exchange().sendRouteToGoogleEarth(route);
    ASSERT_TRUE(runMainLoopUntil([&] { return program.ran(); }));
    EXPECT_TRUE(document->errors.isEmpty());
    const QStringList arguments = program.arguments();
    // The path holds spaces and quotes and must still reach the program as one argument.
    ASSERT_EQ(arguments.size(), 1);
    // The name's slashes cannot lead the file out of its folder.
    EXPECT_EQ(QFileInfo(arguments.first()).fileName(), QStringLiteral("Tour \"A\"; rm -rf ~_x & <b>_..kml"));
    EXPECT_EQ(arguments.first(), TNRouteToGoogleEarthExporter::documentPathForFileName(name));
    QFile kml(arguments.first());
    ASSERT_TRUE(kml.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(kml.readAll());
    // Inside the file the name keeps its slashes and quotes, while the ampersand and the angle
    // brackets are escaped.
    EXPECT_TRUE(text.contains(QStringLiteral("<name>Tour \"A\"; rm -rf ~/x &amp; &lt;b&gt;/../</name>"))) << text.toStdString();
    // The second of the three points, written as longitude, latitude and height with six decimals.
    EXPECT_TRUE(text.contains(QStringLiteral("8.500000,47.301000,400.000000"))) << text.toStdString();
    // Each location ends in the same height, so the count gives the number of locations in the
    // file.
    EXPECT_EQ(text.count(QStringLiteral(",400.000000")), 3);
    kml.remove();
}

TEST_F(MyDocumentDevicesTest, TheCourseAndTheSelectedRouteGoToGoogleEarth)
{
    // With no route and no track in the document, both commands do nothing.
    document->exchange().sendKMLToGoogleEarth(nullptr);
    document->exchange().sendCourseToGoogleEarth(nullptr);
    EXPECT_TRUE(earth->sent.isEmpty());

    const auto route = MRRoute::routeWithTrackPoints(pointsNorth(4));
    route->setName(QStringLiteral("Preview"));
    // The preview route on the map is what the first command sends.
    document->map().setPreviewRoute(route);
    document->exchange().sendKMLToGoogleEarth(nullptr);
    EXPECT_EQ(earth->sent, (QList<QPair<QString, int>>{{QStringLiteral("Preview"), 4}}));
    document->map().setPreviewRoute(nullptr);

    // The course is the track the document shows.
    earth->sent.clear();
    const auto course = MRTrack::trackWithTrackPoints(pointsNorth(5));
    const auto points = course->trackPoints();
    // The track's points are put into the highlight controller, from which the course is taken;
    // five points must arrive as five locations.
    document->hiliteTrackController()->setContent(platform::ObjectList(points.begin(), points.end()));
    ASSERT_NE(document->hiliteTrackController()->contentTrack(), nullptr);
    document->exchange().sendCourseToGoogleEarth(nullptr);
    ASSERT_EQ(earth->sent.size(), 1);
    EXPECT_EQ(earth->sent.first().second, 5);
}

// ---- Store page and synchronisation ----

TEST_F(MyDocumentDevicesTest, TheStorePageIsAWebPageSetting)
{
    // Takes the place of the desktop for both schemes, so that an address which is opened by
    // mistake is recorded and no browser or file viewer starts.
    UrlOpeningRecorder recorder;
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &recorder, "openUrl");
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &recorder, "openUrl");
    const QString cannotShow = QStringLiteral("The store page cannot be shown");
    // The shipped page is a placeholder: nothing is opened until one is set, and the user is
    // told so.
    document->exchange().openAppStoreLink(nullptr);
    QDialog *alert = waitForDialog(cannotShow);
    ASSERT_NE(alert, nullptr);
    press(alert, "defaultButton", cannotShow);
    {
        // A page setting with a file address is refused just like a missing one: the user gets the
        // same message and nothing is opened.
        const UserDefaultScope page(MRDocumentExchange::AppStorePageDefault, QStringLiteral("file:///etc/passwd"));
        document->exchange().openAppStoreLink(nullptr);
        alert = waitForDialog(cannotShow);
        ASSERT_NE(alert, nullptr);
        press(alert, "defaultButton", cannotShow);
    }
    {
        const UserDefaultScope page(MRDocumentExchange::AppStorePageDefault, QStringLiteral("https://store.test/moravel"));
        document->exchange().openAppStoreLink(nullptr);
    }
    // The recorder is a local object, so the handlers are removed before it goes.
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    // Three commands lead to exactly one opened address, which also shows that the first two
    // opened nothing.
    EXPECT_EQ(recorder.opened, QList<QUrl>{QUrl(QStringLiteral("https://store.test/moravel"))});
}

TEST_F(MyDocumentDevicesTest, ASyncClientsErrorIsShownOnTheWindow)
{
    // The error comes without a client object. Its description is the text the alert on the window
    // must show.
    document->exchange().syncClientPresentError(nullptr, platform::Error::withDescription(QStringLiteral("Sync"), 7,
                                                                                QStringLiteral("The server is away")));
    QDialog *alert = waitForDialog(QStringLiteral("The server is away"));
    ASSERT_NE(alert, nullptr);
    press(alert, "defaultButton", QStringLiteral("The server is away"));
}

} // namespace MyDocumentDevicesTestsFile
