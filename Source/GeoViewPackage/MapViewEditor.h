#pragma once

#include "GeoUtils.h"

#include <QList>
#include <QStringList>
#include <QtGlobal>

#include <cstdint>
#include <memory>

class MapView;
class MRSection;
class MRWayPoint;
class QInputEvent;
class QMimeData;

namespace platform {
class Object;
}

// The edits the map's modes make to the route network: dragging way points and track points
// with one undo per drag, joining the sections at a way point, and the links and files dropped
// or pasted on the map. The view owns one; the modes share it. It works through the view's
// public operations, so that it changes on the map only what any caller of the view may.
class MapViewEditor
{
public:
    explicit MapViewEditor(MapView &view);
    Q_DISABLE_COPY_MOVE(MapViewEditor)

    // ---- Dragging the selection ----

    // The pressed element may be dragged from here (an editable map only).
    void mayMoveElement(const std::shared_ptr<platform::Object> &element);
    void startMoveSelection();
    // Moves the one dragged element to the view's current point; the scroll lock the move takes
    // is released a moment after the last move.
    void moveDraggedElements();
    // The drag ended: one undoable move of the dragged elements from where it started.
    void didMoveSelection();
    bool mayDragElementMode() const { return _mayDragElementMode; }
    bool duringDragMouseMode() const { return _duringDragMouseMode; }
    void setDuringDragMouseMode(bool during) { _duringDragMouseMode = during; }
    // The press is over: nothing is dragged any more.
    void endDrag()
    {
        _mayDragElementMode = false;
        _duringDragMouseMode = false;
    }
    const QList<std::shared_ptr<platform::Object>> &draggedElements() const { return _draggedElements; }
    void clearDraggedElements() { _draggedElements.clear(); }

    void moveWayPoint(const std::shared_ptr<MRWayPoint> &wayPoint, CGPoint point);
    void moveWayPointFromPoint(const std::shared_ptr<MRWayPoint> &wayPoint, CGPoint fromPoint, CGPoint toPoint);
    void moveSectionTrackPoint(const std::shared_ptr<MRSection> &section, std::uint64_t index, CGPoint point);
    void undoableMoveElement(const std::shared_ptr<platform::Object> &element, const GeoPoint &from,
                             const GeoPoint &to);
    CGPoint constrainedPointForMoveWayPoint(const QInputEvent *event) const;

    // ---- Deleting ----

    // Joins the two sections at the selected way point where the way points may be removed;
    // false when there is nothing to join.
    bool joinSectionsAtSelectedWayPoint();

    // ---- Drops and map-service links ----

    // Drag destination; the answers are Qt's drop actions.
    Qt::DropAction draggingEntered(const QMimeData *pasteboard, bool fromThisView);
    void draggingExited();
    bool prepareForDragOperation() { return true; }
    bool performDragOperation(const QMimeData *pasteboard);
    void concludeDragOperation();
    bool readFileFromPasteboard(const QMimeData *pasteboard);
    const QStringList &draggableTypes() const { return _draggableTypes; }
    // A way point where the map-service link points, added with undo, selected and scrolled to.
    bool importFromURLString(const QString &string);
    static GeoPoint geoPointFromURLString(const QString &string, long *zoomLevel);

private:
    MapView &_view;
    CGPoint _selectionDragStartPosition = CGPointZero;
    bool _mayDragElementMode = false;
    bool _duringDragMouseMode = false;
    QList<std::shared_ptr<platform::Object>> _draggedElements;
    // Files and images may be dropped on the map.
    QStringList _draggableTypes = {QStringLiteral("text/uri-list"), QStringLiteral("image/png"),
                                   QStringLiteral("image/jpeg"), QStringLiteral("image/tiff"),
                                   QStringLiteral("application/x-qt-image")};
};
