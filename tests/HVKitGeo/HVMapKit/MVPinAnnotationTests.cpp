/*
 * Drives pin annotations through a real map view: their colours and state images, the lift, drop
 * and hop of their views, and the operation that drags a pin over the map. A drag starts from a
 * view point or an existing pin, takes position updates and ends in a commit or a cancel, and the
 * tests record how often and with what its completion is called. The pins' own animations follow a
 * manual clock, so a test must both advance the clock and run the main loop before an animation
 * can finish. The platform's fall is the exception and runs on real time.
 */
#include "HVMapKit/AnnotationTestSupport.h"

#include "MVPinAnnotation.h"
#include "MVPinAnnotationDragOutOperation.h"
#include "MVPinAnnotationView.h"

#include "ManualClockScope.h"
#include "TestSupport.h"

#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/MapKit/PinAnnotationView.h"

#include <QGuiApplication>
#include <QMouseEvent>

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

using namespace annotationtest;
using moraveltest::runMainLoopUntil;

namespace {

// Gives each test a fresh map and clock. The views come from the map once a pin is added, so a pin
// has to be added before its view can be asked for.
class MVPinAnnotationTests : public ::testing::Test
{
protected:
    MVPinAnnotationPtr addPin(std::uint64_t type, platform::LocationCoordinate2D coordinate = {47.0, 8.0})
    {
        auto pin = MVPinAnnotation::annotationWithType(type, coordinate);
        map.view.addAnnotation(pin);
        return pin;
    }
    MVPinAnnotationView *viewOf(const MVPinAnnotationPtr &pin) const
    {
        // Null when the map has no view for the pin, or when the view is of another class.
        return qobject_cast<MVPinAnnotationView *>(map.view.viewForAnnotation(pin));
    }
    // Lets the running lift end on the test clock.
    void finishLift(MVPinAnnotationView *view)
    {
        // The extra hundredth of a second takes the clock clearly past the end of the lift.
        // Nothing moves until the main loop has run as well.
        clock.advanceSeconds(MVPinAnnotationView::AnimationDuration + 0.01);
        // A failed assertion here leaves only this helper, not the test that called it.
        ASSERT_TRUE(runMainLoopUntil([&] { return view->liftAmount() == MVPinAnnotationView::LiftHeight; }));
    }

    // Declared before the map, so it is in force before the map is built and until after the map
    // is destroyed.
    ManualClockScope clock;
    AnnotationMap map;
};

// What the completion was told. The number of calls is kept beside the values, because a second
// call with the same values would otherwise go unnoticed.
struct Outcome
{
    int calls = 0;
    bool cancelled = false;
    platform::LocationCoordinate2D coordinate;
};

// The block holds a reference, so the outcome must still exist whenever the operation calls it.
MVPinAnnotationDragOutOperation::CompletionBlock recordInto(Outcome &outcome)
{
    return [&outcome](bool cancelled, platform::LocationCoordinate2D coordinate) {
        ++outcome.calls;
        outcome.cancelled = cancelled;
        outcome.coordinate = coordinate;
    };
}

} // namespace

TEST_F(MVPinAnnotationTests, KindsSetTheColour)
{
    struct Case
    {
        std::uint64_t type;
        bool alternate;
        QColor colour;
    };
    const QColor red = platform::PinAnnotationView::redPinColor();
    const QColor green = platform::PinAnnotationView::greenPinColor();
    const QColor purple = platform::PinAnnotationView::purplePinColor();
    // The alternate flag is tried on type 2, where it turns purple into green. Types 4 and 9 have
    // no colour of their own.
    for (const Case &c : {Case{1, false, red}, Case{2, false, purple}, Case{2, true, green}, Case{3, false, green},
                          Case{4, false, red}, Case{9, false, red}}) {
        SCOPED_TRACE(c.type);
        auto pin = MVPinAnnotation::annotationWithType(c.type, {47, 8});
        // Set before the pin is added, so the view has to pick the flag up when it is made. The
        // change on a pin already shown is tested further down.
        pin->setAlternate(c.alternate);
        map.view.addAnnotation(pin);
        MVPinAnnotationView *view = viewOf(pin);
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(view->reuseIdentifier(), QStringLiteral("pin"));
        EXPECT_TRUE(view->animatesDrop());
        // Another kind keeps the platform's colour, red.
        EXPECT_EQ(view->pinColor(), c.colour);
        map.view.removeAnnotation(pin);
    }

    // Changing the alternate flag recolours a shown transit pin and drops its state images.
    auto transit = addPin(2);
    MVPinAnnotationView *view = viewOf(transit);
    // This copy keeps the old picture alive. A new cache key then proves that the image was built
    // again, and the pixel in the pin's head that it was built in another colour.
    const QImage purpleImage = view->defaultImage();
    transit->setAlternate(true);
    EXPECT_EQ(view->pinColor(), green);
    EXPECT_NE(view->defaultImage().cacheKey(), purpleImage.cacheKey());
    EXPECT_NE(view->defaultImage().pixelColor(8, 7), purpleImage.pixelColor(8, 7));
}

TEST_F(MVPinAnnotationTests, StatesAskedBeforeTheViewAreKept)
{
    auto pin = MVPinAnnotation::annotationWithType(1, {47, 8});
    // No view: reading answers NO.
    EXPECT_FALSE(pin->selected());
    // The pin reads its states from its view. With no view the request is remembered but reading
    // still answers false, until adding the pin creates a view and applies it.
    pin->setSelected(true);
    pin->setDraggable(true);
    EXPECT_FALSE(pin->selected());
    map.view.addAnnotation(pin);
    MVPinAnnotationView *view = viewOf(pin);
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->isSelected());
    EXPECT_TRUE(view->isDraggable());
    EXPECT_TRUE(pin->selected());
    EXPECT_TRUE(pin->isDraggable());

    // A highlighted pin shows the light image even while selected; the platform's highlight
    // stays unused.
    pin->setHighlighted(true);
    EXPECT_TRUE(pin->highlighted());
    // Equal cache keys mean the same image data, so this tells which of the three state images is
    // showing without comparing pixels.
    EXPECT_EQ(view->image().cacheKey(), view->highlightedImage().cacheKey());
    EXPECT_FALSE(view->platform::AnnotationView::isHighlighted());
    // The selection was never cleared, so ending the highlight brings back the selected image and
    // not the plain one.
    pin->setHighlighted(false);
    EXPECT_EQ(view->image().cacheKey(), view->selectedImage().cacheKey());
    pin->setSelected(false);
    EXPECT_EQ(view->image().cacheKey(), view->defaultImage().cacheKey());
    // Selected is darker and highlighted lighter than the plain pin's head.
    const QPoint head(8, 7);
    EXPECT_LT(view->selectedImage().pixelColor(head).lightness(), view->defaultImage().pixelColor(head).lightness());
    EXPECT_GT(view->highlightedImage().pixelColor(head).lightness(), view->defaultImage().pixelColor(head).lightness());
}

TEST_F(MVPinAnnotationTests, CoordinateChangesBelowTheToleranceAreIgnored)
{
    // The pin is not on a map here: the observers are told by the pin itself.
    auto pin = MVPinAnnotation::annotationWithType(2, {47, 8});
    ChangeCounter coordinate(*pin, QStringLiteral("coordinate"));
    // A step of 0.000005 degrees is dropped entirely. It sends no change and the old position
    // stays, while the step of 0.0001 below goes through.
    pin->setCoordinate({47.000005, 8.000005});
    EXPECT_EQ(coordinate.count, 0);
    EXPECT_EQ(pin->coordinate(), platform::LocationCoordinate2D({47, 8}));
    pin->setCoordinate({47.0001, 8});
    EXPECT_EQ(coordinate.count, 1);

    // Disposal tells the observers the pin has no position any more.
    auto represented = std::make_shared<platform::Object>();
    pin->setRepresentedObject(represented);
    pin->setContext(QStringLiteral("via"));
    // Disposal resets the position to zero and announces that as one more change, which takes the
    // count from 1 to 2.
    pin->dispose();
    EXPECT_EQ(coordinate.count, 2);
    EXPECT_EQ(pin->coordinate(), GeoLocationCoordinate2DZero);
    EXPECT_EQ(pin->representedObject(), nullptr);
    EXPECT_FALSE(pin->context().isValid());
}

TEST_F(MVPinAnnotationTests, LiftDropAndJumpMoveThePinAboveItsGround)
{
    auto pin = addPin(2);
    MVPinAnnotationView *view = viewOf(pin);
    // The view point is the spot on the ground and must stay put during a lift. Only the widget's
    // geometry moves.
    const CGPoint ground = view->viewPoint();
    const QRect standing = view->geometry();

    int lifted = 0;
    view->liftWithCompletion([&] { ++lifted; });
    // Lifting again while the lift runs is ignored, and its completion never runs.
    int ignored = 0;
    view->liftWithCompletion([&] { ++ignored; });
    // Long enough for the whole lift, which the first completion confirms.
    clock.advanceSeconds(0.3);
    ASSERT_TRUE(runMainLoopUntil([&] { return lifted == 1; }));
    EXPECT_EQ(ignored, 0);
    EXPECT_DOUBLE_EQ(view->liftAmount(), 35);
    // Widget coordinates grow downwards, so a pin lifted by 35 has a top that is 35 smaller.
    EXPECT_NEAR(view->geometry().top(), standing.top() - 35, 1);
    EXPECT_NEAR(view->viewPoint().x, ground.x, 1e-9);
    EXPECT_NEAR(view->viewPoint().y, ground.y, 1e-9);
    // At the height asked for already: done at once.
    int again = 0;
    // No clock step and no main loop run before the check, so the completion must be called from
    // within animateTo.
    view->animateTo(35, [&] { ++again; });
    EXPECT_EQ(again, 1);

    // The hop goes up to 70 and ends back on the ground.
    int jumped = 0;
    double highest = 0;
    view->jumpWithCompletion([&] { ++jumped; });
    // Small frames are needed to see the top of the hop, since one large step of the clock would
    // go straight to the end. Forty frames are a third of a second at most, and the loop stops
    // early once the hop is done.
    for (int frame = 0; frame < 40 && jumped == 0; ++frame) {
        clock.advanceSeconds(1.0 / 120);
        moraveltest::runMainLoopFor(2);
        highest = std::max(highest, view->liftAmount());
    }
    ASSERT_TRUE(runMainLoopUntil([&] { return jumped == 1; }));
    // The samples can fall on either side of the peak at 70, so the check leaves some room.
    EXPECT_GT(highest, 60);
    EXPECT_EQ(view->liftAmount(), 0);
    EXPECT_EQ(view->animationType(), 0u);
}

TEST_F(MVPinAnnotationTests, DropEndIsAnnouncedOnceWithTheView)
{
    auto pin = addPin(1);
    MVPinAnnotationView *view = viewOf(pin);
    QList<const void *> posted;
    // The block writes to a local list, so the observer is removed again at the end of the test.
    // It listens to any sender, and the check below tells which view it was.
    platform::NotificationCenter::defaultCenter().addObserver(
        this, MVMapView::AfterPinAnnotationViewDidDropNotification, nullptr,
        [&](const platform::Notification &notification) { posted.append(notification.object); });
    // Selecting before the fall starts lets the test check which image is showing when the fall is
    // over.
    pin->setSelected(true);
    view->startDropAnimation();
    // The platform's fall runs on real time.
    ASSERT_TRUE(runMainLoopUntil([&] { return !view->isDropping(); }));
    ASSERT_EQ(posted.size(), 1);
    // The notification carries an untyped pointer. Casting to the base class first gives the
    // address of that part of the view, which need not equal the address of the derived object.
    EXPECT_EQ(posted.first(), static_cast<const platform::AnnotationView *>(view));
    // The state reached during the fall shows at its end.
    EXPECT_EQ(view->image().cacheKey(), view->selectedImage().cacheKey());
    platform::NotificationCenter::defaultCenter().removeObserver(this);
}

TEST_F(MVPinAnnotationTests, NewPinDraggedOutDropsUnderItsNeedle)
{
    auto operation = MVPinAnnotationDragOutOperation::operationWithMapView(&map.view);
    Outcome outcome;
    operation->startFromViewPoint({100, 100}, 2, recordInto(outcome));
    // A guarded pointer, which becomes null when the widget is deleted. The last check of the test
    // depends on it.
    QPointer<MVPinAnnotationView> view = operation->draggedAnnotationView();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->parentWidget(), &map.view);
    EXPECT_EQ(view->dragState(), platform::AnnotationView::DragState::Starting);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::BlankCursor);
    // The carried view is a child of the map, but its pin is not one of the map's annotations.
    EXPECT_TRUE(map.view.annotations().isEmpty());

    // Away by 11 points and back: it still counts as a move, and the pin lands where released.
    operation->updateWithViewPoint({150, 120});
    // The distance counts from the first update, (150, 120), and not from the start at (100, 100).
    // This step is 11 away from it, and the flag stays set although the last step comes back to
    // about 2.
    operation->updateWithViewPoint({161, 120});
    operation->updateWithViewPoint({152, 121});
    EXPECT_TRUE(operation->didMoveSignificantly());
    const CGPoint release{152, 121};
    // The coordinate comes from the release point plus the view's centre offset, less 8 across and
    // 19 down. For (152, 121) that is (144, 102) plus the offset.
    const QPointF offset = view->centerOffset();
    operation->commit();
    // A new pin is reported from within the commit, with no animation to wait for. An existing pin
    // hops down first.
    ASSERT_EQ(outcome.calls, 1);
    EXPECT_FALSE(outcome.cancelled);
    const platform::LocationCoordinate2D expected =
        map.view.convertViewPointToCoordinate({release.x + offset.x() - 8, release.y + offset.y() - 19});
    EXPECT_NEAR(outcome.coordinate.latitude, expected.latitude, 1e-9);
    EXPECT_NEAR(outcome.coordinate.longitude, expected.longitude, 1e-9);
    // Told after the clean-up: the carried view is gone and the pointer is back.
    EXPECT_EQ(operation->mapView(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    ASSERT_FALSE(view.isNull());
    // The view has left the map but still exists, because its deletion is only queued. No event
    // loop handles that here, so the deferred deletes are sent by hand.
    EXPECT_EQ(view->parentWidget(), nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(view.isNull());
}

TEST_F(MVPinAnnotationTests, DragsWithinTenPointsAreTakenBack)
{
    struct Case
    {
        const char *name;
        bool existing;
    };
    for (const Case &c : {Case{"new pin", false}, Case{"existing pin", true}}) {
        SCOPED_TRACE(c.name);
        auto operation = MVPinAnnotationDragOutOperation::operationWithMapView(&map.view);
        Outcome outcome;
        MVPinAnnotationPtr pin;
        if (c.existing) {
            pin = addPin(2, {47.001, 8.001});
            operation->startWithAnnotation(pin, recordInto(outcome));
        } else {
            operation->startFromViewPoint({200, 200}, 2, recordInto(outcome));
        }
        QPointer<MVPinAnnotationView> view = operation->draggedAnnotationView();
        ASSERT_NE(view, nullptr);
        const CGPoint start = operation->initialViewPoint();
        // Taken before the clock advances, so it is the place of the view on the ground, to which
        // the pin must return.
        const QRect home = view->geometry();
        finishLift(view);
        // The second step is more than 12 points from the start but only 8 from the first update,
        // and 8 is what counts. The drag therefore stays within the limit of ten.
        for (const CGPoint step : {CGPoint{start.x + 4, start.y + 3}, CGPoint{start.x + 12, start.y + 3}})
            operation->updateWithViewPoint(step);
        EXPECT_FALSE(operation->didMoveSignificantly());
        operation->commit();
        // The pin sinks back first; only then is the caller told.
        EXPECT_EQ(outcome.calls, 0);
        // The operation knows at once that it is cancelled, while the completion waits for the pin
        // to sink.
        EXPECT_TRUE(operation->cancelled());
        clock.advanceSeconds(0.6);
        ASSERT_TRUE(runMainLoopUntil([&] { return outcome.calls == 1; }));
        EXPECT_TRUE(outcome.cancelled);
        EXPECT_EQ(outcome.coordinate, MVPinAnnotationDragOutOperation::InvalidCoordinate);
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
        // The two cases part here: an existing pin keeps its view on the map, whereas the view
        // carried for a new pin is deleted.
        if (c.existing) {
            // Back where it stood, on the ground; the pin itself never moved.
            EXPECT_NEAR(view->geometry().top(), home.top(), 1);
            EXPECT_EQ(view->liftAmount(), 0);
            EXPECT_NEAR(view->viewPoint().x, start.x, 1);
            EXPECT_NEAR(view->viewPoint().y, start.y, 1);
            EXPECT_EQ(pin->coordinate(), platform::LocationCoordinate2D({47.001, 8.001}));
            map.view.removeAnnotation(pin);
        } else {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            EXPECT_TRUE(view.isNull());
        }
        // A later release changes nothing.
        operation->commit();
        // The count stays at 1, so a second commit neither calls the completion again nor starts
        // another animation that would.
        EXPECT_EQ(outcome.calls, 1);
    }
}

TEST_F(MVPinAnnotationTests, ExistingPinHopsDownWhereReleased)
{
    auto pin = addPin(2, {47.001, 8.001});
    auto operation = MVPinAnnotationDragOutOperation::operationWithMapView(&map.view);
    Outcome outcome;
    operation->startWithAnnotation(pin, recordInto(outcome));
    MVPinAnnotationView *view = operation->draggedAnnotationView();
    // The map's own view of the pin is dragged, not a copy.
    ASSERT_EQ(view, viewOf(pin));
    finishLift(view);
    EXPECT_EQ(operation->draggedAnnotation(), pin);
    operation->updateWithViewPoint({250, 260});
    // The step from (250, 260) to (300, 300) is about 64 points, well over ten, so the commit
    // counts as a real move.
    operation->updateWithViewPoint({300, 300});
    operation->commit();
    // The caller hears of the new place only after the hop, so the clock and the main loop have to
    // run first.
    EXPECT_EQ(outcome.calls, 0);
    clock.advanceSeconds(0.3);
    ASSERT_TRUE(runMainLoopUntil([&] { return outcome.calls == 1; }));
    EXPECT_FALSE(outcome.cancelled);
    const QPointF offset = view->centerOffset();
    // The same rule as for a new pin: the release at (300, 300) gives (292, 281) plus the centre
    // offset.
    const auto expected = map.view.convertViewPointToCoordinate({300 + offset.x() - 8, 300 + offset.y() - 19});
    EXPECT_NEAR(outcome.coordinate.latitude, expected.latitude, 1e-9);
    EXPECT_NEAR(outcome.coordinate.longitude, expected.longitude, 1e-9);
    EXPECT_EQ(view->liftAmount(), 0);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST_F(MVPinAnnotationTests, CancelTellsTheCallerOnceAndRestoresTheCursor)
{
    auto operation = MVPinAnnotationDragOutOperation::operationWithMapView(&map.view);
    Outcome outcome;
    operation->startFromViewPoint({120, 120}, 2, recordInto(outcome));
    operation->updateWithViewPoint({180, 180});
    // Unlike a commit that takes the pin back, a cancel calls the completion immediately and does
    // not wait for the clock.
    operation->cancel();
    EXPECT_EQ(outcome.calls, 1);
    EXPECT_TRUE(outcome.cancelled);
    EXPECT_EQ(outcome.coordinate, MVPinAnnotationDragOutOperation::InvalidCoordinate);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    // Once the operation has ended, neither a commit nor a disposal may report a second time.
    operation->commit();
    operation->dispose();
    EXPECT_EQ(outcome.calls, 1);
    EXPECT_TRUE(operation->disposed());
}

namespace {

// Counts the mouse events a widget receives.
class MouseRecorder : public QObject
{
public:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::MouseMove)
            ++moves;
        else if (event->type() == QEvent::MouseButtonRelease)
            ++releases;
        // Returning false lets the event go on to its widget, so counting does not change what is
        // delivered.
        return false;
    }
    int moves = 0;
    int releases = 0;
};

// Sends the event synchronously, so its effect can be checked on the next line. For a move, the
// held buttons are in the last argument and the button itself is none. For a release it is the
// other way round.
void sendMouse(QWidget *to, QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons buttons)
{
    QMouseEvent event(type, QPointF(5, 5), to->mapToGlobal(QPointF(5, 5)), button, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(to, &event);
}

} // namespace

TEST_F(MVPinAnnotationTests, DragEventsFromElsewhereReachTheMapUntilRelease)
{
    QWidget elsewhere;
    elsewhere.resize(50, 50);
    // Moves without a button reach only widgets that track the mouse.
    elsewhere.setMouseTracking(true);
    MouseRecorder onMap;
    MouseRecorder onElsewhere;
    map.view.installEventFilter(&onMap);
    elsewhere.installEventFilter(&onElsewhere);

    auto operation = MVPinAnnotationDragOutOperation::operationWithMapView(&map.view);
    // Switched on before the drag starts, so the operation watches mouse events from its first
    // moment.
    operation->setObservesDragEvents(true);
    Outcome outcome;
    operation->startFromViewPoint({100, 100}, 2, recordInto(outcome));
    sendMouse(&elsewhere, QEvent::MouseMove, Qt::NoButton, Qt::LeftButton);
    // A move without the button is not a drag.
    sendMouse(&elsewhere, QEvent::MouseMove, Qt::NoButton, Qt::NoButton);
    sendMouse(&elsewhere, QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton);
    // Of the three events sent to the other widget, the move with the left button and the release
    // arrive at the map instead. Only the move without a button stays where it was sent.
    EXPECT_EQ(onMap.moves, 1);
    EXPECT_EQ(onMap.releases, 1);
    EXPECT_EQ(onElsewhere.moves, 1);
    EXPECT_EQ(onElsewhere.releases, 0);

    // The release ended the poll.
    sendMouse(&elsewhere, QEvent::MouseMove, Qt::NoButton, Qt::LeftButton);
    // A move with the button held is no longer redirected after the release, so the map's count
    // stands still and the other widget's goes from 1 to 2.
    EXPECT_EQ(onMap.moves, 1);
    EXPECT_EQ(onElsewhere.moves, 2);
    operation->cancel();
    EXPECT_EQ(outcome.calls, 1);
    // The map belongs to the fixture and outlives the local recorder, so the filter is taken off
    // before the test returns.
    map.view.removeEventFilter(&onMap);
}
