#pragma once

#include "MRRouteDocumentInterfaces.h"

#include "GeoUtils.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>

class MRModelController;
class QRandomGenerator;
class QUrl;

namespace platform {
class Error;
class Object;
}

// The route document's developer test cases and their runner. A developer starts a case by its
// name from the debugger, the developer menu or the GoogleTest suites; nothing in normal use does.
// The cases reach the document only through the interfaces it offers to the windows below it,
// so that they exercise the document as its panes do. Only two things name the document's class:
// the cases are registered as its operations (the task queue and the menus find them there), and
// one case announces the key its arranged route points change under. The document makes this
// object when a test first runs and keeps it, so the cases' random source lasts from run to run.
class MRDocumentTestCases
{
public:
    explicit MRDocumentTestCases(const MRRouteDocumentInterfaces &document);

    // A developer test case: its name and the operation that runs it.
    struct TestCase
    {
        QString name;
        void (MRDocumentTestCases::*run)();
    };
    // Every test case by name: the lists of the test-case files, joined. The first call also
    // registers each case as an operation of the route document's class.
    static const QList<TestCase> &testCases();
    // Runs the named test case; a null name runs nothing, an unknown one raises the platform's
    // unrecognized-selector exception. A failed expectation reaches the caller.
    void runUnitTest(const QString &selector);
    // The developer action's test: testCrash, its exception shown in the document's alert.
    void runTest();
    // Asks every WMS service of the shared WMS server for a map of its area, one after another
    // and without blocking; the completion gets the names of the services that failed.
    static void unitTestWMSServicesAvailability(std::function<void(const QStringList &failedServices)> completion = {});

    // The random numbers of the generated networks; a fixed seed makes the networks repeat.
    void setTestCaseRandomGenerator(const std::shared_ptr<QRandomGenerator> &generator);

    // ---- Map view and services (MRDocumentTestCases+Map.cpp) ----

    static QList<TestCase> mapAndServicesTestCases();
    void testDownloadPriorities();
    void testNikePlus();
    void testUploadSelectedRouteToEveryTrail();
    void testElevationDownloadServices();
    void testIPAddress();
    void testIPToLocation();
    void testTileCoordinates();
    void testMapViewZoom();
    void testMapViewScroll();
    void testDeepMapFetch();
    void testBruteAnimateAlongRoute();
    void testIdleQueue();
    void testIdleQueue_CheckPoint_A();
    void testIdleQueue_CheckPoint_C();
    void testIdleQueue_Background_B();
    void testGeoRectCoversGeoRect();
    void testGeoExtend();
    void testDataAnalyzer();
    void testDateFormatter();
    void testApplicationSupport();
    void testImageResize();
    void testRoutesBrowserController();
    void testRouteDescriptionController();
    void testTrace();
    void testUnitTestMethod() {}
    void testUploadTrack() {}
    void testWMSService() {}
    void updateForTestObserverTrackChange(platform::Object *) {}

    // ---- Import, export and activity store (MRDocumentTestCases+Exchange.cpp) ----
    //
    // Fixtures are read from the folder the user default "MRDeveloperTestFixturesFolder" names;
    // what the cases write goes to the user's desktop folder.

    static QList<TestCase> exchangeTestCases();
    void testUnarchiveTCXFile();
    void testUnarchiveGPXActivity();
    void testUnarchiveGPXFile();
    void testWorkoutCourseImport();
    void testImportGarminHistoryFile();
    void testImportGPXWorkout();
    void testImportGTCWorkout();
    void testImportTCXWorkout();
    void testImportPaceLedgerWorkout();
    void testImportPolarWorkout();
    void testImportNikeWorkout();
    void testHRMMerge();
    void testMigrateiPodData();
    void testRemoveMovingDurytionFromAllEntriesInActiveDiary();
    void testRoutesToDiary();
    void testHistoryPeriodIndex();
    void testWorkoutEncoding();
    void testTCXExport();
    void testExportSelectedRouteAsPlist();
    void testGPXAsRrte();
    void testBoundaryRoute();
    void testExportGPXWorkout();
    void testRouteExportController();
    void testGoolgleEarthView();

    // ---- Route network editing (MRDocumentTestCases+Network.cpp) ----

    // The file of a model snapshot in the developer tests' fixture folder, and the GPX route file the merge timing reads.
    static inline const QString TestSnapshotFileName = QStringLiteral("snapshot.plist");
    static inline const QString TestRouteMergeFileName = QStringLiteral("RouteMergePerformance.gpx");
    // Where the generated networks grow from, and the point the diary routes are merged near.
    static constexpr double RandomNetworkCenterLongitude = 10.0;
    static constexpr double RandomNetworkCenterLatitude = 50.0;
    static constexpr double RandomNetworkCenterAltitude = 100.0;
    static constexpr double DiaryMergePointLatitude = 37.08641136065125;
    static constexpr double DiaryMergePointLongitude = 25.34524943679571;
    // The merge options every consolidated merge of the test cases uses.
    static constexpr std::int64_t TestCaseMergeOptions = 11;

    static QList<TestCase> networkEditingTestCases();
    void testCrash();
    void testCrashReport();
    void testException();
    void testModelSnapshotMutation();
    void testMergeWorkoutWithRouteFromSnapshot();
    void testRemoveAllTracksExceptSelection();
    void testEditTrack();
    void testMergeSelectedRoute();
    void testSectionOperateWithOther();
    void testMergeDiaryEntries();
    void testRouteMergePerformance();
    void testDiaryBrowserWorkoutMerge();
    void testSplitScenarios();
    void testSplitSelf();
    void testSplitOverlap();
    void testRouteMerge();
    void testSectionInclude();
    void testRouteMergeAndSectionInclude();
    void testSectionCollapse();
    void testSectionSplitJoin();
    void testRouteWayPointExchange();
    void testRouteSectionExchange();
    void testWayPointReroute();
    void testSectionReroute();
    void testRerouteRouteEdge();
    void testIntermediateSections();
    void testIntermediateTracks();
    void testRandomIntermediateTracks();
    void testRandomMergeAndConsolidateLoop();
    void testSectionSwap();
    void testUndo();
    void testWorkoutFlush();
    void testValueChangeNotification();

    // The document the cases act on, as its failure reports and traces name it.
    const platform::Object *documentObject() const;

private:
    // The steps of the web tests after each answer.
    void continueNikePlusTest(const QString &service, const QByteArray &pinData, const platform::Error &pinError);
    void finishNikePlusTest(const QUrl &listURL, const QByteArray &listData, const platform::Error &listError);
    void finishUploadTest(const QString &tripID, const QString &uploadTripID);

    // The document's model controller, or none while the document has none.
    std::shared_ptr<MRModelController> modelController() const;

    quint32 nextTestCaseRandomNumber();
    // One step of the generated networks' random walk, in degrees.
    double testCaseRandomStep(quint32 random) const;
    GeoPoint randomlyMovedGeoPoint(const GeoPoint &point);
    QString developerTestDataPath(const QString &fileName) const;

    MRRouteDocumentInterfaces _document;
    std::shared_ptr<QRandomGenerator> _testCaseRandomGenerator;
};

namespace mrtest {
// A test case's failed expectation names the document it ran on.
inline const platform::Object *testSubject(const MRDocumentTestCases *cases)
{
    return cases->documentObject();
}
} // namespace mrtest
