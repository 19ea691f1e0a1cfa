#pragma once

#include "MRModelController.h"
#include "RouteTestSupport.h"

#include <QHash>
#include <QPair>
#include <QString>
#include <QStringList>

#include <memory>

namespace routetest {

// A small route network for route tests: named way points at positions (degrees) and sections
// between them, one section per pair of way points, so that a route that passes a pair twice
// uses the same section twice.
class RouteNetwork
{
public:
    std::shared_ptr<MRWayPoint> add(const QString &name, double lon, double lat)
    {
        auto wayPoint = wayPointAt(lon, lat, name);
        wayPoints.insert(name, wayPoint);
        return wayPoint;
    }

    std::shared_ptr<MRWayPoint> at(const QString &name) const { return wayPoints.value(name); }

    // The section between the two way points, made on first use (from the first named to the
    // second).
    MRSectionPtr section(const QString &a, const QString &b)
    {
        const auto key = a < b ? qMakePair(a, b) : qMakePair(b, a);
        if (const auto found = sections.value(key))
            return found;
        auto made = sectionBetween(at(a), at(b));
        sections.insert(key, made);
        return made;
    }

    // The route that visits the named way points in order.
    MRRoutePtr route(const QStringList &names)
    {
        MRRoute::Sections path;
        for (qsizetype i = 1; i < names.size(); ++i)
            path.append(section(names.at(i - 1), names.at(i)));
        return routeWith(at(names.first()), path);
    }

    // The route that visits the named way points in order, put into the model with its way
    // points and sections (each once, in the order the route meets them).
    MRRoutePtr addRoute(MRModelController &model, const QStringList &names)
    {
        for (const QString &name : names)
            if (!model.containsWayPoint(at(name).get()))
                model.addWayPoint(at(name));
        for (qsizetype i = 1; i < names.size(); ++i)
            if (!model.containsSection(section(names.at(i - 1), names.at(i)).get()))
                model.addSection(section(names.at(i - 1), names.at(i)));
        MRRoutePtr made = route(names);
        model.addRoute(made);
        return made;
    }

    // The names of the way points the route passes, in order.
    static QStringList walk(const MRRoute &route)
    {
        QStringList names;
        auto current = route.startWayPoint();
        if (!current)
            return names;
        names.append(current->name());
        for (const auto &section : route.sections()) {
            current = section->opositeWayPoint(current);
            names.append(current ? current->name() : QStringLiteral("?"));
        }
        return names;
    }

    QHash<QString, std::shared_ptr<MRWayPoint>> wayPoints;
    QHash<QPair<QString, QString>, MRSectionPtr> sections;
};

} // namespace routetest
