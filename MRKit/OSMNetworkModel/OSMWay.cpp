/*
 * Builds ways from JSON, from an archive stream or from an identifier, and works out what is
 * derived from their nodes and tags on demand. A way from JSON gets its nodes at once, while a
 * decoded one holds only node numbers until updateDecodeRelationsWithNodesLookup() turns them into
 * nodes. The const getters fill mutable caches, and changes to the node list go through
 * invalidateNodeCaches() so that course, track and paths are built anew. Ways have to be owned by
 * a shared pointer before they register with their nodes.
 */
#include "OSMWay.h"

#include "OSMNode.h"
#include "OSMPath.h"

#include "GeoLocationTrack.h"
#include "HVDebug.h"
#include "MKMapPointPath.h"

#include "Platform/XML/XMLElement.h"

#include <QDataStream>
#include <QJsonArray>
#include <QJsonValue>

namespace {

// The most tags an archived way may claim: far beyond any real way, and small enough that a
// damaged count cannot make the reader allocate without end.
constexpr quint32 MaximumArchivedTags = 4096;

bool reportCountMismatch(std::size_t coderNodeIDs, std::size_t nodes)
{
    return hvdebug::compareIntegers(coderNodeIDs, nodes, std::equal_to<long long>(), "_coderNodeIDs.count", "==",
                                    "_nodes.count", HV_CHECK_SITE(false));
}

} // namespace

OSMWay::OSMWay(std::uint64_t wayID)
    : _wayID(wayID)
{
}

OSMWay::~OSMWay() = default;

OSMWayPtr OSMWay::initWithJSON(const QJsonObject &jsonDict, const OSMNodeLookup &nodesLookup)
{
    const QJsonValue id = jsonDict.value(QLatin1String("id"));
    // An "id" that is missing or not a number gives wayID 0.
    auto way = std::make_shared<OSMWay>(id.isDouble() ? std::uint64_t(id.toInteger()) : 0);
    way->_tags = tagsWithJSON(jsonDict.value(QLatin1String("tags")));
    way->_wayTypes = wayTypesForTags(way->tags(), way->_wayID);
    const QJsonArray nodeIDs = jsonDict.value(QLatin1String("nodes")).toArray();
    // The limit is tested before any node is looked up or told about the way, so a refused way
    // leaves no trace in the nodes.
    if (std::uint64_t(nodeIDs.size()) >= OSMWayNodeCountLimit)
        return nullptr;
    way->_nodes.reserve(std::size_t(nodeIDs.size()));
    for (const QJsonValue &value : nodeIDs) {
        if (!value.isDouble() || !nodesLookup)
            continue;
        if (OSMNodePtr node = nodesLookup(std::uint64_t(value.toInteger())))
            way->_nodes.push_back(std::move(node));
    }
    // Registration comes last, when the node list is complete.
    way->registerWithNodes();
    return way;
}

std::optional<OSMTags> OSMWay::tagsWithJSON(const QJsonValue &tags)
{
    if (!tags.isObject())
        return std::nullopt;
    OSMTags dictionary;
    const QJsonObject object = tags.toObject();
    for (auto it = object.begin(); it != object.end(); ++it)
        if (it.value().isString())
            dictionary.insert(it.key(), it.value().toString());
    return dictionary;
}

OSMWayPtr OSMWay::initWithCoder(QDataStream &coder)
{
    quint64 wayID = 0;
    quint32 nodeCount = 0;
    coder >> wayID >> nodeCount;
    // The count is tested before it sizes the list, so a damaged number cannot cause a huge
    // allocation.
    if (coder.status() != QDataStream::Ok || nodeCount >= OSMWayNodeCountLimit)
        return nullptr;
    auto way = std::make_shared<OSMWay>(wayID);
    way->_coderNodeIDs.resize(nodeCount);
    // No check is needed per number: QDataStream keeps its first failure in the status, and the
    // test at the end turns it into null.
    for (std::uint64_t &nodeID : way->_coderNodeIDs) {
        quint64 number = 0;
        coder >> number;
        nodeID = number;
    }
    quint8 hasTags = 0;
    coder >> hasTags;
    if (hasTags) {
        quint32 tagCount = 0;
        coder >> tagCount;
        if (tagCount > MaximumArchivedTags)
            return nullptr;
        OSMTags tags;
        // Testing the status in each round ends the loop at the first tag that is cut off, instead
        // of inserting empty pairs up to the claimed count.
        for (quint32 i = 0; i < tagCount && coder.status() == QDataStream::Ok; ++i) {
            QString key;
            QString value;
            coder >> key >> value;
            tags.insert(key, value);
        }
        // A set flag with a count of 0 gives an empty dictionary, which stays distinct from having
        // no tags.
        way->_tags = std::move(tags);
    }
    if (coder.status() != QDataStream::Ok)
        return nullptr;
    return way;
}

void OSMWay::encodeWithCoder(QDataStream &coder) const
{
    std::vector<std::uint64_t> nodeIDs;
    if (_nodes.empty()) {
        nodeIDs = _coderNodeIDs;
    } else {
        nodeIDs.reserve(_nodes.size());
        for (const OSMNodePtr &node : _nodes)
            nodeIDs.push_back(node->nodeID());
        reportCountMismatch(nodeIDs.size(), _nodes.size());
    }
    // Order and widths must match initWithCoder(), or archives already written become unreadable.
    // A way with two nodes and no tags takes 8 + 4 + 2 * 8 + 1 = 29 bytes.
    coder << quint64(_wayID) << quint32(nodeIDs.size());
    for (const std::uint64_t nodeID : nodeIDs)
        coder << quint64(nodeID);
    coder << quint8(_tags ? 1 : 0);
    if (_tags) {
        coder << quint32(_tags->size());
        for (auto it = _tags->cbegin(); it != _tags->cend(); ++it)
            coder << it.key() << it.value();
    }
}

void OSMWay::updateDecodeRelationsWithNodesLookup(const OSMNodeLookup &nodesLookup)
{
    if (!_nodes.empty())
        hvdebug::fail(HV_CHECK_SITE(false), "#ensure failed for _nodes == nil");
    std::vector<OSMNodePtr> nodes;
    nodes.reserve(_coderNodeIDs.size());
    for (const std::uint64_t nodeID : _coderNodeIDs)
        if (OSMNodePtr node = nodesLookup ? nodesLookup(nodeID) : nullptr)
            nodes.push_back(std::move(node));
    // Compared before the pending numbers are cleared. With three numbers of which the lookup
    // knows two, the mismatch of 3 and 2 is reported and the way goes on with two nodes.
    reportCountMismatch(_coderNodeIDs.size(), nodes.size());
    _nodes = std::move(nodes);
    _coderNodeIDs.clear();
    invalidateNodeCaches();
    registerWithNodes();
}

OSMWayPtr OSMWay::initWithIdentifier(const QString &identifier)
{
    HVEnsureNotNil(identifier);
    auto way = std::make_shared<OSMWay>(OSMNumberForDecimalIdentifier(identifier).value_or(0));
    way->_identifier = identifier;
    // Marks the text as given, so that didReceiveMemoryWarning() keeps it: it could not be made
    // again from wayID when the identifier is no decimal number.
    way->_identifierGiven = true;
    return way;
}

OSMWayPtr OSMWay::initWithXMLReference(const platform::XMLElement &element)
{
    return initWithIdentifier(element.attributeValue(QStringLiteral("ref")));
}

void OSMWay::registerWithNodes()
{
    const OSMWayPtr self = shared_from_this();
    // addWay() is called once per list entry, so in a closed way with the nodes 1, 2, 3, 1 node 1
    // gets the call twice.
    for (const OSMNodePtr &node : _nodes)
        node->addWay(self);
}

void OSMWay::ensureNodes()
{
    // The list is a value here: an empty list and no list are the same thing.
}

void OSMWay::appendNode(const OSMNodePtr &node)
{
    ensureNodes();
    if (node)
        _nodes.push_back(node);
    invalidateNodeCaches();
}

void OSMWay::appendNodes(const std::vector<OSMNodePtr> &nodes)
{
    ensureNodes();
    _nodes.reserve(_nodes.size() + nodes.size());
    for (const OSMNodePtr &node : nodes)
        if (node)
            _nodes.push_back(node);
    invalidateNodeCaches();
}

void OSMWay::setTags(std::optional<OSMTags> tags)
{
    _tags = std::move(tags);
}

const QString &OSMWay::identifier() const
{
    if (_identifier.isNull())
        _identifier = QString::number(qulonglong(_wayID));
    return _identifier;
}

const QList<CLLocation> &OSMWay::course() const
{
    if (!_course) {
        QList<CLLocation> course;
        course.reserve(qsizetype(_nodes.size()));
        for (const OSMNodePtr &node : _nodes)
            course.append(node->location());
        _course = std::move(course);
    }
    // The reference points into the cache and is valid only until the caches are next dropped. The
    // shared pointers returned by track(), mapPointPath() and osmPath() outlast that.
    return *_course;
}

std::shared_ptr<GeoLocationTrack> OSMWay::track() const
{
    if (!_track)
        _track = GeoLocationTrack::trackWithLocations(course(), QStringLiteral("osm.way.%1").arg(identifier()));
    return _track;
}

std::shared_ptr<MKMapPointPath> OSMWay::mapPointPath() const
{
    if (!_mapPointPath)
        _mapPointPath = MKMapPointPath::pointPathWithLocations(course());
    return _mapPointPath;
}

OSMPathPtr OSMWay::osmPath() const
{
    if (!_osmPath)
        _osmPath = OSMPath::pathWithNodes(_nodes);
    return _osmPath;
}

void OSMWay::invalidateNodeCaches()
{
    _course.reset();
    _track.reset();
    _mapPointPath.reset();
    _osmPath.reset();
    // Pending numbers go too, so a decoded way has to have its nodes resolved before this runs;
    // nothing in the way can bring the numbers back.
    _coderNodeIDs.clear();
}

void OSMWay::didReceiveMemoryWarning()
{
    invalidateNodeCaches();
    if (!_identifierGiven)
        _identifier = QString();
}

OSMWayTypes OSMWay::wayTypes() const
{
    if (_wayTypes == OSMWayTypeNone)
        _wayTypes = wayTypesForTags(tags(), _wayID);
    return _wayTypes;
}

void OSMWay::setWayTypes(OSMWayTypes wayTypes)
{
    _wayTypes = wayTypes;
}

QStringList OSMWay::wayTypesAsStrings() const
{
    return describeWaysTypes(wayTypes());
}

OSMRoutingPriority OSMWay::wayPriorityForRoutingType(OSMRoutingType routingType) const
{
    // The comparison covers only the upper bound, so negative values are tested separately;
    // together they keep the array index below in range.
    if (!hvdebug::compareIntegers(routingType, OSMRoutingTypeCount, std::less<long long>(), "routingType", "<",
                                  "OSMRoutingTypeCount", HV_CHECK_SITE(false))
        || routingType < 0)
        return OSMRoutingPriorityForbidden;
    signed char &cached = _wayPriorityForType[std::size_t(routingType)];
    // Priorities run from 0 to 3, so -1 can mark an entry not yet worked out, and a stored 0
    // counts as an answer.
    if (cached < 0)
        cached = static_cast<signed char>(priorityAccessForRoutingType(routingType, tags(), _wayID));
    return cached;
}

bool OSMWay::isEqual(const OSMWay *other) const
{
    return other && other->_wayID == _wayID;
}

QString OSMWay::description() const
{
    QString text = QStringLiteral("<OSMWay: %1>").arg(QString::asprintf("%p", static_cast<const void *>(this)));
    if (_wayID != 0)
        text += QStringLiteral("\n wayID: %1").arg(qulonglong(_wayID));
    // Reads the stored bits directly, so that describing a way does not classify it; a way not yet
    // classified shows no wayTypes line.
    const QStringList names = describeWaysTypes(_wayTypes);
    if (!names.isEmpty())
        text += QStringLiteral("\n wayTypes: %1").arg(names.join(QLatin1Char(',')));
    text += QStringLiteral("\n nodes: %1 <%2>")
                .arg(_nodes.size())
                .arg(QString::asprintf("%p", static_cast<const void *>(&_nodes)));
    return text;
}
