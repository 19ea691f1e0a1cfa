/*
 * Stores routing tiles as one file each and reads them back, without blocking the caller. A
 * request goes to a list on the front queue, and processQueue() takes one off per pass and hands
 * it to the background queue, which passes the file access on to the file manager. When the
 * background block has handed its request over, it schedules the next pass, so the lists drain
 * step by step. The lists have no lock: they may be touched only in blocks on the front queue.
 * Completions run where the file access runs, not on the caller's thread.
 */
#include "OSMTileSerializer.h"

#include "Bundle+HVKitAdditions.h"
#include "HVDebug.h"
#include "HVTraceLog.h"
#include "String+Crypto.h"

#include "Platform/Foundation/FileData.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {

// The error of a read that found no file, as the platform reports one.
platform::Error missingTileError(const QString &path)
{
    // The message names only the last path component, such as "4297,2777,13.osmtile", while the
    // full path goes under FilePathKey.
    return platform::Error(platform::Error::CocoaDomain, 260,
                           {{platform::Error::LocalizedDescriptionKey,
                             QStringLiteral("The file \u201c%1\u201d couldn\u2019t be opened because there is no such file.")
                                 .arg(QFileInfo(path).fileName())},
                            {platform::Error::FilePathKey, path}});
}

// The bytes of the whole file, mapped rather than copied where the system allows.
OSMTilePtr readTileFile(QFile &file, OSMTileIndexCoordinate indexCoordinate)
{
    const qint64 size = file.size();
    // An empty file counts as no tile, so the caller removes it like a damaged one.
    if (size <= 0)
        return nullptr;
    if (uchar *mapped = file.map(0, size)) {
        // The byte array borrows the mapped memory without owning it, so the mapping has to last
        // until the tile has been built and may be released only after that.
        const OSMTilePtr tile = OSMTile::initWithData(
            QByteArray::fromRawData(reinterpret_cast<const char *>(mapped), qsizetype(size)), indexCoordinate);
        file.unmap(mapped);
        return tile;
    }
    return OSMTile::initWithData(file.readAll(), indexCoordinate);
}

} // namespace

const std::shared_ptr<OSMTileSerializer> &OSMTileSerializer::sharedInstance()
{
    // The instance has to be held by a shared pointer, because each request calls
    // shared_from_this(). Initialisation of a function-local static is thread-safe, so the first
    // callers may come from different threads.
    static const auto instance = std::make_shared<OSMTileSerializer>(applicationCachesDirectoryURL().toLocalFile());
    return instance;
}

OSMTileSerializer::OSMTileSerializer(const QString &rootPath)
    : _rootPath(rootPath)
    , _dispatchQueue(TBDispatchQueue::serialDispatchQueueWithLabel(QStringLiteral("OSMTileSerializer.front")))
    , _backgroundQueue(TBDispatchQueue::serialDispatchQueueWithLabel(QStringLiteral("OSMTileSerializer.background")))
    , _fileManager(HVDispatchFileManager::fileManagerForDirectory(rootPath))
{
}

QUrl OSMTileSerializer::applicationCachesDirectoryURL()
{
    static const QString path = [] {
        const QString root = QDir(HVKitAdditions::applicationCacheFolder()).filePath(FolderName);
        HVTrace(root);
        return root;
    }();
    return QUrl::fromLocalFile(path);
}

QUrl OSMTileSerializer::fileURLForIndexCoodinate(OSMTileIndexCoordinate indexCoordinate)
{
    return QUrl::fromLocalFile(filePathForIndexCoordinate(applicationCachesDirectoryURL().toLocalFile(), indexCoordinate));
}

QString OSMTileSerializer::filePathForIndexCoordinate(const QString &rootPath, OSMTileIndexCoordinate indexCoordinate)
{
    // Reads and writes both get their path here. A change to the base name, the hash or the
    // extension would leave the files already on disk unfound.
    const QString baseName = QStringLiteral("%1,%2,%3")
                                 .arg(qlonglong(indexCoordinate.x))
                                 .arg(qlonglong(indexCoordinate.y))
                                 .arg(qulonglong(indexCoordinate.z));
    const QString bucket = Crypto::stringForHash(baseName).left(2);
    return QDir(QDir(rootPath).filePath(bucket)).filePath(baseName + QLatin1Char('.') + PathExtension);
}

// ---- Requests ----

void OSMTileSerializer::loadTileAtIndexCoordinate(OSMTileIndexCoordinate indexCoordinate, ReadCompletion completionHandler)
{
    // The path is worked out on the caller's thread; that needs no queue, since _rootPath is not
    // changed after construction.
    ReadRequest request{filePathForIndexCoordinate(_rootPath, indexCoordinate), indexCoordinate,
                        std::move(completionHandler)};
    // The captured pointer keeps the serializer alive until the block has run, even if the caller
    // lets go of it at once.
    _dispatchQueue->asynchronouslyDispatchBlock([self = shared_from_this(), request = std::move(request)] {
        self->_readQueue.append(request);
        self->scheduleProcessQueue();
    });
}

void OSMTileSerializer::writeTile(const OSMTilePtr &tile)
{
    if (!HVEnsureNotNil(tile))
        return;
    // The block shares the tile, whose bytes are asked for only in p_writeTile(), on the
    // background queue.
    _dispatchQueue->asynchronouslyDispatchBlock([self = shared_from_this(), tile] {
        self->_writeQueue.append(tile);
        self->scheduleProcessQueue();
    });
}

void OSMTileSerializer::performAfterProcessDone(TBDispatchBlock block)
{
    if (!HVEnsureNotNil(block))
        return;
    _dispatchQueue->asynchronouslyDispatchBlock([self = shared_from_this(), block = std::move(block)] {
        if (!self->_doneBlockQueue)
            self->_doneBlockQueue.emplace();
        self->_doneBlockQueue->append(block);
    });
}

void OSMTileSerializer::scheduleProcessQueue()
{
    // The pass is queued rather than run directly, so that requests already waiting on the front
    // queue are listed first. If loads A and B are both queued before the front queue gets to run,
    // it appends A, appends B and then makes its first pass, which takes B, the newer one.
    _dispatchQueue->asynchronouslyDispatchBlock([self = shared_from_this()] { self->processQueue(); });
}

void OSMTileSerializer::processQueue()
{
    if (!_dispatchQueue->isCurrentDispatchQueue())
        hvdebug::fail(HV_CHECK_SITE(false), "#ensure failed for _dispatchQueue.isCurrentDispatchQueue");
    // One request leaves per pass, and writes wait while a read is listed. With reads A and B and
    // write W listed in that order, three passes take B, A and W, provided nothing else arrives.
    if (!_readQueue.isEmpty()) {
        ReadRequest request = _readQueue.takeLast();
        _backgroundQueue->asynchronouslyDispatchBlock([self = shared_from_this(), request = std::move(request)] {
            self->p_readTileSpec(request);
            // The next pass is scheduled as soon as the read has been handed to the file manager;
            // it does not wait for the completion.
            self->scheduleProcessQueue();
        });
        return;
    }
    if (!_writeQueue.isEmpty()) {
        OSMTilePtr tile = _writeQueue.takeLast();
        _backgroundQueue->asynchronouslyDispatchBlock([self = shared_from_this(), tile = std::move(tile)] {
            self->p_writeTile(tile);
            self->scheduleProcessQueue();
        });
        return;
    }
    // Reached when both lists are empty, which means that the requests have been handed over, not
    // that their file access has ended.
    performBlocksAfterAfterProcessDone();
}

void OSMTileSerializer::performBlocksAfterAfterProcessDone()
{
    _dispatchQueue->dynamicallyDispatchBlock([self = shared_from_this()] {
        if (!self->_doneBlockQueue)
            return;
        // The list is taken out before the blocks run, so each block runs once. A block that calls
        // performAfterProcessDone() itself puts the new one in a fresh list for a later pass.
        const QList<TBDispatchBlock> blocks = *self->_doneBlockQueue;
        self->_doneBlockQueue.reset();
        for (const TBDispatchBlock &block : blocks)
            block();
    });
}

// ---- File work ----

void OSMTileSerializer::p_readTileSpec(const ReadRequest &request)
{
    // Both checks are evaluated before the test, so that a request lacking both path and
    // completion trips both.
    const bool havePath = HVEnsureNotNil(request.filePath);
    const bool haveCompletion = HVEnsureNotNil(request.completionHandler);
    if (!havePath || !haveCompletion)
        return;
    // The request is captured by value because the reference ends with the background block, while
    // this block may run later.
    _fileManager->asynchronouslyAccessPath(request.filePath, [fileManager = _fileManager, request] {
        platform::Error error;
        const std::unique_ptr<QFile> file = platform::FileData::open(request.filePath, &error);
        // A file that cannot be opened is left in place and the error of the open is passed on as
        // it is; only a file that opens but yields no tile is removed.
        if (!file) {
            request.completionHandler(nullptr, error);
            return;
        }
        OSMTilePtr tile = readTileFile(*file, request.indexCoordinate);
        // Closed before a possible removal, since some systems refuse to delete an open file.
        file->close();
        if (!tile) {
            // A damaged or foreign file would otherwise stand for its tile for good: it goes,
            // and the tile is fetched again as if it had never been written.
            HVTrace(QStringLiteral("removing unreadable tile file %1").arg(request.filePath));
            platform::Error removeError;
            // A failed removal is only traced; the caller gets the same "no such file" answer
            // either way.
            if (!fileManager->fileManager().removeItemAtPath(request.filePath, &removeError))
                HVTrace(removeError.description());
            request.completionHandler(nullptr, missingTileError(request.filePath));
            return;
        }
        request.completionHandler(tile, platform::Error());
    });
}

void OSMTileSerializer::p_writeTile(const OSMTilePtr &tile)
{
    const QByteArray data = tile->fileData();
    // Empty data is refused, so it cannot replace an earlier file with one that readTileFile()
    // would reject.
    if (!HVEnsure(!data.isEmpty()))
        return;
    const QString path = filePathForIndexCoordinate(_rootPath, tile->indexCoordinate());
    platform::Error error;
    // The bucket folder has to exist before the write, because QSaveFile does not create folders.
    if (!_fileManager->prepareIntermediateDirectoriesAtPath(path, &error)) {
        HVTrace(error.description());
        return;
    }
    _fileManager->asynchronouslyAccessPath(path, [path, data] {
        QSaveFile file(path);
        // The order of the tests matters: commit() is reached only when all bytes were accepted.
        // After a failure the QSaveFile drops its temporary file and the earlier tile stays; the
        // caller of writeTile() is not told.
        if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit())
            HVTrace(QStringLiteral("writing %1 failed: %2").arg(path, file.errorString()));
    });
}
