/*
 * Turns zoom commands into zoom levels on the map view and mirrors the level on a slider that runs
 * the opposite way. Commands arrive directly or as a tag dispatched to the same methods, and those
 * that set a level do nothing while there is no map view. Zoom to fit prefers the selected
 * sections, then the active route, then a fixed level. The current-location command tints its
 * button, asks for a position asynchronously and puts the saved image back when the request
 * reports its end.
 */
#include "MyDocument.h"

#include "Button+UXKitAdditions.h"
#include "Color+UXLabelColor.h"
#include "GeoViewPackage/MapView.h"
#include "HVButtonArray.h"
#include "HVDebug.h"
#include "HVUserLocation.h"
#include "Image+UXKit.h"
#include "MRModelController.h"
#include "MRRoute.h"

#include "Platform/AppKit/Button.h"
#include "Platform/Location/Location.h"

#include <QIcon>
#include <QPointer>
#include <QSlider>

#include <cmath>

// The zoom commands of the document window and its current-location button.

namespace MyDocumentZoom {

// Kept for the life of the process: a request that starts while another still runs would
// otherwise take the tinted image for the button's own.
QIcon &locationButtonImage()
{
    static QIcon image;
    return image;
}

// A flag of its own, because an empty icon could not tell "not saved yet" from "the button had no
// image".
bool &locationButtonImageTaken()
{
    static bool taken = false;
    return taken;
}

} // namespace MyDocumentZoom

// ---- Slider ----

double MyDocument::sliderZoomLevel() const
{
    // Counted down from SliderZoomBase because a lower map level is closer in, so the slider's
    // value grows while the map's level falls.
    return SliderZoomBase - (_ibMapView ? double(_ibMapView->zoomLevel()) : 0.0);
}

// The inverse of sliderZoomLevel(). The fraction is cut toward zero, so a difference of 3.7 sets
// level 3. NaN and infinities are turned away first, since converting them to long is undefined.
void MyDocument::setSliderZoomLevel(double value)
{
    if (!_ibMapView || !std::isfinite(value))
        return;
    _ibMapView->setZoomLevel(long(std::trunc(SliderZoomBase - value)));
}

void MyDocument::updateSliderZoomLevel()
{
    if (!windowSetup().mapViewScaleSliderView()) {
        hvdebug::fail(HV_CHECK_SITE(true),
                      "ibMapViewScaleSliderView && [ibMapViewScaleSliderView isKindOfClass:[NSSlider class]]");
        return;
    }
    // QSlider holds whole numbers and clamps them to its range, so a level beyond either end shows
    // as that end.
    windowSetup().mapViewScaleSliderView()->setValue(int(std::lround(sliderZoomLevel())));
}

// ---- Commands ----

void MyDocument::takeMapZoomActionFrom(int tag)
{
    // The case numbers are the tags callers pass, so renumbering one changes what its control
    // does. Other tags are ignored.
    switch (tag) {
    case 0:
        zoomIn(nullptr);
        break;
    case 1:
        zoomOut(nullptr);
        break;
    case 2:
        zoomToFit(nullptr);
        break;
    case 3:
        zoomToHikingDetail(nullptr);
        break;
    case 4:
        zoomToNaturalSize(nullptr);
        break;
    case 5:
        zoomToOverviewSize(nullptr);
        break;
    case CurrentLocationButtonTag:
        zoomToCurrentLocation(nullptr);
        break;
    default:
        break;
    }
}

// The slider's minimum is the farthest out: it gives the highest map level the slider can reach.
void MyDocument::zoomToMinimum(QObject *)
{
    if (windowSetup().mapViewScaleSliderView())
        setSliderZoomLevel(windowSetup().mapViewScaleSliderView()->minimum());
}

void MyDocument::zoomToMaximum(QObject *)
{
    if (windowSetup().mapViewScaleSliderView())
        setSliderZoomLevel(windowSetup().mapViewScaleSliderView()->maximum());
}

void MyDocument::zoomIn(QObject *)
{
    if (_ibMapView)
        _ibMapView->setZoomLevel(_ibMapView->zoomLevel() - 1);
}

void MyDocument::zoomOut(QObject *)
{
    if (_ibMapView)
        _ibMapView->setZoomLevel(_ibMapView->zoomLevel() + 1);
}

void MyDocument::zoomToHikingDetail(QObject *)
{
    if (_ibMapView)
        _ibMapView->setZoomLevel(HikingDetailZoomLevel);
}

void MyDocument::zoomToNaturalSize(QObject *)
{
    if (_ibMapView)
        _ibMapView->setZoomLevel(NaturalSizeZoomLevel);
}

void MyDocument::zoomToOverviewSize(QObject *)
{
    if (_ibMapView)
        _ibMapView->setZoomLevel(OverviewZoomLevel);
}

void MyDocument::zoomToFit(QObject *sender)
{
    if (!_ibMapView)
        return;
    // Selected sections win over the route, so a user can fit a part of the active route.
    if (_ibModelController && _ibModelController->selectedSection()) {
        _ibMapView->zoomToGeoRect(_ibModelController->geoBoundsForSections(_ibModelController->selectedSections()), true);
        return;
    }
    if (const auto route = activeRouteFromTrackContainer()) {
        _ibMapView->zoomToFitRoute(route, true);
        return;
    }
    zoomToNaturalSize(sender);
}

void MyDocument::rotate(QObject *)
{
}

// ---- Current location ----

QIcon MyDocument::locationButtonImage()
{
    return MyDocumentZoom::locationButtonImage();
}

void MyDocument::zoomToCurrentLocation(QObject *)
{
    const auto userLocation = HVUserLocation::sharedUserLocation();
    // The request can outlast the button and the map view, so both are held by pointers that turn
    // null on deletion.
    const QPointer<platform::Button> button =
        _buttonArray ? _buttonArray->buttonWithTag(CurrentLocationButtonTag) : nullptr;
    if (button) {
        const QColor tint = UXLabelColor::labelColorNormalWithIndex(LocationTintLabelColorIndex);
        if (!MyDocumentZoom::locationButtonImageTaken()) {
            MyDocumentZoom::locationButtonImage() =
                UXKitButtonAdditions::imageForState(button, UXKitButtonAdditions::ControlStateNormal);
            MyDocumentZoom::locationButtonImageTaken() = true;
        }
        // Tinted from the saved image, not from the one showing, so repeated requests do not tint
        // a tinted image.
        UXKitButtonAdditions::setImageForState(button, UXKit::imageWithSize(locationButtonImage(), QSizeF(0, 0), tint),
                                               UXKitButtonAdditions::ControlStateNormal);
    }
    const QPointer<MapView> mapView = _ibMapView.data();
    const std::weak_ptr<MyDocument> weakSelf = std::static_pointer_cast<MyDocument>(shared_from_this());
    // Shared between the two callbacks: it lets the closing one see whether any position arrived
    // earlier.
    const auto moved = std::make_shared<bool>(false);
    userLocation->bestUserLocationWithAccuracy(
        LocationAccuracy, LocationTimeout,
        [mapView, moved](const platform::Location &location, bool *) {
            *moved = true;
            if (mapView)
                mapView->setCenterCoordinate(location.coordinate(), true);
        },
        [button, weakSelf, moved](const std::optional<platform::Location> &location) {
            // Runs with or without a position, so the tint also goes away after a failed request.
            if (button)
                UXKitButtonAdditions::setImageForState(button, MyDocumentZoom::locationButtonImage(),
                                                       UXKitButtonAdditions::ControlStateNormal);
            // Nothing to go to: the user asked and is told why the map stayed where it is.
            if (!location && !*moved)
                if (const auto self = weakSelf.lock())
                    self->showAssistanceMessage(CurrentLocationUnknownMessageKey);
        });
}
