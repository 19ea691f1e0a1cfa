#pragma once

#include "OSMTile.h"

#include "HVDispatchFileManager.h"
#include "TBSerialDispatchQueue.h"

#include "Platform/Foundation/Error.h"

#include <QList>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

// The one reader and writer of routing-tile files below "OSMRoutingTile" in the application's
// cache folder. Pending reads are served before pending writes and, within each, the newest
// request first, so that the tiles the latest request needs arrive first.
//
// The request lists belong to the front queue "OSMTileSerializer.front"; the background queue
// "OSMTileSerializer.background" hands one request at a time to the file manager of the cache
// root, whose queue runs every read and write of the files in the order handed over.
//
// A file is replaced whole (written beside it and renamed over it), so a write cut short leaves
// the previous file or none, never half a tile. A file that is no tile of its name (damaged,
// another version) is removed and reads as missing, so that the tile is downloaded again.
class OSMTileSerializer : public std::enable_shared_from_this<OSMTileSerializer>
{
public:
    // The tile, or the error: Cocoa error 260 when the tile has no (usable) file.
    using ReadCompletion = std::function<void(const OSMTilePtr &tile, const platform::Error &error)>;

    static inline const QString FolderName = QStringLiteral("OSMRoutingTile");
    static inline const QString PathExtension = QStringLiteral("osmtile");

    // The serializer of the application's cache folder, made on first use.
    static const std::shared_ptr<OSMTileSerializer> &sharedInstance();
    // A serializer of tiles below the root folder.
    explicit OSMTileSerializer(const QString &rootPath);

    // The cache root: the application's cache folder and "OSMRoutingTile", computed (and traced)
    // once per process.
    static QUrl applicationCachesDirectoryURL();
    // The file of a tile below the cache root.
    static QUrl fileURLForIndexCoodinate(OSMTileIndexCoordinate indexCoordinate);
    // "<x>,<y>,<z>.osmtile" in the bucket folder named by the first two characters of the base
    // name's djb2 text ("42" for 4297,2777,13; "vl" for 0,0,13), below the root.
    static QString filePathForIndexCoordinate(const QString &rootPath, OSMTileIndexCoordinate indexCoordinate);

    const QString &rootPath() const { return _rootPath; }
    const std::shared_ptr<TBSerialDispatchQueue> &dispatchQueue() const { return _dispatchQueue; }
    const std::shared_ptr<TBSerialDispatchQueue> &backgroundQueue() const { return _backgroundQueue; }
    const HVDispatchFileManagerPtr &fileManager() const { return _fileManager; }

    // Queues a read; the completion runs on the file manager's queue.
    void loadTileAtIndexCoordinate(OSMTileIndexCoordinate indexCoordinate, ReadCompletion completionHandler);
    // Queues a write of the tile.
    void writeTile(const OSMTilePtr &tile);
    // Queues a block that runs once no read or write is pending (at the next pass that finds
    // both lists empty; a pass is started only by a request).
    void performAfterProcessDone(TBDispatchBlock block);

private:
    struct ReadRequest
    {
        QString filePath;
        OSMTileIndexCoordinate indexCoordinate;
        ReadCompletion completionHandler;
    };

    void scheduleProcessQueue();
    void processQueue();
    void p_readTileSpec(const ReadRequest &request);
    void p_writeTile(const OSMTilePtr &tile);
    void performBlocksAfterAfterProcessDone();

    QString _rootPath;
    std::shared_ptr<TBSerialDispatchQueue> _dispatchQueue;
    std::shared_ptr<TBSerialDispatchQueue> _backgroundQueue;
    HVDispatchFileManagerPtr _fileManager;
    // On the front queue only.
    QList<OSMTilePtr> _writeQueue;
    QList<ReadRequest> _readQueue;
    std::optional<QList<TBDispatchBlock>> _doneBlockQueue;
};
