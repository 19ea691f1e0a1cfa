#include "FITDocumentImporter.h"

#include "DocumentImporterSupport.h"
#include "FITDecoder.h"
#include "HVDebug.h"

#include "Platform/Foundation/ClassRegistration.h"

#include <array>
#include <mutex>

using platform::Date;
using platform::Error;
using platform::Location;

namespace FITDocumentImporterFile {

const auto registration = platform::ClassRegistration<FITDocumentImporter, AbstractDocumentImporter>(
    QStringLiteral("FITDocumentImporter"));

// Sport kinds by FIT sport minus 1: running, cycling, transition, fitness equipment, swimming,
// basketball, soccer, tennis, American football, training, walking, cross-country skiing,
// alpine skiing, snowboarding.
constexpr std::array<unsigned, 14> SportKinds = {3, 4, 0, 0, 8, 0, 0, 0, 0, 0, 0, 10, 9, 9};

// Faster than light is no measurement.
constexpr double SpeedOfLight = 299792458.0;

Date dateOfFITTime(quint32 fitTime)
{
    return Date(double(fitTime) - FITDecoder::FITTimeOffsetToReferenceDate);
}

std::optional<double> numberOf(const QVariantMap &dictionary, const QString &key)
{
    const QVariant value = dictionary.value(key);
    bool ok = false;
    const double number = value.toDouble(&ok);
    if (!value.isValid() || value.isNull() || !ok)
        return std::nullopt;
    return number;
}

} // namespace FITDocumentImporterFile

using namespace FITDocumentImporterFile;


std::shared_ptr<FITDocumentImporter> FITDocumentImporter::sharedDocumentImporter()
{
    static std::once_flag once;
    static std::shared_ptr<FITDocumentImporter> shared;
    std::call_once(once, [] { shared = std::make_shared<FITDocumentImporter>(); });
    return shared;
}

unsigned FITDocumentImporter::sportActivityTypeForSportIndex(unsigned sportIndex)
{
    if (sportIndex < 1 || sportIndex > SportKinds.size())
        return 0;
    return SportKinds[sportIndex - 1];
}

Error FITDocumentImporter::makeErrorWithParseIssue(const QString &issue) const
{
    return Error::withDescription(Error::UrlDomain, 256, QStringLiteral("cannotImportFile"), issue);
}

FITDocumentImporter::TrackPoint FITDocumentImporter::trackPointForRecord(const FITRecordMesg &record)
{
    TrackPoint point;
    if (record.positionLat)
        point.latitude = double(*record.positionLat) * FITDecoder::DegreesPerSemicircle;
    if (record.positionLong)
        point.longitude = double(*record.positionLong) * FITDecoder::DegreesPerSemicircle;
    if (record.altitude)
        point.altitude = *record.altitude;
    if (record.speed)
        point.speed = *record.speed;
    if (record.timestamp)
        point.time = dateOfFITTime(*record.timestamp);
    return point;
}

FITDocumentImporter::TrackPoint FITDocumentImporter::trackPointForDictionary(const QVariantMap &trackPoint)
{
    TrackPoint point;
    point.latitude = numberOf(trackPoint, QStringLiteral("latitude"));
    point.longitude = numberOf(trackPoint, QStringLiteral("longitude"));
    point.altitude = numberOf(trackPoint, QStringLiteral("altitude"));
    point.speed = numberOf(trackPoint, QStringLiteral("speed"));
    const QVariant time = trackPoint.value(QStringLiteral("time"));
    if (time.canConvert<Date>() && !time.isNull())
        point.time = time.value<Date>();
    return point;
}

std::optional<QList<Location>> FITDocumentImporter::locationsForTrackPoints(const QList<TrackPoint> &trackPoints,
                                                                           Error *error) const
{
    if (trackPoints.isEmpty())
        return std::nullopt;
    QList<Location> locations;
    locations.reserve(trackPoints.size());
    for (const TrackPoint &point : trackPoints) {
        if (!DocumentImporterSupport::isUsableCoordinate(point.latitude, point.longitude))
            continue;
        if (point.speed.value_or(0) > SpeedOfLight)
            continue;
        locations << Location({*point.latitude, *point.longitude}, DocumentImporterSupport::altitudeOrNoValue(point.altitude),
                              0, 0, point.time);
    }
    if (locations.isEmpty()) {
        if (error)
            *error = makeErrorWithNoGPSCoordinates();
        return std::nullopt;
    }
    return locations;
}

std::optional<QList<Location>> FITDocumentImporter::parseLocationsFromTrackpointNodes(const QVariantList &trackPoints,
                                                                                     Error *error)
{
    QList<TrackPoint> points;
    points.reserve(trackPoints.size());
    for (const QVariant &trackPoint : trackPoints)
        points << trackPointForDictionary(trackPoint.toMap());
    return locationsForTrackPoints(points, error);
}

void FITDocumentImporter::parseRoutesFromData(const QByteArray &data, const QString &identifierPrefix,
                                              const std::optional<Date> &creationDate, const ParseBlock &block)
{
    DocumentImporterSupport::ensureParseArguments(data, identifierPrefix, creationDate);
    TNImportRouteList routes;
    // Damaged (integrity) or malformed content gives nothing, as the file reader answers.
    const FITDecoder::Result decoded = FITDecoder::decode(data);
    const FITActivity &activity = decoded.activity;
    if (decoded.status == FITDecoder::Result::Status::Complete && !activity.records.empty()) {
        const TNImportRoutePtr route =
            DocumentImporterSupport::cloneRoute(*DocumentImporterSupport::templateRoute(identifierPrefix, creationDate));
        if (!activity.sessions.empty()) {
            const FITSessionMesg &session = activity.sessions.front();
            if (session.startTime)
                route->setCreationDate(dateOfFITTime(*session.startTime));
            if (const unsigned sport = sportActivityTypeForSportIndex(session.sport.value_or(0)))
                route->setActivityType(int(sport));
        }
        QList<TrackPoint> points;
        points.reserve(qsizetype(activity.records.size()));
        for (const FITRecordMesg &record : activity.records)
            points << trackPointForRecord(record);
        Error error;
        if (const auto locations = locationsForTrackPoints(points, &error)) {
            route->setCourseLocations(*locations);
            routes << route;
        }
    }
    if (block)
        block(routes, Error());
}

std::optional<platform::XMLDocument> FITDocumentImporter::xmlDocumentWithLocations(const QList<Location> &, const QString &,
                                                                                   const QVariantMap &)
{
    HVDebugBreak(QStringLiteral("NOT YET IMPLEMENTED"));
    return std::nullopt;
}
