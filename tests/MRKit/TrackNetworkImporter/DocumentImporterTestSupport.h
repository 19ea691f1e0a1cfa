#pragma once

// What the tests of the document importers share: one call of an importer with what its block
// received, and the points of the GPX file the format fixtures were made from by gpsbabel.

#include "AbstractDocumentImporter.h"
#include "DocumentImporterSupport.h"

#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/Error.h"
#include "Platform/XML/XMLDocument.h"

#include <QList>
#include <QString>

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

namespace DocumentImporterTestSupport {

// 2020-05-01T00:00:00Z, the creation date the tests hand over as the file's.
inline const platform::Date FileDate = platform::Date::fromTimeIntervalSince1970(1588291200);

// The template route of a file named "test-file" of that date.
inline TNImportRoutePtr templateRoute()
{
    return DocumentImporterSupport::templateRoute(QStringLiteral("test-file"), FileDate);
}

struct ParseResult
{
    TNImportRouteList routes;
    platform::Error error;
    int calls = 0;
};

inline ParseResult parse(AbstractDocumentImporter &importer, const QByteArray &data,
                         const QString &name = QStringLiteral("test-file"))
{
    ParseResult result;
    importer.parseRoutesFromData(data, name, FileDate, [&](const TNImportRouteList &routes, const platform::Error &error) {
        result.routes = routes;
        result.error = error;
        ++result.calls;
    });
    return result;
}

inline QByteArray fixture(const QString &name)
{
    return AbstractDocumentImporter::dataDocumentWithName(name).value_or(QByteArray());
}

struct SourcePoint
{
    double latitude = 0;
    double longitude = 0;
    double elevation = 0;
    platform::Date time;
};

// The track points of a GPX 1.1 fixture, read through the XML layer's queries.
inline QList<SourcePoint> sourcePoints(const QString &name)
{
    QList<SourcePoint> points;
    const auto document = AbstractDocumentImporter::xmlDocumentWithName(name);
    if (!document)
        return points;
    for (const platform::XMLNode &node : document->nodesForXPath(QStringLiteral("./gpx/trk/trkseg/trkpt"))) {
        const platform::XMLElement element = node.toElement();
        SourcePoint point;
        point.latitude = element.attributeValue(QStringLiteral("lat")).toDouble();
        point.longitude = element.attributeValue(QStringLiteral("lon")).toDouble();
        point.elevation = node.nodesForXPath(QStringLiteral("./ele")).value(0).doubleValue();
        point.time = node.nodesForXPath(QStringLiteral("./time")).value(0).dateValue().value_or(platform::Date());
        points << point;
    }
    return points;
}

// Each location equals its source point within what the format keeps: the degrees, the
// elevation and (when timed) the second.
inline void expectSourcePoints(const QList<platform::Location> &locations, const QList<SourcePoint> &points,
                               double degrees, double metres, bool timed)
{
    ASSERT_EQ(locations.size(), points.size());
    for (qsizetype i = 0; i < points.size(); ++i) {
        const platform::Location &location = locations.at(i);
        EXPECT_NEAR(location.coordinate().latitude, points.at(i).latitude, degrees) << i;
        EXPECT_NEAR(location.coordinate().longitude, points.at(i).longitude, degrees) << i;
        EXPECT_NEAR(location.altitude(), points.at(i).elevation, metres) << i;
        if (timed) {
            ASSERT_TRUE(location.timestamp()) << i;
            EXPECT_NEAR(location.timestamp()->timeIntervalSince1970(), points.at(i).time.timeIntervalSince1970(), 1) << i;
        }
    }
}

inline double utc(const char *text)
{
    return QDateTime::fromString(QString::fromLatin1(text), Qt::ISODate).toSecsSinceEpoch();
}

} // namespace DocumentImporterTestSupport
