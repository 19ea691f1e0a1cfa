#pragma once

#include "Platform/Foundation/KeyValueChange.h"

#include <QList>
#include <QString>

#include <memory>

class DiaryWindowController;
class MapView;
class MyDocument;
class MRRoute;
class MRRouteCheckPoint;
class MRSection;
class MRTrackPoint;
class MRWayPoint;
class QObject;

namespace platform {
struct Notification;
}

// What is selected in the route document's network, the window's route commands, the map
// view's notifications, and the commands that edit the points of the shown track.
//
// The document owns it (MyDocument::selection()) and keeps the network's controllers and the
// map view; this object reaches them through the document. Main thread only.
class MRDocumentSelection
{
public:
    explicit MRDocumentSelection(MyDocument &document);
    ~MRDocumentSelection();

    MRDocumentSelection(const MRDocumentSelection &) = delete;
    MRDocumentSelection &operator=(const MRDocumentSelection &) = delete;

    // ---- Selection and route commands (MRDocumentSelection.cpp) ----

    // The last selected way point or section of its array controller.
    std::shared_ptr<MRWayPoint> selectedWayPoint() const;
    std::shared_ptr<MRSection> selectedSection() const;
    // The map selects the first way point whose name begins with the prefix and shows it.
    void selectWayPointWithNameBeginningWith(const QString &prefix);
    // The first section whose comment begins with the prefix becomes the selected section.
    std::shared_ptr<MRSection> selectSectionWithCommentBeginningWith(const QString &prefix);
    // A way point is selected on the map; a track point is marked on the section it lies on.
    void selectTrackPoint(const std::shared_ptr<MRTrackPoint> &trackPoint);
    // A section is selected, and its multi-use flag is not holding up a route that uses it.
    bool canChangeMultiuseOfSelectedSection() const;
    // The routes controller's selection becomes the route alone (nullptr: none).
    void setSelectedRoute(const std::shared_ptr<MRRoute> &route);
    // The document's preview route, else the routes browser's selected route.
    std::shared_ptr<MRRoute> activeSelectedRoute() const;
    // The routes browser's selected check point.
    std::shared_ptr<MRRouteCheckPoint> selectedRouteCheckPoint() const;
    bool inInteractiveAdjustRouteMode() const { return _inInteractiveAdjustRouteMode; }
    void setInInteractiveAdjustRouteMode(bool adjust) { _inInteractiveAdjustRouteMode = adjust; }
    // The map lays out a route and an adjustment is marked.
    bool isInInteractiveAdjustRouteMode() const;
    // The route layout panel or the route editor pane is open.
    bool isInInteractiveLookupRouteMode() const;
    bool layoutRouteDebugMode() const { return _layoutRouteDebugMode; }
    // Whether check points are described in the compact form.
    bool showCompactRouteDescription() const { return _showCompactRouteDescription; }
    void setShowCompactRouteDescription(bool compact) { _showCompactRouteDescription = compact; }
    // The status line describes the active route, and its points are read again.
    void updateForSelectedRoute();
    // The route layout panel changes the active route.
    void editRoute(QObject *sender);
    void duplicateAndEditRoute(QObject *sender);
    // Switches the route layout's debug mode; a checkable sender shows the new state.
    void lookupRouteDebugMode(QObject *sender);
    // Enters a run of the active route into the diary and shows the entry.
    void addRunLogEntry(QObject *sender);
    // The map view's notifications and its drag report.
    void wayPointDoubleClicked(const platform::Notification &notification);
    void sectionDoubleClicked(const platform::Notification &notification);
    void routesChanged(const platform::Notification &notification);
    void routeAdded(const platform::Notification &notification);
    void mapViewDraggedWayPoint(MapView *mapView, const std::shared_ptr<MRWayPoint> &wayPoint,
                                const std::shared_ptr<MRWayPoint> &toWayPoint, bool didEnd);
    // The shared diary window, and whether it shows.
    std::shared_ptr<DiaryWindowController> runLogController() const;
    bool runLogIsVisible() const;

    // ---- Track editing commands (MRDocumentSelection+TrackEditing.cpp) ----
    //
    // Edits of the points the track editor and the map show (the active track controller's
    // content): a route of the network changes through the model-mutation controller with undo,
    // a workout of an import panel is replaced by an edited copy through the panel's undo.

    // The tolerance (metres) of compressing the tracks of sections.
    static constexpr double TrackCompressionAccuracy = 10.0;
    static inline const QString CanNotModifySelectionMessageKey = QStringLiteral("canNotModifySelection");
    // The question before the altitudes of every way point of the network go.
    static inline const QString RemoveElevationOfNetworkMessageKey = QStringLiteral("removeElevationOfNetwork");

    // Thins the tracks of the selected sections and of the shown route's sections.
    void compressSelection(QObject *sender);
    // A track selection exists and a workout import panel or a selected route shows it.
    bool canRemoveFromActiveTrackController() const;
    // A way point at each end of the selection, the network split there; a workout is split by
    // its panel.
    void splitAtSelectionFromActiveTrackController(QObject *sender);
    // The selection and everything between it and the nearer end of the track go.
    void trimSelectionFromActiveTrackController(QObject *sender);
    void removeSelectedTrackPointsFromActiveTrackController(QObject *sender);
    // Trims when the selection touches one end of the track, otherwise removes the points; then
    // selects one point next to where the selection was.
    void removeSelectionFromActiveTrackController(QObject *sender);
    // Sets the track selection, registering the way back with the document's undo manager.
    void undoableSetActiveTrackPointsControllerSelection(const platform::IndexList &selection,
                                                         const platform::IndexList &oldSelection);
    // The points whose altitude an elevation removal sets to 0: the track selection, else the
    // selected way point and section, else the shown route, else every way point of the network.
    QList<std::shared_ptr<MRTrackPoint>> affectedElevationTrackPoints();
    // Sets the altitude of the affected points to 0 as one undo step; asks first when that is
    // every way point of the network.
    void removeElevationForSelection(QObject *sender);
    void updateSelectedRouteForElevationChange(QObject *sender);
    // Sets the altitudes of the points (one value each) as one undo step.
    void undoableSetAltitudesOfTrackPoints(const QList<std::shared_ptr<MRTrackPoint>> &points,
                                           const QList<double> &altitudes);

private:
    MyDocument &_document;

    bool _layoutRouteDebugMode = false;
    bool _inInteractiveAdjustRouteMode = false;
    bool _showCompactRouteDescription = false;
};
