#pragma once

#include "HVObject.h"

#include <QString>

#include <cstdint>

// The transfer statistics of one host: how many network results, how many bytes, and how long
// the counted requests lived from creation to their result.
class HVDownloadManagerHostEntry : public HVObject
{
public:
    const QString &host() const { return _host; }
    void setHost(const QString &host) { _host = host; }
    std::uint64_t count() const { return _count; }
    void setCount(std::uint64_t count) { _count = count; }
    std::uint64_t bytes() const { return _bytes; }
    void setBytes(std::uint64_t bytes) { _bytes = bytes; }
    // Seconds.
    double processing() const { return _processing; }
    void setProcessing(double processing) { _processing = processing; }
    // Seconds since the reference date of the last counted request.
    double lastStats() const { return _lastStats; }
    void setLastStats(double lastStats) { _lastStats = lastStats; }

    // bytes / processing, or bytes when no time was counted.
    double bytesPerSecond() const;

private:
    QString _host;
    std::uint64_t _count = 0;
    std::uint64_t _bytes = 0;
    double _processing = 0;
    double _lastStats = 0;
};
