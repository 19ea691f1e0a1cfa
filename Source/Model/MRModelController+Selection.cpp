#include "MRModelController.h"

#include "HVDebug.h"
#include "HVRange.h"
#include "HVUndoManager.h"
#include "MRRoute.h"
#include "MRSection.h"
#include "MRWayPoint.h"

// The selection lives in the three array controllers, so that views bound to them see every
// change; the controller only adds the rules of the model on top (the last selected object is
// "the" selected one, sections that lose the selection lose their selected track point, and the
// undoable setters record the selection they replace).

namespace {

using ArrayControllerPtr = MRModelController::ArrayControllerPtr;

template<typename T>
QList<std::shared_ptr<T>> selectedOf(const ArrayControllerPtr &controller)
{
    if (!controller)
        return {};
    return platform::objectListFromVariant<T>(QVariant::fromValue(controller->selectedObjects()));
}

// The last selected object, and nil while the controller has nothing selected.
template<typename T>
std::shared_ptr<T> lastSelectedOf(const ArrayControllerPtr &controller)
{
    if (!controller || !controller->canRemove())
        return nullptr;
    return std::dynamic_pointer_cast<T>(controller->selectedObjects().constLast());
}

bool isSelectedIn(const ArrayControllerPtr &controller, const platform::Object *object)
{
    if (!controller || !object || !controller->canRemove())
        return false;
    const platform::ObjectList selected = controller->selectedObjects();
    return std::any_of(selected.begin(), selected.end(),
                       [object](const platform::ObjectPtr &element) { return element.get() == object; });
}

template<typename T>
platform::ObjectList objectList(const QList<std::shared_ptr<T>> &list)
{
    platform::ObjectList objects;
    objects.reserve(list.size());
    for (const auto &element : list)
        objects.append(element);
    return objects;
}

// Whether the list holds the selection as it stands, element by element.
bool equalsSelection(const platform::ObjectList &list, const platform::ObjectList &selection)
{
    if (list.size() != selection.size())
        return false;
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (!list.at(i)->isEqual(selection.at(i).get()))
            return false;
    }
    return true;
}

// Replaces a whole selection; before the change, `droppingOut` is told about each selected
// object the new selection leaves out.
void setSelection(const ArrayControllerPtr &controller, const platform::ObjectList &list,
                  const std::function<void(const platform::ObjectPtr &)> &droppingOut = {})
{
    if (!controller)
        return;
    const platform::ObjectList selection = controller->selectedObjects();
    if (equalsSelection(list, selection))
        return;
    if (droppingOut) {
        for (const platform::ObjectPtr &object : selection) {
            const bool stays = std::any_of(list.begin(), list.end(),
                                           [&object](const platform::ObjectPtr &element) { return element == object; });
            if (!stays)
                droppingOut(object);
        }
    }
    controller->setSelectedObjects(list);
}

// Selecting with the extend flag toggles the element; without it, the element alone is selected.
void extendSelection(const ArrayControllerPtr &controller, const platform::ObjectPtr &element, bool extend)
{
    if (!controller)
        return;
    if (!element)
        controller->setSelectedObjects({});
    else if (!extend)
        controller->setSelectedObjects({element});
    else if (isSelectedIn(controller, element.get()))
        controller->removeSelectedObjects({element});
    else
        controller->addSelectedObjects({element});
}

void clearSelectedTrackPoint(const platform::ObjectPtr &object)
{
    if (auto *section = dynamic_cast<MRSection *>(object.get()))
        section->setSelectedTrackPointIndex(NSNotFound);
}

// Registers for undo the undoable setter with the element selected before (possibly nil). The
// registration carries no action name: it joins whatever undo group the edit has opened.
template<typename T>
void registerSelectionUndo(MRModelController &controller, const char *caller, const std::shared_ptr<T> &previous,
                           void (MRModelController::*setter)(const std::shared_ptr<T> &))
{
    const std::shared_ptr<HVUndoManager> undo = controller.hvUndoManager();
    if (!undo || !undo->isUndoRegistrationEnabled())
        return;
    const std::weak_ptr<MRModelController> weakController =
        std::static_pointer_cast<MRModelController>(controller.shared_from_this());
    undo->prepareWithInvocationTarget(&controller, caller, platform::toVariant(previous))
        .record([weakController, previous, setter] {
            if (const auto strong = weakController.lock())
                ((*strong).*setter)(previous);
        });
}

} // namespace

// ---- Way points ----

MRModelController::WayPoints MRModelController::selectedWayPoints() const
{
    return selectedOf<MRWayPoint>(_wayPointsController);
}

std::shared_ptr<MRWayPoint> MRModelController::selectedWayPoint() const
{
    return lastSelectedOf<MRWayPoint>(_wayPointsController);
}

bool MRModelController::isSelectedWayPoint(const MRWayPoint *wayPoint) const
{
    return isSelectedIn(_wayPointsController, wayPoint);
}

void MRModelController::setSelectedWayPoints(const WayPoints &list)
{
    setSelection(_wayPointsController, objectList(list));
}

void MRModelController::setSelectedWayPoint(const std::shared_ptr<MRWayPoint> &wayPoint)
{
    if (wayPoint == selectedWayPoint())
        return;
    setSelectedWayPoints(wayPoint ? WayPoints{wayPoint} : WayPoints());
}

void MRModelController::setSelectedWayPoint(const std::shared_ptr<MRWayPoint> &wayPoint, bool extend)
{
    extendSelection(_wayPointsController, wayPoint, extend);
}

void MRModelController::undoableSetSelectedWayPoint(const std::shared_ptr<MRWayPoint> &wayPoint)
{
    if (wayPoint)
        HVAssert(containsWayPoint(wayPoint.get()));
    registerSelectionUndo(*this, "undoableSetSelectedWayPoint:", selectedWayPoint(),
                          &MRModelController::undoableSetSelectedWayPoint);
    setSelectedWayPoint(wayPoint);
}

// ---- Sections ----

MRModelController::Sections MRModelController::selectedSections() const
{
    return selectedOf<MRSection>(_sectionsController);
}

std::shared_ptr<MRSection> MRModelController::selectedSection() const
{
    return lastSelectedOf<MRSection>(_sectionsController);
}

bool MRModelController::isSelectedSection(const MRSection *section) const
{
    return isSelectedIn(_sectionsController, section);
}

void MRModelController::setSelectedSections(const Sections &list)
{
    setSelection(_sectionsController, objectList(list), clearSelectedTrackPoint);
}

void MRModelController::setSelectedSection(const std::shared_ptr<MRSection> &section)
{
    if (section == selectedSection())
        return;
    if (!_sectionsController)
        return;
    // Every section that loses the selection, the selected one among them, loses its selected
    // track point; the new section keeps its own.
    for (const auto &selected : selectedSections()) {
        if (selected != section)
            selected->setSelectedTrackPointIndex(NSNotFound);
    }
    _sectionsController->setSelectedObjects(section ? platform::ObjectList{section} : platform::ObjectList());
}

void MRModelController::setSelectedSection(const std::shared_ptr<MRSection> &section, bool extend)
{
    extendSelection(_sectionsController, section, extend);
}

void MRModelController::undoableSetSelectedSection(const std::shared_ptr<MRSection> &section)
{
    if (section)
        HVAssert(containsSection(section.get()));
    registerSelectionUndo(*this, "undoableSetSelectedSection:", selectedSection(),
                          &MRModelController::undoableSetSelectedSection);
    setSelectedSection(section);
}

std::shared_ptr<MRTrackPoint> MRModelController::selectedTrackPoint() const
{
    if (const std::shared_ptr<MRSection> section = selectedSection())
        return section->selectedTrackPoint();
    return selectedWayPoint();
}

// ---- Routes ----

bool MRModelController::isSelectedRoute(const MRRoute *route) const
{
    return isSelectedIn(_routesController, route);
}

std::shared_ptr<MRRoute> MRModelController::selectedRoute() const
{
    return lastSelectedOf<MRRoute>(_routesController);
}

void MRModelController::setSelectedRoutes(const Routes &list)
{
    setSelection(_routesController, objectList(list));
}

void MRModelController::setSelectedRoute(const std::shared_ptr<MRRoute> &route)
{
    if (route == selectedRoute())
        return;
    setSelectedRoutes(route ? Routes{route} : Routes());
}

void MRModelController::undoableSetSelectedRoute(const std::shared_ptr<MRRoute> &route)
{
    if (route)
        HVAssert(containsRoute(route.get()));
    registerSelectionUndo(*this, "undoableSetSelectedRoute:", selectedRoute(),
                          &MRModelController::undoableSetSelectedRoute);
    setSelectedRoute(route);
}

void MRModelController::setSelectionToNone()
{
    setSelectedWayPoint(nullptr);
    setSelectedSection(nullptr);
    setSelectedRoute(nullptr);
}
