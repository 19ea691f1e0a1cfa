#pragma once

// The OpenStreetMap API (version 0.6) for the ways and nodes of the relation fixtures
// ("aare-relation*.xml"): two ways along the Aare in Bern that meet at node 1003, answered from
// a table on the local HTTP server as "/api/0.6/ways?ways=..." and "/api/0.6/nodes?nodes=...".

#include "LocalHttpServer.h"

#include <QMap>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QUrlQuery>

#include <functional>

namespace osmrelationstub {

struct ApiNode
{
    const char *id;
    double latitude;
    double longitude;
};

inline const ApiNode ApiNodes[] = {
    {"1001", 46.9500, 7.4400}, {"1002", 46.9505, 7.4450}, {"1003", 46.9510, 7.4500},
    {"1004", 46.9515, 7.4550}, {"1005", 46.9520, 7.4600},
};

inline QMap<QString, QStringList> apiWays()
{
    return {{QStringLiteral("201"), {QStringLiteral("1001"), QStringLiteral("1002"), QStringLiteral("1003")}},
            {QStringLiteral("202"), {QStringLiteral("1003"), QStringLiteral("1004"), QStringLiteral("1005")}}};
}

inline QByteArray osmDocument(const QString &body)
{
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<osm version=\"0.6\" generator=\"Moravel tests\">\n%1</osm>\n")
        .arg(body)
        .toUtf8();
}

// The nodes of the identifiers; those named in badNodes lie beyond the pole.
inline QByteArray nodesAnswer(const QStringList &ids, const QStringList &badNodes = {})
{
    QString body;
    for (const ApiNode &node : ApiNodes) {
        if (!ids.contains(QLatin1String(node.id)))
            continue;
        const double latitude = badNodes.contains(QLatin1String(node.id)) ? 95.0 : node.latitude;
        body += QStringLiteral(" <node id=\"%1\" version=\"1\" lat=\"%2\" lon=\"%3\"/>\n")
                    .arg(QLatin1String(node.id), QString::number(latitude, 'f', 7), QString::number(node.longitude, 'f', 7));
    }
    return osmDocument(body);
}

inline QByteArray waysAnswer(const QStringList &ids)
{
    const auto ways = apiWays();
    QString body;
    for (const QString &id : ids) {
        if (!ways.contains(id))
            continue;
        body += QStringLiteral(" <way id=\"%1\" version=\"1\">\n").arg(id);
        for (const QString &nd : ways.value(id))
            body += QStringLiteral("  <nd ref=\"%1\"/>\n").arg(nd);
        body += QStringLiteral("  <tag k=\"highway\" v=\"track\"/>\n </way>\n");
    }
    return osmDocument(body);
}

inline QStringList idsOfTarget(const QString &target, const QString &type)
{
    return QUrlQuery(QUrl(target).query()).queryItemValue(type).split(QLatin1Char(','));
}

// An answer of status 200 with the body.
inline LocalHttpServer::Route xmlRoute(const QByteArray &body)
{
    LocalHttpServer::Route route;
    route.headers = {{"Content-Type", "text/xml"}};
    route.body = body;
    return route;
}

// Serves both paths; badNodes (when given) is read at each request.
inline void serve(LocalHttpServer &server, std::function<QStringList()> badNodes = {})
{
    server.setHandler(QStringLiteral("/api/0.6/ways"), [](const QString &target) {
        return xmlRoute(waysAnswer(idsOfTarget(target, QStringLiteral("ways"))));
    });
    server.setHandler(QStringLiteral("/api/0.6/nodes"), [badNodes](const QString &target) {
        return xmlRoute(nodesAnswer(idsOfTarget(target, QStringLiteral("nodes")), badNodes ? badNodes() : QStringList()));
    });
}

} // namespace osmrelationstub
