/*
 * Finds way points by name from the toolbar and opens web pages for the selected way point or for
 * the area around the map's centre. The way point addresses are built from a site kept in the user
 * defaults, read through webSite, plus a query with the coordinates. The sender's tag decides
 * which site showWayPointInInternet opens, and the modifier keys decide whether showNearbyTracks
 * opens the browser or the document's own pane.
 */
#include "MyDocument.h"

#include "Application+UXKit.h"
#include "ImportExport/RouteCourseUploadController.h"
#include "GeoSourceTimeZones.h"
#include "GeoViewPackage/MapView.h"
#include "HVTraceLog.h"
#include "MRWayPoint.h"
#include "MRWebSiteShowing.h"
#include "MenuItem+HVKitAdditions.h"

#include "Platform/AppKit/Button.h"
#include "Platform/AppKit/ModifierKeys.h"
#include "Platform/AppKit/Toolbar.h"
#include "Platform/AppKit/ToolbarItem.h"
#include "Platform/Foundation/UserDefaults.h"

#include <QAction>
#include <QGuiApplication>
#include <QLineEdit>
#include <QUrl>

// The way-point search of the toolbar, and the web pages of a way point and of the routes near
// the map.

namespace MyDocumentWebLinks {

const QString DefaultOpenStreetMapWebSite = QStringLiteral("https://www.openstreetmap.org");
const QString DefaultGoogleMapsWebSite = QStringLiteral("https://www.google.com");
// The portal counts its levels the other way: its level is this minus the map's.
constexpr long PortalZoomBase = 18;

QString webSite(const QString &key)
{
    // Registered before the read, so a user who has set no site gets the default one instead of an
    // empty string.
    MyDocument::registerWebLinkDefaults();
    QString site = platform::UserDefaults::standard().stringForKey(key);
    // The paths below begin with "/".
    while (site.endsWith(QLatin1Char('/')))
        site.chop(1);
    return site;
}

// The tag of a menu item or button; a sender without one counts as tag 0, as an untagged menu
// item does.
int tagOfSender(QObject *sender)
{
    if (const auto *button = qobject_cast<platform::Button *>(sender))
        return button->tag();
    if (const auto *item = qobject_cast<QAction *>(sender))
        return HVKitAdditions::tag(item);
    return sender ? sender->property("tag").toInt() : 0;
}

} // namespace MyDocumentWebLinks

using namespace MyDocumentWebLinks;

// webSite calls this before each read, so it must remain harmless to repeat. Registered values
// only fill in for missing settings and do not replace what the user has set.
void MyDocument::registerWebLinkDefaults()
{
    platform::UserDefaults::standard().registerDefaults({
        {OpenStreetMapWebSiteDefault, DefaultOpenStreetMapWebSite},
        {GoogleMapsWebSiteDefault, DefaultGoogleMapsWebSite},
    });
}

void MyDocument::searchWayPointUsingToolbarSearchField(QObject *)
{
    // The field in the toolbar item comes first; the window setup's field is used when there is no
    // such item or its view is not a line edit.
    const auto *field = _toolbarSearchItem ? qobject_cast<QLineEdit *>(_toolbarSearchItem->view()) : nullptr;
    if (!field)
        field = windowSetup().wayPointSearchFieldView();
    if (field)
        selectWayPointWithNameBeginningWith(field->text());
}

QString MyDocument::wayPointURLForOpenStreetMap(const std::shared_ptr<MRWayPoint> &wayPoint) const
{
    if (!wayPoint)
        return {};
    // %f writes six decimals, so latitude 47.5 and longitude 8.25 become
    // "lat=47.500000&lon=8.250000". A null way point has already returned an empty string.
    return webSite(OpenStreetMapWebSiteDefault) + QStringLiteral("/?")
           + QString::asprintf("lat=%f&lon=%f&zoom=%f", wayPoint->latitude(), wayPoint->longitude(),
                               OpenStreetMapWayPointZoom);
}

QString MyDocument::wayPointURLForGoogleMaps(const std::shared_ptr<MRWayPoint> &wayPoint) const
{
    if (!wayPoint)
        return {};
    return webSite(GoogleMapsWebSiteDefault) + QStringLiteral("/maps?")
           + QString::asprintf("q=%f,%f&t=k", wayPoint->latitude(), wayPoint->longitude());
}

void MyDocument::showWayPointInInternet(QObject *sender)
{
    const auto web = std::dynamic_pointer_cast<MRWebSiteShowing>(appController());
    // Without a delegate that knows, the browser tells the user when the network is down.
    if (web && !web->isInternetAvailable(true))
        return;
    const auto wayPoint = selectedWayPoint();
    if (!wayPoint)
        return;
    // Traced before the coordinate test, so a way point that is turned away for lacking
    // coordinates still shows up in the log with a 0.
    HVTrace(QStringLiteral("%1 %2").arg(wayPoint->description()).arg(int(wayPoint->hasCoordinates())));
    if (!wayPoint->hasCoordinates())
        return;
    QString address;
    switch (tagOfSender(sender)) {
    case GoogleMapsLinkTag:
        address = wayPointURLForGoogleMaps(wayPoint);
        break;
    case OpenStreetMapLinkTag:
        address = wayPointURLForOpenStreetMap(wayPoint);
        break;
    // A sender with any other tag opens nothing; a new site needs its own tag and case here.
    default:
        return;
    }
    HVTrace(address);
    UXKitApplication::openURL(QUrl(address));
}

void MyDocument::showNearbyTracks(QObject *sender)
{
    const quint64 flags = currentModifierFlags();
    // Option counts only without Control and Command. Shift is not tested, so Option with Shift
    // still opens the browser.
    const bool optionDown = (flags & platform::ModifierFlagOption)
                            && !(flags & (platform::ModifierFlagControl | platform::ModifierFlagCommand));
    if (optionDown) {
        if (!_ibMapView)
            return;
        const GeoPoint centre = _ibMapView->centerGeoPoint();
        const QString country = GeoSourceTimeZones().countryCodeForDefaultTimeZone();
        // The fragment holds level, latitude and longitude joined by underscores. At map level 12
        // with the centre at 47.5 and 8.25 it reads "#6_47.500000_8.250000", since 18 - 12 = 6.
        const QString query = QStringLiteral("country=%1").arg(country)
                              + QString::asprintf("#%ld_%f_%f", PortalZoomBase - _ibMapView->zoomLevel(),
                                                  centre.lat, centre.lon);
        const QString portal =
            RouteCourseUploadController::webSiteURLStringForCommunity(RouteCourseUploadController::CommunityGPSies);
        QString address = portal;
        // Trailing slashes are cut because the path added next brings its own.
        while (address.endsWith(QLatin1Char('/')))
            address.chop(1);
        address += QStringLiteral("/home.do?") + query;
        HVTrace(address);
        UXKitApplication::openURL(QUrl(address));
        return;
    }
    // Without Option the pane is shown first, then its toolbar item is marked as selected if the
    // document has a toolbar.
    showCourseImportExportPane(sender);
    if (_toolbar)
        _toolbar->setSelectedItemIdentifier(RoutesNearbyToolbarItemIdentifier);
}

quint64 MyDocument::currentModifierFlags() const
{
    // Reads the keyboard state Qt holds at the time of the call and converts it to the platform
    // flags that showNearbyTracks tests.
    return platform::modifierFlagsFromQt(QGuiApplication::keyboardModifiers());
}
