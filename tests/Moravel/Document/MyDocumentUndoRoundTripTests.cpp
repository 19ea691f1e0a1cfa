// Every command that changes a route document's network, undone and redone and then saved and
// opened again: Undo must give back exactly the network before the command, Redo exactly the one
// after it, and the file must hold that same network. The networks are compared as a canonical
// dump of what the file keeps of them, so an element that comes back changed (a section without
// its points, a way point at another place) or not at all shows as a difference.

#include "Document/MyDocument.h"
#include "Document/MRDocumentSelection.h"
#include "Document/MRDocumentMap.h"
#include "DocumentMessagesDouble.h"

#include "GeoViewPackage/ColourTilesServer.h"
#include "GeoViewPackage/MapView.h"
#include "GeoViewPackage/MapViewEditor.h"
#include "HVExtendedArrayController.h"
#include "GeoViewPackage/LayoutElementFixture.h"
#include "MRModelController.h"
#include "MRModelMergeController.h"
#include "MRModelMutationController.h"
#include "MRRoute.h"
#include "MRRouteController.h"
#include "MRRoutingServiceController.h"
#include "MRSection.h"
#include "MRSequence.h"
#include "MRTrack.h"
#include "MRWayPoint.h"
#include "RouteTestSupport.h"
#include "GeoViewPackage/MRLayoutElementController.h"
#include "TestSupport.h"
#include "UserDefaultScope.h"

#include "Platform/Foundation/UndoManager.h"

#include <QMouseEvent>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <functional>

namespace MyDocumentUndoRoundTripTestsFile {

// The document with its alerts recorded instead of shown.
class QuietDocument : public MyDocument
{
public:
    // init runs on the finished object, already held by a shared_ptr, so virtual calls made from
    // it reach the overrides of this class. A constructor could not offer that.
    static std::shared_ptr<QuietDocument> make()
    {
        auto document = std::make_shared<QuietDocument>();
        document->init();
        return document;
    }

    // What the user would be told is recorded instead of shown.
    std::unique_ptr<MRDocumentMessages> makeMessages() override
    {
        auto recording = std::make_unique<DocumentMessagesDouble>(*this);
        // The three callbacks hold a bare pointer to this document, so the messages object must
        // not be called once the document is gone.
        recording->onAlertWithErrorMessage = [this](const QString &message) { alerts << message; };
        recording->onModalAlert = [this](const QString &title, const QString &message, const QString &) {
            alerts << title + QStringLiteral(": ") + message;
        };
        recording->onAlertWithException = [this](std::exception_ptr exception) {
            alerts << platform::describeException(exception);
        };
        return recording;
    }

    // Filled by the three callbacks above. The test expects it to be still empty at the end of a
    // case, for the edited document and for the reopened one alike.
    QStringList alerts;
};

// Longitude comes first, then latitude, then altitude. Nine decimals of a degree are about a tenth
// of a millimetre of latitude, so the text hides rounding noise in the last bits but shows a real
// shift.
QString place(const GeoPoint &position)
{
    return QString::asprintf("%.9f %.9f %.3f", position.lon, position.lat, position.alt);
}

// Uses the identifier and not the name, so an end replaced by another way point of the same name
// still shows as a difference. A missing way point becomes text as well, so the dump can print a
// section or route that has lost an end.
QString nameOf(const std::shared_ptr<MRWayPoint> &wayPoint)
{
    return wayPoint ? wayPoint->identifier() : QStringLiteral("(none)");
}

// What the file keeps of the network, one line per element, sorted: the order of the lists is
// no part of the network (an undone deletion puts the element back at the end).
std::string dump(const MRModelController &model)
{
    QStringList lines;
    for (const auto &wayPoint : model.wayPoints()) {
        // The call with four arguments fills %1 to %4 in one pass, and the next call fills the
        // lowest marker left, %5. The lines for sections and routes work in the same way, so a new
        // field needs its marker and its argument at the same position.
        lines << QStringLiteral("way point %1 \"%2\" at %3, comment \"%4\", perimeter %5")
                     .arg(wayPoint->identifier(), wayPoint->name(), place(wayPoint->geoPosition()), wayPoint->comment())
                     .arg(wayPoint->perimeter());
    }
    for (const auto &section : model.sections()) {
        // The points keep their order along the track. Only the finished lines are sorted, so a
        // section whose points come back reversed still differs.
        QStringList points;
        for (const auto &point : section->trackPoints())
            points << place(point->geoPosition());
        lines << QStringLiteral("section %1 from %2 to %3, rating %4, multiuse %5, colour %6, comment \"%7\": %8")
                     .arg(section->identifier(), nameOf(section->startWayPoint()), nameOf(section->endWayPoint()))
                     .arg(section->rating())
                     .arg(section->multiuse() ? 1 : 0)
                     .arg(section->labelColor())
                     .arg(section->comment(), points.join(QStringLiteral(", ")));
    }
    for (const auto &route : model.routes()) {
        // The path is kept in travelling order and names sections by identifier. A section put
        // back under a new identifier would therefore change its own line and that of each route
        // over it.
        QStringList path;
        for (const auto &section : route->sections())
            path << section->identifier();
        lines << QStringLiteral("route %1 \"%2\" from %3, runs %4, over %5")
                     .arg(route->identifier(), route->name(), nameOf(route->startWayPoint()))
                     .arg(route->runs())
                     .arg(path.join(QStringLiteral(", ")));
    }
    lines.sort();
    // With one element per line, a failed comparison of two dumps prints as a readable difference
    // of lines and not as one long string.
    return lines.join(QLatin1Char('\n')).toStdString();
}

// A network on an 800 × 600 map, placed by view point: the route "Loop One" over A-B-C in a row
// and down to D, the straight D-F of many points, B-F and B-D beside it, E alone.
class UndoRoundTripTest : public ::testing::Test
{
public:
    // Builds the network once and saves it as the file from which every case starts. A failed
    // ASSERT here makes GoogleTest skip the test body, while TearDown still runs.
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        base = folder.filePath(QStringLiteral("Network.trail"));
        const auto builder = QuietDocument::make();
        // The view is needed before any element exists, because the way points are placed by
        // screen points that only a view can turn into geographic positions.
        openView(builder);
        MRModelController &network = *builder->modelController();
        const auto add = [&](const char *name, CGPoint point, double altitude) {
            GeoPoint position = view->geoPointForScreenPoint(point);
            // A screen point says nothing about height, so the altitude is set separately. Each
            // way point has a different one, which lets a mixed-up altitude show in the dump.
            position.alt = altitude;
            auto wayPoint = MRWayPoint::wayPointWithGeoPoint(position);
            wayPoint->setName(QString::fromUtf8(name));
            network.addWayPoint(wayPoint);
            return wayPoint;
        };
        const auto a = add("A", A, 410);
        const auto b = add("B", B, 420);
        const auto c = add("C", C, 430);
        const auto d = add("D", D, 440);
        const auto f = add("F", F, 450);
        add("E", E, 415);
        const auto ab = routetest::sectionBetween(a, b);
        const auto bc = routetest::sectionBetween(b, c);
        const auto cd = routetest::sectionBetween(c, d);
        // Straight within a metre or two: Compress leaves only its ends.
        MRTrack::TrackPoints points{d};
        // Gives eleven points between D and F, thirteen with both ends. They lean by 0.00001
        // degrees of latitude, about 1.1 metres, to alternate sides, and climb evenly from 440 to
        // 450: i = 6 gives t = 0.5 and an altitude of 445.
        for (int i = 1; i < 12; ++i) {
            const double t = i / 12.0;
            GeoPoint position = d->geoPosition();
            position.lon += t * (f->longitude() - d->longitude());
            position.lat += t * (f->latitude() - d->latitude()) + (i % 2 ? 0.00001 : -0.00001);
            position.alt = 440 + 10 * t;
            points.append(MRTrackPoint::trackPointWithGeoPosition(position));
        }
        // The way point itself closes the list, as D opens it, so the section begins and ends at
        // way points of the network and not at mere copies of their positions.
        points.append(f);
        const auto df = MRSection::sectionWithTrackPoints(points);
        df->setRating(2);
        // The network grows from way points to sections to the route, so the ends of each section
        // and the path of the route are already there when something refers to them.
        network.addSections({ab, bc, cd, df, routetest::sectionBetween(b, f),
                             routetest::sectionBetween(b, d)});
        // The route takes only A-B, B-C and C-D. D-F, B-F and B-D stay free of routes, which the
        // cases for deleting an unused section and for going round C rely on.
        const auto loop = routetest::routeWith(a, {ab, bc, cd});
        loop->setName(QStringLiteral("Loop One"));
        network.addRoute(loop);
        closeView(builder);
        ASSERT_TRUE(builder->writeToURL(QUrl::fromLocalFile(base), MRDefaultDocumentType, nullptr));
        builder->dispose();
    }

    void TearDown() override
    {
        // The view goes first, as it is bound to the controllers of the last document. That
        // document is null if SetUp failed, which closeView accepts.
        closeView(document);
        for (const auto &made : documents)
            made->dispose();
    }

    // The file read as the document controller reads it and applied as the window set-up does.
    std::shared_ptr<QuietDocument> open(const QString &path)
    {
        auto made = QuietDocument::make();
        // Noted before the file is read, so TearDown also disposes of a document whose reading
        // failed.
        documents << made;
        platform::Error error;
        // EXPECT and not ASSERT, because the fatal form returns without a value and cannot stand
        // in a function that returns a pointer.
        EXPECT_TRUE(made->initWithContentsOfURL(QUrl::fromLocalFile(path), MRDefaultDocumentType, &error))
            << error.localizedDescription().toStdString();
        made->loader().updateDataRepresentation();
        return made;
    }

    // A map view over the document's network, as its window shows it.
    void openView(const std::shared_ptr<QuietDocument> &over)
    {
        view = std::make_unique<MapView>();
        view->setIdentifier(MyDocument::MainDocumentMapViewIdentifier);
        view->setModelController(over->modelController());
        view->setUserDelegate(user);
        // Frame and centre are the same for every view. That is what makes the constants A to F,
        // used to place the way points in SetUp, hit the same way points when a case clicks there
        // in a reopened document. Changing them between two views would make the clicks miss.
        view->setFrame(QRectF(0, 0, 800, 600));
        view->setCenterGeoPoint(modeltest::geoPoint(8.51, 47.305));
        view->updateDisplayGeoRect();
        // Both bindings made here must be undone in closeView, under the same two keys.
        view->bind(MapView::WayPointsBinding, over->modelController()->wayPointsController(),
                   QStringLiteral("arrangedObjects"));
        view->bind(MapView::SectionsBinding, over->modelController()->sectionsController(),
                   QStringLiteral("arrangedObjects"));
    }
    void closeView(const std::shared_ptr<QuietDocument> &over)
    {
        // Makes a second call harmless and lets the first case begin without a view.
        if (!view)
            return;
        // Leaves whatever tool a case has started while the view still has its model and bindings.
        // Only then are the bindings released and the view disposed of.
        view->modeState().setInteractionMode(MapView::MVSelectionMode);
        view->unbind(MapView::WayPointsBinding);
        view->unbind(MapView::SectionsBinding);
        view->dispose();
        view.reset();
        // The document was given the view as a bare pointer, which does not follow the unique_ptr
        // when that is reset.
        if (over)
            over->setMapView(nullptr);
    }

    // ---- What the commands act on ----

    std::shared_ptr<MRModelController> model() const { return document->modelController(); }
    // Searches the network of the current document at the moment of the call. Each case opens its
    // own document, so an element must not be kept from one case to the next. ADD_FAILURE records
    // the failure but does not stop, hence the null result.
    std::shared_ptr<MRWayPoint> wp(const char *name) const
    {
        for (const auto &wayPoint : model()->wayPoints())
            if (wayPoint->name() == QString::fromUtf8(name))
                return wayPoint;
        ADD_FAILURE() << "no way point " << name;
        return nullptr;
    }
    // The direction counts: B-C is found as section("B", "C") and not as section("C", "B").
    MRSectionPtr section(const char *from, const char *to) const
    {
        for (const auto &candidate : model()->sections())
            if (candidate->startWayPoint()->name() == QString::fromUtf8(from)
                && candidate->endWayPoint()->name() == QString::fromUtf8(to))
                return candidate;
        ADD_FAILURE() << "no section " << from << "-" << to;
        return nullptr;
    }
    std::shared_ptr<MRRoute> route() const { return model()->routeWithName(QStringLiteral("Loop One")); }
    GeoPoint geoAt(CGPoint point) const { return view->geoPointForScreenPoint(point); }
    std::shared_ptr<MRModelMergeController> merge() const
    {
        return MRModelMergeController::modelMergeControllerModelController(model());
    }

    // One step of the user: the undo group of the event closes afterwards.
    void step(const std::function<void()> &work)
    {
        // All changes made within one call of work land in the same undo group, so that one Undo
        // takes them back together. A case may use several steps, but the test undoes only once:
        // clicks before the last one must not leave an undoable change of the network on their
        // own.
        work();
        // Running the main loop lets the group opened for the event close. Without it the next
        // step would still write into the same group. A failed ASSERT leaves only this function,
        // not the test.
        ASSERT_TRUE(moraveltest::runMainLoopUntil([&] { return document->undoManager()->groupingLevel() == 0; }));
        // Done after undo and redo too, since they also run as steps, so the view follows the
        // network before the next click.
        view->updateVisibleElements();
    }
    // Clicks of the section and route tools, straight to their controller as the map view hands
    // them on.
    void startTool(unsigned long mode)
    {
        view->modeState().setInteractionMode(mode);
        // Fetched after the mode is set, because the controller belongs to the mode. down and move
        // use it, so startTool has to come before them.
        layout = view->modeState().layoutElementController();
        ASSERT_NE(layout, nullptr);
    }
    void down(CGPoint point, bool doubleClick = false)
    {
        step([&] {
            QMouseEvent event = layouttest::LayoutElementFixture::press(doubleClick);
            layout->mouseDown(&event, geoAt(point));
        });
    }
    // Not wrapped in a step, unlike a click: a move only shows where the course would go and is
    // not expected to leave anything to undo.
    void move(CGPoint point) { layout->mouseMoved(nullptr, geoAt(point)); }
    // A drag of the route tool's detour mode from the selected way point of the selected route,
    // released over the way point at the end point.
    void dragDetour(const char *from, CGPoint to)
    {
        // The drag has no argument for its route or its starting point. Both are taken from the
        // selection, so they must be selected before the controller is opened.
        model()->setSelectedRoute(route());
        model()->setSelectedWayPoint(wp(from));
        // This controller is made directly and not by the view's mode, so closeView of the mode
        // does not end it and it is closed by hand below.
        const auto detour = MRLayoutElementController::layoutElementControllerWithMapView(
            view.get(), MRLayoutElementController::MRDetourRouteMode);
        detour->openDetourRoute(nullptr);
        // Here the mouse event itself carries the position, so the view point has to be turned
        // into widget coordinates first. The clicks in down pass a geographic position beside the
        // event instead.
        const QPointF position = view->widgetPointFromViewPoint(to);
        QMouseEvent drag(QEvent::MouseMove, position, position, view->mapToGlobal(position), Qt::LeftButton,
                         Qt::LeftButton, Qt::NoModifier);
        detour->mouseDragged(&drag);
        // Only the release is a step, because the route changes when the button is let go. The
        // event lists no pressed button, as Qt reports the state after the release.
        step([&] {
            QMouseEvent release(QEvent::MouseButtonRelease, position, position, view->mapToGlobal(position),
                                Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
            detour->mouseUp(&release);
        });
        detour->closeView(nullptr);
    }
    std::shared_ptr<MRModelMutationController> mutation() const
    {
        return MRModelMutationController::modelMutationController();
    }

    // View points inside the 800 × 600 frame. The sections between them all lie from y = 300 to y
    // = 500.
    static constexpr CGPoint A{150, 300};
    static constexpr CGPoint B{400, 300};
    static constexpr CGPoint C{650, 300};
    static constexpr CGPoint D{650, 500};
    static constexpr CGPoint F{400, 500};
    static constexpr CGPoint E{150, 500};
    // Open country.
    static constexpr CGPoint O1{300, 150};
    static constexpr CGPoint O2{500, 150};

    // Members are destroyed in reverse order, so the documents and the view go before the folder
    // and the two scopes they run under.
    ColourTilesServerScope tiles;
    UserDefaultScope showTracks{MapView::ShowTracksKey, true};
    QTemporaryDir folder;
    QString base;
    // One recorder serves the views of all cases, so its alerts have to be cleared after each of
    // them.
    std::shared_ptr<layouttest::RecordingUser> user = std::make_shared<layouttest::RecordingUser>();
    std::unique_ptr<MapView> view;
    std::shared_ptr<MRLayoutElementController> layout;
    std::shared_ptr<QuietDocument> document;
    // Keeps every opened document alive until TearDown disposes of it, two for each case: the one
    // edited and the one reopened.
    QList<std::shared_ptr<QuietDocument>> documents;
};

} // namespace MyDocumentUndoRoundTripTestsFile

using namespace MyDocumentUndoRoundTripTestsFile;

TEST_F(UndoRoundTripTest, EveryCommandComesBackWholeThroughUndoRedoSaveAndOpen)
{
    struct Case
    {
        const char *name;
        std::function<void()> command;
    };
    // The list is built while document and view are still null. Elements must therefore be looked
    // up inside the commands, which run only after the loop has opened the file.
    const QList<Case> cases = {
        {"place a way point", [&] { step([&] { model()->undoableAddWayPointAtGeoPoint(geoAt(O1)); }); }},
        {"lay out a section from one way point straight to another",
         [&] {
             startTool(MapView::MVLayoutSectionMode);
             down(E);
             move(A);
             down(A);
         }},
        {"lay out a section over a fixed point",
         [&] {
             startTool(MapView::MVLayoutSectionMode);
             down(E);
             down(O1);
             move(A);
             down(A);
         }},
        {"lay out a section ended by a double click in open country",
         [&] {
             startTool(MapView::MVLayoutSectionMode);
             down(E);
             down(O1);
             move(O2);
             // A double click reaches a widget as an ordinary press followed by the double click,
             // so the same point is clicked twice and the second event ends the section.
             down(O2);
             down(O2, true);
         }},
        {"lay out a section tapped from way point to way point",
         [&] {
             startTool(MapView::MVLayoutSectionMode);
             down(E);
             down(A);
         }},
        {"lay out a route with the route tool from way point to way point",
         [&] {
             startTool(MapView::MVLayoutRouteMode);
             down(A);
             down(C);
             down(C, true);
         }},
        {"delete a way point nothing uses",
         [&] {
             step([&] {
                 // No section touches E, so the cascade has nothing else to take along.
                 model()->setSelectedWayPoint(wp("E"));
                 document->model().deleteSelectedObjectsWithCascade();
             });
         }},
        {"delete a section no route uses",
         [&] {
             step([&] {
                 model()->setSelectedSection(section("B", "F"));
                 document->model().deleteSelectedObjectsWithCascade();
             });
         }},
        {"delete a way point with its sections and route",
         [&] {
             step([&] {
                 // Names all that hangs on B: its four sections and the route, which runs over two
                 // of them. Undo has to bring back six elements with their links to each other.
                 document->model().confirmedDeleteObjects(
                     {{route()},
                      {section("A", "B"), section("B", "C"), section("B", "F"), section("B", "D")},
                      {wp("B")}});
             });
         }},
        // Answered "OK" to the question whether the route may go round what is deleted.
        {"delete a way point of a route, the route going round it",
         [&] {
             step([&] {
                 // C lies between B-C and C-D on the route. B-D is what gives the route a way
                 // round it.
                 document->model().confirmedDeleteElementFromRoutes({nullptr, wp("C"), route()},
                                                                    MRRouteDocumentModel::DeleteElementDetourReturnCode);
             });
         }},
        {"delete a route", [&] { step([&] { model()->undoableDeleteObject(route()); }); }},
        {"add a route",
         [&] {
             step([&] {
                 // Shares C-D with "Loop One", so undoing the new route must leave a section alone
                 // that another route still uses.
                 auto added = routetest::routeWith(wp("C"), {section("C", "D"), section("D", "F")});
                 added->setName(QStringLiteral("Round Two"));
                 model()->undoableAddRoute(added);
             });
         }},
        // As the detour of the route tool does: a copy of the route on another path.
        {"replace the path of a route",
         [&] {
             step([&] {
                 // The copy is never added to the network. It only carries the new path, A-B alone
                 // in place of three sections.
                 const auto detour = MRRoute::routeWithRoute(route());
                 detour->setSequence(MRSequence::sequenceWithStart(wp("A"), {section("A", "B")}));
                 model()->undoableReplacePathOfRoute(route(), detour);
             });
         }},
        {"duplicate a route", [&] { step([&] { ASSERT_NE(document->model().duplicateRoute(route()), nullptr); }); }},
        // The route layout panel's Modify: the route takes the edited copy's course.
        {"modify a route in the route layout panel",
         [&] {
             step([&] {
                 const auto edited = routetest::routeWith(wp("A"), {section("A", "B"), section("B", "F")});
                 route()->undoableSetRoute(edited, document->undoManager());
             });
         }},
        {"reverse a route",
         [&] {
             step([&] {
                 // The dump shows the reversal twice, in the way point the route starts from and
                 // in the order of its sections.
                 route()->undoableSetSequence(route()->asSequence()->sequenceWithReverse(), document->undoManager());
             });
         }},
        {"drag a detour of a route over a way point off it", [&] { dragDetour("B", F); }},
        {"drag the end of a route to a way point off it", [&] { dragDetour("D", F); }},
        {"drag the end of a route back onto it", [&] { dragDetour("D", C); }},
        // As the routing service's route enters the network: its ends a metre or two beside A and
        // B, its course over A-B, folded into the network's way points and sections.
        {"merge a new route into the network",
         [&] {
             step([&] {
                 const auto beside = [&](const char *name) {
                     GeoPoint position = wp(name)->geoPosition();
                     // 0.00002 degrees of latitude are about 2.2 metres.
                     position.lat += 0.00002;
                     return MRWayPoint::wayPointWithGeoPoint(position);
                 };
                 // Kept in a variable because the route and its section must begin at the same way
                 // point object. A second call of beside would make another one.
                 const auto start = beside("A");
                 const auto added = routetest::routeWith(start, {routetest::sectionBetween(start, beside("B"))});
                 MRRouteController::setDefaultNameForRoute(added);
                 // Adding and merging share one step, so a single Undo must remove the route and
                 // also whatever the merge did to the network.
                 model()->undoableAddRoute(added);
                 const auto merged =
                     merge()->consolidatedMergeRoute(added, MRRoutingServiceController::FullMergeOptions);
                 ASSERT_NE(merged, nullptr);
             });
         }},
        {"rename a way point",
         [&] { step([&] { model()->undoableSetValue(QStringLiteral("Summit"), QStringLiteral("name"), wp("B")); }); }},
        // What the inspector's fields set; the model's undo controller records the change.
        {"edit the comment of a section in the inspector",
         [&] {
             step([&] {
                 section("B", "C")->setValueForKeyPath(QStringLiteral("Along the river"), QStringLiteral("comment"));
             });
         }},
        {"edit the altitude of a way point in the inspector",
         [&] { step([&] { wp("B")->setValueForKeyPath(512.5, QStringLiteral("altitude")); }); }},
        // The merge panel's drag of a way point's perimeter ring.
        {"drag the perimeter of a way point",
         [&] {
             step([&] {
                 const auto wayPoint = wp("B");
                 // The setter in between is the plain one. The snapshot has to come before it and
                 // the commit after it, or the old perimeter would be lost to Undo.
                 wayPoint->undoableSnapshotValueForKeyPath(QStringLiteral("perimeter"));
                 wayPoint->setPerimeter(35);
                 wayPoint->undoableCommitValueForKeyPath(QStringLiteral("perimeter"));
             });
         }},
        {"rate a section",
         [&] { step([&] { model()->undoableSetValue(qint64(4), QStringLiteral("rating"), section("B", "C")); }); }},
        {"move a way point with its sections",
         [&] {
             step([&] {
                 const GeoPoint from = wp("F")->geoPosition();
                 GeoPoint to = geoAt({350, 550});
                 // The position from the screen point brings no altitude of its own, so the old
                 // one is kept and the command changes only the place. The dump also shows whether
                 // the ends of D-F and B-F moved along.
                 to.alt = from.alt;
                 view->editor().undoableMoveElement(wp("F"), from, to);
             });
         }},
        {"split a section of a route at one of its points",
         [&] { step([&] { ASSERT_NE(merge()->splitSection(section("B", "C"), std::size_t(1)), nullptr); }); }},
        // Between two points of the drawn section, where no point is yet.
        {"add a check point where the map splits a section of a route",
         [&] {
             step([&] {
                 const auto points = section("B", "C")->trackPoints();
                 GeoPoint location = points.at(1)->geoPosition();
                 // The section runs level on the map, so the mean of two longitudes is enough to
                 // land on its line, halfway between points 1 and 2.
                 location.lon = (location.lon + points.at(2)->longitude()) / 2;
                 ASSERT_TRUE(document->map().mapViewSplitSectionsAtLocation(view.get(), location));
             });
         }},
        {"move a check point of a route",
         [&] {
             step([&] {
                 const GeoPoint from = wp("B")->geoPosition();
                 GeoPoint to = geoAt({400, 250});
                 to.alt = from.alt;
                 view->editor().undoableMoveElement(wp("B"), from, to);
             });
         }},
        // As the document's Delete Check Point does: the two sections at it become one.
        {"remove a check point of a route",
         [&] { step([&] { ASSERT_NE(merge()->joinSectionsAtWayPoint(wp("C")), nullptr); }); }},
        // The track editor's Split: a way point at the chosen point of the track, the network
        // split there.
        {"split the network at a point of the track editor",
         [&] {
             step([&] {
                 // Point 0 is D, so index 5 is the point made with i = 5, at an altitude of about
                 // 444.17. Taking its exact position puts the new way point on the track, where
                 // the split then looks for it.
                 const auto wayPoint =
                     model()->undoableAddWayPointAtGeoPoint(section("D", "F")->trackPoints().at(5)->geoPosition());
                 ASSERT_NE(wayPoint, nullptr);
                 ASSERT_TRUE(mutation()->splitAtWayPoint(wayPoint));
             });
         }},
        // Route points A 1 2 B 4 5 C 7 8 D: the track editor's Trim and Delete of some of them.
        {"trim the start of a route in the track editor",
         [&] { step([&] { ASSERT_TRUE(mutation()->trimRoute(route(), 2, 0)); }); }},
        {"trim the end of a route in the track editor",
         [&] { step([&] { ASSERT_TRUE(mutation()->trimRoute(route(), 5, 1)); }); }},
        {"delete points of a route in the track editor",
         [&] { step([&] { ASSERT_TRUE(mutation()->removeTrackPointsWithRoute(route(), HVIndexSet{1, 4, 8})); }); }},
        {"join the two sections at a way point",
         [&] { step([&] { ASSERT_NE(merge()->joinSectionsAtWayPoint(wp("F")), nullptr); }); }},
        {"compress a section",
         [&] {
             step([&] {
                 // The command works on the selection, so the section is selected in the same
                 // step.
                 model()->setSelectedSection(section("D", "F"));
                 document->selection().compressSelection(nullptr);
             });
         }},
        {"remove the elevation of a section",
         [&] {
             step([&] {
                 // The altitude is the third number of each point in the dump, so removing it, and
                 // getting each value back, is visible there.
                 model()->setSelectedSection(section("D", "F"));
                 document->selection().removeElevationForSelection(nullptr);
             });
         }},
    };

    for (const Case &c : cases) {
        // Names the case in every failure message below. A failed ASSERT directly in this loop
        // ends the whole test, the remaining cases included, while a failed EXPECT lets them run.
        SCOPED_TRACE(c.name);
        // Must come before document is replaced, so that the old view is released together with
        // the document it shows.
        closeView(document);
        document = open(base);
        openView(document);
        document->setMapView(view.get());
        const std::string before = dump(*model());
        // An empty network would make all the comparisons below agree without testing anything.
        ASSERT_FALSE(before.empty());

        c.command();
        const std::string after = dump(*model());
        // A command that did nothing would pass every round of undo and redo, so it counts as a
        // failure here.
        ASSERT_NE(after, before) << "the command changed nothing";
        platform::UndoManager *undo = document->undoManager();

        // The second round matters because its Undo uses what the first Redo recorded, not what
        // the command itself recorded.
        for (int round = 1; round <= 2; ++round) {
            SCOPED_TRACE(round);
            ASSERT_TRUE(undo->canUndo());
            step([&] { undo->undo(); });
            EXPECT_EQ(dump(*model()), before);
            ASSERT_TRUE(undo->canRedo());
            step([&] { undo->redo(); });
            EXPECT_EQ(dump(*model()), after);
        }

        // Each case saves under its own name and leaves the base file untouched, so the next one
        // starts from the same network. Case names must therefore be unique and usable as file
        // names, without a slash for instance.
        const QString saved = folder.filePath(QStringLiteral("%1.trail").arg(QString::fromUtf8(c.name)));
        platform::Error error;
        ASSERT_TRUE(document->writeToURL(QUrl::fromLocalFile(saved), MRDefaultDocumentType, &error))
            << error.localizedDescription().toStdString();
        const auto reopened = open(saved);
        // The last round ended with a Redo, so the file holds the network after the command.
        EXPECT_EQ(dump(*reopened->modelController()), after);
        EXPECT_TRUE(reopened->alerts.isEmpty()) << reopened->alerts.join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(reopened->loader().integrityReport().isEmpty()) << reopened->loader().integrityReport().toStdString();
        EXPECT_TRUE(document->alerts.isEmpty()) << document->alerts.join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(user->alerts.isEmpty()) << user->alerts.join(QLatin1Char('\n')).toStdString();
        // Without this, an alert from one case would be reported again for each case after it.
        user->alerts.clear();
    }
}
