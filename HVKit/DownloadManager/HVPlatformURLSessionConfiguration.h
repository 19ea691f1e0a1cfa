#pragma once

#include "NSURLSessionConfiguration_env.h"

#include "Platform/Net/URLSessionConfiguration.h"

#include <memory>

// The platform session's settings behind the kit's configuration interface. The platform
// settings proper (time-out, pipelining, cookies, and the extra certificate authorities and the
// download folder, which the interface does not know) live in platformConfiguration(); the
// cache policy and cellular access are kept for whoever reads them back: the platform session
// never caches, and a desktop has no cellular link.
class HVPlatformURLSessionConfiguration : public NSURLSessionConfiguration_env
{
public:
    // The platform's defaults: cache policy 0, time-out 60 s, cellular access on, no
    // pipelining, cookies set, every cookie accepted.
    static std::shared_ptr<HVPlatformURLSessionConfiguration> defaultSessionConfiguration();

    NSURLSessionConfiguration_envPtr copy() const override;

    quint64 requestCachePolicy() const override { return _requestCachePolicy; }
    void setRequestCachePolicy(quint64 policy) override { _requestCachePolicy = policy; }
    double timeoutIntervalForRequest() const override { return _platform.timeoutIntervalForRequest; }
    void setTimeoutIntervalForRequest(double seconds) override { _platform.timeoutIntervalForRequest = seconds; }
    bool allowsCellularAccess() const override { return _allowsCellularAccess; }
    void setAllowsCellularAccess(bool allows) override { _allowsCellularAccess = allows; }
    bool HTTPShouldUsePipelining() const override { return _platform.HTTPShouldUsePipelining; }
    void setHTTPShouldUsePipelining(bool uses) override { _platform.HTTPShouldUsePipelining = uses; }
    bool HTTPShouldSetCookies() const override { return _platform.HTTPShouldSetCookies; }
    void setHTTPShouldSetCookies(bool sets) override { _platform.HTTPShouldSetCookies = sets; }
    quint64 HTTPCookieAcceptPolicy() const override { return _HTTPCookieAcceptPolicy; }
    void setHTTPCookieAcceptPolicy(quint64 policy) override { _HTTPCookieAcceptPolicy = policy; }

    platform::URLSessionConfiguration &platformConfiguration() { return _platform; }
    // What the platform session is made with: cookies are kept only while they are both set
    // and accepted (policy 1 accepts none).
    platform::URLSessionConfiguration effectivePlatformConfiguration() const;

private:
    platform::URLSessionConfiguration _platform;
    quint64 _requestCachePolicy = 0;
    bool _allowsCellularAccess = true;
    quint64 _HTTPCookieAcceptPolicy = 0;
};
