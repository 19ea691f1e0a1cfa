#pragma once

#include "HVDownloadManager3Request.h"
#include "HVDownloadManagerHostEntry.h"
#include "HVFloatRange.h"
#include "HVObject.h"

#include <QHash>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

// Per-host transfer speed of the download manager's network results, and the priority rule
// built on it: requests to a host much slower than the fastest one known go to a lower
// priority, so that slow servers do not hold back the rest.
//
// Runs on the scheduler's serial queue; no lock of its own.
class HVDownloadManagerStats : public HVObject
{
public:
    using RequestPtr = std::shared_ptr<HVDownloadManager3Request>;

    // Counts a result from the network (finished or failed) for its URL's host.
    void apppendStatsForRequest(const RequestPtr &request);
    // Drops the host's entry when it counted nothing for the request's hostStatsCacheDuration.
    void removeOutdatedStatsForRequest(const RequestPtr &request);
    // Lowest rate as location, highest - lowest as length; cached until the next change.
    std::shared_ptr<HVFloatRange> rangeBytesPerSecond();
    // -8 below 10 % of the fastest host's rate, -4 below 30 %, else the configured priority.
    std::int64_t rewritePriorityForRequest(const RequestPtr &request);
    // When the rewritten priority is lower than the configured one: calls the block with it and
    // answers yes.
    bool getSlowHostRewritePriorityForRequest(const RequestPtr &request,
                                              const std::function<void(std::int64_t priority)> &block);
    void drain();

    QString description() const override;

    const QHash<QString, std::shared_ptr<HVDownloadManagerHostEntry>> &hostsTable() const { return _hostsTable; }

private:
    static QString hostForRequest(const RequestPtr &request);

    QHash<QString, std::shared_ptr<HVDownloadManagerHostEntry>> _hostsTable;
    std::shared_ptr<HVFloatRange> _rangeBytesPerSecond;
};
