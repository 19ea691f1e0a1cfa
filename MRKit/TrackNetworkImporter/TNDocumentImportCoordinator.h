#pragma once

#include "AbstractDocumentImporter.h"
#include "TNImportCollection.h"
#include "TNImportLandmark.h"
#include "TNImportRoute.h"

#include "HVDisposing.h"

#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/Object.h"
#include "Platform/XML/XMLDocument.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class GeoLocationTrack;
class OSMNetworkModelManager;
class TBDispatchQueue;
class TNLandmark;
class TNRoute;
class TrackNetworkModelManager;

// The altitudes of a route's track, as the coordinator asks for them after an import or a
// change of a route's layout. The coordinator skips the altitudes while none is set.
class TNAltitudeUpdating
{
public:
    virtual ~TNAltitudeUpdating() = default;
    virtual void cancelUpdates() = 0;
    virtual void asyncUpdateAltitudeForTrack(const std::shared_ptr<GeoLocationTrack> &track) = 0;
};

// The hub through which track files enter the track network and routes leave it as files.
//
// Files are read and parsed on the global low-priority queue by the importer their content or
// extension calls for; the imported routes then become routes, landmarks and collections of the
// network on the model manager's queue, which must be the completion queue of every import. Every
// failure reaches the caller as the error of its outcome block, in the Cocoa domain with code 256
// and texts from the framework's strings tables; the application uses the same errors for its own
// file imports.
class TNDocumentImportCoordinator : public platform::Object, public HVDisposing
{
public:
    using RoutesBlock = std::function<void(const std::optional<QList<std::shared_ptr<TNRoute>>> &routes,
                                           const platform::Error &error)>;
    using AddCallback = std::function<void(const std::shared_ptr<TNRoute> &route, const platform::Error &error)>;
    using ErrorBlock = std::function<void(const platform::Error &error)>;
    using PathsBlock = std::function<void(const QStringList &paths, const platform::Error &error)>;
    using DocumentBlock = std::function<void(const std::optional<platform::XMLDocument> &document,
                                             const platform::Error &error)>;
    using ImporterFactory = std::function<std::shared_ptr<AbstractDocumentImporter>()>;

    // The code of the platform's unknown file-read error, which every import error carries.
    static constexpr qint64 FileReadUnknownError = 256;
    // How long an import of several files, the routes of one file and an export of several routes
    // may take before the outcome goes out with what has arrived.
    static constexpr double FilesTimeout = 120.0;
    static constexpr double RoutesTimeout = 20.0;
    // Geo-attribute options: 1 alone means all; otherwise bit 2 the toponym, bit 4 the altitude.
    static constexpr int GeoAttributesAll = 1;
    static constexpr int GeoAttributesToponym = 2;
    static constexpr int GeoAttributesAltitude = 4;

    static std::shared_ptr<TNDocumentImportCoordinator> sharedCoordinator();

    TNDocumentImportCoordinator();
    ~TNDocumentImportCoordinator() override;
    void dispose() override;

    std::shared_ptr<TrackNetworkModelManager> modelManager() const;
    void setModelManager(const std::shared_ptr<TrackNetworkModelManager> &manager);
    // Kept for the host; nothing here reads it.
    std::shared_ptr<OSMNetworkModelManager> osmModelManager() const;
    void setOSMModelManager(const std::shared_ptr<OSMNetworkModelManager> &manager);

    // ---- File import ----
    // Every file found under the paths (a folder gives the files inside it, whatever their
    // extension); one outcome with all added routes and the last error. Files that take longer
    // than 120 s are reported as a time-out error; they still add their routes to the network.
    void importFiles(const QStringList &files, const std::shared_ptr<TBDispatchQueue> &completionQueue,
                     RoutesBlock completionHandler);
    // A "gpx" file declaring the "mrv" namespace goes to the own dialect, any other file to the
    // importer of its extension.
    void importFile(const QString &path, const std::shared_ptr<TBDispatchQueue> &completionQueue,
                    RoutesBlock completionHandler);
    void importGenericFile(const QString &path, const std::shared_ptr<TBDispatchQueue> &completionQueue,
                           RoutesBlock didImportBlock);
    // A dialect file keeps its identifiers; one whose route is in the network already is refused
    // with "routeAlreadyExisting" and hands back the existing route.
    void importSerializedFile(const QString &path, const std::shared_ptr<TBDispatchQueue> &completionQueue,
                              RoutesBlock didImportBlock);
    // Every imported route gets a fresh identifier, so the same file imported twice gives two
    // sets of routes.
    void importFile(const QString &path, const std::shared_ptr<AbstractDocumentImporter> &importer,
                    const std::shared_ptr<TBDispatchQueue> &completionQueue, RoutesBlock didImportBlock);

    // A new importer of the class for the extension (compared exactly), counting the use of the
    // format; nothing for an extension without importer.
    static std::shared_ptr<AbstractDocumentImporter> importerForFileExtension(const QString &extension);
    bool canImportFilePath(const QString &path) const;
    // Whether the file's first kilobyte is UTF-8 naming an OpenStreetMap document with a way
    // member: what an "xml" file must hold to be imported as a relation.
    static bool isOSMRelationFile(const QString &path);
    static const QStringList &validImportFileExtensions();
    static const QStringList &validExportFileExtensions();
    static const QStringList &validImportDocumentTypes();

    // What makes the importer of an OpenStreetMap relation in an "xml" file: a new relation
    // importer over the application's road-network store, unless another is set (none restores it).
    static void setRelationImporterFactory(ImporterFactory factory);
    // The altitude updates of routes; while none is set routes keep their altitudes.
    static void setAltitudeUpdater(const std::shared_ptr<TNAltitudeUpdating> &updater);
    static std::shared_ptr<TNAltitudeUpdating> altitudeUpdater();

    // ---- Errors ----
    // An error in the Cocoa domain naming the file, with the texts of the three keys as its
    // description, failure reason and recovery suggestion. A null key leaves its entry out.
    static platform::Error makeErrorForFile(const QString &path, const QString &descriptionKey,
                                            const QString &reasonKey, const QString &recoverySuggestionKey);
    // The same with a failure reason of two lines: what went wrong underneath ("fileContainsNoGPSData"
    // for an importer that found no GPS data, else the underlying error's description), then the
    // file's name. The underlying error itself is not attached.
    static platform::Error makeErrorForFile(const QString &path, const QString &descriptionKey,
                                            const platform::Error &underlyingError);
    // What an outcome reports when its jobs did not all answer in time.
    static platform::Error makeTimeoutError(const QString &descriptionKey);
    void reportException(const std::exception &exception) const;

    // ---- Adding to the network (on the model manager's queue) ----
    // Landmarks and collections first, then a new route; calls back before it returns.
    static void addImportRoute(const TNImportRoutePtr &importRoute, const std::shared_ptr<TrackNetworkModelManager> &modelManager,
                               const AddCallback &callback);
    // An item whose identifier the network knows updates that entity only when the item is newer,
    // and then only with the values it has: a file never clears a text, an altitude or a predicate.
    static void addImportCollections(const TNImportCollectionList &importCollections,
                                     const std::shared_ptr<TrackNetworkModelManager> &modelManager);
    // A landmark whose position is no number is neither added nor merged; the answer then names
    // every such landmark (no error when there is none), and the others are added all the same.
    static platform::Error addImportLandmarks(const TNImportLandmarkList &importLandmarks,
                                              const std::shared_ptr<TrackNetworkModelManager> &modelManager);
    static void updateIfRequiredToponymForRoute(const std::shared_ptr<TNRoute> &route);
    static void updateGeoAttributesForRoute(const std::shared_ptr<TNRoute> &route, int options);
    static void updateGeoAttributesForLandmark(const std::shared_ptr<TNLandmark> &landmark, int options,
                                               const ErrorBlock &block);
    static void asyncUpdateGeoAttributesForLandmark(const std::shared_ptr<TNLandmark> &landmark, int options);
    static bool updatesToponym(int options);
    static bool updatesAltitude(int options);

    // ---- Route export and XML files ----
    // One GPX file per route in the folder, on the main queue. Names are reserved within the
    // export, so two routes of one title get two files, and no existing file is overwritten. The
    // callback gets the paths of every route whose export ended and the first error; after 20 s
    // it goes out with a time-out error.
    void exportRoutes(const QList<std::shared_ptr<TNRoute>> &routes, const QString &directoryPath,
                      const std::shared_ptr<TBDispatchQueue> &callbackQueue, PathsBlock callback);
    // One route to one file, written atomically; the folder must exist.
    void exportRoute(const std::shared_ptr<TNRoute> &route, const QString &path,
                     const std::shared_ptr<TBDispatchQueue> &callbackQueue, ErrorBlock callback);
    static QString exportFilenameForRoute(const std::shared_ptr<TNRoute> &route, const QString &pathExtension);
    // The first name in the folder, "name.ext", then "name-01.ext", "name-02.ext", ..., that is
    // neither a file nor among the reserved names; it joins the reserved names.
    static QString reserveUniqueFilePath(const QString &path, QSet<QString> &reserved);
    // Makes missing folders, then writes atomically.
    void writeXMLDocument(const platform::XMLDocument &xmlDoc, const QString &targetPath,
                          const std::shared_ptr<TBDispatchQueue> &completionQueue, ErrorBlock block);
    void readXMLDocumentFromFile(const QString &sourcePath, const std::shared_ptr<TBDispatchQueue> &completionQueue,
                                 DocumentBlock block);

private:
    // Writes the document to the path; a new-only write fails where a file is, never replacing it.
    static platform::Error writeData(const QByteArray &data, const QString &path, bool newOnly);
    void exportRoute(const std::shared_ptr<TNRoute> &route, const QString &path,
                     const std::shared_ptr<TBDispatchQueue> &callbackQueue, ErrorBlock callback, bool newOnly);
    std::shared_ptr<TNDocumentImportCoordinator> sharedSelf();

    std::shared_ptr<TBDispatchQueue> _dispatchQueue;
    mutable std::mutex _mutex;
    std::shared_ptr<TrackNetworkModelManager> _modelManager;
    std::shared_ptr<OSMNetworkModelManager> _osmModelManager;
};
