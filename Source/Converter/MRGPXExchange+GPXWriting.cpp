#include "MRGPXExchange.h"

#include "Date+ISO8601.h"
#include "HVDebug.h"
#include "LocalizedDistanceFormatter.h"
#include "MRRoute.h"
#include "MRRoutePoint.h"
#include "MRSection.h"
#include "MRTrackPoint.h"
#include "MRWayPoint.h"

#include "Platform/Foundation/Bundle.h"

#include <QFile>
#include <QSet>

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
    element.addAttribute(XMLNode::attributeWithName(QStringLiteral("lat"), numberText(trackPoint->latitude())));
    element.addAttribute(XMLNode::attributeWithName(QStringLiteral("lon"), numberText(trackPoint->longitude())));
    element.addChild(XMLNode::elementWithName(QStringLiteral("ele"), numberText(trackPoint->altitude())));
    if (!name.isEmpty())
        element.addChild(XMLNode::elementWithName(QStringLiteral("name"), name));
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

struct Iterator
{
    qsizetype begin = -1; // of the opening tag
    qsizetype end = -1;   // after the closing tag
    QString content;
};

// The iterator element "<name>…</name>" of the text; begin -1 when it is missing.
Iterator iteratorIn(const QString &text, const QString &name)
{
    Iterator iterator;
    const QString open = u'<' + name + u'>';
    const QString close = QStringLiteral("</") + name + u'>';
    const qsizetype begin = text.indexOf(open);
    const qsizetype closing = begin < 0 ? -1 : text.indexOf(close, begin + open.size());
    if (closing < 0)
        return iterator;
    iterator.begin = begin;
    iterator.end = closing + close.size();
    iterator.content = text.mid(begin + open.size(), closing - begin - open.size());
    return iterator;
}

// The text with every "@key@" of the values replaced, in one pass: what is put in is never
// searched again. Other "@" signs stay as they are.
QString filled(const QString &text, const QHash<QString, QString> &values)
{
    QString out;
    out.reserve(text.size() + 64);
    qsizetype at = 0;
    while (at < text.size()) {
        const qsizetype open = text.indexOf(u'@', at);
        if (open < 0)
            break;
        const qsizetype close = text.indexOf(u'@', open + 1);
        if (close < 0)
            break;
        const auto value = values.constFind(text.mid(open + 1, close - open - 1));
        if (value == values.cend()) {
            out += QStringView(text).mid(at, close - at);
            at = close;
            continue;
        }
        out += QStringView(text).mid(at, open - at);
        out += *value;
        at = close + 1;
    }
    out += QStringView(text).mid(at);
    return out;
}

QString escaped(const QString &text)
{
    return text.toHtmlEscaped();
}

// A name as the templates write it: "&" as "_", then escaped.
QString templateName(const QString &name)
{
    QString underscored = name;
    underscored.replace(u'&', u'_');
    return escaped(underscored);
}

QString decimal(double value)
{
    return QString::asprintf("%f", value);
}

QString templateText(const QString &name)
{
    for (const platform::Bundle *bundle : platform::Bundle::allBundles()) {
        const QString path = bundle->pathForResource(name, QStringLiteral("gpx"));
        if (path.isEmpty())
            continue;
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            return QString::fromUtf8(file.readAll());
    }
    return {};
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
    values.insert(QStringLiteral("min-latitude-value"), decimal(bounds.botLeft.lat));
    values.insert(QStringLiteral("max-latitude-value"), decimal(bounds.topRight.lat));
    values.insert(QStringLiteral("min-longitude-value"), decimal(bounds.botLeft.lon));
    values.insert(QStringLiteral("max-longitude-value"), decimal(bounds.topRight.lon));
    return values;
}

// The text of each point; a point without a time has no "time" element.
class PointTexts
{
public:
    explicit PointTexts(const QString &perPoint)
        : _timed(perPoint)
    {
        const Iterator time = iteratorIn(perPoint, QStringLiteral("time"));
        _untimed = time.begin < 0 ? perPoint : perPoint.left(time.begin) + perPoint.mid(time.end);
    }

    // Appends the point's text; the elevation carries the last altitude over points without one.
    void append(QString &out, const MRTrackPoint &point, QHash<QString, QString> &values)
    {
        if (std::abs(point.altitude()) > MRTrackPoint::PresenceTolerance)
            _elevation = point.altitude();
        values.insert(QStringLiteral("latitude-value"), decimal(point.latitude()));
        values.insert(QStringLiteral("longitude-value"), decimal(point.longitude()));
        values.insert(QStringLiteral("elevation-value"), decimal(_elevation));
        if (point.time() != 0)
            values.insert(QStringLiteral("time-value"),
                          ISO8601::stringForUTCWithFormatISO8601(platform::Date(point.time())));
        out += filled(point.time() != 0 ? _timed : _untimed, values);
        out += u'\n';
    }

private:
    QString _timed;
    QString _untimed;
    double _elevation = 0;
};

QString routeName(MRRoute &route)
{
    const QString name = route.name();
    return templateName(name.isEmpty() ? route.identifier() : name);
}

// The text with the iterator replaced by the generated text and the rest filled.
QString replacedIterator(const QString &text, const Iterator &iterator, const QString &generated,
                         const QHash<QString, QString> &values)
{
    return filled(text.left(iterator.begin), values) + generated + filled(text.mid(iterator.end), values);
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
    const Iterator trkpt = iteratorIn(perRouteText, QStringLiteral("trkpt-iterator"));
    if (!HVAssertNotNil(route) || !HVAssert(trkpt.begin >= 0 && "template"))
        return {};
    QHash<QString, QString> values{{QStringLiteral("route-name"), routeName(*route)}};
    const MRTrack::TrackPoints routePoints = route->arrangedRoutePoints();
    // The route's text is built in one string sized for its points (a filled point text is at
    // most 32 characters longer than its template): a day's recording is megabytes, and each
    // copy of it costs about as much as writing it.
    QString out = filled(perRouteText.left(trkpt.begin), values);
    out.reserve(perRouteText.size() + routePoints.size() * (trkpt.content.size() + 32));
    PointTexts points(trkpt.content);
    for (const auto &point : routePoints)
        points.append(out, *point, values);
    out += filled(perRouteText.mid(trkpt.end), values);
    return out;
}

QString MRGPXExchange::gpxForWayPoints(const QList<std::shared_ptr<MRWayPoint>> &wayPoints,
                                       const QString &perWayPointText) const
{
    QString texts;
    for (const auto &wayPoint : wayPoints) {
        if (!wayPoint || wayPoint->name().isEmpty())
            continue;
        texts += filled(perWayPointText, {{QStringLiteral("latitude-value"), decimal(wayPoint->latitude())},
                                          {QStringLiteral("longitude-value"), decimal(wayPoint->longitude())},
                                          {QStringLiteral("elevation-value"), decimal(wayPoint->altitude())},
                                          {QStringLiteral("waypoint-name"), templateName(wayPoint->name())}})
                 + u'\n';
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
    const QString text = metadataForGPXTemplate(templateText(QStringLiteral("template-trk")), bounds);
    const Iterator trk = iteratorIn(text, QStringLiteral("trk-iterator"));
    const Iterator wpt = iteratorIn(text, QStringLiteral("wpt-iterator"));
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
    const Iterator &first = wayPointsFirst ? wpt : trk;
    const Iterator &second = wayPointsFirst ? trk : wpt;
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
    const QString text = metadataForGPXTemplate(templateText(QStringLiteral("template-rte")), route->geoBounds());
    const Iterator rtept = iteratorIn(text, QStringLiteral("rtept-iterator"));
    if (!HVAssert(rtept.begin >= 0 && "template"))
        return {};
    const QHash<QString, QString> values{{QStringLiteral("route-name"), routeName(*route)}};

    PointTexts points(rtept.content);
    QString pointTexts;
    int number = 0;
    for (const auto &point : route->arrangedRoutePoints()) {
        ++number;
        const auto *routePoint = dynamic_cast<const MRRoutePoint *>(point.get());
        const QString directions = routePoint ? routePoint->directions() : QString();
        QHash<QString, QString> pointValues = values;
        pointValues.insert(QStringLiteral("name-value"),
                           escaped(!directions.isEmpty()
                                       ? directions
                                       : QStringLiteral("_%1 (%2)")
                                             .arg(number, 4, 10, QLatin1Char('0'))
                                             .arg(LocalizedDistanceFormatter::stringForDouble(point->distance()))));
        points.append(pointTexts, *point, pointValues);
    }
    return replacedIterator(text, rtept, pointTexts, values);
}
