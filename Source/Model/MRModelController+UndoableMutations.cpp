#include "MRModelController.h"
#include "MRWayPointLookup.h"

#include "HVDebug.h"
#include "HVManagedUndoController.h"
#include "HVUndoManager.h"
#include "MRRoute.h"
#include "MRSection.h"
#include "MRSequence.h"
#include "MRWayPoint.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Exception.h"

#include <QDebug>

#include <typeinfo>

namespace {

// Undo action names come from the application's strings; without a translation the key itself
// is the text.
QString localizedActionName(const QString &key)
{
    return platform::Bundle::main().localizedStringForKey(key, QStringLiteral(""));
}

// The localized format (with one "%@") filled with the localized argument.
QString localizedActionName(const QString &formatKey, const QString &argumentKey)
{
    QString format = localizedActionName(formatKey);
    const qsizetype placeholder = format.indexOf(QLatin1String("%@"));
    if (placeholder >= 0)
        format.replace(placeholder, 2, localizedActionName(argumentKey));
    return format;
}

void logCaught(const char *selector, const std::exception_ptr &exception)
{
    qWarning().noquote() << QStringLiteral("# %1 catched: %2")
                                .arg(QString::fromLatin1(selector), platform::describeException(exception));
}

bool isExactly(const platform::Object &object, const std::type_info &type)
{
    return typeid(object) == type;
}

std::weak_ptr<MRModelController> weakOf(MRModelController &controller)
{
    return std::static_pointer_cast<MRModelController>(controller.shared_from_this());
}

} // namespace

// ---- Adding ----

void MRModelController::undoableAddWayPoint(const std::shared_ptr<MRWayPoint> &wayPoint)
{
    HVAssertNotNil(wayPoint);
    HVAssert(HVIsValidGeoPoint(wayPoint->geoPosition()));
    if (containsWayPoint(wayPoint.get()))
        return;
    const std::shared_ptr<HVUndoManager> undo = hvUndoManager();
    if (undo && undo->isUndoRegistrationEnabled())
        undoableInsertObject(wayPoint);
    else
        addWayPoint(wayPoint);
}

MRModelController::WayPoints MRModelController::undoableAddWayPoints(const WayPoints &list)
{
    WayPoints added;
    if (list.size() <= 1) {
        for (const auto &wayPoint : list) {
            if (!canAddWayPoint(wayPoint))
                continue;
            undoableAddWayPoint(wayPoint);
            added.append(wayPoint);
        }
        return added;
    }
    // Many at once (a file of way points): the rule of canAddWayPoint with the way points looked
    // up by place, and one change of the controller's content with an undo step for each way
    // point, as adding them one after the other registers them. One by one, each way point would
    // be compared with every one before it and each change would be told to every observer.
    MRWayPointLookup lookup(wayPoints());
    for (const auto &wayPoint : list) {
        if (!wayPoint || !wayPoint->hasCoordinates() || !HVIsValidGeoPoint(wayPoint->geoPosition())
            || containsWayPoint(wayPoint.get()) || lookup.contains(wayPoint.get())
            || !lookup.matching(wayPoint, WayPointAccuracy).isEmpty())
            continue;
        lookup.insert(wayPoint);
        added.append(wayPoint);
    }
    if (added.isEmpty())
        return added;
    const std::shared_ptr<HVUndoManager> undo = hvUndoManager();
    const bool registering = undo && undo->isUndoRegistrationEnabled();
    if (registering && !undo->isUndoing())
        undo->setActionName(localizedActionName(QStringLiteral("addWayPoint")));
    addWayPoints(added);
    if (registering) {
        const std::weak_ptr<MRModelController> weakSelf = weakOf(*this);
        for (const auto &wayPoint : std::as_const(added)) {
            const platform::ObjectPtr object = wayPoint;
            undo->prepareWithInvocationTarget(this, "undoableInsertObject:", platform::toVariant(object))
                .record([weakSelf, object] {
                    if (const auto controller = weakSelf.lock())
                        controller->undoableDeleteObject(object);
                });
        }
    }
    return added;
}

std::shared_ptr<MRWayPoint> MRModelController::undoableAddWayPointAtGeoPoint(const GeoPoint &geoPoint,
                                                                              const QString &name)
{
    if (!canAddWayPointAtGeoPoint(geoPoint))
        return nullptr;
    const std::shared_ptr<MRWayPoint> wayPoint = makeWayPointWithGeoPoint(geoPoint, name);
    undoableAddWayPoint(wayPoint);
    return wayPoint;
}

std::shared_ptr<MRWayPoint> MRModelController::undoableAddWayPointAtGeoPoint(const GeoPoint &geoPoint)
{
    if (!canAddWayPointAtGeoPoint(geoPoint))
        return nullptr;
    return undoableAddWayPointAtGeoPoint(geoPoint, QString());
}

void MRModelController::undoableAddSection(const std::shared_ptr<MRSection> &section)
{
    HVAssertNotNil(section);
    if (containsSection(section.get()))
        return;
    undoableAddWayPoint(section->startWayPoint());
    undoableAddWayPoint(section->endWayPoint());
    const std::shared_ptr<HVUndoManager> undo = hvUndoManager();
    if (undo && undo->isUndoRegistrationEnabled())
        undoableInsertObject(section);
    else
        addSection(section);
}

void MRModelController::undoableAddSections(const Sections &list)
{
    for (const auto &section : list)
        undoableAddSection(section);
}

// Way points, sections and the route each get an undo action of their own, in this order, so
// that undoing the group takes the route out first, then its new sections, then its new way
// points, as the removal rules require.
void MRModelController::undoableAddRoute(const std::shared_ptr<MRRoute> &route)
{
    HVAssertNotNil(route);
    if (containsRoute(route.get()))
        return;
    const std::shared_ptr<HVUndoManager> undo = hvUndoManager();
    if (!undo || !undo->isUndoRegistrationEnabled()) {
        addRoute(route);
        return;
    }
    undoableAddWayPoint(route->startWayPoint());
    undoableAddWayPoint(route->lastWayPoint());
    undoableAddSections(route->sections());
    undoableInsertObject(route);
}

std::shared_ptr<MRSection> MRModelController::addSectionFrom(const std::shared_ptr<MRWayPoint> &from,
                                                             const std::shared_ptr<MRWayPoint> &toWayPoint)
{
    const std::shared_ptr<MRSection> section = makeSectionFromWayPoint(from);
    HVAssertNotNil(section);
    section->trackToWayPoint(toWayPoint);
    undoableAddSection(section);
    return section;
}

std::shared_ptr<MRSection> MRModelController::addSectionWithTrackPoints(
    const QList<std::shared_ptr<MRTrackPoint>> &trackPoints)
{
    if (trackPoints.isEmpty())
        return nullptr;
    const std::shared_ptr<MRSection> section = MRSection::sectionWithTrackPoints(trackPoints);
    undoableAddSection(section);
    return section;
}

void MRModelController::undoableAddSequence(const std::shared_ptr<MRSequence> &sequence)
{
    HVAssertNotNil(sequence);
    HVAssertNotNil(sequence->assertValid());
    HVAssertNotNil(sequence->end());
    for (const auto &wayPoint : sequence->arrangedWayPoints())
        undoableAddWayPoint(wayPoint);
    for (const auto &section : sequence->path())
        undoableAddSection(section);
}

void MRModelController::undoableAddSequences(const QList<std::shared_ptr<MRSequence>> &sequences)
{
    for (const auto &sequence : sequences)
        undoableAddSequence(sequence);
}

// ---- Insertion and deletion with their inverses ----

void MRModelController::undoableInsertObject(const platform::ObjectPtr &object)
{
    HVAssertNotNil(object);
    const std::shared_ptr<HVUndoManager> undo = hvUndoManager();
    const bool named = undo && !undo->isUndoing();

    // What the insertion may bring into the model that is not in it yet: the element, its way
    // points and, for a route, its sections. A failed insertion takes these out again.
    WayPoints newWayPoints;
    Sections newSections;
    const auto noteWayPoint = [this, &newWayPoints](const std::shared_ptr<MRWayPoint> &wayPoint) {
        if (wayPoint && !containsWayPoint(wayPoint.get()) && !newWayPoints.contains(wayPoint))
            newWayPoints.append(wayPoint);
    };
    const auto noteSection = [this, &newSections, &noteWayPoint](const std::shared_ptr<MRSection> &section) {
        if (!section || containsSection(section.get()) || newSections.contains(section))
            return;
        newSections.append(section);
        noteWayPoint(section->startWayPoint());
        noteWayPoint(section->endWayPoint());
    };
    const auto newRoute = std::dynamic_pointer_cast<MRRoute>(object);
    const bool routeIsNew = newRoute && !containsRoute(newRoute.get());
    if (const auto wayPoint = std::dynamic_pointer_cast<MRWayPoint>(object))
        noteWayPoint(wayPoint);
    else if (const auto section = std::dynamic_pointer_cast<MRSection>(object))
        noteSection(section);
    else if (newRoute) {
        noteWayPoint(newRoute->startWayPoint());
        noteWayPoint(newRoute->lastWayPoint());
        for (const auto &section : newRoute->sections())
            noteSection(section);
    }

    // Takes out, in the order the removal rules need, what the failed insertion put into the
    // model, and lets go of sections that were tied to the model before they reached its content.
    const auto rollBack = [&] {
        try {
            if (routeIsNew && containsRoute(newRoute.get()))
                removeRoute(newRoute);
            for (auto it = newSections.rbegin(); it != newSections.rend(); ++it) {
                if (containsSection(it->get()))
                    removeSection(*it);
            }
            for (auto it = newWayPoints.rbegin(); it != newWayPoints.rend(); ++it) {
                if (containsWayPoint(it->get()))
                    removeWayPoint(*it);
            }
        } catch (...) {
            logCaught("undoableInsertObject:", std::current_exception());
        }
        for (const auto &section : newSections) {
            if (section->modelController().get() == this && !containsSection(section.get())) {
                section->setModelController(nullptr);
                if (_undoController)
                    _undoController->unregisterObject(section);
            }
        }
    };

    try {
        if (dynamic_cast<const MRWayPoint *>(object.get())) {
            if (named)
                undo->setActionName(localizedActionName(QStringLiteral("addWayPoint")));
            addWayPoint(std::static_pointer_cast<MRWayPoint>(object));
        } else if (isExactly(*object, typeid(MRSection))) {
            const auto section = std::static_pointer_cast<MRSection>(object);
            if (containsSection(section.get()))
                return;
            if (named)
                undo->setActionName(localizedActionName(QStringLiteral("addSection")));
            addSection(section);
        } else if (isExactly(*object, typeid(MRRoute))) {
            if (named)
                undo->setActionName(localizedActionName(QStringLiteral("undoAdd"), QStringLiteral("route")));
            addRoute(std::static_pointer_cast<MRRoute>(object));
        } else {
            hvdebug::fail(HV_CHECK_SITE(true), "attempt to insert unknown object class");
        }
        // The plain additions decline an element they cannot take (an invalid position, an
        // inconsistent route) without raising; the deletion registered for an insertion that did
        // not happen would fail on undo, so this is a failed insertion too.
        if (!containsWayPoint(dynamic_cast<const MRWayPoint *>(object.get()))
            && !containsSection(dynamic_cast<const MRSection *>(object.get()))
            && !containsRoute(dynamic_cast<const MRRoute *>(object.get())))
            hvdebug::fail(HV_CHECK_SITE(true), "object not inserted into the model");
    } catch (...) {
        // A half-inserted element (a route without its sections, a section without its
        // controller entry) would be saved with the document: take it out again and let the
        // caller know that nothing was inserted.
        const std::exception_ptr failure = std::current_exception();
        logCaught("undoableInsertObject:", failure);
        rollBack();
        removeAllUndoActions();
        std::rethrow_exception(failure);
    }

    if (undo && undo->isUndoRegistrationEnabled()) {
        const std::weak_ptr<MRModelController> weakSelf = weakOf(*this);
        undo->prepareWithInvocationTarget(this, "undoableInsertObject:", platform::toVariant(object))
            .record([weakSelf, object] {
                if (const auto controller = weakSelf.lock())
                    controller->undoableDeleteObject(object);
            });
    }
}

void MRModelController::undoableDeleteObject(const platform::ObjectPtr &object)
{
    HVAssertNotNil(object);
    const std::shared_ptr<HVUndoManager> undo = hvUndoManager();
    const bool named = undo && !undo->isUndoing();

    // The inverse goes in before the removal; a deselection registers its own inverse before it,
    // so undo re-inserts the element and then selects it again.
    const auto registerInverse = [this, &undo, &object] {
        if (!undo || !undo->isUndoRegistrationEnabled())
            return;
        const std::weak_ptr<MRModelController> weakSelf = weakOf(*this);
        undo->prepareWithInvocationTarget(this, "undoableDeleteObject:", platform::toVariant(object))
            .record([weakSelf, object] {
                if (const auto controller = weakSelf.lock())
                    controller->undoableInsertObject(object);
            });
    };

    try {
        if (isExactly(*object, typeid(MRWayPoint))) {
            const auto wayPoint = std::static_pointer_cast<MRWayPoint>(object);
            if (!containsWayPoint(wayPoint.get()) || !canRemoveWayPoint(wayPoint.get()))
                return;
            if (isSelectedWayPoint(wayPoint.get()))
                undoableSetSelectedWayPoint(nullptr);
            registerInverse();
            if (named)
                undo->setActionName(localizedActionName(QStringLiteral("deleteWayPoint")));
            removeWayPoint(wayPoint);
        } else if (isExactly(*object, typeid(MRSection))) {
            const auto section = std::static_pointer_cast<MRSection>(object);
            if (!containsSection(section.get()) || !canRemoveSection(section.get()))
                return;
            if (isSelectedSection(section.get()))
                undoableSetSelectedSection(nullptr);
            registerInverse();
            if (named)
                undo->setActionName(localizedActionName(QStringLiteral("deleteSection")));
            removeSection(section);
        } else if (isExactly(*object, typeid(MRRoute))) {
            const auto route = std::static_pointer_cast<MRRoute>(object);
            if (isSelectedRoute(route.get()))
                undoableSetSelectedRoute(nullptr);
            registerInverse();
            if (named)
                undo->setActionName(localizedActionName(QStringLiteral("undoDelete"), QStringLiteral("route")));
            removeRoute(route);
        } else {
            hvdebug::fail(HV_CHECK_SITE(true), "attempt to remove unknown object class");
        }
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        logCaught("undoableDeleteObject:", failure);
        removeAllUndoActions();
        std::rethrow_exception(failure);
    }
}

void MRModelController::undoableDeleteObjects(const platform::ObjectList &objects)
{
    for (const auto &object : objects)
        undoableDeleteObject(object);
}

// ---- Routes ----

void MRModelController::undoableReplacePathOfRoute(const std::shared_ptr<MRRoute> &route,
                                                   const std::shared_ptr<MRRoute> &other)
{
    HVAssertNotNil(route);
    HVAssertNotNil(other);
    const std::shared_ptr<MRRoute> previous = MRRoute::routeWithRoute(route);
    // Registered whether or not registration is on: the undo manager itself drops it while off.
    if (const std::shared_ptr<HVUndoManager> undo = hvUndoManager()) {
        const std::weak_ptr<MRModelController> weakSelf = weakOf(*this);
        undo->prepareWithInvocationTarget(this, "undoableReplacePathOfRoute:withRoute:", platform::toVariant(route))
            .record([weakSelf, route, previous] {
                if (const auto controller = weakSelf.lock())
                    controller->undoableReplacePathOfRoute(route, previous);
            });
    }
    route->setRoute(other);
    setSectionsState(MRSectionInteractionStateIdle);
    setSectionsStateForRoute(route);
    setSelectedSection(nullptr);
}
