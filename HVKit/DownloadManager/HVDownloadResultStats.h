#pragma once

#include <cstdint>

// Where a download's result came from.
enum HVDownloadResultSource : std::uint64_t {
    HVDownloadResultSourceNone = 0,
    // A transfer, or an error derived without one (not connected, timed out, slow host).
    HVDownloadResultSourceNetwork = 1,
    HVDownloadResultSourceMemoryCache = 2,
    // The file at the download path, or a resource-unavailable marker file.
    HVDownloadResultSourceDiskCache = 3,
    // The result of the request this one was folded into.
    HVDownloadResultSourceParentRequest = 4,
};

// What a completion block may answer through its rewrite out-value.
enum HVDownloadRewriteState : std::uint64_t {
    HVDownloadRewriteStateNone = 0,
    HVDownloadRewriteStateResourceUnavailable = 1,
    HVDownloadRewriteStateRefetch = 2,
    // The answer is not what was asked for (an error page, a broken image, text of another
    // shape): it is dropped from memory and disk and nothing is remembered of it, so that the
    // next equal request asks the server again. The completion is not called again.
    HVDownloadRewriteStateDiscard = 3,
};

// Facts about one result, handed to every completion block.
struct HVDownloadResultStats
{
    std::uint64_t source = HVDownloadResultSourceNone;
    // Refetches made so far.
    std::uint64_t retries = 0;
    // From the creation of the scheduled request to the call of its completion block.
    double seconds = 0;
    // At that moment, after any slow-host lowering.
    std::int64_t priority = 0;
};
