#pragma once

#include "TNImportRoute.h"

#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/Object.h"
#include "Platform/Location/Location.h"
#include "Platform/XML/XMLDocument.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

// The error domain of the importers; code 1 says that a document holds no GPS positions.
extern const QString MRDocumentImporterErrorDomain;

// The common base of the document importers of the track network: one class per file format
// turns the bytes of one file into imported routes and, the other way round, builds a document of
// its format from a list of locations. The import coordinator picks a concrete importer by the
// file's extension or content; the own GPX dialect reader and the track-log exporter reach the GPX
// importer through its shared instance.
//
// The base is abstract: its parsing and writing only report "ABSTRACT". It also carries the rule
// by which importers order the points of a track, the error for files without positions and the
// helpers that load test files. Importers hold no state: one instance serves any number of files,
// from any thread.
class AbstractDocumentImporter : public platform::Object
{
public:
    // Receives the imported routes (empty when the file holds none) and the error when the file
    // could not be read.
    using ParseBlock = std::function<void(const TNImportRouteList &routes, const platform::Error &error)>;

    // The no-value number of a missing altitude, also where the time comparison of the ordering
    // rule starts.
    static constexpr double NoValue = -9999999.999999;

    AbstractDocumentImporter() = default;
    ~AbstractDocumentImporter() override;

    // The process-wide importer of the class. The base reports "ABSTRACT" on every call and then
    // answers from a slot of its own, filled by the first class that reaches it; every importer
    // but the relation importer has a slot of its own.
    static std::shared_ptr<AbstractDocumentImporter> sharedDocumentImporter();

    // One imported route per track or route of the file. The file importers call the block once,
    // on the calling thread, before they return; callers accept a later call as well.
    virtual void parseRoutesFromData(const QByteArray &data, const QString &identifierPrefix,
                                     const std::optional<platform::Date> &creationDate, const ParseBlock &block);
    // A one-track document of the format from the locations in order; nothing when it cannot.
    virtual std::optional<platform::XMLDocument> xmlDocumentWithLocations(const QList<platform::Location> &locations,
                                                                          const QString &name,
                                                                          const QVariantMap &additionalAttributes);

    // The points of a track in the order importers keep: when more than half of them are timed in
    // increasing order, those timed points; otherwise all of them without times.
    QList<platform::Location> sortedLocationsForLocations(const QList<platform::Location> &locations) const;

    // Code 1 in the importers' domain, "document contains no GPS Data".
    static platform::Error makeErrorWithNoGPSCoordinates();

    // Test files: a name beginning with "/" is the path itself; any other name is a file of
    // tests/MRKit/TrackNetworkImporter/UnitTestData in the source tree this file was built from.
    // A missing file is reported; the path is answered either way.
    static QString documentPathWithName(const QString &name);
    // The file's bytes, or nothing (logged) when it cannot be read.
    static std::optional<QByteArray> dataDocumentWithName(const QString &name);
    // The file parsed as XML, or nothing (logged and reported).
    static std::optional<platform::XMLDocument> xmlDocumentWithName(const QString &name);

protected:
    // The slot of the base's shared instance, for the classes that do not keep their own.
    static std::shared_ptr<AbstractDocumentImporter> sharedDocumentImporterWithFactory(
        const std::function<std::shared_ptr<AbstractDocumentImporter>()> &factory);
};
