#pragma once

#include "NSURLSessionConfiguration_env.h"
#include "NSURLSessionTask_env.h"

#include "Platform/Foundation/Error.h"
#include "Platform/Net/HTTPURLResponse.h"
#include "Platform/Net/URLRequest.h"

#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

// A URL session as the HTTP download queue uses it: download tasks whose answer arrives as a
// temporary file, the answer's head and an error. Served by the platform's session
// (HVPlatformURLSession) or by the kit's fallback (NSURLSession_impl); each concrete class
// makes its sessions with a static sessionWithConfiguration().
class NSURLSession_env
{
public:
    // The file holding the body (a file URL, empty when there is none), the answer's head (null
    // when none arrived) and the error (null on success). The file exists only while the
    // handler runs: the handler moves, copies or reads it.
    using CompletionHandler = std::function<void(const QUrl &location,
                                                 const std::shared_ptr<const platform::HTTPURLResponse> &response,
                                                 const platform::Error &error)>;

    // The user-defaults key that turns the fallback on (off by default): the download service
    // then loads through NSURLSession_impl instead of the platform's session.
    static inline const QString UseFallbackDefaultsKey = QStringLiteral("HVURLSessionFallbackEnabled");
    // Whether the platform's session serves downloads: true unless the setting asks for the
    // fallback.
    static bool platformSessionAvailable();

    virtual ~NSURLSession_env() = default;

    // A suspended task; resume() starts it.
    virtual NSURLSessionTask_envPtr downloadTaskWithRequest(const platform::URLRequest &request,
                                                            CompletionHandler completionHandler) = 0;
    virtual NSURLSessionConfiguration_envPtr configuration() const = 0;
};

using NSURLSession_envPtr = std::shared_ptr<NSURLSession_env>;
