/*
 * Turns press, drag and release into selecting, moving and announcing map elements. The press
 * refreshes the highlight, selects what lies under the pointer and names it to the editor as an
 * element that may move. The drag moves it once past a threshold, and the release either ends that
 * move or is handled as a click. The highlight and the remembered way point carry state from press
 * to release, so the release relies on the press having run.
 */
#include "MapViewSelectionMode.h"

#include "Event+HVKitAdditions.h"
#include "HVTraceLog.h"
#include "MRModelController.h"
#include "MRModelMergeController.h"
#include "MRSection.h"
#include "MRTrack.h"
#include "MRWayPoint.h"
#include "MapView.h"
#include "MapViewEditor.h"

#include "Platform/Foundation/NotificationCenter.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>

#include <cmath>

using namespace HVKitAdditions;

unsigned long MapViewSelectionMode::identifier() const
{
    return MapView::MVSelectionMode;
}

void MapViewSelectionMode::didEnter()
{
    view().setDragInteractionMode(GeoView::DragSelectionRectangle);
    view().modeState().setHilitesModelElements(true);
}

bool MapViewSelectionMode::mouseDown(QMouseEvent *event)
{
    MapView &map = view();
    const GeoPoint downGeoPoint = map.mouseDownGeoPoint();
    const CGPoint downPoint = map.mouseDownPoint();
    // Forgotten first, so that a release cannot act on the way point of an earlier press.
    _downWayPoint.reset();
    // The branches below read the highlighted way point and section, so the highlight must match
    // this press before they run.
    map.elementSelection().hiliteForMouse(map.currentPoint(), event);
    if (const auto delegate = map.modeState().interactionModeDelegate())
        delegate->mapViewDidMouseDown(&map, MapViewTouch::mapViewTouchWithLocation(downGeoPoint, event));
    const bool shift = modifiersDown(event, HVEventModifierFlagShift);
    const auto &controller = map.modelController();
    if (const auto wayPoint = map.elementSelection().hiliteWayPoint()) {
        if (controller)
            controller->setSelectedWayPoint(wayPoint, shift);
        // Asked only after the controller has handled the press, because the way point may not be
        // selected even now. In that case nothing is prepared for dragging and control reaches the
        // deselection at the end.
        if (map.elementSelection().isSelectedWayPoint(wayPoint.get())) {
            _downWayPoint = wayPoint;
            map.editor().mayMoveElement(wayPoint);
            map.elementSelection().setSelectedSection(nullptr);
            return true;
        }
    } else if (const auto section = map.elementSelection().hiliteSection();
               section && (map.elementSelection().isSelectedsection(section) || isInDirectSelectionMode(event))) {
        std::size_t index = section->indexOfTrackPointNearScreenPoint(downPoint, map.displayGeoRect());
        const std::size_t count = section->track() ? section->track()->count() : 0;
        // With 5 track points, indexes 0 and 4 are rejected and 1 to 3 remain. Without a track the
        // count is 0 and every index is rejected.
        if (index != NSNotFound && (index == 0 || index + 1 >= count)) {
            // The end points are the way points: no track point of the section.
            index = NSNotFound;
        } else if (index == NSNotFound && map.elementSelection().isSelectedsection(section)) {
            // A press on a selected section away from its points adds a point there. The insertion
            // reports only success, so the index is looked up again.
            if (section->insertTrackPointAtGeoPoint(downGeoPoint))
                index = section->indexOfTrackPointNearScreenPoint(downPoint, map.displayGeoRect());
        }
        // NSNotFound is passed on too, so the section does not keep an earlier point selected
        // after a press that hit none.
        section->setSelectedTrackPointIndex(index);
        map.setNeedsDisplaySection(section);
        if (modifiersDown(event, HVEventModifierFlagControl))
            HVTrace(QStringLiteral("section %1 hit at %2,%3 (accuracy 50)")
                        .arg(section->description())
                        .arg(downPoint.x)
                        .arg(downPoint.y));
        // Only a hit on an inner track point selects the section and prepares a drag; otherwise
        // the press goes on to the deselection below.
        if (index != NSNotFound) {
            map.elementSelection().setSelectedWayPoint(nullptr);
            if (controller)
                controller->setSelectedSection(section);
            map.editor().mayMoveElement(section);
            return true;
        }
    }
    // Shift keeps the selection, so a press that misses while extending it does not lose what was
    // gathered.
    if (!shift) {
        map.elementSelection().setSelectedWayPoint(nullptr);
        map.elementSelection().setSelectedSection(nullptr);
        map.setNeedsDisplay();
    }
    return true;
}

void MapViewSelectionMode::mouseDragged(QMouseEvent *, CGPoint dragPoint)
{
    MapView &map = view();
    MapViewEditor &editor = map.editor();
    if (!editor.mayDragElementMode())
        return;
    const CGPoint downPoint = map.mouseDownPoint();
    const double distance = std::hypot(dragPoint.x - downPoint.x, dragPoint.y - downPoint.y);
    // The threshold only guards the start: once the drag runs, the element follows the pointer
    // even back near the press point. An offset of 3 and 4 counts as a distance of 5.
    if (editor.duringDragMouseMode() || distance > map.settings().valueForScaleWithValue(MapView::DragThreshold, true)) {
        map.setCurrentPoint(dragPoint);
        editor.startMoveSelection();
        editor.moveDraggedElements();
        map.setNeedsDisplay();
    }
}

bool MapViewSelectionMode::mouseUp(QMouseEvent *event)
{
    MapView &map = view();
    MapViewEditor &editor = map.editor();
    // The end of a real drag returns here, so it is not also taken for a click that selects, posts
    // a double click or reaches the delegate.
    if (editor.duringDragMouseMode() && editor.mayDragElementMode()) {
        editor.didMoveSelection();
        return true;
    }
    // A plain click, or a click on a selected element that was not dragged.
    map.setLastPoint(map.viewPointFromWidgetPoint(event->position()));
    auto &notifications = platform::NotificationCenter::defaultCenter();
    if (const auto section = map.elementSelection().hiliteSection()) {
        map.elementSelection().performSelectSection(section);
        if (map.clickCount() > 1)
            notifications.post(MapView::SectionDoubleClickedNotification, static_cast<const void *>(&map));
    } else if (const auto pressed = _downWayPoint) {
        // The highlight is worked out again at the release, so the way point now under the pointer
        // can be compared with the pressed one. The same one is selected, a different one goes to
        // the user delegate, and none does neither.
        map.elementSelection().hiliteForMouse(map.currentPoint(), event);
        const auto under = map.elementSelection().hiliteWayPoint();
        if (under == pressed)
            map.elementSelection().performSelectWayPoint(pressed);
        else if (under)
            if (const auto delegate = map.userDelegate())
                delegate->mapViewDraggedWayPoint(&map, pressed, under, true);
        if (map.clickCount() >= 2 && under)
            notifications.post(MapView::WayPointDoubleClickedNotification, static_cast<const void *>(&map));
    } else {
        map.setNeedsDisplay();
    }
    // 5 is the request for the next label style, not a style of its own.
    if (inRotateSectionLabelMode(event))
        map.settings().setSectionLabelDisplayType(5);
    if (const auto delegate = map.modeState().interactionModeDelegate()) {
        const GeoPoint location = map.geoPointForScreenPoint(map.currentPoint());
        // A press still waiting to be delivered is cancelled and sent now, so the delegate hears
        // of it before the release that follows.
        if (map.deferredPress().didScheduleDeferredMouseDown()) {
            map.deferredPress().cancelDeferredMouseDown();
            delegate->mapViewDidMouseDown(&map, MapViewTouch::mapViewTouchWithLocation(location, event));
        }
        if (editor.duringDragMouseMode())
            delegate->mapViewDidDragToLocation(&map, location);
        else
            delegate->mapViewDidMouseUp(&map, MapViewTouch::mapViewTouchWithLocation(location, event));
    }
    editor.clearDraggedElements();
    return true;
}

bool MapViewSelectionMode::canMoveWayPoint()
{
    // The application's current event: the modifiers held now.
    QKeyEvent current(QEvent::KeyPress, 0, QApplication::queryKeyboardModifiers());
    // modifiersDown needs an event, so a key press without a key is built just to carry the
    // modifiers.
    return modifiersDown(&current, HVEventModifierFlagCommand);
}

bool MapViewSelectionMode::inRotateSectionLabelMode(const QInputEvent *event)
{
    return event && modifiersDown(event, HVEventModifierFlagOption);
}

bool MapViewSelectionMode::deleteOwnStep()
{
    // Delete takes the selected track point out of its section before anything else.
    MapView &map = view();
    const auto section = map.elementSelection().selectedSection();
    // False reports that no track point was removed here.
    if (!section || !section->canRemoveSelectedTrackPoint())
        return false;
    section->removeSelectedTrackPoint();
    // Losing the point can leave a section that should collapse. The merge works on the model, so
    // without a model controller the section stays.
    if (section->shouldCollapse() && map.modelController()) {
        MRModelMergeController merge(map.modelController());
        merge.collapseSection(section);
    }
    return true;
}
