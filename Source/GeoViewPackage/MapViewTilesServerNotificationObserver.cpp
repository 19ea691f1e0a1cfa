/*
 * The base destructor drops the notification blocks, which hold a plain pointer to the observer.
 */
#include "MapViewTilesServerNotificationObserver.h"

#include "MapViewTilesServer.h"

MapViewTilesServerNotificationObserver::~MapViewTilesServerNotificationObserver()
{
    MapViewTilesServer::removeObserver(this);
}
