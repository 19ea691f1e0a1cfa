#pragma once

#include "Platform/Foundation/Date.h"
#include "Platform/Location/Location.h"

#include <QList>
#include <QString>

#include <optional>

// A route of the track network's store, as far as the route document's network hands routes
// over to it. The store's entity class provides it.
class TNRoute
{
public:
    virtual ~TNRoute() = default;

    // The route's course, in order.
    virtual void setCourseLocations(const QList<platform::Location> &locations) = 0;
    virtual void setTitle(const QString &title) = 0;
    virtual void setCreationDate(const platform::Date &date) = 0;
    virtual void setIdentifier(const QString &identifier) = 0;
    // No value: the route is not rated.
    virtual void setRating(const std::optional<double> &rating) = 0;
};
