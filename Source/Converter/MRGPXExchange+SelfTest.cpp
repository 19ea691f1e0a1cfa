#include "MRGPXExchange.h"

#include "MRRoute.h"

#include "HVDebug.h"

#include <cmath>

void MRGPXExchange::unitTestForRoute(const std::shared_ptr<MRRoute> &route) const
{
    if (!HVAssert(route))
        return;
    // Written with six decimals, a route whose points carry no more reads back as it was.
    constexpr double Tolerance = 0.00001;
    const double distance = route->distance();
    const auto holds = [](bool condition, const char *failure) {
        return condition || hvdebug::fail(HV_CHECK_SITE(true), failure);
    };
    const auto lossless = [&](const MRImportResult &result) {
        return std::abs(result.routes.last()->distance() - distance) <= Tolerance;
    };

    const QString gpx = getGPXForRoute(route, QStringLiteral("trk"));
    if (!holds(!gpx.isEmpty(), "failed to get gpx"))
        return;
    const auto fromGPX = unarchiveElementsFromGPXWithData(gpx.toUtf8());
    if (!holds(fromGPX && !fromGPX->routes.isEmpty(), "failed to unarchive gpx")
        || !holds(lossless(*fromGPX), "failed lossless reimport"))
        return;

    const QString kml = getKMLForRoute(route);
    if (!holds(!kml.isEmpty(), "failed to get kml"))
        return;
    const auto fromKML = unarchiveElementsFromKMLWithData(kml.toUtf8());
    if (!holds(fromKML && !fromKML->routes.isEmpty(), "failed to unarchive kml"))
        return;
    holds(lossless(*fromKML), "failed lossless reimport");
}
