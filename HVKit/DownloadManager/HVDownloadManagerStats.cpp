#include "HVDownloadManagerStats.h"

#include "HVDebug.h"

#include <limits>

QString HVDownloadManagerStats::hostForRequest(const RequestPtr &request)
{
    return request ? request->url().host() : QString();
}

void HVDownloadManagerStats::apppendStatsForRequest(const RequestPtr &request)
{
    if (!HVEnsureNotNil(request) || request->resultSource() != HVDownloadResultSourceNetwork)
        return;
    // A result without host has no server to measure.
    const QString host = hostForRequest(request);
    if (host.isEmpty())
        return;
    removeOutdatedStatsForRequest(request);
    const double now = HVDownloadManager3Request::now();
    std::shared_ptr<HVDownloadManagerHostEntry> entry = _hostsTable.value(host);
    if (!entry)
        entry = std::make_shared<HVDownloadManagerHostEntry>();
    entry->setHost(host);
    entry->setCount(entry->count() + 1);
    entry->setBytes(entry->bytes() + std::uint64_t(request->resultData().size()));
    // From creation: the time spent waiting in queues counts.
    entry->setProcessing(entry->processing() + (now - request->creationTime()));
    entry->setLastStats(now);
    _hostsTable.insert(host, entry);
    _rangeBytesPerSecond.reset();
}

void HVDownloadManagerStats::removeOutdatedStatsForRequest(const RequestPtr &request)
{
    if (!HVEnsureNotNil(request))
        return;
    const QString host = hostForRequest(request);
    if (host.isEmpty())
        return;
    const auto entry = _hostsTable.value(host);
    const double lastStats = entry ? entry->lastStats() : 0;
    if (lastStats < HVDownloadManager3Request::now() - request->configuration().hostStatsCacheDuration()) {
        if (_hostsTable.remove(host))
            _rangeBytesPerSecond.reset();
    }
}

std::shared_ptr<HVFloatRange> HVDownloadManagerStats::rangeBytesPerSecond()
{
    if (_rangeBytesPerSecond)
        return _rangeBytesPerSecond;
    if (_hostsTable.isEmpty())
        return HVFloatRange::floatRangeEmpty();
    double lowest = std::numeric_limits<double>::max();
    double highest = -std::numeric_limits<double>::max();
    for (const auto &entry : std::as_const(_hostsTable)) {
        const double rate = entry->bytesPerSecond();
        lowest = std::min(lowest, rate);
        highest = std::max(highest, rate);
    }
    _rangeBytesPerSecond = std::make_shared<HVFloatRange>(lowest, highest - lowest);
    return _rangeBytesPerSecond;
}

std::int64_t HVDownloadManagerStats::rewritePriorityForRequest(const RequestPtr &request)
{
    if (!HVEnsureNotNil(request))
        return 0;
    std::int64_t result = request->configuration().priority();
    removeOutdatedStatsForRequest(request);
    const auto entry = _hostsTable.value(hostForRequest(request));
    if (!entry)
        return result;
    const double rate = entry->bytesPerSecond();
    const double fastest = rangeBytesPerSecond()->maxValue();
    if (rate < 0.1 * fastest)
        result = -8;
    else if (rate < 0.3 * fastest)
        result = -4;
    return result;
}

bool HVDownloadManagerStats::getSlowHostRewritePriorityForRequest(
    const RequestPtr &request, const std::function<void(std::int64_t priority)> &block)
{
    if (!HVEnsureNotNil(request))
        return false;
    const std::int64_t priority = rewritePriorityForRequest(request);
    if (priority >= request->configuration().priority())
        return false;
    if (block)
        block(priority);
    return true;
}

void HVDownloadManagerStats::drain()
{
    _hostsTable.clear();
    _rangeBytesPerSecond.reset();
}

QString HVDownloadManagerStats::description() const
{
    QString text = HVObject::description();
    for (const auto &entry : std::as_const(_hostsTable))
        text += QStringLiteral("\n %1 : req: %2, %3 bytes/sec")
                    .arg(entry->host())
                    .arg(entry->count())
                    .arg(entry->bytesPerSecond(), 0, 'f', 3);
    return text;
}
