/*
 * Passes the requests of the map view and the map export on to the document. Each method makes one
 * call on the document, or on the part of it that is responsible, and hands back that call's
 * result unchanged. The class keeps no state besides the reference to the document, and it asks
 * the document for the part again on each call, so nothing is cached that could go stale.
 */
#include "MRDocumentMapViewDelegate.h"

#include "MRDocumentExchange.h"
#include "MRDocumentMap.h"
#include "MRDocumentMessages.h"
#include "MRDocumentSelection.h"
#include "MRRouteDocumentModel.h"
#include "MyDocument.h"

// Keeps a reference, not an owning pointer: the document must outlive this object, since each
// method reaches through it.
MRDocumentMapViewDelegate::MRDocumentMapViewDelegate(MyDocument &document) : _document(document) {}

// This is more than a display call: the messages also mark the document as changed when they show
// a laid-out route.
void MRDocumentMapViewDelegate::showStatusMessageForRoute(const std::shared_ptr<MRRoute> &route)
{
    _document.messages().showStatusMessageForRoute(route);
}

void MRDocumentMapViewDelegate::showWarningStatusMessage(const QString &messageKey)
{
    _document.messages().showWarningStatusMessage(messageKey);
}

// Takes effect when the key equals that of the last warning or assistance status message; with
// another key the status line stays as it is.
void MRDocumentMapViewDelegate::removeWarningStatusMessage(const QString &messageKey)
{
    _document.messages().removeWarningStatusMessage(messageKey);
}

void MRDocumentMapViewDelegate::showAssistanceStatusMessage(const QString &messageKey)
{
    _document.messages().showAssistanceStatusMessage(messageKey);
}

// With alwaysShow false the message appears the first time its key is asked for and is skipped
// afterwards.
void MRDocumentMapViewDelegate::showAssistanceMessage(const QString &messageKey, bool alwaysShow)
{
    _document.messages().showAssistanceMessage(messageKey, alwaysShow);
}

// Besides showing the alert, this empties the undo history of the document and of its model.
void MRDocumentMapViewDelegate::showAlertWithException(std::exception_ptr exception)
{
    _document.messages().showAlertWithException(exception);
}

bool MRDocumentMapViewDelegate::importFromPasteboard(const QMimeData *pasteboard, platform::Error *error)
{
    return _document.model().importFromPasteboard(pasteboard, error);
}

bool MRDocumentMapViewDelegate::importFiles(const QList<QString> &paths)
{
    return _document.model().importFiles(paths);
}

bool MRDocumentMapViewDelegate::exportObjects(const QList<std::shared_ptr<platform::Object>> &objects, QClipboard *pasteboard)
{
    return _document.exchange().exportObjects(objects, pasteboard);
}

bool MRDocumentMapViewDelegate::exportObject(const std::shared_ptr<platform::Object> &object, QClipboard *pasteboard)
{
    return _document.exchange().exportObject(object, pasteboard);
}

void MRDocumentMapViewDelegate::handleDeleteSelection(MapView *mapView)
{
    _document.model().handleDeleteSelection(mapView);
}

void MRDocumentMapViewDelegate::mapViewDraggedWayPoint(MapView *mapView, const std::shared_ptr<MRWayPoint> &wayPoint,
                                                       const std::shared_ptr<MRWayPoint> &toWayPoint, bool didEnd)
{
    _document.selection().mapViewDraggedWayPoint(mapView, wayPoint, toWayPoint, didEnd);
}

std::shared_ptr<MRSection> MRDocumentMapViewDelegate::followingRouteSectionForWayPoint(const std::shared_ptr<MRWayPoint> &wayPoint)
{
    return _document.map().followingRouteSectionForWayPoint(wayPoint);
}

bool MRDocumentMapViewDelegate::mapViewSplitSectionsAtLocation(MapView *mapView, const GeoPoint &location)
{
    return _document.map().mapViewSplitSectionsAtLocation(mapView, location);
}

std::shared_ptr<MRRoute> MRDocumentMapViewDelegate::activeRouteFromTrackContainer()
{
    return _document.map().activeRouteFromTrackContainer();
}

std::shared_ptr<MRModelController> MRDocumentMapViewDelegate::modelController()
{
    return _document.modelController();
}

MapView *MRDocumentMapViewDelegate::mainMapView()
{
    return _document.mapView();
}

void MRDocumentMapViewDelegate::showAlertWithErrorMessage(const QString &message)
{
    _document.messages().showAlertWithErrorMessage(message);
}
