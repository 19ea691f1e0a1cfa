// Routes written as files of the own GPX dialect, and XML documents written and read off the
// main thread.
#include "TNDocumentImportCoordinator.h"

#include "GeoLocationTrack.h"
#include "HVDebug.h"
#include "HVDispatchStackSemaphore.h"
#include "HVFileManager.h"
#include "LocalizedShortDateFormatter.h"
#include "String+URLEncoding.h"
#include "TBDispatchQueue.h"
#include "TNModelToGPXConverter.h"
#include "TNRoute.h"

#include "Platform/Foundation/FileData.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace TNDocumentImportCoordinatorExport {

// The platform's file error codes the writes report.
constexpr qint64 FileNoSuchFileError = 4;
constexpr qint64 FileWriteFileExistsError = 516;
constexpr qint64 FileWriteUnknownError = 512;

platform::Error fileError(qint64 code, const QString &description, const QString &path)
{
    QVariantMap userInfo;
    userInfo.insert(platform::Error::LocalizedDescriptionKey, description);
    userInfo.insert(platform::Error::FilePathKey, path);
    return platform::Error(platform::Error::CocoaDomain, code, userInfo);
}

} // namespace TNDocumentImportCoordinatorExport

using namespace TNDocumentImportCoordinatorExport;

QString TNDocumentImportCoordinator::exportFilenameForRoute(const std::shared_ptr<TNRoute> &route, const QString &pathExtension)
{
    if (!HVEnsureNotNil(route))
        return {};
    const QString title = URLEncoding::stringByStrippingURLComponents(route->title());
    if (!title.isEmpty())
        return title + QLatin1Char('.') + pathExtension;
    const platform::Date date = route->creationDate().value_or(platform::Date());
    return LocalizedShortDateFormatter::stringForFileNameWithShortDateTimeFormatForDate(date) + QLatin1Char('.') + pathExtension;
}

QString TNDocumentImportCoordinator::reserveUniqueFilePath(const QString &path, QSet<QString> &reserved)
{
    const QFileInfo info(path);
    const QString folder = info.path();
    const QString base = info.completeBaseName();
    const QString extension = info.suffix();
    QString candidate = path;
    for (int counter = 1; reserved.contains(candidate) || QFileInfo::exists(candidate); ++counter) {
        QString name = base + QString::asprintf("-%02d", counter);
        if (!extension.isEmpty())
            name += QLatin1Char('.') + extension;
        candidate = QDir(folder).filePath(name);
    }
    reserved.insert(candidate);
    return candidate;
}

platform::Error TNDocumentImportCoordinator::writeData(const QByteArray &data, const QString &path, bool newOnly)
{
    if (!QFileInfo(QFileInfo(path).path()).isDir())
        return fileError(FileNoSuchFileError, QStringLiteral("No such folder"), path);
    if (newOnly) {
        // Written in place, never over a file that appeared since the name was chosen.
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            const qint64 code = QFileInfo::exists(path) ? FileWriteFileExistsError : FileWriteUnknownError;
            return fileError(code, file.errorString(), path);
        }
        if (file.write(data) != data.size() || !file.flush()) {
            const QString reason = file.errorString();
            file.close();
            file.remove();
            return fileError(FileWriteUnknownError, reason, path);
        }
        file.close();
        return {};
    }
    platform::Error error;
    platform::FileData::writeAtomically(data, path, &error);
    return error;
}

void TNDocumentImportCoordinator::exportRoutes(const QList<std::shared_ptr<TNRoute>> &routes, const QString &directoryPath,
                                               const std::shared_ptr<TBDispatchQueue> &callbackQueue, PathsBlock callback)
{
    HVEnsure(!routes.isEmpty());
    HVEnsure(!directoryPath.isEmpty());
    HVEnsureNotNil(callback);
    struct Outcome
    {
        std::mutex mutex;
        QStringList paths;
        platform::Error error;
    };
    auto outcome = std::make_shared<Outcome>();
    auto counter = HVDispatchStackSemaphore::semaphoreWithLabel(QStringLiteral("exportRoutes:directory:callbackQueue:callback:"));
    const auto queue = callbackQueue ? callbackQueue : std::static_pointer_cast<TBDispatchQueue>(TBDispatchQueue::mainQueue());
    // Names given within this export count as taken: two routes of one title get two files.
    QSet<QString> reserved;
    for (const auto &route : routes) {
        if (!route)
            continue;
        const auto track = route->track();
        if (!track || track->isEmpty())
            continue;
        const QString path = reserveUniqueFilePath(
            QDir(directoryPath).filePath(exportFilenameForRoute(route, QStringLiteral("gpx"))), reserved);
        counter->push();
        exportRoute(route, path, queue,
                    [outcome, counter, path](const platform::Error &error) {
                        {
                            std::lock_guard lock(outcome->mutex);
                            if (error && !outcome->error)
                                outcome->error = error;
                            outcome->paths.append(path);
                        }
                        counter->pop();
                    },
                    true);
    }
    // The wait is a job counter, not a loop on the main thread: the per-route callbacks arrive on
    // the callback queue whenever they are done.
    counter->commitWithTimeout(RoutesTimeout, queue, [outcome, callback](bool timedOut) {
        QStringList paths;
        platform::Error error;
        {
            std::lock_guard lock(outcome->mutex);
            paths = outcome->paths;
            error = outcome->error;
        }
        if (timedOut && !error)
            error = makeTimeoutError(QStringLiteral("cannotExportRoute"));
        if (callback)
            callback(paths, error);
    });
}

void TNDocumentImportCoordinator::exportRoute(const std::shared_ptr<TNRoute> &route, const QString &path,
                                              const std::shared_ptr<TBDispatchQueue> &callbackQueue, ErrorBlock callback)
{
    exportRoute(route, path, callbackQueue, std::move(callback), false);
}

void TNDocumentImportCoordinator::exportRoute(const std::shared_ptr<TNRoute> &route, const QString &path,
                                              const std::shared_ptr<TBDispatchQueue> &callbackQueue, ErrorBlock callback,
                                              bool newOnly)
{
    HVEnsureNotNil(route);
    HVEnsure(!path.isEmpty());
    HVEnsureNotNil(callback);
    HVEnsure(QFileInfo(path).suffix().toLower() == QLatin1String("gpx"));
    if (!route || !callbackQueue)
        return;
    auto self = sharedSelf();
    TNModelToGPXConverter::sharedConverter()->xmlDocumentForRoute(
        route.get(), callbackQueue,
        [self, path, callbackQueue, callback, newOnly](const std::optional<platform::XMLDocument> &document,
                                                       const platform::Error &error) {
            if (!document || document->isNull() || error) {
                // No document is a failure even when the writer names none.
                const platform::Error reported =
                    error ? error : fileError(FileWriteUnknownError, QStringLiteral("No document for the route"), path);
                callbackQueue->performDispatchBlock([callback, reported] {
                    if (callback)
                        callback(reported);
                });
                return;
            }
            const QByteArray data = document->XMLData();
            auto writeError = std::make_shared<platform::Error>();
            self->_dispatchQueue->asynchronouslyDispatchBlock(
                [data, path, newOnly, writeError] { *writeError = writeData(data, path, newOnly); }, callbackQueue,
                [callback, writeError] {
                    if (callback)
                        callback(*writeError);
                });
        });
}

void TNDocumentImportCoordinator::writeXMLDocument(const platform::XMLDocument &xmlDoc, const QString &targetPath,
                                                   const std::shared_ptr<TBDispatchQueue> &completionQueue, ErrorBlock block)
{
    HVEnsure(!targetPath.isEmpty());
    HVEnsure(!xmlDoc.isNull());
    HVEnsureNotNil(block);
    auto error = std::make_shared<platform::Error>();
    _dispatchQueue->asynchronouslyDispatchBlock(
        [xmlDoc, targetPath, error] {
            const QByteArray data = xmlDoc.XMLData();
            platform::Error folderError;
            if (!HVFileManager::sharedInstance().ensureParentDirectoryForFileAtPath(targetPath, &folderError))
                *error = folderError;
            if (platform::Error writeError = writeData(data, targetPath, false))
                *error = writeError;
        },
        completionQueue,
        [block, error] {
            if (block)
                block(*error);
        });
}

void TNDocumentImportCoordinator::readXMLDocumentFromFile(const QString &sourcePath,
                                                          const std::shared_ptr<TBDispatchQueue> &completionQueue,
                                                          DocumentBlock block)
{
    HVEnsure(!sourcePath.isEmpty());
    HVEnsure(HVFileManager::sharedInstance().fileExistsAtPath(sourcePath));
    struct Outcome
    {
        std::optional<platform::XMLDocument> document;
        platform::Error error;
    };
    auto outcome = std::make_shared<Outcome>();
    _dispatchQueue->asynchronouslyDispatchBlock(
        [sourcePath, outcome] {
            const QByteArray data = platform::FileData::read(sourcePath, &outcome->error);
            if (data.isNull())
                return;
            platform::XMLDocument document = platform::XMLDocument::fromData(data, &outcome->error);
            if (!document.isNull() && !outcome->error)
                outcome->document = document;
        },
        completionQueue,
        [block, outcome] {
            if (block)
                block(outcome->document, outcome->error);
        });
}
