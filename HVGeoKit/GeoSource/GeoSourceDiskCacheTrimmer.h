#pragma once

#include <QString>

#include <cstdint>
#include <mutex>

// Keeps the tile disk cache within its limit: when the files below the root take more than the
// limit, the oldest (by modification time) are removed until they take 90 % of it, so that a
// long session of browsing cannot fill the disk. The source manager trims at start and reports
// what it writes; every 64 MiB written brings another trim.
class GeoSourceDiskCacheTrimmer
{
public:
    static constexpr std::uint64_t TrimInterval = 64ull * 1024 * 1024;
    static constexpr std::uint64_t DefaultLimit = 1024ull * 1024 * 1024;

    // The setting "GeoSourceManager diskCacheLimit" in bytes; the default when it is missing
    // or not a positive number.
    static std::uint64_t diskCacheLimit();

    GeoSourceDiskCacheTrimmer(const QString &rootPath, std::uint64_t limit);

    const QString &rootPath() const { return _rootPath; }
    std::uint64_t limit() const { return _limit; }

    // Trims now; answers the bytes removed. Runs on the root's file manager queue, so it never
    // overlaps the cache's other file work.
    std::uint64_t trim();
    // Counts written bytes; once 64 MiB have gathered since the last trim, trims.
    void noteBytesWritten(std::uint64_t bytes);

private:
    QString _rootPath;
    std::uint64_t _limit;
    std::mutex _mutex;
    std::uint64_t _bytesSinceTrim = 0;
};
