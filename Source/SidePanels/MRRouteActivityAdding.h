#pragma once

#include "Platform/Foundation/Error.h"

#include <functional>
#include <memory>

class MRRoute;
class QObject;

// What the routes browser asks of the training diary, which sits above the side panels: a diary
// entry for a route, shown in the diary's window. The diary's window installs the provider of
// the shared one.
class MRRouteActivityAdding
{
public:
    virtual ~MRRouteActivityAdding() = default;

    // Adds an entry for the route dated now to the selected diary (the diary's entry of now when
    // it already has one), then brings the window to the front with the entry selected. False,
    // with the error, when the entry could not be added; nothing is shown then.
    virtual bool addActivityFromRoute(const std::shared_ptr<MRRoute> &route, QObject *sender,
                                      platform::Error *error) = 0;

    // The diary's one, made on first use; nullptr while no provider is installed.
    static std::shared_ptr<MRRouteActivityAdding> shared();
    static void setSharedProvider(std::function<std::shared_ptr<MRRouteActivityAdding>()> provider);
};
