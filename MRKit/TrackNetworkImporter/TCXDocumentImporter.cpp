#include "TCXDocumentImporter.h"

#include "Date+GMTDateScanners.h"
#include "DocumentImporterSupport.h"
#include "Error+TBExtensions.h"
#include "HVDebug.h"

#include "Platform/Foundation/ClassRegistration.h"

#include <mutex>

using platform::Date;
using platform::Error;
using platform::Location;
using platform::XMLNode;

namespace TCXDocumentImporterFile {

const auto registration = platform::ClassRegistration<TCXDocumentImporter, AbstractDocumentImporter>(
    QStringLiteral("TCXDocumentImporter"));

// Track points beyond these are no measurements: faster than light, or farther than once around
// the Earth.
constexpr double SpeedOfLight = 299792458.0;
constexpr double EarthCircumference = 40076592.0;

// "%s:%d" of this file and the line, the origin of a folded error.
QString origin(int line)
{
    return QStringLiteral("%1:%2").arg(QString::fromUtf8(__FILE__)).arg(line);
}

std::optional<Date> dateOfText(const QString &text)
{
    if (text.isNull())
        return std::nullopt;
    return GMTDateScanners::dateWithISO8601DateString(text);
}

bool ensureArgument(bool present, const char *name)
{
    if (!present)
        HVDebugBreak(QStringLiteral("#ensure failed for %1 != nil").arg(QString::fromLatin1(name)));
    return present;
}

} // namespace TCXDocumentImporterFile

using namespace TCXDocumentImporterFile;


std::shared_ptr<TCXDocumentImporter> TCXDocumentImporter::sharedDocumentImporter()
{
    static std::once_flag once;
    static std::shared_ptr<TCXDocumentImporter> shared;
    std::call_once(once, [] { shared = std::make_shared<TCXDocumentImporter>(); });
    return shared;
}

// Reading

TCXDocumentImporter::Trackpoint TCXDocumentImporter::readTrackpoint(DocumentImporterEventReader &reader)
{
    Trackpoint point;
    const int depth = reader.depth();
    while (reader.toNextChild(depth)) {
        if (reader.isStep("Position")) {
            const int positionDepth = reader.depth();
            while (reader.toNextChild(positionDepth)) {
                if (reader.isStep("LatitudeDegrees"))
                    point.latitude = DocumentImporterEventReader::numberOfText(reader.readText());
                else if (reader.isStep("LongitudeDegrees"))
                    point.longitude = DocumentImporterEventReader::numberOfText(reader.readText());
            }
        } else if (reader.isStep("AltitudeMeters")) {
            point.altitude = DocumentImporterEventReader::numberOfText(reader.readText());
        } else if (reader.isStep("Speed")) {
            point.speed = DocumentImporterEventReader::numberOfText(reader.readText());
        } else if (reader.isStep("DistanceMeters")) {
            point.distance = DocumentImporterEventReader::numberOfText(reader.readText());
        } else if (reader.isStep("Time")) {
            point.time = reader.readText();
        }
    }
    return point;
}

QList<TCXDocumentImporter::Trackpoint> TCXDocumentImporter::readTrack(DocumentImporterEventReader &reader, Trackpoint *first)
{
    QList<Trackpoint> points;
    const int depth = reader.depth();
    while (reader.toNextChild(depth)) {
        if (!reader.isStep("Trackpoint"))
            continue;
        points << readTrackpoint(reader);
        if (first && points.size() == 1)
            *first = points.first();
    }
    return points;
}

TCXDocumentImporter::Activity TCXDocumentImporter::readActivity(DocumentImporterEventReader &reader)
{
    Activity activity;
    activity.sport = reader.attribute(u"Sport");
    const int depth = reader.depth();
    while (reader.toNextChild(depth)) {
        if (reader.isStep("Id")) {
            activity.identifier = reader.readText();
        } else if (reader.isStep("Lap")) {
            if (activity.laps.isEmpty())
                activity.firstLapStartTime = reader.attribute(u"StartTime");
            QList<Trackpoint> lap;
            const int lapDepth = reader.depth();
            while (reader.toNextChild(lapDepth))
                if (reader.isStep("Track"))
                    lap << readTrack(reader, nullptr);
            activity.laps << lap;
        } else if (reader.isStep("Track")) {
            // Only the first point of each track counts, and of them the last.
            Trackpoint first;
            if (!readTrack(reader, &first).isEmpty()) {
                activity.hasFirstTrackpoint = true;
                activity.firstTrackpointTime = first.time;
            }
        }
    }
    return activity;
}

TCXDocumentImporter::Course TCXDocumentImporter::readCourse(DocumentImporterEventReader &reader)
{
    Course course;
    const int depth = reader.depth();
    while (reader.toNextChild(depth)) {
        if (reader.isStep("Name"))
            course.name = reader.readText();
        else if (reader.isStep("Track"))
            course.trackpoints << readTrack(reader, nullptr);
    }
    return course;
}

TCXDocumentImporter::Document TCXDocumentImporter::readDocument(const QByteArray &data)
{
    Document document;
    DocumentImporterEventReader reader(data);
    if (reader.toFirstElement() && reader.isStep("TrainingCenterDatabase")) {
        while (reader.toNextChild(0)) {
            const bool activities = reader.isStep("Activities");
            if (!activities && !reader.isStep("Courses"))
                continue;
            while (reader.toNextChild(1)) {
                if (activities && reader.isStep("Activity"))
                    document.activities << readActivity(reader);
                else if (!activities && reader.isStep("Course"))
                    document.courses << readCourse(reader);
            }
        }
    }
    // What follows has to be well formed too, as for a parsed tree.
    if (!reader.readToEnd())
        return Document{{}, {}, reader.error()};
    return document;
}

// Routes

int TCXDocumentImporter::activityTypeForSport(const QString &sport)
{
    if (sport == QLatin1String("Running"))
        return 3;
    if (sport == QLatin1String("Biking"))
        return 4;
    return 0;
}

std::optional<Date> TCXDocumentImporter::activityDate(const Activity &activity)
{
    if (const auto date = dateOfText(activity.firstLapStartTime))
        return date;
    if (activity.hasFirstTrackpoint)
        return dateOfText(activity.firstTrackpointTime);
    return std::nullopt;
}

std::optional<QList<Location>> TCXDocumentImporter::locationsFromTrackpoints(const QList<Trackpoint> &trackpoints,
                                                                            Error *error)
{
    if (trackpoints.isEmpty())
        return std::nullopt;
    QList<Location> locations;
    locations.reserve(trackpoints.size());
    for (const Trackpoint &point : trackpoints) {
        if (!DocumentImporterSupport::isUsableCoordinate(point.latitude, point.longitude))
            continue;
        // Speed and distance only tell measurements from garbage; absent ones pass.
        if (point.speed.value_or(0) > SpeedOfLight || point.distance.value_or(0) > EarthCircumference)
            continue;
        locations << Location({*point.latitude, *point.longitude}, DocumentImporterSupport::altitudeOrNoValue(point.altitude),
                              0, 0, dateOfText(point.time));
    }
    if (locations.isEmpty()) {
        if (error)
            *error = makeErrorWithNoGPSCoordinates();
        return std::nullopt;
    }
    return locations;
}

TNImportRouteList TCXDocumentImporter::routesForActivities(const QList<Activity> &activities,
                                                           const TNImportRoute &metadataRoute, Error *error) const
{
    TNImportRouteList routes;
    QList<Error> errors;
    for (const Activity &activity : activities) {
        const TNImportRoutePtr route = DocumentImporterSupport::cloneRoute(metadataRoute);
        route->setActivityType(activityTypeForSport(activity.sport));
        if (!activity.identifier.isNull()) {
            route->setIdentifier(activity.identifier);
            route->setTitle(activity.identifier);
        }
        if (const auto date = activityDate(activity)) {
            route->setCreationDate(date);
            route->setModificationDate(date);
        }
        QList<Location> locations;
        for (const QList<Trackpoint> &lap : activity.laps) {
            if (lap.isEmpty())
                continue;
            Error lapError;
            if (const auto lapLocations = locationsFromTrackpoints(lap, &lapError))
                locations << *lapLocations;
            if (!lapError.isNull())
                errors << lapError;
        }
        if (locations.isEmpty())
            continue;
        route->setCourseLocations(locations);
        routes << route;
    }
    if (!errors.isEmpty() && error)
        *error = TBExtensions::ensureErrorWithErrors(errors, origin(__LINE__));
    return routes;
}

TNImportRouteList TCXDocumentImporter::routesForCourses(const QList<Course> &courses, const TNImportRoute &metadataRoute,
                                                        Error *error) const
{
    TNImportRouteList routes;
    for (const Course &course : courses) {
        const TNImportRoutePtr route = DocumentImporterSupport::cloneRoute(metadataRoute);
        if (!course.name.isNull()) {
            route->setIdentifier(course.name);
            route->setTitle(course.name);
        }
        const auto locations = locationsFromTrackpoints(course.trackpoints, error);
        if (!locations)
            continue;
        route->setCourseLocations(*locations);
        routes << route;
    }
    return routes;
}

void TCXDocumentImporter::parseRoutesFromData(const QByteArray &data, const QString &identifierPrefix,
                                              const std::optional<Date> &creationDate, const ParseBlock &block)
{
    DocumentImporterSupport::ensureParseArguments(data, identifierPrefix, creationDate);
    TNImportRouteList routes;
    const TNImportRoutePtr metadata = DocumentImporterSupport::templateRoute(identifierPrefix, creationDate);
    const Document document = readDocument(data);
    Error error = document.error;
    if (!document.activities.isEmpty())
        routes << routesForActivities(document.activities, *metadata, &error);
    if (!document.courses.isEmpty()) {
        Error courseError;
        routes << routesForCourses(document.courses, *metadata, &courseError);
        // A file with courses never reports an error.
        error = Error();
    }
    if (block)
        block(routes, error);
}

// The entry points of a parsed tree

std::optional<TNImportRouteList> TCXDocumentImporter::parseRoutesWithActivityNodes(const QList<XMLNode> &activityNodes,
                                                                                   const TNImportRoutePtr &metadataRoute,
                                                                                   Error *error)
{
    if (!ensureArgument(bool(metadataRoute), "metadataRoute")
        || !ensureArgument(error != nullptr, "errorRef"))
        return std::nullopt;
    QList<Activity> activities;
    for (const XMLNode &node : activityNodes) {
        DocumentImporterEventReader reader(node);
        if (reader.toFirstElement())
            activities << readActivity(reader);
    }
    const TNImportRouteList routes = routesForActivities(activities, *metadataRoute, error);
    if (routes.isEmpty())
        return std::nullopt;
    return routes;
}

std::optional<TNImportRouteList> TCXDocumentImporter::parseRoutesWithCourseNodes(const QList<XMLNode> &courseNodes,
                                                                                 const TNImportRoutePtr &metadataRoute,
                                                                                 Error *error)
{
    if (!ensureArgument(bool(metadataRoute), "metadataRoute")
        || !ensureArgument(error != nullptr, "errorRef"))
        return std::nullopt;
    QList<Course> courses;
    for (const XMLNode &node : courseNodes) {
        DocumentImporterEventReader reader(node);
        if (reader.toFirstElement())
            courses << readCourse(reader);
    }
    const TNImportRouteList routes = routesForCourses(courses, *metadataRoute, error);
    if (routes.isEmpty())
        return std::nullopt;
    return routes;
}

int TCXDocumentImporter::activityTypeFromActivityNode(const XMLNode &activityNode)
{
    return activityTypeForSport(activityNode.toElement().attributeValue(QStringLiteral("Sport")));
}

std::optional<Date> TCXDocumentImporter::activityDateFromActivityNode(const XMLNode &activityNode)
{
    DocumentImporterEventReader reader(activityNode);
    if (!reader.toFirstElement())
        return std::nullopt;
    return activityDate(readActivity(reader));
}

std::optional<QList<Location>> TCXDocumentImporter::parseLocationsFromTrackpointNodes(const QList<XMLNode> &nodes,
                                                                                     Error *error)
{
    QList<Trackpoint> trackpoints;
    trackpoints.reserve(nodes.size());
    for (const XMLNode &node : nodes) {
        DocumentImporterEventReader reader(node);
        trackpoints << (reader.toFirstElement() ? readTrackpoint(reader) : Trackpoint());
    }
    return locationsFromTrackpoints(trackpoints, error);
}

std::optional<QVariantMap> TCXDocumentImporter::tracksDictionary(const QList<QVariantMap> &tracks)
{
    if (tracks.isEmpty())
        return std::nullopt;
    QVariantList list;
    for (const QVariantMap &track : tracks)
        list << track;
    return QVariantMap{{QStringLiteral("tracks"), list}};
}

std::optional<QVariantMap> TCXDocumentImporter::parseActivityWithActivityNodes(const QList<XMLNode> &activityNodes,
                                                                               Error *error)
{
    QList<QVariantMap> tracks;
    for (const XMLNode &node : activityNodes) {
        DocumentImporterEventReader reader(node);
        if (!reader.toFirstElement())
            return std::nullopt;
        const Activity activity = readActivity(reader);
        if (activity.laps.isEmpty())
            return std::nullopt;
        QList<Location> locations;
        for (const QList<Trackpoint> &lap : activity.laps) {
            const auto lapLocations = lap.isEmpty() ? std::nullopt : locationsFromTrackpoints(lap, error);
            if (!lapLocations)
                return std::nullopt;
            locations << *lapLocations;
        }
        QVariantMap track{{QStringLiteral("locations"), QVariant::fromValue(locations)}};
        if (!activity.identifier.isNull()) {
            track.insert(QStringLiteral("identifier"), activity.identifier);
            track.insert(QStringLiteral("name"), activity.identifier);
        }
        tracks << track;
    }
    return tracksDictionary(tracks);
}

std::optional<QVariantMap> TCXDocumentImporter::parseActivityWithCourseNodes(const QList<XMLNode> &courseNodes,
                                                                             Error *error)
{
    QList<QVariantMap> tracks;
    for (const XMLNode &node : courseNodes) {
        DocumentImporterEventReader reader(node);
        if (!reader.toFirstElement())
            return std::nullopt;
        const Course course = readCourse(reader);
        const auto locations = course.trackpoints.isEmpty() ? std::nullopt : locationsFromTrackpoints(course.trackpoints, error);
        if (!locations)
            return std::nullopt;
        QVariantMap track{{QStringLiteral("locations"), QVariant::fromValue(*locations)}};
        if (!course.name.isNull()) {
            track.insert(QStringLiteral("identifier"), course.name);
            track.insert(QStringLiteral("name"), course.name);
        }
        tracks << track;
    }
    return tracksDictionary(tracks);
}

std::optional<platform::XMLDocument> TCXDocumentImporter::xmlDocumentWithLocations(const QList<Location> &,
                                                                                   const QString &, const QVariantMap &)
{
    HVDebugBreak(QStringLiteral("NOT YET IMPLEMENTED"));
    return std::nullopt;
}
