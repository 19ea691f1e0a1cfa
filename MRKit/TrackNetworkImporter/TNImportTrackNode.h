#pragma once

#include "GeoLocationRegion.h"
#include "HVModelTreeNode.h"

#include "Platform/Foundation/Date.h"

#include <QColor>
#include <QString>
#include <QVariantMap>

#include <memory>
#include <mutex>
#include <optional>

class TNRoute;

// One track offered for import, as a list of importable tracks shows it: a track file known by
// its path, or a route of the track network, which the node then represents. Its flat dictionary
// form makes a node with the same values again. Every property is read and written as one unit,
// so a list may fill nodes on one thread and show them on another.
class TNImportTrackNode : public HVModelTreeNode
{
public:
    using Ptr = std::shared_ptr<TNImportTrackNode>;

    // A node with the dictionary's values, awake. A missing entry leaves its property empty; a
    // "region" text of fewer than four parts, or none, gives the zero region.
    static Ptr importTrackNodeFromDictionary(const QVariantMap &dictionary);
    // A node with the route's values and the route as represented object, awake; without a
    // route only the zero region.
    static Ptr importTrackNodeFromRoute(const std::shared_ptr<TNRoute> &route);

    // Only the values the node has, and always "region".
    QVariantMap asDictionary() const;

    std::optional<platform::Date> modificationDate() const;
    void setModificationDate(std::optional<platform::Date> date);
    QString filePath() const;
    void setFilePath(const QString &path);
    QString title() const;
    void setTitle(const QString &title);
    // Metres.
    std::optional<double> distance() const;
    void setDistance(std::optional<double> distance);
    QColor color() const;
    void setColor(const QColor &color);
    QString toponym() const;
    void setToponym(const QString &toponym);
    // The name of the sport kind.
    QString activityType() const;
    void setActivityType(const QString &activityType);
    GeoLocationRegion coordinateRegion() const;
    void setCoordinateRegion(const GeoLocationRegion &region);

private:
    mutable std::mutex _mutex;
    std::optional<platform::Date> _modificationDate;
    QString _filePath;
    QString _title;
    std::optional<double> _distance;
    QColor _color;
    QString _toponym;
    QString _activityType;
    GeoLocationRegion _coordinateRegion{};
};
