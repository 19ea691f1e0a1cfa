#pragma once

#include <QList>
#include <QString>

#include <exception>
#include <memory>

class MapView;
class MRRoute;
class MRSection;
class MRWayPoint;
class QClipboard;
class QMimeData;

namespace platform {
class Error;
class Object;
} // namespace platform

// The map view's user: shows its status texts (message keys, localized by the delegate), imports
// and exports through the pasteboard, deletes the selection its own way and shows alerts for
// exceptions the view caught in its pointer and delete handlers. The document implements it.
class MapViewUserDelegate
{
public:
    virtual ~MapViewUserDelegate() = default;

    virtual void showStatusMessageForRoute(const std::shared_ptr<MRRoute> &route) { (void)route; }
    // Required: the view's warnings ("canNotPlaceWayPoint", ...) arrive here.
    virtual void showWarningStatusMessage(const QString &messageKey) = 0;
    virtual void removeWarningStatusMessage(const QString &messageKey) { (void)messageKey; }
    virtual void showAssistanceStatusMessage(const QString &messageKey) { (void)messageKey; }
    virtual void showAssistanceMessage(const QString &messageKey, bool alwaysShow)
    {
        (void)messageKey;
        (void)alwaysShow;
    }

    // True on success; otherwise false with the error.
    virtual bool importFromPasteboard(const QMimeData *pasteboard, platform::Error *error)
    {
        (void)pasteboard;
        (void)error;
        return false;
    }
    virtual bool importFiles(const QList<QString> &paths)
    {
        (void)paths;
        return false;
    }
    // Way points, sections and a route, in that order. Whether anything was put on the pasteboard.
    virtual bool exportObjects(const QList<std::shared_ptr<platform::Object>> &objects, QClipboard *pasteboard)
    {
        (void)objects;
        (void)pasteboard;
        return false;
    }
    virtual bool exportObject(const std::shared_ptr<platform::Object> &object, QClipboard *pasteboard)
    {
        (void)object;
        (void)pasteboard;
        return false;
    }
    virtual void handleDeleteSelection(MapView *mapView) { (void)mapView; }
    // A mouse-up over another way point than the pressed one.
    virtual void mapViewDraggedWayPoint(MapView *mapView, const std::shared_ptr<MRWayPoint> &wayPoint,
                                        const std::shared_ptr<MRWayPoint> &toWayPoint, bool didEnd)
    {
        (void)mapView;
        (void)wayPoint;
        (void)toWayPoint;
        (void)didEnd;
    }
    virtual void showAlertWithException(std::exception_ptr exception) { (void)exception; }
    // The section of the preview route that follows the way point, for its direction arrow.
    virtual std::shared_ptr<MRSection> followingRouteSectionForWayPoint(const std::shared_ptr<MRWayPoint> &wayPoint)
    {
        (void)wayPoint;
        return nullptr;
    }
    virtual void fetchBitmapsFromStore() {}
};
