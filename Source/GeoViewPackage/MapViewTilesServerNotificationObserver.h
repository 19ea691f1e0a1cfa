#pragma once

#include "Platform/Foundation/NotificationCenter.h"

// What a view registered with the tile pipeline (MapViewTilesServer::addObserver) is told, on the
// main thread:
// - updateWhileWaitingForImages after each finished tile while others still load;
// - updateAfterWaitingForImages when the last queued tile finished or loading was cancelled;
// - updateAfterServiceBecameReady when the internet connection or a map service became ready.
// An observer that goes away unregisters itself, so the pipeline never calls a dead view.
class MapViewTilesServerNotificationObserver
{
public:
    virtual ~MapViewTilesServerNotificationObserver();

    virtual void updateAfterWaitingForImages(const platform::Notification &notification) = 0;
    virtual void updateWhileWaitingForImages(const platform::Notification &notification) = 0;
    virtual void updateAfterServiceBecameReady(const platform::Notification &notification) = 0;
};
