/*
 * Lists every file below the root with its size and age, and deletes from the oldest on when the
 * sum exceeds the limit. Writers report to noteBytesWritten(), which counts under a mutex and
 * calls trim() on the caller's thread; the caller waits while the scan and the deletions run as
 * one block on the file manager's queue.
 */
#include "GeoSourceDiskCacheTrimmer.h"

#include "GeoServiceSettings.h"
#include "HVDispatchFileManager.h"
#include "HVTraceLog.h"
#include "TBSerialDispatchQueue.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <vector>

namespace GeoSourceDiskCacheTrimmerSupport {

struct CachedFile
{
    qint64 modified; // milliseconds since the epoch
    std::uint64_t size;
    QString path;
};

} // namespace GeoSourceDiskCacheTrimmerSupport

std::uint64_t GeoSourceDiskCacheTrimmer::diskCacheLimit()
{
    bool ok = false;
    const qlonglong value = GeoServiceSettings::valueForKey(QStringLiteral("GeoSourceManager diskCacheLimit")).toLongLong(&ok);
    // The sign is tested before the cast, since -1 would become the largest unsigned value and no
    // cache would ever exceed it.
    return ok && value > 0 ? std::uint64_t(value) : DefaultLimit;
}

GeoSourceDiskCacheTrimmer::GeoSourceDiskCacheTrimmer(const QString &rootPath, std::uint64_t limit)
    : _rootPath(rootPath)
    , _limit(limit)
{
}

std::uint64_t GeoSourceDiskCacheTrimmer::trim()
{
    using GeoSourceDiskCacheTrimmerSupport::CachedFile;
    std::uint64_t removed = 0;
    const auto manager = HVDispatchFileManager::fileManagerForDirectory(_rootPath);
    manager->dispatchQueue()->synchronouslyDispatchBlock([&] {
        std::vector<CachedFile> files;
        std::uint64_t total = 0;
        QDirIterator iterator(_rootPath, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot,
                              QDirIterator::Subdirectories);
        while (iterator.hasNext()) {
            iterator.next();
            const QFileInfo info = iterator.fileInfo();
            const auto size = std::uint64_t(std::max<qint64>(info.size(), 0));
            files.push_back({info.lastModified().toMSecsSinceEpoch(), size, info.filePath()});
            total += size;
        }
        if (total <= _limit)
            return;
        // Dividing first keeps the product from overflowing; a limit of 1005 gives 100 * 9 = 900.
        // The gap below the limit leaves room for new writes before the next deletion is due.
        const std::uint64_t target = _limit / 10 * 9;
        std::sort(files.begin(), files.end(), [](const CachedFile &a, const CachedFile &b) {
            return a.modified != b.modified ? a.modified < b.modified : a.path < b.path;
        });
        for (const CachedFile &file : files) {
            if (total <= target)
                break;
            // A file that cannot be removed stays in the total, so the loop goes on to newer files
            // to reach the target.
            if (QFile::remove(file.path)) {
                total -= file.size;
                removed += file.size;
            }
        }
        HVTrace(QStringLiteral("disk cache trimmed by %1 bytes to %2 bytes").arg(removed).arg(total));
    });
    return removed;
}

void GeoSourceDiskCacheTrimmer::noteBytesWritten(std::uint64_t bytes)
{
    {
        std::lock_guard lock(_mutex);
        _bytesSinceTrim += bytes;
        if (_bytesSinceTrim < TrimInterval)
            return;
        // Resetting under the lock lets one of several concurrent writers start the trim, which
        // then runs without the lock so that the others can keep counting.
        _bytesSinceTrim = 0;
    }
    trim();
}
