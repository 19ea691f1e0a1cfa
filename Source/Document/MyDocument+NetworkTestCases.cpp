/*
 * Lists the network test cases by name and implements them as methods of the document. Many take
 * the current selection, compute a split, merge, detour or intermediate track, put the result into
 * the model controller and select it, so that the outcome can be seen on the map. Merges run
 * through a new MRModelMergeController per case, and a route built by a case is added to the model
 * before it is merged. The random cases share one generator held by the document, which has to be
 * installed before a run if the run is to be repeatable.
 */
#include "MyDocument.h"

// The developer test cases that edit the document's own route network: splits, joins,
// exchanges, merges, detours, intermediate tracks, trimming, undo and two generators of random
// networks. They act on the model controller's selection (or on fixture elements found by
// comment, identifier or name) and return without effect when what they need is missing;
// failed expectations raise the internal-inconsistency exception out of the test.

#include "ASActivity.h"
#include "Converter/MRGPXExchange.h"
#include "Converter/MRModelMutationController.h"
#include "HVDebug.h"
#include "HVTraceLog.h"
#include "HVUndoManager.h"
#include "MapView.h"
#include "MRImportItem.h"
#include "MRModelController.h"
#include "MRModelMergeController.h"
#include "MRModelSnapshot.h"
#include "MRRoute.h"
#include "MRRouteController.h"
#include "MRSection.h"
#include "MRSequence.h"
#include "MRTrack.h"
#include "MRTrackController.h"
#include "MRTrackPoint.h"
#include "MRWayPoint.h"
#include "MRTestCaseSupport.h"
#include "MRWorkout.h"
#include "Diary/DiaryBrowserController.h"
#include "Diary/DiaryWindowController.h"
#include "SidePanels/DocumentSourceController.h"
#include "SidePanels/MRRouteItemBrowser.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/UserDefaults.h"

#include <QDir>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QScopeGuard>

#include <algorithm>
#include <cmath>

namespace networktestcases {

// A plain assertion of the test category: the description alone, without the "#ensure" form.
void failTestAssertion(const QString &selector, const MyDocument *document, int line,
                                    const QString &description)
{
    // The selector is put into the platform's method notation, so "testCrash" is reported as
    // "-[MyDocument(TestCases) testCrash]". The line is the caller's, passed in because __LINE__
    // used here would name this helper.
    platform::AssertionHandler::current().handleFailure(QStringLiteral("-[MyDocument(TestCases) %1]").arg(selector),
                                                        hvdebug::describeObject(document),
                                                        QStringLiteral("MyDocumentDbgTests"), line, description);
}

// The fraction of a 32-bit random number that the generators draw: (r mod 100000) / 100000.
double fractionOf(quint32 random)
{
    // The result is at least 0 and always below 1. For example 250000 leaves the remainder 50000
    // and gives 0.5.
    return double(random % 100000) / 100000.0;
}

// A route controller that asks the document's map for its view geometry.
std::shared_ptr<MRRouteController> detourController(const std::shared_ptr<MRModelController> &model, MapView *map)
{
    const auto controller = std::make_shared<MRRouteController>(model);
    controller->setViewHelper(map);
    return controller;
}

// A detour that was found joins the network with undo and becomes the selected route.
void addSelectedDetour(MRModelController &model, const std::shared_ptr<MRRoute> &detour)
{
    // No detour found: the network and the selection stay as they are.
    if (!detour)
        return;
    // The route is added first, so that the selection refers to a route the model already holds.
    model.undoableAddRoute(detour);
    model.setSelectedRoute(detour);
}

} // namespace networktestcases

// Each name is paired with its method by hand, and nothing checks that the two agree. A new case
// has to be entered here as well as declared, otherwise this list does not offer it.
QList<MyDocument::TestCase> MyDocument::networkEditingTestCases()
{
    return {
        {QStringLiteral("testCrash"), &MyDocument::testCrash},
        {QStringLiteral("testCrashReport"), &MyDocument::testCrashReport},
        {QStringLiteral("testException"), &MyDocument::testException},
        {QStringLiteral("testModelSnapshotMutation"), &MyDocument::testModelSnapshotMutation},
        {QStringLiteral("testMergeWorkoutWithRouteFromSnapshot"), &MyDocument::testMergeWorkoutWithRouteFromSnapshot},
        {QStringLiteral("testRemoveAllTracksExceptSelection"), &MyDocument::testRemoveAllTracksExceptSelection},
        {QStringLiteral("testEditTrack"), &MyDocument::testEditTrack},
        {QStringLiteral("testMergeSelectedRoute"), &MyDocument::testMergeSelectedRoute},
        {QStringLiteral("testSectionOperateWithOther"), &MyDocument::testSectionOperateWithOther},
        {QStringLiteral("testMergeDiaryEntries"), &MyDocument::testMergeDiaryEntries},
        {QStringLiteral("testRouteMergePerformance"), &MyDocument::testRouteMergePerformance},
        {QStringLiteral("testDiaryBrowserWorkoutMerge"), &MyDocument::testDiaryBrowserWorkoutMerge},
        {QStringLiteral("testSplitScenarios"), &MyDocument::testSplitScenarios},
        {QStringLiteral("testSplitSelf"), &MyDocument::testSplitSelf},
        {QStringLiteral("testSplitOverlap"), &MyDocument::testSplitOverlap},
        {QStringLiteral("testRouteMerge"), &MyDocument::testRouteMerge},
        {QStringLiteral("testSectionInclude"), &MyDocument::testSectionInclude},
        {QStringLiteral("testRouteMergeAndSectionInclude"), &MyDocument::testRouteMergeAndSectionInclude},
        {QStringLiteral("testSectionCollapse"), &MyDocument::testSectionCollapse},
        {QStringLiteral("testSectionSplitJoin"), &MyDocument::testSectionSplitJoin},
        {QStringLiteral("testRouteWayPointExchange"), &MyDocument::testRouteWayPointExchange},
        {QStringLiteral("testRouteSectionExchange"), &MyDocument::testRouteSectionExchange},
        {QStringLiteral("testWayPointReroute"), &MyDocument::testWayPointReroute},
        {QStringLiteral("testSectionReroute"), &MyDocument::testSectionReroute},
        {QStringLiteral("testRerouteRouteEdge"), &MyDocument::testRerouteRouteEdge},
        {QStringLiteral("testIntermediateSections"), &MyDocument::testIntermediateSections},
        {QStringLiteral("testIntermediateTracks"), &MyDocument::testIntermediateTracks},
        {QStringLiteral("testRandomIntermediateTracks"), &MyDocument::testRandomIntermediateTracks},
        {QStringLiteral("testRandomMergeAndConsolidateLoop"), &MyDocument::testRandomMergeAndConsolidateLoop},
        {QStringLiteral("testSectionSwap"), &MyDocument::testSectionSwap},
        {QStringLiteral("testUndo"), &MyDocument::testUndo},
        {QStringLiteral("testWorkoutFlush"), &MyDocument::testWorkoutFlush},
        {QStringLiteral("testValueChangeNotification"), &MyDocument::testValueChangeNotification},
    };
}

// ---- Random source and fixtures ----

void MyDocument::setTestCaseRandomGenerator(const std::shared_ptr<QRandomGenerator> &generator)
{
    // A generator with a fixed seed makes the random cases repeatable. Null drops the present one,
    // and the next draw then makes a new one with an unpredictable seed.
    _testCaseRandomGenerator = generator;
}

// Every random number of these cases is drawn here, so one installed generator controls them all.
// It is made on first use from a seed of the global generator.
quint32 MyDocument::nextTestCaseRandomNumber()
{
    if (!_testCaseRandomGenerator)
        _testCaseRandomGenerator = std::make_shared<QRandomGenerator>(QRandomGenerator::global()->generate());
    return _testCaseRandomGenerator->generate();
}

// Turns a random number into a small shift of latitude or longitude, from -0.00025 up to just
// below 0.00025. For example 75000 gives the fraction 0.75 and the step 0.75 * 0.0005 - 0.00025 =
// 0.000125, while a fraction of 0.5 gives no movement.
double MyDocument::testCaseRandomStep(quint32 random) const
{
    return networktestcases::fractionOf(random) * 0.0005 - 0.00025;
}

// Latitude is moved before longitude, with one number drawn for each; changing that order would
// change the path a given seed produces. The second check looks at the point already moved in
// latitude. A point that is invalid from the start comes back unchanged and uses up no random
// number.
GeoPoint MyDocument::randomlyMovedGeoPoint(const GeoPoint &point)
{
    GeoPoint moved = point;
    if (HVIsValidWGSGeoPoint(moved))
        moved.lat += testCaseRandomStep(nextTestCaseRandomNumber());
    if (HVIsValidWGSGeoPoint(moved))
        moved.lon += testCaseRandomStep(nextTestCaseRandomNumber());
    return moved;
}

// An empty result means that there is no folder of fixtures. Otherwise the path is only put
// together; whether the file exists is not checked here.
QString MyDocument::developerTestDataPath(const QString &fileName) const
{
    const QString folder = mrtest::fixturesFolder();
    if (folder.isEmpty())
        return {};
    return QDir(folder).filePath(fileName);
}

// ---- Raising on purpose ----

void MyDocument::testCrash()
{
    // Despite its name this raises a failed assertion and does no invalid memory access. Whether
    // the program ends depends on who catches what the handler raises.
    networktestcases::failTestAssertion(QStringLiteral("testCrash"), this, __LINE__, QStringLiteral("TEST"));
}

void MyDocument::testCrashReport()
{
    networktestcases::failTestAssertion(QStringLiteral("testCrashReport"), this, __LINE__,
                      QStringLiteral("This was no error, just a test, if the error reporting is 0x100000 working or not..."));
}

// The list is constant and empty, so its size of 0 fails the expectation on each run.
void MyDocument::testException()
{
    const QList<platform::ObjectPtr> array;
    MRTestEnsure(array.size() > 1, "[array count] > 1");
}

// ---- Snapshots ----

void MyDocument::testModelSnapshotMutation()
{
    // The snapshot takes the place of the model's present contents, so this case is for a document
    // whose network may be lost.
    const auto snapShot = _ibModelController->replaceContentsByModelSnaphotFromPath(
        developerTestDataPath(TestSnapshotFileName));
    MRTestEnsureNotNil(snapShot, "snapShot");
    const QVariantMap mutation = snapShot->userInfo().value(MRModelSnapshot::MappedMutationKey).toMap();
    // Only a recorded split of two sections is followed up, since the entry "object" is read below
    // as a section. Any other action ends the case with the snapshot loaded.
    if (mutation.value(QStringLiteral("action")).toString() != QLatin1String("splitSection:withSection:"))
        return;
    const auto section = platform::objectFromVariant<MRSection>(mutation.value(QStringLiteral("object")));
    if (!section)
        return;
    _ibModelController->setSelectedSection(section);
    if (MapView *map = mapView()) {
        // The zoom is set before scrolling, so that the section is brought into view at the scale
        // that stays.
        map->setZoomLevel(2);
        map->scrollSectionToVisible(section, false);
    }
}

// Merges a recorded workout with its recorded route and logs the figures of both for comparison.
// In the mutation the route is an object, but the workout is a dictionary from which it has to be
// rebuilt. A snapshot that cannot be loaded ends this case quietly, whereas
// testModelSnapshotMutation raises.
void MyDocument::testMergeWorkoutWithRouteFromSnapshot()
{
    const auto snapShot = _ibModelController->replaceContentsByModelSnaphotFromPath(
        developerTestDataPath(TestSnapshotFileName));
    if (!snapShot)
        return;
    const QVariantMap mutation = snapShot->userInfo().value(MRModelSnapshot::MappedMutationKey).toMap();
    const auto route = platform::objectFromVariant<MRRoute>(mutation.value(QStringLiteral("route")));
    const QVariant workoutForm = mutation.value(QStringLiteral("workout"));
    // The type is tested before toMap(), which would turn any unsuitable value into an empty map
    // and hide that there is no workout.
    if (!route || workoutForm.typeId() != QMetaType::QVariantMap)
        return;
    auto workout = MRWorkout::workout();
    MRSerializationMapping mapping;
    if (!workout->initWithDictionary(workoutForm.toMap(), mapping))
        return;
    workout->mergeWithRoute(route);

    platform::systemLog(QStringLiteral("# ----------------"));
    platform::systemLog(QStringLiteral("workout distance: %1").arg(workout->distance(), 0, 'f', 6));
    platform::systemLog(QStringLiteral("route distance: %1").arg(route->distance(), 0, 'f', 6));
    platform::systemLog(QStringLiteral("workout trackPoints: %1").arg(workout->trackPoints().size()));
    platform::systemLog(QStringLiteral("route trackPoints: %1").arg(route->arrangedRoutePoints().size()));
    MRTestTraceMarker();
    // The merged workout is shown as a preview only; no route made from it is added to the model.
    setPreviewRoute(MRRoute::routeWithWorkout(workout));
}

// ---- Removing and trimming ----

void MyDocument::testRemoveAllTracksExceptSelection()
{
    const auto model = _ibModelController;
    // Read before anything is removed, because removals may change the selection. With no section
    // selected, all sections and way points go.
    const auto kept = model->selectedSection();
    // Routes go first, then sections, then way points. Each step removes what uses the next, so no
    // remaining route or section is left pointing at something already taken away.
    model->removeRoutes(model->routes());
    for (const auto &section : model->sections()) {
        if (section != kept)
            model->removeSection(section);
    }
    MRModelController::WayPoints gone;
    for (const auto &wayPoint : model->wayPoints()) {
        // The two end points of the kept section have to stay, as its track still begins and ends
        // at them.
        if (!kept || (wayPoint != kept->startWayPoint() && wayPoint != kept->endWayPoint()))
            gone.append(wayPoint);
    }
    model->removeWayPoints(gone);
}

// Trims the track at the points selected in the track table. A workout selected in the import
// panel takes precedence over the active route, and the route is looked up only when there is no
// such workout.
void MyDocument::testEditTrack()
{
    const platform::IndexList selection = _ibActiveTrackController->selectionIndexes();
    if (selection.isEmpty())
        return;
    // Only the smallest and largest index count, so the order of the selection does not matter and
    // gaps within it are treated as selected.
    const qsizetype first = *std::min_element(selection.begin(), selection.end());
    const qsizetype last = *std::max_element(selection.begin(), selection.end());

    const auto panel = activeWorkoutImportController();
    const auto workout = panel ? panel->selectedWorkout() : nullptr;
    const auto route = workout ? nullptr : activeSelectedRoute();
    qsizetype count = 0;
    if (workout) {
        count = workout->trackPoints().size();
    } else if (route) {
        const auto &track = _ibActiveTrackController->contentTrack();
        count = track ? qsizetype(track->count()) : 0;
    } else {
        return;
    }

    // The selected points go together with the nearer end of the track.
    const bool cutBefore = first < count - last;
    // With 100 points and 10 to 20 selected, 10 < 100 - 20 holds, so the cut is at index 20 with
    // edge 0, the start. With 70 to 80 selected, 70 < 20 fails, so the cut is at index 70 with
    // edge 1, the end.
    const std::size_t index = std::size_t(cutBefore ? last : first);
    const int edge = cutBefore ? 0 : 1;

    if (workout) {
        const auto trimmed = workout->trimmedWorkoutAtIndex(index, edge);
        if (!trimmed)
            return;
        const auto trimmedRoute = MRRoute::routeWithWorkout(trimmed);
        // Workout and route of the item are replaced together, so that both describe the same
        // trimmed points. This branch leaves the document's network alone; only the route branch
        // below edits it.
        if (const auto item = panel->selectedRouteItem()) {
            item->setWorkout(trimmed);
            item->setRoute(trimmedRoute);
        }
        setPreviewRoute(trimmedRoute);
        return;
    }
    const auto mutation = std::make_shared<MRModelMutationController>();
    mutation->trimRoute(route, index, std::size_t(edge));
}

// ---- Merging ----

void MyDocument::testMergeSelectedRoute()
{
    const auto active = activeRouteFromTrackContainer();
    if (!active)
        return;
    // A copy has the same course as its original, which tests the merge on tracks that coincide
    // along their whole length.
    const auto copy = MRRoute::routeWithRoute(active);
    if (!copy)
        return;
    copy->setName(QStringLiteral("copy"));
    _ibModelController->undoableAddRoute(copy);
    const auto merge = std::make_shared<MRModelMergeController>(_ibModelController);
    merge->consolidatedMergeRoute(copy, TestCaseMergeOptions);
    // The merge may put another route in the place of the original, so the selection goes to what
    // the merge controller maps it to and not to the old object.
    _ibModelController->setSelectedRoute(merge->mappedRoute(active));
}

// Works only in a document that holds these two sections, and raises if either is missing. The
// intermediate section is computed from both before they are deleted, and if there is none, both
// remain.
void MyDocument::testSectionOperateWithOther()
{
    const auto section = _ibModelController->sectionWithIdentifier(QStringLiteral("MRSection_P79QFL"));
    const auto otherSection = _ibModelController->sectionWithIdentifier(QStringLiteral("MRSection_QY9QFL"));
    MRTestEnsureNotNil(section, "section");
    MRTestEnsureNotNil(otherSection, "otherSection");
    const auto intermediate = section->intermediateSectionWithSection(otherSection);
    if (!intermediate)
        return;
    _ibModelController->undoableDeleteObject(section);
    _ibModelController->undoableDeleteObject(otherSection);
    _ibModelController->undoableAddSection(intermediate);
}

// Merges those diary routes whose bounding box contains one fixed point. A box from 1, 1 to 3, 3
// would contain the point 2, 2, and one whose edge runs exactly through the point counts too. This
// tests the box alone: the track itself may pass some way off.
void MyDocument::testMergeDiaryEntries()
{
    const auto diary = DiaryWindowController::sharedInstance();
    if (!diary)
        return;
    QList<std::shared_ptr<MRRoute>> routes;
    for (const auto &entry : diary->diaryEntries()) {
        const auto route = entry ? entry->route() : nullptr;
        if (!route)
            continue;
        const GeoRect bounds = route->geoBounds();
        // Without two valid corners the comparison below would say nothing about where the route
        // lies, so such an entry is left out.
        if (!HVIsValidGeoPoint(bounds.botLeft) || !HVIsValidGeoPoint(bounds.topRight))
            continue;
        if (bounds.botLeft.lat <= DiaryMergePointLatitude && bounds.botLeft.lon <= DiaryMergePointLongitude
            && bounds.topRight.lon >= DiaryMergePointLongitude && bounds.topRight.lat >= DiaryMergePointLatitude)
            routes.append(route);
    }
    // The routes are merged one after another into the same network, so each later duration is
    // measured against a network that already contains the earlier ones.
    for (const auto &route : routes) {
        _ibModelController->undoableAddRoute(route);
        QElapsedTimer timer;
        timer.start();
        const auto merge = std::make_shared<MRModelMergeController>(_ibModelController);
        merge->consolidatedMergeRoute(route, TestCaseMergeOptions);
        // Nanoseconds are divided by 1e9 to give seconds, so 1250000000 is logged as 1.25. Adding
        // the route lies before the start of the timer and is not counted.
        platform::systemLog(QStringLiteral("duration: %1").arg(double(timer.nsecsElapsed()) / 1e9, 0, 'f', 2));
    }
}

// Times the merge of one route from a GPX file. Map updates and undo registration are off
// meanwhile, so that their cost does not enter the duration.
void MyDocument::testRouteMergePerformance()
{
    const QString path = developerTestDataPath(TestRouteMergeFileName);
    if (path.isEmpty())
        return;
    const auto route = MRGPXExchange::sharedInstance().unarchiveRouteFromGPXWithFile(path);
    if (!route)
        return;
    platform::systemLog(QStringLiteral("------------------ start ------------------ "));
    // Switched off only after the last early return, so that no path leaves the case with either
    // still off. Each disabling of undo registration has to be matched by one enabling.
    setUpdateOnObserve(false);
    _undoManager->disableUndoRegistration();
    // Both come back on however the merge ends, so the map and undo keep working afterwards.
    const auto restore = qScopeGuard([this] {
        _undoManager->enableUndoRegistration();
        setUpdateOnObserve(true);
    });
    // Undo registration is off at this point, so in spite of the method's name the added route
    // leaves no undo step.
    _ibModelController->undoableAddRoute(route);
    QElapsedTimer timer;
    timer.start();
    const auto merge = std::make_shared<MRModelMergeController>(_ibModelController);
    merge->consolidatedMergeRoute(route, TestCaseMergeOptions);
    platform::systemLog(QStringLiteral("duration: %1").arg(double(timer.nsecsElapsed()) / 1e9, 0, 'f', 2));
}

// Needs a workout selected in the diary browser of the source panel. The preview is taken off the
// map first, so that it does not lie over the merged route.
void MyDocument::testDiaryBrowserWorkoutMerge()
{
    DiaryBrowserController *browser = _sourceController ? _sourceController->diaryBrowser() : nullptr;
    const auto workout = browser ? browser->selectedWorkout() : nullptr;
    if (!workout)
        return;
    if (MapView *map = mapView())
        map->setPreviewRoute(nullptr);
    const auto route = MRRoute::routeWithWorkout(workout);
    if (!route)
        return;
    _ibModelController->undoableAddRoute(route);
    const auto merge = std::make_shared<MRModelMergeController>(_ibModelController);
    // The route returned by the merge is selected, not the one passed in, which the merge may have
    // replaced.
    _ibModelController->setSelectedRoute(merge->consolidatedMergeRoute(route, TestCaseMergeOptions));
}

// The selected route is merged as it stands. Unlike the other merge cases this one adds nothing
// first, since the route is taken from the model.
void MyDocument::testRouteMerge()
{
    const auto route = _ibModelController->selectedRoute();
    if (!route)
        return;
    const auto merge = std::make_shared<MRModelMergeController>(_ibModelController);
    _ibModelController->setSelectedRoute(merge->consolidatedMergeRoute(route, TestCaseMergeOptions));
}

// ---- Splitting, joining and collapsing ----

void MyDocument::testSplitScenarios()
{
    const auto ba = _ibModelController->sectionWithComment(QStringLiteral("ba"));
    const auto ab = _ibModelController->sectionWithComment(QStringLiteral("ab"));
    const auto aa = _ibModelController->sectionWithComment(QStringLiteral("aa"));
    const auto bb = _ibModelController->sectionWithComment(QStringLiteral("bb"));
    // The sections "ab" and "ba" are required: if one is missing the result stays empty and the
    // expectation below raises. "aa" and "bb" are optional and are deleted only after the new
    // sequences have been added.
    const MRSection::SplitResult splitResult = ab && ba ? ab->splitAtOverlapWithSection(ba) : MRSection::SplitResult();
    MRTestEnsure(!splitResult.isEmpty() && splitResult.size() == 2, "splitResult && [splitResult count] == 2");
    MRTestTrace(splitResult, "splitResult");
    _ibModelController->undoableAddSequences(splitResult);
    if (aa)
        _ibModelController->undoableDeleteObject(aa);
    if (bb)
        _ibModelController->undoableDeleteObject(bb);
}

void MyDocument::testSplitSelf()
{
    const auto section = _ibModelController->selectedSection();
    if (!section)
        return;
    const auto merge = std::make_shared<MRModelMergeController>(_ibModelController);
    merge->splitSelfSection(section);
}

// Splits the selected section where it overlaps a neighbour and puts the pieces in place of the
// old sections. Without any neighbour the section is split against itself instead.
void MyDocument::testSplitOverlap()
{
    const auto section = _ibModelController->selectedSection();
    if (!section)
        return;
    const auto nearSections = _ibModelController->sectionsNearSection(section);
    if (nearSections.isEmpty()) {
        testSplitSelf();
        return;
    }
    const auto merge = std::make_shared<MRModelMergeController>(_ibModelController);
    for (const auto &other : nearSections) {
        const MRSection::SplitResult result = section->splitAtOverlapWithSection(other);
        // No overlap with this neighbour, so the next one is tried and the model is untouched so
        // far.
        if (result.isEmpty())
            continue;
        // The order matters: the pieces join the model first, then they are exchanged for the old
        // section, and only then is that one deleted. Deleting it earlier would take it away from
        // the routes before its replacement is in place.
        _ibModelController->undoableAddSequences(result);
        merge->exchangeSection(section, result.at(0));
        _ibModelController->undoableDeleteObject(section);
        // The first sequence stands for the selected section and the second for the neighbour.
        // With a single sequence the neighbour keeps its place.
        if (result.size() > 1) {
            merge->exchangeSection(other, result.at(1));
            _ibModelController->undoableDeleteObject(other);
        }
        // The section has given way to its pieces: splitting it again against the next
        // neighbour would add a second copy of its track beside them.
        if (!_ibModelController->containsSection(section.get()))
            break;
    }
}

// Only logs and changes nothing. Both directions are tested, with the same tolerance, because
// inclusion is not symmetric: a short section may lie within a long one without the long one lying
// within the short.
void MyDocument::testSectionInclude()
{
    const auto section = _ibModelController->selectedSection();
    if (!section)
        return;
    for (const auto &other : _ibModelController->sectionsConnectedToSection(section, 0)) {
        platform::systemLog(QStringLiteral("# ---------------------------"));
        platform::systemLog(
            QStringLiteral("# --\n%1\n%2\n--").arg(hvdebug::describe(section), hvdebug::describe(other)));
        const bool includesOther = section->includesSection(other.get(), 50.0);
        const bool includedByOther = other->includesSection(section.get(), 50.0);
        platform::systemLog(
            QStringLiteral("# %1 %2 %3").arg(mrtest::addressText(section.get()), mrtest::addressText(other.get())).arg(int(includesOther)));
        platform::systemLog(
            QStringLiteral("# %1 %2 %3").arg(mrtest::addressText(other.get()), mrtest::addressText(section.get())).arg(int(includedByOther)));
        if (includesOther || includedByOther)
            MRTestTraceMarker();
    }
    MRTestTraceMarker();
}

// A selected section wins over a selected route, so clear the section selection to reach the
// merge.
void MyDocument::testRouteMergeAndSectionInclude()
{
    if (_ibModelController->selectedSection())
        testSectionInclude();
    else
        testRouteMerge();
}

void MyDocument::testSectionCollapse()
{
    const auto section = _ibModelController->selectedSection();
    if (!section)
        return;
    const auto merge = std::make_shared<MRModelMergeController>(_ibModelController);
    merge->collapseSection(section);
}

// Does one of two opposite edits depending on the selection: a selected section is split at half
// its length, for example at 600 for a length of 1200. Otherwise the sections meeting at the
// selected way point are joined.
void MyDocument::testSectionSplitJoin()
{
    const auto merge = std::make_shared<MRModelMergeController>(_ibModelController);
    if (const auto section = _ibModelController->selectedSection()) {
        const GeoPoint middle = section->geoPointAtDistance(section->distance() / 2);
        const auto sequence = merge->splitSection(section, middle);
        const auto wayPoints = sequence ? sequence->arrangedWayPoints() : QList<std::shared_ptr<MRWayPoint>>();
        // Index 1 is the way point after the start, which in a section cut in two is the point of
        // the cut. A failed split gives an empty list, and the selection then stays as it was.
        if (wayPoints.size() > 1)
            _ibModelController->setSelectedWayPoint(wayPoints.at(1));
        return;
    }
    if (const auto wayPoint = _ibModelController->selectedWayPoint()) {
        if (const auto joined = merge->joinSectionsAtWayPoint(wayPoint))
            _ibModelController->setSelectedSection(joined);
    }
}

// ---- Exchanges ----

void MyDocument::testRouteWayPointExchange()
{
    const auto a = _ibModelController->wayPointWithName(QStringLiteral("A"));
    const auto x = _ibModelController->wayPointWithName(QStringLiteral("X"));
    if (!a || !x)
        return;
    const auto merge = std::make_shared<MRModelMergeController>(_ibModelController);
    merge->exchangeWayPoint(a, x);
}

// The selected route is only a condition for running. The exchange itself is given the two
// sections and no route. Of several parallel sections the last is taken.
void MyDocument::testRouteSectionExchange()
{
    const auto route = _ibModelController->selectedRoute();
    const auto section = _ibModelController->selectedSection();
    if (!route || !section)
        return;
    const auto parallels = _ibModelController->sectionsParallelToSection(section);
    if (parallels.isEmpty())
        return;
    const auto merge = std::make_shared<MRModelMergeController>(_ibModelController);
    merge->exchangeSection(section, parallels.last());
}

// ---- Detours ----

void MyDocument::testWayPointReroute()
{
    const auto route = _ibModelController->selectedRoute();
    const auto wayPoint = _ibModelController->selectedWayPoint();
    if (!route || !wayPoint)
        return;
    // The map is handed to the controller before the search starts, because the search may ask it
    // for view geometry.
    const auto controller = networktestcases::detourController(_ibModelController, mapView());
    networktestcases::addSelectedDetour(*_ibModelController, controller->findDetourRoute(route, wayPoint));
}

// Like testWayPointReroute, but the selected section chooses the overload of findDetourRoute. In
// both cases an unsuccessful search leaves the network unchanged.
void MyDocument::testSectionReroute()
{
    const auto route = _ibModelController->selectedRoute();
    const auto section = _ibModelController->selectedSection();
    if (!route || !section)
        return;
    const auto controller = networktestcases::detourController(_ibModelController, mapView());
    networktestcases::addSelectedDetour(*_ibModelController, controller->findDetourRoute(route, section));
}

// Searches a detour for the place where the route meets the way point "A", leading to the selected
// way point. The result is shown as a preview only and does not enter the network, unlike the
// detours of the two cases before.
void MyDocument::testRerouteRouteEdge()
{
    const auto route = _ibModelController->selectedRoute();
    const auto wayPoint = _ibModelController->selectedWayPoint();
    const auto a = _ibModelController->wayPointWithName(QStringLiteral("A"));
    if (!route || !wayPoint || !a)
        return;
    const std::size_t index = route->indexOfWayPoint(a.get(), 2);
    // NSNotFound means that "A" does not lie on the route. It is a marker and not a position, so
    // it must not be passed on as an index. The cast brings it to the unsigned type of the index
    // for the comparison.
    if (index == std::size_t(NSNotFound))
        return;
    const auto controller = MRRouteController::routeControllerWithModel(_ibModelController);
    if (const auto detour = controller->findDetourRouteFor(route, index, wayPoint)) {
        setPreviewRoute(detour);
        if (MapView *map = mapView())
            map->update();
    }
}

// ---- Intermediate sections and tracks ----

void MyDocument::testIntermediateSections()
{
    const auto section = _ibModelController->selectedSection();
    if (!section)
        return;
    const auto parallels = _ibModelController->sectionsParallelToSection(section);
    if (parallels.isEmpty())
        return;
    if (const auto intermediate = section->intermediateSectionWithSection(parallels.last())) {
        // Adding and selecting both go through the undoable calls, so that undo also restores the
        // earlier selection.
        _ibModelController->undoableAddSection(intermediate);
        _ibModelController->undoableSetSelectedSection(intermediate);
    }
}

// Does the work of testIntermediateSections at the level of tracks and builds the section from the
// resulting points. Both sections need a track, which is checked before it is dereferenced. The
// section is added and selected by the plain calls here, not by the undoable ones.
void MyDocument::testIntermediateTracks()
{
    const auto section = _ibModelController->selectedSection();
    if (!section || !section->track())
        return;
    const auto parallels = _ibModelController->sectionsParallelToSection(section);
    if (parallels.isEmpty() || !parallels.last()->track())
        return;
    const auto track = section->track()->intermediateTrackWith(parallels.last()->track().get());
    if (!track)
        return;
    const auto intermediate = MRSection::sectionWithTrackPoints(track->trackPoints());
    if (!intermediate)
        return;
    _ibModelController->addSection(intermediate);
    _ibModelController->setSelectedSection(intermediate);
    if (MapView *map = mapView())
        map->scrollSectionToVisible(intermediate, false);
}

// Clears the sections and way points of the document, then builds two tracks from one random walk
// and computes the track between them. As both take their points from the same walk and share its
// first and last point, they run close together without being equal.
void MyDocument::testRandomIntermediateTracks()
{
    const auto model = _ibModelController;
    for (const auto &section : model->sections())
        model->removeSection(section, true);
    model->removeWayPoints(model->wayPoints());

    GeoPoint position = HVZeroGeoPoint;
    position.lon = RandomNetworkCenterLongitude;
    position.lat = RandomNetworkCenterLatitude;
    position.alt = RandomNetworkCenterAltitude;
    const auto start = MRTrackPoint::trackPointWithGeoPosition(position);
    MRTrack::TrackPoints a{start};
    MRTrack::TrackPoints b{start};
    for (int i = 0; i < 100; ++i) {
        // The walk goes on from each new position even when the point is given to neither track,
        // so gaps appear in the tracks but not in the walk.
        position = randomlyMovedGeoPoint(position);
        const auto point = MRTrackPoint::trackPointWithGeoPosition(position);
        const double u = networktestcases::fractionOf(nextTestCaseRandomNumber()) * 3;
        // The value lies from 0 to below 3, which gives about a third of the points to each
        // outcome. The fraction 0.2 becomes 0.6 and goes to the first track, 0.9 becomes 2.7 and
        // goes to the second, and 0.5 becomes 1.5 and is dropped.
        if (u < 1)
            a.append(point);
        else if (u > 2)
            b.append(point);
    }
    position = randomlyMovedGeoPoint(position);
    const auto end = MRTrackPoint::trackPointWithGeoPosition(position);
    // One and the same point object closes both tracks, as one object opened them.
    a.append(end);
    b.append(end);

    const auto sectionA = MRSection::sectionWithTrackPoints(a);
    const auto sectionB = MRSection::sectionWithTrackPoints(b);
    if (!sectionA || !sectionB)
        return;
    model->addSection(sectionA);
    model->addSection(sectionB);
    const auto track = sectionA->track()->intermediateTrackWith(sectionB->track().get());
    const auto intermediate = track ? MRSection::sectionWithTrackPoints(track->trackPoints()) : nullptr;
    if (!intermediate)
        return;
    model->addSection(intermediate);
    model->setSelectedSection(intermediate);
    if (MapView *map = mapView())
        map->scrollSectionToVisible(intermediate, false);
}

// Makes two random routes, named "1" and "0", and merges each into the network. Both start close
// to the same centre, so they are likely to cross or overlap and give the merge something to do.
void MyDocument::testRandomMergeAndConsolidateLoop()
{
    QElapsedTimer timer;
    timer.start();
    GeoPoint center = HVZeroGeoPoint;
    center.lon = RandomNetworkCenterLongitude;
    center.lat = RandomNetworkCenterLatitude;
    center.alt = RandomNetworkCenterAltitude;

    std::shared_ptr<MRRoute> lastRoute;
    for (int pass = 1; pass >= 0; --pass) {
        GeoPoint position = randomlyMovedGeoPoint(center);
        const auto startWayPoint = MRWayPoint::wayPointWithGeoPoint(position);
        MRTrack::TrackPoints points{startWayPoint};
        // Gives 0 to 99 steps; the fraction 0.375 becomes 37.5 and so 37. This number is drawn
        // before the first fraction, and swapping the two would change the network a given seed
        // produces.
        const int steps = int(std::floor(networktestcases::fractionOf(nextTestCaseRandomNumber()) * 100));
        double fraction = networktestcases::fractionOf(nextTestCaseRandomNumber());
        for (int i = 0; i < steps; ++i) {
            // The latitude moves by the fraction drawn last, the longitude by a fresh one.
            if (HVIsValidWGSGeoPoint(position))
                position.lat += fraction * 0.0005 - 0.00025;
            if (HVIsValidWGSGeoPoint(position))
                position.lon += testCaseRandomStep(nextTestCaseRandomNumber());
            points.append(MRTrackPoint::trackPointWithGeoPosition(position));
            // Drawn at the end of a step for use in the next. The one left over after the last
            // step decides below how the route ends.
            fraction = networktestcases::fractionOf(nextTestCaseRandomNumber());
        }
        // A loop needs a point to turn at: back to the start straight away would be a section
        // of no length.
        if (fraction * 2 <= 1 || steps == 0) {
            position = randomlyMovedGeoPoint(position);
            points.append(MRWayPoint::wayPointWithGeoPoint(position));
        } else {
            // The start way point itself is appended, not a new one at the same position, so the
            // section begins and ends at one object.
            points.append(startWayPoint);
        }
        const auto section = MRSection::sectionWithTrackPoints(points);
        // A pass without a section is given up and not repeated, so fewer than two routes may
        // result.
        if (!section)
            continue;
        const auto route = MRRoute::routeWithSection(section);
        route->setName(QString::number(pass));
        _ibModelController->undoableAddRoute(route);
        const auto merge = std::make_shared<MRModelMergeController>(_ibModelController);
        lastRoute = merge->consolidatedMergeRoute(route, TestCaseMergeOptions);
    }
    HVTrace(QStringLiteral("took %1 seconds").arg(double(timer.elapsed()) / 1000.0, 0, 'f', 0));

    if (MapView *map = mapView())
        map->setCenterGeoPoint(center);
    // Reached with no route when no pass made one or when the last merge returned none. The last
    // route of the model, if there is one, is then selected and shown instead.
    if (!lastRoute && !_ibModelController->routes().isEmpty())
        lastRoute = _ibModelController->routes().last();
    if (!lastRoute)
        return;
    _ibModelController->setSelectedRoute(lastRoute);
    if (MapView *map = mapView())
        map->zoomToFitRoute(lastRoute, false);
}

// ---- Single edits ----

void MyDocument::testSectionSwap()
{
    // Reverses the selected section itself, not a copy.
    if (const auto section = _ibModelController->selectedSection())
        section->reverse();
}

// Changes the altitude of all way points and the track of the last section within one undo group,
// so that a single undo should take everything back. The check for sections comes before the group
// is opened, so an empty document gets no empty group.
void MyDocument::testUndo()
{
    const auto sections = _ibModelController->sections();
    if (sections.isEmpty())
        return;
    _undoManager->beginUndoGrouping();
    // The group closes however the test ends, so that the document's undo stays usable.
    const auto closeGroup = qScopeGuard([this] { _undoManager->endUndoGrouping(); });
    for (const auto &wayPoint : _ibModelController->wayPoints())
        wayPoint->setValueForKey(200.0, QStringLiteral("altitude"));
    const auto selectedSection = sections.last();
    // This is a copy of the list: removing a point has no effect on the section until the list is
    // written back below. Index 1 is removed and not 0, so that the track keeps its first point.
    MRTrack::TrackPoints points = selectedSection->trackPoints();
    if (points.size() > 1)
        points.removeAt(1);
    selectedSection->setValueForKey(platform::toVariant(points), QStringLiteral("trackPoints"));
    // An inconsistent section raises here while the undo group is still open, which is why the
    // group is closed by the guard and not by a last statement.
    MRTestEnsure(selectedSection->validateForConsistencyWithError(nullptr),
                 "[selectedSection validateForConsistencyWithError:((void *)0)]");
}

// Takes the workout off the active route and then announces by hand that the arranged points have
// changed. Observers of that key read a value derived from the route, which they would not
// otherwise be told to read again. The two calls belong together and in this order.
void MyDocument::testWorkoutFlush()
{
    const auto route = activeRouteFromTrackContainer();
    if (!route)
        return;
    route->setWorkout(nullptr);
    willChangeValueForKey(ArrangedRoutePointsForActiveRouteKey);
    didChangeValueForKey(ArrangedRoutePointsForActiveRouteKey);
}

// Announces a change of the route's bounds without changing them, which shows whether observers
// react to the notification alone.
void MyDocument::testValueChangeNotification()
{
    const auto route = activeRouteFromTrackContainer();
    if (!route)
        return;
    route->willChangeValueForKey(QStringLiteral("geoBounds"));
    route->didChangeValueForKey(QStringLiteral("geoBounds"));
    platform::systemLog(QStringLiteral("didChangeValueForKey: bounds"));
}
