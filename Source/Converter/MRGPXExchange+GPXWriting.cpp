#include "MRGPXExchange.h"

#include "HVDebug.h"
#include "MRSection.h"
#include "MRTrackPoint.h"
#include "MRWayPoint.h"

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
