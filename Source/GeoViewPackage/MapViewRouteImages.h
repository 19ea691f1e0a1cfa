#pragma once

#include "HVShape.h"

#include <QHash>
#include <QImage>
#include <QSizeF>
#include <QString>

#include <memory>
#include <optional>

class MapView;
class MRRoute;
class MRRouteCheckPoint;

// The map view rendered into images: a route's cover badge and the nano maps of route check
// points, cached per check point and size until the model changes. A nano map is the view drawn
// around the check point at a fixed level, after which the view's place, level and selection are
// restored. The view owns this object and hands it itself.
class MapViewRouteImages
{
public:
    explicit MapViewRouteImages(MapView &view)
        : _view(view)
    {
    }
    MapViewRouteImages(const MapViewRouteImages &) = delete;
    MapViewRouteImages &operator=(const MapViewRouteImages &) = delete;

    QImage imageForRoute(const std::shared_ptr<MRRoute> &route, QSizeF size);
    QImage imageForCheckPoint(const std::shared_ptr<MRRouteCheckPoint> &checkPoint, QSizeF size);
    QImage cachedImageForCheckPoint(const std::shared_ptr<MRRouteCheckPoint> &checkPoint, QSizeF size) const;
    // "<check point id>{w, h}".
    static QString keyForCheckPoint(const std::shared_ptr<MRRouteCheckPoint> &checkPoint, QSizeF size);
    // The cover token: the label's first character and ten times the distance in the user's unit.
    static QString coverTokenForRoute(const std::shared_ptr<MRRoute> &route, QString *label);
    void clearDirectionsMapImageCache();

private:
    static void drawRouteLabelString(const QString &string, CGPoint point, double size);

    MapView &_view;
    // Check-point images by key; absent until the first is stored.
    std::optional<QHash<QString, QImage>> _cachedDirectionsMaps;
};
