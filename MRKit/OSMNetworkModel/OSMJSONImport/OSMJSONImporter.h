#pragma once

#include "OSMNetworkTypes.h"

#include "GeoLocationRegion.h"
#include "TBDispatchQueue.h"

#include "Platform/Foundation/Error.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QUrl>

#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

class HVDownloadManager3;

// Loads the routable ways of one coordinate region (one grid tile of the routing model) from an
// Overpass API interpreter as JSON, turns the elements into nodes and ways, keeps the ways whose
// tags make them roads for motor vehicles, bicycles or pedestrians, and can fill in node
// altitudes from the elevation service (an elevation failure leaves the nodes without heights
// and the altitude option set; the import itself succeeds). The routing model makes one importer
// per import, on its own queue, with a look-up of the nodes it already holds, and disposes of it
// afterwards.
//
// The interpreter is reached through the download manager at the base address of the setting
// "OSMJSONImporter baseAddress", path "/api/interpreter", parameter "data". Only an answer with
// status 200, within the time-out ("OSMJSONImporter timeout", seconds) and the size bound
// ("OSMJSONImporter maximumResponseBytes") counts; a refused or failed answer (429 and 504
// among them) is the import's error, and the download manager remembers server errors for a
// while, so a busy interpreter is not asked again at once. The answer must be a JSON object whose
// members have the types Overpass gives them, without a remark of a runtime error (the
// interpreter's word for an answer cut short); anything else is an error too.
//
// All state lives on the importer's queue; every completion runs there.
class OSMJSONImporter : public std::enable_shared_from_this<OSMJSONImporter>
{
public:
    using CompletionHandler = std::function<void(const std::vector<OSMWayPtr> &ways, OSMRoutingImportOptions remainingOptions,
                                                 const platform::Error &error)>;
    using JSONCompletion = std::function<void(const QJsonObject &json, const platform::Error &error)>;
    using AltitudeCompletion = std::function<void(const platform::Error &error)>;

    static inline const QString BaseAddressKey = QStringLiteral("OSMJSONImporter baseAddress");
    static inline const QString TimeoutKey = QStringLiteral("OSMJSONImporter timeout");
    static inline const QString MaximumResponseBytesKey = QStringLiteral("OSMJSONImporter maximumResponseBytes");
    static inline const QString InterpreterPath = QStringLiteral("/api/interpreter");
    // The way types a way must share a bit with: motorized, bike and foot.
    static constexpr OSMWayTypes ValidWayTypes = OSMWayTypeMotorized | OSMWayTypeBike | OSMWayTypeFoot;
    // Cocoa's "not in the correct format" code, given to answers that are no Overpass JSON.
    static constexpr qint64 BadAnswerErrorCode = 3840;

    // An importer working and calling back on the queue (the main-queue wrapper when none).
    static std::shared_ptr<OSMJSONImporter> initWithDispatchQueue(TBDispatchQueuePtr dispatchQueue);
    explicit OSMJSONImporter(TBDispatchQueuePtr dispatchQueue);
    ~OSMJSONImporter();

    const TBDispatchQueuePtr &dispatchQueue() const { return _dispatchQueue; }
    // Drops the node cache and cancels the download under way, whose import then ends with the
    // cancellation error.
    void dispose();
    bool isDisposed() const { return _disposed; }

    // The import: the completion gets the ways, the options left, and the error or none.
    void importCoordinateRegion(const GeoLocationRegion &region, OSMRoutingImportOptions importOptions,
                                CompletionHandler completionHandler);

    const OSMNodeLookup &nodeLookupBlock() const { return _nodeLookupBlock; }
    void setNodeLookupBlock(OSMNodeLookup block) { _nodeLookupBlock = std::move(block); }

    // Whether the way element's tags share a way type with the mask.
    static bool matchesWayTypes(OSMWayTypes wayTypes, const QJsonObject &wayDict);

    // ---- Steps of an import ----
    // "[out:json];(" the clause way["<key>"](<box>) of every routable key joined by ";"
    // ");(._;>;);out;", the box being south, west, north and east with six decimals, clamped to
    // latitudes ±85.051125 and longitudes ±180.
    static QString queryForCoordinateRegion(const GeoLocationRegion &region);
    // The interpreter's URL with the query as "data"; empty while no usable base address is set.
    static QUrl httpURLForCoordinateRegion(const GeoLocationRegion &region);
    // The download manager of every import, calling back on its own queue.
    static const std::shared_ptr<HVDownloadManager3> &downloadManager();
    // The answer's JSON object, or the error of the transfer or of an answer that is no JSON
    // object; on the importer's queue.
    void fetchJSONForCoordinateRegion(const GeoLocationRegion &region, JSONCompletion completionHandler);
    // The body as a JSON object, or the error of a body that is none.
    static QJsonObject jsonObjectForAnswer(const QByteArray &body, platform::Error *error);
    // The ways of the answer's elements (see the class comment for the types expected).
    void waysForJSONElements(const QJsonValue &elements, OSMRoutingImportOptions importOptions,
                             const CompletionHandler &completionHandler);
    OSMNodePtr nodeForNodeID(std::uint64_t nodeID);
    OSMNodePtr nodeForNodeID(std::uint64_t nodeID, const QJsonObject *json);
    void updateAltitudeForNodes(const std::vector<OSMNodePtr> &nodes, AltitudeCompletion completionHandler);
    // Why the last import's nodes got no heights; none when they got them or none were asked.
    const platform::Error &altitudeError() const { return _altitudeError; }

private:
    struct WayDict
    {
        std::uint64_t wayID;
        QJsonObject json;
    };
    void waysForWayDicts(const std::vector<WayDict> &wayDicts, const std::unordered_map<std::uint64_t, QJsonObject> &nodeDicts,
                         OSMRoutingImportOptions importOptions, const CompletionHandler &completionHandler);
    bool checkQueue() const;

    bool _disposed = false;
    TBDispatchQueuePtr _dispatchQueue;
    // On the importer's queue only.
    std::unordered_map<std::uint64_t, OSMNodePtr> _nodeIDToNodeCache;
    std::int64_t _busyStack = 0;
    OSMWayTypes _validWayTypes = ValidWayTypes;
    OSMNodeLookup _nodeLookupBlock;
    platform::Error _altitudeError;
    // Names this importer's downloads, so that dispose cancels only them.
    QString _downloadGroup;
};
