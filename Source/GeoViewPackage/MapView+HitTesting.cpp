// Finding the way point or section under a view point, the highlight under the pointer, the
// selection (kept by the model controller) and the narrowest redraw for changed elements.

#include "MapView.h"

#include "HVBezierPathSketch.h"
#include "HVExtendedArrayController.h"
#include "MRModelController.h"
#include "MRRoute.h"
#include "MRSection.h"
#include "MRTrack.h"
#include "MRWayPoint.h"
#include "MapViewEditor.h"
#include "MapViewMode.h"

#include "Platform/AppKit/ArrayController.h"

#include <algorithm>
#include <cmath>
#include <typeinfo>

namespace MapViewHitTestingFile {
// Room for a way point's symbol and label around its drawn bounds.
constexpr double wayPointInvalidationMargin = 80;
// Room for a geo rect's drawn content, scaled with zoom.
constexpr double geoRectInvalidationMargin = 40;

bool isValidWGSCorner(const GeoPoint &p)
{
    return !std::isnan(p.lat) && !std::isnan(p.lon) && p.lat >= -90 && p.lat <= 90 && p.lon >= -180 && p.lon <= 180;
}

bool hasNoViewArea(const CGRect &rect)
{
    return rect.size.width <= 0 || rect.size.height <= 0;
}
} // namespace MapViewHitTestingFile

using namespace MapViewHitTestingFile;

// ---- Hit tests ----

std::shared_ptr<MRWayPoint> MapView::wayPointUnderScreenPoint(CGPoint point, double)
{
    if (!_modelController)
        return nullptr;
    const auto &controller = _modelController->wayPointsController();
    if (!controller || !controller->content())
        return nullptr;
    const double radius = hitRadius();
    const GeoRect calibration = _displayGeoRect;
    // The way points inside the bounds, as wayPointsInGeoRect: tested in place over the content,
    // since a click must stay cheap among tens of thousands of way points.
    const GeoRect bounds = boundsGeoRect();
    const platform::ObjectPtr *best = nullptr;
    double bestDistance = 0;
    for (const platform::ObjectPtr &object : *controller->content()) {
        platform::Object *raw = object.get();
        const auto *wayPoint =
            raw && typeid(*raw) == typeid(MRWayPoint) ? static_cast<MRWayPoint *>(raw) : dynamic_cast<MRWayPoint *>(raw);
        if (!wayPoint || !HVIsGeoPointContainedInGeoRect(wayPoint->geoPosition(), bounds))
            continue;
        const double distance = wayPoint->distanceToScreenPoint(point, calibration);
        if (distance > radius)
            continue;
        // The first candidate within the radius is taken; a later one only when strictly nearer.
        if (!best || distance < bestDistance) {
            best = &object;
            bestDistance = distance;
        }
    }
    return best ? std::dynamic_pointer_cast<MRWayPoint>(*best) : nullptr;
}

std::shared_ptr<MRSection> MapView::sectionUnderScreenPoint(CGPoint point, double)
{
    const double radius = hitRadius();
    const GeoRect calibration = _displayGeoRect;
    std::shared_ptr<MRSection> best;
    double bestDistance = 0;
    const auto consider = [&](const std::shared_ptr<MRSection> &section) {
        if (!section)
            return;
        const double distance = section->distanceToScreenPoint(point, calibration);
        if (distance > radius)
            return;
        if (!best || distance < bestDistance) {
            best = section;
            bestDistance = distance;
        }
    };
    if (const auto visible = visibleSections())
        for (const auto &section : *visible)
            consider(section);
    if (const auto route = previewRoute())
        for (const auto &section : route->sections())
            consider(section);
    return best;
}

bool MapView::isSectionUnderScreenPoint(const MRSection *section, CGPoint point) const
{
    return section && section->distanceToScreenPoint(point, _displayGeoRect) <= hitRadius();
}

std::optional<QSet<std::shared_ptr<MRWayPoint>>> MapView::visibleWayPoints()
{
    if (isTrackNetworkVisible())
        return _visibleWayPoints;
    if (const auto route = previewRoute(); route && !route->isEmpty()) {
        const auto wayPoints = route->arrangedWayPoints();
        return QSet<std::shared_ptr<MRWayPoint>>(wayPoints.cbegin(), wayPoints.cend());
    }
    return std::nullopt;
}

std::optional<QSet<std::shared_ptr<MRSection>>> MapView::visibleSections()
{
    if (isTrackNetworkVisible())
        return _visibleSections;
    if (const auto route = previewRoute(); route && !route->isEmpty()) {
        const auto &sections = route->sections();
        return QSet<std::shared_ptr<MRSection>>(sections.cbegin(), sections.cend());
    }
    return std::nullopt;
}

bool MapView::hasCoordinates() const
{
    return isValidWGSCorner(_displayGeoRect.botLeft) && isValidWGSCorner(_displayGeoRect.topRight);
}

bool MapView::duringDragSelection() const
{
    if (!_editor->draggedElements().isEmpty() && _editor->duringDragMouseMode())
        return false;
    if (_modeState.mainInteractionMode() == MVScrollMode || _modeState.alternateInteractionMode() == MVScrollMode)
        return false;
    return GeoView::duringDragSelection();
}

// ---- Highlighting ----

bool MapView::canHiliteObjectClass(const QString &className) const
{
    // A value that names no mode highlights nothing.
    const MapViewMode *mode = _modeState.modeFor(_modeState.mainInteractionMode());
    if (!mode)
        return false;
    const bool isSection = className == QLatin1String("MRSection");
    const bool isWayPoint = className == QLatin1String("MRWayPoint");
    if ((isSection || isWayPoint) && !isTrackNetworkVisible())
        return false;
    return mode->hilitesObjectClass(className);
}

void MapView::hiliteForMouse(CGPoint point, const QInputEvent *event)
{
    const bool wayPoints = canHiliteObjectClass(QStringLiteral("MRWayPoint"));
    const bool sections = canHiliteObjectClass(QStringLiteral("MRSection"));
    if (!wayPoints && !sections)
        return;
    const auto w = wayPoints ? wayPointUnderScreenPoint(point, 20) : nullptr;
    auto s = sections ? sectionUnderScreenPoint(point, 20) : nullptr;
    if (w && s)
        s.reset();
    if (s && _modeState.sectionIsDuringLayout(s.get()))
        s.reset();
    if (!w && _hiliteWayPoint) {
        setNeedsDisplayWayPoint(_hiliteWayPoint);
        _hiliteWayPoint.reset();
        _hiliteScreenPoint = HVNotFoundPoint;
    } else if (w == _hiliteWayPoint) {
        if (!s && _hiliteSection) {
            setNeedsDisplaySection(_hiliteSection);
            _hiliteSection.reset();
            _hiliteScreenPoint = HVNotFoundPoint;
        } else if (s && s != _hiliteSection) {
            if (_hiliteSection)
                setNeedsDisplaySection(_hiliteSection);
            setNeedsDisplaySection(s);
            _hiliteSection = s;
            _hiliteScreenPoint = point;
        }
    } else {
        setNeedsDisplay();
        _hiliteWayPoint = w;
        _hiliteScreenPoint = point;
        if (_hiliteSection) {
            setNeedsDisplaySection(_hiliteSection);
            _hiliteSection.reset();
        }
    }
    _cursors.setCursorForInteractionMode(event);
}

// ---- Selection ----

std::shared_ptr<MRWayPoint> MapView::anySelectedWayPoint() const
{
    return _modelController ? _modelController->selectedWayPoint() : nullptr;
}

void MapView::setSelectedWayPoint(const std::shared_ptr<MRWayPoint> &wayPoint)
{
    if (_modelController)
        _modelController->setSelectedWayPoint(wayPoint);
}

bool MapView::isSelectedWayPoint(const MRWayPoint *wayPoint) const
{
    return _modelController && _modelController->isSelectedWayPoint(wayPoint);
}

std::shared_ptr<MRSection> MapView::selectedSection() const
{
    return _modelController ? _modelController->selectedSection() : nullptr;
}

void MapView::setSelectedSection(const std::shared_ptr<MRSection> &section)
{
    if (section == selectedSection())
        return;
    if (_sectionsContainer)
        for (const auto &object : _sectionsContainer->selectedObjects())
            if (auto selected = std::dynamic_pointer_cast<MRSection>(object))
                selected->setSelectedTrackPointIndex(NSNotFound);
    if (_modelController)
        _modelController->setSelectedSection(section);
    setNeedsDisplay();
}

bool MapView::isSelectedsection(const std::shared_ptr<MRSection> &section) const
{
    // A drawing pass looks the selection up once.
    if (const auto &passSelected = _painter.passSelectedSections())
        return section && passSelected->contains(section.get());
    if (!_sectionsContainer || !section)
        return false;
    for (const auto &object : _sectionsContainer->selectedObjects())
        if (object == section)
            return true;
    return false;
}

bool MapView::performSelectWayPoint(const std::shared_ptr<MRWayPoint> &wayPoint)
{
    setSelectedSection(nullptr);
    setSelectedWayPoint(wayPoint);
    return true;
}

bool MapView::performSelectSection(const std::shared_ptr<MRSection> &section)
{
    setSelectedWayPoint(nullptr);
    setSelectedSection(section);
    setNeedsDisplaySection(section);
    return true;
}

QList<std::shared_ptr<MRSection>> MapView::sectionsContainingWayPoints(
    const QList<std::shared_ptr<MRWayPoint>> &wayPoints) const
{
    QList<std::shared_ptr<MRSection>> result;
    if (!_modelController)
        return result;
    QSet<MRSection *> seen;
    for (const auto &wayPoint : wayPoints)
        for (const auto &section : _modelController->sectionsContainingWayPoint(wayPoint.get()))
            if (!seen.contains(section.get())) {
                seen.insert(section.get());
                result.append(section);
            }
    return result;
}

// ---- Sketches, bounds and invalidation ----

CGRect MapView::boundsForWayPoint(const MRWayPoint *wayPoint) const
{
    const auto sketch = _sketches.sketchForWayPoint(wayPoint);
    return sketch ? CGRect::fromQRectF(sketch->bounds()) : CGRectZero;
}

CGRect MapView::boundsForSection(const std::shared_ptr<MRSection> &section) const
{
    const auto sketch = _sketches.sketchForSection(section);
    return sketch ? CGRect::fromQRectF(sketch->bounds()) : CGRectZero;
}

void MapView::setNeedsDisplayWayPoint(const std::shared_ptr<MRWayPoint> &wayPoint)
{
    if (!wayPoint)
        return;
    _painter.networkElementChanged(wayPoint.get());
    const CGRect bounds = boundsForWayPoint(wayPoint.get());
    _sketches.forgetWayPoint(wayPoint.get());
    if (!hasNoViewArea(bounds))
        setNeedsDisplayInRect(CGRectInset(bounds, -wayPointInvalidationMargin, -wayPointInvalidationMargin));
}

void MapView::setNeedsDisplayWayPoints(const QList<std::shared_ptr<MRWayPoint>> &wayPoints)
{
    for (const auto &wayPoint : wayPoints)
        setNeedsDisplayWayPoint(wayPoint);
}

void MapView::setNeedsDisplaySection(const std::shared_ptr<MRSection> &section)
{
    if (!section)
        return;
    _painter.networkElementChanged(section.get());
    const CGRect bounds = boundsForSection(section);
    if (hasNoViewArea(bounds))
        return;
    _sketches.forgetSection(section);
    setNeedsDisplay();
    setNeedsDisplayWayPoint(section->startWayPoint());
    setNeedsDisplayWayPoint(section->endWayPoint());
}

void MapView::setNeedsDisplaySections(const QList<std::shared_ptr<MRSection>> &sections)
{
    for (const auto &section : sections)
        setNeedsDisplaySection(section);
}

void MapView::setNeedsDisplayWayPointSurrounding(const std::shared_ptr<MRWayPoint> &wayPoint)
{
    if (!wayPoint)
        return;
    if (_modelController)
        setNeedsDisplaySections(_modelController->sectionsContainingWayPoint(wayPoint.get()));
    setNeedsDisplayWayPoint(wayPoint);
}

void MapView::setNeedsDisplayRoute(const std::shared_ptr<MRRoute> &route)
{
    if (route) {
        _painter.invalidateNetworkLayer();
        setNeedsDisplay();
        // The visible elements hold the route's sections and way points: a path it left stays
        // drawn until they are taken anew.
        scheduleDeferredUpdateVisibleElements();
    }
}

void MapView::setNeedsDisplayGeoRect(const GeoRect &geoRect)
{
    if (!_modelController || !_modelController->hasCoordinates()) {
        setNeedsDisplayInRect(visibleRect());
        return;
    }
    const CGRect rect = screenRectForGeoRect(geoRect);
    const bool zeroRect = geoRect.botLeft.x == HVZeroGeoPoint.x && geoRect.botLeft.y == HVZeroGeoPoint.y
                          && geoRect.botLeft.lon == HVZeroGeoPoint.lon && geoRect.botLeft.lat == HVZeroGeoPoint.lat
                          && geoRect.topRight.x == HVZeroGeoPoint.x && geoRect.topRight.y == HVZeroGeoPoint.y
                          && geoRect.topRight.lon == HVZeroGeoPoint.lon && geoRect.topRight.lat == HVZeroGeoPoint.lat;
    if (zeroRect) {
        setNeedsDisplayInRect(rect);
        return;
    }
    const double margin = valueForScaleWithValue(geoRectInvalidationMargin, true);
    setNeedsDisplayInRect(CGRectInset(rect, -margin, -margin));
}
