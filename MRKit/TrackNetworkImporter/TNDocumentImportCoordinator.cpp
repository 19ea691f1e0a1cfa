/*
 * Turns track and route files into TNRoute objects held by a TrackNetworkModelManager, choosing
 * the parser by file extension and, for gpx and xml, also by content. importFiles sends each file
 * it finds through importFile, which leads either to importSerializedFile or, by way of
 * importGenericFile, to the importFile overload that takes an importer. That overload reads and
 * parses on the low-priority _dispatchQueue, then goes to the caller's completion queue to add the
 * routes. Counters with a timeout gather the callbacks into one answer. The model managers belong
 * to each coordinator under _mutex, while the relation importer factory and the altitude updater
 * are shared by the whole process under hooksMutex.
 */
#include "TNDocumentImportCoordinator.h"

#include "FITDocumentImporter.h"
#include "GPXDocumentImporter.h"
#include "IGCDocumentImporter.h"
#include "KMLDocumentImporter.h"
#include "OSMRelationAsRouteImporter.h"
#include "OSMRouteImporter.h"
#include "PWXDocumentImporter.h"
#include "TCXDocumentImporter.h"
#include "TNModelToGPXConverter.h"

#include "HVDebug.h"
#include "HVDispatchStackSemaphore.h"
#include "HVFileManager.h"
#include "HVTraceLog.h"
#include "HVUsageStatistic.h"
#include "MRKitLocalizer.h"
#include "OSMNetworkModelManager.h"
#include "String+HVDispatchFileManagerPathExtensions.h"
#include "TBDispatchQueue.h"
#include "TNRoute.h"
#include "TrackNetworkModelManager.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/FileData.h"

#include <QFile>
#include <QFileInfo>
#include <QStringConverter>
#include <QThread>

#include <atomic>

namespace TNDocumentImportCoordinatorFile {

// The text of the key; nothing for a null key or a look-up that gives nothing.
QString textForKey(const QString &key)
{
    // A null key means the caller has no text for this entry, so no look-up is made and insertText
    // later leaves the entry out. makeTimeoutError relies on this: it passes a null path, and its
    // error carries no FilePathKey.
    if (key.isNull())
        return {};
    return MRKitLocalizer::localizedStringForKey(key);
}

// Tests for null, not for empty: an empty but non-null text is still stored under its entry.
void insertText(QVariantMap &userInfo, const QString &entry, const QString &text)
{
    if (!text.isNull())
        userInfo.insert(entry, text);
}

TNDocumentImportCoordinator::ImporterFactory defaultRelationImporterFactory()
{
    // The model manager is asked for on each call of the lambda, not when the factory is made, so
    // the factory can be installed before the application's manager exists.
    return [] { return std::make_shared<OSMRelationAsRouteImporter>(OSMNetworkModelManager::applicationModelManager()); };
}

// Guards relationImporterFactory and altitudeUpdaterSlot, which both return references to
// process-wide statics. Hold it for as long as such a reference is used, and copy the value out
// before calling into it. The mutex is not recursive, so a factory run under the lock that called
// setRelationImporterFactory would deadlock.
std::mutex &hooksMutex()
{
    static std::mutex mutex;
    return mutex;
}

// A new relation importer over the application's road-network store; tests put in their own.
TNDocumentImportCoordinator::ImporterFactory &relationImporterFactory()
{
    static TNDocumentImportCoordinator::ImporterFactory factory = defaultRelationImporterFactory();
    return factory;
}

std::shared_ptr<TNAltitudeUpdating> &altitudeUpdaterSlot()
{
    static std::shared_ptr<TNAltitudeUpdating> updater;
    return updater;
}

// The file's bytes. Files are read, never mapped: a mapped file on removable media that shrinks
// or goes away under the parser ends the process with a bus error.
QByteArray readFile(const QString &path, platform::Error *error)
{
    return platform::FileData::read(path, error);
}

// UTF-8, or ISO Latin-1 when the bytes are no UTF-8.
QString stringFromArbitraryData(const QByteArray &data)
{
    // Stateless makes a sequence cut off at the end of the data count as an error too, instead of
    // being kept for a next call. Latin-1 gives every byte a character, so the fallback cannot
    // fail: the bytes 63 61 66 E9 are no valid UTF-8 and come out as "café".
    auto decoder = QStringDecoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(data);
    if (decoder.hasError())
        return QString::fromLatin1(data);
    return text;
}

} // namespace TNDocumentImportCoordinatorFile

using namespace TNDocumentImportCoordinatorFile;

// ---- Life ----

std::shared_ptr<TNDocumentImportCoordinator> TNDocumentImportCoordinator::sharedCoordinator()
{
    // Kept until exit and never destroyed: start-up makes it before the task queues it cancels
    // its work on when disposed, so a destructor run at exit would reach queues already gone.
    static const auto *const coordinator =
        new std::shared_ptr<TNDocumentImportCoordinator>(std::make_shared<TNDocumentImportCoordinator>());
    return *coordinator;
}

TNDocumentImportCoordinator::TNDocumentImportCoordinator()
{
    _disposingState = HVDisposingStateInitialized;
    _disposingAllocationThread = QThread::currentThread();
    // flush runs here before _dispatchQueue is set, so whatever it does has to work without the
    // queue.
    flush();
    _dispatchQueue = TBDispatchQueue::globalLowPriorityQueue();
}

TNDocumentImportCoordinator::~TNDocumentImportCoordinator()
{
    // dispose does nothing if the owner has already called it. The queue is released only
    // afterwards, so it is still there while flush runs.
    dispose();
    _dispatchQueue.reset();
}

void TNDocumentImportCoordinator::dispose()
{
    if (_disposingState == HVDisposingStateDisposed)
        return;
    // Set before flush, so that a dispose reached again from within the clean-up returns at once
    // and the delayed perform is asked for only once.
    _disposingState = HVDisposingStateDisposed;
    flush();
    HVDisposingDefaultDisposeDelayedPerform(this);
}

// Blocks capture this pointer to keep the coordinator alive until their work has come back. It
// needs an object owned by a shared_ptr: in the constructor or destructor shared_from_this throws
// std::bad_weak_ptr.
std::shared_ptr<TNDocumentImportCoordinator> TNDocumentImportCoordinator::sharedSelf()
{
    return std::static_pointer_cast<TNDocumentImportCoordinator>(shared_from_this());
}

std::shared_ptr<TrackNetworkModelManager> TNDocumentImportCoordinator::modelManager() const
{
    // The pointer is copied under the lock, so the caller's manager stays alive even if another
    // thread sets a new one right after. Two calls may therefore give different managers; take one
    // copy and use it throughout a step.
    std::lock_guard lock(_mutex);
    return _modelManager;
}

void TNDocumentImportCoordinator::setModelManager(const std::shared_ptr<TrackNetworkModelManager> &manager)
{
    std::lock_guard lock(_mutex);
    _modelManager = manager;
}

std::shared_ptr<OSMNetworkModelManager> TNDocumentImportCoordinator::osmModelManager() const
{
    std::lock_guard lock(_mutex);
    return _osmModelManager;
}

void TNDocumentImportCoordinator::setOSMModelManager(const std::shared_ptr<OSMNetworkModelManager> &manager)
{
    std::lock_guard lock(_mutex);
    _osmModelManager = manager;
}

void TNDocumentImportCoordinator::setRelationImporterFactory(ImporterFactory factory)
{
    std::lock_guard lock(hooksMutex());
    // An empty factory brings the default back, which is how a caller undoes its own. Imports that
    // have already copied the old factory go on with it.
    relationImporterFactory() = factory ? std::move(factory) : defaultRelationImporterFactory();
}

void TNDocumentImportCoordinator::setAltitudeUpdater(const std::shared_ptr<TNAltitudeUpdating> &updater)
{
    std::lock_guard lock(hooksMutex());
    altitudeUpdaterSlot() = updater;
}

std::shared_ptr<TNAltitudeUpdating> TNDocumentImportCoordinator::altitudeUpdater()
{
    std::lock_guard lock(hooksMutex());
    return altitudeUpdaterSlot();
}

// ---- Constant lists ----

const QStringList &TNDocumentImportCoordinator::validImportFileExtensions()
{
    static const QStringList extensions{QStringLiteral("gpx"), QStringLiteral("kml"), QStringLiteral("pwx"),
                                        QStringLiteral("tcx"), QStringLiteral("fit")};
    return extensions;
}

const QStringList &TNDocumentImportCoordinator::validExportFileExtensions()
{
    static const QStringList extensions{QStringLiteral("gpx")};
    return extensions;
}

const QStringList &TNDocumentImportCoordinator::validImportDocumentTypes()
{
    // These identifiers are broader than what can be parsed: public.data covers nearly any file. A
    // match here is no proof that a file can be imported; canImportFilePath and the importers
    // decide by extension.
    static const QStringList types{
        QStringLiteral("com.halvern.documenttypes.gpx"), QStringLiteral("com.topografix.gpx"),
        QStringLiteral("com.halvern.documenttypes.kml"), QStringLiteral("com.google.earth.kml"),
        QStringLiteral("com.halvern.documenttypes.tcx"), QStringLiteral("com.halvern.documenttypes.fit"),
        QStringLiteral("com.garmin.tcx"),                QStringLiteral("com.garmin.fit"),
        QStringLiteral("com.trails.gpx"),                QStringLiteral("gpx"),
        QStringLiteral("public.xml"),                    QStringLiteral("public.data"),
    };
    return types;
}

// Gives a new importer on each call, so files imported at the same time share no parser state. The
// comparison is case-sensitive and expects a lower-case extension without a dot: "gpx" matches,
// "GPX" does not. The table also holds igc and gml, which validImportFileExtensions does not list.
// An unknown extension gives null, which importGenericFile turns into an error for the user.
std::shared_ptr<AbstractDocumentImporter> TNDocumentImportCoordinator::importerForFileExtension(const QString &extension)
{
    struct Entry
    {
        const char *extension;
        const char *category;
        std::function<std::shared_ptr<AbstractDocumentImporter>()> make;
    };
    static const QList<Entry> table{
        {"gpx", "FG", [] { return std::make_shared<GPXDocumentImporter>(); }},
        {"kml", "FK", [] { return std::make_shared<KMLDocumentImporter>(); }},
        {"pwx", "FX", [] { return std::make_shared<PWXDocumentImporter>(); }},
        {"tcx", "FT", [] { return std::make_shared<TCXDocumentImporter>(); }},
        {"fit", "FF", [] { return std::make_shared<FITDocumentImporter>(); }},
        {"igc", "FI", [] { return std::make_shared<IGCDocumentImporter>(); }},
        {"gml", "FO", [] { return std::make_shared<OSMRouteImporter>(); }},
    };
    for (const Entry &entry : table) {
        if (extension == QLatin1String(entry.extension)) {
            // Counted when the importer is chosen, before anything is read, so files that later
            // fail to parse are in the count as well.
            HVUsageStatistic::sharedInstance()->addCountForCategory(QLatin1String(entry.category));
            return entry.make();
        }
    }
    HVTrace(QStringLiteral("%1 %2").arg(QStringLiteral("extension"), extension));
    if (platform::debugEnabled())
        HVDebugBreak(QStringLiteral("invalid file type"));
    return nullptr;
}

bool TNDocumentImportCoordinator::canImportFilePath(const QString &path) const
{
    if (path.isEmpty())
        return false;
    // Goes by the name alone and never opens the file. suffix() is the part after the last dot, so
    // "ride.2.GPX" gives "gpx" and is accepted, while "ride.gpx.zip" gives "zip" and is refused.
    return validImportFileExtensions().contains(QFileInfo(path).suffix().toLower());
}

// Tells a relation from other xml by two marks that must both occur in the first 1024 bytes: the
// osm root element and a member that is a way. Reading only the head keeps the test cheap for
// large files. It blocks on file access, so importGenericFile calls it on _dispatchQueue. A file
// that cannot be opened counts as no relation.
bool TNDocumentImportCoordinator::isOSMRelationFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    auto decoder = QStringDecoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString head = decoder.decode(file.read(1024));
    if (decoder.hasError())
        return false;
    return head.contains(QLatin1String("<osm version=")) && head.contains(QLatin1String("<member type=\"way\""));
}

// ---- Errors ----

platform::Error TNDocumentImportCoordinator::makeErrorForFile(const QString &path, const QString &descriptionKey,
                                                              const QString &reasonKey,
                                                              const QString &recoverySuggestionKey)
{
    QVariantMap userInfo;
    insertText(userInfo, platform::Error::LocalizedDescriptionKey, textForKey(descriptionKey));
    insertText(userInfo, platform::Error::LocalizedFailureReasonKey, textForKey(reasonKey));
    insertText(userInfo, platform::Error::LocalizedRecoverySuggestionKey, textForKey(recoverySuggestionKey));
    insertText(userInfo, platform::Error::FilePathKey, textForKey(path));
    return platform::Error(platform::Error::CocoaDomain, FileReadUnknownError, userInfo);
}

platform::Error TNDocumentImportCoordinator::makeErrorForFile(const QString &path, const QString &descriptionKey,
                                                              const platform::Error &underlyingError)
{
    // Builds the failure reason from up to two lines, the cause and the file name. With the
    // underlying description "Bad header" left as it is by the look-up, and the path "/tmp/a.gpx",
    // the reason is "Bad header", a newline, then "a.gpx". If neither part is there, the reason
    // entry is left out.
    QVariantMap userInfo;
    insertText(userInfo, platform::Error::LocalizedDescriptionKey, textForKey(descriptionKey));
    QStringList reason;
    // Code 1 of the importers' own domain gets a fixed text about missing GPS data, and the
    // description inside the error is ignored. Other errors pass on their own description if they
    // have one.
    if (underlyingError.domain() == MRDocumentImporterErrorDomain && underlyingError.code() == 1) {
        reason.append(textForKey(QStringLiteral("fileContainsNoGPSData")));
    } else {
        const QString underlying =
            underlyingError.userInfo().value(platform::Error::LocalizedDescriptionKey).toString();
        if (!underlying.isEmpty())
            reason.append(textForKey(underlying));
    }
    if (!path.isEmpty())
        reason.append(QFileInfo(path).fileName());
    if (!reason.isEmpty())
        userInfo.insert(platform::Error::LocalizedFailureReasonKey, reason.join(QLatin1Char('\n')));
    insertText(userInfo, platform::Error::FilePathKey, textForKey(path));
    return platform::Error(platform::Error::CocoaDomain, FileReadUnknownError, userInfo);
}

platform::Error TNDocumentImportCoordinator::makeTimeoutError(const QString &descriptionKey)
{
    return makeErrorForFile(QString(), descriptionKey, QStringLiteral("timeout"),
                            QStringLiteral("import.error.timeout"));
}

// Goes no further than the trace and HVDebugBreak: nothing is rethrown and no error is stored. A
// caller that owes its handler an answer still has to give it.
void TNDocumentImportCoordinator::reportException(const std::exception &exception) const
{
    HVTrace(QStringLiteral("%1 %2 %3").arg(QStringLiteral("exception"),
                                           QString::asprintf("%p", static_cast<const void *>(&exception)),
                                           QString::fromUtf8(exception.what())));
    HVDebugBreak(QStringLiteral("exception: %1").arg(QString::fromUtf8(exception.what())));
}

// ---- File import ----

void TNDocumentImportCoordinator::importFiles(const QStringList &files, const std::shared_ptr<TBDispatchQueue> &completionQueue,
                                              RoutesBlock completionHandler)
{
    HVEnsureNotNil(completionHandler);
    HVEnsure(!files.isEmpty());
    // Shared by the file callbacks and the final block. Shared ownership matters after a timeout:
    // a file that finishes late still writes to a live object, though the answer has already gone
    // out.
    struct Outcome
    {
        std::mutex mutex;
        QList<std::shared_ptr<TNRoute>> routes;
        platform::Error error;
    };
    auto outcome = std::make_shared<Outcome>();
    auto counter = HVDispatchStackSemaphore::semaphoreWithLabel(QStringLiteral("importFiles:completionQueue:completionHandler:"));
    // The visitor captures by reference, including this function's parameters and the counter, so
    // it must not be kept or run after enumerateFilesWithinPaths has returned.
    HVFileManager::sharedInstance().enumerateFilesWithinPaths(files, [&](const QString &path) {
        // Pushed before importFile starts, because a callback can arrive early, for instance when
        // the file type is refused. A pop ahead of its push would upset the count.
        counter->push();
        HVTrace(QStringLiteral("import file:%1").arg(path));
        importFile(path, completionQueue,
                   [outcome, counter](const std::optional<QList<std::shared_ptr<TNRoute>>> &routes, const platform::Error &error) {
                       {
                           // The lock is needed because callbacks do not all come on the same
                           // queue: errors arrive on the completion queue, while added routes are
                           // reported on the model manager's queue. Routes are therefore listed in
                           // the order in which files finish, not in the order of the input.
                           std::lock_guard lock(outcome->mutex);
                           // The last error wins and a later success does not clear it. With three
                           // files of which the second fails, the handler gets the routes of the
                           // other two together with that error, so callers must look at both
                           // values.
                           if (error)
                               outcome->error = error;
                           if (routes)
                               outcome->routes.append(*routes);
                           if (outcome->error)
                               HVTrace(QStringLiteral("    %1").arg(outcome->error.localizedDescription()));
                           QStringList identifiers;
                           for (const auto &route : std::as_const(outcome->routes))
                               identifiers << (route ? route->identifier() : QString());
                           HVTrace(QStringLiteral("    done: %1 %2")
                                       .arg(identifiers.join(QLatin1Char(',')), outcome->error.localizedDescription()));
                       }
                       counter->pop();
                   });
    });
    counter->commitWithTimeout(FilesTimeout, completionQueue, [outcome, completionHandler](bool timedOut) {
        QList<std::shared_ptr<TNRoute>> routes;
        platform::Error error;
        {
            // Results are copied out under the lock and the handler is called after it is
            // released, so a slow handler does not hold up late file callbacks.
            std::lock_guard lock(outcome->mutex);
            routes = outcome->routes;
            error = outcome->error;
        }
        // Files still at work add their routes later, but not to this outcome: say so.
        if (timedOut)
            error = makeTimeoutError(QStringLiteral("cannotOpenFile"));
        if (completionHandler)
            completionHandler(routes, error);
    });
}

void TNDocumentImportCoordinator::importFile(const QString &path, const std::shared_ptr<TBDispatchQueue> &completionQueue,
                                             RoutesBlock completionHandler)
{
    HVEnsure(modelManager() != nullptr);
    // Only gpx needs a look inside, since the same extension serves both plain GPX and the app's
    // own dialect. The dialect is known by the text "xmlns:mrv" anywhere in the file and goes to
    // importSerializedFile; everything else takes the generic way.
    const QString extension = QFileInfo(path).suffix().toLower();
    if (extension != QLatin1String("gpx")) {
        importGenericFile(path, completionQueue, std::move(completionHandler));
        return;
    }
    if (!HVEnsureNotNil(completionQueue))
        return;
    auto self = sharedSelf();
    // Written by the block on _dispatchQueue and read by the follow-up block on the completion
    // queue. It is held by a shared_ptr because both blocks outlive this call. It needs no lock as
    // long as the second block starts only after the first has ended.
    auto isDialect = std::make_shared<bool>(false);
    _dispatchQueue->asynchronouslyDispatchBlock(
        [path, isDialect] {
            platform::Error error;
            const QByteArray data = readFile(path, &error);
            // A read failure is not reported here: the flag stays false, importGenericFile reads
            // the file again and that attempt delivers the read error.
            if (!data.isNull())
                *isDialect = stringFromArbitraryData(data).contains(QLatin1String("xmlns:mrv"));
        },
        completionQueue,
        [self, path, completionQueue, completionHandler, isDialect] {
            if (*isDialect)
                self->importSerializedFile(path, completionQueue, completionHandler);
            else
                self->importGenericFile(path, completionQueue, completionHandler);
        });
}

void TNDocumentImportCoordinator::importGenericFile(const QString &path, const std::shared_ptr<TBDispatchQueue> &completionQueue,
                                                    RoutesBlock didImportBlock)
{
    const QString extension = QFileInfo(path).suffix().toLower();
    // Captures by value, since the xml branch runs it after this function has returned. The
    // look-up comes before the replacement because the key itself contains "%@". Without a
    // completion queue the handler is called directly on the current thread.
    auto reportInvalidType = [path, extension, completionQueue, didImportBlock] {
        const platform::Error error = makeErrorForFile(
            path, QStringLiteral("cannotOpenFile"),
            textForKey(QStringLiteral("invalid filetype: %@")).replace(QLatin1String("%@"), extension),
            textForKey(QStringLiteral("You may only import files of the following types: %@."))
                .replace(QLatin1String("%@"), validImportFileExtensions().join(QStringLiteral(", "))));
        auto deliver = [didImportBlock, error] {
            if (didImportBlock)
                didImportBlock(std::nullopt, error);
        };
        if (completionQueue)
            completionQueue->performDispatchBlock(deliver);
        else
            deliver();
    };

    if (extension == QLatin1String("xml")) {
        if (!HVEnsureNotNil(completionQueue))
            return;
        auto self = sharedSelf();
        auto isRelation = std::make_shared<bool>(false);
        _dispatchQueue->asynchronouslyDispatchBlock(
            [path, isRelation] { *isRelation = isOSMRelationFile(path); },
            completionQueue,
            [self, path, completionQueue, didImportBlock, isRelation, reportInvalidType] {
                // The factory is copied under the lock and called outside it, so it may itself use
                // the setters that take hooksMutex. If the file is no relation, or the factory is
                // empty or gives no importer, the xml file is reported as an invalid type.
                ImporterFactory factory;
                {
                    std::lock_guard lock(hooksMutex());
                    factory = relationImporterFactory();
                }
                if (*isRelation && factory) {
                    if (auto importer = factory()) {
                        self->importFile(path, importer, completionQueue, didImportBlock);
                        return;
                    }
                }
                reportInvalidType();
            });
        return;
    }

    if (auto importer = importerForFileExtension(extension))
        importFile(path, importer, completionQueue, std::move(didImportBlock));
    else
        reportInvalidType();
}

void TNDocumentImportCoordinator::importSerializedFile(const QString &path, const std::shared_ptr<TBDispatchQueue> &completionQueue,
                                                       RoutesBlock didImportBlock)
{
    HVEnsure(modelManager() != nullptr);
    auto self = sharedSelf();
    TNModelToGPXConverter::sharedConverter()->parseImportRouteFromXMLDocumentAtPath(
        path, completionQueue, [self, path, didImportBlock](const TNImportRoutePtr &importRoute, const platform::Error &error) {
            // The manager is fetched when the parser answers, not when the import starts, so one
            // set in the meantime is the one used.
            const auto manager = self->modelManager();
            if (!importRoute || error) {
                HVTrace(QStringLiteral("%1 %2 %3").arg(QStringLiteral("parseError"),
                                                       QString::asprintf("%p", static_cast<const void *>(&error)),
                                                       error.localizedDescription()));
                // A failed parse answers with an empty list, whereas the importer-based way
                // answers with no list at all. Handlers should treat the two alike, as importFiles
                // does by appending nothing in either case.
                if (didImportBlock)
                    didImportBlock(QList<std::shared_ptr<TNRoute>>(),
                                   makeErrorForFile(path, QStringLiteral("cannotOpenFile"), QStringLiteral("parse exception occured"),
                                                    QStringLiteral("import.error.fileContainsNoData")));
                return;
            }
            if (!manager)
                return;
            // The dialect carries the route's identifier and the import keeps it, so the same file
            // can be recognised again. A second import adds nothing: the handler gets the route
            // already in the manager along with an error that says so.
            if (auto existing = manager->routeWithIdentifier(importRoute->identifier())) {
                if (didImportBlock)
                    didImportBlock(QList<std::shared_ptr<TNRoute>>{existing},
                                   makeErrorForFile(QFileInfo(path).fileName(), QStringLiteral("cannotImportRoute"),
                                                    QStringLiteral("routeAlreadyExisting"),
                                                    QStringLiteral("mayRemoveExistingRoute")));
                return;
            }
            addImportRoute(importRoute, manager, [didImportBlock](const std::shared_ptr<TNRoute> &route, const platform::Error &addError) {
                if (!didImportBlock)
                    return;
                if (route)
                    didImportBlock(QList<std::shared_ptr<TNRoute>>{route}, addError);
                else
                    didImportBlock(std::nullopt, addError);
            });
        });
}

// Works in three steps: read the file and parse it on _dispatchQueue, then add the routes from the
// completion queue. addParsed is the last step, though it is defined first, because the block
// dispatched at the end captures it.
void TNDocumentImportCoordinator::importFile(const QString &path, const std::shared_ptr<AbstractDocumentImporter> &importer,
                                             const std::shared_ptr<TBDispatchQueue> &completionQueue, RoutesBlock didImportBlock)
{
    if (!HVEnsureNotNil(importer) || !HVEnsureNotNil(completionQueue))
        return;
    struct Parsed
    {
        TNImportRouteList routes;
        platform::Error error;
    };
    auto self = sharedSelf();
    // Step 3, on the completion queue, once the importer answered (or the file could not be read).
    auto addParsed = [self, path, completionQueue, didImportBlock](const std::shared_ptr<Parsed> &parsed) {
        HVEnsure(completionQueue->isCurrentDispatchQueue());
        // An error takes precedence over routes: if the importer delivers both, the routes are
        // dropped and nothing is added to the manager.
        if (parsed->error) {
            HVTrace(QStringLiteral("%1: %2").arg(path, parsed->error.description()));
            if (didImportBlock)
                didImportBlock(std::nullopt, makeErrorForFile(path, QStringLiteral("cannotOpenFile"), parsed->error));
            return;
        }
        if (parsed->routes.isEmpty()) {
            if (didImportBlock)
                didImportBlock(std::nullopt, makeErrorForFile(path, QStringLiteral("cannotOpenFile"), QStringLiteral("empty track"),
                                                              QStringLiteral("import.error.fileContainsNoData")));
            return;
        }
        const auto manager = self->modelManager();
        struct Added
        {
            std::mutex mutex;
            QList<std::shared_ptr<TNRoute>> routes;
            platform::Error error;
        };
        auto added = std::make_shared<Added>();
        auto counter = HVDispatchStackSemaphore::semaphoreWithLabel(
            QStringLiteral("importFile:importer:completionQueue:didImportBlock:"));
        for (const TNImportRoutePtr &importRoute : std::as_const(parsed->routes)) {
            // One push per route, matched by the pop in its callback. The try stands inside the
            // loop, so a route that throws does not keep the following ones from being added.
            counter->push();
            try {
                // Each route gets a fresh identifier, replacing any set by the importer. Unlike in
                // importSerializedFile there is no search for an existing route, so importing the
                // same file twice gives two sets of routes.
                importRoute->setIdentifier(HVAbstractManagedObject::createUniqueIdentifier(TNRoute::entityName()));
                addImportRoute(importRoute, manager,
                               [added, counter](const std::shared_ptr<TNRoute> &route, const platform::Error &error) {
                                   {
                                       std::lock_guard lock(added->mutex);
                                       if (error)
                                           added->error = error;
                                       if (route)
                                           added->routes.append(route);
                                   }
                                   counter->pop();
                               });
            } catch (const std::exception &exception) {
                // When an exception keeps the callback from coming, this pop balances the push;
                // otherwise the commit below would wait for its full timeout.
                counter->pop();
                self->reportException(exception);
            }
        }
        // The answer goes to the manager's own queue when there is one, so a successful import
        // does not call didImportBlock on completionQueue as the error cases above do. Handlers
        // must not rely on one fixed queue.
        const auto managerQueue = manager ? manager->dispatchQueue() : completionQueue;
        counter->commitWithTimeout(RoutesTimeout, managerQueue ? managerQueue : completionQueue,
                                   [added, didImportBlock](bool timedOut) {
                                       std::optional<QList<std::shared_ptr<TNRoute>>> routes;
                                       platform::Error error;
                                       {
                                           std::lock_guard lock(added->mutex);
                                           // The optional stays unset when no route was added, so
                                           // a handler never gets an empty list from here. After a
                                           // timeout the routes added so far are still delivered,
                                           // but the timeout replaces any earlier error.
                                           if (!added->routes.isEmpty())
                                               routes = added->routes;
                                           error = added->error;
                                       }
                                       if (timedOut)
                                           error = makeTimeoutError(QStringLiteral("cannotImportRoute"));
                                       if (didImportBlock)
                                           didImportBlock(routes, error);
                                   });
    };
    _dispatchQueue->asynchronouslyDispatchBlock([path, importer, completionQueue, addParsed] {
        // Most importers answer before they return; the relation importer answers later from a
        // queue of its own. The block holds the importer until then, and answers only once.
        auto answered = std::make_shared<std::atomic<bool>>(false);
        auto deliver = [completionQueue, addParsed, answered](const std::shared_ptr<Parsed> &parsed) {
            // exchange returns the former value, so the first caller sees false and goes on, and
            // later ones see true and stop. This covers an importer that answers and then throws:
            // the deliver in the catch block is ignored and the routes are not added twice.
            if (answered->exchange(true))
                return;
            completionQueue->asynchronouslyDispatchBlock([addParsed, parsed] { addParsed(parsed); });
        };
        auto parsed = std::make_shared<Parsed>();
        platform::Error readError;
        const QByteArray data = readFile(path, &readError);
        // Only a null array counts as a failed read; an empty, non-null one goes on to the
        // importer. If the read gave no error object, addParsed still ends in the "empty track"
        // error, because the route list is empty.
        if (data.isNull()) {
            parsed->error = readError;
            deliver(parsed);
            return;
        }
        try {
            importer->parseRoutesFromData(data, QFileInfo(path).fileName(),
                                          HVDispatchFileManagerPathExtensions::fileCreationDate(path),
                                          [importer, deliver](const TNImportRouteList &routes, const platform::Error &error) {
                                              // The arguments are references that need not outlive
                                              // the callback, while addParsed runs later on
                                              // another queue, so both are copied into an object
                                              // of their own.
                                              auto answer = std::make_shared<Parsed>();
                                              answer->routes = routes;
                                              answer->error = error;
                                              deliver(answer);
                                          });
        } catch (const std::exception &exception) {
            // Turns the exception into an ordinary error, so that a parser that throws still leads
            // to one answer through addParsed, with the exception's text as the underlying
            // description.
            parsed->error = platform::Error::withDescription(platform::Error::CocoaDomain, FileReadUnknownError,
                                                             QString::fromUtf8(exception.what()));
            deliver(parsed);
        }
    });
}
