#pragma once

#include "Platform/Foundation/Object.h"

#include <memory>

class MRModelController;
class MRRoute;
class MRSection;
class MRWayPoint;

// Finds routes through one document's route network: shortest routes over a span tree, routes of
// a target distance and loops, and the route the user lays out click by click. Cheap and
// short-lived; everything runs on the main thread.
class MRRouteController : public platform::Object
{
public:
    // ---- Span tree and shortest routes ----

    // ---- Routes of a target distance and loops ----

    // ---- Layout route and default route names ----

    // Posted through the default notification centre with the controller as object and no user
    // info: the layout route was extended, shortened, replaced or closed; a clicked way point was
    // reached but gave no path to append; the layout was aborted.
    static inline const QString RouteControllerRouteChangedNotification =
        QStringLiteral("RouteControllerRouteChangedNotification");
    static inline const QString RouteControllerCannotAddWayPointNotification =
        QStringLiteral("RouteControllerCannotAddWayPointNotification");
    static inline const QString RouteControllerRouteLayoutAbortedNotification =
        QStringLiteral("RouteControllerRouteLayoutAbortedNotification");

    // The route the user lays out click by click, or nullptr.
    const std::shared_ptr<MRRoute> &layoutRoute() const { return _layoutRoute; }
    // The first route given becomes the layout route object itself; later ones have their content
    // copied into that object, so observers keep seeing one route. nullptr drops the layout route.
    // A route must be consistent.
    void setLayoutRoute(const std::shared_ptr<MRRoute> &route);
    // Copies the route's content into the layout route, moving the usage marks from the old
    // sections to the new ones.
    void replaceLayoutRouteWith(const std::shared_ptr<MRRoute> &route);
    // Appends the shortest path from the layout route's end to the way point; false (and the
    // layout route unchanged) when there is none.
    bool performLayoutRouteOperationToWayPoint(const std::shared_ptr<MRWayPoint> &wayPoint);
    // Brings the layout route to the section, then appends the section.
    bool performLayoutRouteOperationToSection(const std::shared_ptr<MRSection> &section);
    void removeLastSectionFromLayoutRoute();
    // Names the layout route, adds it to the model (undoably) and hands it out; the controller
    // lets go of it. nullptr when the layout route is empty or missing.
    std::shared_ptr<MRRoute> concludeLayoutRouteOperation();
    // Ends the layout without a route: an unsaved layout route loses its sections but stays with
    // the controller.
    void abortLayoutRouteOperation();
    // Resets the usage marks and drops the layout route.
    void close();
    // Marks the layout route's sections on the shortest path from its end to the way point as
    // multi-use; false when the way point cannot be reached.
    bool setSectionsToMultiuseFromLayoutRouteToWayPoint(const std::shared_ptr<MRWayPoint> &wayPoint);
    // Registers the restoring of the layout route's present content with the model's undo
    // manager.
    void prepareForUndoLayoutRoute();
    void undoableReplaceLayoutRouteWithRoute(const std::shared_ptr<MRRoute> &route);
    // The undoable forms of the layout operations: each records the present content first, also
    // when the operation then answers false.
    void undobaleRemoveLastSectionFromLayoutRoute();
    bool undobalePerformLayoutRouteOperationToSection(const std::shared_ptr<MRSection> &section);
    bool undobalePerformLayoutRouteOperationToWayPoint(const std::shared_ptr<MRWayPoint> &wayPoint);

    // The generated name of a route: the initials of the words of the name (or, without a name,
    // of the start way point's name; a single word stays whole), followed by the route's
    // distance in tenths of the user's long distance unit ("OMR125"). A null string for no route.
    static QString defaultNameForRoute(const std::shared_ptr<MRRoute> &route, const QString &name);
    static bool routeHasDefaultName(const std::shared_ptr<MRRoute> &route);
    static void setDefaultNameForRoute(const std::shared_ptr<MRRoute> &route);
    static void setDefaultNameForRoute(const std::shared_ptr<MRRoute> &route, const QString &name);

private:
    // ---- fields: span tree ----
    // ---- fields: target distance ----
    // ---- fields: layout route ----
    std::shared_ptr<MRRoute> _layoutRoute;
};
