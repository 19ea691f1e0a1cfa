/*
 * Drives a real map view with synthetic Qt mouse, key and drag events and with direct calls, and
 * checks through GoogleTest what reaches the view, the model and the delegates. The fixture joins
 * a model, its array controllers and the view in SetUp and parts them in TearDown, so a test
 * begins with an empty model over a known place. Input enters through helpers such as sendMouse
 * and typeKey; results are read from the model, the view's helper objects and the recording
 * delegates. Work the view delays needs the main loop to run, with a manual clock where the delay
 * itself is tested.
 */
#include "MapView.h"

#include "ColourTilesServer.h"
#include "HUDSlider.h"
#include "HVExtendedArrayController.h"
#include "HVUndoManager.h"
#include "HVUsageStatistic.h"
#include "MRModelController.h"
#include "MRRoute.h"
#include "MRLayoutElementController.h"
#include "MRSection.h"
#include "MRTrack.h"
#include "MRWayPoint.h"
#include "MapViewEditor.h"
#include "ManualClockScope.h"
#include "ModelTestSupport.h"
#include "RouteNetworkFixture.h"
#include "TestSupport.h"
#include "UserDefaultScope.h"
#include "UserDefaults+HVKitAdditions.h"
#include "VisibleDialog.h"

#include "Platform/AppKit/ArrayController.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/UserDefaults.h"

#include <QApplication>
#include <QClipboard>
#include <QDropEvent>
#include <QUrl>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>

#include <gtest/gtest.h>

#include <cmath>

namespace MapViewTestsFile {

using namespace routetest;

// The view with its fields at hand, counting its visible-set updates and paints; its scale
// bracket may be made taller to lay out the bars as a test needs.
class TestMapView : public MapView
{
public:
    using MapView::MapView;
    using MapView::_currentPoint;

    // A map that has no place yet (no centre, so no geographic grid), as a view is before the
    // document gives it one.
    void forgetPlace()
    {
        // Centre and rectangle are cleared together, since either one left over would still
        // describe a place. The tests call this before setFrame, so that the resize already meets
        // a view without a geographic grid.
        _centerGeoPoint = HVZeroGeoPoint;
        _displayGeoRect = HVZeroGeoRect;
    }

    // Counts before passing on to the base class, whoever asked for the update through the virtual
    // method. Binding in SetUp may already lead to updates, so a test that counts first lets
    // pending ones run out and then sets visibleUpdates to 0.
    void updateVisibleElements() override
    {
        ++visibleUpdates;
        MapView::updateVisibleElements();
    }
    CGRect rectForScaleBracket() const override
    {
        // Just the height is replaced; origin and width stay those of the base class. A
        // bracketHeight of 0 leaves the rectangle alone, while 30 makes the bracket end at 30 when
        // no toolbar lifts it, and the active rectangles are measured from there.
        CGRect rect = MapView::rectForScaleBracket();
        if (bracketHeight > 0)
            rect.size.height = bracketHeight;
        return rect;
    }

    // Takes the visible sets as a paint after a scroll would, uncounted, and checks that the
    // view shows every section of the model, as the tests that click on sections need.
    void showSectionsOf(const MRModelController &model)
    {
        // The qualified name goes straight to the base version, past the counting override. A new
        // section otherwise enters the visible sets through a delayed update, so a click straight
        // after addSections could find nothing under the pointer.
        MapView::updateVisibleElements();
        for (const auto &section : model.sections())
            EXPECT_TRUE(visibleElements().sections().contains(section)) << "a section out of view";
    }

    int visibleUpdates = 0;
    double bracketHeight = 0;
};

// What the document hears from the view.
class RecordingUserDelegate : public MapViewUserDelegate
{
public:
    void showWarningStatusMessage(const QString &messageKey) override { warnings << messageKey; }
    void handleDeleteSelection(MapView *) override { ++deleteRequests; }
    void showAlertWithException(std::exception_ptr) override { ++alerts; }
    // Notes what arrived before deciding the result, so a failing import leaves its trace too:
    // after one good and one refused drop, importedURLs holds two entries. A null pasteboard is
    // recorded as a null string and adds no URLs.
    bool importFromPasteboard(const QMimeData *pasteboard, platform::Error *error) override
    {
        imported << (pasteboard ? pasteboard->text() : QString());
        if (pasteboard)
            importedURLs << pasteboard->urls();
        // The error is filled in when the caller gave a place for it. Its text is what the drop
        // test later looks for in the dialog shown to the user.
        if (failImport && error)
            *error = platform::Error::withDescription(QStringLiteral("MoravelTests"), 1, QStringLiteral("not a track"));
        return !failImport;
    }
    // The list is replaced rather than extended, so it holds the objects of the last copy alone.
    // The clipboard argument is left untouched; a test that reads the clipboard therefore sees
    // what the view itself put there.
    bool exportObjects(const QList<std::shared_ptr<platform::Object>> &objects, QClipboard *) override
    {
        exported = objects;
        return true;
    }

    QStringList warnings;
    QStringList imported;
    QList<QUrl> importedURLs;
    QList<std::shared_ptr<platform::Object>> exported;
    bool failImport = false;
    int deleteRequests = 0;
    int alerts = 0;
};

// Splits through the model controller, as the document does, and records the locations asked.
class RecordingMutationDelegate : public MapViewModelMutationDelegate
{
public:
    explicit RecordingMutationDelegate(std::shared_ptr<MRModelController> model)
        : model(std::move(model))
    {
    }
    // The location is noted first, then the model does the split through its undoable method. The
    // answer is true when the model handed back a way point and false when it gave null.
    bool mapViewSplitSectionsAtLocation(MapView *, const GeoPoint &location) override
    {
        locations << location;
        return model->undoableAddWayPointAtGeoPoint(location) != nullptr;
    }

    std::shared_ptr<MRModelController> model;
    QList<GeoPoint> locations;
};

// A panel that may veto mode changes and records what it hears.
class RecordingModeDelegate : public MapViewInteractionDelegate
{
public:
    // One flag answers for whatever pair of modes is asked about. With allow set to false the mode
    // has to stay, and since neither the end nor the start method is then due, events has to stay
    // empty as well.
    bool mapViewCanEndInteractionMode(MapView *, unsigned long, unsigned long) override { return allow; }
    void mapViewDidEndInteractionMode(MapView *, unsigned long mode) override { events << QStringLiteral("end %1").arg(mode); }
    void mapViewDidStartInteractionMode(MapView *, unsigned long mode) override
    {
        events << QStringLiteral("start %1").arg(mode);
    }

    bool allow = true;
    QStringList events;
};

// Counts one notification of one object.
struct NotificationCounter
{
    // The observer's lambda keeps the address of this counter, so a counter must stay where it was
    // built: a copy would not be counted into, and its destructor would remove the observer of the
    // first.
    NotificationCounter(const QString &name, const void *object)
    {
        token = platform::NotificationCenter::defaultCenter().addObserver(
            name, object, [this](const platform::Notification &) { ++count; });
    }
    // Without the removal a later notification would call the lambda and write into a counter that
    // no longer exists.
    ~NotificationCounter() { platform::NotificationCenter::defaultCenter().removeObserver(token); }
    int count = 0;
    platform::NotificationCenter::Token token = 0;
};


// A document's model with its array controllers (the section one the extended kind the view
// requires), a map view of 800 by 600 over Zurich bound to them, and recording delegates.
class MapViewTest : public ::testing::Test
{
public:
    void SetUp() override
    {
        // The model receives its undo manager and its three controllers before the view is made,
        // because the bindings at the end of SetUp observe these very controller objects.
        model = std::make_shared<MRModelController>();
        model->setUndoManager(std::make_shared<HVUndoManager>());
        model->setWayPointsController(std::make_shared<platform::ArrayController>(platform::ObjectList()));
        sectionsController = std::make_shared<HVExtendedArrayController>(platform::ObjectList());
        // As the document's: a new section is not selected for the user.
        sectionsController->setSelectsInsertedObjects(false);
        model->setSectionsController(sectionsController);
        model->setRoutesController(std::make_shared<platform::ArrayController>(platform::ObjectList()));
        // The network only holds the way points for building sections and routes; they are not in
        // the model yet. A test that counts model way points therefore starts from 0, and adding a
        // section A-B brings in its two ends.
        net.add(QStringLiteral("A"), 8.50, 47.30);
        net.add(QStringLiteral("B"), 8.51, 47.31);
        net.add(QStringLiteral("C"), 8.52, 47.30);

        view = std::make_unique<TestMapView>();
        view->setModelController(model);
        view->setUserDelegate(user);
        mutation = std::make_shared<RecordingMutationDelegate>(model);
        view->setModelMutationDelegate(mutation);
        view->setFrame(QRectF(0, 0, 800, 600));
        // The centre lies in the middle of the three points: 8.51 is halfway between 8.50 and
        // 8.52, and 47.305 is halfway between 47.30 and 47.31. That keeps A, B and C near the
        // middle of the view, where tests can click on them.
        view->setCenterGeoPoint(modeltest::geoPoint(8.51, 47.305));
        // The geographic rectangle depends on the frame and the centre, so it is computed after
        // both are set and before the bindings bring in elements to place on the map.
        view->updateDisplayGeoRect();
        view->bind(MapView::WayPointsBinding, model->wayPointsController(), QStringLiteral("arrangedObjects"));
        view->bind(MapView::SectionsBinding, sectionsController, QStringLiteral("arrangedObjects"));
    }

    void TearDown() override
    {
        // The view lets go of the controllers before it is disposed, and the model goes last
        // because the view refers to it. Two tests have unbound the way points themselves, so for
        // them this is a second unbind, which has to do nothing.
        view->unbind(MapView::WayPointsBinding);
        view->unbind(MapView::SectionsBinding);
        view->dispose();
        view.reset();
        model->dispose();
    }

    CGPoint screenPointOf(const std::shared_ptr<MRWayPoint> &wayPoint) const
    {
        return view->screenPointForGeoPoint(wayPoint->geoPosition());
    }

    // The event is delivered synchronously with sendEvent, so the view has handled it when this
    // returns and the event can live on the stack. A move is sent with the left button held, which
    // makes it a drag; a plain hover needs an event built by hand.
    void sendMouse(QEvent::Type type, CGPoint point, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // Tests speak in view coordinates, whose y grows upwards from the bottom edge, while Qt
        // widgets count downwards from the top. The conversion is done here once, so that a point
        // from screenPointForGeoPoint can be passed in directly.
        const QPointF position = view->widgetPointFromViewPoint(point);
        // Qt reports the buttons still held after the event: a release names the left button as
        // its cause but no longer lists it as pressed.
        const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, position, position, view->mapToGlobal(position), Qt::LeftButton, buttons, modifiers);
        QCoreApplication::sendEvent(view.get(), &event);
    }

    void click(CGPoint point, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        sendMouse(QEvent::MouseButtonPress, point, modifiers);
        sendMouse(QEvent::MouseButtonRelease, point, modifiers);
    }

    // Press and release are separate so that a test can look at the view while a key is held, as
    // for the space bar and the Option key. The modifiers are those in force with this event, not
    // the key itself.
    void sendKey(QEvent::Type type, int key, const QString &text, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QKeyEvent event(type, key, modifiers, text);
        QCoreApplication::sendEvent(view.get(), &event);
    }

    void typeKey(int key, const QString &text, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        sendKey(QEvent::KeyPress, key, text, modifiers);
        sendKey(QEvent::KeyRelease, key, text, modifiers);
    }

    // The members that hold a default or a service for the test stand before the view. Members are
    // built in this order and destroyed in reverse, so these are in place before SetUp makes the
    // view and are still there after TearDown has reset it.
    ColourTilesServerScope tiles;
    UserDefaultScope showTracks{MapView::ShowTracksKey, true};
    std::shared_ptr<MRModelController> model;
    std::shared_ptr<HVExtendedArrayController> sectionsController;
    RouteNetwork net;
    std::shared_ptr<RecordingUserDelegate> user = std::make_shared<RecordingUserDelegate>();
    std::shared_ptr<RecordingMutationDelegate> mutation;
    std::unique_ptr<TestMapView> view;
};

} // namespace MapViewTestsFile

using namespace MapViewTestsFile;

// ---- Data model, settings and binding ----

TEST_F(MapViewTest, StartsWithItsDefaults)
{
    // A view of its own, neither bound nor given a model or frame, so nothing the fixture set can
    // hide a default. It has to be disposed by hand at the end, because TearDown only looks after
    // the fixture's view.
    TestMapView fresh;
    EXPECT_EQ(fresh.settings().scale(), 1.0);
    EXPECT_EQ(fresh.settings().mapsBrightness(), 0.5);
    EXPECT_EQ(fresh.settings().sectionLabelDisplayType(), 0u);
    EXPECT_EQ(fresh.zoomLevel(), 4);
    EXPECT_EQ(fresh.interactionMode(), MapView::MVStaticMode);
    EXPECT_TRUE(fresh.bindings().updateOnObserve());
    EXPECT_TRUE(fresh.routeSlider().displaysRouteSlider());
    EXPECT_FALSE(fresh.scrollLock().isLockedScroll());
    EXPECT_TRUE(CGPointEqualToPoint(fresh.elementSelection().hiliteScreenPoint(), HVNotFoundPoint));
    // The description carries the object's address, so the expected text is built from the same
    // address. The trailing 0 is the number of the static mode, in which a view starts.
    EXPECT_EQ(fresh.description(),
              QStringLiteral("MapView %1  interactionMode:0").arg(QString::asprintf("%p", static_cast<void *>(&fresh))));
    EXPECT_EQ(fresh.enclosingScrollView(), nullptr);
    fresh.dispose();
}

TEST_F(MapViewTest, EmptySettingsGiveTheDefaultsAndKeepCentreAndZoom)
{
    // Every setting is first moved away from its default, since a value that was still at the
    // default could not show that the empty dictionary resets it.
    view->settings().setMapsSnapToGrid(true);
    view->settings().setMapsBrightness(0.8);
    view->setBackgroundHilite(0.4);
    view->settings().setSectionLabelDisplayType(3);
    view->setZoomLevel(6);
    const GeoPoint centre = view->centerGeoPoint();
    view->settings().updateFromSettingsDictionary({});
    EXPECT_FALSE(view->settings().mapsSnapToGrid());
    EXPECT_EQ(view->settings().mapsBrightness(), 0.5);
    EXPECT_EQ(view->backgroundHilite(), 1.0);
    EXPECT_EQ(view->settings().sectionLabelDisplayType(), 0u);
    // Zoom level and centre are the exception: a missing entry leaves them as they are, so 6 and
    // the old centre survive. Falling back to a default here would throw the user to another place
    // on the map.
    EXPECT_EQ(view->zoomLevel(), 6);
    EXPECT_EQ(view->centerGeoPoint().lon, centre.lon);
    EXPECT_EQ(view->centerGeoPoint().lat, centre.lat);
}

TEST_F(MapViewTest, SettingsTravelThroughTheDictionary)
{
    view->settings().setMapsSnapToGrid(true);
    view->settings().setMapsBrightness(0.3);
    view->settings().setSectionLabelDisplayType(2);
    view->setZoomLevel(5);
    view->setLastGeoPoint(modeltest::geoPoint(8.52, 47.31, 412.5));
    const QVariantMap settings = view->settings().settingsAsDictionary();
    // The last point is written as longitude, latitude and altitude, with five decimals for the
    // degrees and three for the altitude: 8.52, 47.31 and 412.5 become 8.52000,47.31000,412.500.
    EXPECT_EQ(settings.value(MapView::LastGeoPointKey).toString(), QStringLiteral("8.52000,47.31000,412.500"));
    EXPECT_EQ(settings.value(MapView::LastZoomLevelKey).toLongLong(), 5);

    TestMapView other;
    other.setFrame(QRectF(0, 0, 800, 600));
    // The second view starts at another place on purpose, so that ending up at 8.52, 47.31 can
    // only come from the dictionary.
    other.setCenterGeoPoint(modeltest::geoPoint(7.0, 46.0));
    other.updateDisplayGeoRect();
    other.settings().updateFromSettingsDictionary(settings);
    EXPECT_TRUE(other.settings().mapsSnapToGrid());
    // The brightness comes back in single precision.
    EXPECT_EQ(other.settings().mapsBrightness(), double(0.3f));
    EXPECT_EQ(other.settings().sectionLabelDisplayType(), 2u);
    EXPECT_EQ(other.zoomLevel(), 5);
    EXPECT_NEAR(other.centerGeoPoint().lon, 8.52, 1e-9);
    EXPECT_NEAR(other.centerGeoPoint().lat, 47.31, 1e-9);
    other.dispose();
}

TEST_F(MapViewTest, ATwoPartLastGeoPointCentresWithAltitudeZeroAndBrokenOnesAreRefused)
{
    // Longitude comes first in this text. With two parts the altitude is taken as 0; the five
    // decimals given here match what the settings write, so nothing is lost to rounding.
    view->settings().updateFromSettingsDictionary({{MapView::LastGeoPointKey, QStringLiteral("8.12345,47.12345")}});
    EXPECT_NEAR(view->centerGeoPoint().lon, 8.12345, 1e-9);
    EXPECT_NEAR(view->centerGeoPoint().lat, 47.12345, 1e-9);
    EXPECT_EQ(view->centerGeoPoint().alt, 0);
    // Among the refused texts are one with a single number, one with a word, one with a latitude
    // of 95, which lies beyond 90, and two that a number parser may accept but that are not
    // finite. A refused text leaves the centre of the step before, so the same two numbers are
    // expected each time.
    for (const char *text : {"8.2", "", "abc,47.1", "8.2,nan", "inf,47", "8.2,95", ","}) {
        view->settings().updateFromSettingsDictionary({{MapView::LastGeoPointKey, QString::fromLatin1(text)}});
        EXPECT_NEAR(view->centerGeoPoint().lon, 8.12345, 1e-9) << text;
        EXPECT_NEAR(view->centerGeoPoint().lat, 47.12345, 1e-9) << text;
    }
}

TEST_F(MapViewTest, SectionLabelStyleFiveCyclesAndTheSameValueChangesNothing)
{
    // Setting 5 is not stored but moves on to the next of the five styles 0 to 4. From the default
    // 0 the six calls give 1, 2, 3, 4, then 0 by wrapping round, then 1 again.
    QList<unsigned long> seen;
    for (int i = 0; i < 6; ++i) {
        view->settings().setSectionLabelDisplayType(5);
        seen << view->settings().sectionLabelDisplayType();
    }
    EXPECT_EQ(seen, (QList<unsigned long>{1, 2, 3, 4, 0, 1}));
}

TEST_F(MapViewTest, ANewSectionSchedulesOneVisibleUpdateOrQueuesOneChangeEntry)
{
    ManualClockScope clock;
    // Lets updates still waiting from SetUp run out before counting starts: the loop takes up what
    // is pending, the clock moves well past the 0.1 s delay, and the loop runs again to carry it
    // out.
    moraveltest::runMainLoopFor(10);
    clock.advanceSeconds(1);
    moraveltest::runMainLoopFor(10);
    view->visibleUpdates = 0;
    model->addSections({net.section(QStringLiteral("A"), QStringLiteral("B"))});
    model->addSections({net.section(QStringLiteral("B"), QStringLiteral("C"))});
    moraveltest::runMainLoopFor(10);
    EXPECT_EQ(view->visibleUpdates, 0) << "the update waits 0.1 s after the last change";
    // The bindings' own record of the arrays follows at once, although the visible update is still
    // waiting. Only the costly part is delayed.
    EXPECT_EQ(view->bindings().oldSections().size(), 2);
    clock.advanceSeconds(0.11);
    ASSERT_TRUE(moraveltest::runMainLoopUntil([&] { return view->visibleUpdates > 0; }, 1000));
    // The loop runs once more after the first update was seen, so that a second one, had each of
    // the two changes scheduled its own, would still show up in the count.
    moraveltest::runMainLoopFor(10);
    EXPECT_EQ(view->visibleUpdates, 1);

    // Queued: the change is one entry on the model controller, the view does nothing.
    const auto queuedBefore = model->changeNotificationQueue().size();
    view->bindings().setUpdateOnObserve(false);
    // A, B and C came into the model with the two sections above, so this section changes the
    // section array alone. That is why exactly one entry is expected and not further ones for way
    // points.
    model->addSections({net.section(QStringLiteral("A"), QStringLiteral("C"))});
    EXPECT_EQ(model->changeNotificationQueue().size(), queuedBefore + 1);
    EXPECT_EQ(model->changeNotificationQueue().last().value(MRChangeNotificationContextKey).toString(),
              QStringLiteral("arrangedObjects"));
    clock.advanceSeconds(1);
    moraveltest::runMainLoopFor(10);
    EXPECT_EQ(view->visibleUpdates, 1);
    view->bindings().setUpdateOnObserve(true);
    // While queuing, the record stayed at two sections. Switching back has to read the arrays
    // anew, since the changes made in between did not go through the view.
    EXPECT_EQ(view->bindings().oldSections().size(), 3) << "switching back re-reads the arrays";
}

TEST_F(MapViewTest, UnbindingWayPointsClearsTheDocumentSelection)
{
    model->addWayPoint(net.at(QStringLiteral("A")));
    model->setSelectedWayPoint(net.at(QStringLiteral("A")));
    ASSERT_FALSE(model->wayPointsController()->selectionIndexes().isEmpty());
    view->unbind(MapView::WayPointsBinding);
    EXPECT_TRUE(model->wayPointsController()->selectionIndexes().isEmpty());
    EXPECT_EQ(view->bindings().wayPointsContainer(), nullptr);
}

// While changes are queued the view still follows which way point is selected: the newly
// selected one's rename is queued under the selection's key path, the old one's no longer is.
TEST_F(MapViewTest, WhileQueuingTheSelectedWayPointIsStillFollowed)
{
    const auto a = net.at(QStringLiteral("A"));
    const auto b = net.at(QStringLiteral("B"));
    model->addWayPoint(a);
    model->addWayPoint(b);
    model->setSelectedWayPoint(a);
    view->bindings().setUpdateOnObserve(false);
    model->setSelectedWayPoint(b);

    // Read after the selection has moved to b, because that change may queue entries of its own.
    // From here on, one more entry can only come from the rename.
    const auto queuedBefore = model->changeNotificationQueue().size();
    b->setName(QStringLiteral("Renamed"));
    ASSERT_EQ(model->changeNotificationQueue().size(), queuedBefore + 1);
    const auto entry = model->changeNotificationQueue().last();
    EXPECT_EQ(entry.value(MRChangeNotificationContextKey).toString(), QStringLiteral("selection.name"));
    EXPECT_EQ(entry.value(MRChangeNotificationTargetKey).value<platform::ObjectPtr>(), model->wayPointsController());

    a->setName(QStringLiteral("Not Selected"));
    EXPECT_EQ(model->changeNotificationQueue().size(), queuedBefore + 1);
    view->bindings().setUpdateOnObserve(true);
}

// Binding another container lets go of the first: its selection is cleared and its changes no
// longer reach the view, while the new one's do.
TEST_F(MapViewTest, RebindingWayPointsMovesTheObservationToTheNewContainer)
{
    const auto first = model->wayPointsController();
    model->addWayPoint(net.at(QStringLiteral("A")));
    model->setSelectedWayPoint(net.at(QStringLiteral("A")));
    const auto second = std::make_shared<platform::ArrayController>(
        platform::ObjectList{net.at(QStringLiteral("B")), net.at(QStringLiteral("C"))});
    // The view may hold one container per binding, so this bind has to undo the former one first.
    // The new container is not the model's way point controller, which lets the test tell the two
    // sources of changes apart.
    view->bind(MapView::WayPointsBinding, second, QStringLiteral("arrangedObjects"));
    EXPECT_TRUE(first->selectionIndexes().isEmpty());
    EXPECT_EQ(view->bindings().wayPointsContainer(), second);
    EXPECT_EQ(view->bindings().wayPoints().size(), 2);
    EXPECT_EQ(view->bindings().oldWayPoints().size(), 2);

    view->bindings().setUpdateOnObserve(false);
    // With updates queued, the length of the model's queue shows whether the view heard a change:
    // it must stand still for the old container and grow for the new one. Growth is all that is
    // asked, as one insertion may queue more than one entry.
    const auto queuedBefore = model->changeNotificationQueue().size();
    first->addObject(net.add(QStringLiteral("D"), 8.53, 47.31));
    EXPECT_EQ(model->changeNotificationQueue().size(), queuedBefore);
    second->addObject(net.add(QStringLiteral("E"), 8.54, 47.31));
    EXPECT_GT(model->changeNotificationQueue().size(), queuedBefore);
    view->bindings().setUpdateOnObserve(true);
    EXPECT_EQ(view->bindings().oldWayPoints().size(), 3);
    // Unbinds while the local container is still in scope; TearDown runs only after the test body
    // has ended.
    view->unbind(MapView::WayPointsBinding);
}

TEST_F(MapViewTest, HidingTheTrackNetworkDropsSelectionAndHighlight)
{
    model->addSections({net.section(QStringLiteral("A"), QStringLiteral("B"))});
    model->setSelectedWayPoint(net.at(QStringLiteral("A")));
    // The snapshot equals the present defaults, so the default itself shows no change. Here the
    // visibility is switched by hand on the settings and the update is called directly, which
    // tests the reaction apart from the path that starts at the defaults.
    view->settings().setLastUserDefaults(platform::UserDefaults::standard().dictionaryRepresentation());
    view->settings().setTrackNetworkVisible(false);
    view->settings().updateFromUserDefaults(MapView::ShowTracksKey);
    EXPECT_EQ(view->elementSelection().anySelectedWayPoint(), nullptr);
    EXPECT_EQ(view->elementSelection().selectedSection(), nullptr);
    view->settings().setTrackNetworkVisible(true);
    view->settings().updateFromUserDefaults(MapView::ShowTracksKey);
    EXPECT_EQ(view->elementSelection().anySelectedWayPoint(), nullptr) << "showing it again selects nothing";
}

// The view follows the default on its own: nobody but the defaults tells it the network is hidden.
TEST_F(MapViewTest, HidingTheTrackNetworkInTheDefaultsReachesTheView)
{
    model->addSections({net.section(QStringLiteral("A"), QStringLiteral("B"))});
    model->setSelectedWayPoint(net.at(QStringLiteral("A")));
    // The selection has to exist beforehand, or the wait below would succeed at once without the
    // default having reached the view.
    ASSERT_NE(view->elementSelection().anySelectedWayPoint(), nullptr);
    platform::UserDefaults::standard().setBool(false, MapView::ShowTracksKey);
    // The change of a default arrives through the main loop, so the result has to be waited for,
    // here for at most 1000 ms.
    ASSERT_TRUE(moraveltest::runMainLoopUntil([&] { return view->elementSelection().anySelectedWayPoint() == nullptr; }, 1000));
    EXPECT_EQ(view->elementSelection().selectedSection(), nullptr);
    EXPECT_FALSE(HVKitAdditions::hasChangesToDefaults(view->settings().lastUserDefaults(), MapView::ShowTracksKey))
        << "the view keeps the defaults it acted on";
}

TEST_F(MapViewTest, CenterCoordinateMovesOnlyForAnotherPlaceAndSetsTheLastPoint)
{
    const auto centre = view->centerCoordinate();
    const GeoPoint last = view->targetGeoPoint();
    view->setCenterCoordinate(centre, false);
    EXPECT_EQ(view->targetGeoPoint(), last);
    // A coordinate names latitude first, the other way round from the test helper geoPoint, which
    // takes longitude first. The stored centre is compared to 1e-9, while the coordinate read back
    // from the view gets the wider 1e-3.
    view->setCenterCoordinate({47.32, 8.53}, false);
    EXPECT_NEAR(view->centerGeoPoint().lat, 47.32, 1e-9);
    EXPECT_NEAR(view->targetGeoPoint().lon, 8.53, 1e-9);
    EXPECT_NEAR(view->centerCoordinate().latitude, 47.32, 1e-3);
}

// ---- Modes ----

TEST_F(MapViewTest, ModeKeysSwitchWithoutModifiersAndPostOnce)
{
    NotificationCounter changes(MapView::DidChangeInteractionModeNotification, view.get());
    // Each row differs from the mode before it, beginning with the static mode a view starts in,
    // so each key stands for a real change and must add exactly one notification.
    const struct
    {
        int key;
        const char *text;
        unsigned long mode;
    } cases[] = {
        {Qt::Key_S, "s", MapView::MVSelectionMode},   {Qt::Key_H, "h", MapView::MVScrollMode},
        {Qt::Key_Z, "z", MapView::MVZoomMode},        {Qt::Key_W, "w", MapView::MVPlaceWaypointsMode},
        {Qt::Key_T, "t", MapView::MVLayoutSectionMode},
    };
    int expected = 0;
    for (const auto &c : cases) {
        typeKey(c.key, QString::fromLatin1(c.text));
        EXPECT_EQ(view->interactionMode(), c.mode) << c.text;
        EXPECT_EQ(changes.count, ++expected) << c.text;
    }
    // The mode is changed here without a key, and yet the count must still be 5 at the end of the
    // test. The notification therefore belongs to the switch by key and not to setInteractionMode
    // itself.
    view->modeState().setInteractionMode(MapView::MVSelectionMode);
    typeKey(Qt::Key_W, QStringLiteral("W"), Qt::ShiftModifier);
    EXPECT_EQ(view->interactionMode(), MapView::MVSelectionMode) << "W with Shift does nothing";
    EXPECT_EQ(changes.count, expected);
}

TEST_F(MapViewTest, UnknownModesAreStoredAndAnswerAQuestionMark)
{
    // A number outside the known modes is kept as it is rather than refused. What depends on the
    // mode must then have an answer for it: a question mark as its key and no highlighting.
    view->modeState().setInteractionMode(9);
    EXPECT_EQ(view->interactionMode(), 9u);
    EXPECT_EQ(MapViewKeyboard::keycharForInteractionMode(9), QLatin1Char('?'));
    EXPECT_EQ(MapViewKeyboard::keycharForInteractionMode(MapView::MVPlaceWaypointsMode), QLatin1Char('w'));
    EXPECT_FALSE(view->elementSelection().canHiliteObjectClass(QStringLiteral("MRSection")));
}

TEST_F(MapViewTest, AVetoKeepsTheModeAndTheSameModeIsNotReported)
{
    auto panel = std::make_shared<RecordingModeDelegate>();
    view->modeState().setInteractionMode(MapView::MVDelegateMode, panel);
    EXPECT_EQ(view->interactionMode(), MapView::MVDelegateMode);
    // The panel joins with the switch and already hears the end of the former mode, 0, before the
    // start of its own, 7. Ending comes first, so that a listener can clean up before the new mode
    // sets itself up.
    EXPECT_EQ(panel->events, (QStringList{QStringLiteral("end 0"), QStringLiteral("start 7")}));
    panel->events.clear();
    // Asking for the mode already in force must stop early, without an end and a start. No
    // delegate is passed, and the panel nonetheless stays in charge, as its veto below shows.
    view->modeState().setInteractionMode(MapView::MVDelegateMode);
    EXPECT_TRUE(panel->events.isEmpty());
    panel->allow = false;
    // The veto has to hold on both ways into a mode, the direct call and the key, and a refused
    // change must not be reported to the panel at all.
    view->modeState().setInteractionMode(MapView::MVSelectionMode);
    typeKey(Qt::Key_W, QStringLiteral("w"));
    EXPECT_EQ(view->interactionMode(), MapView::MVDelegateMode);
    EXPECT_TRUE(panel->events.isEmpty());
    panel->allow = true;
    view->modeState().setInteractionMode(MapView::MVSelectionMode, nullptr);
    EXPECT_EQ(view->interactionMode(), MapView::MVSelectionMode);
}

TEST_F(MapViewTest, ASpaceBarScrollOverPlacingReturnsToIt)
{
    view->modeState().setInteractionMode(MapView::MVPlaceWaypointsMode);
    ASSERT_TRUE(view->documentCursor().has_value());
    EXPECT_EQ(view->documentCursor()->shape(), Qt::CrossCursor);
    // The scroll mode lasts only as long as the space bar is down. The view has to remember the
    // mode underneath and restore its cursor as well, or the user would go on placing points with
    // the hand cursor.
    sendKey(QEvent::KeyPress, Qt::Key_Space, QStringLiteral(" "));
    EXPECT_EQ(view->interactionMode(), MapView::MVScrollMode);
    EXPECT_EQ(view->documentCursor()->shape(), Qt::OpenHandCursor);
    sendKey(QEvent::KeyRelease, Qt::Key_Space, QStringLiteral(" "));
    EXPECT_EQ(view->interactionMode(), MapView::MVPlaceWaypointsMode);
    EXPECT_EQ(view->documentCursor()->shape(), Qt::CrossCursor);
}

TEST_F(MapViewTest, ZoomModeCursorFollowsTheOptionKey)
{
    view->modeState().setInteractionMode(MapView::MVZoomMode);
    // Pixmaps have no comparison of their content, so the cursors are compared as images. The two
    // are first shown to differ, since otherwise the later checks would pass whatever the Option
    // key did.
    const QImage zoomIn = MapViewCursors::zoomCursor(true).pixmap().toImage();
    const QImage zoomOut = MapViewCursors::zoomCursor(false).pixmap().toImage();
    ASSERT_NE(zoomIn, zoomOut);
    EXPECT_EQ(view->documentCursor()->pixmap().toImage(), zoomIn);
    // The press carries the Alt modifier and the release none, as the modifiers describe the state
    // after the key has changed. The cursor turns from zooming in to zooming out and back without
    // a mouse move.
    sendKey(QEvent::KeyPress, Qt::Key_Alt, QString(), Qt::AltModifier);
    EXPECT_EQ(view->documentCursor()->pixmap().toImage(), zoomOut);
    sendKey(QEvent::KeyRelease, Qt::Key_Alt, QString(), Qt::NoModifier);
    EXPECT_EQ(view->documentCursor()->pixmap().toImage(), zoomIn);
    EXPECT_EQ(view->documentCursor()->hotSpot(), QPoint(8, 8));
}

TEST_F(MapViewTest, ATouchWithoutEventHasNoModifiers)
{
    // Without an event there is nothing to read modifiers from, so the touch must answer 0 instead
    // of looking into a null pointer.
    const auto touch = MapViewTouch::mapViewTouchWithLocation(modeltest::geoPoint(8.5, 47.3), nullptr);
    EXPECT_EQ(touch->modifierFlags(), 0u);
    EXPECT_FALSE(touch->isShiftKeyDown());
    EXPECT_EQ(touch->location().lon, 8.5);
}

// ---- Hit testing ----

TEST_F(MapViewTest, HitRadiusIsTenPointsOverTheScale)
{
    const auto a = net.at(QStringLiteral("A"));
    model->addWayPoint(a);
    const CGPoint at = screenPointOf(a);
    // A size of 20 reaches 10 points to each side, with the edge itself included: 10 hits and 10.5
    // misses. At scale 2 the reach shrinks to 10 / 2 = 5 points, so 5 hits and 5.5 misses.
    EXPECT_EQ(view->wayPointUnderScreenPoint({at.x + 10, at.y}, 20), a);
    EXPECT_EQ(view->wayPointUnderScreenPoint({at.x, at.y - 10}, 20), a);
    EXPECT_EQ(view->wayPointUnderScreenPoint({at.x + 10.5, at.y}, 20), nullptr);
    view->settings().setScale(2);
    EXPECT_EQ(view->wayPointUnderScreenPoint({at.x + 5, at.y}, 20), a);
    EXPECT_EQ(view->wayPointUnderScreenPoint({at.x + 5.5, at.y}, 20), nullptr);
}

TEST_F(MapViewTest, EquallyNearWayPointsGiveTheFirstFound)
{
    const auto a = net.at(QStringLiteral("A"));
    model->addWayPoint(a);
    const CGPoint at = screenPointOf(a);
    // The twin stands 8 points to the right, so the middle is 4 points from both and well within
    // the reach of 10. On a tie the first in the model's order has to win, which means a later
    // candidate must be strictly nearer to replace it.
    const GeoPoint twinPosition = view->geoPointForScreenPoint({at.x + 8, at.y});
    const auto twin = wayPointAt(twinPosition.lon, twinPosition.lat, QStringLiteral("twin"));
    model->addWayPoint(twin);
    const CGPoint twinAt = screenPointOf(twin);
    const CGPoint middle{(at.x + twinAt.x) / 2, at.y};
    const auto first = model->wayPointsInGeoRect(view->boundsGeoRect()).first();
    EXPECT_EQ(view->wayPointUnderScreenPoint(middle, 20), first);
    // One point past the twin, the distances are 1 and about 9. Both are within reach, so this
    // shows that the nearer one is chosen and not merely the first found.
    EXPECT_EQ(view->wayPointUnderScreenPoint({twinAt.x + 1, at.y}, 20), twin);
}

TEST_F(MapViewTest, AWayPointWinsOverASectionAndLeavingItClearsFirst)
{
    const auto ab = net.section(QStringLiteral("A"), QStringLiteral("B"));
    model->addSections({ab});
    view->showSectionsOf(*model);
    view->modeState().setInteractionMode(MapView::MVSelectionMode);
    const CGPoint a = screenPointOf(net.at(QStringLiteral("A")));
    view->elementSelection().hiliteForMouse(a, nullptr);
    EXPECT_EQ(view->elementSelection().hiliteWayPoint(), net.at(QStringLiteral("A")));
    EXPECT_EQ(view->elementSelection().hiliteSection(), nullptr);

    // The middle of the section, away from both ends.
    const CGPoint b = screenPointOf(net.at(QStringLiteral("B")));
    const CGPoint onSection = view->screenPointForGeoPoint(ab->track()->trackPointAtIndex(1)->geoPosition());
    // The distance to both ends must exceed the hit reach of a way point, or the end would win
    // over the section and the checks below would say nothing about sections.
    ASSERT_GT(std::hypot(onSection.x - a.x, onSection.y - a.y), 20);
    ASSERT_GT(std::hypot(onSection.x - b.x, onSection.y - b.y), 20);
    // Leaving a way point and entering a section takes two moves. The first ends the old highlight
    // and does nothing else; the second, at the same place, finds the section.
    view->elementSelection().hiliteForMouse(onSection, nullptr);
    EXPECT_EQ(view->elementSelection().hiliteWayPoint(), nullptr);
    EXPECT_EQ(view->elementSelection().hiliteSection(), nullptr) << "the first move only clears the way point";
    view->elementSelection().hiliteForMouse(onSection, nullptr);
    EXPECT_EQ(view->elementSelection().hiliteSection(), ab);
}

TEST_F(MapViewTest, WhatEachModeHighlights)
{
    // In the placing mode sections light up but way points do not, because a click there may split
    // a section, while the place of an existing way point is refused. Modes that move or zoom the
    // map highlight neither.
    const struct
    {
        unsigned long mode;
        bool wayPoints;
        bool sections;
    } cases[] = {
        {MapView::MVStaticMode, false, false},        {MapView::MVSelectionMode, true, true},
        {MapView::MVScrollMode, false, false},        {MapView::MVZoomMode, false, false},
        {MapView::MVPlaceWaypointsMode, false, true}, {MapView::MVLayoutSectionMode, true, true},
    };
    for (const auto &c : cases) {
        view->modeState().setInteractionMode(c.mode);
        EXPECT_EQ(view->elementSelection().canHiliteObjectClass(QStringLiteral("MRWayPoint")), c.wayPoints) << c.mode;
        EXPECT_EQ(view->elementSelection().canHiliteObjectClass(QStringLiteral("MRSection")), c.sections) << c.mode;
    }
    view->modeState().setInteractionMode(MapView::MVSelectionMode);
    // A hidden network overrules the mode: even the selection mode must not highlight what the
    // user cannot see.
    view->settings().setTrackNetworkVisible(false);
    EXPECT_FALSE(view->elementSelection().canHiliteObjectClass(QStringLiteral("MRSection")));
}

TEST_F(MapViewTest, SelectingTheSameSectionAgainKeepsItsTrackPoint)
{
    const auto ab = net.section(QStringLiteral("A"), QStringLiteral("B"));
    model->addSections({ab});
    view->elementSelection().setSelectedSection(ab);
    ab->setSelectedTrackPointIndex(1);
    // Selecting the same section again must stop before the old one is deselected. Otherwise the
    // deselection would reset the track point index from 1 to NSNotFound, as the null selection
    // below does.
    view->elementSelection().setSelectedSection(ab);
    EXPECT_EQ(ab->selectedTrackPointIndex(), 1u);
    view->elementSelection().setSelectedSection(nullptr);
    EXPECT_EQ(ab->selectedTrackPointIndex(), std::size_t(NSNotFound));
}

TEST_F(MapViewTest, SelectingAWayPointOrASectionDropsTheOtherKind)
{
    const auto ab = net.section(QStringLiteral("A"), QStringLiteral("B"));
    model->addSections({ab});
    MapViewElementSelection &selection = view->elementSelection();
    const auto a = net.at(QStringLiteral("A"));
    // The two selections exclude each other, and this is checked in both directions. Were both
    // kept, deleting or copying would have two candidates of different kinds.
    selection.performSelectSection(ab);
    EXPECT_TRUE(selection.isSelectedsection(ab));
    EXPECT_TRUE(selection.performSelectWayPoint(a));
    EXPECT_EQ(selection.anySelectedWayPoint(), a);
    EXPECT_TRUE(selection.isSelectedWayPoint(a.get()));
    EXPECT_EQ(selection.selectedSection(), nullptr);
    EXPECT_FALSE(selection.isSelectedsection(ab));
    EXPECT_TRUE(selection.performSelectSection(ab));
    EXPECT_EQ(selection.selectedSection(), ab);
    EXPECT_EQ(selection.anySelectedWayPoint(), nullptr);
    EXPECT_FALSE(selection.isSelectedWayPoint(a.get()));
}

TEST_F(MapViewTest, SectionsContainingWayPointsListEachSectionOnceInTheirOrder)
{
    const auto ab = net.section(QStringLiteral("A"), QStringLiteral("B"));
    const auto bc = net.section(QStringLiteral("B"), QStringLiteral("C"));
    model->addSections({ab, bc});
    const MapViewElementSelection &selection = view->elementSelection();
    const auto a = net.at(QStringLiteral("A"));
    const auto b = net.at(QStringLiteral("B"));
    const auto c = net.at(QStringLiteral("C"));
    // Traced for the last case: A gives A-B, B gives A-B and B-C, and C gives B-C. The repeated
    // ones are dropped and the first place counts, which leaves A-B, B-C.
    EXPECT_EQ(selection.sectionsContainingWayPoints({}), QList<std::shared_ptr<MRSection>>());
    EXPECT_EQ(selection.sectionsContainingWayPoints({c}), QList<std::shared_ptr<MRSection>>({bc}));
    EXPECT_EQ(selection.sectionsContainingWayPoints({a, b, c}), QList<std::shared_ptr<MRSection>>({ab, bc}))
        << "B's two sections come once, after A's";
    view->setModelController(nullptr);
    EXPECT_TRUE(selection.sectionsContainingWayPoints({a, b}).isEmpty()) << "without a model nothing is found";
    EXPECT_EQ(selection.anySelectedWayPoint(), nullptr);
    // The model is given back so that TearDown meets the view as SetUp left it, with its bindings
    // and model belonging together.
    view->setModelController(model);
}

TEST_F(MapViewTest, BoundsWithoutAGeographicFrameAreViewCoordinates)
{
    TestMapView bare;
    bare.forgetPlace();
    bare.setFrame(QRectF(0, 0, 300, 200));
    // Without a place the x and y of the bounds are simply the frame's, 0 to 300 and 0 to 200. The
    // degrees that come with them lie outside the range of real longitudes and latitudes, so they
    // cannot be mistaken for a position on the map.
    const GeoRect rect = bare.boundsGeoRect();
    EXPECT_EQ(rect.botLeft.x, 0);
    EXPECT_EQ(rect.topRight.x, 300);
    EXPECT_EQ(rect.topRight.y, 200);
    EXPECT_EQ(rect.botLeft.lon, -366);
    EXPECT_EQ(rect.topRight.lat, -188);
    bare.dispose();
}

// ---- Visible area ----

TEST_F(MapViewTest, ActiveRectsLieAboveTheBottomBars)
{
    view->bracketHeight = 30;
    view->awake();
    view->setFrame(QRectF(0, 0, 800, 600));
    view->routeSlider().slider()->setHidden(true);
    const CGRect visible = view->activeVisibleRect();
    // The bars end at 30 and a margin of 4 is kept on each side: the bottom is 30 + 4 = 34, the
    // width 800 - 8 = 792 and the height 600 - 34 - 4 = 562. The active view rectangle lies
    // another 40 inside on each side, so 34 + 40 = 74 and 562 - 80 = 482.
    EXPECT_TRUE(CGRectEqualToRect(visible, CGRectMake(4, 34, 792, 562)));
    EXPECT_TRUE(CGRectEqualToRect(view->activeViewRect(), CGRectMake(44, 74, 712, 482)));

    // A shown slider whose top is at 52.
    view->routeSlider().slider()->setHidden(false);
    // The slider's top is 32 + 20 = 52, above the bracket's 30, so the higher of the two bars
    // decides. The bottom becomes 52 + 4 = 56 and the height 600 - 56 - 4 = 540.
    CGRect slider = view->frameOfSubview(view->routeSlider().slider());
    slider.origin.y = 32;
    slider.size.height = 20;
    view->setFrameOfSubview(view->routeSlider().slider(), slider);
    EXPECT_TRUE(CGRectEqualToRect(view->activeVisibleRect(), CGRectMake(4, 56, 792, 540)));
}

TEST_F(MapViewTest, AToolbarLiftsTheBracketAndTheSlider)
{
    view->awake();
    view->setFrame(QRectF(0, 0, 800, 600));
    // The bars stack upwards from the bottom edge. The toolbar takes 57 points, the bracket then
    // starts at 57 instead of 0, and the slider follows 2 points above the bracket. Installing
    // null must give the space back.
    EXPECT_EQ(view->rectForScaleBracket().origin.y, 0);
    auto *toolbar = new QWidget;
    view->toolbar().installToolbar(toolbar);
    EXPECT_EQ(view->toolbar().toolbar(), toolbar);
    EXPECT_TRUE(CGRectEqualToRect(view->frameOfSubview(toolbar), CGRectMake(0, 0, 800, 57)));
    const CGRect bracket = view->rectForScaleBracket();
    EXPECT_EQ(bracket.origin.y, 57);
    EXPECT_EQ(view->frameOfSubview(view->routeSlider().slider()).origin.y, bracket.origin.y + bracket.size.height + 2);
    view->toolbar().installToolbar(nullptr);
    EXPECT_EQ(view->rectForScaleBracket().origin.y, 0);
}

TEST_F(MapViewTest, ATinyViewHasNoActiveViewRect)
{
    view->setFrame(QRectF(0, 0, 88, 600));
    // The margins use up the whole width: 88 - 2 * 4 - 2 * 40 = 0. A rectangle with nothing left
    // inside is answered as the zero rectangle, so callers do not get a negative or empty width
    // with a real origin.
    EXPECT_TRUE(CGRectEqualToRect(view->activeViewRect(), CGRectZero));
}

TEST_F(MapViewTest, TheWelcomeMessageShowsOverAnEmptyEditableDocumentOnly)
{
    view->setEditable(true);
    view->emptyMessage().setShouldShowEmptyMessageView(true);
    // Drawing is what creates or removes the message, by what the document holds at that moment.
    // This is why the call is repeated after each change to the model, here with an empty
    // rectangle.
    view->emptyMessage().drawEmptyMessageView(CGRectZero);
    ASSERT_NE(view->emptyMessage().emptyMessageView(), nullptr);
    const auto *text = view->emptyMessage().emptyMessageView()->findChild<QLabel *>(QStringLiteral("EmptyMessageText"));
    ASSERT_NE(text, nullptr);
    EXPECT_TRUE(text->text().contains(QLatin1String("Welcome"))) << text->text().toStdString();
    model->addWayPoint(net.at(QStringLiteral("A")));
    view->emptyMessage().drawEmptyMessageView(CGRectZero);
    EXPECT_EQ(view->emptyMessage().emptyMessageView(), nullptr);
    model->removeWayPoint(net.at(QStringLiteral("A")));
    view->emptyMessage().drawEmptyMessageView(CGRectZero);
    EXPECT_NE(view->emptyMessage().emptyMessageView(), nullptr);
}

TEST_F(MapViewTest, SetLastPointWithoutAGridTouchesNothing)
{
    TestMapView bare;
    bare.forgetPlace();
    bare.setModelController(model);
    bare.setFrame(QRectF(0, 0, 300, 200));
    const GeoPoint origin = model->originGeoPoint();
    // A screen point can only be turned into a geographic one with a grid. Without it the call
    // must leave the model's origin as it was, rather than store a position worked out from
    // nothing.
    bare.setLastPoint({50, 60});
    EXPECT_EQ(model->originGeoPoint(), origin);
    bare.dispose();
}

// ---- Pointer and keyboard editing ----

TEST_F(MapViewTest, AClickWhilePlacingAddsAWayPointWithTheDefaultPerimeterUndoneInOneStep)
{
    UserDefaultScope perimeter(MapView::WayPointDefaultPerimeterKey, 35.0);
    view->modeState().setInteractionMode(MapView::MVPlaceWaypointsMode);
    const CGPoint point{400, 300};
    // Taken before the click, so that the expected position does not depend on anything the click
    // does to the view.
    const GeoPoint expected = view->geoPointForScreenPoint(point);
    click(point);
    ASSERT_EQ(model->wayPoints().size(), 1);
    const auto placed = model->wayPoints().first();
    EXPECT_EQ(placed->perimeter(), 35.0);
    EXPECT_NEAR(placed->longitude(), expected.lon, 1e-9);
    EXPECT_NEAR(placed->latitude(), expected.lat, 1e-9);
    EXPECT_EQ(model->selectedWayPoint(), placed);
    EXPECT_NEAR(model->originGeoPoint().lon, expected.lon, 1e-9) << "the last geo point reaches the model";
    EXPECT_TRUE(user->warnings.isEmpty());

    auto *undo = model->undoManager();
    // Creating the way point and giving it the default perimeter have to share one undo step. One
    // undo empties the model and leaves nothing more to undo, so neither the perimeter nor the
    // selection may register a step of its own.
    undo->undo();
    EXPECT_TRUE(model->wayPoints().isEmpty());
    EXPECT_FALSE(undo->canUndo());
}

TEST_F(MapViewTest, PlacingWhereAWayPointStandsOrOnASectionWarns)
{
    const auto e = net.add(QStringLiteral("E"), 8.505, 47.295);
    model->addWayPoint(e);
    view->modeState().setInteractionMode(MapView::MVPlaceWaypointsMode);
    // A click on an existing way point must not add a second one at the same place. The view warns
    // the document and the number of way points stays 1.
    click(screenPointOf(e));
    EXPECT_EQ(user->warnings, QStringList{MapView::CanNotPlaceWayPointMessage});
    EXPECT_EQ(model->wayPoints().size(), 1);

    const auto ab = net.section(QStringLiteral("A"), QStringLiteral("B"));
    model->addSections({ab});
    view->showSectionsOf(*model);
    const CGPoint onSection = view->screenPointForGeoPoint(ab->track()->trackPointAtIndex(1)->geoPosition());
    user->warnings.clear();
    // Without the Control key a click on a section gives a warning of its own and the mutation
    // delegate is not asked. The 3 way points are E from above and the ends A and B that came with
    // the section.
    click(onSection);
    EXPECT_EQ(user->warnings, QStringList{MapView::CanNotPlaceWayPointWithoutSplitMessage});
    EXPECT_TRUE(mutation->locations.isEmpty());
    EXPECT_EQ(model->wayPoints().size(), 3);
}

TEST_F(MapViewTest, CtrlClickOnASectionSplitsThroughTheDocument)
{
    const auto ab = net.section(QStringLiteral("A"), QStringLiteral("B"));
    model->addSections({ab});
    view->showSectionsOf(*model);
    view->modeState().setInteractionMode(MapView::MVPlaceWaypointsMode);
    const CGPoint onSection = view->screenPointForGeoPoint(ab->track()->trackPointAtIndex(1)->geoPosition());
    click(onSection, Qt::ControlModifier);
    ASSERT_EQ(mutation->locations.size(), 1);
    const auto selected = model->selectedWayPoint();
    // The split runs through the delegate into the model, and the way point it creates is selected
    // afterwards. It must be a new one, so both ends of the section are ruled out.
    ASSERT_NE(selected, nullptr);
    EXPECT_NE(selected, net.at(QStringLiteral("A")));
    EXPECT_NE(selected, net.at(QStringLiteral("B")));
    EXPECT_TRUE(user->warnings.isEmpty());
    EXPECT_FALSE(view->scrollLock().isLockedScroll()) << "the lock around the split is released";
}

TEST_F(MapViewTest, AnExceptionWhilePlacingIsShownAndTheDragStateStillEnds)
{
    class ThrowingMutationDelegate : public MapViewModelMutationDelegate
    {
    public:
        bool mapViewSplitSectionsAtLocation(MapView *, const GeoPoint &) override
        {
            throw platform::InternalInconsistencyException(QStringLiteral("split failed"));
        }
    };
    // Kept in a local variable until the end of the test, so the delegate still exists when the
    // click reaches it, however the view refers to it.
    const auto throwing = std::make_shared<ThrowingMutationDelegate>();
    view->setModelMutationDelegate(throwing);
    const auto ab = net.section(QStringLiteral("A"), QStringLiteral("B"));
    model->addSections({ab});
    view->showSectionsOf(*model);
    view->modeState().setInteractionMode(MapView::MVPlaceWaypointsMode);
    // The exception has to be caught inside the view, since Qt does not support exceptions thrown
    // through its event delivery. The drag flags must be cleared on that path too, or the next
    // mouse move would be taken for a drag.
    click(view->screenPointForGeoPoint(ab->track()->trackPointAtIndex(1)->geoPosition()), Qt::ControlModifier);
    EXPECT_EQ(user->alerts, 1);
    EXPECT_FALSE(view->editor().mayDragElementMode());
    EXPECT_FALSE(view->editor().duringDragMouseMode());
}

TEST_F(MapViewTest, DraggingAWayPointPastTheThresholdMovesItWithOneUndo)
{
    for (const double scale : {1.0, 4.0}) {
        SCOPED_TRACE(scale);
        const auto a = net.at(QStringLiteral("A"));
        // The first pass leaves the way point in the model, as its undo takes back only the move.
        // Without this check the second pass would add the same point again.
        if (!model->containsWayPoint(a.get()))
            model->addWayPoint(a);
        view->settings().setScale(scale);
        view->setEditable(true);
        view->modeState().setInteractionMode(MapView::MVSelectionMode);
        model->setSelectedWayPoint(a);
        const GeoPoint start = a->geoPosition();
        const CGPoint at = screenPointOf(a);
        // The threshold grows with the square root of the scale: 10 points at scale 1 and 20 at
        // scale 4. In the second pass a move of 19 points must do nothing and one of 22 must start
        // the drag.
        const double threshold = 10 * std::sqrt(scale);

        sendMouse(QEvent::MouseButtonPress, at);
        ASSERT_TRUE(view->editor().mayDragElementMode());
        sendMouse(QEvent::MouseMove, {at.x + threshold - 1, at.y});
        EXPECT_NEAR(a->longitude(), start.lon, 1e-12) << "within the threshold nothing moves";
        sendMouse(QEvent::MouseMove, {at.x + threshold + 2, at.y});
        EXPECT_GT(a->longitude(), start.lon);
        sendMouse(QEvent::MouseMove, {at.x + 40, at.y});
        sendMouse(QEvent::MouseButtonRelease, {at.x + 40, at.y});
        // Computed after the drag, with the map as it is now, so the check asks whether the way
        // point lies under the pointer at its last position.
        const GeoPoint expected = view->geoPointForScreenPoint({at.x + 40, at.y});
        EXPECT_NEAR(a->longitude(), expected.lon, 1e-7);
        EXPECT_FALSE(view->editor().duringDragMouseMode());

        auto *undo = model->undoManager();
        ASSERT_TRUE(undo->canUndo());
        // The moves in between must not register steps of their own. One undo goes from the last
        // position straight back to the start, and then nothing is left to undo.
        undo->undo();
        EXPECT_NEAR(a->longitude(), start.lon, 1e-7);
        EXPECT_NEAR(a->latitude(), start.lat, 1e-7);
        EXPECT_FALSE(undo->canUndo()) << "the whole drag is one step";
    }
}

TEST_F(MapViewTest, ADragBackToTheStartRegistersNoUndo)
{
    const auto a = net.at(QStringLiteral("A"));
    model->addWayPoint(a);
    auto *undo = model->undoManager();
    // Clears what adding the way point may have registered, so that canUndo speaks only for the
    // move that follows, whose start and end are equal.
    undo->removeAllActions();
    view->editor().undoableMoveElement(a, a->geoPosition(), a->geoPosition());
    EXPECT_FALSE(undo->canUndo());
}

TEST_F(MapViewTest, DeletingTheMiddlePointOfAThreePointLoopCollapsesIt)
{
    const auto a = net.at(QStringLiteral("A"));
    // A loop starts and ends at the same way point, here A, a free point, A. Taking out the middle
    // one leaves A twice and a section without extent, so the whole section goes from the model.
    MRTrack::TrackPoints points{a};
    points.append(MRTrackPoint::trackPointWithGeoPosition(modeltest::geoPoint(8.501, 47.302)));
    points.append(a);
    const auto loop = MRSection::sectionWithTrackPoints(points);
    model->addSections({loop});
    view->modeState().setInteractionMode(MapView::MVSelectionMode);
    view->elementSelection().setSelectedSection(loop);
    ASSERT_EQ(view->elementSelection().selectedSection(), loop);
    loop->setSelectedTrackPointIndex(1);
    view->deleteSelection();
    EXPECT_FALSE(model->containsSection(loop.get())) << "a loop of two points collapses";
    // The view did the deletion itself, so the document must not be asked as well; it would
    // otherwise delete a second time.
    EXPECT_EQ(user->deleteRequests, 0);
}

TEST_F(MapViewTest, DeleteGoesToTheDocumentWhenNothingOfTheViewsOwnApplies)
{
    view->modeState().setInteractionMode(MapView::MVSelectionMode);
    typeKey(Qt::Key_Delete, QString(QChar(0x7F)));
    EXPECT_EQ(user->deleteRequests, 1);
    view->modeState().setInteractionMode(MapView::MVZoomMode);
    // The order of the checks matters: the mode is looked at before the request is passed on. In
    // zoom mode the call ends without anything reaching the document, so the count stays 1.
    view->deleteSelection();
    EXPECT_EQ(user->deleteRequests, 1) << "nothing is deleted in zoom mode";
}

TEST_F(MapViewTest, PastingAMapLinkAddsANamedWayPointOnceOnly)
{
    QGuiApplication::clipboard()->setText(QStringLiteral("http://maps.google.com/maps?q=x&ll=47.5,8.25&z=12"));
    view->paste(nullptr);
    ASSERT_EQ(model->wayPoints().size(), 1);
    const auto added = model->wayPoints().first();
    EXPECT_EQ(added->name(), QStringLiteral("No Name"));
    // Exact comparison works because 47.5 and 8.25 have exact binary values. In the link the
    // latitude comes first, so the pair has to be swapped against the longitude-first order used
    // elsewhere.
    EXPECT_EQ(added->latitude(), 47.5);
    EXPECT_EQ(added->longitude(), 8.25);
    EXPECT_EQ(model->selectedWayPoint(), added);

    // A second paste of the same place is refused like a click there.
    view->paste(nullptr);
    EXPECT_EQ(model->wayPoints().size(), 1);
    EXPECT_EQ(user->warnings, QStringList{MapView::CanNotPlaceWayPointMessage});

    // These links are refused: a latitude of 0, a missing second number, a word in place of a
    // number, and a link with no position. A refused link returns false, which lets the caller try
    // the text in another way.
    for (const char *link : {"http://maps.google.com/maps?ll=0,8.25", "http://maps.google.com/maps?ll=47.5",
                             "http://maps.google.com/maps?ll=abc,8.1", "http://maps.google.com/maps?q=1"})
        EXPECT_FALSE(view->editor().importFromURLString(QString::fromLatin1(link))) << link;
    EXPECT_TRUE(view->editor().importFromURLString(QStringLiteral("http://www.multimap.com/map#map=47.6,8.3|12")));
    EXPECT_TRUE(view->editor().importFromURLString(QStringLiteral("https://example.org/?lat=47.7&lon=8.4")));
    // One way point from the first paste and one from each of the two accepted links make 3; the
    // repeated paste and the refused links added none.
    EXPECT_EQ(model->wayPoints().size(), 3);

    // Other texts go to the document's import.
    QGuiApplication::clipboard()->setText(QStringLiteral("<gpx/>"));
    view->paste(nullptr);
    EXPECT_EQ(user->imported, QStringList{QStringLiteral("<gpx/>")});
}

TEST_F(MapViewTest, DroppedFilesFromOutsideAreImportedThroughTheDocument)
{
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/run.gpx"))});
    QMimeData text;
    text.setText(QStringLiteral("just words"));
    const QPointF middle(400, 300);

    // Only the accepted kinds, and only from elsewhere, highlight the frame.
    QDragEnterEvent plain(middle.toPoint(), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view.get(), &plain);
    EXPECT_FALSE(plain.isAccepted());
    EXPECT_FALSE(view->isHighlighted());
    // The second argument says that the drag began in this view. Such a drag is ignored even with
    // accepted content, or the view would import what it had itself handed out.
    EXPECT_EQ(view->editor().draggingEntered(&files, true), Qt::IgnoreAction) << "the view's own content";
    EXPECT_FALSE(view->isHighlighted());

    // The source offers copy and move, and the view has to settle on copy, so that the source does
    // not remove the file after the drop.
    QDragEnterEvent enter(middle.toPoint(), Qt::CopyAction | Qt::MoveAction, &files, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view.get(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    EXPECT_EQ(enter.dropAction(), Qt::CopyAction);
    EXPECT_TRUE(view->isHighlighted());
    QDragLeaveEvent leave;
    QCoreApplication::sendEvent(view.get(), &leave);
    EXPECT_FALSE(view->isHighlighted());

    QCoreApplication::sendEvent(view.get(), &enter);
    QDropEvent drop(middle, Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view.get(), &drop);
    EXPECT_TRUE(drop.isAccepted());
    EXPECT_FALSE(view->isHighlighted());
    // The file arrives as a URL in the document's import; the view does not open it itself. The
    // recording delegate only notes it, so the path need not exist.
    EXPECT_EQ(user->importedURLs, QList<QUrl>{QUrl::fromLocalFile(QStringLiteral("/tmp/run.gpx"))});

    // A failed import refuses the drop and leaves the frame plain.
    user->failImport = true;
    QCoreApplication::sendEvent(view.get(), &enter);
    QDropEvent refused(middle, Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view.get(), &refused);
    EXPECT_FALSE(refused.isAccepted());
    EXPECT_FALSE(view->isHighlighted());
    // The refused drop was recorded as well, because the delegate notes the URLs before it fails.
    // The 2 shows that the import was tried and the refusal comes from its result.
    EXPECT_EQ(user->importedURLs.size(), 2);
    // The user is told why.
    EXPECT_TRUE(moraveltest::dismissDialogShowing(QStringLiteral("not a track")));
}

TEST_F(MapViewTest, CopyHandsTheSelectionToTheDocumentOrCopiesTheLastPoint)
{
    const auto route = net.route({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")});
    model->addSections(route->sections());
    model->addRoute(route);
    model->setSelectedWayPoint(net.at(QStringLiteral("A")));
    view->copy(nullptr);
    // The route runs through A, but only the selected way point is exported. Belonging to a route
    // or a section does not make an element part of the copy.
    ASSERT_EQ(user->exported.size(), 1);
    EXPECT_EQ(user->exported.first(), net.at(QStringLiteral("A")));

    // Way points first, then sections, then the preview route.
    view->preview().setPreviewRoute(route);
    view->copy(nullptr);
    ASSERT_EQ(user->exported.size(), 2);
    EXPECT_EQ(user->exported.last(), route);

    // Nothing selected: the last point of interest goes to the clipboard as text.
    model->setSelectedWayPoint(nullptr);
    view->preview().setPreviewRoute(nullptr);
    user->exported.clear();
    view->setLastGeoPoint(modeltest::geoPoint(8.25, 47.5));
    view->copy(nullptr);
    EXPECT_TRUE(user->exported.isEmpty());
    // The text gives longitude first with six decimals, in quotes and followed by a comma. This
    // differs from the five decimals of the settings, so the two formats cannot stand in for each
    // other.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("\"8.250000,47.500000\","));
}

TEST_F(MapViewTest, GeoPointFromAMapLinkReadsLatitudeFirst)
{
    long zoom = 7;
    const GeoPoint point = MapViewEditor::geoPointFromURLString(QStringLiteral("http://maps.google.de/?ll=47.5,8.25"), &zoom);
    EXPECT_EQ(point.lat, 47.5);
    EXPECT_EQ(point.lon, 8.25);
    // The link names no zoom level, so the caller's value must stay at 7. A caller therefore has
    // to set the variable before the call, and it keeps that value if the link is silent.
    EXPECT_EQ(zoom, 7);
    EXPECT_TRUE(HVIsZeroGeoPoint(MapViewEditor::geoPointFromURLString(QString(), &zoom)));
}

TEST_F(MapViewTest, ScrollLockCountsAndKeepsTheCentre)
{
    const GeoPoint centre = view->centerGeoPoint();
    // The lock is a count and not a flag: two locks and one release leave 1, so the scroll is
    // still locked. Nested operations can thus lock on their own without an inner one releasing
    // the outer. The reset clears the count whatever its height.
    view->scrollLock().setLockScroll(true);
    view->scrollLock().setLockScroll(true);
    view->scrollLock().setLockScroll(false);
    EXPECT_TRUE(view->scrollLock().isLockedScroll());
    view->setCenterGeoPoint(modeltest::geoPoint(8.7, 47.4));
    EXPECT_EQ(view->centerGeoPoint().lon, centre.lon);
    view->scrollLock().resetLockScroll();
    EXPECT_FALSE(view->scrollLock().isLockedScroll());
}

TEST_F(MapViewTest, MoveKeysAndEscapeReachTheirOperations)
{
    view->modeState().setInteractionMode(MapView::MVPlaceWaypointsMode);
    typeKey(Qt::Key_Escape, QString(QChar(27)));
    // Escape has nothing to cancel while placing and must leave the mode alone. The h afterwards
    // shows that keys still reach the view.
    EXPECT_EQ(view->interactionMode(), MapView::MVPlaceWaypointsMode);
    typeKey(Qt::Key_H, QStringLiteral("h"));
    EXPECT_EQ(view->interactionMode(), MapView::MVScrollMode);
}

// ---- Scrolling and zooming to elements ----

TEST_F(MapViewTest, ScrollRectToVisibleAnswersWhetherTheRectLeavesTheActiveArea)
{
    view->awake();
    view->setFrame(QRectF(0, 0, 800, 600));
    const CGRect active = view->activeVisibleRect();
    // The answer tells whether the map had to move. The active area itself fits exactly, so it
    // gives false; shifted by one point it sticks out and gives true. Under a lock the same
    // rectangle gives false, as nothing may move.
    EXPECT_FALSE(view->scrollRectToVisible(active));
    EXPECT_TRUE(view->scrollRectToVisible(CGRectOffset(active, 1, 0)));
    view->scrollLock().setLockScroll(true);
    EXPECT_FALSE(view->scrollRectToVisible(CGRectOffset(active, 1, 0)));
    view->scrollLock().resetLockScroll();

    const CGRect viewRect = view->activeViewRect();
    // The comparison is strict: a height equal to the view's does not fit and one point less does.
    // At scale 2 the height counts double, so half the height comes to the full one again and is
    // refused.
    EXPECT_FALSE(view->viewRectFitsInView(CGRectMake(0, 0, 10, viewRect.size.height)));
    EXPECT_TRUE(view->viewRectFitsInView(CGRectMake(0, 0, 10, viewRect.size.height - 1)));
    view->settings().setScale(2);
    EXPECT_FALSE(view->viewRectFitsInView(CGRectMake(0, 0, 10, viewRect.size.height / 2)));
}

TEST_F(MapViewTest, ATrackPointIsBroughtIntoViewAndBecomesTheLastPoint)
{
    const auto far = wayPointAt(8.9, 47.6, QStringLiteral("far"));
    view->scrollTrackPointToVisible(far.get());
    EXPECT_NEAR(view->targetGeoPoint().lon, 8.9, 1e-9);
    EXPECT_NEAR(model->originGeoPoint().lat, 47.6, 1e-9);
    // The way there may be still pending, running or finished when the test looks, depending on
    // the animation. Any of the three is accepted, since the test asks only that the map moves
    // towards the point.
    EXPECT_TRUE(view->inScrollAnimation() || view->scrollAndScaleAnimation() != nullptr
                || HVIsGeoPointContainedInGeoRect(far->geoPosition(), view->visibleGeoRect()))
        << "the map moves (animated) towards the point";

    // While locked nothing moves.
    const auto other = wayPointAt(8.2, 47.1, QStringLiteral("other"));
    view->scrollLock().setLockScroll(true);
    view->scrollTrackPointToVisible(other.get());
    // The target still names the first point. A locked view must leave both the map and the last
    // point alone, as moving just one would let them disagree.
    EXPECT_NEAR(view->targetGeoPoint().lon, 8.9, 1e-9);
}

TEST_F(MapViewTest, ASectionPartlyInViewDoesNotMoveTheMap)
{
    view->awake();
    view->setFrame(QRectF(0, 0, 800, 600));
    const auto ab = net.section(QStringLiteral("A"), QStringLiteral("B"));
    model->addSections({ab});
    const GeoPoint centre = view->centerGeoPoint();
    view->scrollSectionToVisible(ab, false);
    EXPECT_EQ(view->centerGeoPoint().lon, centre.lon);
    EXPECT_EQ(view->centerGeoPoint().lat, centre.lat);

    // One entirely outside and small enough to fit: the map centres on it.
    net.add(QStringLiteral("F"), 8.80, 47.50);
    net.add(QStringLiteral("G"), 8.801, 47.501);
    const auto fg = net.section(QStringLiteral("F"), QStringLiteral("G"));
    model->addSections({fg});
    view->scrollSectionToVisible(fg, false);
    const GeoRect bounds = fg->geoBounds();
    // The middle of the section's bounds, near 8.8005 and 47.5005, is expected rather than one of
    // its ends. The bounds are read from the section, because track points between the ends count
    // towards them too.
    EXPECT_NEAR(view->centerGeoPoint().lon, (bounds.botLeft.lon + bounds.topRight.lon) / 2, 1e-3);
    EXPECT_NEAR(view->centerGeoPoint().lat, (bounds.botLeft.lat + bounds.topRight.lat) / 2, 1e-3);
}

TEST_F(MapViewTest, ZoomToFitRouteChoosesALevelAtWhichTheRouteFits)
{
    view->awake();
    view->setFrame(QRectF(0, 0, 800, 600));
    const auto route = net.route({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")});
    model->addSections(route->sections());
    model->addRoute(route);
    // Starts close in, so that the view has to step down to a lower level for the route to fit.
    // Both dimensions are then strictly smaller than the active view rectangle, which is the same
    // rule as in viewRectFitsInView.
    view->setZoomLevel(11);
    view->zoomToFitRoute(route, false);
    const CGRect routeRect = view->screenRectForGeoRect(route->geoBounds());
    const CGRect active = view->activeViewRect();
    EXPECT_LT(routeRect.size.width, active.size.width);
    EXPECT_LT(routeRect.size.height, active.size.height);
    EXPECT_LT(view->zoomLevel(), 11);
    // A missing route must simply be accepted, without touching its bounds.
    view->zoomToFitRoute(nullptr, false);
}

// ---- Panels driving the view ----

namespace MapViewTestsFile {

// A panel that records the touches and drags it receives.
class TouchRecorder : public MapViewInteractionDelegate
{
public:
    void mapViewDidMouseDown(MapView *, const std::shared_ptr<MapViewTouch> &) override { events << QStringLiteral("down"); }
    void mapViewDidMouseUp(MapView *, const std::shared_ptr<MapViewTouch> &) override { events << QStringLiteral("up"); }
    void mapViewWillDragFromLocation(MapView *, const GeoPoint &) override { events << QStringLiteral("will drag"); }
    void mapViewDuringDragFromLocation(MapView *, const GeoPoint &, const GeoPoint &) override
    {
        events << QStringLiteral("drag");
    }
    void mapViewDidDragToLocation(MapView *, const GeoPoint &) override { events << QStringLiteral("dragged"); }
    // Returning true says the panel has dealt with the deletion, and so the view must not pass the
    // request on to the document.
    bool deleteForMapView(MapView *) override
    {
        events << QStringLiteral("delete");
        return true;
    }
    QStringList events;
};

} // namespace MapViewTestsFile

TEST_F(MapViewTest, AClickForAPanelWaitsForTheDoubleClickOrTheRelease)
{
    ManualClockScope clock;
    auto panel = std::make_shared<TouchRecorder>();
    view->modeState().setInteractionMode(MapView::MVDelegateMode, panel);
    sendMouse(QEvent::MouseButtonPress, {400, 300});
    EXPECT_TRUE(view->deferredPress().didScheduleDeferredMouseDown());
    // The press is held back, because it could still become a double click or a drag. Running the
    // loop without moving the clock must therefore deliver nothing; 0.6 s is past the delay.
    moraveltest::runMainLoopFor(10);
    EXPECT_TRUE(panel->events.isEmpty());
    clock.advanceSeconds(0.6);
    ASSERT_TRUE(moraveltest::runMainLoopUntil([&] { return !panel->events.isEmpty(); }, 1000));
    EXPECT_EQ(panel->events, QStringList{QStringLiteral("down")});
    sendMouse(QEvent::MouseButtonRelease, {400, 300});
    EXPECT_EQ(panel->events, (QStringList{QStringLiteral("down"), QStringLiteral("up")}));

    // A release before the delay delivers the press at once; a drag cancels it.
    panel->events.clear();
    // On an early release the waiting press is delivered first and the release after it. The panel
    // thus hears down before up, however quick the click is.
    click({410, 300});
    EXPECT_EQ(panel->events, (QStringList{QStringLiteral("down"), QStringLiteral("up")}));
    panel->events.clear();
    sendMouse(QEvent::MouseButtonPress, {400, 300});
    // The first move of 20 points is past the threshold of 10 and cancels the waiting press, so
    // neither down nor up is heard. The two moves and the release give one start, one drag and one
    // end.
    sendMouse(QEvent::MouseMove, {420, 300});
    sendMouse(QEvent::MouseMove, {440, 300});
    sendMouse(QEvent::MouseButtonRelease, {440, 300});
    EXPECT_EQ(panel->events, (QStringList{QStringLiteral("will drag"), QStringLiteral("drag"), QStringLiteral("dragged")}));
    EXPECT_FALSE(view->deferredPress().didScheduleDeferredMouseDown());

    // The panel decides about deleting.
    view->deleteSelection();
    EXPECT_EQ(panel->events.last(), QStringLiteral("delete"));
    EXPECT_EQ(user->deleteRequests, 0);
}

TEST_F(MapViewTest, APanelHearsTheClicksOfTheModesThatLeaveThemToIt)
{
    // Zoom and scroll keep a click to themselves; the static mode only passes it on, and placing
    // places a way point and still tells the panel.
    const struct
    {
        unsigned long mode;
        QStringList heard;
        qsizetype wayPointsPlaced;
    } cases[] = {
        {MapView::MVStaticMode, {QStringLiteral("down"), QStringLiteral("up")}, 0},
        {MapView::MVPlaceWaypointsMode, {QStringLiteral("down"), QStringLiteral("up")}, 1},
        {MapView::MVZoomMode, {}, 0},
        {MapView::MVScrollMode, {}, 0},
    };
    for (const auto &c : cases) {
        auto panel = std::make_shared<TouchRecorder>();
        // The former panel is removed and the selection mode entered first, so each row is a real
        // change of mode with a fresh panel. Otherwise a row might be skipped as the mode already
        // in force.
        view->modeState().setInteractionModeDelegate(nullptr);
        view->modeState().setInteractionMode(MapView::MVSelectionMode);
        view->modeState().setInteractionMode(c.mode, panel);
        ASSERT_EQ(view->interactionMode(), c.mode);
        const qsizetype before = model->wayPoints().size();
        click({400, 300});
        EXPECT_EQ(panel->events, c.heard) << c.mode;
        // Compared as a difference from the count before the click, because a way point placed by
        // one row stays in the model for the rows after it.
        EXPECT_EQ(model->wayPoints().size() - before, c.wayPointsPlaced) << c.mode;
        EXPECT_FALSE(view->deferredPress().didScheduleDeferredMouseDown()) << c.mode;
    }
}

TEST_F(MapViewTest, EachModeStartsWithItsCursorDragAndHighlighting)
{
    const struct
    {
        unsigned long mode;
        Qt::CursorShape cursor;
        unsigned long drag;
        bool hilites;
        bool showsNetwork;
    } cases[] = {
        {MapView::MVStaticMode, Qt::ArrowCursor, GeoView::DragNothing, false, false},
        {MapView::MVSelectionMode, Qt::ArrowCursor, GeoView::DragSelectionRectangle, true, false},
        {MapView::MVScrollMode, Qt::OpenHandCursor, GeoView::DragNothing, false, false},
        {MapView::MVZoomMode, Qt::BitmapCursor, GeoView::DragZoomRectangle, false, false},
        {MapView::MVPlaceWaypointsMode, Qt::CrossCursor, GeoView::DragNothing, true, true},
        {MapView::MVLayoutSectionMode, Qt::CrossCursor, GeoView::DragNothing, true, true},
    };
    for (const auto &c : cases) {
        // Each mode is entered from another, so that nothing of the one before is left.
        view->modeState().setInteractionMode(
            c.mode == MapView::MVZoomMode ? MapView::MVSelectionMode : MapView::MVZoomMode);
        // Hidden beforehand, so that the last column shows which modes switch the network on by
        // themselves: placing and section tracing, where the user works on the network and has to
        // see it.
        view->settings().setTrackNetworkVisible(false);
        view->modeState().setInteractionMode(c.mode);
        ASSERT_TRUE(view->documentCursor().has_value()) << c.mode;
        EXPECT_EQ(view->documentCursor()->shape(), c.cursor) << c.mode;
        EXPECT_EQ(view->dragInteractionMode(), c.drag) << c.mode;
        EXPECT_EQ(view->modeState().hilitesModelElements(), c.hilites) << c.mode;
        // Qt sends moves without a pressed button only when mouse tracking is on. Highlighting
        // under the pointer needs those moves, so the two must go together in each mode.
        EXPECT_EQ(view->hasMouseTracking(), c.hilites) << c.mode;
        EXPECT_EQ(view->settings().isTrackNetworkVisible(), c.showsNetwork) << c.mode;
    }
}

TEST_F(MapViewTest, LeavingSectionTracingCancelsAndClosesItsLayout)
{
    view->modeState().setInteractionMode(MapView::MVLayoutSectionMode);
    // The shared pointer keeps the controller alive after the view has dropped it, so the test can
    // still ask at the end whether it was closed.
    const auto controller = view->modeState().layoutElementController();
    ASSERT_NE(controller, nullptr);
    EXPECT_EQ(controller->mode(), MRLayoutElementController::MRLayoutSectionMode);
    // A click into open country starts a section; the pointer drags its end along.
    click({300, 300});
    ASSERT_TRUE(controller->hasLayoutSection());
    const QPointF hoverPosition = view->widgetPointFromViewPoint({350, 320});
    // Built by hand because sendMouse would report the left button as held, which would be a drag.
    // Here the pointer only hovers, and the loose end of the section has to follow it.
    QMouseEvent hover(QEvent::MouseMove, hoverPosition, hoverPosition, view->mapToGlobal(hoverPosition), Qt::NoButton,
                      Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view.get(), &hover);
    const GeoPoint pointer = view->geoPointForScreenPoint({350, 320});
    EXPECT_NEAR(controller->layoutSection()->lastTrackPoint()->geoPosition().lon, pointer.lon, 1e-9);
    // A fixed point, which Delete takes back, and Escape drops the section.
    click({350, 320});
    // The three points are the start, the point just fixed and the loose end that follows the
    // pointer. Delete takes the fixed one back and leaves 2, the smallest trace with a start and a
    // loose end.
    EXPECT_EQ(controller->layoutSection()->trackPointCount(), 3u);
    view->deleteSelection();
    EXPECT_EQ(controller->layoutSection()->trackPointCount(), 2u);
    typeKey(Qt::Key_Escape, QString(QChar(27)));
    EXPECT_FALSE(controller->hasLayoutSection());
    // The mode change ends the tracing even though Escape has already dropped the section: the
    // controller is closed and let go, so the next tracing gets one of its own.
    view->modeState().setInteractionMode(MapView::MVSelectionMode);
    EXPECT_TRUE(controller->isClosed());
    EXPECT_EQ(view->modeState().layoutElementController(), nullptr);
}

TEST_F(MapViewTest, DeleteIsOfferedByWhatTheModeHolds)
{
    // The modes that only look at the map offer no Delete even with a selection; a layout offers
    // it for its own last step and a panel's mode for the panel's, with nothing selected.
    const struct
    {
        unsigned long mode;
        bool withPanel;
        bool withSelection;
        bool canDelete;
        bool layoutElementMode;
    } cases[] = {
        {MapView::MVStaticMode, false, true, false, false},
        {MapView::MVZoomMode, false, true, false, false},
        {MapView::MVScrollMode, false, true, false, false},
        {MapView::MVSelectionMode, false, false, false, false},
        {MapView::MVSelectionMode, false, true, true, false},
        {MapView::MVPlaceWaypointsMode, false, true, true, false},
        {MapView::MVLayoutSectionMode, false, false, true, true},
        {MapView::MVLayoutRouteMode, false, false, true, true},
        {MapView::MVDelegateMode, false, false, false, true},
        {MapView::MVDelegateMode, true, false, true, true},
    };
    const auto a = net.at(QStringLiteral("A"));
    model->addWayPoint(a);
    for (const auto &c : cases) {
        view->modeState().setInteractionModeDelegate(nullptr);
        view->modeState().setInteractionMode(
            c.mode == MapView::MVZoomMode ? MapView::MVSelectionMode : MapView::MVZoomMode);
        view->modeState().setInteractionMode(c.mode, c.withPanel ? std::make_shared<TouchRecorder>() : nullptr);
        ASSERT_EQ(view->interactionMode(), c.mode);
        // Set after the mode has been entered, so that nothing the switch does to the selection
        // can change what the row describes.
        model->setSelectedWayPoint(c.withSelection ? a : nullptr);
        // In the panel's mode the answer depends on the panel alone: without one there is nobody
        // to delete and the answer is false, with one it is true although nothing is selected.
        EXPECT_EQ(view->canDeleteSelection(), c.canDelete) << c.mode << " panel " << c.withPanel;
        EXPECT_EQ(view->modeState().isInLayoutElementMode(), c.layoutElementMode) << c.mode;
    }
    // The last row leaves its panel in place, so it is removed here before the view is taken
    // apart.
    view->modeState().setInteractionModeDelegate(nullptr);
}

TEST_F(MapViewTest, ASpaceBarScrollKeepsTheSectionBeingTraced)
{
    view->modeState().setInteractionMode(MapView::MVLayoutSectionMode);
    const auto controller = view->modeState().layoutElementController();
    ASSERT_NE(controller, nullptr);
    click({300, 300});
    ASSERT_TRUE(controller->hasLayoutSection());
    sendKey(QEvent::KeyPress, Qt::Key_Space, QStringLiteral(" "));
    EXPECT_EQ(view->interactionMode(), MapView::MVScrollMode);
    // The scroll by space bar lies over the tracing mode and does not end it. Leaving the mode for
    // real would close the controller and lose the section, so the same controller has to be there
    // during the scroll and after it.
    EXPECT_EQ(view->modeState().layoutElementController(), controller);
    EXPECT_EQ(view->modeState().layoutSection(), controller->layoutSection());
    sendKey(QEvent::KeyRelease, Qt::Key_Space, QStringLiteral(" "));
    EXPECT_EQ(view->interactionMode(), MapView::MVLayoutSectionMode);
    EXPECT_EQ(view->modeState().layoutElementController(), controller);
    EXPECT_TRUE(controller->hasLayoutSection());
    EXPECT_FALSE(controller->isClosed());
}

TEST_F(MapViewTest, TheSpaceBarsScrollCountsAsScrollingUntilItsRelease)
{
    struct Case {
        unsigned long mode;
        bool spaceHeld;
        bool scrolling;
        bool zooming;
    };
    const Case cases[] = {
        {MapView::MVSelectionMode, false, false, false},
        {MapView::MVSelectionMode, true, true, false},
        {MapView::MVScrollMode, false, true, false},
        {MapView::MVZoomMode, false, false, true},
        {MapView::MVPlaceWaypointsMode, true, true, false},
    };
    for (const Case &c : cases) {
        view->modeState().setInteractionMode(c.mode);
        if (c.spaceHeld)
            sendKey(QEvent::KeyPress, Qt::Key_Space, QStringLiteral(" "));
        const MapViewModeState &state = view->modeState();
        EXPECT_EQ(state.isInScrollInteractionMode(), c.scrolling) << c.mode << c.spaceHeld;
        EXPECT_EQ(state.isInZoomInteractionMode(), c.zooming) << c.mode << c.spaceHeld;
        // While the key is held, the mode in effect is scrolling, whatever lies underneath; the
        // release brings back the row's own mode. For the rows without the key both checks see the
        // same mode.
        EXPECT_EQ(view->interactionMode(), c.spaceHeld ? MapView::MVScrollMode : c.mode) << c.mode;
        if (c.spaceHeld)
            sendKey(QEvent::KeyRelease, Qt::Key_Space, QStringLiteral(" "));
        EXPECT_EQ(view->interactionMode(), c.mode) << c.mode;
        EXPECT_EQ(state.mainInteractionMode(), c.mode) << c.mode;
        // After the release, scrolling may only be reported by the row whose own mode is
        // scrolling. A flag left over from the space bar would show here.
        EXPECT_FALSE(state.isInScrollInteractionMode() && c.mode != MapView::MVScrollMode) << c.mode;
    }
}

TEST_F(MapViewTest, OnlyTheSectionBeingTracedIsDuringLayout)
{
    const auto ab = net.section(QStringLiteral("A"), QStringLiteral("B"));
    model->addSections({ab});
    const MapViewModeState &state = view->modeState();
    view->modeState().setInteractionMode(MapView::MVLayoutSectionMode);
    EXPECT_FALSE(state.duringLayoutSectionTrace()) << "no press yet, so nothing is traced";
    // Before the first click there is no traced section either, so comparing two null pointers
    // would answer true. Null has to be ruled out on its own.
    EXPECT_FALSE(state.sectionIsDuringLayout(nullptr));
    click({300, 300});
    // Holding the section keeps it alive after the mode has ended its trace, so the later check
    // compares against a valid address that no new section can have taken over.
    const auto traced = state.layoutSection();
    ASSERT_NE(traced, nullptr);
    EXPECT_TRUE(state.duringLayoutSectionTrace());
    EXPECT_FALSE(state.duringLayoutRouteOperation()) << "a section trace is no route layout";
    EXPECT_TRUE(state.sectionIsDuringLayout(traced.get()));
    EXPECT_FALSE(state.sectionIsDuringLayout(ab.get()));
    EXPECT_FALSE(state.sectionIsDuringLayout(nullptr));

    // Going straight from one layout mode to the other must end the trace first; the route layout
    // then begins without the old section.
    view->modeState().setInteractionMode(MapView::MVLayoutRouteMode);
    EXPECT_TRUE(state.duringLayoutRouteOperation());
    EXPECT_FALSE(state.sectionIsDuringLayout(traced.get())) << "leaving the mode ended its trace";
    view->modeState().setInteractionMode(MapView::MVSelectionMode);
    EXPECT_FALSE(state.duringLayoutRouteOperation());
    EXPECT_EQ(state.layoutModeInEffect(), nullptr);
}

TEST_F(MapViewTest, DoubleClickingAHighlightedSectionPostsOncePerRelease)
{
    const auto ab = net.section(QStringLiteral("A"), QStringLiteral("B"));
    model->addSections({ab});
    view->showSectionsOf(*model);
    view->modeState().setInteractionMode(MapView::MVSelectionMode);
    NotificationCounter doubleClicks(MapView::SectionDoubleClickedNotification, view.get());
    const CGPoint onSection = view->screenPointForGeoPoint(ab->track()->trackPointAtIndex(1)->geoPosition());
    view->elementSelection().hiliteForMouse(onSection, nullptr);
    // The second call matters if the first only cleared a highlighted way point, since the section
    // is then found one move later.
    view->elementSelection().hiliteForMouse(onSection, nullptr);
    click(onSection);
    EXPECT_EQ(view->elementSelection().selectedSection(), ab);
    EXPECT_EQ(doubleClicks.count, 0);
    // Qt sends the second press of a double click as an event of its own, followed by a normal
    // release. The plain click before it must not post anything, so the count goes from 0 to 1.
    sendMouse(QEvent::MouseButtonDblClick, onSection);
    sendMouse(QEvent::MouseButtonRelease, onSection);
    EXPECT_EQ(doubleClicks.count, 1);
}

TEST_F(MapViewTest, TheSelectedRouteFollowsThePreviewRouteAndMarksItsSections)
{
    const auto route = net.route({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")});
    model->addSections(route->sections());
    model->addRoute(route);
    view->preview().setPreviewRoute(route);
    // The preview route takes the place of the selected route, and the follower is told to look
    // again. Marking the sections is its work, and so is removing the marks once the preview is
    // gone, where 1 is the state of an unmarked section.
    view->routeFollower().updateForSelectedRoute(true);
    EXPECT_EQ(view->routeFollower().currentSelectedRoute(), route);
    for (const auto &section : route->sections())
        EXPECT_NE(section->interactionState(), 1) << "the route's sections are marked";
    view->preview().setPreviewRoute(nullptr);
    view->routeFollower().updateForSelectedRoute(true);
    EXPECT_EQ(view->routeFollower().currentSelectedRoute(), nullptr);
    for (const auto &section : route->sections())
        EXPECT_EQ(section->interactionState(), 1);
}

TEST_F(MapViewTest, AChangedSectionSequenceOfTheSelectedRouteMovesItsMarks)
{
    const auto route = net.route({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")});
    const auto ab = route->sections().at(0);
    const auto bc = route->sections().at(1);
    model->addSections(route->sections());
    model->addRoute(route);
    view->preview().setPreviewRoute(route);
    view->routeFollower().updateForSelectedRoute(true);
    ASSERT_EQ(bc->interactionState(), MRSectionInteractionStateUsed);

    // The document shortens the route to A-B: the dropped section loses its mark, the kept one
    // keeps it, and undo brings both back.
    model->undoableReplacePathOfRoute(route, net.route({QStringLiteral("A"), QStringLiteral("B")}));
    EXPECT_EQ(route->sections().size(), 1);
    EXPECT_EQ(bc->interactionState(), MRSectionInteractionStateIdle);
    EXPECT_EQ(ab->interactionState(), MRSectionInteractionStateUsed);
    EXPECT_EQ(view->routeFollower().currentSelectedRoute(), route);

    model->undoManager()->undo();
    EXPECT_EQ(route->sections().size(), 2);
    EXPECT_EQ(bc->interactionState(), MRSectionInteractionStateUsed);
    EXPECT_EQ(ab->interactionState(), MRSectionInteractionStateUsed);
}

TEST_F(MapViewTest, ReloadingCountsTheBackgroundMapKind)
{
    const auto statistic = HVUsageStatistic::sharedInstance();
    // The statistic is one object shared by the whole process, so its enabled state is remembered
    // and put back for the tests that run later.
    const bool wasEnabled = statistic->isEnabled();
    statistic->setEnabled(true);
    {
        // The scope ends before the statistic is restored. With quality set to 3, one reload has
        // to count the category BD once.
        UserDefaultScope quality(GeoBackgroundView::MapDownloadQualityKey, 3);
        view->reloadData();
        EXPECT_EQ(statistic->countForCategory(QStringLiteral("BD")), 1u);
    }
    statistic->setEnabled(wasEnabled);
}
