#include "MRModelController.h"

#include "HVArrayController.h"

#include "HVManagedUndoController.h"
#include "HVTaskQueue.h"
#include "HVTraceLog.h"
#include "HVUndoManager.h"
#include "MRRoute.h"
#include "MRSection.h"
#include "MRTrack.h"
#include "MRWayPoint.h"
#include "Object+MRKitLegacy.h"
#include "Platform/Foundation/ClassRegistration.h"
#include "Platform/Foundation/ClassRegistry.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/PropertyList.h"

#include <QDebug>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <typeinfo>

namespace {

// The model's assertions: report the broken rule and raise, leaving the model as it is.
[[noreturn]] void modelAssertionFailure(const char *function, const QString &text)
{
    platform::AssertionHandler::current().handleFailure(QString::fromUtf8(function), QString(), QStringLiteral(__FILE__),
                                                        __LINE__, text);
    Q_UNREACHABLE();
}

template<typename T>
QList<std::shared_ptr<T>> contentOf(const MRModelController::ArrayControllerPtr &controller)
{
    QList<std::shared_ptr<T>> result;
    if (!controller || !controller->content())
        return result;
    const platform::ObjectList &content = *controller->content();
    result.reserve(content.size());
    for (const platform::ObjectPtr &object : content) {
        if (auto element = std::dynamic_pointer_cast<T>(object))
            result.append(element);
    }
    return result;
}

qsizetype indexInController(const MRModelController::ArrayControllerPtr &controller, const platform::Object *object)
{
    if (!controller || !controller->content())
        return -1;
    const platform::ObjectList &content = *controller->content();
    for (qsizetype i = 0; i < content.size(); ++i) {
        if (content.at(i).get() == object)
            return i;
    }
    return -1;
}

const QString kModelSectionKey = QStringLiteral("modelSection");

// The operations the main task queue calls by name, and the origin, which panels observe (its
// changes are announced through the change queue).
const auto modelControllerClass = platform::ClassRegistration<MRModelController>(QStringLiteral("MRModelController"))
                                      .operation(QStringLiteral("processChangeNotificationQueue"),
                                                 &MRModelController::processChangeNotificationQueue)
                                      .property(QStringLiteral("originGeoPoint"), &MRModelController::originGeoPoint)
                                      .manualNotification({QStringLiteral("originGeoPoint")});

} // namespace

MRModelController::MRModelController()
{
    _changeNotificationQueue.reserve(500);
}

MRModelController::~MRModelController()
{
    dispose();
}

std::shared_ptr<MRModelControlling> MRModelController::self()
{
    return std::static_pointer_cast<MRModelController>(shared_from_this());
}

void MRModelController::dispose()
{
    if (_disposed)
        return;
    _disposed = true;
    flushCaches();
    platform::NotificationCenter::defaultCenter().removeObserver(this);
    // A scheduled flush of the change queue must not reach a disposed controller.
    HVTaskQueue::defaultMainQueue()->removeTarget(this);
    _changeNotificationQueue.clear();
    setUndoManager(nullptr);
    setRoutesController(nullptr);
    setSectionsController(nullptr);
    setWayPointsController(nullptr);
    // The kept content lists hold the model's objects.
    _wayPointMembers = {};
    _sectionMembers = {};
    _routeMembers = {};
}

// ---- Undo manager ----

std::shared_ptr<HVUndoManager> MRModelController::hvUndoManager() const
{
    return _undoController ? _undoController->undoManager() : nullptr;
}

platform::UndoManager *MRModelController::undoManager() const
{
    return _undoController ? _undoController->undoManager().get() : nullptr;
}

void MRModelController::setUndoManager(const std::shared_ptr<HVUndoManager> &undoManager)
{
    if (_undoController) {
        removeAllUndoActions();
        _undoController->unregisterAllObjects();
        _undoController.reset();
    }
    if (undoManager)
        _undoController = std::make_shared<HVManagedUndoController>(undoManager, shared_from_this());
}

// ---- Array controllers ----

void MRModelController::setWayPointsController(const ArrayControllerPtr &controller)
{
    if (controller == _wayPointsController)
        return;
    removeWayPoints(wayPoints());
    _wayPointsController = controller;
    if (_wayPointsController)
        startObservingWayPoints();
    if (_wayPointsController)
        _wayPointsController->setObjectClass(platform::ClassRegistry::classNamed(QStringLiteral("MRWayPoint")));
}

void MRModelController::setSectionsController(const ArrayControllerPtr &controller)
{
    if (controller == _sectionsController)
        return;
    removeSections(sections());
    _sectionsController = controller;
    if (_sectionsController)
        startObservingSections();
    if (_sectionsController)
        _sectionsController->setObjectClass(platform::ClassRegistry::classNamed(QStringLiteral("MRSection")));
}

void MRModelController::setRoutesController(const ArrayControllerPtr &controller)
{
    if (controller == _routesController)
        return;
    removeRoutes(routes());
    _routesController = controller;
    if (_routesController)
        _routesController->setObjectClass(platform::ClassRegistry::classNamed(QStringLiteral("MRRoute")));
}

// ---- Content ----

MRModelController::WayPoints MRModelController::wayPoints() const
{
    return contentOf<MRWayPoint>(_wayPointsController);
}

MRModelController::Sections MRModelController::sections() const
{
    return contentOf<MRSection>(_sectionsController);
}

MRModelController::Routes MRModelController::routes() const
{
    return contentOf<MRRoute>(_routesController);
}

bool MRModelController::containsWayPoint(const MRWayPoint *wayPoint) const
{
    return controllerContains(_wayPointsController, _wayPointMembers, wayPoint);
}

bool MRModelController::containsSection(const MRSection *section) const
{
    return controllerContains(_sectionsController, _sectionMembers, section);
}

bool MRModelController::containsRoute(const MRRoute *route) const
{
    return controllerContains(_routesController, _routeMembers, route);
}

bool MRModelController::controllerContains(const ArrayControllerPtr &controller, ContentMembers &members,
                                           const platform::Object *object) const
{
    if (!controller || !controller->content() || !object)
        return false;
    const platform::ObjectList &content = *controller->content();
    if (members.contentVersion != controller->contentVersion()) {
        members.contentVersion = controller->contentVersion();
        members.identities.clear();
        members.built = false;
        return std::any_of(content.begin(), content.end(),
                           [object](const platform::ObjectPtr &element) { return element.get() == object; });
    }
    if (!members.built) {
        members.identities.reserve(content.size());
        for (const platform::ObjectPtr &element : content)
            members.identities.insert(element.get());
        members.built = true;
    }
    return members.identities.contains(object);
}

qsizetype MRModelController::membersSizeBeforeChange(const ArrayControllerPtr &controller, const ContentMembers &members)
{
    if (!members.built || !controller || !controller->content() || members.contentVersion != controller->contentVersion())
        return -1;
    return controller->content()->size();
}

void MRModelController::followContentChange(const ArrayControllerPtr &controller, ContentMembers &members,
                                            qsizetype sizeBefore, const platform::Object *object, bool added)
{
    if (sizeBefore < 0 || !controller || !controller->content())
        return;
    if (members.contentVersion == controller->contentVersion())
        return;
    if (controller->content()->size() != sizeBefore + (added ? 1 : -1)) {
        members.built = false;
        return;
    }
    if (added)
        members.identities.insert(object);
    else
        members.identities.remove(object);
    members.contentVersion = controller->contentVersion();
}

std::shared_ptr<MRRoute> MRModelController::routeWithIdentifier(const QString &identifier) const
{
    for (const auto &route : routes()) {
        if (route->identifier() == identifier)
            return route;
    }
    return nullptr;
}

MRModelController::Routes MRModelController::routesContainingSection(const MRSection *section) const
{
    Routes result;
    for (const auto &route : routes()) {
        if (route->containsSection(section))
            result.append(route);
    }
    return result;
}

bool MRModelController::sectionsContainWayPoint(const MRWayPoint *wayPoint) const
{
    bool found = false;
    visitContent<MRSection>(_sectionsController, [&](const platform::ObjectPtr &, MRSection *section) {
        found = section->containsWayPoint(wayPoint);
        return !found;
    });
    return found;
}

bool MRModelController::containsSectionParallelWith(const MRSection *section) const
{
    bool found = false;
    visitContent<MRSection>(_sectionsController, [&](const platform::ObjectPtr &, MRSection *other) {
        found = other != section && other->isParallelWith(section);
        return !found;
    });
    return found;
}

bool MRModelController::canRemoveWayPoint(const MRWayPoint *wayPoint) const
{
    return wayPoint && containsWayPoint(wayPoint) && !sectionsContainWayPoint(wayPoint) && wayPoint->state() != 1;
}

bool MRModelController::canRemoveSection(const MRSection *section) const
{
    return section && containsSection(section) && routesContainingSection(section).isEmpty();
}

void MRModelController::setOriginGeoPoint(const GeoPoint &origin)
{
    _originGeoPoint = origin;
    appendChangeNotificationForKeyPath(QStringLiteral("originGeoPoint"), this);
}

// ---- Factories: nothing made here is added to the model ----

std::shared_ptr<MRWayPoint> MRModelController::makeWayPointWithGeoPoint(const GeoPoint &geoPoint, const QString &name) const
{
    HVEnsure(HVIsValidGeoPoint(geoPoint));
    auto wayPoint = MRWayPoint::wayPointWithGeoPoint(geoPoint);
    wayPoint->setName(name);
    return wayPoint;
}

std::shared_ptr<MRWayPoint> MRModelController::makeWayPointWithLongitude(double longitude, double latitude, double height,
                                                                         const QString &name) const
{
    qInfo().noquote() << QString::asprintf("makeWayPointWithLongitude:%f lat:%f", longitude, latitude);
    GeoPoint point = HVZeroGeoPoint;
    point.x = 0;
    point.y = 0;
    point.lon = longitude;
    point.lat = latitude;
    point.alt = height;
    point.weightCount = 1;
    point.time = 0;
    point.distance = -9999999.999999;
    point.course = -1;
    point.speed = -1;
    return makeWayPointWithGeoPoint(point, name);
}

std::shared_ptr<MRSection> MRModelController::makeSectionFromWayPoint(const std::shared_ptr<MRWayPoint> &wayPoint) const
{
    return wayPoint ? MRSection::sectionWithStartWayPoint(wayPoint) : nullptr;
}

void MRModelController::setWayPoints(const WayPoints &newWayPoints)
{
    const WayPoints current = wayPoints();
    QSet<const MRWayPoint *> currentSet;
    QSet<const MRWayPoint *> newSet;
    for (const auto &wayPoint : current)
        currentSet.insert(wayPoint.get());
    for (const auto &wayPoint : newWayPoints)
        newSet.insert(wayPoint.get());
    if (newWayPoints == current)
        return;
    WayPoints removed;
    for (const auto &wayPoint : current) {
        if (!newSet.contains(wayPoint.get()))
            removed.append(wayPoint);
    }
    WayPoints added;
    for (const auto &wayPoint : newWayPoints) {
        if (!currentSet.contains(wayPoint.get()))
            added.append(wayPoint);
    }
    removeWayPoints(removed);
    addWayPoints(added);
    setAllowsRelationCaching(false);
}

void MRModelController::setSections(const Sections &newSections)
{
    // The content itself handed back changes nothing.
    if (newSections == sections())
        return;
    removeSections(sections());
    addSections(newSections);
    setAllowsRelationCaching(false);
}

void MRModelController::setRoutes(const Routes &newRoutes)
{
    if (newRoutes == routes())
        return;
    removeRoutes(routes());
    addRoutes(newRoutes);
}

// ---- Way points ----

void MRModelController::addWayPoint(const std::shared_ptr<MRWayPoint> &wayPoint)
{
    if (!HVEnsureNotNil(wayPoint) || !HVEnsureNotNil(_wayPointsController))
        return;
    if (!HVEnsure(HVIsValidGeoPoint(wayPoint->geoPosition())) || !HVEnsure(wayPoint->hasCoordinates()))
        return;
    if (containsWayPoint(wayPoint.get()))
        return;
    const qsizetype membersBefore = membersSizeBeforeChange(_wayPointsController, _wayPointMembers);
    _wayPointsController->addObject(wayPoint);
    followContentChange(_wayPointsController, _wayPointMembers, membersBefore, wayPoint.get(), true);
    wayPoint->setModelController(self());
    flushCaches();
    observeWayPoint(wayPoint);
}

void MRModelController::addWayPoints(const WayPoints &list)
{
    if (list.size() <= 1 || !_wayPointsController) {
        for (const auto &wayPoint : list)
            addWayPoint(wayPoint);
        return;
    }
    // Many at once (a document being loaded): one change of the controller's content instead of
    // one per way point, each of which would look at the whole content again. Each way point is
    // checked and tied to the model as addWayPoint does.
    WayPoints accepted;
    accepted.reserve(list.size());
    QSet<const MRWayPoint *> taken;
    for (const auto &wayPoint : list) {
        if (!HVEnsureNotNil(wayPoint))
            continue;
        if (!HVEnsure(HVIsValidGeoPoint(wayPoint->geoPosition())) || !HVEnsure(wayPoint->hasCoordinates()))
            continue;
        if (taken.contains(wayPoint.get()) || containsWayPoint(wayPoint.get()))
            continue;
        taken.insert(wayPoint.get());
        accepted.append(wayPoint);
    }
    if (accepted.isEmpty())
        return;
    appendToController(_wayPointsController, platform::ObjectList(accepted.begin(), accepted.end()));
    _wayPointMembers.built = false;
    for (const auto &wayPoint : accepted) {
        wayPoint->setModelController(self());
        observeWayPoint(wayPoint);
    }
    flushCaches();
}

void MRModelController::appendToController(const ArrayControllerPtr &controller, const platform::ObjectList &objects)
{
    // The selection ends as adding one after the other leaves it: on the last one added.
    controller->addObjects(objects);
    if (controller->selectsInsertedObjects() && !objects.isEmpty())
        controller->setSelectionIndexes({controller->arrangedObjects().size() - 1});
}

void MRModelController::removeWayPoint(const std::shared_ptr<MRWayPoint> &wayPoint)
{
    if (!wayPoint)
        return;
    if (!containsWayPoint(wayPoint.get()))
        modelAssertionFailure(Q_FUNC_INFO, QStringLiteral("removeWayPoint not in map"));
    if (sectionsContainWayPoint(wayPoint.get()))
        modelAssertionFailure(Q_FUNC_INFO, QStringLiteral("cannot remove connected waypoint"));
    unobserveWayPoint(wayPoint);
    const qsizetype membersBefore = membersSizeBeforeChange(_wayPointsController, _wayPointMembers);
    _wayPointsController->removeObject(wayPoint);
    followContentChange(_wayPointsController, _wayPointMembers, membersBefore, wayPoint.get(), false);
    wayPoint->setModelController(nullptr);
    flushCaches();
}

void MRModelController::removeWayPoints(const WayPoints &list)
{
    const WayPoints copy = list;
    if (copy.size() < 2 || !_wayPointsController) {
        for (auto it = copy.rbegin(); it != copy.rend(); ++it)
            removeWayPoint(*it);
        return;
    }
    // One content change for the whole list (see removeSections).
    platform::ObjectList removed;
    removed.reserve(copy.size());
    for (auto it = copy.rbegin(); it != copy.rend(); ++it) {
        const auto &wayPoint = *it;
        if (!wayPoint)
            continue;
        if (!containsWayPoint(wayPoint.get()))
            modelAssertionFailure(Q_FUNC_INFO, QStringLiteral("removeWayPoint not in map"));
        if (sectionsContainWayPoint(wayPoint.get()))
            modelAssertionFailure(Q_FUNC_INFO, QStringLiteral("cannot remove connected waypoint"));
        removed.append(wayPoint);
    }
    for (const auto &object : removed)
        unobserveWayPoint(std::static_pointer_cast<MRWayPoint>(object));
    _wayPointsController->removeObjects(removed);
    _wayPointMembers.built = false;
    for (const auto &object : removed)
        std::static_pointer_cast<MRWayPoint>(object)->setModelController(nullptr);
    flushCaches();
}

// ---- Sections ----

void MRModelController::addSection(const std::shared_ptr<MRSection> &section)
{
    if (!section)
        modelAssertionFailure(Q_FUNC_INFO, QStringLiteral("cannot add NULL section"));
    if (!_sectionsController)
        modelAssertionFailure(Q_FUNC_INFO, QStringLiteral("sectionsController is NULL"));
    if (!section->valid())
        modelAssertionFailure(Q_FUNC_INFO, QStringLiteral("section not valid"));
    if (containsSection(section.get()))
        return;
    if (section->startWayPoint() && !containsWayPoint(section->startWayPoint().get()))
        addWayPoint(section->startWayPoint());
    if (section->endWayPoint() && !containsWayPoint(section->endWayPoint().get()))
        addWayPoint(section->endWayPoint());
    observeSection(section);
    section->updateTrackEdges();
    const qsizetype membersBefore = membersSizeBeforeChange(_sectionsController, _sectionMembers);
    _sectionsController->addObject(section);
    followContentChange(_sectionsController, _sectionMembers, membersBefore, section.get(), true);
    flushCaches();
    if (platform::debugEnabled())
        HVEnsure(containsSection(section.get()));
    const platform::IndexList indexes{indexInController(_sectionsController, section.get())};
    willChange(platform::KeyValueChangeKind::Insertion, indexes, kModelSectionKey);
    didChange(platform::KeyValueChangeKind::Insertion, indexes, kModelSectionKey);
}

void MRModelController::addSections(const Sections &list)
{
    if (list.size() <= 1 || !_sectionsController) {
        for (const auto &section : list)
            addSection(section);
        return;
    }
    // Many at once, as addWayPoints: the way points first, then one change of the content and
    // one insertion announcement for all the sections.
    Sections accepted;
    accepted.reserve(list.size());
    QSet<const MRSection *> taken;
    WayPoints ends;
    QSet<const MRWayPoint *> endsTaken;
    for (const auto &section : list) {
        if (!section)
            modelAssertionFailure(Q_FUNC_INFO, QStringLiteral("cannot add NULL section"));
        if (!section->valid())
            modelAssertionFailure(Q_FUNC_INFO, QStringLiteral("section not valid"));
        if (taken.contains(section.get()) || containsSection(section.get()))
            continue;
        taken.insert(section.get());
        accepted.append(section);
        for (const auto &wayPoint : {section->startWayPoint(), section->endWayPoint()}) {
            if (wayPoint && !endsTaken.contains(wayPoint.get()) && !containsWayPoint(wayPoint.get())) {
                endsTaken.insert(wayPoint.get());
                ends.append(wayPoint);
            }
        }
    }
    if (accepted.isEmpty())
        return;
    addWayPoints(ends);
    for (const auto &section : accepted) {
        observeSection(section);
        section->updateTrackEdges();
    }
    const qsizetype first = _sectionsController->arrangedObjects().size();
    appendToController(_sectionsController, platform::ObjectList(accepted.begin(), accepted.end()));
    _sectionMembers.built = false;
    flushCaches();
    platform::IndexList indexes;
    indexes.reserve(accepted.size());
    for (qsizetype i = 0; i < accepted.size(); ++i)
        indexes.append(first + i);
    willChange(platform::KeyValueChangeKind::Insertion, indexes, kModelSectionKey);
    didChange(platform::KeyValueChangeKind::Insertion, indexes, kModelSectionKey);
}

void MRModelController::removeSection(const std::shared_ptr<MRSection> &section)
{
    if (!section)
        modelAssertionFailure(Q_FUNC_INFO, QStringLiteral("cannot remove NULL section"));
    if (!routesContainingSection(section.get()).isEmpty())
        modelAssertionFailure(Q_FUNC_INFO, QStringLiteral("cannot remove section still contained in route"));
    const qsizetype index = indexInController(_sectionsController, section.get());
    if (index < 0)
        modelAssertionFailure(Q_FUNC_INFO, QStringLiteral("section to remove not part of the map: %1")
                                               .arg(section->description()));
    const platform::IndexList indexes{index};
    willChange(platform::KeyValueChangeKind::Removal, indexes, kModelSectionKey);
    unobserveSection(section);
    const qsizetype membersBefore = membersSizeBeforeChange(_sectionsController, _sectionMembers);
    _sectionsController->removeObject(section);
    followContentChange(_sectionsController, _sectionMembers, membersBefore, section.get(), false);
    flushCaches();
    didChange(platform::KeyValueChangeKind::Removal, indexes, kModelSectionKey);
    section->flushCaches(true);
    section->setInteractionState(MRSectionInteractionStateIdle);
    // A removed section lives on in the undo stack; a merge removes thousands of them, so their
    // points wait there as values until they are used again.
    if (const auto &track = section->track())
        track->compactTrackPoints();
}

void MRModelController::removeSection(const std::shared_ptr<MRSection> &section, bool cascade)
{
    if (cascade && section)
        removeRoutes(routesContainingSection(section.get()));
    removeSection(section);
}

void MRModelController::removeSections(const Sections &list)
{
    const Sections copy = list;
    if (copy.size() < 2 || !_sectionsController || !_sectionsController->content()) {
        for (auto it = copy.rbegin(); it != copy.rend(); ++it)
            removeSection(*it);
        return;
    }
    // One content change for the whole list: the array controller walks its whole content on
    // each change, so removing a large network one section at a time (as closing a document
    // does) would take quadratic time. Every section is checked before anything changes.
    QHash<const platform::Object *, qsizetype> positions;
    const platform::ObjectList &content = *_sectionsController->content();
    positions.reserve(content.size());
    for (qsizetype i = content.size() - 1; i >= 0; --i)
        positions.insert(content.at(i).get(), i);
    QList<std::shared_ptr<MRSection>> removed;
    platform::IndexList indexes;
    QSet<const MRSection *> seen;
    removed.reserve(copy.size());
    indexes.reserve(copy.size());
    for (auto it = copy.rbegin(); it != copy.rend(); ++it) {
        const auto &section = *it;
        if (!section)
            modelAssertionFailure(Q_FUNC_INFO, QStringLiteral("cannot remove NULL section"));
        if (!routesContainingSection(section.get()).isEmpty())
            modelAssertionFailure(Q_FUNC_INFO, QStringLiteral("cannot remove section still contained in route"));
        const auto position = positions.constFind(section.get());
        if (position == positions.constEnd())
            modelAssertionFailure(Q_FUNC_INFO, QStringLiteral("section to remove not part of the map: %1")
                                                   .arg(section->description()));
        if (seen.contains(section.get()))
            continue;
        seen.insert(section.get());
        removed.append(section);
        indexes.append(*position);
    }
    std::sort(indexes.begin(), indexes.end());
    willChange(platform::KeyValueChangeKind::Removal, indexes, kModelSectionKey);
    for (const auto &section : removed)
        unobserveSection(section);
    _sectionsController->removeObjects(platform::ObjectList(removed.begin(), removed.end()));
    _sectionMembers.built = false;
    flushCaches();
    didChange(platform::KeyValueChangeKind::Removal, indexes, kModelSectionKey);
    for (const auto &section : removed) {
        section->flushCaches(true);
        section->setInteractionState(MRSectionInteractionStateIdle);
        if (const auto &track = section->track())
            track->compactTrackPoints();
    }
}

// ---- Routes ----

void MRModelController::addRoute(const std::shared_ptr<MRRoute> &route)
{
    if (!HVEnsureNotNil(route) || !HVEnsureNotNil(_routesController) || !HVEnsure(!containsRoute(route.get())))
        return;
    if (!HVEnsure(route->validateForConsistency()) || !HVEnsureNotNil(route->startWayPoint())
        || !HVEnsureNotNil(route->lastWayPoint()))
        return;
    while (routeWithIdentifier(route->identifier()))
        route->setDefaultIdentifier();
    const qsizetype membersBefore = membersSizeBeforeChange(_routesController, _routeMembers);
    _routesController->addObject(route);
    followContentChange(_routesController, _routeMembers, membersBefore, route.get(), true);
    if (!containsWayPoint(route->startWayPoint().get()))
        addWayPoint(route->startWayPoint());
    const std::shared_ptr<MRWayPoint> last = route->lastWayPoint();
    if (!containsWayPoint(last.get()))
        addWayPoint(last);
    const MRRoute::Sections routeSections = route->sections();
    for (auto it = routeSections.rbegin(); it != routeSections.rend(); ++it) {
        if (!containsSection(it->get()))
            addSection(*it);
    }
    observeRoute(route);
    _routesController->rearrangeObjects();
}

void MRModelController::addRoutes(const Routes &list)
{
    for (const auto &route : list)
        addRoute(route);
}

void MRModelController::removeRoute(const std::shared_ptr<MRRoute> &route)
{
    if (!route)
        return;
    if (_routesController) {
        platform::ObjectList selection = _routesController->selectedObjects();
        if (selection.removeAll(route) > 0)
            _routesController->setSelectedObjects(selection);
    }
    unobserveRoute(route);
    const qsizetype membersBefore = membersSizeBeforeChange(_routesController, _routeMembers);
    _routesController->removeObject(route);
    followContentChange(_routesController, _routeMembers, membersBefore, route.get(), false);
}

void MRModelController::removeRoutes(const Routes &list)
{
    const Routes copy = list;
    if (copy.size() < 2 || !_routesController) {
        for (auto it = copy.rbegin(); it != copy.rend(); ++it)
            removeRoute(*it);
        return;
    }
    // One content change for the whole list (see removeSections).
    platform::ObjectList removed;
    removed.reserve(copy.size());
    for (auto it = copy.rbegin(); it != copy.rend(); ++it) {
        if (*it)
            removed.append(*it);
    }
    platform::ObjectList selection = _routesController->selectedObjects();
    qsizetype deselected = 0;
    for (const auto &route : removed)
        deselected += selection.removeAll(route);
    if (deselected > 0)
        _routesController->setSelectedObjects(selection);
    for (const auto &route : removed)
        unobserveRoute(std::static_pointer_cast<MRRoute>(route));
    _routesController->removeObjects(removed);
    _routeMembers.built = false;
}

// ---- Observing elements ----

void MRModelController::observeWayPoint(const std::shared_ptr<MRWayPoint> &wayPoint)
{
    if (_undoController && wayPoint)
        _undoController->registerObject(wayPoint);
}

void MRModelController::unobserveWayPoint(const std::shared_ptr<MRWayPoint> &wayPoint)
{
    if (_undoController && wayPoint)
        _undoController->unregisterObject(wayPoint);
}

void MRModelController::observeSection(const std::shared_ptr<MRSection> &section)
{
    if (!HVAssertNotNil(section) || !HVAssertNil(section->modelController()))
        return;
    section->setModelController(self());
    if (_undoController)
        _undoController->registerObject(section);
}

void MRModelController::unobserveSection(const std::shared_ptr<MRSection> &section)
{
    if (!containsSection(section.get()))
        modelAssertionFailure(Q_FUNC_INFO, QStringLiteral("cannot unobserve section not in map"));
    section->setModelController(nullptr);
    if (_undoController)
        _undoController->unregisterObject(section);
}

void MRModelController::observeRoute(const std::shared_ptr<MRRoute> &route)
{
    if (!HVAssertNotNil(route) || !HVAssert(containsRoute(route.get())))
        return;
    route->setModelController(self());
    if (_undoController)
        _undoController->registerObject(route);
}

void MRModelController::unobserveRoute(const std::shared_ptr<MRRoute> &route)
{
    if (!containsRoute(route.get()))
        modelAssertionFailure(Q_FUNC_INFO, QStringLiteral("cannot unobserve route not in model"));
    route->setModelController(nullptr);
    if (_undoController)
        _undoController->unregisterObject(route);
}

void MRModelController::startObservingWayPoints()
{
    for (const auto &wayPoint : wayPoints())
        observeWayPoint(wayPoint);
}

void MRModelController::stopObservingWayPoints()
{
    for (const auto &wayPoint : wayPoints())
        unobserveWayPoint(wayPoint);
}

void MRModelController::startObservingSections()
{
    if (!_sectionsController)
        return;
    for (const auto &section : sections())
        observeSection(section);
}

void MRModelController::stopObservingSections()
{
    if (!_sectionsController)
        return;
    for (const auto &section : sections())
        unobserveSection(section);
}

void MRModelController::removeAllUndoActions()
{
    const std::shared_ptr<HVUndoManager> manager = hvUndoManager();
    if (manager && manager->groupingLevel() != 0)
        manager->removeAllActions();
}

// ---- Interaction states ----

void MRModelController::sortSectionsByInteractionState()
{
    if (!_sectionsController || !_sectionsController->content())
        return;
    const auto before = [](const platform::ObjectPtr &a, const platform::ObjectPtr &b) {
        return static_cast<const MRSection &>(*a).compareInteractionState(static_cast<const MRSection &>(*b)) < 0;
    };
    // A stable sort of a list already in order changes nothing: the array, its observers and
    // the relation index built from it are left alone.
    const platform::ObjectList &current = *_sectionsController->content();
    if (std::is_sorted(current.begin(), current.end(), before))
        return;
    platform::ObjectList content = current;
    std::stable_sort(content.begin(), content.end(), before);
    // Only the order changes: the array controller of the document need not compare the whole
    // content to find the sections that came and went.
    if (auto *hvController = dynamic_cast<HVArrayController *>(_sectionsController.get()))
        hvController->setRearrangedContent(content);
    else
        _sectionsController->setContent(content);
}

bool MRModelController::setSectionToState(const std::shared_ptr<MRSection> &section, std::int64_t state)
{
    if (!section || section->interactionState() == static_cast<std::uint64_t>(state))
        return false;
    section->setInteractionState(static_cast<std::uint64_t>(state));
    if (!_cachedProcess)
        sortSectionsByInteractionState();
    return true;
}

bool MRModelController::setSectionsToState(const Sections &list, std::int64_t state)
{
    _cachedProcess = true;
    bool changed = false;
    for (qsizetype i = 0; i < list.size(); ++i)
        changed = setSectionToState(list.at(i), state) || changed;
    _cachedProcess = false;
    sortSectionsByInteractionState();
    return changed;
}

void MRModelController::setSectionsState(std::int64_t state)
{
    // setSectionsToState over every section, walking the array's own (shared) list rather than
    // a typed copy of it: a reset runs twice per route lookup over networks of many thousand
    // sections, most of which already have the state.
    _cachedProcess = true;
    if (_sectionsController && _sectionsController->content()) {
        const platform::ObjectList content = *_sectionsController->content();
        const auto wanted = static_cast<std::uint64_t>(state);
        for (const platform::ObjectPtr &object : content) {
            // Plain sections (nearly all) skip the full dynamic cast.
            platform::Object *element = object.get();
            auto *section = element && typeid(*element) == typeid(MRSection) ? static_cast<MRSection *>(element)
                                                                               : dynamic_cast<MRSection *>(element);
            if (section && section->interactionState() != wanted)
                section->setInteractionState(wanted);
        }
    }
    _cachedProcess = false;
    sortSectionsByInteractionState();
}

void MRModelController::setSectionsStateForRoute(const std::shared_ptr<MRRoute> &route)
{
    if (!route)
        return;
    // The sections are ordered by their states once, after the last: ordering them after each
    // would sort the whole network once per section of the route.
    const bool caching = _cachedProcess;
    _cachedProcess = true;
    bool changed = false;
    for (qsizetype i = 0; i < route->sections().size(); ++i) {
        const std::shared_ptr<MRSection> section = route->sections().at(i);
        if (section->interactionState() <= 2) {
            changed = setSectionToState(section, route->countUsesOfSection(section.get()) > 1
                                                     ? MRSectionInteractionStateUsedRepeatedly
                                                     : MRSectionInteractionStateUsed)
                      || changed;
        }
    }
    _cachedProcess = caching;
    if (changed && !caching)
        sortSectionsByInteractionState();
}

MRModelController::Sections *MRModelController::reorderSectionsByInteractionState(Sections *list) const
{
    if (list && list->size() > 1) {
        std::stable_sort(list->begin(), list->end(),
                         [](const std::shared_ptr<MRSection> &a, const std::shared_ptr<MRSection> &b) {
                             return a->compareInteractionState(*b) < 0;
                         });
    }
    return list;
}

// ---- Checks ----

bool MRModelController::hasCoordinates()
{
    if (_hasCoordinates)
        return true;
    // Every way point and every point of every section; a network without any has coordinates,
    // but only for now: the first points it gets decide. The points are visited in place:
    // collecting the shared ones first would cost a large network a million set entries on
    // every open.
    const auto pointHasCoordinates = [](const std::shared_ptr<MRTrackPoint> &point) { return point->hasCoordinates(); };
    const WayPoints allWayPoints = wayPoints();
    bool any = !allWayPoints.isEmpty();
    bool all = std::all_of(allWayPoints.begin(), allWayPoints.end(), pointHasCoordinates);
    if (all) {
        for (const auto &section : sections()) {
            const MRTrack::TrackPoints points = section->trackPoints();
            any = any || !points.isEmpty();
            if (!std::all_of(points.begin(), points.end(), pointHasCoordinates)) {
                all = false;
                break;
            }
        }
    }
    if (!any)
        return true;
    _hasCoordinates = all;
    return _hasCoordinates;
}

bool MRModelController::validModelSection(const std::shared_ptr<MRSection> &section) const
{
    const QString selector = QStringLiteral("validModelSection:");
    const auto address = [&section] { return QString::asprintf("%p", static_cast<const void *>(section.get())); };
    if (!section || !section->valid()) {
        qWarning().noquote() << QStringLiteral("# %1:<%2> failed").arg(selector, address());
        return false;
    }
    const bool contained = containsSection(section.get());
    if (section->modelController()) {
        if (!contained)
            qWarning().noquote()
                << QStringLiteral("# %1:<%2> has modelController set but is not part of the model").arg(selector, address());
        return true;
    }
    if (contained)
        modelAssertionFailure(Q_FUNC_INFO,
                              QStringLiteral("modelSection has no modelController set but is still part of the model"));
    qWarning().noquote() << QStringLiteral("# %1:<%2> failed").arg(selector, address());
    return false;
}

bool MRModelController::validModelSections(const Sections &list) const
{
    return std::all_of(list.begin(), list.end(),
                       [this](const std::shared_ptr<MRSection> &section) { return validModelSection(section); });
}

// ---- Relation caching ----

void MRModelController::setAllowsRelationCaching(bool allows)
{
    if (allows) {
        if (_cachedProcess)
            modelAssertionFailure(Q_FUNC_INFO, QStringLiteral("Paranoid: recursion of caching? setAllowsRelationCaching:%1")
                                                   .arg(QStringLiteral("YES")));
        _cachedProcess = true;
        _cachedSectionsForWayPoints = std::make_unique<RelationCache>();
        // Processes over one network ask about as many way points each time: room for the last
        // process's answers saves growing the table step by step.
        _cachedSectionsForWayPoints->reserve(std::max<qsizetype>(100, _lastWayPointCacheSize));
        _cachedSectionsNearSection = std::make_unique<RelationCache>();
        _cachedSectionsNearSection->reserve(100);
        // The index of an earlier process stays while the array is the same; it is checked
        // against the sections' ends before first use.
        _relationIndexChecked = false;
        _cacheHits = 0;
        _cacheMisses = 0;
        qInfo().noquote() << QStringLiteral("# model cache enable");
        return;
    }
    if (!_cachedProcess)
        return;
    _cachedProcess = false;
    if (_cachedSectionsForWayPoints)
        _lastWayPointCacheSize = _cachedSectionsForWayPoints->size();
    _cachedSectionsForWayPoints.reset();
    _cachedSectionsNearSection.reset();
    _relationIndexChecked = false;
    HVTrace(QString::asprintf("Model cache disable, hits: %ld, misses: %ld (%.2f)", static_cast<long>(_cacheHits),
                              static_cast<long>(_cacheMisses),
                              _cacheMisses ? double(_cacheHits) / double(_cacheMisses) : 0.0));
}

void MRModelController::flushCaches()
{
    // The relation index outlives caching processes; any change of the network drops it (and
    // the sections it holds). Outside a caching process nothing else is kept that could be stale.
    _relationIndex.reset();
    _relationIndexChecked = false;
    if (!_cachedProcess)
        return;
    if (_cachedSectionsForWayPoints)
        _cachedSectionsForWayPoints->clear();
    if (_cachedSectionsNearSection)
        _cachedSectionsNearSection->clear();
    // The sections' connected-section sets are kept from one query to the next during a
    // caching process; after a change of the network they may miss a new neighbour.
    for (const auto &section : sections())
        section->flushCachedConnectedSections();
    sortSectionsByLocation();
}

// ---- What the elements ask of the controller ----

bool MRModelController::shouldChange(MRModelChange, platform::Object *, const QVariant &)
{
    return true;
}

void MRModelController::willChange(MRModelChange, platform::Object *, const QVariant &)
{
}

// Elements report geometry changes synchronously from inside their setters, so sections and
// routes that depend on the element are brought in step before the setter returns.
void MRModelController::didChange(MRModelChange change, platform::Object *object, const QVariant &)
{
    if (change == MRModelWayPointLocationChange) {
        auto *moved = dynamic_cast<MRWayPoint *>(object);
        if (!moved)
            return;
        const auto wayPoint = std::static_pointer_cast<MRWayPoint>(moved->shared_from_this());
        for (const auto &section : sectionsContainingWayPoint(moved))
            section->updateTrackForWayPoint(wayPoint);
        for (const auto &route : routesContainingWayPoint(moved)) {
            route->willChangeValueForKey(QStringLiteral("arrangedRoutePoints"));
            route->didChangeValueForKey(QStringLiteral("arrangedRoutePoints"));
        }
        flushCaches();
    } else if (change == MRModelSectionDistanceChange) {
        const auto *section = dynamic_cast<MRSection *>(object);
        if (!section)
            return;
        // The routes' points and lengths follow the section's new geometry; like every
        // triggered change, this is announced only on the main thread.
        for (const auto &route : routesContainingSection(section)) {
            MRKitLegacy::triggerChangeValueForKey(route.get(), QStringLiteral("arrangedRoutePoints"));
            MRKitLegacy::triggerChangeValueForKey(route.get(), QStringLiteral("distance"));
        }
    }
}

double MRModelController::distanceToOriginForWayPoint(const MRWayPoint *wayPoint) const
{
    const bool zeroOrigin = _originGeoPoint.x == HVZeroGeoPoint.x && _originGeoPoint.y == HVZeroGeoPoint.y
                            && _originGeoPoint.lon == HVZeroGeoPoint.lon
                            && _originGeoPoint.lat == HVZeroGeoPoint.lat;
    if (!wayPoint || zeroOrigin || !HVIsValidGeoPoint(_originGeoPoint))
        return 0.0;
    return wayPoint->distanceToGeoPoint(_originGeoPoint);
}

void MRModelController::appendChangeNotificationForKeyPath(const QString &keyPath, platform::Object *target)
{
    if (!target)
        modelAssertionFailure(Q_FUNC_INFO, QStringLiteral("missing target"));
    if (keyPath.isNull())
        modelAssertionFailure(Q_FUNC_INFO, QStringLiteral("missing  key"));
    // The entry keeps its target alive until the announcement, so the target must be owned by a
    // shared pointer (std::bad_weak_ptr otherwise) rather than be referred to after it is gone.
    appendToChangeNotificationQueue({{MRChangeNotificationTargetKey, QVariant::fromValue(target->shared_from_this())},
                                     {MRChangeNotificationContextKey, keyPath},
                                     {MRChangeNotificationCallerMethodKey,
                                      QStringLiteral("appendChangeNotificationForKeyPath:withTarget:")}});
}

// The last saved state of the scratch snapshot is what the model looked like before the change
// that failed; the exception itself is reported by the caller.
void MRModelController::handleModelChangeException(const std::exception_ptr &)
{
    const QString separator = QStringLiteral("===================");
    const QVariantMap &state = _modelSnapshot->savedSerializedState();
    const QString text = state.isEmpty()
                             ? QStringLiteral("(null)")
                             : QString::fromUtf8(platform::PropertyList::write(state, platform::PropertyList::Format::Xml));
    platform::systemLog(separator);
    platform::systemLog(QStringLiteral("\n%1\n").arg(text));
    platform::systemLog(separator);
}
