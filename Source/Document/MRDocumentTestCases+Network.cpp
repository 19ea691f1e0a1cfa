/*
 * Drives the model and merge controllers of an open document through single editing operations,
 * each held in a parameterless member function that a table pairs with its name. Input comes from
 * the current selection, from elements looked up by a fixed name, from fixture files or from
 * random walks. The merge cases that bring in a route add it to the model first and then hand it
 * to a merge controller made for that one merge. The random cases draw from one shared generator,
 * so the order of draws is part of their result. Some cases edit through the undoable calls, while
 * others change the model directly or only show a preview.
 */
#include "MRDocumentTestCases.h"

#include "MyDocument.h"
#include "MRDocumentMap.h"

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
#include "Diary/DocumentSourceController.h"
#include "Diary/MRDocumentSourcePane.h"
#include "ImportExport/MRDocumentWorkoutImportPanes.h"
#include "SidePanels/MRRouteItemBrowser.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/UserDefaults.h"

#include <QDir>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QScopeGuard>

#include <algorithm>
#include <cmath>

// The cases were the document's own operations: their traces and failure reports keep naming the
// document, which is what developers search the log for. Restored at the end of the file, as the
// build joins source files.
#pragma push_macro("Q_FUNC_INFO")
#undef Q_FUNC_INFO
// Macros expand where they are used, so a macro from the headers above that mentions Q_FUNC_INFO
// picks up this definition in the code below, while inline functions in those headers keep the
// earlier one. That is why it has to stand after the includes.
#define Q_FUNC_INFO mrtest::documentFunctionName(__PRETTY_FUNCTION__)

namespace networktestcases {

// A plain assertion of the test category: the description alone, without the "#ensure" form.
void failTestAssertion(const QString &selector, const platform::Object *document, int line,
                                    const QString &description)
{
    // The selector is wrapped into an Objective-C style method name, so "testCrash" is reported as
    // "-[MyDocument(TestCases) testCrash]". The file name is a fixed text, and the line is
    // whatever the caller passes in.
    platform::AssertionHandler::current().handleFailure(QStringLiteral("-[MyDocument(TestCases) %1]").arg(selector),
                                                        hvdebug::describeObject(document),
                                                        QStringLiteral("MyDocumentDbgTests"), line, description);
}

// The fraction of a 32-bit random number that the generators draw: (r mod 100000) / 100000.
double fractionOf(quint32 random)
{
    // The remainder lies between 0 and 99999, so the result runs from 0 up to 0.99999 and never
    // reaches 1. For example, 250000 leaves 50000 and gives 0.5. Code that scales the fraction
    // relies on this open upper end.
    return double(random % 100000) / 100000.0;
}

// A route controller that asks the document's map for its view geometry.
std::shared_ptr<MRRouteController> detourController(const std::shared_ptr<MRModelController> &model, MapView *map)
{
    // The map goes in as a plain pointer while the controller is shared. The callers keep the
    // controller in a local variable, so their reference to it ends with the test case.
    const auto controller = std::make_shared<MRRouteController>(model);
    controller->setViewHelper(map);
    return controller;
}

// A detour that was found joins the network with undo and becomes the selected route.
void addSelectedDetour(MRModelController &model, const std::shared_ptr<MRRoute> &detour)
{
    // An empty pointer means that no detour was found. The network and the selection then stay as
    // they were.
    if (!detour)
        return;
    // The route is added before it is selected, so the selection refers to a route that has
    // already been handed to the model.
    model.undoableAddRoute(detour);
    model.setSelectedRoute(detour);
}

} // namespace networktestcases

// Pairs each test name with the member function that runs it. The names are typed by hand and the
// compiler does not compare them with the functions, so renaming a case means changing both halves
// of its entry. A new case that is not entered here is missing from the returned list.
QList<MRDocumentTestCases::TestCase> MRDocumentTestCases::networkEditingTestCases()
{
    return {
        {QStringLiteral("testCrash"), &MRDocumentTestCases::testCrash},
        {QStringLiteral("testCrashReport"), &MRDocumentTestCases::testCrashReport},
        {QStringLiteral("testException"), &MRDocumentTestCases::testException},
        {QStringLiteral("testModelSnapshotMutation"), &MRDocumentTestCases::testModelSnapshotMutation},
        {QStringLiteral("testMergeWorkoutWithRouteFromSnapshot"), &MRDocumentTestCases::testMergeWorkoutWithRouteFromSnapshot},
        {QStringLiteral("testRemoveAllTracksExceptSelection"), &MRDocumentTestCases::testRemoveAllTracksExceptSelection},
        {QStringLiteral("testEditTrack"), &MRDocumentTestCases::testEditTrack},
        {QStringLiteral("testMergeSelectedRoute"), &MRDocumentTestCases::testMergeSelectedRoute},
        {QStringLiteral("testSectionOperateWithOther"), &MRDocumentTestCases::testSectionOperateWithOther},
        {QStringLiteral("testMergeDiaryEntries"), &MRDocumentTestCases::testMergeDiaryEntries},
        {QStringLiteral("testRouteMergePerformance"), &MRDocumentTestCases::testRouteMergePerformance},
        {QStringLiteral("testDiaryBrowserWorkoutMerge"), &MRDocumentTestCases::testDiaryBrowserWorkoutMerge},
        {QStringLiteral("testSplitScenarios"), &MRDocumentTestCases::testSplitScenarios},
        {QStringLiteral("testSplitSelf"), &MRDocumentTestCases::testSplitSelf},
        {QStringLiteral("testSplitOverlap"), &MRDocumentTestCases::testSplitOverlap},
        {QStringLiteral("testRouteMerge"), &MRDocumentTestCases::testRouteMerge},
        {QStringLiteral("testSectionInclude"), &MRDocumentTestCases::testSectionInclude},
        {QStringLiteral("testRouteMergeAndSectionInclude"), &MRDocumentTestCases::testRouteMergeAndSectionInclude},
        {QStringLiteral("testSectionCollapse"), &MRDocumentTestCases::testSectionCollapse},
        {QStringLiteral("testSectionSplitJoin"), &MRDocumentTestCases::testSectionSplitJoin},
        {QStringLiteral("testRouteWayPointExchange"), &MRDocumentTestCases::testRouteWayPointExchange},
        {QStringLiteral("testRouteSectionExchange"), &MRDocumentTestCases::testRouteSectionExchange},
        {QStringLiteral("testWayPointReroute"), &MRDocumentTestCases::testWayPointReroute},
        {QStringLiteral("testSectionReroute"), &MRDocumentTestCases::testSectionReroute},
        {QStringLiteral("testRerouteRouteEdge"), &MRDocumentTestCases::testRerouteRouteEdge},
        {QStringLiteral("testIntermediateSections"), &MRDocumentTestCases::testIntermediateSections},
        {QStringLiteral("testIntermediateTracks"), &MRDocumentTestCases::testIntermediateTracks},
        {QStringLiteral("testRandomIntermediateTracks"), &MRDocumentTestCases::testRandomIntermediateTracks},
        {QStringLiteral("testRandomMergeAndConsolidateLoop"), &MRDocumentTestCases::testRandomMergeAndConsolidateLoop},
        {QStringLiteral("testSectionSwap"), &MRDocumentTestCases::testSectionSwap},
        {QStringLiteral("testUndo"), &MRDocumentTestCases::testUndo},
        {QStringLiteral("testWorkoutFlush"), &MRDocumentTestCases::testWorkoutFlush},
        {QStringLiteral("testValueChangeNotification"), &MRDocumentTestCases::testValueChangeNotification},
    };
}

// ---- Random source and fixtures ----

void MRDocumentTestCases::setTestCaseRandomGenerator(const std::shared_ptr<QRandomGenerator> &generator)
{
    // A generator with a fixed seed makes the random networks repeatable, since the random cases
    // take their numbers from it. Passing null drops the current one, and the next draw then
    // creates a freshly seeded replacement.
    _testCaseRandomGenerator = generator;
}

// The one place where the random cases get a number. The generator is created on first use and
// then kept, so a second test case continues the sequence instead of starting it again. An added
// or removed draw shifts everything that follows, even with a fixed seed.
quint32 MRDocumentTestCases::nextTestCaseRandomNumber()
{
    if (!_testCaseRandomGenerator)
        _testCaseRandomGenerator = std::make_shared<QRandomGenerator>(QRandomGenerator::global()->generate());
    return _testCaseRandomGenerator->generate();
}

// Turns a random number into a small coordinate step centred on zero. A fraction of 0 gives
// -0.00025, 0.5 gives 0 and 0.9 gives 0.0002, and the upper end of 0.00025 is not quite reached.
// In degrees of latitude the largest step is roughly 28 metres.
double MRDocumentTestCases::testCaseRandomStep(quint32 random) const
{
    return networktestcases::fractionOf(random) * 0.0005 - 0.00025;
}

// Takes one step of a random walk, latitude first and longitude second, and keeps the altitude. An
// invalid point comes back unchanged and uses up no random numbers.
GeoPoint MRDocumentTestCases::randomlyMovedGeoPoint(const GeoPoint &point)
{
    GeoPoint moved = point;
    if (HVIsValidWGSGeoPoint(moved))
        moved.lat += testCaseRandomStep(nextTestCaseRandomNumber());
    // Validity is tested again because the latitude step may have left the valid range. In that
    // case the longitude stays put and its random number is not drawn.
    if (HVIsValidWGSGeoPoint(moved))
        moved.lon += testCaseRandomStep(nextTestCaseRandomNumber());
    return moved;
}

// Builds the path of a fixture file, or returns an empty string when no fixtures folder is known.
// It does not look whether the file exists, so that is left to whoever opens it.
QString MRDocumentTestCases::developerTestDataPath(const QString &fileName) const
{
    const QString folder = mrtest::fixturesFolder();
    // Without this test an empty folder name would stand for the current directory, and the file
    // would be looked for wherever the program happens to run.
    if (folder.isEmpty())
        return {};
    return QDir(folder).filePath(fileName);
}

// ---- Raising on purpose ----

void MRDocumentTestCases::testCrash()
{
    networktestcases::failTestAssertion(QStringLiteral("testCrash"), documentObject(), __LINE__, QStringLiteral("TEST"));
}

void MRDocumentTestCases::testCrashReport()
{
    networktestcases::failTestAssertion(QStringLiteral("testCrashReport"), documentObject(), __LINE__,
                      QStringLiteral("This was no error, just a test, if the error reporting is 0x100000 working or not..."));
}

void MRDocumentTestCases::testException()
{
    const QList<platform::ObjectPtr> array;
    // The list is empty, so the condition is 0 > 1 and the expectation fails on every run.
    MRTestEnsure(array.size() > 1, "[array count] > 1");
}

// ---- Snapshots ----

void MRDocumentTestCases::testModelSnapshotMutation()
{
    // The document's contents are replaced by the snapshot before anything is checked, so
    // returning early further down does not bring the former network back.
    const auto snapShot = modelController()->replaceContentsByModelSnaphotFromPath(
        developerTestDataPath(TestSnapshotFileName));
    MRTestEnsureNotNil(snapShot, "snapShot");
    // A missing key yields an invalid variant, which converts to an empty map. The action then
    // reads as an empty string, fails the comparison and ends the test without a separate check.
    const QVariantMap mutation = snapShot->userInfo().value(MRModelSnapshot::MappedMutationKey).toMap();
    if (mutation.value(QStringLiteral("action")).toString() != QLatin1String("splitSection:withSection:"))
        return;
    const auto section = platform::objectFromVariant<MRSection>(mutation.value(QStringLiteral("object")));
    if (!section)
        return;
    modelController()->setSelectedSection(section);
    if (MapView *map = _document.map->mapView()) {
        map->setZoomLevel(2);
        map->scrollSectionToVisible(section, false);
    }
}

void MRDocumentTestCases::testMergeWorkoutWithRouteFromSnapshot()
{
    const auto snapShot = modelController()->replaceContentsByModelSnaphotFromPath(
        developerTestDataPath(TestSnapshotFileName));
    if (!snapShot)
        return;
    const QVariantMap mutation = snapShot->userInfo().value(MRModelSnapshot::MappedMutationKey).toMap();
    const auto route = platform::objectFromVariant<MRRoute>(mutation.value(QStringLiteral("route")));
    const QVariant workoutForm = mutation.value(QStringLiteral("workout"));
    // The route is expected as a live object, but the workout as a plain dictionary, from which a
    // new workout is built below. Any other form of workout ends the test here.
    if (!route || workoutForm.typeId() != QMetaType::QVariantMap)
        return;
    auto workout = MRWorkout::workout();
    MRSerializationMapping mapping;
    if (!workout->initWithDictionary(workoutForm.toMap(), mapping))
        return;
    // The route is merged into the workout first. The distances and point counts logged below
    // therefore describe the state after the merge and can be compared pair by pair.
    workout->mergeWithRoute(route);

    platform::systemLog(QStringLiteral("# ----------------"));
    platform::systemLog(QStringLiteral("workout distance: %1").arg(workout->distance(), 0, 'f', 6));
    platform::systemLog(QStringLiteral("route distance: %1").arg(route->distance(), 0, 'f', 6));
    platform::systemLog(QStringLiteral("workout trackPoints: %1").arg(workout->trackPoints().size()));
    platform::systemLog(QStringLiteral("route trackPoints: %1").arg(route->arrangedRoutePoints().size()));
    MRTestTraceMarker();
    // The merged workout is turned into a route for the map preview only, and is not added to the
    // model here.
    _document.map->setPreviewRoute(MRRoute::routeWithWorkout(workout));
}

// ---- Removing and trimming ----

void MRDocumentTestCases::testRemoveAllTracksExceptSelection()
{
    const auto model = modelController();
    // The selected section is remembered before anything is removed. If there is none, the pointer
    // is null, no section matches it, and all sections and way points go.
    const auto kept = model->selectedSection();
    model->removeRoutes(model->routes());
    for (const auto &section : model->sections()) {
        if (section != kept)
            model->removeSection(section);
    }
    // Way points are collected first and removed in one call. With a kept section from A to B,
    // everything except A and B ends up in the list.
    MRModelController::WayPoints gone;
    for (const auto &wayPoint : model->wayPoints()) {
        if (!kept || (wayPoint != kept->startWayPoint() && wayPoint != kept->endWayPoint()))
            gone.append(wayPoint);
    }
    model->removeWayPoints(gone);
}

void MRDocumentTestCases::testEditTrack()
{
    // The selected indexes may have gaps. Only the lowest and the highest count from here on, so
    // the selection is treated as one unbroken span.
    const platform::IndexList selection = _document.map->hiliteTrackController()->selectionIndexes();
    if (selection.isEmpty())
        return;
    const qsizetype first = *std::min_element(selection.begin(), selection.end());
    const qsizetype last = *std::max_element(selection.begin(), selection.end());

    const auto *panes = dynamic_cast<MRDocumentWorkoutImportPanes *>(_document.document);
    const auto panel = panes ? panes->activeWorkoutImportController() : nullptr;
    const auto workout = panel ? panel->selectedWorkout() : nullptr;
    // A workout selected in an import panel takes precedence. The model's route is asked for only
    // when there is no such workout, so at most one of the two is set.
    const auto route = workout ? nullptr : _document.model->activeSelectedRoute();
    qsizetype count = 0;
    if (workout) {
        count = workout->trackPoints().size();
    } else if (route) {
        // The count is taken from the track that the map highlights, because the selection indexes
        // above refer to that same track. A missing track counts as zero points.
        const auto &track = _document.map->hiliteTrackController()->contentTrack();
        count = track ? qsizetype(track->count()) : 0;
    } else {
        return;
    }

    // The selected points go together with the nearer end of the track.
    const bool cutBefore = first < count - last;
    // The index is the side of the selection that lies farther from the end being cut. With 10
    // points and 2 to 3 selected, 2 < 7 holds, so index 3 is used with edge 0. With 7 to 8
    // selected, 7 < 2 fails, so index 7 is used with edge 1. If equally many points lie on both
    // sides, as with 4 to 5 selected, the start is cut.
    const std::size_t index = std::size_t(cutBefore ? last : first);
    const int edge = cutBefore ? 0 : 1;

    if (workout) {
        const auto trimmed = workout->trimmedWorkoutAtIndex(index, edge);
        if (!trimmed)
            return;
        const auto trimmedRoute = MRRoute::routeWithWorkout(trimmed);
        // Workout and route of the item are replaced together, so that both describe the same
        // trimmed track. The preview below is refreshed even when no item is selected.
        if (const auto item = panel->selectedRouteItem()) {
            item->setWorkout(trimmed);
            item->setRoute(trimmedRoute);
        }
        _document.map->setPreviewRoute(trimmedRoute);
        return;
    }
    const auto mutation = std::make_shared<MRModelMutationController>();
    mutation->trimRoute(route, index, std::size_t(edge));
}

// ---- Merging ----

void MRDocumentTestCases::testMergeSelectedRoute()
{
    const auto active = _document.map->activeRouteFromTrackContainer();
    if (!active)
        return;
    const auto copy = MRRoute::routeWithRoute(active);
    if (!copy)
        return;
    copy->setName(QStringLiteral("copy"));
    // The copy follows the very track of the original, so the merge has to deal with a route that
    // overlaps another one over its whole length.
    modelController()->undoableAddRoute(copy);
    const auto merge = std::make_shared<MRModelMergeController>(modelController());
    merge->consolidatedMergeRoute(copy, TestCaseMergeOptions);
    // The selection goes to the route that the merge controller reports for the original, not to
    // the copy that was handed to the merge.
    modelController()->setSelectedRoute(merge->mappedRoute(active));
}

void MRDocumentTestCases::testSectionOperateWithOther()
{
    // The two identifiers belong to particular sections, so the case works only with a document
    // that contains both. Unlike a missing selection in other cases, a missing section here is a
    // failed expectation.
    const auto section = modelController()->sectionWithIdentifier(QStringLiteral("MRSection_P79QFL"));
    const auto otherSection = modelController()->sectionWithIdentifier(QStringLiteral("MRSection_QY9QFL"));
    MRTestEnsureNotNil(section, "section");
    MRTestEnsureNotNil(otherSection, "otherSection");
    // The new section is computed while both originals are still in the model. If none results,
    // nothing has been deleted yet and the test can simply return.
    const auto intermediate = section->intermediateSectionWithSection(otherSection);
    if (!intermediate)
        return;
    modelController()->undoableDeleteObject(section);
    modelController()->undoableDeleteObject(otherSection);
    modelController()->undoableAddSection(intermediate);
}

void MRDocumentTestCases::testMergeDiaryEntries()
{
    const auto diary = DiaryWindowController::sharedInstance();
    if (!diary)
        return;
    // The matching routes are gathered completely before the first one is merged, so finding them
    // is separate from changing the model.
    QList<std::shared_ptr<MRRoute>> routes;
    for (const auto &entry : diary->diaryEntries()) {
        const auto route = entry ? entry->route() : nullptr;
        if (!route)
            continue;
        const GeoRect bounds = route->geoBounds();
        if (!HVIsValidGeoPoint(bounds.botLeft) || !HVIsValidGeoPoint(bounds.topRight))
            continue;
        // The merge point has to lie inside the route's bounding box, borders included. This is a
        // coarse test: a route that curves around the point passes too, even if its track never
        // comes near it.
        if (bounds.botLeft.lat <= DiaryMergePointLatitude && bounds.botLeft.lon <= DiaryMergePointLongitude
            && bounds.topRight.lon >= DiaryMergePointLongitude && bounds.topRight.lat >= DiaryMergePointLatitude)
            routes.append(route);
    }
    // Routes are merged one after another, so each one meets the network that the earlier merges
    // have left. The timer starts after the route has been added, so the logged seconds cover the
    // merge alone.
    for (const auto &route : routes) {
        modelController()->undoableAddRoute(route);
        QElapsedTimer timer;
        timer.start();
        const auto merge = std::make_shared<MRModelMergeController>(modelController());
        merge->consolidatedMergeRoute(route, TestCaseMergeOptions);
        platform::systemLog(QStringLiteral("duration: %1").arg(double(timer.nsecsElapsed()) / 1e9, 0, 'f', 2));
    }
}

void MRDocumentTestCases::testRouteMergePerformance()
{
    const QString path = developerTestDataPath(TestRouteMergeFileName);
    if (path.isEmpty())
        return;
    // The file is read before the timer starts and before anything is switched off, so a failure
    // up to here needs no restoring and loading does not count towards the duration.
    const auto route = MRGPXExchange::sharedInstance().unarchiveRouteFromGPXWithFile(path);
    if (!route)
        return;
    platform::systemLog(QStringLiteral("------------------ start ------------------ "));
    MapView *view = _document.map->mapView();
    // Map updates and undo registration are both suspended for the measurement, which keeps their
    // cost out of the logged time. The two calls must be balanced by the guard below.
    if (view)
        view->bindings().setUpdateOnObserve(false);
    _document.model->hvUndoManager()->disableUndoRegistration();
    // Both come back on however the merge ends, so the map and undo keep working afterwards.
    const auto restore = qScopeGuard([this, view] {
        _document.model->hvUndoManager()->enableUndoRegistration();
        if (view)
            view->bindings().setUpdateOnObserve(true);
    });
    modelController()->undoableAddRoute(route);
    QElapsedTimer timer;
    timer.start();
    const auto merge = std::make_shared<MRModelMergeController>(modelController());
    merge->consolidatedMergeRoute(route, TestCaseMergeOptions);
    platform::systemLog(QStringLiteral("duration: %1").arg(double(timer.nsecsElapsed()) / 1e9, 0, 'f', 2));
}

void MRDocumentTestCases::testDiaryBrowserWorkoutMerge()
{
    const auto *pane = dynamic_cast<MRDocumentSourcePane *>(_document.document);
    // Every link in this chain may be missing, for instance when the document is not a source
    // pane. Each gap leads to a null workout and the test returns.
    DiaryBrowserController *browser = pane && pane->sourceController() ? pane->sourceController()->diaryBrowser() : nullptr;
    const auto workout = browser ? browser->selectedWorkout() : nullptr;
    if (!workout)
        return;
    // The workout's preview is taken off the map before its route enters the network, so that the
    // same track is not shown twice.
    if (MapView *map = _document.map->mapView())
        map->preview().setPreviewRoute(nullptr);
    const auto route = MRRoute::routeWithWorkout(workout);
    if (!route)
        return;
    modelController()->undoableAddRoute(route);
    const auto merge = std::make_shared<MRModelMergeController>(modelController());
    // The route returned by the merge is selected, which need not be the one that was added above.
    modelController()->setSelectedRoute(merge->consolidatedMergeRoute(route, TestCaseMergeOptions));
}

void MRDocumentTestCases::testRouteMerge()
{
    // The selected route is already part of the network, so it is merged in place without being
    // added first.
    const auto route = modelController()->selectedRoute();
    if (!route)
        return;
    const auto merge = std::make_shared<MRModelMergeController>(modelController());
    modelController()->setSelectedRoute(merge->consolidatedMergeRoute(route, TestCaseMergeOptions));
}

// ---- Splitting, joining and collapsing ----

void MRDocumentTestCases::testSplitScenarios()
{
    // The four sections are found by their comment texts. Only "ab" and "ba" are required. If
    // either is missing, the split result stays empty and the expectation below fails, whereas
    // "aa" and "bb" are merely deleted when present.
    const auto ba = modelController()->sectionWithComment(QStringLiteral("ba"));
    const auto ab = modelController()->sectionWithComment(QStringLiteral("ab"));
    const auto aa = modelController()->sectionWithComment(QStringLiteral("aa"));
    const auto bb = modelController()->sectionWithComment(QStringLiteral("bb"));
    const MRSection::SplitResult splitResult = ab && ba ? ab->splitAtOverlapWithSection(ba) : MRSection::SplitResult();
    MRTestEnsure(!splitResult.isEmpty() && splitResult.size() == 2, "splitResult && [splitResult count] == 2");
    MRTestTrace(splitResult, "splitResult");
    modelController()->undoableAddSequences(splitResult);
    if (aa)
        modelController()->undoableDeleteObject(aa);
    if (bb)
        modelController()->undoableDeleteObject(bb);
}

void MRDocumentTestCases::testSplitSelf()
{
    const auto section = modelController()->selectedSection();
    if (!section)
        return;
    const auto merge = std::make_shared<MRModelMergeController>(modelController());
    merge->splitSelfSection(section);
}

void MRDocumentTestCases::testSplitOverlap()
{
    const auto section = modelController()->selectedSection();
    if (!section)
        return;
    const auto nearSections = modelController()->sectionsNearSection(section);
    // With no neighbour to overlap, the only thing left to split is the section against itself.
    if (nearSections.isEmpty()) {
        testSplitSelf();
        return;
    }
    const auto merge = std::make_shared<MRModelMergeController>(modelController());
    for (const auto &other : nearSections) {
        // The result holds one replacement for each side, the first for the section and the second
        // for its neighbour. An empty result means there is nothing to split with this neighbour,
        // and the loop tries the next one.
        const MRSection::SplitResult result = section->splitAtOverlapWithSection(other);
        if (result.isEmpty())
            continue;
        // The order matters: the pieces enter the model first, then take the place of the old
        // section, and only then is the old section deleted. Deleting it earlier would leave the
        // exchange without its subject in the model.
        modelController()->undoableAddSequences(result);
        merge->exchangeSection(section, result.at(0));
        modelController()->undoableDeleteObject(section);
        // With a single result only the selected section is replaced, and the neighbour stays
        // untouched.
        if (result.size() > 1) {
            merge->exchangeSection(other, result.at(1));
            modelController()->undoableDeleteObject(other);
        }
        // The section has given way to its pieces: splitting it again against the next
        // neighbour would add a second copy of its track beside them.
        if (!modelController()->containsSection(section.get()))
            break;
    }
}

void MRDocumentTestCases::testSectionInclude()
{
    const auto section = modelController()->selectedSection();
    if (!section)
        return;
    // Inclusion is tested in both directions, since a short section can lie within a long one but
    // not the other way round. The results are only logged as 0 or 1, and the model is not
    // changed. A hit adds an extra trace marker.
    for (const auto &other : modelController()->sectionsConnectedToSection(section, 0)) {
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

void MRDocumentTestCases::testRouteMergeAndSectionInclude()
{
    // A selected section takes precedence over a selected route, so the merge is reached only when
    // no section is selected.
    if (modelController()->selectedSection())
        testSectionInclude();
    else
        testRouteMerge();
}

void MRDocumentTestCases::testSectionCollapse()
{
    const auto section = modelController()->selectedSection();
    if (!section)
        return;
    const auto merge = std::make_shared<MRModelMergeController>(modelController());
    // The whole operation is left to the merge controller, and this case sets no new selection
    // afterwards.
    merge->collapseSection(section);
}

void MRDocumentTestCases::testSectionSplitJoin()
{
    const auto merge = std::make_shared<MRModelMergeController>(modelController());
    // One case covers both directions: a selected section is split, and otherwise a selected way
    // point is used for joining. The section is looked at first, so joining happens only when none
    // is selected.
    if (const auto section = modelController()->selectedSection()) {
        // The split point lies halfway along the track and not halfway between its ends. A section
        // 1000 long is split at 500, however much it winds.
        const GeoPoint middle = section->geoPointAtDistance(section->distance() / 2);
        const auto sequence = merge->splitSection(section, middle);
        const auto wayPoints = sequence ? sequence->arrangedWayPoints() : QList<std::shared_ptr<MRWayPoint>>();
        // Two joined pieces have the way points start, middle and end, so index 1 is the new split
        // point. Selecting it prepares the joining branch below. A failed split gives an empty
        // list and leaves the selection alone.
        if (wayPoints.size() > 1)
            modelController()->setSelectedWayPoint(wayPoints.at(1));
        return;
    }
    if (const auto wayPoint = modelController()->selectedWayPoint()) {
        if (const auto joined = merge->joinSectionsAtWayPoint(wayPoint))
            modelController()->setSelectedSection(joined);
    }
}

// ---- Exchanges ----

void MRDocumentTestCases::testRouteWayPointExchange()
{
    const auto a = modelController()->wayPointWithName(QStringLiteral("A"));
    const auto x = modelController()->wayPointWithName(QStringLiteral("X"));
    if (!a || !x)
        return;
    const auto merge = std::make_shared<MRModelMergeController>(modelController());
    merge->exchangeWayPoint(a, x);
}

void MRDocumentTestCases::testRouteSectionExchange()
{
    const auto route = modelController()->selectedRoute();
    const auto section = modelController()->selectedSection();
    if (!route || !section)
        return;
    const auto parallels = modelController()->sectionsParallelToSection(section);
    if (parallels.isEmpty())
        return;
    const auto merge = std::make_shared<MRModelMergeController>(modelController());
    // When several sections run parallel, the last one in the list is taken. The list was checked
    // above, because last() must not be called on an empty one.
    merge->exchangeSection(section, parallels.last());
}

// ---- Detours ----

void MRDocumentTestCases::testWayPointReroute()
{
    const auto route = modelController()->selectedRoute();
    const auto wayPoint = modelController()->selectedWayPoint();
    if (!route || !wayPoint)
        return;
    const auto controller = networktestcases::detourController(modelController(), _document.map->mapView());
    // The detour is searched for around the selected way point. The result may be null, which the
    // helper accepts.
    networktestcases::addSelectedDetour(*modelController(), controller->findDetourRoute(route, wayPoint));
}

void MRDocumentTestCases::testSectionReroute()
{
    const auto route = modelController()->selectedRoute();
    const auto section = modelController()->selectedSection();
    if (!route || !section)
        return;
    const auto controller = networktestcases::detourController(modelController(), _document.map->mapView());
    // This is the same path as for a way point, with the overload that takes a section.
    networktestcases::addSelectedDetour(*modelController(), controller->findDetourRoute(route, section));
}

void MRDocumentTestCases::testRerouteRouteEdge()
{
    const auto route = modelController()->selectedRoute();
    const auto wayPoint = modelController()->selectedWayPoint();
    const auto a = modelController()->wayPointWithName(QStringLiteral("A"));
    if (!route || !wayPoint || !a)
        return;
    const std::size_t index = route->indexOfWayPoint(a.get(), 2);
    // A failed search is reported as NSNotFound, following the Cocoa convention, and not as -1.
    // The cast gives both sides the same unsigned type for the comparison.
    if (index == std::size_t(NSNotFound))
        return;
    const auto controller = MRRouteController::routeControllerWithModel(modelController());
    // Unlike the two detour cases above, this one only previews the result and asks the map to
    // redraw. Neither the network nor the selection changes.
    if (const auto detour = controller->findDetourRouteFor(route, index, wayPoint)) {
        _document.map->setPreviewRoute(detour);
        if (MapView *map = _document.map->mapView())
            map->update();
    }
}

// ---- Intermediate sections and tracks ----

void MRDocumentTestCases::testIntermediateSections()
{
    const auto section = modelController()->selectedSection();
    if (!section)
        return;
    const auto parallels = modelController()->sectionsParallelToSection(section);
    if (parallels.isEmpty())
        return;
    if (const auto intermediate = section->intermediateSectionWithSection(parallels.last())) {
        // Adding and selecting both use the undoable calls, so undo can take back the selection
        // along with the new section.
        modelController()->undoableAddSection(intermediate);
        modelController()->undoableSetSelectedSection(intermediate);
    }
}

void MRDocumentTestCases::testIntermediateTracks()
{
    const auto section = modelController()->selectedSection();
    if (!section || !section->track())
        return;
    const auto parallels = modelController()->sectionsParallelToSection(section);
    if (parallels.isEmpty() || !parallels.last()->track())
        return;
    // Does the work of the previous case one level lower, on the tracks themselves. Both tracks
    // were checked above because they are dereferenced here. The result is added with the plain
    // calls, not the undoable ones.
    const auto track = section->track()->intermediateTrackWith(parallels.last()->track().get());
    if (!track)
        return;
    const auto intermediate = MRSection::sectionWithTrackPoints(track->trackPoints());
    if (!intermediate)
        return;
    modelController()->addSection(intermediate);
    modelController()->setSelectedSection(intermediate);
    if (MapView *map = _document.map->mapView())
        map->scrollSectionToVisible(intermediate, false);
}

void MRDocumentTestCases::testRandomIntermediateTracks()
{
    const auto model = modelController();
    // The old network is cleared first, sections before way points, so that the generated sections
    // stand alone.
    for (const auto &section : model->sections())
        model->removeSection(section, true);
    model->removeWayPoints(model->wayPoints());

    GeoPoint position = HVZeroGeoPoint;
    position.lon = RandomNetworkCenterLongitude;
    position.lat = RandomNetworkCenterLatitude;
    position.alt = RandomNetworkCenterAltitude;
    const auto start = MRTrackPoint::trackPointWithGeoPosition(position);
    // Both lists begin with the same point object, and further down they also receive the same end
    // point. The two sections therefore share their ends however the points between are dealt out.
    MRTrack::TrackPoints a{start};
    MRTrack::TrackPoints b{start};
    for (int i = 0; i < 100; ++i) {
        position = randomlyMovedGeoPoint(position);
        const auto point = MRTrackPoint::trackPointWithGeoPosition(position);
        // The value runs from 0 to just under 3 and deals the points out in thirds. A fraction of
        // 0.2 gives 0.6 and goes to the first list, 0.8 gives 2.4 and goes to the second, and 0.5
        // gives 1.5 and is dropped. The walk moves on in every case, so both lists sample the same
        // path at different places.
        const double u = networktestcases::fractionOf(nextTestCaseRandomNumber()) * 3;
        if (u < 1)
            a.append(point);
        else if (u > 2)
            b.append(point);
    }
    position = randomlyMovedGeoPoint(position);
    const auto end = MRTrackPoint::trackPointWithGeoPosition(position);
    a.append(end);
    b.append(end);

    const auto sectionA = MRSection::sectionWithTrackPoints(a);
    const auto sectionB = MRSection::sectionWithTrackPoints(b);
    if (!sectionA || !sectionB)
        return;
    // Both sections are added before the track between them is computed, so they remain visible
    // for inspection even when no such track results.
    model->addSection(sectionA);
    model->addSection(sectionB);
    const auto track = sectionA->track()->intermediateTrackWith(sectionB->track().get());
    const auto intermediate = track ? MRSection::sectionWithTrackPoints(track->trackPoints()) : nullptr;
    if (!intermediate)
        return;
    model->addSection(intermediate);
    model->setSelectedSection(intermediate);
    if (MapView *map = _document.map->mapView())
        map->scrollSectionToVisible(intermediate, false);
}

void MRDocumentTestCases::testRandomMergeAndConsolidateLoop()
{
    QElapsedTimer timer;
    timer.start();
    GeoPoint center = HVZeroGeoPoint;
    center.lon = RandomNetworkCenterLongitude;
    center.lat = RandomNetworkCenterLatitude;
    center.alt = RandomNetworkCenterAltitude;

    std::shared_ptr<MRRoute> lastRoute;
    // Two passes give routes named "1" and "0". The first is merged into whatever the document
    // holds, and the second also meets the result of the first.
    for (int pass = 1; pass >= 0; --pass) {
        GeoPoint position = randomlyMovedGeoPoint(center);
        const auto startWayPoint = MRWayPoint::wayPointWithGeoPoint(position);
        MRTrack::TrackPoints points{startWayPoint};
        // The number of steps lies between 0 and 99; a fraction of 0.37 gives 37. The fraction
        // drawn next serves the first step, or decides the ending directly when there are no
        // steps.
        const int steps = int(std::floor(networktestcases::fractionOf(nextTestCaseRandomNumber()) * 100));
        double fraction = networktestcases::fractionOf(nextTestCaseRandomNumber());
        for (int i = 0; i < steps; ++i) {
            // The latitude moves by the fraction drawn last, the longitude by a fresh one.
            if (HVIsValidWGSGeoPoint(position))
                position.lat += fraction * 0.0005 - 0.00025;
            if (HVIsValidWGSGeoPoint(position))
                position.lon += testCaseRandomStep(nextTestCaseRandomNumber());
            points.append(MRTrackPoint::trackPointWithGeoPosition(position));
            // This draw serves the latitude of the next step. After the last step it is left over
            // and decides below whether the track ends openly, for values up to 0.5, or returns to
            // its start.
            fraction = networktestcases::fractionOf(nextTestCaseRandomNumber());
        }
        // A loop needs a point to turn at: back to the start straight away would be a section
        // of no length.
        if (fraction * 2 <= 1 || steps == 0) {
            position = randomlyMovedGeoPoint(position);
            points.append(MRWayPoint::wayPointWithGeoPoint(position));
        } else {
            // The very same way point object is appended again, so the loop closes exactly and not
            // merely at an equal position.
            points.append(startWayPoint);
        }
        const auto section = MRSection::sectionWithTrackPoints(points);
        // A pass without a usable section is skipped, and the route from the pass before it
        // remains the last one.
        if (!section)
            continue;
        const auto route = MRRoute::routeWithSection(section);
        route->setName(QString::number(pass));
        modelController()->undoableAddRoute(route);
        const auto merge = std::make_shared<MRModelMergeController>(modelController());
        lastRoute = merge->consolidatedMergeRoute(route, TestCaseMergeOptions);
    }
    HVTrace(QStringLiteral("took %1 seconds").arg(double(timer.elapsed()) / 1000.0, 0, 'f', 0));

    // Centring comes first and holds when there is no route to show. Otherwise the zoom at the end
    // replaces it with a view that fits the route.
    if (MapView *map = _document.map->mapView())
        map->setCenterGeoPoint(center);
    // A merge may have returned no route. The last route of the model then stands in, so that
    // there is still something to select and show.
    if (!lastRoute && !modelController()->routes().isEmpty())
        lastRoute = modelController()->routes().last();
    if (!lastRoute)
        return;
    modelController()->setSelectedRoute(lastRoute);
    if (MapView *map = _document.map->mapView())
        map->zoomToFitRoute(lastRoute, false);
}

// ---- Single edits ----

void MRDocumentTestCases::testSectionSwap()
{
    if (const auto section = modelController()->selectedSection())
        section->reverse();
}

void MRDocumentTestCases::testUndo()
{
    const auto sections = modelController()->sections();
    if (sections.isEmpty())
        return;
    // The group gathers the altitude changes and the track change, so that the undo steps
    // registered in between are taken back together by one undo.
    _document.model->hvUndoManager()->beginUndoGrouping();
    // The group closes however the test ends, so that the document's undo stays usable.
    const auto closeGroup = qScopeGuard([this] { _document.model->hvUndoManager()->endUndoGrouping(); });
    // The altitudes are set by key, as the track points are below, so the edits run through the
    // key-value interface and not through dedicated setters.
    for (const auto &wayPoint : modelController()->wayPoints())
        wayPoint->setValueForKey(200.0, QStringLiteral("altitude"));
    const auto selectedSection = sections.last();
    // The list is a copy, so removing a point does not touch the section until the list is written
    // back by key. Index 1 leaves the first point in place, and a list with a single point is
    // written back unchanged.
    MRTrack::TrackPoints points = selectedSection->trackPoints();
    if (points.size() > 1)
        points.removeAt(1);
    selectedSection->setValueForKey(platform::toVariant(points), QStringLiteral("trackPoints"));
    // No error object is requested, as only the yes or no matters here. If the check raises, the
    // guard above still closes the undo group while the exception passes through.
    MRTestEnsure(selectedSection->validateForConsistencyWithError(nullptr),
                 "[selectedSection validateForConsistencyWithError:((void *)0)]");
}

void MRDocumentTestCases::testWorkoutFlush()
{
    const auto route = _document.map->activeRouteFromTrackContainer();
    if (!route)
        return;
    route->setWorkout(nullptr);
    // The arranged points are announced as changed by the document, not by the route, because the
    // key belongs to the document. The two calls form a pair, and observers of the key are told to
    // read it again.
    _document.document->willChangeValueForKey(MRDocumentMap::ArrangedRoutePointsForActiveRouteKey);
    _document.document->didChangeValueForKey(MRDocumentMap::ArrangedRoutePointsForActiveRouteKey);
}

void MRDocumentTestCases::testValueChangeNotification()
{
    const auto route = _document.map->activeRouteFromTrackContainer();
    if (!route)
        return;
    // The bounds are announced as changed although nothing was altered. This shows whether
    // observers react to the notification itself, apart from any real edit.
    route->willChangeValueForKey(QStringLiteral("geoBounds"));
    route->didChangeValueForKey(QStringLiteral("geoBounds"));
    platform::systemLog(QStringLiteral("didChangeValueForKey: bounds"));
}

#pragma pop_macro("Q_FUNC_INFO")
