#include "HVPlatformURLSession.h"

#include "HVPlatformURLSessionConfiguration.h"
#include "HVPlatformURLSessionTask.h"

std::shared_ptr<HVPlatformURLSession> HVPlatformURLSession::sessionWithConfiguration(
    const NSURLSessionConfiguration_envPtr &configuration, platform::DispatchQueuePtr callbackQueue)
{
    auto session = std::make_shared<HVPlatformURLSession>();
    session->_configuration = configuration ? configuration->copy()
                                            : HVPlatformURLSessionConfiguration::defaultSessionConfiguration();
    auto settings = std::dynamic_pointer_cast<HVPlatformURLSessionConfiguration>(session->_configuration);
    if (!settings) {
        settings = HVPlatformURLSessionConfiguration::defaultSessionConfiguration();
        settings->setTimeoutIntervalForRequest(session->_configuration->timeoutIntervalForRequest());
        settings->setHTTPShouldUsePipelining(session->_configuration->HTTPShouldUsePipelining());
        settings->setHTTPShouldSetCookies(session->_configuration->HTTPShouldSetCookies());
        settings->setHTTPCookieAcceptPolicy(session->_configuration->HTTPCookieAcceptPolicy());
    }
    session->_session = platform::URLSession::create(settings->effectivePlatformConfiguration(), std::move(callbackQueue));
    return session;
}

NSURLSessionTask_envPtr HVPlatformURLSession::downloadTaskWithRequest(const platform::URLRequest &request,
                                                                      CompletionHandler completionHandler)
{
    auto task = _session->downloadTask(
        request, [completionHandler = std::move(completionHandler)](
                     const QString &location, const std::shared_ptr<const platform::HTTPURLResponse> &response,
                     const platform::Error &error) {
            if (completionHandler)
                completionHandler(location.isEmpty() ? QUrl() : QUrl::fromLocalFile(location), response, error);
        });
    return std::make_shared<HVPlatformURLSessionTask>(std::move(task));
}
