#pragma once

#include "NSURLSessionConfiguration_env.h"

#include <memory>

// The fallback's session settings: plain values, kept for the fallback session and read by the
// HTTP download queue when it builds its requests.
class NSURLSessionConfiguration_impl : public NSURLSessionConfiguration_env
{
public:
    // Cache policy 0, time-out 60 s, cellular access on, no pipelining, cookies set, every
    // cookie accepted.
    static std::shared_ptr<NSURLSessionConfiguration_impl> defaultSessionConfiguration();

    NSURLSessionConfiguration_envPtr copy() const override;

    quint64 requestCachePolicy() const override { return _requestCachePolicy; }
    void setRequestCachePolicy(quint64 policy) override { _requestCachePolicy = policy; }
    double timeoutIntervalForRequest() const override { return _timeoutIntervalForRequest; }
    void setTimeoutIntervalForRequest(double seconds) override { _timeoutIntervalForRequest = seconds; }
    bool allowsCellularAccess() const override { return _allowsCellularAccess; }
    void setAllowsCellularAccess(bool allows) override { _allowsCellularAccess = allows; }
    bool HTTPShouldUsePipelining() const override { return _HTTPShouldUsePipelining; }
    void setHTTPShouldUsePipelining(bool uses) override { _HTTPShouldUsePipelining = uses; }
    bool HTTPShouldSetCookies() const override { return _HTTPShouldSetCookies; }
    void setHTTPShouldSetCookies(bool sets) override { _HTTPShouldSetCookies = sets; }
    quint64 HTTPCookieAcceptPolicy() const override { return _HTTPCookieAcceptPolicy; }
    void setHTTPCookieAcceptPolicy(quint64 policy) override { _HTTPCookieAcceptPolicy = policy; }

private:
    quint64 _requestCachePolicy = 0;
    double _timeoutIntervalForRequest = 60;
    bool _allowsCellularAccess = true;
    bool _HTTPShouldUsePipelining = false;
    bool _HTTPShouldSetCookies = true;
    quint64 _HTTPCookieAcceptPolicy = 0;
};
