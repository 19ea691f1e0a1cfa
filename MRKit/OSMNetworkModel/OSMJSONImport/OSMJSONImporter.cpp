/*
 * Turns one map region into road ways by querying an Overpass interpreter. An import starts on the
 * importer's queue, downloads and parses on the download manager's side, then returns to the
 * importer's queue, where the elements are checked, filtered and built into nodes and ways. Nodes
 * are built before the ways that refer to them, and the node cache is what links the two steps.
 * Heights are an optional last step whose failure is kept aside instead of failing the import.
 * Blocks hold a shared pointer to the importer, so it outlives the work it has started.
 */
#include "OSMJSONImporter.h"

#include "OSMNode.h"
#include "OSMRoutingModel.h"
#include "OSMWay.h"

#include "GeoLocationCoordinate2D.h"
#include "GeoServiceSettings.h"
#include "GeoSRTMService.h"
#include "HVDebug.h"
#include "HVDownloadManager3.h"
#include "HVFloatArray.h"
#include "HVTraceLog.h"
#include "HVURLRequest.h"
#include "MVProjection.h"

#include "Platform/Net/URLError.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QJsonValue>
#include <QStringList>
#include <QUuid>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <unordered_set>

namespace {

const QString OverpassElementsKey = QStringLiteral("elements");
const QString OverpassTypeKey = QStringLiteral("type");
const QString OverpassIdKey = QStringLiteral("id");
const QString OverpassNodesKey = QStringLiteral("nodes");
const QString OverpassTagsKey = QStringLiteral("tags");
const QString OverpassLatKey = QStringLiteral("lat");
const QString OverpassLonKey = QStringLiteral("lon");
const QString OverpassWayType = QStringLiteral("way");
const QString OverpassNodeType = QStringLiteral("node");

// The altitude the elevation service answers where it found none.
constexpr double OverpassNoAltitude = -9999999.999999;

// Malformed answers share one domain, code and description; only the reason tells them apart.
platform::Error overpassBadAnswerError(const QString &reason)
{
    return platform::Error::withDescription(platform::Error::CocoaDomain, OSMJSONImporter::BadAnswerErrorCode,
                                            QStringLiteral("The road data could not be read."), reason);
}

// The positive whole number a JSON value holds, or 0 when it holds none. OSM numbers are
// positive; numbers beyond 2^53 arrive as integers, which QJsonValue keeps whole.
std::uint64_t overpassNumber(const QJsonValue &value)
{
    // Text is not converted: "5" in quotes gives 0, like a missing member.
    if (!value.isDouble())
        return 0;
    // A fraction such as 5.5 has no exact integer form, so toInteger falls back to 0.
    const qint64 number = value.toInteger(0);
    return number > 0 ? std::uint64_t(number) : 0;
}

// Why the element is not what Overpass sends, or a null string when it is. Only way and node
// elements are looked at closely; other kinds are ignored, but must still be objects of a type.
QString overpassProblemOfElement(const QJsonValue &value)
{
    // The checks run from the outside in and stop at the first problem. The number is checked
    // before the rest because the later messages quote it.
    if (!value.isObject())
        return QStringLiteral("an element is no object");
    const QJsonObject element = value.toObject();
    const QJsonValue type = element.value(OverpassTypeKey);
    if (!type.isString())
        return QStringLiteral("an element has no type");
    const QString kind = type.toString();
    if (kind != OverpassWayType && kind != OverpassNodeType)
        return QString();
    if (overpassNumber(element.value(OverpassIdKey)) == 0)
        return QStringLiteral("a %1 has no number").arg(kind);
    if (kind == OverpassWayType) {
        const QJsonValue nodes = element.value(OverpassNodesKey);
        if (!nodes.isArray())
            return QStringLiteral("way %1 has no node list").arg(element.value(OverpassIdKey).toInteger());
        // One unusable entry condemns the way, and through waysForJSONElements the whole answer;
        // otherwise the way would be built with a gap in its course.
        for (const QJsonValue &nodeID : nodes.toArray())
            if (overpassNumber(nodeID) == 0)
                return QStringLiteral("way %1 lists a node that is no number").arg(element.value(OverpassIdKey).toInteger());
        const QJsonValue tags = element.value(OverpassTagsKey);
        // A way without tags is well formed and passes here; whether it is a road is decided later
        // by matchesWayTypes.
        if (!tags.isUndefined()) {
            if (!tags.isObject())
                return QStringLiteral("the tags of way %1 are no object").arg(element.value(OverpassIdKey).toInteger());
            const QJsonObject tagObject = tags.toObject();
            for (auto it = tagObject.begin(); it != tagObject.end(); ++it)
                if (!it.value().isString())
                    return QStringLiteral("tag %1 of way %2 is no text").arg(it.key()).arg(element.value(OverpassIdKey).toInteger());
        }
        return QString();
    }
    const QJsonValue lat = element.value(OverpassLatKey);
    const QJsonValue lon = element.value(OverpassLonKey);
    // The limits themselves are valid, so latitude 90 passes and 90.1 does not. A missing
    // coordinate is undefined, not a double, and fails the type test.
    if (!lat.isDouble() || !lon.isDouble() || std::abs(lat.toDouble()) > 90 || std::abs(lon.toDouble()) > 180)
        return QStringLiteral("node %1 has no valid position").arg(element.value(OverpassIdKey).toInteger());
    return QString();
}

double overpassClamped(double value, double limit)
{
    return std::clamp(value, -limit, limit);
}

} // namespace


std::shared_ptr<OSMJSONImporter> OSMJSONImporter::initWithDispatchQueue(TBDispatchQueuePtr dispatchQueue)
{
    return std::make_shared<OSMJSONImporter>(std::move(dispatchQueue));
}

// The download manager is shared by all importers, so the random part of the group name is what
// keeps one importer's downloads apart from another's.
OSMJSONImporter::OSMJSONImporter(TBDispatchQueuePtr dispatchQueue)
    : _dispatchQueue(dispatchQueue ? std::move(dispatchQueue) : TBDispatchQueuePtr(TBDispatchQueue::mainQueue()))
    , _downloadGroup(QStringLiteral("OSMJSONImporter %1").arg(QUuid::createUuid().toString(QUuid::WithoutBraces)))
{
}

OSMJSONImporter::~OSMJSONImporter() = default;

// Reports a call made off the importer's queue; it does not move the work to the right one.
bool OSMJSONImporter::checkQueue() const
{
    if (_dispatchQueue->isCurrentDispatchQueue())
        return true;
    return hvdebug::fail(HV_CHECK_SITE(false), "#ensure failed for _dispatchQueue.isCurrentDispatchQueue");
}

void OSMJSONImporter::dispose()
{
    _nodeIDToNodeCache.clear();
    downloadManager()->cancelGroup(_downloadGroup);
    // Cancelling cannot undo a download that has already succeeded. Its block may still be waiting
    // on the queue, and this flag makes that block in fetchJSONForCoordinateRegion answer with a
    // cancellation instead of the data.
    _disposed = true;
}

const std::shared_ptr<HVDownloadManager3> &OSMJSONImporter::downloadManager()
{
    // Created on the first call and kept for the rest of the process, so every importer goes
    // through the same manager and its serial queue.
    static const std::shared_ptr<HVDownloadManager3> manager =
        HVDownloadManager3::create(TBDispatchQueue::serialDispatchQueueWithLabel(QStringLiteral("OSMJSONImporter.network")));
    return manager;
}

bool OSMJSONImporter::matchesWayTypes(OSMWayTypes wayTypes, const QJsonObject &wayDict)
{
    // When no tags can be read, matchesWayTypes gets a null pointer, not an empty table.
    const std::optional<OSMTags> tags = OSMWay::tagsWithJSON(wayDict.value(OverpassTagsKey));
    return OSMWay::matchesWayTypes(wayTypes, tags ? &*tags : nullptr, overpassNumber(wayDict.value(OverpassIdKey)));
}

// ---- Import ----

void OSMJSONImporter::importCoordinateRegion(const GeoLocationRegion &region, OSMRoutingImportOptions importOptions,
                                             CompletionHandler completionHandler)
{
    if (!HVEnsureNotNil(completionHandler))
        return;
    // shared_from_this needs an importer already owned by a shared pointer, as
    // initWithDispatchQueue returns it; one made on the stack would throw here.
    _dispatchQueue->asynchronouslyDispatchBlock([self = shared_from_this(), region, importOptions,
                                                 completionHandler = std::move(completionHandler)] {
        // Expects that no other fetch of this importer is under way. The count goes up here and
        // down again as soon as the JSON or its error arrives, so it does not cover the altitude
        // step.
        hvdebug::compareIntegers(self->_busyStack, 0, std::equal_to<long long>(), "_busyStack", "==", "0",
                                 HV_CHECK_SITE(false));
        ++self->_busyStack;
        // Cleared at the start so that altitudeError tells about this import and not an earlier
        // one.
        self->_altitudeError = platform::Error();
        self->fetchJSONForCoordinateRegion(region, [self, importOptions, completionHandler](const QJsonObject &json,
                                                                                            const platform::Error &error) {
            self->checkQueue();
            --self->_busyStack;
            if (error) {
                // The options go back unchanged, since nothing asked for has been done.
                completionHandler({}, importOptions, error);
                return;
            }
            self->waysForJSONElements(json.value(OverpassElementsKey), importOptions, completionHandler);
        });
    });
}

QString OSMJSONImporter::queryForCoordinateRegion(const GeoLocationRegion &region)
{
    // The span is the full extent, so half of it lies on each side: centre 50 with a span of 2
    // gives 49 to 51. Clamping cuts the box off at the limit, so centre 179.5 with a span of 2
    // runs from 178.5 to 180.
    const double south = overpassClamped(region.center.latitude - region.span.latitudeDelta / 2, GeoLocationLatitudeLimit);
    const double north = overpassClamped(region.center.latitude + region.span.latitudeDelta / 2, GeoLocationLatitudeLimit);
    const double west = overpassClamped(region.center.longitude - region.span.longitudeDelta / 2, 180);
    const double east = overpassClamped(region.center.longitude + region.span.longitudeDelta / 2, 180);
    QStringList clauses;
    for (const QString &key : OSMWay::routableKeys())
        clauses << QStringLiteral("way[\"%1\"](__REGION__)").arg(key);
    // The "(._;>;);" part adds the nodes of the ways found to the result; without it the answer
    // would hold node numbers but no positions.
    QString query = QStringLiteral("__FORMAT__;(__QUERY__);(._;>;);out;");
    query.replace(QStringLiteral("__FORMAT__"), QStringLiteral("[out:json]"));
    // Must come before the region is filled in: the clauses bring their own __REGION__
    // placeholders, and the next replacement fills all of them at once.
    query.replace(QStringLiteral("__QUERY__"), clauses.join(QLatin1Char(';')));
    query.replace(QStringLiteral("__REGION__"), QString::asprintf("%f,%f,%f,%f", south, west, north, east));
    return query;
}

QUrl OSMJSONImporter::httpURLForCoordinateRegion(const GeoLocationRegion &region)
{
    const QUrl base = GeoServiceSettings::baseAddressForKey(BaseAddressKey);
    if (base.isEmpty())
        return QUrl();
    QString address = base.toString(QUrl::FullyEncoded);
    // InterpreterPath begins with a slash, so those at the end of the base are dropped, however
    // many there are, to avoid a doubled one.
    while (address.endsWith(QLatin1Char('/')))
        address.chop(1);
    const auto request = HVURLRequest::requestWithURLString(address + InterpreterPath);
    request->setObjectForKeyedSubscript(queryForCoordinateRegion(region), QStringLiteral("data"));
    return request->url();
}

void OSMJSONImporter::fetchJSONForCoordinateRegion(const GeoLocationRegion &region, JSONCompletion completionHandler)
{
    const QUrl url = httpURLForCoordinateRegion(region);
    const auto self = shared_from_this();
    // The missing address is reported through the completion like any other failure, so the
    // caller's busy count still goes down and its import still ends.
    if (!HVEnsure(!url.isEmpty())) {
        _dispatchQueue->dynamicallyDispatchBlock([self, completionHandler] {
            completionHandler({}, platform::Error::withDescription(platform::Error::UrlDomain, platform::URLError::UnsupportedURL,
                                                                   QStringLiteral("No address of an Overpass interpreter is set.")));
        });
        return;
    }
    // The projection and the tile serve only the trace line, which names the region by its grid
    // tile; the request does not depend on them.
    const MVProjection projection(OSMRoutingModelGridDefaultZoomLevel.load(), OSMRoutingModelGridSize.load());
    const GeoLocationIndexCoordinate tile = projection.tileIndexForCoordinate(region.center);
    HVTrace(QStringLiteral("%1 %2")
                .arg(QStringLiteral("%1/%2/%3").arg(qulonglong(tile.z)).arg(qlonglong(tile.x)).arg(qlonglong(tile.y)),
                     QUrl::fromPercentEncoding(url.toEncoded())));

    const auto request = HVURLRequest::requestWithURL(url);
    // Ties the download to this importer, which lets dispose cancel it by group.
    request->setGroup(_downloadGroup);
    HVDownloadManagerConfiguration configuration = HVDownloadManagerConfiguration::createNonpersistentConfiguration();
    configuration.setAllowMemoryCaching(false);
    // A region that failed is asked for again by the next request that needs it, not here; and
    // that request goes to the interpreter, not to a remembered failure: the region stays not
    // loaded, and the answer may be a different one by then. That holds for a refusal (403, 404)
    // as well, which the download manager would otherwise remember for the whole session.
    configuration.setMaximumRetries(0);
    configuration.setServerErrorCacheDuration(0);
    configuration.setRemembersUnavailableResource(false);
    const double timeout = GeoServiceSettings::valueForKey(TimeoutKey).toDouble();
    // A setting that reads as 0 or less leaves the configuration's own time-out in place.
    if (timeout > 0)
        configuration.setTimeout(timeout);
    const qlonglong maximumBytes = GeoServiceSettings::valueForKey(MaximumResponseBytesKey).toLongLong();
    // Testing for a positive value also keeps a negative setting from becoming a huge bound in the
    // unsigned conversion.
    if (maximumBytes > 0)
        configuration.setMaximumResponseBytes(std::uint64_t(maximumBytes));

    downloadManager()->downloadURLRequest(
        request, configuration,
        [self, completionHandler](const QByteArray &data, const platform::Error &error, std::uint64_t *,
                                  HVDownloadResultStats) {
            // Parsed here, off the importer's queue, which the routing model's queries share.
            platform::Error failure = error;
            QJsonObject json;
            // A failed transfer keeps its own error; its body is not parsed, so a parse error
            // cannot hide the cause.
            if (!failure)
                json = jsonObjectForAnswer(data, &failure);
            self->_dispatchQueue->asynchronouslyDispatchBlock([self, completionHandler, json, failure] {
                // Only a success is replaced after disposal. A failure, the cancellation itself
                // included, passes on as it came.
                if (self->_disposed && !failure) {
                    completionHandler({}, platform::Error::withDescription(platform::Error::UrlDomain,
                                                                           platform::URLError::Cancelled,
                                                                           QStringLiteral("cancelled")));
                    return;
                }
                completionHandler(json, failure);
            });
        });
}

QJsonObject OSMJSONImporter::jsonObjectForAnswer(const QByteArray &body, platform::Error *error)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        // Traces just the first 4096 bytes, enough to recognise an error page without flooding the
        // log.
        HVTrace(QString::fromUtf8(body.left(4096)));
        platform::setError(error, overpassBadAnswerError(QStringLiteral("The answer is no JSON: %1 at %2.")
                                                      .arg(parseError.errorString())
                                                      .arg(parseError.offset)));
        return {};
    }
    // Valid JSON can still be a bare list, which has no members to read the elements from.
    if (!document.isObject()) {
        platform::setError(error, overpassBadAnswerError(QStringLiteral("The answer is no JSON object.")));
        return {};
    }
    // An interpreter that ran out of time or memory says so in a remark beside the elements it
    // had gathered: a part of the region would pass for all of it, and be cached as such.
    const QString remark = document.object().value(QStringLiteral("remark")).toString();
    // An answer without a remark gives an empty string here and passes, as does a remark that does
    // not mention an error.
    if (remark.contains(QLatin1String("error"), Qt::CaseInsensitive)) {
        platform::setError(error, overpassBadAnswerError(QStringLiteral("The interpreter failed: %1").arg(remark)));
        return {};
    }
    return document.object();
}

// ---- Ways ----

void OSMJSONImporter::waysForJSONElements(const QJsonValue &elements, OSMRoutingImportOptions importOptions,
                                          const CompletionHandler &completionHandler)
{
    checkQueue();
    // A missing member counts as a region without roads: no ways, no error, and the options as
    // they were. A JSON null is not undefined and is refused by the next check.
    if (elements.isUndefined()) {
        completionHandler({}, importOptions, platform::Error());
        return;
    }
    if (!elements.isArray()) {
        completionHandler({}, importOptions, overpassBadAnswerError(QStringLiteral("The elements of the answer are no list.")));
        return;
    }
    const QJsonArray list = elements.toArray();
    std::vector<WayDict> wayDicts;
    std::unordered_map<std::uint64_t, std::size_t> wayIndexes;
    std::unordered_set<std::uint64_t> neededNodeIDs;
    std::vector<QJsonObject> nodeElements;
    for (const QJsonValue &value : list) {
        // The whole answer is checked in this loop before any node or way is built, so an answer
        // refused halfway leaves nothing of itself in the node cache.
        const QString problem = overpassProblemOfElement(value);
        if (!problem.isNull()) {
            completionHandler({}, importOptions, overpassBadAnswerError(QStringLiteral("The answer is no Overpass answer: %1.").arg(problem)));
            return;
        }
        const QJsonObject element = value.toObject();
        const QString type = element.value(OverpassTypeKey).toString();
        if (type == OverpassWayType) {
            // Filtering comes before the node numbers are collected, so nodes used only by
            // unwanted ways are not kept.
            if (!matchesWayTypes(_validWayTypes, element))
                continue;
            const std::uint64_t wayID = overpassNumber(element.value(OverpassIdKey));
            // The last element of a number counts, as in a table by number.
            if (const auto known = wayIndexes.find(wayID); known != wayIndexes.end())
                wayDicts[known->second].json = element;
            else {
                // Maps a way's number to its place in wayDicts. For the numbers 7, 9, 7 the list
                // holds two entries, with the second 7's content standing in the first one's
                // place.
                wayIndexes.emplace(wayID, wayDicts.size());
                wayDicts.push_back({wayID, element});
            }
            for (const QJsonValue &nodeID : element.value(OverpassNodesKey).toArray())
                neededNodeIDs.insert(overpassNumber(nodeID));
        } else if (type == OverpassNodeType) {
            // Set aside until the loop ends, because a node may come before the way that needs it,
            // and only then is the set of needed numbers complete.
            nodeElements.push_back(element);
        }
    }
    std::unordered_map<std::uint64_t, QJsonObject> nodeDicts;
    nodeDicts.reserve(neededNodeIDs.size());
    for (const QJsonObject &element : nodeElements) {
        const std::uint64_t nodeID = overpassNumber(element.value(OverpassIdKey));
        // A node listed twice ends up with its last element, the same rule as for ways.
        if (neededNodeIDs.count(nodeID))
            nodeDicts[nodeID] = element;
    }
    waysForWayDicts(wayDicts, nodeDicts, importOptions, completionHandler);
}

void OSMJSONImporter::waysForWayDicts(const std::vector<WayDict> &wayDicts,
                                      const std::unordered_map<std::uint64_t, QJsonObject> &nodeDicts,
                                      OSMRoutingImportOptions importOptions, const CompletionHandler &completionHandler)
{
    std::vector<OSMWayPtr> ways;
    ways.reserve(wayDicts.size());
    std::vector<OSMNodePtr> allNodes;
    std::unordered_set<const OSMNode *> seenNodes;
    // This look-up cannot create a node from JSON; it finds only what is cached or what the node
    // look-up block supplies.
    const OSMNodeLookup lookup = [this](std::uint64_t nodeID) { return nodeForNodeID(nodeID); };
    for (const WayDict &wayDict : wayDicts) {
        // Runs before the way is built, so that the nodes are in the cache when initWithJSON asks
        // for them through the look-up.
        for (const QJsonValue &value : wayDict.json.value(OverpassNodesKey).toArray()) {
            const std::uint64_t nodeID = overpassNumber(value);
            const auto found = nodeDicts.find(nodeID);
            OSMNodePtr node = nodeForNodeID(nodeID, found == nodeDicts.end() ? nullptr : &found->second);
            // Compares node objects, so a junction or the closing node of a ring is listed once:
            // ways 1-2-3 and 3-4 give four nodes. Nodes that came from the look-up block are
            // included and have their heights requested too.
            if (node && seenNodes.insert(node.get()).second)
                allNodes.push_back(std::move(node));
        }
        // A way that cannot be built is left out and the others go on.
        if (OSMWayPtr way = OSMWay::initWithJSON(wayDict.json, lookup))
            ways.push_back(std::move(way));
    }
    if (!(importOptions & OSMRoutingImportOptionUpdateAltitude)) {
        completionHandler(ways, importOptions, platform::Error());
        return;
    }
    // Clearing the bit tells the caller that the heights are done; it is handed over only when the
    // altitude step succeeds.
    const OSMRoutingImportOptions remaining = importOptions & ~OSMRoutingImportOptionUpdateAltitude;
    updateAltitudeForNodes(allNodes, [self = shared_from_this(), ways, importOptions, remaining,
                                      completionHandler](const platform::Error &error) {
        if (error) {
            // Roads without heights still route: where the elevation service has no tile (north
            // of 60 degrees) or cannot be reached, failing the import would leave the region
            // without any road. The altitude option stays set, telling the caller that the
            // heights are still missing.
            self->_altitudeError = error;
            completionHandler(ways, importOptions, platform::Error());
            return;
        }
        completionHandler(ways, remaining, platform::Error());
    });
}

OSMNodePtr OSMJSONImporter::nodeForNodeID(std::uint64_t nodeID)
{
    // The cache is asked first, so the look-up block runs at most once for a node it can supply. A
    // miss is not remembered and is asked again next time.
    if (const auto cached = _nodeIDToNodeCache.find(nodeID); cached != _nodeIDToNodeCache.end())
        return cached->second;
    if (!_nodeLookupBlock)
        return nullptr;
    OSMNodePtr node = _nodeLookupBlock(nodeID);
    if (node)
        _nodeIDToNodeCache.emplace(nodeID, node);
    return node;
}

OSMNodePtr OSMJSONImporter::nodeForNodeID(std::uint64_t nodeID, const QJsonObject *json)
{
    // A known node wins over the JSON, whose content is then ignored. Ways of this import thus
    // share node objects with those already held, instead of ending at copies.
    if (OSMNodePtr node = nodeForNodeID(nodeID))
        return node;
    if (!json)
        return nullptr;
    OSMNodePtr node = OSMNode::initWithJSON(json);
    // Cached so that the next way through this node gets the same object.
    _nodeIDToNodeCache.emplace(nodeID, node);
    return node;
}

void OSMJSONImporter::updateAltitudeForNodes(const std::vector<OSMNodePtr> &nodes, AltitudeCompletion completionHandler)
{
    QList<CLLocation> locations;
    locations.reserve(qsizetype(nodes.size()));
    // The heights come back as a plain list without node numbers, so the locations must stay in
    // the order of the nodes.
    for (const OSMNodePtr &node : nodes)
        locations.append(node->location());
    GeoSRTMService::defaultService()->altitudeForLocations(
        locations, [self = shared_from_this(), nodes, completionHandler = std::move(completionHandler)](
                       const std::shared_ptr<HVFloatArray> &altitudes, const platform::Error &error) {
            if (!HVEnsureNotNil(self->_dispatchQueue))
                return;
            // The nodes are changed on the importer's queue, whichever thread the elevation
            // service answers on. The block holds its own copy of the node list, which keeps the
            // nodes alive until then.
            self->_dispatchQueue->dynamicallyDispatchBlock([nodes, completionHandler, altitudes, error] {
                if (!error && altitudes) {
                    // Guards against lists of different length: three heights for five nodes set
                    // the first three and leave the other two alone.
                    const std::size_t count = std::min(altitudes->count(), nodes.size());
                    for (std::size_t i = 0; i < count; ++i) {
                        const double altitude = altitudes->elementAtIndex(i);
                        if (std::abs(altitude - OverpassNoAltitude) > 1e-6)
                            nodes[i]->setAltitude(altitude);
                    }
                }
                // Runs whether or not heights were set, since the import waits for this call to
                // finish.
                completionHandler(error);
            });
        });
}
