#pragma once

#include <QtGlobal>

#include <memory>

// The settings of a URL session as the HTTP download queue reads and writes them, served by the
// platform session's configuration (HVPlatformURLSessionConfiguration) or by the fallback's
// (NSURLSessionConfiguration_impl). Each concrete class makes its defaults with a static
// defaultSessionConfiguration().
//
// Qt's network cache is never used (the download service caches for itself), so there is no
// cache to set here.
class NSURLSessionConfiguration_env
{
public:
    virtual ~NSURLSessionConfiguration_env() = default;

    // A new configuration with every setting taken over.
    virtual std::shared_ptr<NSURLSessionConfiguration_env> copy() const = 0;

    // The platform's cache policies: 0 the protocol's default, 1 reload ignoring cached data.
    virtual quint64 requestCachePolicy() const = 0;
    virtual void setRequestCachePolicy(quint64 policy) = 0;
    // Seconds without progress before a transfer times out.
    virtual double timeoutIntervalForRequest() const = 0;
    virtual void setTimeoutIntervalForRequest(double seconds) = 0;
    virtual bool allowsCellularAccess() const = 0;
    virtual void setAllowsCellularAccess(bool allows) = 0;
    virtual bool HTTPShouldUsePipelining() const = 0;
    virtual void setHTTPShouldUsePipelining(bool uses) = 0;
    virtual bool HTTPShouldSetCookies() const = 0;
    virtual void setHTTPShouldSetCookies(bool sets) = 0;
    // 0 always accept, 1 never, 2 only from the main document's domain.
    virtual quint64 HTTPCookieAcceptPolicy() const = 0;
    virtual void setHTTPCookieAcceptPolicy(quint64 policy) = 0;
};

using NSURLSessionConfiguration_envPtr = std::shared_ptr<NSURLSessionConfiguration_env>;
