#pragma once

// A stand-in for an Overpass interpreter on the tests' local HTTP server: it reads the query of
// each request ("data"), takes the keys and the box of its way clauses and answers with the ways
// of a city (an Overpass JSON answer of a whole city, as make_grid_city.py writes one) that carry
// one of the keys and touch the box, followed by all their nodes, as "(._;>;);out;" asks. A test
// may answer single requests itself (a status, a cut body, other bytes).

#include "LocalHttpServer.h"

#include "GeoServiceSettings.h"
#include "OSMJSONImporter.h"

#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Net/NetworkReachability.h"

#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <algorithm>
#include <QSet>
#include <QUrl>
#include <QUrlQuery>

#include <functional>
#include <optional>

namespace osmtest {

struct OverpassBox
{
    double south = 0;
    double west = 0;
    double north = 0;
    double east = 0;

    bool contains(double latitude, double longitude) const
    {
        return latitude >= south && latitude <= north && longitude >= west && longitude <= east;
    }
    // Whether the segment's bounding box overlaps the box (enough for the grid's straight streets).
    bool touches(double lat1, double lon1, double lat2, double lon2) const
    {
        return std::max(lat1, lat2) >= south && std::min(lat1, lat2) <= north && std::max(lon1, lon2) >= west
               && std::min(lon1, lon2) <= east;
    }
};

struct OverpassQuery
{
    QString text;
    QStringList keys;
    OverpassBox box;
};

class OverpassStub
{
public:
    // A test's own answer for a query (its index among all queries), or nothing for the city's.
    using Override = std::function<std::optional<LocalHttpServer::Route>(const OverpassQuery &query, int index)>;

    explicit OverpassStub(const QString &cityJSONPath)
    {
        QFile file(cityJSONPath);
        if (file.open(QIODevice::ReadOnly))
            for (const QJsonValue &value : QJsonDocument::fromJson(file.readAll()).object().value("elements").toArray()) {
                const QJsonObject element = value.toObject();
                if (element.value("type") == QLatin1String("node"))
                    _nodes.insert(element.value("id").toInteger(), element);
                else if (element.value("type") == QLatin1String("way"))
                    _ways.append(element);
            }
    }

    void install(LocalHttpServer &server)
    {
        server.setHandler(OSMJSONImporter::InterpreterPath, [this](const QString &target) { return answer(target); });
    }

    int nodeCount() const { return int(_nodes.size()); }
    const QList<QJsonObject> &ways() const { return _ways; }
    const QList<OverpassQuery> &queries() const { return _queries; }
    Override override;

    // The keys and box of a query text, or nothing when it is not one this stub understands.
    static std::optional<OverpassQuery> parse(const QString &text)
    {
        static const QRegularExpression clause(
            QStringLiteral(R"re(way\["([^"]+)"\]\((-?[0-9.]+),(-?[0-9.]+),(-?[0-9.]+),(-?[0-9.]+)\))re"));
        if (!text.startsWith(QLatin1String("[out:json];(")) || !text.endsWith(QLatin1String(");(._;>;);out;")))
            return std::nullopt;
        OverpassQuery query;
        query.text = text;
        auto matches = clause.globalMatch(text);
        while (matches.hasNext()) {
            const auto match = matches.next();
            query.keys << match.captured(1);
            query.box = {match.captured(2).toDouble(), match.captured(3).toDouble(), match.captured(4).toDouble(),
                         match.captured(5).toDouble()};
        }
        return query;
    }

    // The city's answer for the query.
    QByteArray answerForQuery(const OverpassQuery &query) const
    {
        QJsonArray wayElements;
        QSet<qint64> nodeIDs;
        QJsonArray nodeElements;
        for (const QJsonObject &way : _ways) {
            const QJsonObject tags = way.value("tags").toObject();
            if (!std::any_of(query.keys.begin(), query.keys.end(), [&](const QString &key) { return tags.contains(key); }))
                continue;
            const QJsonArray refs = way.value("nodes").toArray();
            bool inside = false;
            for (qsizetype i = 0; i < refs.size() && !inside; ++i) {
                const QJsonObject a = _nodes.value(refs[i].toInteger());
                const QJsonObject b = _nodes.value(refs[std::min(i + 1, refs.size() - 1)].toInteger());
                inside = query.box.touches(a.value("lat").toDouble(), a.value("lon").toDouble(),
                                           b.value("lat").toDouble(), b.value("lon").toDouble());
            }
            if (!inside)
                continue;
            wayElements.append(way);
            for (const QJsonValue &ref : refs)
                if (!nodeIDs.contains(ref.toInteger())) {
                    nodeIDs.insert(ref.toInteger());
                    nodeElements.append(_nodes.value(ref.toInteger()));
                }
        }
        QJsonArray elements = wayElements;
        for (const QJsonValue &n : nodeElements)
            elements.append(n);
        return QJsonDocument(QJsonObject{{"version", 0.6}, {"generator", "Overpass stub"}, {"elements", elements}})
            .toJson(QJsonDocument::Compact);
    }

    LocalHttpServer::Route answer(const QString &target)
    {
        const QString text = QUrlQuery(QUrl(target)).queryItemValue(QStringLiteral("data"), QUrl::FullyDecoded);
        const std::optional<OverpassQuery> query = parse(text);
        LocalHttpServer::Route route;
        if (!query) {
            route.status = 400;
            route.body = "not a query of the stub";
            return route;
        }
        _queries.append(*query);
        if (override)
            if (std::optional<LocalHttpServer::Route> own = override(*query, int(_queries.size() - 1)))
                return *own;
        route.headers = {{"Content-Type", "application/json"}};
        route.body = answerForQuery(*query);
        return route;
    }

private:
    QHash<qint64, QJsonObject> _nodes;
    QList<QJsonObject> _ways;
    QList<OverpassQuery> _queries;
};

// Points the importer at the server and makes the network reachable, for the lifetime of the
// object.
class OverpassServerScope
{
public:
    explicit OverpassServerScope(const LocalHttpServer &server)
    {
        platform::UserDefaults::standard().setObject(server.address(QString()), OSMJSONImporter::BaseAddressKey);
        platform::NetworkReachability::simulate(platform::kSCNetworkReachabilityFlagsReachable);
    }
    ~OverpassServerScope()
    {
        platform::UserDefaults::standard().removeObjectForKey(OSMJSONImporter::BaseAddressKey);
        platform::UserDefaults::standard().removeObjectForKey(OSMJSONImporter::MaximumResponseBytesKey);
        platform::NetworkReachability::simulate(platform::kSCNetworkReachabilityFlagsReachable);
    }
    OverpassServerScope(const OverpassServerScope &) = delete;
    OverpassServerScope &operator=(const OverpassServerScope &) = delete;
};

} // namespace osmtest
