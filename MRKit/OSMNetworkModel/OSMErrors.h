#pragma once

#include "Platform/Foundation/Error.h"

#include <QString>

// The error domain of the road network and its router.
inline const QString OSMErrorsDomain = QStringLiteral("de.halvern.OSMErrorsDomain");

// Codes of OSMErrorsDomain.
enum OSMErrorCode : qint64 {
    // "timeout": a road search that ran out of time.
    OSMErrorCodeTimeout = 1,
    // "cannotFindConnectionBetweenLocations": no road joins the two places.
    OSMErrorCodeCannotFindConnection = 2,
    // "outdated model cache object": a way arrived again with other nodes than the loaded one.
    OSMErrorCodeOutdatedModelCacheObject = 3,
};

// The holder of the road network's error makers.
class OSMErrors
{
public:
    // An error of the application's domain, code 0, described as "invalid object" with the
    // reason as its failure reason.
    static platform::Error createErrorWithReason(const QString &reason);
};
