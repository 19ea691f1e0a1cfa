#include "HVDownloadManagerStats.h"

#include "DownloadManagerTestSupport.h"

#include <gtest/gtest.h>

using downloadtest::ClockScope;
using downloadtest::scheduledRequest;
using RequestPtr = std::shared_ptr<HVDownloadManager3Request>;

namespace {

// A network result of the given size that took the given seconds from its creation.
RequestPtr countResult(HVDownloadManagerStats &stats, ClockScope &clock, const QString &url, qint64 bytes,
                       double seconds, std::uint64_t source = HVDownloadResultSourceNetwork)
{
    RequestPtr request = scheduledRequest(url);
    clock.advance(seconds);
    request->setResultData(QByteArray(bytes, 'x'));
    request->setResultSource(source);
    request->setState(bytes > 0 ? HVQueueItemStateFinished : HVQueueItemStateFailed);
    stats.apppendStatsForRequest(request);
    return request;
}

std::int64_t rewritten(HVDownloadManagerStats &stats, const QString &url, std::int64_t configured = 0)
{
    RequestPtr request = scheduledRequest(url);
    request->configuration().setPriority(configured);
    std::int64_t priority = configured;
    stats.getSlowHostRewritePriorityForRequest(request, [&](std::int64_t lowered) { priority = lowered; });
    return priority;
}

} // namespace

TEST(HVDownloadManagerStats, SlowHostsGetLowerPriorities)
{
    struct Case
    {
        const char *name;
        qint64 slowBytesPerSecond;
        std::int64_t configured;
        std::int64_t expected;
    };
    const Case cases[] = {
        {"2 % of the fastest", 1000, 0, -8},
        {"24 %", 12000, 0, -4},
        {"exactly 30 %", 15000, 0, 0},
        {"20 %, already configured lower", 10000, -5, -5},
        {"2 %, configured at -8", 1000, -8, -8},
    };
    for (const Case &c : cases) {
        ClockScope clock;
        HVDownloadManagerStats stats;
        countResult(stats, clock, "https://fast.example.org/a", 50000, 1);
        countResult(stats, clock, "https://slow.example.org/a", c.slowBytesPerSecond, 1);
        EXPECT_EQ(rewritten(stats, "https://slow.example.org/b", c.configured), c.expected) << c.name;
        EXPECT_EQ(rewritten(stats, "https://fast.example.org/b", c.configured), c.configured) << c.name;
    }
}

TEST(HVDownloadManagerStats, OnlyNetworkResultsCountAndEntriesExpire)
{
    ClockScope clock;
    HVDownloadManagerStats stats;
    countResult(stats, clock, "https://only.example.org/a", 10, 100);
    EXPECT_EQ(rewritten(stats, "https://only.example.org/b"), 0) << "a single host is the fastest";

    countResult(stats, clock, "https://fast.example.org/a", 50000, 1);
    countResult(stats, clock, "https://cached.example.org/a", 1, 100, HVDownloadResultSourceDiskCache);
    countResult(stats, clock, "https://cached.example.org/a", 1, 100, HVDownloadResultSourceParentRequest);
    EXPECT_FALSE(stats.hostsTable().contains("cached.example.org"));

    // A failure counts its time but no bytes.
    countResult(stats, clock, "https://fast.example.org/a", 0, 9);
    const auto fast = stats.hostsTable().value("fast.example.org");
    ASSERT_TRUE(fast);
    EXPECT_EQ(fast->count(), 2u);
    EXPECT_EQ(fast->bytes(), 50000u);
    EXPECT_DOUBLE_EQ(fast->bytesPerSecond(), 5000);
    EXPECT_TRUE(stats.description().contains("\n fast.example.org : req: 2, 5000.000 bytes/sec"));

    // 301 s without a count: the slow host's entry goes at its next request.
    clock.advance(301);
    countResult(stats, clock, "https://fast.example.org/a", 50000, 0.5);
    EXPECT_EQ(rewritten(stats, "https://only.example.org/b"), 0);
    EXPECT_FALSE(stats.hostsTable().contains("only.example.org"));
}
