#pragma once

#include <memory>

class TNRoute;

// The track network's store as its document manages it: the place new routes are made in.
class TrackNetworkModelManager
{
public:
    virtual ~TrackNetworkModelManager() = default;

    // A new route inserted into the store and watched by the manager. Runs on the main queue,
    // on a manager that may write.
    virtual std::shared_ptr<TNRoute> addRoute() = 0;
};
