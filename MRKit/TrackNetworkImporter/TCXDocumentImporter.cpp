/*
 * Converts activities and courses into import routes, from two directions: raw bytes read in one
 * pass, or nodes of a tree that is already parsed. Both end in the same parser structures and the
 * same conversion of track points, so filtering rules changed there apply to both. Activities join
 * the points of all their laps into one course, while a course brings a single list of points.
 * Errors travel beside the results through out-parameters, and an activity route can therefore
 * come together with an error about one of its laps. The dictionary methods are stricter: one
 * failing part empties their whole answer.
 */
#include "TCXDocumentImporter.h"

#include "Date+GMTDateScanners.h"
#include "DocumentImporterSupport.h"
#include "Error+TBExtensions.h"
#include "HVDebug.h"

#include "TCXParser.h"

#include "Platform/Foundation/ClassRegistration.h"
#include "Platform/XML/XMLDocument.h"
#include "Platform/XML/XMLElement.h"
#include "Platform/XML/XMLStreamReader.h"

#include <mutex>

using platform::Date;
using platform::Error;
using platform::Location;
using platform::XMLNode;
using platform::XMLStreamReader;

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

// Null text means that the element or attribute was absent and gives no date.
std::optional<Date> dateOfText(const QString &text)
{
    if (text.isNull())
        return std::nullopt;
    return GMTDateScanners::dateWithISO8601DateString(text);
}

// Reports a missing argument and hands the condition back, so that it can stand inside an if.
// Callers join the calls with ||, so only the first missing argument is reported.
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

namespace TCXDocumentImporterFile {

// How the queries read names below the node: as the root element of its document declares them.
MRExchangeXMLNames namesOfDocumentOf(const XMLNode &node)
{
    // Prefixes are usually declared on the root and not on the node itself, so a node deep in the
    // tree can be read correctly only with the root's declarations. A node without a root gets the
    // default names.
    const platform::XMLElement root = node.rootElement();
    return root ? MRExchangeXMLNames(root.namespaces()) : MRExchangeXMLNames();
}

// The element the node is (or the first below it) read by the parser's reader of that kind;
// nothing when there is no element.
template <typename Value>
std::optional<Value> readNode(const XMLNode &node, Value (TCXParser::*read)())
{
    XMLStreamReader events(node);
    TCXParser parser(events, namesOfDocumentOf(node));
    if (!parser.toFirstElement())
        return std::nullopt;
    return (parser.*read)();
}

// A text of the document as the queries give it: null when the element is absent, empty (not
// null) when it has no text.
QString textOf(const std::optional<QString> &text)
{
    if (!text)
        return {};
    return text->isNull() ? QString(QLatin1String("")) : *text;
}

} // namespace TCXDocumentImporterFile

TCXDocumentImporter::Document TCXDocumentImporter::readDocument(const QByteArray &data)
{
    XMLStreamReader events(data);
    TCXParser parser(events);
    TCXDocument parsed;
    // A failed read returns the stream's error with both lists empty, so whatever had been parsed
    // up to then is not used.
    if (!parser.readDocument(parsed))
        return Document{{}, {}, events.error()};
    // Input without any element needs an error of its own if the stream reports none; otherwise it
    // would look like a valid file that happens to be empty.
    if (!parsed.hadElement)
        return Document{{}, {},
                        events.hasError() ? events.error()
                                          : Error::withDescription(platform::XMLDocument::ErrorDomain, -1,
                                                                   QStringLiteral("The document has no root element."))};
    Document document;
    // The parser marks the activities and courses that sit where the schema puts them; the others
    // are left out here. The loop variables are not const because the kept elements are moved out
    // of the parsed document.
    for (TCXActivity &activity : parsed.activities)
        if (activity.atSchemaPath)
            document.activities << std::move(activity);
    for (TCXCourse &course : parsed.courses)
        if (course.atSchemaPath)
            document.courses << std::move(course);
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

// Takes the start time of the first lap, and if that is absent or unreadable, the time of the
// track's first point. Later laps are not consulted: if the first lap has no readable start and
// that point has no time, there is no date even when the second lap has one.
std::optional<Date> TCXDocumentImporter::activityDate(const TCXActivity &activity)
{
    if (const auto date = activity.laps.isEmpty() ? std::nullopt : dateOfText(activity.laps.first().startTimeText))
        return date;
    if (activity.trackFirstPoint && activity.trackFirstPoint->time)
        return Date(*activity.trackFirstPoint->time);
    return std::nullopt;
}

// Null has two meanings here. An empty input returns it and leaves the error alone; an input with
// points of which none is usable returns it and sets the error. Callers that must tell "nothing
// there" from "nothing usable" depend on this.
std::optional<QList<Location>> TCXDocumentImporter::locationsFromTrackpoints(const QList<TCXTrackpoint> &trackpoints,
                                                                            Error *error)
{
    if (trackpoints.isEmpty())
        return std::nullopt;
    QList<Location> locations;
    locations.reserve(trackpoints.size());
    for (const TCXTrackpoint &point : trackpoints) {
        if (!DocumentImporterSupport::isUsableCoordinate(point.latitude, point.longitude))
            continue;
        // Speed and distance only tell measurements from garbage; absent ones pass.
        if (point.speedElement.value_or(0) > SpeedOfLight || point.distance.value_or(0) > EarthCircumference)
            continue;
        // A point without a time is kept, as a location without a time. Points stay in the order
        // of the input and are not sorted.
        locations << Location({*point.latitude, *point.longitude}, DocumentImporterSupport::altitudeOrNoValue(point.altitude),
                              0, 0, point.time ? std::optional<Date>(Date(*point.time)) : std::nullopt);
    }
    if (locations.isEmpty()) {
        if (error)
            *error = makeErrorWithNoGPSCoordinates();
        return std::nullopt;
    }
    return locations;
}

// Each activity gives at most one route, the laps joined in their order. A lap with unusable
// points adds an error but does not stop the others: with laps of 50 usable, 0 usable and 30
// usable points, the route has 80 locations and one error is reported beside it.
TNImportRouteList TCXDocumentImporter::routesForActivities(const QList<TCXActivity> &activities,
                                                           const TNImportRoute &metadataRoute, Error *error) const
{
    TNImportRouteList routes;
    QList<Error> errors;
    for (const TCXActivity &activity : activities) {
        const TNImportRoutePtr route = DocumentImporterSupport::cloneRoute(metadataRoute);
        route->setActivityType(activityTypeForSport(activity.sport));
        // With an identifier present, even an empty one, the template's identifier and title are
        // replaced; without it the route keeps those of the file.
        if (activity.identifier) {
            route->setIdentifier(textOf(activity.identifier));
            route->setTitle(textOf(activity.identifier));
        }
        // Both dates stay as the template has them when the activity yields none.
        if (const auto date = activityDate(activity)) {
            route->setCreationDate(date);
            route->setModificationDate(date);
        }
        QList<Location> locations;
        for (const TCXLap &lap : activity.laps) {
            // A lap without track points is normal and counts as no error.
            if (lap.trackpoints.isEmpty())
                continue;
            // Declared anew for each lap, so that the error of one lap is not counted again for
            // the next.
            Error lapError;
            if (const auto lapLocations = locationsFromTrackpoints(lap.trackpoints, &lapError))
                locations << *lapLocations;
            if (!lapError.isNull())
                errors << lapError;
        }
        // The activity gives no route, but the errors of its laps have been collected and are
        // still reported.
        if (locations.isEmpty())
            continue;
        route->setCourseLocations(locations);
        routes << route;
    }
    // The caller's error is written only if a lap failed; otherwise it keeps the value it came in
    // with. Several errors are folded into one.
    if (!errors.isEmpty() && error)
        *error = TBExtensions::ensureErrorWithErrors(errors, origin(__LINE__));
    return routes;
}

// Courses carry no date of their own here, so each route keeps the template's. If several courses
// fail, each failure overwrites the error before it and the last one remains; courses that succeed
// do not clear it.
TNImportRouteList TCXDocumentImporter::routesForCourses(const QList<TCXCourse> &courses, const TNImportRoute &metadataRoute,
                                                        Error *error) const
{
    TNImportRouteList routes;
    for (const TCXCourse &course : courses) {
        const TNImportRoutePtr route = DocumentImporterSupport::cloneRoute(metadataRoute);
        if (course.name) {
            route->setIdentifier(textOf(course.name));
            route->setTitle(textOf(course.name));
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
    // Starts with the error of reading. When that is set, both lists are empty, so neither branch
    // below runs and the block receives it unchanged.
    Error error = document.error;
    if (!document.activities.isEmpty())
        routes << routesForActivities(document.activities, *metadata, &error);
    if (!document.courses.isEmpty()) {
        // Takes up the courses' error so that it does not reach the block. Routes of activities,
        // if there are any, come first in the list.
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
    // The error pointer is required here, unlike in the methods that test it before writing.
    if (!ensureArgument(bool(metadataRoute), "metadataRoute")
        || !ensureArgument(error != nullptr, "errorRef"))
        return std::nullopt;
    QList<TCXActivity> activities;
    // A node that yields no element is passed over without an error, and the remaining nodes are
    // still read.
    for (const XMLNode &node : activityNodes)
        if (auto activity = readNode(node, &TCXParser::readActivity))
            activities << std::move(*activity);
    const TNImportRouteList routes = routesForActivities(activities, *metadataRoute, error);
    // Turns an empty list into null, so a caller sees either at least one route or nothing. The
    // error may be set in both cases.
    if (routes.isEmpty())
        return std::nullopt;
    return routes;
}

// The counterpart for courses, with the same demands on its arguments; nodes without an element
// are skipped and an empty result becomes null.
std::optional<TNImportRouteList> TCXDocumentImporter::parseRoutesWithCourseNodes(const QList<XMLNode> &courseNodes,
                                                                                 const TNImportRoutePtr &metadataRoute,
                                                                                 Error *error)
{
    if (!ensureArgument(bool(metadataRoute), "metadataRoute")
        || !ensureArgument(error != nullptr, "errorRef"))
        return std::nullopt;
    QList<TCXCourse> courses;
    for (const XMLNode &node : courseNodes)
        if (auto course = readNode(node, &TCXParser::readCourse))
            courses << std::move(*course);
    const TNImportRouteList routes = routesForCourses(courses, *metadataRoute, error);
    if (routes.isEmpty())
        return std::nullopt;
    return routes;
}

// Reads the one attribute directly, without running the parser over the activity.
int TCXDocumentImporter::activityTypeFromActivityNode(const XMLNode &activityNode)
{
    return activityTypeForSport(activityNode.toElement().attributeValue(QStringLiteral("Sport")));
}

// Parses the whole activity, because the date may have to come from a track point when the first
// lap gives none. Asking for many dates this way costs a full read of each node.
std::optional<Date> TCXDocumentImporter::activityDateFromActivityNode(const XMLNode &activityNode)
{
    const auto activity = readNode(activityNode, &TCXParser::readActivity);
    return activity ? activityDate(*activity) : std::nullopt;
}

std::optional<QList<Location>> TCXDocumentImporter::parseLocationsFromTrackpointNodes(const QList<XMLNode> &nodes,
                                                                                     Error *error)
{
    QList<TCXTrackpoint> trackpoints;
    trackpoints.reserve(nodes.size());
    // A node that cannot be read still takes a place, as a default point. The list is thus empty
    // only if no nodes were given, and nodes without one usable point end in the error for missing
    // coordinates instead of a bare null.
    for (const XMLNode &node : nodes)
        trackpoints << readNode(node, &TCXParser::readTrackpoint).value_or(TCXTrackpoint());
    return locationsFromTrackpoints(trackpoints, error);
}

// No tracks gives null and not a dictionary with an empty list, so whoever finds the "tracks" key
// can count on at least one entry.
std::optional<QVariantMap> TCXDocumentImporter::tracksDictionary(const QList<QVariantMap> &tracks)
{
    if (tracks.isEmpty())
        return std::nullopt;
    QVariantList list;
    for (const QVariantMap &track : tracks)
        list << track;
    return QVariantMap{{QStringLiteral("tracks"), list}};
}

// All or nothing, unlike routesForActivities: an activity without laps, a lap without points or a
// lap without usable points makes the whole answer null, even when earlier activities were
// complete.
std::optional<QVariantMap> TCXDocumentImporter::parseActivityWithActivityNodes(const QList<XMLNode> &activityNodes,
                                                                               Error *error)
{
    QList<QVariantMap> tracks;
    for (const XMLNode &node : activityNodes) {
        const auto activity = readNode(node, &TCXParser::readActivity);
        if (!activity || activity->laps.isEmpty())
            return std::nullopt;
        QList<Location> locations;
        for (const TCXLap &lap : activity->laps) {
            // Only a lap that has points but no usable one sets the error; for a lap without
            // points the answer is null and the error stays as it was.
            const auto lapLocations = lap.trackpoints.isEmpty() ? std::nullopt : locationsFromTrackpoints(lap.trackpoints, error);
            if (!lapLocations)
                return std::nullopt;
            locations << *lapLocations;
        }
        // The list is stored under its own C++ type, so it has to be taken out of the variant as a
        // QList of locations.
        QVariantMap track{{QStringLiteral("locations"), QVariant::fromValue(locations)}};
        if (activity->identifier) {
            track.insert(QStringLiteral("identifier"), textOf(activity->identifier));
            // Identifier and name get the same text. Without an identifier both keys are absent,
            // so readers must not presume them.
            track.insert(QStringLiteral("name"), textOf(activity->identifier));
        }
        tracks << track;
    }
    return tracksDictionary(tracks);
}

// Follows the same strict rule for courses: the first one that cannot be read or has no usable
// point ends the call with null, and the tracks gathered before it are dropped.
std::optional<QVariantMap> TCXDocumentImporter::parseActivityWithCourseNodes(const QList<XMLNode> &courseNodes,
                                                                             Error *error)
{
    QList<QVariantMap> tracks;
    for (const XMLNode &node : courseNodes) {
        const auto course = readNode(node, &TCXParser::readCourse);
        if (!course)
            return std::nullopt;
        const auto locations = course->trackpoints.isEmpty() ? std::nullopt : locationsFromTrackpoints(course->trackpoints, error);
        if (!locations)
            return std::nullopt;
        QVariantMap track{{QStringLiteral("locations"), QVariant::fromValue(*locations)}};
        if (course->name) {
            track.insert(QStringLiteral("identifier"), textOf(course->name));
            track.insert(QStringLiteral("name"), textOf(course->name));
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
