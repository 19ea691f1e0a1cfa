// Drawing sections on the map: the click rules of the section layout mode, closing, loops, undo,
// the merge question and the debug checkpoints.

#include "LayoutElementFixture.h"

#include "HVApplicationLocalizer.h"
#include "MRModelMergeController.h"
#include "VisibleDialog.h"

#include <QDialog>
#include <QPushButton>

#include <functional>

namespace {

using namespace layouttest;

// Way points P and Q joined by a section across the middle of the view, R below it alone.
class SectionLayoutTest : public LayoutElementFixture
{
public:
    void SetUp() override
    {
        LayoutElementFixture::SetUp();
        addWayPoint(QStringLiteral("P"), P);
        addWayPoint(QStringLiteral("Q"), Q);
        addWayPoint(QStringLiteral("R"), R);
        pq = addSection("P", "Q");
        refresh();
    }

    void startSectionMode()
    {
        view->modeState().setInteractionMode(MapView::MVLayoutSectionMode);
        controller = view->modeState().layoutElementController();
        ASSERT_NE(controller, nullptr);
    }

    int sectionCount() const { return int(model->sections().size()); }
    int wayPointCount() const { return int(model->wayPoints().size()); }

    static constexpr CGPoint P{150, 300};
    static constexpr CGPoint Q{650, 300};
    static constexpr CGPoint R{400, 500};
    // On the section from P to Q.
    static constexpr CGPoint OnPQ{400, 300};
    // Open country.
    static constexpr CGPoint O1{300, 420};
    static constexpr CGPoint O2{500, 420};
    static constexpr CGPoint O3{400, 120};
    // On the drawn line from R to O1.
    static constexpr CGPoint OnLayout{350, 460};
    // Where the pointer rests while a test draws: away from everything else.
    static constexpr CGPoint M{600, 480};

    MRSectionPtr pq;
};

TEST_F(SectionLayoutTest, TheClickRulesDecideFromWhatTheClickHits)
{
    enum Start { Nothing, AtR, AtRWithPoint };
    struct Case
    {
        const char *name;
        Start start;
        CGPoint point;
        bool doubleClick;
        bool ctrl;
        bool open;
        std::size_t trackPoints; // of the open section
        int sectionsAdded;
        int wayPointsAdded;
        QStringList warnings;
    };
    const QString noPlace = QStringLiteral("canNotPlaceWayPoint");
    const QString split = QStringLiteral("mayNeedToSplit");
    const Case cases[] = {
        {"open country starts a section", Nothing, O3, false, false, true, 2, 0, 1, {}},
        {"a double click there starts one too", Nothing, O3, true, false, true, 2, 0, 1, {}},
        {"a way point starts a section", Nothing, R, false, false, true, 2, 0, 0, {}},
        {"a double click on a way point does nothing", Nothing, R, true, false, false, 0, 0, 0, {}},
        {"a section needs Ctrl", Nothing, OnPQ, false, false, false, 0, 0, 0,
         {QStringLiteral("canNotPlaceWayPointWithoutSplit")}},
        {"Ctrl splits a section and starts there", Nothing, OnPQ, false, true, true, 2, 1, 1, {}},
        {"open country adds a fixed point", AtR, O3, false, false, true, 3, 0, 0, {}},
        {"a section adds a fixed point with a hint", AtR, OnPQ, false, false, true, 3, 0, 0, {split}},
        {"a double click on a section is refused", AtR, OnPQ, true, false, true, 2, 0, 0, {noPlace}},
        {"Ctrl on a section splits it and closes there", AtR, OnPQ, false, true, false, 0, 2, 1, {}},
        {"a Ctrl double click on a section does nothing", AtR, OnPQ, true, true, true, 2, 0, 0, {}},
        {"a way point closes", AtRWithPoint, P, false, false, false, 0, 1, 0, {}},
        {"the own start without a fixed point is refused", AtR, R, false, false, true, 2, 0, 0, {noPlace}},
        {"the own start after a fixed point closes a loop", AtRWithPoint, R, false, false, false, 0, 1, 0, {}},
        {"a double click in open country closes at a new way point", AtRWithPoint, O3, true, false, false, 0, 1, 1,
         {}},
        {"the drawn line takes a fixed point with a hint", AtRWithPoint, OnLayout, false, false, true, 5, 0, 0, {split}},
        {"Ctrl on the drawn line closes it on itself", AtRWithPoint, OnLayout, false, true, false, 0, 2, 1, {}},
        {"a double click on the drawn line closes it on itself", AtRWithPoint, OnLayout, true, false, false, 0, 2, 1,
         {}},
    };
    // Every checkpoint of the drawing is checked on the way.
    platform::setDebugEnabled(true);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        net = {};
        user->warnings.clear();
        SetUp();
        startSectionMode();
        // AtRWithPoint draws R, O1, O2: a way point on the line from R to O1 closes a loop.
        if (c.start != Nothing) {
            down(R);
            if (c.start == AtRWithPoint) {
                down(O1);
                down(O2);
            }
            move(M);
        }
        const int sections = sectionCount();
        const int wayPoints = wayPointCount();
        user->warnings.clear();

        down(c.point, c.doubleClick, c.ctrl ? Qt::ControlModifier : Qt::NoModifier);

        EXPECT_EQ(controller->hasLayoutSection(), c.open);
        if (c.open && controller->hasLayoutSection()) {
            EXPECT_EQ(controller->layoutSection()->trackPointCount(), c.trackPoints);
        }
        EXPECT_EQ(sectionCount() - sections, c.sectionsAdded);
        EXPECT_EQ(wayPointCount() - wayPoints, c.wayPointsAdded);
        EXPECT_EQ(user->shownWarnings(), c.warnings);
        EXPECT_TRUE(user->alerts.isEmpty()) << user->alerts.join(QStringLiteral("; ")).toStdString();
    }
}

TEST_F(SectionLayoutTest, TheOpenSectionStartsAtItsWayPointAndFollowsThePointer)
{
    startSectionMode();
    down(R);
    const auto section = controller->layoutSection();
    ASSERT_NE(section, nullptr);
    EXPECT_EQ(section->startWayPoint(), wp("R"));
    EXPECT_FALSE(model->containsSection(section.get()));
    EXPECT_FALSE(model->containsWayPoint(section->endWayPoint().get()));
    EXPECT_EQ(model->selectedWayPoint(), wp("R"));
    EXPECT_EQ(model->selectedSection(), nullptr);

    move(O2);
    const GeoPoint pointer = geoAt(O2);
    EXPECT_NEAR(section->lastTrackPoint()->geoPosition().lat, pointer.lat, 1e-9);
    EXPECT_NEAR(section->endWayPoint()->geoPosition().lon, pointer.lon, 1e-9);
    // The start stays where it is.
    EXPECT_NEAR(section->trackPointAtIndex(0)->geoPosition().lat, wp("R")->geoPosition().lat, 1e-9);
}

TEST_F(SectionLayoutTest, ClosingPutsTheSectionIntoTheModelSelectedWithItsEnd)
{
    startSectionMode();
    down(R);
    down(O1);
    move(P);
    NotificationCount changes(MRLayoutElementController::DidChangeLayoutRouteNotification, controller.get());
    const auto section = controller->layoutSection();
    down(P);
    EXPECT_FALSE(controller->hasLayoutSection());
    ASSERT_TRUE(model->containsSection(section.get()));
    EXPECT_EQ(section->startWayPoint(), wp("R"));
    EXPECT_EQ(section->endWayPoint(), wp("P"));
    EXPECT_EQ(section->trackPointCount(), 3u);
    EXPECT_EQ(model->selectedSection(), section);
    EXPECT_EQ(model->selectedWayPoint(), wp("P"));
    // No layout route: nothing to tell the route panels.
    EXPECT_EQ(changes.count, 0);
}

TEST_F(SectionLayoutTest, DeleteTakesBackFixedPointsButNeverTheStart)
{
    startSectionMode();
    down(R);
    down(O1);
    down(O2);
    move(O3);
    ASSERT_EQ(controller->layoutSection()->trackPointCount(), 4u);
    step([&] { controller->removeLast(); });
    EXPECT_EQ(controller->layoutSection()->trackPointCount(), 3u);
    step([&] { controller->removeLast(); });
    EXPECT_EQ(controller->layoutSection()->trackPointCount(), 2u);
    // Only the start and the mouse point are left: Delete does nothing.
    step([&] { controller->removeLast(); });
    const auto section = controller->layoutSection();
    ASSERT_EQ(section->trackPointCount(), 2u);
    EXPECT_EQ(section->startWayPoint(), wp("R"));
    EXPECT_NEAR(section->trackPointAtIndex(0)->geoPosition().lat, wp("R")->geoPosition().lat, 1e-9);

    // Undo gives the fixed points back, O1 then O2.
    undoStep();
    EXPECT_EQ(controller->layoutSection()->trackPointCount(), 3u);
    undoStep();
    ASSERT_EQ(controller->layoutSection()->trackPointCount(), 4u);
    EXPECT_NEAR(controller->layoutSection()->trackPointAtIndex(2)->geoPosition().lon, geoAt(O2).lon, 1e-9);
}

TEST_F(SectionLayoutTest, UndoReopensAClosedSectionAndRedoClosesItAgain)
{
    startSectionMode();
    down(R);
    down(O1);
    move(P);
    down(P);
    const auto section = model->selectedSection();
    ASSERT_NE(section, nullptr);
    const int sections = sectionCount();

    // Undo of the close: out of the model, open again with its fixed point.
    undoStep();
    EXPECT_FALSE(model->containsSection(section.get()));
    ASSERT_EQ(controller->layoutSection(), section);
    EXPECT_EQ(section->trackPointCount(), 3u);
    EXPECT_FALSE(model->containsWayPoint(section->endWayPoint().get()));
    EXPECT_EQ(model->selectedSection(), nullptr);
    EXPECT_EQ(sectionCount(), sections - 1);
    // The section can be drawn on: the pointer drags its end again.
    move(O3);
    EXPECT_NEAR(section->lastTrackPoint()->geoPosition().lat, geoAt(O3).lat, 1e-9);

    // Undo of the fixed point, then of the opening.
    undoStep();
    EXPECT_EQ(controller->layoutSection()->trackPointCount(), 2u);
    undoStep();
    EXPECT_FALSE(controller->hasLayoutSection());

    // Redo all three: the section is closed at P again.
    redoStep();
    EXPECT_EQ(controller->layoutSection(), section);
    EXPECT_EQ(model->selectedWayPoint(), wp("R"));
    redoStep();
    redoStep();
    EXPECT_FALSE(controller->hasLayoutSection());
    EXPECT_TRUE(model->containsSection(section.get()));
    EXPECT_EQ(section->endWayPoint(), wp("P"));
    EXPECT_EQ(sectionCount(), sections);

    // And once more back and forth.
    undoStep();
    EXPECT_EQ(controller->layoutSection(), section);
    EXPECT_FALSE(model->containsSection(section.get()));
    redoStep();
    EXPECT_TRUE(model->containsSection(section.get()));
    EXPECT_FALSE(controller->hasLayoutSection());
}

// Undo of a close gives the open section back with every point the close gave it, ending in the
// mouse point where the click was; Redo closes it into the very same track, however the pointer
// moved in between, and so does every further round.
TEST_F(SectionLayoutTest, RedoOfACloseMakesTheSameSectionAsTheClose)
{
    struct Case
    {
        const char *name;
        std::function<void()> draw; // from R, up to the closing click
        unsigned points;            // of the closed section
        bool pointerOnLastPoint;    // the close dropped the mouse point lying on the last fixed point
    };
    const QList<Case> cases = {
        {"straight to a way point", [&] { move(P); down(P); }, 2u, false},
        {"over a fixed point to a way point", [&] { down(O1); move(P); down(P); }, 3u, false},
        {"ended by a double click in open country",
         [&] {
             down(O1);
             move(O2);
             down(O2);
             down(O2, true);
         },
         3u, true},
        // A tap reaches the way point without the pointer passing over the map first.
        {"tapped on a way point", [&] { down(P); }, 2u, false},
    };
    const auto place = [](const GeoPoint &position) {
        return QString::asprintf("%.9f %.9f", position.lon, position.lat);
    };
    const auto positions = [&place](const MRSectionPtr &section) {
        QStringList list;
        for (const auto &point : section->trackPoints())
            list << place(point->geoPosition());
        return list;
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        net = {};
        SetUp();
        startSectionMode();
        down(R);
        c.draw();
        ASSERT_FALSE(controller->hasLayoutSection());
        const auto section = model->selectedSection();
        ASSERT_NE(section, nullptr);
        const auto end = section->endWayPoint();
        const QStringList closed = positions(section);
        ASSERT_EQ(section->trackPointCount(), c.points);
        EXPECT_EQ(closed.first(), place(wp("R")->geoPosition()));
        EXPECT_EQ(closed.last(), place(end->geoPosition()));

        for (int round = 1; round <= 2; ++round) {
            SCOPED_TRACE(round);
            undoStep();
            ASSERT_EQ(controller->layoutSection(), section);
            EXPECT_FALSE(model->containsSection(section.get()));
            // Open again, its moving end rests on the point before it (where the close dropped
            // it, the last point is doubled): nothing is drawn beyond the fixed points until the
            // pointer comes back over the map.
            QStringList open = closed;
            if (c.pointerOnLastPoint)
                open << closed.last();
            else
                open.last() = open.at(open.size() - 2);
            EXPECT_EQ(positions(section), open);
            // On the way to the Edit menu the pointer crosses the map.
            move(M);

            redoStep();
            EXPECT_FALSE(controller->hasLayoutSection());
            ASSERT_TRUE(model->containsSection(section.get()));
            EXPECT_EQ(section->endWayPoint(), end);
            EXPECT_EQ(positions(section), closed);
            EXPECT_EQ(model->selectedSection(), section);
        }
    }
}

TEST_F(SectionLayoutTest, ALoopNeedsAFixedPoint)
{
    startSectionMode();
    down(R);
    move(O1);
    const auto section = controller->layoutSection();
    step([&] { EXPECT_FALSE(controller->closeLayoutSectionWith(wp("R"))); });
    EXPECT_EQ(controller->layoutSection(), section);
    down(O1);
    move(O2);
    step([&] { EXPECT_TRUE(controller->closeLayoutSectionWith(wp("R"))); });
    EXPECT_TRUE(model->containsSection(section.get()));
    EXPECT_EQ(section->startWayPoint(), section->endWayPoint());
}

TEST_F(SectionLayoutTest, AMatchingSectionAsksToReplaceTheExistingOne)
{
    struct Case
    {
        const char *name;
        bool replace;
    };
    for (const Case c : {Case{"replace", true}, Case{"keep both", false}}) {
        SCOPED_TRACE(c.name);
        TearDown();
        net = {};
        SetUp();
        startSectionMode();
        // A new track along P to Q.
        down(P);
        down({275, 300});
        down({525, 300});
        move(Q);
        down(Q);
        const auto drawn = model->selectedSection();
        ASSERT_NE(drawn, nullptr);
        ASSERT_TRUE(model->containsSection(pq.get()));

        // The question comes after the close, which did not wait for it.
        QDialog *dialog = nullptr;
        ASSERT_TRUE(moraveltest::runMainLoopUntil([&] {
            dialog = moraveltest::visibleDialogShowing(
                HVApplicationLocalizer::localize(QStringLiteral("mergedSectionWithExistingSection")));
            return dialog != nullptr;
        }));
        const QString answer = HVApplicationLocalizer::localize(c.replace ? QStringLiteral("replace")
                                                                          : QStringLiteral("ignore"));
        QPushButton *button = nullptr;
        for (QPushButton *candidate : dialog->findChildren<QPushButton *>())
            if (candidate->text() == answer)
                button = candidate;
        ASSERT_NE(button, nullptr);
        button->click();
        ASSERT_TRUE(moraveltest::runMainLoopUntil([&] { return !dialog->isVisible(); }));

        EXPECT_TRUE(model->containsSection(drawn.get()));
        EXPECT_EQ(model->containsSection(pq.get()), !c.replace);
    }
}

TEST_F(SectionLayoutTest, CheckpointsRunAgainOnUndo)
{
    for (const bool debugging : {true, false}) {
        SCOPED_TRACE(debugging ? "debugging" : "not debugging");
        TearDown();
        net = {};
        SetUp();
        platform::setDebugEnabled(debugging);
        startSectionMode();
        down(R);
        down(O1);
        move(P);
        down(P);
        // A section opened behind the undo stack's back: the close's own checkpoint, which
        // expects no open section, runs again first when the close is undone.
        undo->disableUndoRegistration();
        controller->openLayoutSectionWith(wp("Q"));
        undo->enableUndoRegistration();
        if (debugging)
            EXPECT_THROW(undo->undo(), platform::InternalInconsistencyException);
        else
            EXPECT_NO_THROW(undo->undo());
    }
}

TEST_F(SectionLayoutTest, ABrokenExpectationEndsTheClickAndTheMapShowsIt)
{
    platform::setDebugEnabled(true);
    startSectionMode();
    clickMap(R);
    ASSERT_TRUE(controller->hasLayoutSection());
    // The end way point of the open section must stay out of the model.
    model->addWayPoint(controller->layoutSection()->endWayPoint());
    clickMap(O3);
    EXPECT_EQ(user->alerts.size(), 1);
    EXPECT_TRUE(controller->hasLayoutSection());
    // Without the checkpoints the same click goes through.
    platform::setDebugEnabled(false);
    model->removeWayPoint(controller->layoutSection()->endWayPoint());
    clickMap(O3);
    EXPECT_EQ(user->alerts.size(), 1);
}

TEST_F(SectionLayoutTest, ClicksOnTheMapDrawASectionAndADoubleClickEndsIt)
{
    startSectionMode();
    // First section: open country, a fixed point, then a way point.
    clickMap(O3);
    ASSERT_TRUE(controller->hasLayoutSection());
    const auto start = controller->layoutSection()->startWayPoint();
    EXPECT_TRUE(model->containsWayPoint(start.get()));
    user->warnings.clear();
    clickMap(O2);
    EXPECT_EQ(controller->layoutSection()->trackPointCount(), 3u);
    // The line to the pointer ends under the click: that is no click on the section itself.
    EXPECT_TRUE(user->shownWarnings().isEmpty()) << user->shownWarnings().join(QStringLiteral(", ")).toStdString();
    clickMap(Q);
    EXPECT_FALSE(controller->hasLayoutSection());
    const auto first = model->selectedSection();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->startWayPoint(), start);
    EXPECT_EQ(first->endWayPoint(), wp("Q"));

    // Second section: from R, ended by a double click in open country.
    clickMap(R);
    clickMap(O1);
    const int wayPoints = wayPointCount();
    step([&] {
        sendMouse(QEvent::MouseMove, {250, 500});
        sendMouse(QEvent::MouseButtonPress, {250, 500});
        sendMouse(QEvent::MouseButtonRelease, {250, 500});
        sendMouse(QEvent::MouseButtonDblClick, {250, 500});
        sendMouse(QEvent::MouseButtonRelease, {250, 500});
    });
    EXPECT_FALSE(controller->hasLayoutSection());
    const auto second = model->selectedSection();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->startWayPoint(), wp("R"));
    EXPECT_EQ(wayPointCount(), wayPoints + 1);
    EXPECT_EQ(model->selectedWayPoint(), second->endWayPoint());
    EXPECT_NEAR(second->endWayPoint()->geoPosition().lon, geoAt({250, 500}).lon, 1e-6);
    // The double click's first press placed the last fixed point; its duplicate went.
    EXPECT_EQ(second->trackPointCount(), 3u);
}

// Taking the section tool and leaving it keeps what was done before undoable; only the
// layout's own steps go with it, so no Undo reopens a section of the closed layout.
TEST_F(SectionLayoutTest, EnteringAndLeavingTheModeKeepsTheHistoryButNotTheLayoutSteps)
{
    step([&] { model->undoableAddWayPointAtGeoPoint(geoAt(O3)); });
    const auto wayPoints = model->wayPoints().size();
    ASSERT_TRUE(undo->canUndo());
    startSectionMode();
    EXPECT_TRUE(undo->canUndo());
    down(R);
    ASSERT_TRUE(controller->hasLayoutSection());
    view->modeState().setInteractionMode(MapView::MVSelectionMode);
    EXPECT_TRUE(controller->isClosed());
    EXPECT_TRUE(controller->isDisposed());
    EXPECT_FALSE(controller->hasLayoutSection());
    ASSERT_TRUE(undo->canUndo());
    for (int steps = 0; undo->canUndo() && steps < 10; ++steps)
        undoStep();
    EXPECT_FALSE(undo->canUndo());
    EXPECT_EQ(model->wayPoints().size(), wayPoints - 1);
    EXPECT_FALSE(controller->hasLayoutSection());
}

TEST_F(SectionLayoutTest, TheModeIsSetOnceAndAMapViewIsRequired)
{
    EXPECT_THROW(MRLayoutElementController::layoutElementControllerWithMapView(nullptr, 1),
                 platform::InternalInconsistencyException);
    const auto made = MRLayoutElementController::layoutElementControllerWithMapView(view.get(), 1);
    EXPECT_EQ(made->mode(), MRLayoutElementController::MRLayoutSectionMode);
    EXPECT_THROW(made->setMode(2), platform::InternalInconsistencyException);
    // An operation that needs an open section.
    EXPECT_THROW(made->lineLayoutSectionTo(geoAt(O1)), platform::InternalInconsistencyException);
    made->closeView(nullptr);
}

} // namespace
