#include "MRGPXExchange.h"

#include "Date+ISO8601.h"
#include "HVDebug.h"
#include "MRExchangeText.h"
#include "LocalizedDistanceFormatter.h"
#include "MRRoute.h"
#include "MRRoutePoint.h"
#include "MRSection.h"
#include "MRTextTemplate.h"
#include "MRTrackPoint.h"
#include "MRWayPoint.h"
#include "MRWorkout.h"

#include <QSet>

#include <algorithm>
#include <cmath>

using platform::XMLDocument;
using platform::XMLElement;
using platform::XMLNode;

namespace {

const QString GPXNamespace = QStringLiteral("http://www.topografix.com/GPX/1/1");

// General format with up to 16 significant digits and no trailing zeros, in the C locale
// whatever the user's locale (47.5, 8.25, 0).
QString numberText(double value)
{
    return QString::asprintf("%.16g", value);
}

// A GPX 1.1 document whose root gets the elements: readers that check the namespace, the
// version or the creator (schema validators, other programs) take it as GPX.
QString documentText(const QList<XMLElement> &elements)
{
    if (elements.isEmpty())
        return {};
    XMLElement root = XMLNode::elementWithName(QStringLiteral("gpx"));
    root.addNamespace(QString(), GPXNamespace);
    root.addAttribute(XMLNode::attributeWithName(QStringLiteral("version"), QStringLiteral("1.1")));
    root.addAttribute(XMLNode::attributeWithName(QStringLiteral("creator"), QStringLiteral("Moravel")));
    XMLDocument document(root);
    XMLElement documentRoot = document.rootElement();
    for (const auto &element : elements)
        documentRoot.addChild(element);
    return document.XMLString();
}

} // namespace

XMLElement MRGPXExchange::xmlNode(const QString &tagName, const MRTrackPoint *trackPoint, const QString &name) const
{
    if (!HVAssert((tagName == u"wpt" || tagName == u"trkpt") && "invalid tagname for xmlnode"))
        return {};
    XMLElement element = XMLNode::elementWithName(tagName);
    element.addAttribute(XMLNode::attributeWithName(QStringLiteral("lat"), numberText(MRExchangeText::latitudeInRange(trackPoint->latitude()))));
    element.addAttribute(XMLNode::attributeWithName(QStringLiteral("lon"), numberText(MRExchangeText::longitudeInRange(trackPoint->longitude()))));
    // A point placed on the map has no altitude until one is looked up: no "ele" then, rather
    // than one at sea level.
    if (std::abs(trackPoint->altitude()) > MRTrackPoint::PresenceTolerance)
        element.addChild(XMLNode::elementWithName(QStringLiteral("ele"), numberText(trackPoint->altitude())));
    // The tree escapes what it writes, but a character XML cannot hold would still break the file.
    const QString kept = MRTextTemplate::withoutForbiddenCharacters(name);
    if (!kept.isEmpty())
        element.addChild(XMLNode::elementWithName(QStringLiteral("name"), kept));
    return element;
}

XMLElement MRGPXExchange::xmlNodeForTrackPoints(const MRTrack::TrackPoints &trackPoints) const
{
    XMLElement segment = XMLNode::elementWithName(QStringLiteral("trkseg"));
    bool any = false;
    for (const auto &point : trackPoints) {
        if (!point->hasCoordinates())
            continue;
        segment.addChild(xmlNode(QStringLiteral("trkpt"), point.get(), QString()));
        any = true;
    }
    return any ? segment : XMLElement();
}

QString MRGPXExchange::getGPXForWayPoint(const std::shared_ptr<MRWayPoint> &wayPoint) const
{
    if (!wayPoint || !wayPoint->hasCoordinates())
        return {};
    return documentText({xmlNode(QStringLiteral("wpt"), wayPoint.get(), wayPoint->name())});
}

QString MRGPXExchange::gpxForWayPoints(const QList<std::shared_ptr<MRWayPoint>> &wayPoints) const
{
    QList<XMLElement> elements;
    for (const auto &wayPoint : wayPoints)
        if (wayPoint && wayPoint->hasCoordinates())
            elements.append(xmlNode(QStringLiteral("wpt"), wayPoint.get(), wayPoint->name()));
    return documentText(elements);
}

QString MRGPXExchange::getGPXForTrack(const std::shared_ptr<MRTrack> &track) const
{
    if (!track || !track->hasCoordinates())
        return {};
    const XMLElement segment = xmlNodeForTrackPoints(track->trackPoints());
    if (segment.isNull())
        return {};
    XMLElement trk = XMLNode::elementWithName(QStringLiteral("trk"));
    trk.addChild(segment);
    return documentText({trk});
}

QString MRGPXExchange::getGPXForSection(const std::shared_ptr<MRSection> &section) const
{
    if (!section || !section->calibratedForWGS84())
        return {};
    const XMLElement segment = xmlNodeForTrackPoints(section->trackPoints());
    if (segment.isNull())
        return {};
    QList<XMLElement> elements;
    const auto &start = section->startWayPoint();
    const auto &end = section->endWayPoint();
    if (start && start->hasCoordinates())
        elements.append(xmlNode(QStringLiteral("wpt"), start.get(), start->name()));
    if (end && end != start && end->hasCoordinates())
        elements.append(xmlNode(QStringLiteral("wpt"), end.get(), end->name()));
    XMLElement trk = XMLNode::elementWithName(QStringLiteral("trk"));
    trk.addChild(segment);
    elements.append(trk);
    return documentText(elements);
}

QString MRGPXExchange::getGPXForWayPoints(const QList<std::shared_ptr<MRWayPoint>> &wayPoints,
                                          const QList<std::shared_ptr<MRSection>> &sections) const
{
    QList<XMLElement> elements;
    QSet<const MRWayPoint *> written;
    const auto addWayPoint = [&](const std::shared_ptr<MRWayPoint> &wayPoint) {
        if (!wayPoint || written.contains(wayPoint.get()))
            return;
        written.insert(wayPoint.get());
        if (wayPoint->hasCoordinates())
            elements.append(xmlNode(QStringLiteral("wpt"), wayPoint.get(), wayPoint->name()));
    };
    for (const auto &wayPoint : wayPoints)
        addWayPoint(wayPoint);
    for (const auto &section : sections) {
        if (!section)
            continue;
        addWayPoint(section->startWayPoint());
        addWayPoint(section->endWayPoint());
    }
    // GPX wants every "wpt" before the first "trk".
    for (const auto &section : sections) {
        if (!section)
            continue;
        const XMLElement segment = xmlNodeForTrackPoints(section->trackPoints());
        if (segment.isNull())
            continue;
        XMLElement trk = XMLNode::elementWithName(QStringLiteral("trk"));
        trk.addChild(segment);
        elements.append(trk);
    }
    return documentText(elements);
}

// ---- Templates ----

namespace {

using Block = MRTextTemplate::Block;

// The text with every "@key@" of the values replaced, in one pass: what is put in is never
// searched again. Other "@" signs stay as they are.
QString filled(QStringView text, const QHash<QString, QString> &values)
{
    return MRTextTemplate(text, values.keys()).filled(values.values());
}

QString decimal(double value)
{
    return MRExchangeText::decimal(value);
}

// The placeholders of the metadata: the author, the creation date (the first "name"
// element's text names its placeholder) and the bounds.
QHash<QString, QString> metadataValues(const QString &text, const GeoRect &bounds)
{
    QHash<QString, QString> values;
    values.insert(QStringLiteral("author"), QStringLiteral("Moravel"));
    const qsizetype name = text.indexOf(QStringLiteral("<name>@"));
    const qsizetype nameEnd = name < 0 ? -1 : text.indexOf(QStringLiteral("@</name>"), name);
    if (HVAssert(nameEnd > name + 7))
        values.insert(text.mid(name + 7, nameEnd - name - 7),
                      ISO8601::stringForUTCWithFormatISO8601(platform::Date::now()));
    // Bounds stay in order: the eastern one is held short of 180 rather than turned to -180.
    values.insert(QStringLiteral("min-latitude-value"), MRExchangeText::latitude(bounds.botLeft.lat));
    values.insert(QStringLiteral("max-latitude-value"), MRExchangeText::latitude(bounds.topRight.lat));
    values.insert(QStringLiteral("min-longitude-value"), decimal(std::clamp(bounds.botLeft.lon, -180.0, 179.999999)));
    values.insert(QStringLiteral("max-longitude-value"), decimal(std::clamp(bounds.topRight.lon, -180.0, 179.999999)));
    return values;
}

// The placeholders a point's text may hold, in the order of PointKey.
enum PointKey { Latitude, Longitude, Elevation, Time, RouteName, PointName, RouteExtensions, PointKeyCount };
const QStringList PointKeys{QStringLiteral("latitude-value"), QStringLiteral("longitude-value"),
                            QStringLiteral("elevation-value"), QStringLiteral("time-value"),
                            QStringLiteral("route-name"), QStringLiteral("name-value"),
                            QStringLiteral("route-extensions")};

// The text without the named element, tags included; the text itself when it has none.
QString withoutElement(const QString &text, const QString &name)
{
    const Block block = MRTextTemplate::blockNamed(text, name);
    return block.begin < 0 ? text : text.left(block.begin) + text.mid(block.end);
}

// The text of each point; a point without a time has no "time" element, and one without an
// elevation no "ele" element.
class PointTexts
{
public:
    explicit PointTexts(const QString &perPoint)
    {
        const QString untimed = withoutElement(perPoint, QStringLiteral("time"));
        _texts[0][0] = MRTextTemplate(perPoint, PointKeys);
        _texts[0][1] = MRTextTemplate(untimed, PointKeys);
        _texts[1][0] = MRTextTemplate(withoutElement(perPoint, QStringLiteral("ele")), PointKeys);
        _texts[1][1] = MRTextTemplate(withoutElement(untimed, QStringLiteral("ele")), PointKeys);
    }

    // Appends the point's text; the elevation carries the last altitude over points without one.
    // Before the first altitude of the route there is none to carry: a 0 there would put the
    // route at sea level in every program that reads the file.
    // A value left null keeps its placeholder as written.
    void append(QString &out, const MRTrackPoint &point, QList<QString> &values)
    {
        if (std::abs(point.altitude()) > MRTrackPoint::PresenceTolerance)
            _elevation = point.altitude();
        values[Latitude] = MRExchangeText::latitude(point.latitude());
        values[Longitude] = MRExchangeText::longitude(point.longitude());
        values[Elevation] = _elevation ? decimal(*_elevation) : QString();
        if (point.time() != 0)
            values[Time] = MRExchangeText::utcTime(point.time());
        _texts[_elevation ? 0 : 1][point.time() != 0 ? 0 : 1].appendFilled(out, values);
        out += u'\n';
    }

private:
    // By [without elevation][without time].
    MRTextTemplate _texts[2][2];
    std::optional<double> _elevation;
};

QString routeName(MRRoute &route)
{
    const QString name = route.name();
    return MRTextTemplate::escapedName(name.isEmpty() ? route.identifier() : name);
}

// The route's points carry the times of its workout when it has one that lasts; otherwise the
// route timed them from its speed, from now on.
bool hasRecordedTimes(const MRRoute &route)
{
    return route.hasWorkout() && route.workout()->duration() > 0;
}

// The extensions of a route element: our mark on planned times, else nothing.
QString routeExtensions(const MRRoute &route)
{
    if (hasRecordedTimes(route))
        return QStringLiteral("");
    return QStringLiteral("<extensions><mrroute:%1 xmlns:mrroute=\"%2\">true</mrroute:%1></extensions>")
        .arg(MRGPXExchange::PlannedTimesElementName, MRGPXExchange::RouteExtensionNamespace);
}

} // namespace

QString MRGPXExchange::metadataForGPXTemplate(const QString &templateText, const GeoRect &bounds) const
{
    // What this puts in holds no "@", so filling the iterators afterwards finds only the
    // template's own placeholders.
    return filled(templateText, metadataValues(templateText, bounds));
}

QString MRGPXExchange::gpxForRoute(const std::shared_ptr<MRRoute> &route, const QString &perRouteText) const
{
    const Block trkpt = MRTextTemplate::blockNamed(perRouteText, QStringLiteral("trkpt-iterator"));
    if (!HVAssertNotNil(route) || !HVAssert(trkpt.begin >= 0 && "template"))
        return {};
    // The text after the points is filled with the last point's values.
    QList<QString> values(PointKeyCount);
    values[RouteName] = routeName(*route);
    values[RouteExtensions] = routeExtensions(*route);
    const MRTrack::TrackPoints routePoints = route->arrangedRoutePoints();
    // The route's text is built in one string sized for its points (a filled point text is at
    // most 32 characters longer than its template): a day's recording is megabytes, and each
    // copy of it costs about as much as writing it.
    QString out = MRTextTemplate(QStringView(perRouteText).left(trkpt.begin), PointKeys).filled(values);
    out.reserve(perRouteText.size() + routePoints.size() * (trkpt.content.size() + 32));
    PointTexts points(trkpt.content);
    for (const auto &point : routePoints)
        points.append(out, *point, values);
    MRTextTemplate(QStringView(perRouteText).mid(trkpt.end), PointKeys).appendFilled(out, values);
    return out;
}

QString MRGPXExchange::gpxForWayPoints(const QList<std::shared_ptr<MRWayPoint>> &wayPoints,
                                       const QString &perWayPointText) const
{
    const QStringList keys{QStringLiteral("latitude-value"), QStringLiteral("longitude-value"),
                           QStringLiteral("elevation-value"), QStringLiteral("waypoint-name")};
    // A way point placed on the map has no altitude until one is looked up: it is written
    // without an "ele" element rather than at sea level.
    const MRTextTemplate perWayPoint(perWayPointText, keys);
    const MRTextTemplate perWayPointWithoutElevation(withoutElement(perWayPointText, QStringLiteral("ele")), keys);
    QString texts;
    for (const auto &wayPoint : wayPoints) {
        if (!wayPoint || wayPoint->name().isEmpty())
            continue;
        const bool hasElevation = std::abs(wayPoint->altitude()) > MRTrackPoint::PresenceTolerance;
        (hasElevation ? perWayPoint : perWayPointWithoutElevation)
            .appendFilled(texts, {MRExchangeText::latitude(wayPoint->latitude()), MRExchangeText::longitude(wayPoint->longitude()),
                                  hasElevation ? decimal(wayPoint->altitude()) : QString(),
                                  MRTextTemplate::escapedName(wayPoint->name())});
        texts += u'\n';
    }
    return texts;
}

QString MRGPXExchange::getGPXForRoutes(const QList<std::shared_ptr<MRRoute>> &routes) const
{
    if (routes.isEmpty())
        return {};
    GeoRect bounds = HVZeroGeoRect;
    for (const auto &route : routes)
        bounds = HVUnionGeoRect(bounds, route->geoBounds());
    const QString templateText = MRTextTemplate::resourceText(QStringLiteral("template-trk"), QStringLiteral("gpx"));
    const QString text = metadataForGPXTemplate(templateText, bounds);
    const Block trk = MRTextTemplate::blockNamed(text, QStringLiteral("trk-iterator"));
    const Block wpt = MRTextTemplate::blockNamed(text, QStringLiteral("wpt-iterator"));
    if (!HVAssert(trk.begin >= 0 && wpt.begin >= 0 && "template"))
        return {};

    QString routeTexts;
    QList<std::shared_ptr<MRWayPoint>> wayPoints;
    QSet<const MRWayPoint *> seen;
    for (const auto &route : routes) {
        routeTexts += gpxForRoute(route, trk.content);
        routeTexts += u'\n';
        for (const auto &wayPoint : route->arrangedWayPoints())
            if (wayPoint && !seen.contains(wayPoint.get())) {
                seen.insert(wayPoint.get());
                wayPoints.append(wayPoint);
            }
    }
    const QString wayPointTexts = gpxForWayPoints(wayPoints, wpt.content);

    // The two iterators in the order the template has them.
    const bool wayPointsFirst = wpt.begin < trk.begin;
    const Block &first = wayPointsFirst ? wpt : trk;
    const Block &second = wayPointsFirst ? trk : wpt;
    const QString &firstText = wayPointsFirst ? wayPointTexts : routeTexts;
    const QString &secondText = wayPointsFirst ? routeTexts : wayPointTexts;
    QString out;
    out.reserve(text.size() + firstText.size() + secondText.size());
    out += QStringView(text).left(first.begin);
    out += firstText;
    out += QStringView(text).mid(first.end, second.begin - first.end);
    out += secondText;
    out += QStringView(text).mid(second.end);
    return out;
}

QString MRGPXExchange::getGPXForRoute(const std::shared_ptr<MRRoute> &route) const
{
    if (!route)
        return {};
    return getGPXForRoutes({route});
}

QString MRGPXExchange::getGPXForRoute(const std::shared_ptr<MRRoute> &route, const QString &type) const
{
    return type == u"rte" ? getGPXAsRteForRoute(route) : getGPXForRoute(route);
}

QString MRGPXExchange::getGPXAsRteForRoute(const std::shared_ptr<MRRoute> &route) const
{
    if (!HVAssert(route) || !HVAssert(route->hasCoordinates()))
        return {};
    const QString text = metadataForGPXTemplate(
        MRTextTemplate::resourceText(QStringLiteral("template-rte"), QStringLiteral("gpx")), route->geoBounds());
    const Block rtept = MRTextTemplate::blockNamed(text, QStringLiteral("rtept-iterator"));
    if (!HVAssert(rtept.begin >= 0 && "template"))
        return {};
    QList<QString> values(PointKeyCount);
    values[RouteName] = routeName(*route);
    values[RouteExtensions] = routeExtensions(*route);

    PointTexts points(rtept.content);
    QString pointTexts;
    int number = 0;
    for (const auto &point : route->arrangedRoutePoints()) {
        ++number;
        const auto *routePoint = dynamic_cast<const MRRoutePoint *>(point.get());
        const QString directions = routePoint ? routePoint->directions() : QString();
        // Each point starts from the route's values: nothing of the point before carries over.
        QList<QString> pointValues = values;
        pointValues[PointName] = MRTextTemplate::escaped(
            !directions.isEmpty() ? directions
                                  : QStringLiteral("_%1 (%2)")
                                        .arg(number, 4, 10, QLatin1Char('0'))
                                        .arg(LocalizedDistanceFormatter::stringForDouble(point->distance())));
        points.append(pointTexts, *point, pointValues);
    }
    // The iterator replaced by the points' texts, the rest filled.
    QString out = MRTextTemplate(QStringView(text).left(rtept.begin), PointKeys).filled(values);
    out += pointTexts;
    MRTextTemplate(QStringView(text).mid(rtept.end), PointKeys).appendFilled(out, values);
    return out;
}
