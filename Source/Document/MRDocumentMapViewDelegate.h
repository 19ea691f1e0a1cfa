#pragma once

#include "GeoViewPackage/MapViewModelMutationDelegate.h"
#include "GeoViewPackage/MapViewUserDelegate.h"
#include "SidePanels/MapExportController.h"

class MyDocument;

// What the document's map view and its map export ask of the document, answered by the part of
// the document that does it: the messages, the network, the exchange, the selection and the map
// display. The document owns it; the map view and the export hold it for as long as the
// document lives.
class MRDocumentMapViewDelegate : public MapViewUserDelegate,
                                  public MapViewModelMutationDelegate,
                                  public MapExportDocument
{
public:
    explicit MRDocumentMapViewDelegate(MyDocument &document);

    // The map view's messages.
    void showStatusMessageForRoute(const std::shared_ptr<MRRoute> &route) override;
    void showWarningStatusMessage(const QString &messageKey) override;
    void removeWarningStatusMessage(const QString &messageKey) override;
    void showAssistanceStatusMessage(const QString &messageKey) override;
    void showAssistanceMessage(const QString &messageKey, bool alwaysShow) override;
    void showAlertWithException(std::exception_ptr exception) override;
    // Drops and pastes, copies, and the Delete key.
    bool importFromPasteboard(const QMimeData *pasteboard, platform::Error *error) override;
    bool importFiles(const QList<QString> &paths) override;
    bool exportObjects(const QList<std::shared_ptr<platform::Object>> &objects, QClipboard *pasteboard) override;
    bool exportObject(const std::shared_ptr<platform::Object> &object, QClipboard *pasteboard) override;
    void handleDeleteSelection(MapView *mapView) override;
    // Edits made on the map.
    void mapViewDraggedWayPoint(MapView *mapView, const std::shared_ptr<MRWayPoint> &wayPoint,
                                const std::shared_ptr<MRWayPoint> &toWayPoint, bool didEnd) override;
    std::shared_ptr<MRSection> followingRouteSectionForWayPoint(const std::shared_ptr<MRWayPoint> &wayPoint) override;
    bool mapViewSplitSectionsAtLocation(MapView *mapView, const GeoPoint &location) override;
    // The map export's questions.
    std::shared_ptr<MRRoute> activeRouteFromTrackContainer() override;
    std::shared_ptr<MRModelController> modelController() override;
    MapView *mainMapView() override;
    void showAlertWithErrorMessage(const QString &message) override;

private:
    MyDocument &_document;
};
