// The import windows of companion phone applications over a real activity store: which
// receiver the chosen helper gets, files and messages from a phone peer on 127.0.0.1 becoming
// import items (and what is refused), and the trails application's tracks read from a local
// HTTP server that the service registry names.

#include "../Diary/DiaryTestSupport.h"

#include "BonjourTrailImportController.h"
#include "DesktopStreamManager.h"
#include "MRImportItem.h"
#include "MRWorkout.h"

#include "ImportExport/BonjourTrailsAppImportController/BonjourTrailsAppImportController.h"
#include "ImportExport/MRHelperApplicationsManager.h"
#include "Document/MyDocument.h"
#include "External/BonjourTrailSyncService/BonjourTrailSyncService.h"
#include "External/BonjourTrailSyncService/SyncPeer.h"

#include "HVUsageStatistic.h"
#include "IOSTrailsImporter.h"
#include "LocalHttpServer.h"
#include "TestSupport.h"
#include "UserDefaultScope.h"

#include "Platform/Foundation/Error.h"
#include "NetServiceRegistry.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QWidget>

#include <gtest/gtest.h>

using namespace diarytest;

namespace CompanionAppImportControllerTests {

// The user default that holds the identifier of the chosen helper; its last part is the import
// type, "bonjour".
const QString SelectedBonjourHelperKey = QStringLiteral("MRSelectedHelperApplicationForbonjour");
const QString SyncHelper = QStringLiteral("com.example.sync");
const QString StreamHelper = QStringLiteral("com.example.stream");
const QString OtherServiceHelper = QStringLiteral("com.example.other");

QVariantMap bonjourHelper(const QString &identifier, const QString &program, const QString &serviceClass,
                          const QString &partnerCode)
{
    QVariantMap entry{{MRHelperApplicationsManager::IdentifierKey, identifier},
                      {MRHelperApplicationsManager::ImportTypeKey, QStringLiteral("bonjour")},
                      {MRHelperApplicationsManager::ProgramKey, program},
                      {MRHelperApplicationsManager::ImportDirectlyKey, true},
                      {MRHelperApplicationsManager::PartnerCodeKey, partnerCode}};
    // An entry without a service class is a case of its own: the window then has to fall back to
    // the stream receiver.
    if (!serviceClass.isEmpty())
        entry.insert(MRHelperApplicationsManager::BonjourSyncServiceKey, serviceClass);
    return entry;
}

// A ride of five minutes, one point a minute; the name tells the runs apart.
QByteArray rideGPX(const QString &name, int startMinute = 0)
{
    // The start minute shifts both time and place. With 0 the latitudes run from 43.7000 to
    // 43.7100, with 30 from 43.7600 to 43.7700, so the two rides differ in course. Values above 54
    // would push the last minute past 59 and make the time invalid.
    QByteArray gpx = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                     "<gpx version=\"1.1\" creator=\"phone\" xmlns=\"http://www.topografix.com/GPX/1/1\"><trk><name>"
                     + name.toUtf8() + "</name><trkseg>\n";
    for (int minute = 0; minute <= 5; ++minute)
        gpx += QStringLiteral("<trkpt lat=\"%1\" lon=\"7.2600\"><ele>20</ele><time>2024-05-30T08:%2:00Z</time></trkpt>\n")
                   .arg(43.7000 + (startMinute + minute) * 0.002, 0, 'f', 4)
                   .arg(startMinute + minute, 2, 10, QLatin1Char('0'))
                   .toUtf8();
    return gpx + "</trkseg></trk></gpx>\n";
}

// The route document the window serves, with the errors it was asked to present.
class ImportDocument : public MyDocument
{
public:
    // Initialises the document only once a shared pointer owns it; TearDown disposes it in turn.
    static std::shared_ptr<ImportDocument> make()
    {
        auto document = std::make_shared<ImportDocument>();
        document->init();
        return document;
    }
    // Records the error in place of a dialog, which would stop the test, so tests can check what
    // was presented and in which order.
    bool presentError(const platform::Error &error) override
    {
        errors.append(error);
        return false;
    }
    QList<platform::Error> errors;
};

// Puts its own window, service registry and helper list into process-wide slots for the length of
// a test, and TearDown empties them again. Tests store the window they open in importWindow so
// that it gets closed even when an assertion ends the test early.
class CompanionAppImportTest : public DiaryTest
{
protected:
    void SetUp() override
    {
        DiaryTest::SetUp();
        // The statistic counts a category once per process: each test's phone has a code of its own.
        static int setUps = 0;
        ++setUps;
        // The first test gets Q1.1 and Q2.1, the second Q1.2 and Q2.2, so a count of zero at the
        // start of a test can be relied on.
        syncPartnerCode = QStringLiteral("Q1.%1").arg(setUps);
        streamPartnerCode = QStringLiteral("Q2.%1").arg(setUps);
        DiaryWindowController::setSharedInstance(window);
        // Discovery now answers from this registry, so a test decides which services exist by
        // publishing them.
        platform::NetServiceDiscovery::setCurrent(registry);
        // The entries cover a helper with the sync channel, one without a service class, one that
        // names the stream receiver outright, and the trails application.
        MRHelperApplicationsManager::setSharedManager(std::make_shared<MRHelperApplicationsManager>(QList<QVariantMap>{
            bonjourHelper(SyncHelper, QStringLiteral("SyncPhone"), QStringLiteral("BonjourTrailSyncService"), syncPartnerCode),
            bonjourHelper(StreamHelper, QStringLiteral("StreamPhone"), QString(), streamPartnerCode),
            bonjourHelper(OtherServiceHelper, QStringLiteral("OtherPhone"), QStringLiteral("DesktopStreamManager"),
                          QStringLiteral("Q3")),
            bonjourHelper(BonjourTrailsAppImportController::HelperApplicationIdentifier, QStringLiteral("Trails"),
                          QStringLiteral("BonjourTrailsAppSyncService"), QStringLiteral("S")),
        }));
        // Remembered before it is switched on, so that TearDown can restore what the process had.
        statisticWasEnabled = HVUsageStatistic::sharedInstance()->isEnabled();
        HVUsageStatistic::sharedInstance()->setEnabled(true);
        document = ImportDocument::make();
    }

    void TearDown() override
    {
        // Null when a test has already closed and released its window. The window goes before the
        // document because it was built with a raw pointer to it.
        if (importWindow) {
            importWindow->close();
            importWindow->dispose();
        }
        importWindow.reset();
        document->dispose();
        document.reset();
        HVUsageStatistic::sharedInstance()->setEnabled(statisticWasEnabled);
        MRHelperApplicationsManager::setSharedManager(nullptr);
        platform::NetServiceDiscovery::setCurrent(nullptr);
        DiaryWindowController::setSharedInstance(nullptr);
        DiaryTest::TearDown();
    }

    // The receiving window for the helper, opened and editing as the document leaves it.
    std::shared_ptr<BonjourTrailImportController> openReceivingWindow(const QString &helper)
    {
        // The old scope restores its value first.
        selected.reset();
        // Assigning without the reset above would create the new scope while the old one still
        // held its value: it would remember the wrong original, and the old scope would then
        // overwrite the new choice on its way out.
        selected = std::make_unique<UserDefaultScope>(SelectedBonjourHelperKey, helper);
        auto made = std::make_shared<BonjourTrailImportController>(document.get());
        // Stored before open, so that TearDown finds the window whatever happens from here on.
        importWindow = made;
        made->open(nullptr);
        made->startEditing();
        return made;
    }

    QStringList errorDescriptions() const
    {
        QStringList texts;
        for (const auto &error : document->errors)
            texts << error.localizedDescription();
        return texts;
    }

    // Sorted, so that expectations do not depend on the order of arrival. An item without a
    // workout appears as an empty name instead of crashing the test.
    QStringList workoutNames() const
    {
        QStringList names;
        for (const auto &item : importWindow->routeItems())
            names << (item->workout() ? item->workout()->name() : QString());
        names.sort();
        return names;
    }

    // A window without an indicator counts as not showing one. isHidden asks whether the widget
    // itself was hidden, so the answer does not depend on the window being visible on screen.
    bool progressShowing() const
    {
        auto *indicator = importWindow->progressIndicator();
        return indicator && !indicator->isHidden();
    }

    std::shared_ptr<platform::NetServiceRegistry> registry = std::make_shared<platform::NetServiceRegistry>();
    std::shared_ptr<ImportDocument> document;
    // Held by a common base type, since it takes both the receiving window and the trails
    // application's window.
    std::shared_ptr<WorkoutCourseImportController> importWindow;
    // TearDown leaves it alone; the user default gets its old value back when the fixture is
    // destroyed.
    std::unique_ptr<UserDefaultScope> selected;
    bool statisticWasEnabled = false;
    QString syncPartnerCode;
    QString streamPartnerCode;
};

// ---- The receiving window ----

TEST_F(CompanionAppImportTest, TheHelperEntryChoosesTheReceiverWhichLivesOnlyWhileTheWindowIsOpen)
{
    const struct
    {
        QString helper;
        bool syncChannel;
    } cases[] = {
        {SyncHelper, true},
        {StreamHelper, false},
        {OtherServiceHelper, false},
    };
    // Each helper gets a fresh window, and exactly one of the two casts has to succeed, depending
    // on syncChannel.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.helper.toStdString());
        const auto window = openReceivingWindow(c.helper);
        // This shared pointer keeps the receiver alive past close, so its stopped state can still
        // be examined after the window has let go of it.
        const auto receiver = window->streamManager();
        ASSERT_TRUE(receiver);
        EXPECT_EQ(std::dynamic_pointer_cast<BonjourTrailSyncService>(receiver) != nullptr, c.syncChannel);
        const auto streamReceiver = std::dynamic_pointer_cast<DesktopStreamManager>(receiver);
        EXPECT_EQ(streamReceiver != nullptr, !c.syncChannel);
        if (streamReceiver) {
            ASSERT_TRUE(streamReceiver->server());
            EXPECT_TRUE(streamReceiver->server()->isListening());
        }
        EXPECT_EQ(window->importType(), QStringLiteral("bonjour"));
        EXPECT_TRUE(window->ignoresItemsWithSameCourse());

        // The launch pane names the phone application.
        EXPECT_FALSE(window->ibLaunchPane->isHidden());
        EXPECT_TRUE(window->ibImportPane->isHidden());
        EXPECT_TRUE(window->actionDescription().contains(window->helperEntry().value(MRHelperApplicationsManager::ProgramKey).toString()));
        // The placeholder in the text must have been replaced, not merely followed by the name.
        EXPECT_FALSE(window->actionDescription().contains(QStringLiteral("<applicationName>")));
        EXPECT_TRUE(window->actionButtonTitleForHelperApplication().endsWith(
            window->helperEntry().value(MRHelperApplicationsManager::ProgramKey).toString()));

        // Closing has to stop the receiver as well as forget it: a stream receiver left running
        // would go on listening on its port.
        window->close();
        EXPECT_EQ(window->streamManager(), nullptr);
        if (streamReceiver) {
            EXPECT_FALSE(streamReceiver->isStarted());
            EXPECT_EQ(streamReceiver->server(), nullptr);
        }
        // The next round overwrites importWindow, and TearDown would then clean up the last window
        // alone.
        window->dispose();
        importWindow.reset();
    }
}

TEST_F(CompanionAppImportTest, AFileStreamedByThePhoneIsListedAndCounted)
{
    const auto window = openReceivingWindow(StreamHelper);
    const auto receiver = std::dynamic_pointer_cast<DesktopStreamManager>(window->streamManager());
    ASSERT_TRUE(receiver && receiver->server());
    const QString category = QStringLiteral("W") + streamPartnerCode;
    // Opening the window does not count as use; the count rises with the first import.
    EXPECT_EQ(HVUsageStatistic::sharedInstance()->countForCategory(category), 0u);

    // The phone connects to the port that the receiver opened, the reverse of the sync channel,
    // where the window connects to the phone.
    SyncPeer phone({QStringLiteral("connect"), QString::number(receiver->server()->port()), QStringLiteral("--no-ack")});
    // A streamed file is framed as START, its name and its bytes, closed by TERMINATED.
    phone.send("START|Nice ride.gpx|" + rideGPX(QStringLiteral("Promenade")) + "TERMINATED");
    // The main loop has to run for the file to arrive, so the test turns it until the item
    // appears, for ten seconds at most.
    ASSERT_TRUE(moraveltest::runMainLoopUntil([&] { return window->routeItems().size() == 1; }, 10000));
    EXPECT_EQ(workoutNames(), QStringList{QStringLiteral("Promenade")});
    // The start of the file brought the import pane.
    EXPECT_TRUE(window->ibLaunchPane->isHidden());
    EXPECT_FALSE(window->ibImportPane->isHidden());
    EXPECT_TRUE(document->errors.isEmpty());
    EXPECT_EQ(HVUsageStatistic::sharedInstance()->countForCategory(category), 1u);

    // The same recording again adds nothing, and the user hears so.
    phone.send("START|again.gpx|" + rideGPX(QStringLiteral("Promenade")) + "TERMINATED");
    // Waits for the error rather than for an item, as the number of items is not supposed to
    // change. The file name differs from the first one, so it is the recording that gives the
    // duplicate away.
    ASSERT_TRUE(moraveltest::runMainLoopUntil([&] { return !document->errors.isEmpty(); }, 10000));
    EXPECT_EQ(window->routeItems().size(), 1);
    EXPECT_EQ(errorDescriptions(), QStringList{QStringLiteral("The phone sent nothing to import.")});
}

TEST_F(CompanionAppImportTest, FilesThatCannotBeReadAreReportedAsEmpty)
{
    const auto window = openReceivingWindow(StreamHelper);
    // The file is closed when the lambda returns, so its bytes are on disk before the window reads
    // the path.
    const auto write = [&](const QString &name, const QByteArray &bytes) {
        QFile file(dir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return file.fileName();
    };
    // In turn: no path, a file that does not exist, a valid ride under an extension that is not
    // read, and GPX that breaks off. The valid ride in ride.sh shows that the extension alone is
    // enough for a refusal.
    const QStringList paths = {
        // The receiver refused the file: no path.
        QString(),
        dir.filePath(QStringLiteral("gone.gpx")),
        write(QStringLiteral("ride.sh"), rideGPX(QStringLiteral("Script"))),
        write(QStringLiteral("broken.gpx"), "<gpx><trk>"),
    };
    for (const QString &path : paths) {
        SCOPED_TRACE(path.toStdString());
        // Cleared for each path, so that the comparison below demands exactly one message per
        // file.
        document->errors.clear();
        window->addCourseWithFilePath(path);
        EXPECT_EQ(errorDescriptions(), QStringList{QStringLiteral("The phone sent nothing to import.")});
        // A refused file must not leave the indicator running, or the window would seem to wait
        // for ever.
        EXPECT_FALSE(progressShowing());
    }
    EXPECT_TRUE(window->routeItems().isEmpty());

    // GPX and KML are read by their extension, whatever the case.
    document->errors.clear();
    window->addCourseWithFilePath(write(QStringLiteral("ride.GPX"), rideGPX(QStringLiteral("Upper"))));
    EXPECT_TRUE(document->errors.isEmpty());
    EXPECT_EQ(workoutNames(), QStringList{QStringLiteral("Upper")});
}

TEST_F(CompanionAppImportTest, AMessageOfTheSyncChannelIsListedAndAChannelFailureIsPresented)
{
    // Here the phone listens and the window seeks it out, so the port must be known before the
    // service is published.
    SyncPeer phone({QStringLiteral("listen")});
    const quint16 port = phone.port();
    ASSERT_NE(port, 0);
    // Published before the window opens, so that discovery can find it. The service type is the
    // helper's identifier without its dots: com.example.sync becomes _comexamplesync.
    registry->publish({SyncHelper + QStringLiteral("@iPhone"), QStringLiteral("_comexamplesync._tcp."),
                       QStringLiteral("local"), QStringLiteral("127.0.0.1"), port});
    const auto window = openReceivingWindow(SyncHelper);
    const auto channel = std::dynamic_pointer_cast<BonjourTrailSyncService>(window->streamManager());
    ASSERT_TRUE(channel);
    ASSERT_TRUE(moraveltest::runMainLoopUntil([&] { return channel->isConnected(); }, 10000));
    // Connected: the import pane waits for the phone.
    EXPECT_TRUE(window->ibLaunchPane->isHidden());
    EXPECT_FALSE(window->ibImportPane->isHidden());
    // A connection by itself is not counted; the count reaches 1 once the ride has arrived.
    EXPECT_EQ(HVUsageStatistic::sharedInstance()->countForCategory(QStringLiteral("W") + syncPartnerCode), 0u);

    // The sync channel's frame carries no file name and closes with |END, unlike the stream
    // receiver's.
    phone.send("START|" + rideGPX(QStringLiteral("Harbour")) + "|END");
    ASSERT_TRUE(moraveltest::runMainLoopUntil([&] { return window->routeItems().size() == 1; }, 10000));
    EXPECT_EQ(workoutNames(), QStringList{QStringLiteral("Harbour")});
    EXPECT_TRUE(document->errors.isEmpty());
    EXPECT_FALSE(progressShowing());
    EXPECT_EQ(HVUsageStatistic::sharedInstance()->countForCategory(QStringLiteral("W") + syncPartnerCode), 1u);

    const platform::Error failure(QStringLiteral("BonjourTrailSyncService"), 3, {});
    // Reports the failure by calling the window directly, which needs no broken connection, and
    // expects the same error to reach the document unchanged.
    window->syncServiceDidFailWithError(*channel, failure);
    ASSERT_EQ(document->errors.size(), 1);
    EXPECT_EQ(document->errors.first(), failure);
}

// ---- The trails application's window ----

class TrailsAppImportTest : public CompanionAppImportTest
{
protected:
    // The base class must go first, because it makes the registry current and installs the helper
    // list. The service is then published with a trailing dot on domain and host, and the importer
    // has to reach the local server all the same.
    void SetUp() override
    {
        CompanionAppImportTest::SetUp();
        selected = std::make_unique<UserDefaultScope>(SelectedBonjourHelperKey,
                                                      BonjourTrailsAppImportController::HelperApplicationIdentifier);
        registry->publish({IOSTrailsImporter::ServiceName, IOSTrailsImporter::ServiceType, QStringLiteral("local."),
                           QStringLiteral("127.0.0.1."), server.port()});
    }

    // Has to be called before the window opens, since opening it starts the reading of the list.
    void setTracks(const QJsonArray &tracks)
    {
        LocalHttpServer::Route route;
        route.body = QJsonDocument(tracks).toJson();
        server.setRoute(QStringLiteral("/tracks"), route);
    }

    // Does two things: it sets up the download on the server and returns the list entry that
    // points to it. With a status of 404 the track is still listed, but fetching it fails.
    QJsonObject track(const QString &identifier, int activityType, const QString &path, const QByteArray &gpx, int status = 200)
    {
        LocalHttpServer::Route route;
        route.status = status;
        route.body = gpx;
        server.setRoute(path, route);
        return QJsonObject{{"trackIdStr", identifier},
                           {"activityType", activityType},
                           {"downloads", QJsonArray{QJsonObject{{"type", "GPX"}, {"url", server.address(path)}}}}};
    }

    // Opens the window and waits until the tracks are read (the progress indicator went again).
    std::shared_ptr<BonjourTrailsAppImportController> openAndReceive()
    {
        auto window = std::make_shared<BonjourTrailsAppImportController>(document.get());
        importWindow = window;
        window->open(nullptr);
        // Waits for the import pane first, because the indicator may also be hidden before the
        // import begins and the second wait could then end at once. These are EXPECTs because
        // gtest's ASSERT macros need a function that returns void.
        EXPECT_TRUE(moraveltest::runMainLoopUntil([&] { return !window->ibImportPane->isHidden(); }, 10000));
        EXPECT_TRUE(moraveltest::runMainLoopUntil([&] { return !progressShowing(); }, 20000));
        return window;
    }

    LocalHttpServer server;
};

TEST_F(TrailsAppImportTest, WithoutTracksTheWaitEndsAtOnceWithoutAnError)
{
    setTracks({});
    const auto window = openAndReceive();
    EXPECT_TRUE(window->routeItems().isEmpty());
    EXPECT_TRUE(document->errors.isEmpty());
    // An empty list leads to no further request.
    EXPECT_EQ(server.requests(), QList<QString>{QStringLiteral("/tracks")});
}

TEST_F(TrailsAppImportTest, TracksAreTaggedWithTheirIdentityAndSportAndAFailingOneIsPresentedLast)
{
    // The second ride starts at minute 30 so that it has a different course from the first and is
    // not dropped as a duplicate. The third track fails to download, which must not keep the other
    // two from being listed.
    setTracks({track(QStringLiteral("17"), 2000, QStringLiteral("/17.gpx"), rideGPX(QStringLiteral("Col"))),
               track(QStringLiteral("18"), 9999, QStringLiteral("/18.gpx"), rideGPX(QStringLiteral("Coast"), 30)),
               track(QStringLiteral("19"), 1000, QStringLiteral("/19.gpx"), "not found", 404)});
    const auto window = openAndReceive();
    ASSERT_EQ(window->routeItems().size(), 2);
    EXPECT_EQ(workoutNames(), (QStringList{QStringLiteral("Coast"), QStringLiteral("Col")}));
    for (const auto &item : window->routeItems()) {
        const auto workout = item->workout();
        const bool col = workout->name() == QLatin1String("Col");
        SCOPED_TRACE(workout->name().toStdString());
        // The identifier ends in the service and the track's own number, for example _17 for Col;
        // the size check below makes sure that something stands before this suffix.
        const QString suffix = QStringLiteral("_%1_%2").arg(IOSTrailsImporter::serviceIdentifier(), col ? "17" : "18");
        EXPECT_TRUE(workout->identifier().endsWith(suffix)) << workout->identifier().toStdString();
        EXPECT_GT(workout->identifier().size(), suffix.size());
        // 2000 is biking; a code the table does not know is "other".
        EXPECT_EQ(workout->sportActivity(), col ? 4u : 0u);
    }
    // Only the failed download's error, after the others were listed.
    ASSERT_EQ(document->errors.size(), 1);
    // The download's own error has to come through, not the general message for an import that
    // brought nothing.
    EXPECT_NE(document->errors.first().localizedDescription(), QStringLiteral("No workout could be read from the phone."));
    // The failed track must leave the queue too, or the import would never count as finished.
    EXPECT_TRUE(window->importQueue().isEmpty());
}

TEST_F(TrailsAppImportTest, ATrackAddingNothingOrAnUnreadableListIsReported)
{
    {
        SCOPED_TRACE("a track without a workout");
        // This download succeeds and is well-formed GPX, but it holds no track, so the import ends
        // with nothing to list.
        setTracks({track(QStringLiteral("20"), 1000, QStringLiteral("/20.gpx"), "<gpx version=\"1.1\"/>")});
        const auto window = openAndReceive();
        EXPECT_TRUE(window->routeItems().isEmpty());
        EXPECT_EQ(errorDescriptions(), QStringList{QStringLiteral("No workout could be read from the phone.")});
        // Closed and released here because the second block stores another window in importWindow.
        window->close();
        window->dispose();
        importWindow.reset();
    }
    {
        SCOPED_TRACE("a list that is no JSON");
        document->errors.clear();
        LocalHttpServer::Route route;
        route.body = "<html>busy</html>";
        // Replaces the list set by the first block. The answer arrives, but it cannot be parsed,
        // and the user gets the same message as for a track without a workout.
        server.setRoute(QStringLiteral("/tracks"), route);
        const auto window = openAndReceive();
        EXPECT_EQ(errorDescriptions(), QStringList{QStringLiteral("No workout could be read from the phone.")});
    }
}

} // namespace CompanionAppImportControllerTests
