#pragma once

// Small road networks for the tests: nodes and ways made through the Overpass forms, as the
// importer makes them, so that ways are registered with their nodes.

#include "OSMNode.h"
#include "OSMWay.h"

#include <QJsonArray>
#include <QJsonObject>

#include <initializer_list>
#include <map>
#include <utility>
#include <vector>

namespace osmtest {

inline OSMNodePtr node(std::uint64_t id, double latitude, double longitude)
{
    return OSMNode::initWithJSON(QJsonObject{{"id", qint64(id)}, {"lat", latitude}, {"lon", longitude}});
}

inline QJsonObject tagsObject(const OSMTags &tags)
{
    QJsonObject object;
    for (auto it = tags.cbegin(); it != tags.cend(); ++it)
        object.insert(it.key(), it.value());
    return object;
}

// A way over the nodes, in order; every node lists the way.
inline OSMWayPtr way(std::uint64_t id, const std::vector<OSMNodePtr> &nodes, const OSMTags &tags = {})
{
    QJsonArray ids;
    std::map<std::uint64_t, OSMNodePtr> table;
    for (const OSMNodePtr &n : nodes) {
        ids.append(qint64(n->nodeID()));
        table[n->nodeID()] = n;
    }
    QJsonObject json{{"id", qint64(id)}, {"nodes", ids}};
    if (!tags.isEmpty())
        json.insert("tags", tagsObject(tags));
    return OSMWay::initWithJSON(json, [&table](std::uint64_t nodeID) -> OSMNodePtr {
        const auto it = table.find(nodeID);
        return it == table.end() ? nullptr : it->second;
    });
}

// A row of nodes eastwards from (latitude, longitude), step degrees apart, numbered from firstID.
inline std::vector<OSMNodePtr> row(std::uint64_t firstID, std::size_t count, double latitude = 48.0,
                                   double longitude = 11.0, double step = 0.001)
{
    std::vector<OSMNodePtr> nodes;
    for (std::size_t i = 0; i < count; ++i)
        nodes.push_back(node(firstID + i, latitude, longitude + step * double(i)));
    return nodes;
}

} // namespace osmtest
