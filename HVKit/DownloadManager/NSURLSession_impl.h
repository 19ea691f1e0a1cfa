#pragma once

#include "NSURLSession_env.h"

#include <memory>

// The kit's fallback URL session: its download tasks (NSURLSessionTask_impl) load each request
// whole into memory and hand the body over as a temporary file. It has no state beyond its
// configuration.
class NSURLSession_impl : public NSURLSession_env
{
public:
    // A session keeping a copy of the configuration.
    static std::shared_ptr<NSURLSession_impl> sessionWithConfiguration(const NSURLSessionConfiguration_envPtr &configuration);

    NSURLSessionTask_envPtr downloadTaskWithRequest(const platform::URLRequest &request,
                                                    CompletionHandler completionHandler) override;
    NSURLSessionConfiguration_envPtr configuration() const override { return _configuration; }

private:
    NSURLSessionConfiguration_envPtr _configuration;
};
