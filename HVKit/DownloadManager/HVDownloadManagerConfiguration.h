#pragma once

#include <cstdint>

// The settings of one download: how long it may take, how long its file on disk counts as
// fresh, its priority, how often and how soon a failed transfer is tried again, how long
// negative answers are remembered, and whether it may only be served offline or kept in memory.
//
// A plain value: callers take one of the two ready-made configurations, change single fields and
// hand it over; every scheduled request keeps its own copy, which the slow-host rule may lower.
class HVDownloadManagerConfiguration
{
public:
    // 60 s time-out, files fresh for 14 days, priority 0, three retries 3 s apart, unavailable
    // answers remembered (7 days on disk), server errors 60 s, host statistics 300 s, memory
    // caching on.
    static HVDownloadManagerConfiguration createDefaultConfiguration();
    // The default with cacheDuration 0: files on disk are always stale and results never enter
    // the memory cache.
    static HVDownloadManagerConfiguration createNonpersistentConfiguration();

    // Seconds from the request's creation; 0 or less never times out.
    double timeout() const { return _timeout; }
    void setTimeout(double timeout) { _timeout = timeout; }
    // Seconds a file at the download path counts as fresh; -1 or less: always fresh. Results enter
    // the memory cache only when this exceeds one day.
    double cacheDuration() const { return _cacheDuration; }
    void setCacheDuration(double cacheDuration) { _cacheDuration = cacheDuration; }
    std::int64_t priority() const { return _priority; }
    void setPriority(std::int64_t priority) { _priority = priority; }
    double retryDelay() const { return _retryDelay; }
    void setRetryDelay(double retryDelay) { _retryDelay = retryDelay; }
    // Refetches after the first attempt.
    std::uint64_t maximumRetries() const { return _maximumRetries; }
    void setMaximumRetries(std::uint64_t maximumRetries) { _maximumRetries = maximumRetries; }
    double notAvailableCacheDuration() const { return _notAvailableCacheDuration; }
    void setNotAvailableCacheDuration(double seconds) { _notAvailableCacheDuration = seconds; }
    // Whether a resource-unavailable answer (-1008) is remembered, and equal requests are
    // answered from that memory without asking the server. Off for an answer that may be a
    // different one at the next ask, such as a query whose server refused it for the moment.
    bool remembersUnavailableResource() const { return _remembersUnavailableResource; }
    void setRemembersUnavailableResource(bool remembers) { _remembersUnavailableResource = remembers; }
    double serverErrorCacheDuration() const { return _serverErrorCacheDuration; }
    void setServerErrorCacheDuration(double seconds) { _serverErrorCacheDuration = seconds; }
    double hostStatsCacheDuration() const { return _hostStatsCacheDuration; }
    void setHostStatsCacheDuration(double seconds) { _hostStatsCacheDuration = seconds; }
    // A stale file is still served, and nothing is transferred (not-connected error instead).
    bool offlineOnly() const { return _offlineOnly; }
    void setOfflineOnly(bool offlineOnly) { _offlineOnly = offlineOnly; }
    bool allowMemoryCaching() const { return _allowMemoryCaching; }
    void setAllowMemoryCaching(bool allow) { _allowMemoryCaching = allow; }
    // The most bytes this download's answer may have; 0 leaves the manager's own bound. A bound
    // above the manager's does not lift it.
    std::uint64_t maximumResponseBytes() const { return _maximumResponseBytes; }
    void setMaximumResponseBytes(std::uint64_t bytes) { _maximumResponseBytes = bytes; }

    friend bool operator==(const HVDownloadManagerConfiguration &, const HVDownloadManagerConfiguration &) = default;

private:
    double _timeout = 60;
    double _cacheDuration = 1209600;
    std::int64_t _priority = 0;
    double _retryDelay = 3;
    std::uint64_t _maximumRetries = 3;
    double _notAvailableCacheDuration = 604800;
    bool _remembersUnavailableResource = true;
    double _serverErrorCacheDuration = 60;
    double _hostStatsCacheDuration = 300;
    bool _offlineOnly = false;
    bool _allowMemoryCaching = true;
    std::uint64_t _maximumResponseBytes = 0;
};
