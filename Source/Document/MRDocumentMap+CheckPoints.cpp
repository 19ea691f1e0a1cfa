/*
 * Looking up a way point asks the current selection first and builds the active route's described
 * list when that does not match, so a plain lookup can give the route a speed and rewrite its
 * descriptions. The image is made on demand: a read returns the cache or queues a render, the
 * render fills the cache, and updateCheckPointImage empties it. Both writes are wrapped in change
 * notifications, so an observer that reads again after the emptying starts the next render.
 */
#include "MRDocumentMap.h"

#include "MRDocumentSelection.h"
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

namespace MRDocumentMapCheckPoints {

// Compared with the size of the speed, so 0 and 0.000005 count as no speed while 0.00002 is kept.
constexpr double SpeedTolerance = 0.00001;
const QString DirectionToTrackKey = QStringLiteral("routeDirectionDescriptionToTrack");
const QString DirectionToDirectionKey = QStringLiteral("routeDirectionDescriptionToDirection");

} // namespace MRDocumentMapCheckPoints

// ---- Arrangement ----

QList<std::shared_ptr<MRRouteCheckPoint>> MRDocumentMap::localizedArrangedCheckPointsForRoute(
    const std::shared_ptr<MRRoute> &route, bool)
{
    if (!route)
        return {};
    // A route without speed would reach every check point in no time (or never).
    if (std::fabs(route->primitiveSpeed()) < MRDocumentMapCheckPoints::SpeedTolerance)
        route->setSpeed(PreferenceController::sharedInstance()->defaultSpeedValue());

    // Declared outside the try block so that a failure still returns what was built: an empty list
    // if arranging throws, or the full list with the later descriptions not renewed if a
    // description throws.
    MRRoute::CheckPoints checkPoints;
    try {
        // The compact flag is the document's own; callers all ask for the full list.
        checkPoints = route->arrangedRouteCheckPointsWithCompact(_document.selection().showCompactRouteDescription());
        if (checkPoints.isEmpty())
            return checkPoints;
        const platform::Bundle &bundle = platform::Bundle::main();
        for (const auto &checkPoint : checkPoints) {
            const auto &following = checkPoint->followingSection();
            if (following)
                following->flushCaches(false);
            // A following section with a comment takes the track wording; an empty comment or no
            // following section takes the direction wording.
            const QString &key =
                following && !following->comment().isEmpty() ? MRDocumentMapCheckPoints::DirectionToTrackKey : MRDocumentMapCheckPoints::DirectionToDirectionKey;
            checkPoint->setDirectionDescription(
                MRStringWithFormat(bundle.localizedStringForKey(key), {_document.messages().longStringForDirection(checkPoint->directionSign())}));
        }
    } catch (...) {
        _document.messages().showAlertWithException(std::current_exception());
    }
    return checkPoints;
}

std::shared_ptr<MRRouteCheckPoint> MRDocumentMap::routeCheckPointForWayPoint(const std::shared_ptr<MRWayPoint> &wayPoint)
{
    // Way points are compared as objects, not by position. A match here returns the very check
    // point the selection holds and spares building the list.
    if (const auto selected = _document.selection().selectedRouteCheckPoint(); selected && selected->wayPoint() == wayPoint)
        return selected;
    for (const auto &checkPoint : localizedArrangedCheckPointsForRoute(_document.selection().activeSelectedRoute(), false))
        if (checkPoint->wayPoint() == wayPoint)
            return checkPoint;
    return nullptr;
}

std::shared_ptr<MRSection> MRDocumentMap::followingRouteSectionForWayPoint(const std::shared_ptr<MRWayPoint> &wayPoint)
{
    // Null stands for several cases in this method: interactive lookup, no active route, a way
    // point that is no check point of the route, and a check point that is not valid. Callers
    // cannot tell them apart.
    if (_document.selection().isInInteractiveLookupRouteMode() || !_document.selection().activeSelectedRoute())
        return nullptr;
    const auto checkPoint = routeCheckPointForWayPoint(wayPoint);
    if (!checkPoint)
        return nullptr;
    if (!checkPoint->valid()) {
        HVTrace(QStringLiteral("# followingRouteSectionForWayPoint encountered an invalid section, rebuiling route"));
        return nullptr;
    }
    return checkPoint->followingSection();
}

// ---- Selection ----

void MRDocumentMap::setSelectionsForCheckPoint(const std::shared_ptr<MRRouteCheckPoint> &checkPoint)
{
    // A null check point leaves the selected way point and sections as they are; it does not clear
    // them.
    if (checkPoint && _document.modelController()) {
        _document.modelController()->setSelectedWayPoint(checkPoint->wayPoint());
        const auto &following = checkPoint->followingSection();
        // While a route is being adjusted, or when no section follows, the section selection is
        // emptied so that the previous check point's section does not stay selected.
        if (following && !_document.selection().inInteractiveAdjustRouteMode())
            _document.sectionsController()->setSelectedObjects({following});
        else
            _document.sectionsController()->setSelectedObjects({});
    }
    // Recorded even when null. animateFromRouteCheckPoint compares it with the previous check
    // point to tell a single step from a jump, so after a null the next move is a jump.
    _lastSelectedRouteCheckPoint = checkPoint;
}

// ---- Check-point image ----

QImage MRDocumentMap::routeCheckPointMapRepresentation(QSizeF size)
{
    const auto route = activeRouteFromTrackContainer();
    if (!route || !_document.panelHost().mapExportController())
        return {};
    if (const auto checkPoint = _document.selection().selectedRouteCheckPoint())
        return _document.panelHost().mapExportController()->nanoMapForRouteCheckPoint(checkPoint, size);
    return _document.panelHost().mapExportController()->coverImageForRoute(route, size);
}

QImage MRDocumentMap::checkPointImage()
{
    if (_document.isDocumentClosed())
        return {};
    if (!_cachedImageForRoutePoint.isNull())
        return _cachedImageForRoutePoint;
    if (_document.selection().activeSelectedRoute()) {
        // Keyed by document: reads during the wait join the one render already queued.
        const std::weak_ptr<MyDocument> weakSelf = std::static_pointer_cast<MyDocument>(_document.shared_from_this());
        const QString signature =
            QString::asprintf("%p_", static_cast<const void *>(&_document)) + QStringLiteral("deferredUpdateCheckPointImage");
        HVTaskQueue::defaultMainQueue()->dispatchTaskMain(signature, _document.shared_from_this(), CheckPointImageDelay,
                                                          [weakSelf] {
                                                              // The document can close or go away during the
                                                              // delay, so both are tested again when the task
                                                              // runs.
                                                              if (const auto self = weakSelf.lock();
                                                                  self && !self->isDocumentClosed())
                                                                  self->map().deferredUpdateCheckPointImage();
                                                          });
    }
    // This read comes back empty; the picture follows with the change notification that
    // deferredUpdateCheckPointImage sends.
    return {};
}

void MRDocumentMap::deferredUpdateCheckPointImage()
{
    _document.willChangeValueForKey(CheckPointImageKey);
    // A null result counts as no cache, so the next read queues another render.
    _cachedImageForRoutePoint = routeCheckPointMapRepresentation(QSizeF(CheckPointImageWidth, CheckPointImageHeight));
    _document.didChangeValueForKey(CheckPointImageKey);
}

void MRDocumentMap::updateCheckPointImage(QObject *)
{
    if (_document.isDocumentClosed())
        return;
    _document.willChangeValueForKey(CheckPointImageKey);
    _cachedImageForRoutePoint = QImage();
    _document.didChangeValueForKey(CheckPointImageKey);
}
