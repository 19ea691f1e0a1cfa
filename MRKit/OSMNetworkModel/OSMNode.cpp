/*
 * Builds road-network nodes from JSON, an archive stream or an identifier text, and works out
 * which directed edges leave them. Ways register through addWay() and are held weakly;
 * computeLeavingEdges() walks their node lists, and segments() turns the resulting edges into
 * segment objects. The edge list, the identifier text and the map point are filled on demand, so
 * even const calls can write to the node. Adding, replacing or removing a way drops the edge list,
 * and the next reader builds it again.
 */
#include "OSMNode.h"

#include "OSMSegment.h"
#include "OSMWay.h"

#include "CLLocation+CLLocationAdditions.h"
#include "GeoLocationCoordinate2D.h"
#include "HVDebug.h"

#include "Platform/XML/XMLElement.h"

#include <QDataStream>
#include <QJsonValue>

#include <algorithm>
#include <span>

OSMNode::OSMNode(std::uint64_t nodeID, CLLocationCoordinate2D coordinate)
    : _nodeID(nodeID)
    , _coordinate(coordinate)
{
}

OSMNode::~OSMNode() = default;

OSMNodePtr OSMNode::initWithJSON(const QJsonObject *jsonDict)
{
    if (!HVEnsureNotNil(jsonDict))
        return std::make_shared<OSMNode>(0, CLLocationCoordinate2D{0, 0});
    // isDouble() holds for every JSON number, whole ones included; an id that is missing or given
    // as text yields nodeID 0.
    const QJsonValue id = jsonDict->value(QLatin1String("id"));
    // Node numbers pass 2^53, where a double can no longer hold every integer: read them whole.
    const std::uint64_t nodeID = id.isDouble() ? std::uint64_t(id.toInteger()) : 0;
    const double latitude = jsonDict->value(QLatin1String("lat")).toDouble();
    const double longitude = jsonDict->value(QLatin1String("lon")).toDouble();
    return std::make_shared<OSMNode>(nodeID, CLLocationCoordinate2D{latitude, longitude});
}

OSMNodePtr OSMNode::initWithCoder(QDataStream &coder)
{
    quint64 nodeID = 0;
    double latitude = 0;
    double longitude = 0;
    double altitude = 0;
    // The order and widths must mirror encodeWithCoder(). One status check after the four reads is
    // enough, because a stream keeps its first error.
    coder >> nodeID >> latitude >> longitude >> altitude;
    if (coder.status() != QDataStream::Ok)
        return nullptr;
    auto node = std::make_shared<OSMNode>(nodeID, CLLocationCoordinate2D{latitude, longitude});
    node->_altitude = altitude;
    return node;
}

void OSMNode::encodeWithCoder(QDataStream &coder) const
{
    coder << quint64(_nodeID) << _coordinate.latitude << _coordinate.longitude << _altitude.value_or(0.0);
}

OSMNodePtr OSMNode::initWithIdentifier(const QString &identifier)
{
    return initWithIdentifier(identifier, GeoLocationCoordinate2DZero);
}

OSMNodePtr OSMNode::initWithIdentifier(const QString &identifier, CLLocationCoordinate2D coordinade)
{
    HVEnsureNotNil(identifier);
    // "123" gives nodeID 123, while "12a", "-5" or a null text gives 0; a null identifier is
    // reported but still produces a node.
    auto node = std::make_shared<OSMNode>(OSMNumberForDecimalIdentifier(identifier).value_or(0), coordinade);
    node->_identifier = identifier;
    // The flag tells a given text from one derived from the number. Without it a null identifier
    // would later read as "0", and "007", whose nodeID is 7, would come back as "7" after a memory
    // warning.
    node->_identifierGiven = true;
    return node;
}

OSMNodePtr OSMNode::initWithXMLReference(const platform::XMLElement &element)
{
    return initWithIdentifier(element.attributeValue(QStringLiteral("ref")));
}

void OSMNode::setCoordinate(CLLocationCoordinate2D coordinate)
{
    _coordinate = coordinate;
    _altitude.reset();
    _mapPoint = MKMapPointVoid;
}

void OSMNode::setAltitude(std::optional<double> altitude)
{
    // Compared before the assignment, so that setting an equal altitude causes no store write;
    // none and 0 count as different.
    const bool changed = altitude != _altitude;
    _altitude = altitude;
    if (changed)
        setNeedsUpdateModelLocation();
}

const QString &OSMNode::identifier() const
{
    if (_identifier.isNull() && !_identifierGiven)
        _identifier = QString::number(qulonglong(_nodeID));
    return _identifier;
}

MKMapPoint OSMNode::mapPoint() const
{
    if (_mapPoint == MKMapPointVoid && GeoLocationCoordinate2DIsValid(_coordinate))
        _mapPoint = MKMapPointForCoordinate(_coordinate);
    return _mapPoint;
}

CLLocation OSMNode::location() const
{
    if (_altitude)
        return CLLocationAdditions::locationWithCoordinate2D(_coordinate, *_altitude);
    return CLLocationAdditions::locationWithCoordinate2D(_coordinate);
}

std::vector<OSMWayPtr> OSMNode::ways() const
{
    std::vector<OSMWayPtr> ways;
    ways.reserve(_ways.size());
    for (const std::weak_ptr<OSMWay> &entry : _ways)
        if (OSMWayPtr way = entry.lock())
            ways.push_back(std::move(way));
    return ways;
}

std::size_t OSMNode::waysCount() const
{
    return std::size_t(std::count_if(_ways.begin(), _ways.end(), [](const auto &entry) { return !entry.expired(); }));
}

void OSMNode::addWay(const OSMWayPtr &way)
{
    if (!way)
        return;
    // Dropping dead entries first means that each lock() below yields a way that can be
    // dereferenced. The edge list may stay, since its readers skip edges of dead ways themselves.
    std::erase_if(_ways, [](const std::weak_ptr<OSMWay> &entry) { return entry.expired(); });
    for (std::weak_ptr<OSMWay> &entry : _ways) {
        const OSMWayPtr listed = entry.lock();
        if (listed == way)
            return;
        // A reloaded way 456 takes the slot of the older object 456, so its edges are not listed
        // twice. Number 0 is left out, otherwise unnumbered ways would push each other out.
        if (way->wayID() != 0 && listed->wayID() == way->wayID()) {
            entry = way;
            _leavingEdges.reset();
            return;
        }
    }
    _ways.push_back(way);
    _leavingEdges.reset();
}

void OSMNode::removeWay(const OSMWay *way)
{
    // Matching goes by object, not by wayID: removing a stale copy of way 456 leaves a newer copy
    // in place. Dead entries go in the same pass.
    std::erase_if(_ways, [way](const std::weak_ptr<OSMWay> &entry) {
        const OSMWayPtr listed = entry.lock();
        return !listed || listed.get() == way;
    });
    _leavingEdges.reset();
}

// An edge's index is the position of its earlier node in the way, whatever the direction. In a way
// A B C D, node B stands at 1 and gets reverse edge 0 to A and forward edge 1 to C. In a ring A B
// C A, node A gets forward edge 0 to B and, from position 3, reverse edge 2 to C.
void OSMNode::computeLeavingEdges() const
{
    std::vector<LeavingEdge> edges;
    const auto leavingEdge = [](const OSMWayPtr &way, std::size_t index, OSMSegmentDirection direction,
                                const OSMNode *to) {
        return LeavingEdge{way, way.get(), to, to ? to->_nodeID : 0, std::uint32_t(index), std::int32_t(direction)};
    };
    for (const std::weak_ptr<OSMWay> &entry : _ways) {
        const OSMWayPtr way = entry.lock();
        if (!way)
            continue;
        const std::vector<OSMNodePtr> &nodes = way->nodes();
        // A way of fewer than two nodes has no edge. Skipping it also protects the subtraction
        // below, which would wrap around for an empty list.
        if (!hvdebug::compareIntegers(nodes.size(), 1, std::greater<long long>(), "way.nodes.count", ">", "1",
                                      HV_CHECK_SITE(false)))
            continue;
        const std::size_t last = nodes.size() - 1;
        for (std::size_t i = 0; i < nodes.size(); ++i) {
            // The comparison is by object, so another node object of the same number does not
            // match. The loop goes on after a match because a ring lists its closing node twice.
            if (nodes[i].get() != this)
                continue;
            if (i > 0)
                edges.push_back(leavingEdge(way, i - 1, OSMSegmentDirectionReverse, nodes[i - 1].get()));
            if (i < last)
                edges.push_back(leavingEdge(way, i, OSMSegmentDirectionForward, nodes[i + 1].get()));
        }
    }
    // The block is allocated even for zero edges: a non-null pointer is the sign that the list was
    // worked out, and a null one would cause a new walk on each call.
    _leavingEdges = std::make_unique<LeavingEdge[]>(edges.size());
    std::move(edges.begin(), edges.end(), _leavingEdges.get());
    // Resetting the list leaves this count at its old value, so it may be read only after the
    // pointer was found or made non-null.
    _leavingEdgeCount = std::uint32_t(edges.size());
}

std::vector<OSMSegmentPtr> OSMNode::segments() const
{
    if (!_leavingEdges)
        computeLeavingEdges();
    // Evaluated once, at the first call in the process; a debugger attached later does not switch
    // the check on.
    static const bool checksEachSegment = HVIsDebuggerAttached();
    std::vector<OSMSegmentPtr> segments;
    segments.reserve(_leavingEdgeCount);
    for (const LeavingEdge &edge : std::span(_leavingEdges.get(), _leavingEdgeCount)) {
        // The lock keeps the way alive until the segment takes it over. Ways that died since the
        // list was built are skipped, so the result can be shorter than the reserved size.
        OSMWayPtr way = edge.way.lock();
        if (!way)
            continue;
        auto segment = OSMSegment::initWithWay(std::move(way), edge.index, edge.direction);
        if (checksEachSegment) {
            const std::vector<OSMNodePtr> &nodes = segment->nodes();
            const OSMNode *first = nodes.empty() ? nullptr : nodes.front().get();
            if (first != this)
                hvdebug::fail(HV_CHECK_SITE(false),
                              QStringLiteral("segment.nodes.firstObject == self (%1 == %2)")
                                  .arg(first ? first->description() : QStringLiteral("(null)"), description()));
        }
        segments.push_back(std::move(segment));
    }
    return segments;
}

void OSMNode::didReceiveMemoryWarning()
{
    _leavingEdges.reset();
    // identifier() returns a reference to this member, so a reference kept across this call reads
    // as null until the text is made again.
    if (!_identifierGiven)
        _identifier = QString();
}

bool OSMNode::isEqual(const OSMNode *other) const
{
    // Position and altitude play no part: two copies of node 123 at different places are equal, in
    // step with hash(), which is the nodeID.
    return other == this || (other && other->_nodeID == _nodeID);
}

QString OSMNode::description() const
{
    return QStringLiteral("<OSMNode: %1> nodeID: %2 ways: %3 <%4>")
        .arg(QString::asprintf("%p", static_cast<const void *>(this)))
        .arg(qulonglong(_nodeID))
        .arg(waysCount())
        .arg(QString::asprintf("%p", static_cast<const void *>(&_ways)));
}
