#include "MRGPXExchange.h"

#include "MRGPXDocumentReader.h"
#include "MRRoute.h"
#include "MRTrack.h"
#include "MRTrackPoint.h"
#include "MRWayPoint.h"
#include "MRWorkoutLap.h"

#include "Platform/Foundation/FileData.h"

using platform::Error;
using platform::XMLDocument;
using platform::XMLStreamReader;

namespace {

// The track of a "trk" element: its valid "trkpt" at any depth, so that every segment joins
// in, else its valid "rtept"; nullptr when none is valid.
std::shared_ptr<MRTrack> trackOf(const MRGPXDocumentReader::Track &element)
{
    const auto &points = element.trackPoints.isEmpty() ? element.routePoints : element.trackPoints;
    MRTrack::TrackPoints trackPoints;
    for (const auto &point : points)
        if (HVIsValidGeoPoint(point.geoPoint))
            trackPoints.append(MRTrackPoint::trackPointWithGeoPosition(point.geoPoint));
    if (trackPoints.isEmpty())
        return nullptr;
    auto track = MRTrack::trackWithTrackPoints(trackPoints);
    track->setName(element.name);
    return track;
}

std::optional<MRImportResult> resultOf(XMLStreamReader &events, Error *error)
{
    MRGPXDocumentReader reader(events);
    if (!reader.read()) {
        setError(error, events.error());
        return std::nullopt;
    }
    MRImportResult result;
    result.waypoints = reader.wayPoints;
    for (const auto &lapPoint : reader.lapPoints)
        result.lappoints.append(lapPoint);
    // Without timed tracks that make workouts, the tracks are routes; a file of "rte" elements
    // only is read the same way, so a planned route exported as such comes in too.
    const auto &tracks = reader.tracks.isEmpty() ? reader.routes : reader.tracks;
    for (const auto &element : tracks)
        if (auto track = trackOf(element))
            result.routes.append(MRRoute::routeWithTrack(track));
    if (result.isEmpty())
        return std::nullopt;
    return result;
}

} // namespace

std::optional<MRImportResult> MRGPXExchange::unarchiveElementsFromGPXWithData(const QByteArray &data,
                                                                              Error *error) const
{
    if (data.isNull())
        return std::nullopt;
    XMLStreamReader events(data);
    return resultOf(events, error);
}

std::optional<MRImportResult> MRGPXExchange::unarchiveElementsFromGPXWithString(const QString &text,
                                                                                Error *error) const
{
    if (text.isNull())
        return std::nullopt;
    return unarchiveElementsFromGPXWithData(text.toUtf8(), error);
}

std::optional<MRImportResult> MRGPXExchange::unarchiveElementsFromGPXWithFile(const QString &path,
                                                                              Error *error) const
{
    if (path.isEmpty())
        return std::nullopt;
    const QByteArray data = platform::FileData::read(path, error);
    if (data.isNull())
        return std::nullopt;
    return unarchiveElementsFromGPXWithData(data, error);
}

std::optional<MRImportResult> MRGPXExchange::unarchiveElementsFromGPXWithXMLDocument(const XMLDocument &document) const
{
    if (!document)
        return std::nullopt;
    XMLStreamReader events(document.documentNode());
    return resultOf(events, nullptr);
}

std::shared_ptr<MRRoute> MRGPXExchange::unarchiveRouteFromGPXWithFile(const QString &path) const
{
    const auto result = unarchiveElementsFromGPXWithFile(path);
    return result && !result->routes.isEmpty() ? result->routes.last() : nullptr;
}

QList<std::shared_ptr<MRWayPoint>> MRGPXExchange::unarchiveWayPointsFromGPXDocument(const XMLDocument &document) const
{
    if (!document)
        return {};
    XMLStreamReader events(document.documentNode());
    MRGPXDocumentReader reader(events);
    reader.read();
    return reader.wayPoints;
}

QList<std::shared_ptr<MRWorkoutLap>> MRGPXExchange::unarchiveWorkoutLapsFromGPXDocument(const XMLDocument &document) const
{
    if (!document)
        return {};
    XMLStreamReader events(document.documentNode());
    MRGPXDocumentReader reader(events);
    reader.read();
    return reader.laps;
}
