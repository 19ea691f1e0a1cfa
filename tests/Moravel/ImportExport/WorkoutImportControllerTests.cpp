// The service and device import window: given workouts, the sources it reads, the workout-log
// application's model it picks, the merges a cancel undoes and the login panel's texts.

#include "ImportExport/NikePlusLoginViewController.h"
#include "Workouts/NikePlusWorkoutImporter.h"
#include "ImportExport/WorkoutImportController.h"

#include "Document/MyDocument.h"
#include "MRImportItem.h"
#include "MRWorkout.h"
#include "MRWorkoutPoint.h"
#include "TestSupport.h"

#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/PropertyList.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace WorkoutImportControllerTests {

// Drives the import window through a fixture that builds a real document and window for each test
// and takes them down again afterwards. Workouts made in memory go in through openWithWorkouts,
// and the tests read back the rows, the chosen source and the pane's visibility. The model lookup
// is static, so its test works on a folder tree written to a temporary directory instead of on the
// window. Cancel and the login panel are exercised on the same fixture, with a stub route and a
// stub importer standing in where the real kinds are not wanted.
class ServiceDocument : public MyDocument
{
public:
    static std::shared_ptr<ServiceDocument> make()
    {
        auto document = std::make_shared<ServiceDocument>();
        document->init();
        return document;
    }
};

// A planned route that only needs to be attached and taken off again.
class PlannedRoute : public MRWorkoutRoute
{
public:
    QString identifier() const override { return QStringLiteral("MRRoute_planned"); }
    QString name() const override { return QStringLiteral("Planned"); }
    double distance() override { return 0; }
    std::shared_ptr<MRTrack> track() override { return nullptr; }
    MRTrack::TrackPoints arrangedRoutePoints() override { return {}; }
    std::shared_ptr<MRWorkoutRoute> makeRouteFromDistance(double, double) override { return nullptr; }
    std::shared_ptr<MRRoutePoint> routePointAtDistance(double) override { return nullptr; }
    // Keeps no link back to the workout, so attaching the route creates no ownership cycle.
    void setWorkout(const std::shared_ptr<MRWorkout> &) override {}
};

// Builds five points 60 apart in time and 200 apart in distance. With start 700000000 the last
// point is at 700000240 with distance 800.
std::shared_ptr<MRWorkout> runAt(double start)
{
    MRTrack::TrackPoints points;
    for (int i = 0; i < 5; ++i) {
        auto point = MRWorkoutPoint::workoutPoint();
        point->setTime(start + 60 * i);
        point->setDistance(200 * i);
        points.append(point);
    }
    auto workout = MRWorkout::workout();
    workout->setWorkoutPoints(points);
    return workout;
}

class ServiceImportWindow : public ::testing::Test
{
protected:
    // The bundle name is set before the document and window exist, so anything they look up by it
    // while being built finds it. The window gets the document as a raw pointer; the fixture's
    // shared pointer is what keeps that document alive.
    void SetUp() override
    {
        platform::Bundle::setMainBundleName(QStringLiteral("Moravel"));
        document = ServiceDocument::make();
        window = WorkoutImportController::workoutImportControllerWithDelegate(document.get());
        window->loadedWindow();
    }
    // Runs in the reverse order of SetUp: the window holds a raw pointer to the document, so it
    // must be closed, disposed and released while the document still exists.
    void TearDown() override
    {
        window->close();
        window->dispose();
        window.reset();
        document->dispose();
        document.reset();
        platform::Bundle::setMainBundleName({});
    }

    std::shared_ptr<ServiceDocument> document;
    std::shared_ptr<WorkoutImportController> window;
};

TEST_F(ServiceImportWindow, GivenWorkoutsReplaceTheRowsAndNoneLeaveThemButTheImportPaneShowsEitherWay)
{
    EXPECT_EQ(window->importSource(), WorkoutImportController::NoImportSource);
    window->openWithWorkouts({runAt(700000000), runAt(700090000)});
    EXPECT_EQ(window->routeItems().size(), 2);
    EXPECT_EQ(window->importSource(), WorkoutImportController::SuuntoDeviceFoldersImportSource);
    EXPECT_FALSE(window->ibImportPane->isHidden());

    // Undoes what the first call set, so that the checks after the empty list can pass through
    // that second call alone. The two rows stay in place, as an empty list replaces nothing.
    window->setImportSource(WorkoutImportController::NoImportSource);
    window->ibImportPane->hide();
    window->openWithWorkouts({});
    EXPECT_EQ(window->routeItems().size(), 2);
    EXPECT_EQ(window->importSource(), WorkoutImportController::SuuntoDeviceFoldersImportSource);
    EXPECT_FALSE(window->ibImportPane->isHidden());

    // One row, not three: a non-empty list replaces the earlier rows instead of adding to them.
    window->openWithWorkouts({runAt(710000000)});
    EXPECT_EQ(window->routeItems().size(), 1);
}

TEST_F(ServiceImportWindow, WithoutASourceNothingIsReadAndAFileWinsOverAnySource)
{
    // With no source chosen the update counts as a success: it returns true, leaves the error null
    // and adds no rows.
    platform::Error error;
    EXPECT_TRUE(window->updateDataSourcesWithError(&error));
    EXPECT_TRUE(error.isNull());
    EXPECT_TRUE(window->routeItems().isEmpty());

    // The workout-log store would give nothing and succeed; the file is what is read, and no
    // importer knows its kind.
    window->setImportSource(WorkoutImportController::WorkoutLogStoreImportSource);
    window->setImportType(WorkoutImportController::FileImportType);
    window->setImportContext(QStringLiteral("/nonexistent/run.unknownkind"));
    EXPECT_FALSE(window->updateDataSourcesWithError(&error));
    EXPECT_FALSE(error.isNull());
}

TEST_F(ServiceImportWindow, TheWorkoutLogModelIsPickedInOrderAndAVersionedFolderNeedsItsVersionList)
{
    struct Case
    {
        const char *name;
        QStringList files;
        QVariantMap versionInfo;
        QString expected;
    };
    const QVariantMap current{{QStringLiteral("NSManagedObjectModel_CurrentVersionName"), QStringLiteral("PaceLedger 3")}};
    // Joined to the .momd folder, this name climbs two levels, out of Contents/Resources, to
    // Contents/Other. The lookup has to answer with an empty path.
    const QVariantMap escaping{{QStringLiteral("NSManagedObjectModel_CurrentVersionName"), QStringLiteral("../../Other")}};
    // An empty expected string means that no model is found. The "plain model" row supplies a
    // valid version list as well, which shows that the plain .mom wins over the versioned folder.
    // In "versioned" the list names "PaceLedger 3", without extension, and that picks "PaceLedger
    // 3.mom" over "PaceLedger 2.mom".
    const QList<Case> cases{
        {"older name first", {"StrideScope_DataModel.mom", "PaceLedger_DataModel.mom"}, {}, "StrideScope_DataModel.mom"},
        {"plain model", {"PaceLedger_DataModel.mom", "PaceLedger_DataModel.momd/PaceLedger 3.mom"}, current, "PaceLedger_DataModel.mom"},
        {"versioned", {"PaceLedger_DataModel.momd/PaceLedger 3.mom", "PaceLedger_DataModel.momd/PaceLedger 2.mom"}, current,
         "PaceLedger_DataModel.momd/PaceLedger 3.mom"},
        {"no version list", {"PaceLedger_DataModel.momd/PaceLedger 3.mom"}, {}, ""},
        {"version outside the folder", {"PaceLedger_DataModel.momd/PaceLedger 3.mom"}, escaping, ""},
        {"nothing", {}, {}, ""},
    };
    for (const Case &c : cases) {
        // A new directory for each case, removed at the end of the iteration, so files from one
        // case cannot satisfy the next.
        QTemporaryDir application;
        const QString resources = application.filePath(QStringLiteral("Contents/Resources"));
        for (const QString &file : c.files) {
            // Opening a QFile for writing does not create missing folders, so the parent is made
            // first. The models stay empty, which means the choice here rests on paths and the
            // version list, not on model contents.
            QDir().mkpath(QFileInfo(resources + QLatin1Char('/') + file).path());
            QFile model(resources + QLatin1Char('/') + file);
            ASSERT_TRUE(model.open(QIODevice::WriteOnly));
        }
        if (!c.versionInfo.isEmpty()) {
            QDir().mkpath(resources + QStringLiteral("/PaceLedger_DataModel.momd"));
            // The file is closed, and its buffered bytes written out, when this block ends.
            // Widening its scope could let the lookup below read an incomplete list.
            QFile info(resources + QStringLiteral("/PaceLedger_DataModel.momd/VersionInfo.plist"));
            ASSERT_TRUE(info.open(QIODevice::WriteOnly));
            info.write(platform::PropertyList::write(c.versionInfo, platform::PropertyList::Format::Xml));
        }
        const QString found = WorkoutImportController::paceLedgerModelPath(application.path());
        // Without this test an empty expectation would turn into the resources path with a
        // trailing slash and never match the empty result.
        const QString expected = c.expected.isEmpty() ? QString() : resources + QLatin1Char('/') + c.expected;
        EXPECT_EQ(found, expected) << c.name;
    }
}

// One workout carries a route and the other has none, so cancel must also cope with a listed
// workout that has nothing to take off.
TEST_F(ServiceImportWindow, CancelTakesThePlannedRoutesOffTheListedWorkouts)
{
    const auto merged = runAt(700000000);
    merged->setPrimitiveRoute(std::make_shared<PlannedRoute>());
    const auto plain = runAt(700090000);
    window->openWithWorkouts({merged, plain});
    window->cancel(nullptr);
    EXPECT_EQ(merged->route(), nullptr);
    EXPECT_EQ(plain->route(), nullptr);
}

TEST_F(ServiceImportWindow, TheLoginPanelNamesTheServiceAndOnlyTheServiceImporterIsAccepted)
{
    window->openWithImporter(NikePlusWorkoutImporter::importer());
    NikePlusLoginViewController *panel = window->nikePlusLoginViewController();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->mainController(), window.get());
    // Both texts must have the service's name filled in, with no "<service>" placeholder left
    // over.
    for (const char *key : {"import.workout.onlineService.loginTitle", "import.workout.onlineService.loginFailed"}) {
        const QString text = panel->localizedStringForKey(QString::fromLatin1(key));
        EXPECT_TRUE(text.contains(QStringLiteral("NikePlus"))) << text.toStdString();
        EXPECT_FALSE(text.contains(QStringLiteral("<service>")));
    }
    // While a sync runs both buttons are disabled; ending it enables Continue again and hides the
    // progress indicator.
    panel->startProgressForSync(true);
    EXPECT_FALSE(panel->ibLoginContinueButton->isEnabled());
    EXPECT_FALSE(panel->ibLoginCancelButton->isEnabled());
    panel->startProgressForSync(false);
    EXPECT_TRUE(panel->ibLoginContinueButton->isEnabled());
    EXPECT_TRUE(panel->ibSynchronizeProgressIndicator->isHidden());

    // Adds nothing to the base class, so it is turned down for its type and not for anything it
    // does.
    class OtherImporter : public AbstractWorkoutImporter
    {
    };
    EXPECT_THROW(window->openWithImporter(std::make_shared<OtherImporter>()), platform::InternalInconsistencyException);
}

} // namespace WorkoutImportControllerTests
