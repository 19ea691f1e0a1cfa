/*
 * Makes the fallback sessions and hands each download request on to NSURLSessionTask_impl, which
 * builds the task.
 */
#include "NSURLSession_impl.h"

#include "NSURLSessionTask_impl.h"

std::shared_ptr<NSURLSession_impl> NSURLSession_impl::sessionWithConfiguration(const NSURLSessionConfiguration_envPtr &configuration)
{
    auto session = std::make_shared<NSURLSession_impl>();
    // Without a configuration the session's own pointer stays null, and configuration() then
    // returns null.
    if (configuration)
        session->_configuration = configuration->copy();
    return session;
}

NSURLSessionTask_envPtr NSURLSession_impl::downloadTaskWithRequest(const platform::URLRequest &request,
                                                                   CompletionHandler completionHandler)
{
    return NSURLSessionTask_impl::downloadTaskWithRequest(request, std::move(completionHandler));
}
