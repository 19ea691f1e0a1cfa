#include "WindowSuite.h"
#include "ShotSupport.h"

#include "ImportExport/RouteCourseImportController.h"
#include "HVCourseRecordingManager.h"
#include "HVTrackLogSessionExporter.h"
#include "HVUserLocation.h"
#include "MRModelController.h"
#include "MRRoute.h"

#include "Platform/Location/LocationManager.h"
#include "ScriptedLocationSource.h"
#include "Platform/Foundation/UserDefaults.h"

#include <QDialog>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>

#include <cmath>

namespace RecordedCourseTestsFile {

using namespace windowsuite;

// A run along the Limmat in Zurich: a fix every half second from the device, each 12 m on.
QList<platform::ScriptedLocationSource::Step> runAlongTheRiver()
{
    QList<platform::ScriptedLocationSource::Step> steps;
    const platform::Date start = platform::Date::now();
    for (int i = 0; i < 14; ++i) {
        const double latitude = 47.3700 + i * 0.00011;
        const double longitude = 8.5410 - i * 0.00003;
        steps.append({0.3 + i * 0.5, platform::Location({latitude, longitude}, 410, 6, 4, start.addingTimeInterval(0.3 + i * 0.5)), {}});
    }
    return steps;
}

// Nothing in the application starts a recording: the host does (here the test), with the device
// behind a scripted source. While it records, its fixes are the user's location that the map
// follows; the finished course leaves as GPX, and File ▸ Import brings it onto the map.
class RecordedCourseTest : public WindowSuiteTest
{
protected:
    void SetUp() override
    {
        WindowSuiteTest::SetUp();
        QFile::remove(HVCourseRecordingManager::trackLogStorePath());
        _previousSource = platform::LocationManager::source();
        _previousUserLocation = HVUserLocation::sharedUserLocation();
        _previousSavedFix = platform::UserDefaults::standard().objectForKey(HVUserLocation::GeoLocationCoordinateKey);
        HVUserLocation::setSharedUserLocation(std::make_shared<HVUserLocation>());
        source = std::make_shared<platform::ScriptedLocationSource>();
        platform::LocationManager::setSource(source);
        recorder = std::make_shared<HVCourseRecordingManager>();
    }

    void TearDown() override
    {
        recorder->dispose();
        WindowSuiteTest::TearDown();
        HVUserLocation::setSharedUserLocation(_previousUserLocation);
        // The recorded fixes became the saved location; later windows start from the suite's own.
        platform::UserDefaults::standard().setObject(_previousSavedFix, HVUserLocation::GeoLocationCoordinateKey);
        platform::LocationManager::setSource(_previousSource);
        QFile::remove(HVCourseRecordingManager::trackLogStorePath());
    }

    std::shared_ptr<platform::ScriptedLocationSource> source;
    std::shared_ptr<HVCourseRecordingManager> recorder;
    QTemporaryDir folder;

private:
    std::shared_ptr<platform::LocationSource> _previousSource;
    QVariant _previousSavedFix;
    std::shared_ptr<HVUserLocation> _previousUserLocation;
};

TEST_F(RecordedCourseTest, ARecordedCourseIsExportedAndShownOnTheMap)
{
    const auto steps = runAlongTheRiver();
    // The new map asks for the user's location first: the device at the start answers it.
    source->setScript({steps.first()});
    const auto document = newDocument();
    ASSERT_NE(document, nullptr);
    ASSERT_TRUE(waitUntil([&] { return HVUserLocation::sharedUserLocation()->locationSource() == HVUserLocationSourceDevice; }));
    // Then the run: the device plays it from now on, to every manager that listens.
    source = std::make_shared<platform::ScriptedLocationSource>();
    source->setScript(steps);
    platform::LocationManager::setSource(source);

    recorder->startRecordingWithContext({});
    ASSERT_TRUE(recorder->isRecording());
    const platform::Location last = *steps.last().location;
    // The recording thread takes one fix a second; the device's last one ends the run.
    ASSERT_TRUE(waitUntil(
        [&] {
            const auto fix = recorder->lastRecordedCourseLocation();
            return fix && fix->coordinate() == last.coordinate();
        },
        15000))
        << "recorded " << recorder->recordingCourse().size() << " fixes; the device started " << source->startCount()
        << " times, updating: " << source->isUpdating();
    const auto seen = HVUserLocation::sharedUserLocation()->location();
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->coordinate(), last.coordinate()) << "the recording feeds the user's location";
    recorder->stopRecording();

    const auto session = recorder->recordingSession();
    ASSERT_NE(session, nullptr);
    const QList<platform::Location> course = recorder->recordingCourse();
    ASSERT_GE(course.size(), 4);
    EXPECT_EQ(session->count(), quint64(course.size()));
    EXPECT_TRUE(session->isClosed());

    const auto exporter = HVTrackLogSessionExporter::sharedInstance();
    session->setRegionToponym(QStringLiteral("Kreis 1, Zürich, Schweiz"));
    const QString path = exporter->pathWithRootPath(folder.path(), session);
    EXPECT_TRUE(path.startsWith(folder.filePath(QStringLiteral("Schweiz/Zürich/Kreis 1/"))));
    bool exported = false;
    platform::Error exportError;
    exporter->exportSession(session, path, [&](const platform::Error &error) {
        exportError = error;
        exported = true;
    });
    ASSERT_TRUE(waitUntil([&] { return exported; }));
    ASSERT_FALSE(exportError) << exportError.localizedDescription().toStdString();

    // File ▸ Import of the file: its track becomes a route, listed in the pane and imported.
    ASSERT_TRUE(choose(QStringLiteral("importFromFile:")));
    ASSERT_TRUE(answerFileDialog(QStringLiteral("importOpenPanel"), path));
    if (QDialog *question = waitForAlertWithButton(QStringLiteral("alternateButton")))
        question->findChild<QPushButton *>(QStringLiteral("alternateButton"))->click();
    std::shared_ptr<RouteCourseImportController> pane;
    ASSERT_TRUE(waitUntil([&] {
        pane = document->panelHost().routeCourseImportController();
        return pane && pane->importFilePane()->findChild<QPushButton *>(QStringLiteral("importButton"));
    }));
    pane->importFilePane()->findChild<QPushButton *>(QStringLiteral("importButton"))->click();
    ASSERT_TRUE(waitUntil([&] { return document->modelController()->routes().size() == 1; }, 15000));
    const auto route = document->modelController()->routes().first();
    EXPECT_NEAR(route->distance(), recorder->recordingDistance(), 2.0);

    ASSERT_TRUE(choose(QStringLiteral("zoomToFit:")));
    EXPECT_TRUE(waitForWindowToSettle(document));
    moraveltest::saveShot(document->documentWindow(), QStringLiteral("recorded-course"));
}

} // namespace RecordedCourseTestsFile
