/*
 * Turns the active route into check points with localised direction texts, and serves an image of
 * the selected one. Look-ups by way point try the selected check point first and arrange the route
 * again only when that does not match. The image is made lazily: a read of an empty cache queues a
 * delayed render on the main queue and returns a null image, and the render stores its result and
 * announces the change. Invalidating only empties the cache and announces it, so the next read
 * starts the cycle again.
 */
#include "MyDocument.h"

#include "HVExtendedArrayController.h"
#include "HVTaskQueue.h"
#include "HVTraceLog.h"
#include "MRModelController.h"
#include "MRRoute.h"
#include "MRRouteCheckPoint.h"
#include "MRSection.h"
#include "MRStringWithFormat.h"
#include "MRWayPoint.h"
#include "PreferenceController.h"

#include "Platform/Foundation/Bundle.h"

#include <cmath>

// A route's check points as the document shows them: described in words, mirrored into the
// network selection, and drawn as a small map.

namespace MyDocumentCheckPoints {

// Speeds closer to zero than this count as unset: 0.000005 is replaced by the default speed,
// 0.00002 is kept.
constexpr double SpeedTolerance = 0.00001;
const QString DirectionToTrackKey = QStringLiteral("routeDirectionDescriptionToTrack");
const QString DirectionToDirectionKey = QStringLiteral("routeDirectionDescriptionToDirection");

} // namespace MyDocumentCheckPoints

// ---- Arrangement ----

QList<std::shared_ptr<MRRouteCheckPoint>> MyDocument::localizedArrangedCheckPointsForRoute(
    const std::shared_ptr<MRRoute> &route, bool)
{
    // Not a pure query: a route with no usable speed has the default written into it here, before
    // arranging.
    if (!route)
        return {};
    // A route without speed would reach every check point in no time (or never).
    if (std::fabs(route->primitiveSpeed()) < MyDocumentCheckPoints::SpeedTolerance)
        route->setSpeed(PreferenceController::sharedInstance()->defaultSpeedValue());

    // Declared outside the try so that it survives a caught exception: a failure while arranging
    // returns an empty list, a failure while describing returns the full list with only the
    // earlier points freshly described.
    MRRoute::CheckPoints checkPoints;
    try {
        // The compact flag is the document's own; callers all ask for the full list.
        checkPoints = route->arrangedRouteCheckPointsWithCompact(_showCompactRouteDescription);
        if (checkPoints.isEmpty())
            return checkPoints;
        const platform::Bundle &bundle = platform::Bundle::main();
        for (const auto &checkPoint : checkPoints) {
            const auto &following = checkPoint->followingSection();
            if (following)
                following->flushCaches(false);
            // The track wording needs a following section with a comment; a check point with no
            // following section, or one whose comment is empty, gets the direction wording.
            const QString &key =
                following && !following->comment().isEmpty() ? MyDocumentCheckPoints::DirectionToTrackKey : MyDocumentCheckPoints::DirectionToDirectionKey;
            checkPoint->setDirectionDescription(
                MRStringWithFormat(bundle.localizedStringForKey(key), {longStringForDirection(checkPoint->directionSign())}));
        }
    } catch (...) {
        showAlertWithException(std::current_exception());
    }
    return checkPoints;
}

std::shared_ptr<MRRouteCheckPoint> MyDocument::routeCheckPointForWayPoint(const std::shared_ptr<MRWayPoint> &wayPoint)
{
    // The selection takes precedence, which matters when a route passes the same way point twice:
    // the selected pass is answered, whereas the search below would stop at the first.
    if (const auto selected = selectedRouteCheckPoint(); selected && selected->wayPoint() == wayPoint)
        return selected;
    for (const auto &checkPoint : localizedArrangedCheckPointsForRoute(activeSelectedRoute(), false))
        if (checkPoint->wayPoint() == wayPoint)
            return checkPoint;
    return nullptr;
}

std::shared_ptr<MRSection> MyDocument::followingRouteSectionForWayPoint(const std::shared_ptr<MRWayPoint> &wayPoint)
{
    if (isInInteractiveLookupRouteMode() || !activeSelectedRoute())
        return nullptr;
    const auto checkPoint = routeCheckPointForWayPoint(wayPoint);
    if (!checkPoint)
        return nullptr;
    if (!checkPoint->valid()) {
        HVTrace(QStringLiteral("# followingRouteSectionForWayPoint encountered an invalid section, rebuiling route"));
        return nullptr;
    }
    // Can still be null for a valid check point, so callers must test the result.
    return checkPoint->followingSection();
}

// ---- Selection ----

void MyDocument::setSelectionsForCheckPoint(const std::shared_ptr<MRRouteCheckPoint> &checkPoint)
{
    // With a null check point, or before the model controller exists, the controllers keep their
    // selection, but the last selected check point is replaced all the same.
    if (checkPoint && _ibModelController) {
        _ibModelController->setSelectedWayPoint(checkPoint->wayPoint());
        const auto &following = checkPoint->followingSection();
        // While a route is being adjusted interactively the section selection is cleared, even
        // when a section follows.
        if (following && !_inInteractiveAdjustRouteMode)
            _ibSectionsController->setSelectedObjects({following});
        else
            _ibSectionsController->setSelectedObjects({});
    }
    _lastSelectedRouteCheckPoint = checkPoint;
}

// ---- Check-point image ----

QImage MyDocument::routeCheckPointMapRepresentation(QSizeF size)
{
    const auto route = activeRouteFromTrackContainer();
    if (!route || !panelHost().mapExportController())
        return {};
    if (const auto checkPoint = selectedRouteCheckPoint())
        return panelHost().mapExportController()->nanoMapForRouteCheckPoint(checkPoint, size);
    return panelHost().mapExportController()->coverImageForRoute(route, size);
}

QImage MyDocument::checkPointImage()
{
    if (isDocumentClosed())
        return {};
    if (!_cachedImageForRoutePoint.isNull())
        return _cachedImageForRoutePoint;
    if (activeSelectedRoute()) {
        // Keyed by document: reads during the wait join the one render already queued.
        const std::weak_ptr<MyDocument> weakSelf = std::static_pointer_cast<MyDocument>(shared_from_this());
        const QString signature =
            QString::asprintf("%p_", static_cast<const void *>(this)) + QStringLiteral("deferredUpdateCheckPointImage");
        HVTaskQueue::defaultMainQueue()->dispatchTaskMain(signature, shared_from_this(), CheckPointImageDelay,
                                                          [weakSelf] {
                                                              // The document can close or be destroyed during the
                                                              // delay, so both are tested again when the task
                                                              // runs.
                                                              if (const auto self = weakSelf.lock();
                                                                  self && !self->isDocumentClosed())
                                                                  self->deferredUpdateCheckPointImage();
                                                          });
    }
    return {};
}

void MyDocument::deferredUpdateCheckPointImage()
{
    // The new image is stored between the two calls, so an observer that reads it on the change
    // finds it cached.
    willChangeValueForKey(CheckPointImageKey);
    _cachedImageForRoutePoint = routeCheckPointMapRepresentation(QSizeF(CheckPointImageWidth, CheckPointImageHeight));
    didChangeValueForKey(CheckPointImageKey);
}

void MyDocument::updateCheckPointImage(QObject *)
{
    if (isDocumentClosed())
        return;
    willChangeValueForKey(CheckPointImageKey);
    _cachedImageForRoutePoint = QImage();
    didChangeValueForKey(CheckPointImageKey);
}
