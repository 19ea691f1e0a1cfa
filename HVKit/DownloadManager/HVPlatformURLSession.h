#pragma once

#include "NSURLSession_env.h"

#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Net/URLSession.h"

#include <memory>

// The platform's URL session behind the kit's session interface: download tasks stream their
// bodies into temporary files on the network thread and call their handlers on the callback
// queue.
class HVPlatformURLSession : public NSURLSession_env
{
public:
    // A session keeping a copy of the configuration; handlers run on the callback queue (a
    // serial queue of the session's own when null). A configuration of another kind gives its
    // time-out, pipelining and cookie settings.
    static std::shared_ptr<HVPlatformURLSession> sessionWithConfiguration(const NSURLSessionConfiguration_envPtr &configuration,
                                                                          platform::DispatchQueuePtr callbackQueue = nullptr);

    NSURLSessionTask_envPtr downloadTaskWithRequest(const platform::URLRequest &request,
                                                    CompletionHandler completionHandler) override;
    NSURLSessionConfiguration_envPtr configuration() const override { return _configuration; }

    const std::shared_ptr<platform::URLSession> &platformSession() const { return _session; }

private:
    NSURLSessionConfiguration_envPtr _configuration;
    std::shared_ptr<platform::URLSession> _session;
};
