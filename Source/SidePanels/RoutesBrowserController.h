#pragma once

#include <QList>

#include <memory>

class MRRoute;
class MRRouteCheckPoint;
class QObject;

// The routes browser of the sources pane: the network's routes and the check points of the
// selected one.
class RoutesBrowserController
{
public:
    virtual ~RoutesBrowserController() = default;

    virtual std::shared_ptr<MRRoute> selectedRoute() const = 0;
    virtual QList<std::shared_ptr<MRRoute>> selectedRoutes() const = 0;
    virtual std::shared_ptr<MRRouteCheckPoint> selectedRouteCheckPoint() const = 0;
    virtual void deleteSelection(QObject *sender) = 0;
};
