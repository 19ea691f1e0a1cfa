#include "RouteEditorTestSupport.h"
#include "Document/MRDocumentSelection.h"
#include "Document/MRDocumentMap.h"

#include "Document/MRDocumentMessages.h"
#include "GeoViewPackage/MRLayoutElementController.h"
#include "SidePanels/MRLayoutRoutePanelController.h"
#include "SidePanels/RouteSelectionController.h"

#include "Document/MRApplicationSidePanelFactory.h"
#include "GeoViewPackage/MapMarker.h"
#include "GeoViewPackage/MapView.h"
#include "GeoViewPackage/MapViewTouch.h"
#include "HVActionToolbar.h"
#include "HVActionToolbarItem.h"
#include "HVExtendedArrayController.h"
#include "HVTaskQueue.h"
#include "HVUndoManager.h"
#include "ManualClockScope.h"
#include "UserDefaultScope.h"
#include "MRModelController.h"
#include "MRRoute.h"
#include "MRSection.h"
#include "MRSequence.h"
#include "MRTrack.h"
#include "MRWayPoint.h"
#include "RouteTestSupport.h"
#include "VisibleDialog.h"

#include "Platform/Foundation/Exception.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cmath>

namespace MRLayoutRoutePanelControllerTestsFile {

using namespace routeeditortest;
using Panel = MRLayoutRoutePanelController;

// Way points carry an altitude, so that no refresh asks the elevation service for one.
constexpr double Altitude = 420.0;

// A small network on the map, each way point at a view point (y up) of the 800 × 600 map:
//
//   A ── B ── C ── D ── E      y 450
//   │    │    │    │    │
//   F ── G ── H ── I ── J      y 300
//   │    │    │
//   K ── L ── M                y 150      Z (alone)
//
// 150 points apart, about 360 m: the sections are straight, so a click halfway between two
// way points lies on their section and on nothing else.
const QList<std::pair<const char *, CGPoint>> Places = {
    {"A", {100, 450}}, {"B", {250, 450}}, {"C", {400, 450}}, {"D", {550, 450}}, {"E", {700, 450}},
    {"F", {100, 300}}, {"G", {250, 300}}, {"H", {400, 300}}, {"I", {550, 300}}, {"J", {700, 300}},
    {"K", {100, 150}}, {"L", {250, 150}}, {"M", {400, 150}}, {"Z", {700, 100}},
};
const QList<std::pair<const char *, const char *>> Links = {
    {"A", "B"}, {"B", "C"}, {"C", "D"}, {"D", "E"}, {"F", "G"}, {"G", "H"}, {"H", "I"}, {"I", "J"},
    {"A", "F"}, {"B", "G"}, {"C", "H"}, {"D", "I"}, {"E", "J"}, {"F", "K"}, {"G", "L"}, {"H", "M"},
    {"K", "L"}, {"L", "M"},
};

QStringList names(const QString &letters)
{
    QStringList list;
    for (const QChar letter : letters)
        list.append(QString(letter));
    return list;
}

class LayoutRoutePanelTest : public ::testing::Test, public EditorDocumentFixture
{
public:
    void SetUp() override
    {
        const auto model = document->modelController();
        map.setModelController(model);
        map.bind(MapView::WayPointsBinding, document->wayPointsController(), QStringLiteral("arrangedObjects"));
        map.bind(MapView::SectionsBinding, document->sectionsController(), QStringLiteral("arrangedObjects"));
        GeoPoint centre = HVZeroGeoPoint;
        centre.lon = 8.51;
        centre.lat = 47.305;
        centerMap(centre);
        for (const auto &[name, point] : Places) {
            GeoPoint position = map.geoPointForScreenPoint(point);
            position.alt = Altitude;
            auto wayPoint = MRWayPoint::wayPointWithGeoPoint(position);
            wayPoint->setName(QString::fromLatin1(name));
            wayPoints.insert(wayPoint->name(), wayPoint);
            model->addWayPoint(wayPoint);
        }
        for (const auto &[a, b] : Links)
            model->addSection(section(QString::fromLatin1(a), QString::fromLatin1(b)));
        map.updateVisibleElements();
        document->hvUndoManager()->immediateRemoveAllActions();
    }
    void TearDown() override
    {
        if (panel && !panel->isClosed())
            panel->close();
        panel.reset();
        MRSidePanelFactory::setFactory(nullptr);
        map.unbind(MapView::WayPointsBinding);
        map.unbind(MapView::SectionsBinding);
    }

    // ---- The network ----

    std::shared_ptr<MRWayPoint> wp(const QString &name) const { return wayPoints.value(name); }
    CGPoint at(const QString &name) const { return map.screenPointForGeoPoint(wp(name)->geoPosition()); }
    // Halfway along the section between the two way points.
    CGPoint halfway(const QString &a, const QString &b) const
    {
        const CGPoint p = at(a);
        const CGPoint q = at(b);
        return CGPoint{(p.x + q.x) / 2, (p.y + q.y) / 2};
    }
    GeoPoint geo(CGPoint point) const { return map.geoPointForScreenPoint(point); }
    MRSectionPtr section(const QString &a, const QString &b)
    {
        const QString key = a < b ? a + b : b + a;
        if (const auto found = sections.value(key))
            return found;
        const auto from = wp(a);
        const auto to = wp(b);
        MRTrack::TrackPoints points{from};
        for (const double f : {1.0 / 3, 2.0 / 3}) {
            GeoPoint position = from->geoPosition();
            position.lon += f * (to->longitude() - from->longitude());
            position.lat += f * (to->latitude() - from->latitude());
            position.alt = Altitude;
            points.append(MRTrackPoint::trackPointWithGeoPosition(position));
        }
        points.append(to);
        auto made = MRSection::sectionWithTrackPoints(points);
        sections.insert(key, made);
        return made;
    }
    // The route through the named way points, in the document's model.
    std::shared_ptr<MRRoute> addRoute(const QString &letters, const QString &name = QStringLiteral("Ridge"))
    {
        const QStringList walk = names(letters);
        MRRoute::Sections path;
        for (qsizetype i = 1; i < walk.size(); ++i)
            path.append(section(walk.at(i - 1), walk.at(i)));
        auto route = std::make_shared<MRRoute>();
        route->setSequence(MRSequence::sequenceWithStart(wp(walk.first()), path));
        route->setName(name);
        document->modelController()->addRoute(route);
        return route;
    }
    // The way points the route passes, as one word.
    static QString walk(const std::shared_ptr<MRRoute> &route)
    {
        QString letters;
        if (!route || !route->startWayPoint())
            return letters;
        for (const auto &wayPoint : route->arrangedWayPoints())
            letters += wayPoint ? wayPoint->name() : QStringLiteral("?");
        return letters;
    }
    QString layoutWalk() const { return walk(panel->layoutRoute()); }
    // The points the transit locations stand for, as one word.
    QString transitWalk() const
    {
        QString letters;
        for (const auto &location : panel->transitLocations()) {
            const auto wayPoint = std::dynamic_pointer_cast<MRWayPoint>(location);
            letters += wayPoint ? wayPoint->name() : QStringLiteral("?");
        }
        return letters;
    }
    QList<std::shared_ptr<MapMarker>> pins() const
    {
        QList<std::shared_ptr<MapMarker>> found;
        for (const auto &marker : map.markers().allMarkers())
            if (panel->isOwnMarker(marker) && marker != panel->detourHiliteMarker())
                found.append(marker);
        return found;
    }

    // ---- Opening ----

    // Edit Route on the document: the application's factory makes the panel.
    void editRoute(const std::shared_ptr<MRRoute> &route)
    {
        MRSidePanelFactory::setFactory(std::make_shared<MRApplicationSidePanelFactory>());
        document->map().setPreviewRoute(route);
        document->selection().editRoute(nullptr);
        panel = std::dynamic_pointer_cast<Panel>(document->panelHost().layoutRoutePanelController());
        ASSERT_NE(panel, nullptr);
        endStep();
    }
    // The local editor of the route editor pane: a new route, laid out on the map.
    void openLayout()
    {
        panel = MRPanelEditorController::paneControllerWithDelegate<Panel>(document.get());
        panel->setDocument(document.get());
        panel->setMode(Panel::LayoutRouteMode);
        panel->open(nullptr);
        endStep();
    }

    // ---- The user's steps ----

    // One user event: its undo steps form one group.
    void endStep()
    {
        while (undoManager()->groupingLevel() > 0)
            undoManager()->endUndoGrouping();
    }
    std::shared_ptr<MapViewTouch> touch(CGPoint point) const
    {
        return MapViewTouch::mapViewTouchWithLocation(geo(point), nullptr);
    }
    // A click as the map view hands it to its delegate.
    void click(CGPoint point)
    {
        panel->mapViewDidMouseDown(&map, touch(point));
        panel->mapViewDidMouseUp(&map, touch(point));
        endStep();
    }
    void click(const QString &name) { click(at(name)); }
    // A drag as the map view hands it on: a start, moves on the way, the drop.
    void drag(CGPoint from, CGPoint to, const std::function<void()> &duringLastMove = {})
    {
        panel->mapViewWillDragFromLocation(&map, geo(from));
        for (int step = 1; step <= 4; ++step) {
            const CGPoint on{from.x + (to.x - from.x) * step / 4, from.y + (to.y - from.y) * step / 4};
            panel->mapViewDuringDragFromLocation(&map, geo(from), geo(on));
        }
        if (duringLastMove)
            duringLastMove();
        panel->mapViewDidDragToLocation(&map, geo(to));
        endStep();
    }
    // A click through the map view's events, as the window delivers them.
    void clickMap(CGPoint point)
    {
        const QPointF position = map.widgetPointFromViewPoint(point);
        for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            QMouseEvent event(type, position, position, map.mapToGlobal(position), Qt::LeftButton,
                              type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(&map, &event);
        }
        endStep();
    }
    HVActionToolbarItem *toolbarItem(const QString &action) const
    {
        for (auto *item : panel->toolbarView()->items())
            if (item->action() == action)
                return item;
        return nullptr;
    }
    bool enabled(const QString &action) const
    {
        HVActionToolbarItem *item = toolbarItem(action);
        return item && panel->validateUserInterfaceItem(item);
    }

    ManualClockScope clock;
    // The map shows the network's sections, and so finds them under a click.
    UserDefaultScope showTracks{MapView::ShowTracksKey, true};
    QHash<QString, std::shared_ptr<MRWayPoint>> wayPoints;
    QHash<QString, MRSectionPtr> sections;
    std::shared_ptr<Panel> panel;
};

} // namespace MRLayoutRoutePanelControllerTestsFile

using namespace MRLayoutRoutePanelControllerTestsFile;

// ---- Opening and committing ----

TEST_F(LayoutRoutePanelTest, EditRouteOpensTheFactorysPanelOnACopyOfTheRoute)
{
    const auto route = addRoute(QStringLiteral("ABCDE"));
    editRoute(route);
    EXPECT_EQ(panel->mode(), Panel::ModifyRouteMode);
    EXPECT_EQ(panel->modifyRoute(), route);
    EXPECT_EQ(map.interactionMode(), MapView::MVDelegateMode);
    EXPECT_EQ(map.modeState().interactionModeDelegate().get(), static_cast<MapViewInteractionDelegate *>(panel.get()));
    EXPECT_TRUE(map.modeState().hilitesModelElements());
    // A working copy: the route of the document stays as it is while the user works.
    ASSERT_NE(panel->layoutRoute(), route);
    EXPECT_EQ(layoutWalk(), QStringLiteral("ABCDE"));
    EXPECT_EQ(panel->layoutRoute()->identifier(), route->identifier());
    EXPECT_EQ(document->map().previewRoute(), panel->layoutRoute());
    EXPECT_EQ(document->modelController()->selectedRoute(), nullptr);
    // Green pins at the route's start and end.
    EXPECT_EQ(transitWalk(), QStringLiteral("AE"));
    ASSERT_EQ(pins().size(), 2);
    for (const auto &pin : pins())
        EXPECT_TRUE(pin->isAlternate());
    EXPECT_EQ(panel->targetName(), QStringLiteral("Ridge"));
    EXPECT_DOUBLE_EQ(panel->targetDistance(), route->distance());
    EXPECT_FALSE(panel->canClose());
    EXPECT_TRUE(panel->actionDescription().startsWith(panel->localizedStringForKey(QStringLiteral("localModifyRouteDescription"))));
    EXPECT_EQ(panel->layoutRouteMode(), panel->localizedStringForKey(QStringLiteral("modifyRoute")));

    QStringList identifiers;
    for (auto *item : panel->toolbarView()->items())
        identifiers.append(item->identifier());
    EXPECT_EQ(identifiers.mid(0, 5), (QStringList{QStringLiteral("removeLast"), HVActionToolbarItem::FlexibleSpaceItemIdentifier,
                                                  QStringLiteral("reverseRouteDirection"), QStringLiteral("detourRoute"),
                                                  HVActionToolbarItem::FlexibleSpaceItemIdentifier}));
    EXPECT_EQ(identifiers.size(), 6);
    EXPECT_TRUE(enabled(Panel::ReverseRouteDirectionAction));
    EXPECT_TRUE(enabled(Panel::DetourRouteAction));
    EXPECT_TRUE(enabled(Panel::RemoveLastAction));
}

TEST_F(LayoutRoutePanelTest, FinishInModifyModeChangesTheRouteAsOneUndoStep)
{
    const auto route = addRoute(QStringLiteral("ABCDE"));
    editRoute(route);
    // A way point off the route: the route goes on to it by the shortest path.
    click(QStringLiteral("J"));
    EXPECT_EQ(layoutWalk(), QStringLiteral("ABCDEJ"));
    EXPECT_EQ(transitWalk(), QStringLiteral("AJ"));
    // A section: the route runs along it.
    click(halfway(QStringLiteral("J"), QStringLiteral("I")));
    EXPECT_EQ(layoutWalk(), QStringLiteral("ABCDEJI"));
    // Clicking nowhere changes nothing.
    click(CGPoint{30, 560});
    EXPECT_EQ(layoutWalk(), QStringLiteral("ABCDEJI"));
    EXPECT_EQ(walk(route), QStringLiteral("ABCDE"));

    panel->finishButton()->click();
    EXPECT_TRUE(panel->isClosed());
    EXPECT_EQ(walk(route), QStringLiteral("ABCDEJI"));
    EXPECT_EQ(document->modelController()->routes().size(), 1);
    EXPECT_EQ(document->modelController()->selectedRoute(), route);
    EXPECT_EQ(document->model().lastSelectedRouteIdentifier(), route->identifier());
    EXPECT_EQ(map.interactionMode(), MapView::MVSelectionMode);
    EXPECT_EQ(map.modeState().interactionModeDelegate(), nullptr);
    EXPECT_TRUE(map.markers().allMarkers().isEmpty());
    // The edit is one step.
    ASSERT_TRUE(undoManager()->canUndo());
    undoManager()->undo();
    EXPECT_EQ(walk(route), QStringLiteral("ABCDE"));
    EXPECT_FALSE(undoManager()->canUndo());
}

TEST_F(LayoutRoutePanelTest, CancelKeepsTheRouteAndSelectsItAgain)
{
    const auto route = addRoute(QStringLiteral("ABCDE"));
    editRoute(route);
    click(QStringLiteral("J"));
    panel->cancelButton()->click();
    EXPECT_TRUE(panel->isClosed());
    EXPECT_EQ(walk(route), QStringLiteral("ABCDE"));
    EXPECT_EQ(document->modelController()->selectedRoute(), route);
    EXPECT_EQ(map.modeState().interactionModeDelegate(), nullptr);
}

// The local editor of the route editor pane lays a new route out with the map's layout tool:
// clicks on A and C make the route A-B-C, and Done adds it to the document under the name
// typed in.
TEST_F(LayoutRoutePanelTest, FinishInLayoutModeAddsTheNewRouteUnderTheTargetName)
{
    openLayout();
    EXPECT_EQ(map.interactionMode(), MapView::MVLayoutRouteMode);
    const auto element = map.modeState().layoutElementController();
    ASSERT_NE(element, nullptr);
    EXPECT_FALSE(element->shouldCloseLayoutRoute());
    EXPECT_EQ(panel->layoutRouteMode(), panel->localizedStringForKey(QStringLiteral("layoutRoute")));
    EXPECT_FALSE(enabled(Panel::ReverseRouteDirectionAction));

    clickMap(at(QStringLiteral("A")));
    clickMap(at(QStringLiteral("C")));
    EXPECT_EQ(walk(element->layoutRoute()), QStringLiteral("ABC"));
    EXPECT_EQ(layoutWalk(), QStringLiteral("ABC"));
    EXPECT_EQ(document->map().previewRoute(), panel->layoutRoute());
    EXPECT_TRUE(document->modelController()->routes().isEmpty());

    QSignalSpy routeChanges(panel.get(), &MRAbstractRouteEditorPanelController::layoutRouteChanged);
    panel->setTargetName(QStringLiteral("Morning loop"));
    EXPECT_EQ(routeChanges.size(), 1);
    panel->finish(nullptr);
    EXPECT_TRUE(panel->isClosed());
    const auto routes = document->modelController()->routes();
    ASSERT_EQ(routes.size(), 1);
    EXPECT_EQ(walk(routes.first()), QStringLiteral("ABC"));
    EXPECT_EQ(routes.first()->name(), QStringLiteral("Morning loop"));
    EXPECT_EQ(document->modelController()->selectedRoute(), routes.first());
    EXPECT_EQ(document->model().lastSelectedRouteIdentifier(), routes.first()->identifier());
    EXPECT_EQ(map.interactionMode(), MapView::MVSelectionMode);
    EXPECT_EQ(map.modeState().layoutElementController(), nullptr);
}

TEST_F(LayoutRoutePanelTest, ANewRouteLikeAnExistingOneSelectsTheExistingOne)
{
    const auto existing = addRoute(QStringLiteral("ABC"), QStringLiteral("Existing"));
    openLayout();
    clickMap(at(QStringLiteral("A")));
    clickMap(at(QStringLiteral("C")));
    ASSERT_EQ(layoutWalk(), QStringLiteral("ABC"));
    panel->finish(nullptr);
    EXPECT_TRUE(panel->isClosed());
    EXPECT_EQ(document->modelController()->routes(), (QList<std::shared_ptr<MRRoute>>{existing}));
    EXPECT_EQ(document->modelController()->selectedRoute(), existing);
    EXPECT_EQ(existing->name(), QStringLiteral("Existing"));
    EXPECT_EQ(document->model().lastSelectedRouteIdentifier(), existing->identifier());
}

TEST_F(LayoutRoutePanelTest, ANewRouteWithoutTargetNameGetsADefaultName)
{
    openLayout();
    clickMap(at(QStringLiteral("F")));
    clickMap(at(QStringLiteral("H")));
    panel->finish(nullptr);
    const auto routes = document->modelController()->routes();
    ASSERT_EQ(routes.size(), 1);
    EXPECT_FALSE(routes.first()->name().isEmpty());
}

TEST_F(LayoutRoutePanelTest, FinishWithoutSectionsTellsTheUserAndGoesOnEditing)
{
    openLayout();
    panel->finish(nullptr);
    EXPECT_EQ(document->assistanceMessages, QStringList{QStringLiteral("noSectionsForRoute")});
    EXPECT_FALSE(panel->isClosed());
    EXPECT_EQ(map.interactionMode(), MapView::MVLayoutRouteMode);
    EXPECT_TRUE(document->modelController()->routes().isEmpty());
}

// While the panel edits, the map keeps to the modes that leave its edit alone; the selection
// tool hands the map straight back.
TEST_F(LayoutRoutePanelTest, TheMapKeepsToTheEditorsModes)
{
    editRoute(addRoute(QStringLiteral("ABC")));
    for (const unsigned long mode : {0ul, 4ul, 5ul, 8ul}) {
        SCOPED_TRACE(mode);
        document->assistanceMessages.clear();
        map.modeState().setInteractionMode(mode);
        EXPECT_EQ(map.interactionMode(), MapView::MVDelegateMode);
        EXPECT_EQ(document->assistanceMessages, QStringList{MyDocument::CannotCloseEditorMessageKey});
    }
    document->assistanceMessages.clear();
    map.modeState().setInteractionMode(MapView::MVScrollMode);
    EXPECT_EQ(map.interactionMode(), MapView::MVScrollMode);
    map.modeState().setInteractionMode(MapView::MVSelectionMode);
    EXPECT_EQ(map.interactionMode(), MapView::MVDelegateMode);
    EXPECT_EQ(map.modeState().interactionModeDelegate().get(), static_cast<MapViewInteractionDelegate *>(panel.get()));
    EXPECT_TRUE(document->assistanceMessages.isEmpty());
}

// The layout tool left for the scroll tool and taken up again: the route laid out so far is
// still there and goes on from its end.
TEST_F(LayoutRoutePanelTest, LeavingTheLayoutToolOnTheWayKeepsTheRoute)
{
    openLayout();
    clickMap(at(QStringLiteral("A")));
    clickMap(at(QStringLiteral("C")));
    map.modeState().setInteractionMode(MapView::MVScrollMode);
    map.modeState().setInteractionMode(MapView::MVSelectionMode);
    ASSERT_EQ(map.interactionMode(), MapView::MVLayoutRouteMode);
    ASSERT_NE(map.modeState().layoutElementController(), nullptr);
    EXPECT_FALSE(map.modeState().layoutElementController()->shouldCloseLayoutRoute());
    EXPECT_EQ(layoutWalk(), QStringLiteral("ABC"));
    clickMap(at(QStringLiteral("D")));
    EXPECT_EQ(layoutWalk(), QStringLiteral("ABCD"));
}

// ---- Route steps ----

TEST_F(LayoutRoutePanelTest, RemoveLastOnARouteOfOneSectionLeavesItsStart)
{
    editRoute(addRoute(QStringLiteral("AB")));
    panel->removeLast(nullptr);
    endStep();
    ASSERT_NE(panel->layoutRoute(), nullptr);
    EXPECT_TRUE(panel->layoutRoute()->sections().isEmpty());
    EXPECT_EQ(panel->layoutRoute()->startWayPoint(), wp(QStringLiteral("A")));
    EXPECT_EQ(transitWalk(), QStringLiteral("A"));
    EXPECT_EQ(pins().size(), 1);
    undoManager()->undo();
    EXPECT_EQ(layoutWalk(), QStringLiteral("AB"));
    EXPECT_EQ(transitWalk(), QStringLiteral("AB"));
}

TEST_F(LayoutRoutePanelTest, ReverseTurnsTheRoundAndIsAnUndoableStep)
{
    editRoute(addRoute(QStringLiteral("ABCH")));
    panel->reverseRouteDirection(nullptr);
    endStep();
    EXPECT_EQ(layoutWalk(), QStringLiteral("HCBA"));
    undoManager()->undo();
    EXPECT_EQ(layoutWalk(), QStringLiteral("ABCH"));
}

// A click in layout mode changes nothing itself; the map scrolls to the route's end a second
// later.
TEST_F(LayoutRoutePanelTest, AMouseUpInLayoutModeScrollsToTheRouteEndASecondLater)
{
    openLayout();
    clickMap(at(QStringLiteral("A")));
    clickMap(at(QStringLiteral("E")));
    ASSERT_EQ(layoutWalk(), QStringLiteral("ABCDE"));
    GeoPoint away = wp(QStringLiteral("A"))->geoPosition();
    away.lon -= 0.05;
    map.setCenterGeoPoint(away);
    map.updateDisplayGeoRect();
    // The map scrolls to the point it takes as the last one the user looked at.
    const auto endVisible = [&] {
        const GeoPoint last = map.lastGeoPoint();
        const GeoPoint end = wp(QStringLiteral("E"))->geoPosition();
        return last.lon == end.lon && last.lat == end.lat;
    };
    ASSERT_FALSE(endVisible());
    panel->mapViewDidMouseUp(&map, touch(CGPoint{400, 300}));
    clock.advanceSeconds(0.5);
    HVTaskQueue::defaultMainQueue()->updateFromTimer();
    EXPECT_FALSE(endVisible());
    clock.advanceSeconds(0.6);
    HVTaskQueue::defaultMainQueue()->updateFromTimer();
    EXPECT_TRUE(endVisible());
}

// ---- Dragging a pin ----

// Each case starts from the route A-B-C-D-E in modify mode (pins at A and E), drags a pin
// from one place to another and drops it.
TEST_F(LayoutRoutePanelTest, DroppingAPinReroutesTheRoute)
{
    struct Case
    {
        const char *name;
        QString from;
        std::function<CGPoint(LayoutRoutePanelTest &)> to;
        QString walk;        // the route afterwards; empty: checked by `check`
        QString locations;   // the transit locations afterwards
        std::function<void(LayoutRoutePanelTest &)> check;
    };
    const auto place = [](const char *name) { return [=](LayoutRoutePanelTest &t) { return t.at(QString::fromLatin1(name)); }; };
    const QList<Case> cases = {
        {"the start pin onto a way point of the route cuts the route there", QStringLiteral("A"), place("C"),
         QStringLiteral("CDE"), QStringLiteral("CE"), {}},
        {"the end pin onto a way point of the route cuts the end", QStringLiteral("E"), place("C"), QStringLiteral("ABC"),
         QStringLiteral("AC"), {}},
        {"a middle pin off the route leads the route over the new way point", QStringLiteral("C"), place("H"), QString(),
         QStringLiteral("AHE"),
         [](LayoutRoutePanelTest &t) {
             const QString after = t.layoutWalk();
             EXPECT_TRUE(after.startsWith(QLatin1Char('A')) && after.endsWith(QLatin1Char('E'))) << after.toStdString();
             EXPECT_TRUE(after.contains(QLatin1Char('H'))) << after.toStdString();
         }},
        {"a middle pin onto another way point of the route takes the dragged one out", QStringLiteral("C"), place("D"),
         QString(), QStringLiteral("ADE"),
         [](LayoutRoutePanelTest &t) {
             const QString after = t.layoutWalk();
             EXPECT_TRUE(after.startsWith(QLatin1Char('A')) && after.endsWith(QLatin1Char('E'))) << after.toStdString();
             EXPECT_FALSE(after.contains(QLatin1Char('C'))) << after.toStdString();
         }},
        {"a pin onto its own way point changes nothing", QStringLiteral("A"), place("A"), QStringLiteral("ABCDE"),
         QStringLiteral("AE"), {}},
        {"a pin onto empty map changes nothing", QStringLiteral("E"), [](LayoutRoutePanelTest &) { return CGPoint{30, 560}; },
         QStringLiteral("ABCDE"), QStringLiteral("AE"), {}},
        {"a pin onto a section of the route changes nothing", QStringLiteral("E"),
         [](LayoutRoutePanelTest &t) { return t.halfway(QStringLiteral("B"), QStringLiteral("C")); }, QStringLiteral("ABCDE"),
         QStringLiteral("AE"), {}},
        {"a middle pin onto another section leads the route along it", QStringLiteral("C"),
         [](LayoutRoutePanelTest &t) { return t.halfway(QStringLiteral("G"), QStringLiteral("H")); }, QString(),
         QStringLiteral("AGHE"),
         [](LayoutRoutePanelTest &t) {
             EXPECT_TRUE(t.panel->layoutRoute()->containsSection(t.section(QStringLiteral("G"), QStringLiteral("H")).get()));
             const QString after = t.layoutWalk();
             EXPECT_TRUE(after.startsWith(QLatin1Char('A')) && after.endsWith(QLatin1Char('E'))) << after.toStdString();
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto route = addRoute(QStringLiteral("ABCDE"));
        editRoute(route);
        const CGPoint from = at(c.from);
        const CGPoint to = c.to(*this);
        const auto startPin = panel->mapPinForTrackPoint(wp(QStringLiteral("A")).get());
        drag(from, to);
        if (!c.walk.isNull()) {
            EXPECT_EQ(layoutWalk(), c.walk);
        }
        if (c.check)
            c.check(*this);
        EXPECT_EQ(transitWalk(), c.locations);
        EXPECT_EQ(panel->draggedMarker(), nullptr);
        EXPECT_EQ(panel->detourSequence(), nullptr);
        EXPECT_EQ(panel->mode(), Panel::ModifyRouteMode);
        // A pin that moved nothing is back in its place.
        if (c.locations == QStringLiteral("AE") && startPin) {
            EXPECT_EQ(startPin->location().lat, wp(QStringLiteral("A"))->geoPosition().lat);
            EXPECT_FALSE(startPin->isDragging());
        }
        EXPECT_EQ(walk(route), QStringLiteral("ABCDE"));
        panel->cancel(nullptr);
        document->modelController()->removeRoute(route);
    }
}

// While the pin moves, the map shows where the route would go; the drop is one undo step.
TEST_F(LayoutRoutePanelTest, ADragPreviewsTheDetourAndTheDropIsOneUndoStep)
{
    const auto route = addRoute(QStringLiteral("ABCDE"));
    editRoute(route);
    std::shared_ptr<MRRoute> previewOverH;
    std::shared_ptr<MapMarker> hilite;
    drag(at(QStringLiteral("E")), at(QStringLiteral("H")), [&] {
        previewOverH = document->map().previewRoute();
        hilite = panel->detourHiliteMarker();
        EXPECT_NE(panel->detourSequence(), nullptr);
        // Back over empty map the preview is the route itself.
        panel->mapViewDuringDragFromLocation(&map, geo(at(QStringLiteral("E"))), geo(CGPoint{30, 560}));
        EXPECT_EQ(document->map().previewRoute(), panel->layoutRoute());
        EXPECT_EQ(panel->detourSequence(), nullptr);
        panel->mapViewDuringDragFromLocation(&map, geo(at(QStringLiteral("E"))), geo(at(QStringLiteral("H"))));
    });
    ASSERT_NE(previewOverH, nullptr);
    EXPECT_NE(previewOverH, panel->layoutRoute());
    // The end moved to H.
    const QString detoured = walk(previewOverH);
    EXPECT_TRUE(detoured.startsWith(QStringLiteral("ABC")) && detoured.endsWith(QLatin1Char('H'))) << detoured.toStdString();
    ASSERT_NE(hilite, nullptr);
    EXPECT_EQ(hilite->layer(), MapMarker::BelowNetworkLayer);
    EXPECT_TRUE(map.markers().allMarkers().contains(hilite));

    EXPECT_EQ(layoutWalk(), detoured);
    EXPECT_EQ(transitWalk(), QStringLiteral("AH"));
    EXPECT_EQ(document->map().previewRoute(), panel->layoutRoute());
    // The working copy still stands for the route it edits.
    EXPECT_EQ(panel->layoutRoute()->name(), route->name());
    EXPECT_EQ(panel->layoutRoute()->identifier(), route->identifier());
    // The highlight lies over the route but takes no part in picking: a press there finds the pin.
    EXPECT_EQ(map.markers().markerNearLocation(wp(QStringLiteral("H"))->geoPosition()),
              panel->mapPinForTrackPoint(wp(QStringLiteral("H")).get()));
    EXPECT_TRUE(std::isinf(panel->mapMarkerDistanceToHitPoint(*hilite, at(QStringLiteral("H")))));

    ASSERT_TRUE(undoManager()->canUndo());
    undoManager()->undo();
    EXPECT_EQ(layoutWalk(), QStringLiteral("ABCDE"));
    EXPECT_EQ(transitWalk(), QStringLiteral("AE"));
    undoManager()->redo();
    EXPECT_EQ(layoutWalk(), detoured);
    EXPECT_EQ(transitWalk(), QStringLiteral("AH"));
}

// In layout mode a drag works on the route as in modify mode, and the layout tool goes on from
// the new route afterwards.
TEST_F(LayoutRoutePanelTest, ADragInLayoutModeIsAModifyStepAndTheLayoutGoesOnFromIt)
{
    openLayout();
    clickMap(at(QStringLiteral("A")));
    clickMap(at(QStringLiteral("C")));
    ASSERT_EQ(layoutWalk(), QStringLiteral("ABC"));
    unsigned long modeDuringDrag = 99;
    drag(at(QStringLiteral("C")), at(QStringLiteral("H")), [&] { modeDuringDrag = panel->mode(); });
    EXPECT_EQ(modeDuringDrag, Panel::ModifyRouteMode);
    EXPECT_EQ(panel->mode(), Panel::LayoutRouteMode);
    EXPECT_EQ(panel->stackedMode(), Panel::LayoutRouteMode);
    const QString after = layoutWalk();
    EXPECT_TRUE(after.startsWith(QStringLiteral("AB")) && after.endsWith(QLatin1Char('H'))) << after.toStdString();
    const auto element = map.modeState().layoutElementController();
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(walk(element->layoutRoute()), after);
    clickMap(at(QStringLiteral("M")));
    EXPECT_EQ(layoutWalk(), after + QStringLiteral("M"));

    // A drag while the layout tool draws a new section is the tool's, not the panel's.
    clickMap(CGPoint{480, 220});
    ASSERT_TRUE(element->hasLayoutSection());
    panel->mapViewWillDragFromLocation(&map, geo(at(QStringLiteral("M"))));
    EXPECT_EQ(panel->mode(), Panel::LayoutRouteMode);
    EXPECT_EQ(panel->draggedMarker(), nullptr);
}

// ---- The detour sequence ----

TEST_F(LayoutRoutePanelTest, ADetourSequenceReplacesTheStretchBetweenItsEnds)
{
    struct Case
    {
        const char *name;
        QStringList clicks; // way point names, or two names joined by "-" for a section's middle
        QString walk;
        bool undoable;      // whether the close left a step to undo
    };
    const QList<Case> cases = {
        {"a stretch off the route, clicked along the route's way", {"B", "G", "H", "I", "D"}, QStringLiteral("ABGHIDE"),
         true},
        {"a stretch clicked against the route's way", {"D", "I", "H", "G", "B"}, QStringLiteral("ABGHIDE"), true},
        {"a sequence identical to the stretch it replaces", {"B", "C"}, QStringLiteral("ABCDE"), false},
        {"a sequence back to its own start", {"B", "G", "B"}, QStringLiteral("ABCDE"), false},
        {"sections: the nearer end first, then the section; the route's way point closes", {"B", "G-H", "H-C"},
         QStringLiteral("ABGHCDE"), true},
        {"a section whose nearer end lies on the route closes there", {"B", "G", "H", "C-D"},
         QStringLiteral("ABGHCDE"), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto route = addRoute(QStringLiteral("ABCDE"));
        editRoute(route);
        panel->detourRoute(nullptr);
        endStep();
        EXPECT_EQ(panel->mode(), Panel::DetourSequenceMode);
        EXPECT_EQ(panel->stackedMode(), Panel::ModifyRouteMode);
        EXPECT_EQ(panel->detourActionDescription(), Panel::StartSequenceHintKey);
        EXPECT_EQ(document->messages().lastStatusState(), MRDocumentMessaging::StatusStateNextStep);
        EXPECT_FALSE(enabled(Panel::DetourRouteAction));
        for (const QString &step : c.clicks) {
            const QStringList ends = step.split(QLatin1Char('-'));
            if (panel->mode() == Panel::DetourSequenceMode)
                click(ends.size() == 2 ? halfway(ends.at(0), ends.at(1)) : at(step));
        }
        EXPECT_EQ(panel->mode(), Panel::ModifyRouteMode);
        EXPECT_EQ(panel->detourSequence(), nullptr);
        EXPECT_EQ(layoutWalk(), c.walk);
        EXPECT_TRUE(panel->transitLocations().isEmpty());
        EXPECT_TRUE(pins().isEmpty());
        EXPECT_EQ(panel->detourHiliteMarker(), nullptr);
        EXPECT_EQ(undoManager()->canUndo(), c.undoable);
        if (c.undoable) {
            undoManager()->undo();
            EXPECT_EQ(layoutWalk(), QStringLiteral("ABCDE"));
            EXPECT_FALSE(undoManager()->canUndo());
        }
        panel->cancel(nullptr);
        document->modelController()->removeRoute(route);
    }
}

TEST_F(LayoutRoutePanelTest, ADetourSequenceStartsOnlyOnTheRouteAndStopsWhereNoPathLeads)
{
    editRoute(addRoute(QStringLiteral("ABCDE")));
    panel->detourRoute(nullptr);
    // A way point off the route starts nothing.
    click(QStringLiteral("G"));
    EXPECT_EQ(panel->detourSequence(), nullptr);
    EXPECT_EQ(panel->detourActionDescription(), Panel::StartSequenceHintKey);
    click(QStringLiteral("B"));
    ASSERT_NE(panel->detourSequence(), nullptr);
    EXPECT_EQ(panel->detourSequence()->start(), wp(QStringLiteral("B")));
    EXPECT_EQ(panel->detourActionDescription(), Panel::ExtendSequenceHintKey);
    EXPECT_EQ(transitWalk(), QStringLiteral("B"));
    ASSERT_NE(panel->detourHiliteMarker(), nullptr);
    const auto started = panel->detourSequence();

    // Z is joined to nothing: the sequence stays, the user is cautioned.
    click(QStringLiteral("Z"));
    EXPECT_EQ(panel->detourSequence(), started);
    EXPECT_EQ(panel->mode(), Panel::DetourSequenceMode);
    EXPECT_EQ(document->messages().lastStatusState(), MRDocumentMessaging::StatusStateCaution);
    // So does a section that cannot be reached: the sequence does not close at its start.
    panel->appendSectionToDetourSequence(MRSection::sectionWithTrackPoints(
        {wp(QStringLiteral("Z")), MRWayPoint::wayPointWithGeoPoint(geo(CGPoint{760, 60}))}));
    EXPECT_EQ(panel->detourSequence(), started);
    EXPECT_EQ(panel->mode(), Panel::DetourSequenceMode);

    // Each step of the sequence undoes on its own while it is being built.
    click(QStringLiteral("G"));
    EXPECT_EQ(walk(MRRoute::routeWithSequence(panel->detourSequence())), QStringLiteral("BG"));
    EXPECT_EQ(transitWalk(), QStringLiteral("BG"));
    undoManager()->undo();
    EXPECT_EQ(panel->detourSequence(), started);
    EXPECT_EQ(transitWalk(), QStringLiteral("B"));
    // Setting the same sequence again is a failed check.
    EXPECT_TRUE(routetest::raises([&] { panel->undoableSetDetourSequence(panel->detourSequence()); }));
}

// ---- Target distance ----

TEST_F(LayoutRoutePanelTest, CalculateStretchesTheRouteTowardsTheTargetDistance)
{
    editRoute(addRoute(QStringLiteral("ABC")));
    const double before = panel->layoutRoute()->distance();

    panel->setTargetDistance(0);
    panel->calculate(nullptr);
    EXPECT_EQ(document->assistanceMessages, QStringList{QStringLiteral("lookupRouteForTargetDistance")});
    EXPECT_EQ(layoutWalk(), QStringLiteral("ABC"));

    // The route as it is fits a target of its own length best.
    document->assistanceMessages.clear();
    panel->setTargetDistance(before);
    panel->calculate(nullptr);
    EXPECT_EQ(document->assistanceMessages, QStringList{QStringLiteral("needsTrackNetwork")});
    EXPECT_EQ(layoutWalk(), QStringLiteral("ABC"));

    document->assistanceMessages.clear();
    panel->setTargetDistance(before * 2);
    panel->calculate(nullptr);
    endStep();
    EXPECT_TRUE(document->assistanceMessages.isEmpty());
    const double after = panel->layoutRoute()->distance();
    EXPECT_LT(std::abs(after - before * 2), std::abs(before - before * 2));
    EXPECT_EQ(panel->layoutRoute()->startWayPoint(), wp(QStringLiteral("A")));
    EXPECT_EQ(panel->layoutRoute()->lastWayPoint(), wp(QStringLiteral("C")));
    undoManager()->undo();
    EXPECT_EQ(layoutWalk(), QStringLiteral("ABC"));
}

TEST_F(LayoutRoutePanelTest, CalculateOnAnEmptyRouteShowsAnAlert)
{
    openLayout();
    panel->setTargetDistance(2000);
    panel->calculate(nullptr);
    const QString title = panel->localizedStringForKey(QStringLiteral("cannotCalculateFromEmptyRoute"));
    QDialog *shown = nullptr;
    moraveltest::runMainLoopUntil([&] {
        clock.advanceSeconds(0.2);
        HVTaskQueue::defaultMainQueue()->updateFromTimer();
        return (shown = moraveltest::visibleDialogShowing(title)) != nullptr;
    });
    ASSERT_NE(shown, nullptr);
    shown->done(QDialog::Accepted);
    EXPECT_TRUE(panel->layoutRoute()->isEmpty());
}

TEST_F(LayoutRoutePanelTest, AClearedTargetDistanceFieldStoresZero)
{
    editRoute(addRoute(QStringLiteral("ABC")));
    ASSERT_GT(panel->targetDistance(), 0);
    EXPECT_FALSE(panel->targetDistanceField()->text().isEmpty());
    panel->targetDistanceField()->clear();
    emit panel->targetDistanceField()->editingFinished();
    EXPECT_EQ(panel->targetDistance(), 0);
    panel->setTargetDistance(1234);
    panel->setNilValueForKey(QStringLiteral("targetDistance"));
    EXPECT_EQ(panel->targetDistance(), 0);
}

// ---- Appending a route ----

TEST_F(LayoutRoutePanelTest, TheRouteSelectionPaneBlocksTheToolbarAndHandsItsChoiceBack)
{
    const auto other = addRoute(QStringLiteral("FGH"), QStringLiteral("Valley"));
    editRoute(addRoute(QStringLiteral("ABC")));
    const qsizetype panesBefore = stack->panes.size();
    panel->appendRoute(nullptr);
    const auto pane = panel->selectRouteController();
    ASSERT_NE(pane, nullptr);
    EXPECT_EQ(stack->panes.size(), panesBefore + 1);
    EXPECT_EQ(pane->contentRoutes().size(), 2);
    for (const QString &action : {Panel::RemoveLastAction, Panel::ReverseRouteDirectionAction, Panel::DetourRouteAction})
        EXPECT_FALSE(enabled(action)) << action.toStdString();
    // A second request while it is open opens nothing more.
    panel->appendRoute(nullptr);
    EXPECT_EQ(panel->selectRouteController(), pane);

    pane->routesArrayController()->setSelectedObjects({other});
    pane->chooseSelection(nullptr);
    EXPECT_EQ(panel->selectRouteController(), nullptr);
    EXPECT_EQ(stack->panes.size(), panesBefore);
    // The choice is traced only: the route stays as it was.
    EXPECT_EQ(layoutWalk(), QStringLiteral("ABC"));
    EXPECT_TRUE(enabled(Panel::ReverseRouteDirectionAction));
    // A choice from a pane that is not the panel's own is a failed check.
    EXPECT_TRUE(routetest::raises([&] { panel->commitEditorController(pane.get(), other); }));
}
