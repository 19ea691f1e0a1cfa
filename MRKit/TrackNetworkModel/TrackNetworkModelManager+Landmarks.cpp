/*
 * Reads landmark objects from the managed-object context, either all of them or the one with a
 * given identifier. Both look-ups get the context from landmarkLookupContext() and give up with an
 * empty answer when there is none. A fetch error goes to the trace log only, so the caller sees
 * just the list or object that came back.
 */
#include "TrackNetworkModelManager+Landmarks.h"

#include "HVDebug.h"
#include "HVTraceLog.h"

#include "Platform/Store/FetchRequest.h"

platform::ManagedObjectList TrackNetworkModelManagerLandmarks::allLandmarks() const
{
    const platform::ManagedObjectContextPtr context = landmarkLookupContext();
    if (!HVEnsureNotNil(context))
        return {};
    platform::Error error;
    const platform::ManagedObjectList landmarks = context->fetchObjects(platform::FetchRequest(LandmarkEntityName), &error);
    if (error)
        _TraceLog(QStringLiteral("TrackNetworkModelManager"), QStringLiteral("allLandmarks"), __FILE__, __LINE__,
                  QStringLiteral("error %1").arg(error.localizedDescription()));
    return landmarks;
}

platform::ManagedObjectPtr TrackNetworkModelManagerLandmarks::landmarkWithIdentifier(const QString &anIdentifier) const
{
    if (!HVEnsureNotNil(anIdentifier))
        return nullptr;
    const platform::ManagedObjectContextPtr context = landmarkLookupContext();
    if (!HVEnsureNotNil(context))
        return nullptr;
    platform::FetchRequest request(LandmarkEntityName);
    // The identifier itself decides, never its hash: two identifiers may share a hash.
    request.predicate = platform::Predicate::withFormat(QStringLiteral("identifier == %@"), {anIdentifier});
    // One match is enough. No sort order is set, so which of several equal identifiers would
    // answer is left open.
    request.fetchLimit = 1;
    platform::Error error;
    const platform::ManagedObjectList found = context->fetchObjects(request, &error);
    if (error)
        _TraceLog(QStringLiteral("TrackNetworkModelManager"), QStringLiteral("landmarkWithIdentifier"), __FILE__,
                  __LINE__, QStringLiteral("error %1").arg(error.localizedDescription()));
    return found.isEmpty() ? nullptr : found.first();
}
