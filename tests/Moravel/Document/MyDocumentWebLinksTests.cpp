/*
 * Checks which web addresses a document builds from way points and from the map centre, when it
 * opens them, and how the toolbar's search text selects a way point. The fixture puts doubles in
 * place of process-wide objects (bundle name, https handler, panel factory, application delegate)
 * before it makes the document, and takes them out again afterwards. A way point's link runs from
 * the document's exchange object past the delegate's online check to the recorder, so no browser
 * starts. The modifier keys come from a field of the document subclass, which lets a test hold
 * Option down without a keyboard.
 */
#include "Document/MyDocument.h"
#include "Document/MRDocumentSelection.h"
#include "DocumentMessagesDouble.h"

#include "SidePanelDoubles.h"

#include "Services/MRWebSiteShowing.h"
#include "GeoViewPackage/UrlOpeningRecorder.h"
#include "HVExtendedArrayController.h"
#include "MapView.h"
#include "MenuItem+HVKitAdditions.h"
#include "ModelTestSupport.h"
#include "MRModelController.h"
#include "MRRoute.h"
#include "MRWayPoint.h"
#include "UserDefaultScope.h"

#include "Platform/AppKit/Application.h"
#include "Platform/AppKit/ModifierKeys.h"
#include "Platform/Foundation/Bundle.h"

#include <QAction>
#include <QDesktopServices>
#include <QLineEdit>

#include <gtest/gtest.h>

#include <ctime>

namespace MyDocumentWebLinksTestsFile {

using namespace sidepaneldoubles;

// Replaces the two things a test can't supply by itself: the keys held down, which are read from a
// plain field, and the messages shown to the user.
class LinkDocument : public MyDocument
{
public:
    static std::shared_ptr<LinkDocument> make()
    {
        // init() runs on the complete object, so virtual calls made during it reach the overrides
        // below. From a base class constructor they would not.
        auto document = std::make_shared<LinkDocument>();
        document->init();
        return document;
    }

    quint64 currentModifierFlags() const override { return modifiers; }
    // What the user would be told is recorded instead of shown.
    std::unique_ptr<MRDocumentMessages> makeMessages() override
    {
        // The callback keeps the bare document pointer, so the messages object must not report
        // anything once the document is gone.
        auto recording = std::make_unique<DocumentMessagesDouble>(*this);
        recording->onAssistanceMessage = [this](const QString &key) { assistance << key; };
        return recording;
    }

    quint64 modifiers = 0;
    QStringList assistance;
};

// The application's delegate as far as the web links ask it.
class WebDelegate : public platform::Object, public MRWebSiteShowing
{
public:
    // Records the argument before it answers, so the list gives both the number of queries and
    // what each one asked for. The answer is whatever the test last put into online.
    bool isInternetAvailable(bool tellUser) override
    {
        told.append(tellUser);
        return online;
    }
    void showWebSiteWithURL(const QString &address) override { shown.append(address); }

    bool online = true;
    QList<bool> told;
    QStringList shown;
};

// Changes the time zone of the whole process while it lives and writes the saved TZ value back at
// the end. Code on other threads sees the change too, so keep the scope as short as the test.
class SystemTimeZoneScope
{
public:
    explicit SystemTimeZoneScope(const char *name)
        : _saved(qgetenv("TZ"))
    {
        qputenv("TZ", name);
        // The C library keeps its own copy of the zone; without tzset() it may go on converting
        // times with the old one.
        tzset();
    }
    ~SystemTimeZoneScope()
    {
        qputenv("TZ", _saved);
        tzset();
    }

private:
    QByteArray _saved;
};

// The points lie on the meridian 8.5, one step of 0.001 degrees (about 111 m) apart, all at height
// 400. A count of 3 gives the latitudes 47.300, 47.301 and 47.302; a count of 0 gives an empty
// list.
MRTrack::TrackPoints pointsNorth(int count)
{
    MRTrack::TrackPoints points;
    for (int i = 0; i < count; ++i)
        points.append(MRTrackPoint::trackPointWithGeoPosition(modeltest::geoPoint(8.5, 47.30 + 0.001 * i, 400)));
    return points;
}

// A document whose map shows a network of one route near Zurich; the web pages the document
// opens land in the recorder.
class MyDocumentWebLinksTest : public ::testing::Test
{
public:
    // The order matters: handler, panel factory and delegate are in place before the document is
    // made, so even its first steps meet the doubles. The map view gets its model, frame and
    // centre before the document receives it.
    void SetUp() override
    {
        previousMainBundle = platform::Bundle::main().name();
        platform::Bundle::setMainBundleName(QStringLiteral("Moravel"));
        // Qt calls the slot by its name for each https address passed to QDesktopServices. Other
        // schemes would still go to the system.
        QDesktopServices::setUrlHandler(QStringLiteral("https"), &recorder, "openUrl");
        MRSidePanelFactory::setFactory(factory);
        platform::Application::setDelegate(web);
        document = LinkDocument::make();
        model = document->modelController();
        model->addRoute(MRRoute::routeWithTrackPoints(pointsNorth(3)));
        view = std::make_unique<MapView>();
        view->setIdentifier(MyDocument::MainDocumentMapViewIdentifier);
        view->setModelController(model);
        view->setFrame(QRectF(0, 0, 800, 600));
        // The centre is the northern end of the route, 47.302, and so differs from the selected
        // way point at 47.300. An address built from the wrong one of the two would show.
        view->setCenterGeoPoint(modeltest::geoPoint(8.5, 47.302));
        view->updateDisplayGeoRect();
        document->setMapView(view.get());
        document->panelHost().setPaneController(std::make_shared<PaneStackDouble>());
        // The route's start at 47.300000, 8.500000, the place named in the expected way point
        // addresses. It is selected because the menu command gets only the menu item and takes its
        // way point from the selection.
        wayPoint = model->wayPoints().first();
        model->setSelectedWayPoint(wayPoint);
    }

    // The document lets go of the map view and is disposed before the view is destroyed, as it
    // holds only a bare pointer to it. The https handler is removed while the recorder, a member
    // of this fixture, still exists.
    void TearDown() override
    {
        document->setMapView(nullptr);
        document->dispose();
        view->dispose();
        view.reset();
        platform::Application::setDelegate(nullptr);
        MRSidePanelFactory::setFactory(nullptr);
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
        platform::Bundle::setMainBundleName(previousMainBundle);
    }

    // A menu item reduced to its tag, the part of the sender that decides which web map opens.
    std::unique_ptr<QAction> menuItem(int tag)
    {
        auto item = std::make_unique<QAction>();
        HVKitAdditions::setTag(item.get(), tag);
        return item;
    }

    QString previousMainBundle;
    UrlOpeningRecorder recorder;
    std::shared_ptr<PanelFactoryDouble> factory = std::make_shared<PanelFactoryDouble>();
    std::shared_ptr<WebDelegate> web = std::make_shared<WebDelegate>();
    std::shared_ptr<LinkDocument> document;
    std::shared_ptr<MRModelController> model;
    std::unique_ptr<MapView> view;
    std::shared_ptr<MRWayPoint> wayPoint;
};

TEST_F(MyDocumentWebLinksTest, LinkTextsOfAWayPointFollowTheHostSettings)
{
    EXPECT_EQ(document->exchange().wayPointURLForOpenStreetMap(wayPoint),
              QStringLiteral("https://www.openstreetmap.org/?lat=47.300000&lon=8.500000&zoom=12.000000"));
    EXPECT_EQ(document->exchange().wayPointURLForGoogleMaps(wayPoint),
              QStringLiteral("https://www.google.com/maps?q=47.300000,8.500000&t=k"));

    const UserDefaultScope osm(MRDocumentExchange::OpenStreetMapWebSiteDefault, QStringLiteral("https://osm.example/"));
    const UserDefaultScope google(MRDocumentExchange::GoogleMapsWebSiteDefault, QStringLiteral("https://maps.example"));
    EXPECT_EQ(document->exchange().wayPointURLForOpenStreetMap(wayPoint),
              QStringLiteral("https://osm.example/?lat=47.300000&lon=8.500000&zoom=12.000000"));
    EXPECT_EQ(document->exchange().wayPointURLForGoogleMaps(wayPoint), QStringLiteral("https://maps.example/maps?q=47.300000,8.500000&t=k"));
    // Without a way point the result is a null string, which a caller can tell from an address.
    EXPECT_TRUE(document->exchange().wayPointURLForGoogleMaps(nullptr).isNull());
}

TEST_F(MyDocumentWebLinksTest, TheMenuItemsTagChoosesTheWebMap)
{
    // A null address marks a tag that must open nothing. Tags 1, 3 and -1 lie between, above and
    // below the two valid ones, so a test for a range instead of the exact values would fail.
    const struct
    {
        int tag;
        const char *opened;
    } cases[] = {
        {0, "https://www.google.com/maps?q=47.300000,8.500000&t=k"},
        {1, nullptr},
        {2, "https://www.openstreetmap.org/?lat=47.300000&lon=8.500000&zoom=12.000000"},
        {3, nullptr},
        {-1, nullptr},
    };
    for (const auto &c : cases) {
        // Emptied for each row, so the size check below counts this row's openings alone.
        recorder.opened.clear();
        const auto item = menuItem(c.tag);
        document->exchange().showWayPointInInternet(item.get());
        if (c.opened) {
            ASSERT_EQ(recorder.opened.size(), 1) << c.tag;
            EXPECT_EQ(recorder.opened.first().toString(), QString::fromLatin1(c.opened)) << c.tag;
        } else {
            EXPECT_TRUE(recorder.opened.isEmpty()) << c.tag;
        }
    }
    // Each time the delegate was asked, and told to tell the user when offline.
    EXPECT_EQ(web->told, QList<bool>(5, true));
}

TEST_F(MyDocumentWebLinksTest, NothingOpensOfflineOrWithoutAPlaceToShow)
{
    // The tag is a valid one, so in each case below nothing but the missing connection or the
    // missing place can stop the opening.
    const auto item = menuItem(MRDocumentExchange::OpenStreetMapLinkTag);

    web->online = false;
    document->exchange().showWayPointInInternet(item.get());
    EXPECT_TRUE(recorder.opened.isEmpty());
    // Back online, or the following cases would pass for the wrong reason.
    web->online = true;

    // A way point without coordinates.
    const auto nowhere = MRTrackPoint::trackPointWithGeoPosition<MRWayPoint>(HVZeroGeoPoint);
    ASSERT_FALSE(nowhere->hasCoordinates());
    // The network refuses such a point; a list may still hold one.
    document->wayPointsController()->addObject(nowhere);
    document->wayPointsController()->setSelectedObjects({nowhere});
    // Makes sure the point without coordinates really is the document's selection; otherwise the
    // next call would only repeat the case without a way point.
    ASSERT_EQ(document->selection().selectedWayPoint(), nowhere);
    document->exchange().showWayPointInInternet(item.get());
    EXPECT_TRUE(recorder.opened.isEmpty());

    // No way point at all.
    model->setSelectionToNone();
    document->exchange().showWayPointInInternet(item.get());
    EXPECT_TRUE(recorder.opened.isEmpty());
}

TEST_F(MyDocumentWebLinksTest, OptionShowsThePortalsRoutesNearTheMapCentre)
{
    // The expected address contains country=DE. With the zone fixed, the result doesn't depend on
    // where the machine running the test is set up.
    const SystemTimeZoneScope zone("Europe/Berlin");
    const UserDefaultScope portal(QStringLiteral("MRGPSiesWebSiteURL"), QStringLiteral("https://portal.test/"));
    document->modifiers = platform::ModifierFlagOption;
    // The portal counts its levels the other way round: level = 18 - zoomLevel. So 3 gives 15, 10
    // gives 8 and 0 gives 18.
    const struct
    {
        long zoomLevel;
        const char *level;
    } cases[] = {{3, "15"}, {10, "8"}, {0, "18"}};
    for (const auto &c : cases) {
        recorder.opened.clear();
        view->setZoomLevel(c.zoomLevel);
        // Stops the test if the view doesn't take the level as given, since the expected level is
        // worked out for exactly that value.
        ASSERT_EQ(view->zoomLevel(), c.zoomLevel);
        document->exchange().showNearbyTracks(nullptr);
        // Read back from the view after the zoom, so the test compares with the centre the map has
        // now. Latitude comes first, with six decimals each: a centre of 47.302, 8.5 at zoom level
        // 3 ends in "#15_47.302000_8.500000".
        const GeoPoint centre = view->centerGeoPoint();
        const QString expected = QStringLiteral("https://portal.test/home.do?country=DE#%1_").arg(QLatin1String(c.level))
                                 + QString::asprintf("%f_%f", centre.lat, centre.lon);
        ASSERT_EQ(recorder.opened.size(), 1) << c.zoomLevel;
        EXPECT_EQ(recorder.opened.first().toString(), expected) << c.zoomLevel;
    }
    // The factory keeps only a weak reference to the pane it makes; an empty one shows that no
    // exchange pane is alive beside the opened page.
    EXPECT_EQ(factory->exchange.lock(), nullptr);
}

TEST_F(MyDocumentWebLinksTest, WithoutOptionTheCourseExchangePaneOpens)
{
    // Option with Command is a different shortcut, not the portal's.
    document->modifiers = platform::ModifierFlagOption | platform::ModifierFlagCommand;
    document->exchange().showNearbyTracks(nullptr);
    EXPECT_TRUE(recorder.opened.isEmpty());
    // The reference is weak, so a pane found here is being kept alive by another owner, and the
    // next check finds that same pane in the panel host.
    ASSERT_NE(factory->exchange.lock(), nullptr);
    EXPECT_EQ(document->panelHost().routeExchangeSwitchPanelController(), factory->exchange.lock());
}

TEST_F(MyDocumentWebLinksTest, TheSearchFieldSelectsTheFirstWayPointByName)
{
    const auto summit = MRWayPoint::wayPointWithGeoPoint(modeltest::geoPoint(8.51, 47.31));
    summit->setName(QStringLiteral("Summit"));
    const auto swamp = MRWayPoint::wayPointWithGeoPoint(modeltest::geoPoint(8.52, 47.31));
    swamp->setName(QStringLiteral("Sumpf"));
    // "Sum" begins both names and must give the one added first; "Sump" begins only the second.
    // The order in this list therefore matters.
    model->addWayPoints({summit, swamp});
    // Clears the selection made by the set-up, so a way point found selected below comes from the
    // search.
    model->setSelectionToNone();
    QLineEdit field;
    document->windowSetup().setWayPointSearchFieldView(&field);
    field.setText(QStringLiteral("Sum"));
    document->exchange().searchWayPointUsingToolbarSearchField(&field);
    EXPECT_EQ(document->selection().selectedWayPoint(), summit);
    field.setText(QStringLiteral("Sump"));
    document->exchange().searchWayPointUsingToolbarSearchField(&field);
    EXPECT_EQ(document->selection().selectedWayPoint(), swamp);
    // The field is a local object, while the document lives until TearDown; its pointer has to be
    // taken back before the field goes.
    document->windowSetup().setWayPointSearchFieldView(nullptr);
}

} // namespace MyDocumentWebLinksTestsFile
