/*
 * Holds the values of one route search, and copies or releases them. Copies share the location
 * objects, so only the request itself is duplicated.
 */
#include "TNRouteFinderRequest.h"

#include "TNLocation.h"

#include "Platform/Foundation/ClassRegistration.h"

namespace TNRouteFinderRequestFile {

const auto registration =
    platform::ClassRegistration<TNRouteFinderRequest, platform::Object>(QStringLiteral("TNRouteFinderRequest"));

} // namespace TNRouteFinderRequestFile

TNRouteFinderRequest::~TNRouteFinderRequest()
{
    dispose();
}

std::shared_ptr<TNRouteFinderRequest> TNRouteFinderRequest::copy() const
{
    auto request = std::make_shared<TNRouteFinderRequest>();
    request->_startLocation = _startLocation;
    request->_endLocation = _endLocation;
    request->_distance = _distance;
    request->_distanceAccuracy = _distanceAccuracy;
    request->_qualifiedActivies = _qualifiedActivies;
    request->_maximumFetchDuration = _maximumFetchDuration;
    return request;
}

// The distances and the duration keep their values. The destructor calls this again after an
// explicit call, which then finds nothing left to release.
void TNRouteFinderRequest::dispose()
{
    _startLocation.reset();
    _endLocation.reset();
    _qualifiedActivies = QVariant();
}
