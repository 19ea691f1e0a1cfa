#include "MRGPXExchange.h"

#include "Date+GMTDateScanners.h"
#include "KMLParser.h"
#include "MRTextTemplate.h"
#include "MRRoute.h"
#include "MRTrackPoint.h"
#include "MRWorkout.h"
#include "MRWorkoutPoint.h"

#include "HVDebug.h"
#include "HVTraceLog.h"

#include "Platform/Foundation/Scanner.h"


#include <cmath>

using platform::Error;
using platform::Scanner;
using platform::XMLDocument;
using platform::XMLNode;
using platform::XMLStreamReader;

// The helpers live in a namespace of their own: this file is compiled in one batch with the
// other formats' sources, whose file-local helpers have the same names.
namespace {
namespace kml {

double number(QStringView text)
{
    return text.isEmpty() ? 0.0 : Scanner::doubleValueOfString(text.toString());
}

// The points of one coordinate text: "longitude,latitude[,altitude]" tuples between white space,
// white space around the commas allowed. A line needs two points: a text of fewer gives none.
void appendPointsOf(const QString &coordinates, MRTrack::TrackPoints &points)
{
    if (coordinates.isNull())
        return;
    const QString text = KMLParser::withoutSpaceAroundCommas(coordinates);
    MRTrack::TrackPoints line;
    for (const QStringView tuple : KMLParser::coordinatePieces(text)) {
        // However the lines are broken and indented: runs of white space are one separator.
        if (tuple.isEmpty())
            continue;
        const QList<QStringView> parts = tuple.split(u',');
        if (parts.size() < 2)
            continue;
        GeoPoint position = HVZeroGeoPoint;
        position.lon = number(parts[0]);
        position.lat = number(parts[1]);
        position.alt = parts.size() > 2 ? number(parts[2]) : 0.0;
        line.append(MRTrackPoint::trackPointWithGeoPosition(position));
    }
    if (line.size() >= 2)
        points.append(line);
}

std::shared_ptr<MRRoute> routeOfLineGeometries(const QStringList &coordinateTexts)
{
    MRTrack::TrackPoints points;
    for (const QString &coordinates : coordinateTexts)
        appendPointsOf(coordinates, points);
    // Four corners and the first again: the outline of an area, not a way to go.
    if (points.size() == 5 && points.first()->isEqualToTrackPoint(points.last().get()))
        return nullptr;
    if (points.isEmpty())
        return nullptr;
    return MRRoute::routeWithTrackPoints(points);
}

MRImportResult workoutResultOf(const QList<KMLParsedPlacemark> &placemarks)
{
    MRTrack::TrackPoints points;
    for (const auto &placemark : placemarks) {
        const QList<QStringView> parts = QStringView(placemark.pointCoordinates).split(u',');
        GeoPoint position = HVZeroGeoPoint;
        position.lon = number(parts[0]);
        position.lat = parts.size() > 1 ? number(parts[1]) : 0.0;
        position.alt = parts.size() > 2 ? number(parts[2]) : 0.0;
        if (!placemark.when.isNull())
            if (const auto date = GMTDateScanners::dateWithISO8601DateString(placemark.when))
                position.time = date->timeIntervalSinceReferenceDate();
        if (HVIsValidGeoPoint(position))
            points.append(MRWorkoutPoint::workoutPointWithGeoPoint(position));
    }
    // The workout is made even without a valid point: the file did hold a timed recording.
    MRImportResult result;
    result.workouts.append(MRWorkout::workoutWithWorkoutPoints(points));
    result.routes = MRGPXExchange::sharedInstance().routesForWorkouts(result.workouts);
    return result;
}

// "./kml/Document/Folder/Placemark", else "./kml/Document/Placemark", else ".//Placemark": the
// placemarks of the first place that holds any, in document order. The geometry collections of
// the document's placemarks ("./kml/Document/Placemark/GeometryCollection") would come third,
// but they are looked for only when the document holds no placemark, so they never hold one.
QList<KMLParsedPlacemark> chosenPlacemarks(const KMLParsedData &data)
{
    using Kind = KMLParsedContainer::Kind;
    const auto isDocument = [&](qsizetype index) {
        const KMLParsedContainer &container = data.containers.at(index);
        return data.isKML && container.kind == Kind::Document && container.parent == 0;
    };
    // In a folder of a document, else in a document.
    for (const bool inFolder : {true, false}) {
        QList<KMLParsedPlacemark> chosen;
        for (const auto &placemark : data.placemarks) {
            const KMLParsedContainer &container = data.containers.at(placemark.container);
            const bool there = inFolder ? container.kind == Kind::Folder && isDocument(container.parent)
                                        : isDocument(placemark.container);
            if (there)
                chosen.append(placemark);
        }
        if (!chosen.isEmpty())
            return chosen;
    }
    return data.placemarks;
}

// "/kml/Document/name": an absolute path is matched without a namespace only, so a document
// that declares a default namespace has none. Of several documents the last name counts.
QString documentNameOf(const KMLParsedData &data)
{
    QString name;
    if (!data.isKML || data.hasDefaultNamespace)
        return name;
    for (const qsizetype index : data.containers.first().containers) {
        const KMLParsedContainer &container = data.containers.at(index);
        if (container.kind == KMLParsedContainer::Kind::Document && !container.name.isNull())
            name = container.name;
    }
    return name;
}

std::optional<MRImportResult> resultOf(XMLStreamReader &events, Error *error)
{
    KMLParser parser(events);
    // Timed tracks are no line geometry here.
    parser.setReadsTracks(false);
    if (!parser.read()) {
        setError(error, events.error());
        return std::nullopt;
    }
    const QList<KMLParsedPlacemark> placemarks = chosenPlacemarks(parser.data);
    if (placemarks.isEmpty())
        return std::nullopt;
    if (placemarks.first().hasTimeStamp && placemarks.first().hasPoint)
        return workoutResultOf(placemarks);

    const QString documentName = documentNameOf(parser.data);
    MRImportResult result;
    for (const auto &placemark : placemarks) {
        const QStringList &geometries = placemark.lineGeometries();
        if (geometries.isEmpty())
            continue;
        auto route = routeOfLineGeometries(geometries);
        if (!route)
            continue;
        // A name element without text still names the route, as empty.
        const QString &name = !placemark.name.isNull() ? placemark.name : documentName;
        if (!name.isNull())
            route->setName(name);
        result.routes.append(route);
    }
    if (result.routes.isEmpty())
        return std::nullopt;
    result.workouts = MRGPXExchange::sharedInstance().workoutsForRoutes(result.routes);
    return result;
}

// Altitudes this close to 0 stand for none.
constexpr double AltitudePresence = 0.000001;

// Between two written tuples: a line end and the indentation of the template's coordinates.
constexpr QLatin1StringView TupleSeparator("\n          ");

} // namespace kml
} // namespace

std::optional<MRImportResult> MRGPXExchange::unarchiveElementsFromKMLWithData(const QByteArray &data,
                                                                              Error *error) const
{
    HVTrace(QString());
    if (data.isNull())
        return std::nullopt;
    XMLStreamReader events(data);
    return kml::resultOf(events, error);
}

std::optional<MRImportResult> MRGPXExchange::unarchiveElementsFromKMLWithXMLDocument(const XMLDocument &document) const
{
    HVTrace(QString());
    if (!document)
        return std::nullopt;
    XMLStreamReader events(document.documentNode());
    return kml::resultOf(events, nullptr);
}

std::shared_ptr<MRRoute> MRGPXExchange::unarchiveRouteFromKMLWithNodes(const QList<XMLNode> &lineGeometries) const
{
    QStringList coordinateTexts;
    for (const XMLNode &node : lineGeometries) {
        if (node.isNull())
            continue;
        XMLStreamReader events(node);
        KMLParser parser(events, MRExchangeXMLNames::forElement(node));
        if (const auto coordinates = parser.readLineStringElement())
            coordinateTexts.append(*coordinates);
    }
    return kml::routeOfLineGeometries(coordinateTexts);
}

std::optional<MRImportResult> MRGPXExchange::unarchiveWorkoutFromKMLWithNodes(const QList<XMLNode> &placemarks) const
{
    QList<KMLParsedPlacemark> read;
    for (const XMLNode &node : placemarks) {
        if (node.isNull())
            continue;
        XMLStreamReader events(node);
        KMLParser parser(events, MRExchangeXMLNames::forElement(node));
        if (const auto placemark = parser.readPlacemarkElement())
            read.append(*placemark);
    }
    if (read.isEmpty())
        return std::nullopt;
    return kml::workoutResultOf(read);
}

QString MRGPXExchange::getKMLForTrackPoints(const MRTrack::TrackPoints &points, const QString &name) const
{
    // An empty list stands for the missing points of an empty route.
    if (!HVAssert(!points.isEmpty() && "arrangedTrackPoints is NULL"))
        return {};
    QString text = MRTextTemplate::resourceText(QStringLiteral("template"), QStringLiteral("kml"));
    if (text.isNull())
        return {};

    // One tuple per indented line, as Google Earth writes them.
    QStringList tuples;
    tuples.reserve(points.size());
    // The elevation carries the last altitude over points without one; before the first there
    // is none to carry, and the tuple stays two-dimensional rather than put at sea level.
    std::optional<double> elevation;
    for (const auto &point : points) {
        if (std::abs(point->altitude()) > kml::AltitudePresence)
            elevation = point->altitude();
        tuples.append(elevation ? QString::asprintf("%f,%f,%f", point->longitude(), point->latitude(), *elevation)
                                : QString::asprintf("%f,%f", point->longitude(), point->latitude()));
    }
    if (name.isEmpty())
        text.remove(QStringLiteral("<name>@route-name@</name>"));
    // Without a name its placeholder, if still there, stays as written.
    const MRTextTemplate filler(text, {QStringLiteral("lon-lat-ele-values"), QStringLiteral("route-name")});
    return filler.filled({tuples.join(kml::TupleSeparator), name.isEmpty() ? QString() : MRTextTemplate::escapedName(name)});
}

QString MRGPXExchange::getKMLForRoute(const std::shared_ptr<MRRoute> &route) const
{
    if (!HVAssert(route) || !HVAssert(route->hasCoordinates()))
        return {};
    const QString name = route->name();
    return getKMLForTrackPoints(route->arrangedTrackPoints(), name.isEmpty() ? route->identifier() : name);
}
