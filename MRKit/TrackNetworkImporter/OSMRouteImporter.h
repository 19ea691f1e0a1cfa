#pragma once

#include "AbstractDocumentImporter.h"
#include "DocumentImporterEventReader.h"

#include <QList>
#include <QString>
#include <QVariantMap>

#include <optional>

// Reads the answers of route-planning web services in the OpenLS format (extension "gml"): an
// XLS document with a DetermineRouteResponse whose route geometries are GML line strings. Each
// route geometry becomes one imported route whose course is its positions. Despite its name it
// reads no OpenStreetMap data.
//
// The bytes are read in one pass over their events; the prefixes "xls" and "gml" are those the
// root element declares. The importer holds no state: one shared instance serves every caller
// on any thread.
//
// A position needs two numbers, longitude then latitude, that make a usable coordinate: given
// values are kept as they are, and a position that is missing a number, lies out of range or at
// (0, 0) is reported and left out, so it never enters a course at the no-coordinate marker.
class OSMRouteImporter : public AbstractDocumentImporter
{
public:
    static std::shared_ptr<OSMRouteImporter> sharedDocumentImporter();

    // One route per route geometry with a usable position, titled and dated as the file. The
    // block is called once, before this returns, always without error.
    void parseRoutesFromData(const QByteArray &data, const QString &identifierPrefix,
                             const std::optional<platform::Date> &creationDate, const ParseBlock &block) override;

    // Not written: reports "NOT YET IMPLEMENTED" and answers nothing.
    std::optional<platform::XMLDocument> xmlDocumentWithLocations(const QList<platform::Location> &locations,
                                                                  const QString &name,
                                                                  const QVariantMap &additionalAttributes) override;

    // The texts of the positions of each route geometry, in document order; none when the bytes
    // are not well-formed XML.
    static QList<QStringList> readGeometries(const QByteArray &data);
    // The locations of the usable positions of one geometry, in document order.
    static QList<platform::Location> locationsForPositions(const QStringList &positions);

private:
    static QStringList readGeometry(DocumentImporterEventReader &reader);
};
