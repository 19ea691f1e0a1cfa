/*
 * Turns requests from the slider, the zoom bar and the window's commands into zoom levels of the
 * document's map view. The slider counts the opposite way to the map, so the minimum and maximum
 * commands go through setSliderZoomLevel, while the others set a level or fit an area directly.
 * The level itself lives in the map view; the slider catches up when updateSliderZoomLevel is
 * called. A location request can outlast the command that started it, so its callbacks hold
 * guarded pointers, and the button's untinted image sits in state shared by the whole process.
 */
#include "MRDocumentMap.h"

#include "MRDocumentSelection.h"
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

namespace MRDocumentMapZoom {

// Kept for the life of the process: a request that starts while another still runs would
// otherwise take the tinted image for the button's own.
QIcon &locationButtonImage()
{
    static QIcon image;
    return image;
}

// A separate flag is needed because a null QIcon, taken from a button without an image, would look
// the same as one not yet taken.
bool &locationButtonImageTaken()
{
    static bool taken = false;
    return taken;
}

} // namespace MRDocumentMapZoom

// ---- Zoom bar ----

HVButtonArray *MRDocumentMap::buttonArray() const
{
    return _buttonArray;
}

void MRDocumentMap::setButtonArray(HVButtonArray *buttonArray)
{
    _buttonArray = buttonArray;
}

// ---- Slider ----

double MRDocumentMap::sliderZoomLevel() const
{
    // Map level 3 gives 15 and level 10 gives 8; without a map view the result is 18.
    return SliderZoomBase - (_document.mapView() ? double(_document.mapView()->zoomLevel()) : 0.0);
}

void MRDocumentMap::setSliderZoomLevel(double value)
{
    // NaN and infinity are turned away because converting them to long is undefined behaviour.
    if (!_document.mapView() || !std::isfinite(value))
        return;
    // The difference is truncated, not the slider value: 15.4 leaves 2.6 and so level 2, while 15
    // gives exactly 3.
    _document.mapView()->setZoomLevel(long(std::trunc(SliderZoomBase - value)));
}

void MRDocumentMap::updateSliderZoomLevel()
{
    if (!_document.windowSetup().mapViewScaleSliderView()) {
        hvdebug::fail(HV_CHECK_SITE(true),
                      "ibMapViewScaleSliderView && [ibMapViewScaleSliderView isKindOfClass:[NSSlider class]]");
        return;
    }
    // QSlider holds whole numbers and clamps to its own range, so a map level outside that range
    // shows as the nearest end of the slider.
    _document.windowSetup().mapViewScaleSliderView()->setValue(int(std::lround(sliderZoomLevel())));
}

// ---- Commands ----

void MRDocumentMap::takeMapZoomActionFrom(int tag)
{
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

void MRDocumentMap::zoomToMinimum(QObject *)
{
    // The slider's low end is the map's high one: a minimum of 0 would set level 18. Without a
    // slider there is no range to read, and the map keeps its level.
    if (_document.windowSetup().mapViewScaleSliderView())
        setSliderZoomLevel(_document.windowSetup().mapViewScaleSliderView()->minimum());
}

void MRDocumentMap::zoomToMaximum(QObject *)
{
    if (_document.windowSetup().mapViewScaleSliderView())
        setSliderZoomLevel(_document.windowSetup().mapViewScaleSliderView()->maximum());
}

void MRDocumentMap::zoomIn(QObject *)
{
    // One level down is one step closer: going from 3 to 2 moves sliderZoomLevel from 15 to 16.
    if (_document.mapView())
        _document.mapView()->setZoomLevel(_document.mapView()->zoomLevel() - 1);
}

void MRDocumentMap::zoomOut(QObject *)
{
    if (_document.mapView())
        _document.mapView()->setZoomLevel(_document.mapView()->zoomLevel() + 1);
}

void MRDocumentMap::zoomToHikingDetail(QObject *)
{
    if (_document.mapView())
        _document.mapView()->setZoomLevel(HikingDetailZoomLevel);
}

void MRDocumentMap::zoomToNaturalSize(QObject *)
{
    if (_document.mapView())
        _document.mapView()->setZoomLevel(NaturalSizeZoomLevel);
}

void MRDocumentMap::zoomToOverviewSize(QObject *)
{
    if (_document.mapView())
        _document.mapView()->setZoomLevel(OverviewZoomLevel);
}

void MRDocumentMap::zoomToFit(QObject *sender)
{
    if (!_document.mapView())
        return;
    if (_document.modelController() && _document.modelController()->selectedSection()) {
        _document.mapView()->zoomToGeoRect(_document.modelController()->geoBoundsForSections(_document.modelController()->selectedSections()), true);
        return;
    }
    // A workout counts here too, since a route is made from it; a section as container yields no
    // route and ends at the natural size.
    if (const auto route = activeRouteFromTrackContainer()) {
        _document.mapView()->zoomToFitRoute(route, true);
        return;
    }
    zoomToNaturalSize(sender);
}

void MRDocumentMap::rotate(QObject *)
{
}

// ---- Current location ----

QIcon MRDocumentMap::locationButtonImage()
{
    return MRDocumentMapZoom::locationButtonImage();
}

void MRDocumentMap::zoomToCurrentLocation(QObject *)
{
    const auto userLocation = HVUserLocation::sharedUserLocation();
    // The button may be destroyed before the request ends; QPointer then turns null and the last
    // callback skips it.
    const QPointer<platform::Button> button =
        _buttonArray ? _buttonArray->buttonWithTag(CurrentLocationButtonTag) : nullptr;
    if (button) {
        const QColor tint = UXLabelColor::labelColorNormalWithIndex(LocationTintLabelColorIndex);
        if (!MRDocumentMapZoom::locationButtonImageTaken()) {
            MRDocumentMapZoom::locationButtonImage() =
                UXKitButtonAdditions::imageForState(button, UXKitButtonAdditions::ControlStateNormal);
            MRDocumentMapZoom::locationButtonImageTaken() = true;
        }
        // Tinting starts from the kept image, not from what the button shows now, so a repeated
        // request does not tint an already tinted icon.
        UXKitButtonAdditions::setImageForState(button, UXKit::imageWithSize(locationButtonImage(), QSizeF(0, 0), tint),
                                               UXKitButtonAdditions::ControlStateNormal);
    }
    const QPointer<MapView> mapView = _document.mapView();
    const std::weak_ptr<MyDocument> weakSelf = std::static_pointer_cast<MyDocument>(_document.shared_from_this());
    // Shared by both callbacks and alive as long as either is. It lets the last one tell a request
    // that never found a place from one that reported a location earlier but ends without one;
    // only the former shows the message.
    const auto moved = std::make_shared<bool>(false);
    userLocation->bestUserLocationWithAccuracy(
        LocationAccuracy, LocationTimeout,
        [mapView, moved](const platform::Location &location, bool *) {
            *moved = true;
            if (mapView)
                mapView->setCenterCoordinate(location.coordinate(), true);
        },
        [button, weakSelf, moved](const std::optional<platform::Location> &location) {
            if (button)
                UXKitButtonAdditions::setImageForState(button, MRDocumentMapZoom::locationButtonImage(),
                                                       UXKitButtonAdditions::ControlStateNormal);
            // Nothing to go to: the user asked and is told why the map stayed where it is.
            if (!location && !*moved)
                if (const auto self = weakSelf.lock())
                    self->messages().showAssistanceMessage(MyDocument::CurrentLocationUnknownMessageKey);
        });
}
