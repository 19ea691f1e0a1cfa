#pragma once

#include <QString>

#include <memory>

class MapView;
class MRRoute;

// The messages the map shows in the window's status bar through its user delegate: a route's
// figures, warnings by key (localized by the delegate) and hints while a route is laid out.
// Nothing is shown while the view has no user delegate.
class MapViewStatusMessages
{
public:
    explicit MapViewStatusMessages(MapView &view)
        : _view(view)
    {
    }
    MapViewStatusMessages(const MapViewStatusMessages &) = delete;
    MapViewStatusMessages &operator=(const MapViewStatusMessages &) = delete;

    void displayStatusMessageForRoute(const std::shared_ptr<MRRoute> &route);
    void displayWarningMessage(const QString &messageKey);
    void removeWarningMessage(const QString &messageKey);
    void displayAssistanceMessage(const QString &messageKey);

private:
    MapView &_view;
};
