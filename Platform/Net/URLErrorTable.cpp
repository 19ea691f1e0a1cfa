#include "Platform/Net/URLErrorTable.h"

#include "Platform/Net/HTTPURLResponse.h"

namespace platform::URLErrorTable {

URLError::Code codeForNetworkError(QNetworkReply::NetworkError error, bool cancelledByCaller)
{
    using E = QNetworkReply::NetworkError;
    switch (error) {
    case E::NoError:
        return URLError::Unknown;
    case E::OperationCanceledError:
        return cancelledByCaller ? URLError::Cancelled : URLError::TimedOut;
    case E::TimeoutError:
    case E::ProxyTimeoutError:
        return URLError::TimedOut;
    case E::HostNotFoundError:
    case E::ProxyNotFoundError:
        return URLError::CannotFindHost;
    case E::ConnectionRefusedError:
    case E::ProxyConnectionRefusedError:
        return URLError::CannotConnectToHost;
    case E::RemoteHostClosedError:
    case E::ProxyConnectionClosedError:
        return URLError::NetworkConnectionLost;
    case E::TemporaryNetworkFailureError:
    case E::NetworkSessionFailedError:
        return URLError::NotConnectedToInternet;
    case E::SslHandshakeFailedError:
    // A redirect from https to http would give up the secure connection.
    case E::InsecureRedirectError:
        return URLError::SecureConnectionFailed;
    case E::TooManyRedirectsError:
        return URLError::HTTPTooManyRedirects;
    case E::ProtocolUnknownError:
        return URLError::UnsupportedURL;
    case E::ProtocolFailure:
        return URLError::BadServerResponse;
    default:
        return URLError::Unknown;
    }
}

bool isHTTPStatusError(QNetworkReply::NetworkError error, int statusCode)
{
    using E = QNetworkReply::NetworkError;
    if (statusCode < 400)
        return false;
    // Qt's content errors (201..299) and server errors (401..499) are made from 4xx and 5xx
    // statuses; of the protocol failures (301..399) only the invalid operation is, for 400 and
    // 418 (a 400 from a tile or search service carries its reason in the body).
    return (error >= E::ContentAccessDenied && error <= E::UnknownContentError)
           || (error >= E::InternalServerError && error <= E::UnknownServerError)
           || error == E::ProtocolInvalidOperationError;
}

Error makeError(URLError::Code code, const QUrl &failingURL, const QString &description,
                const HTTPURLResponse *response)
{
    QVariantMap userInfo;
    userInfo.insert(FailingURLStringKey, failingURL.toString());
    userInfo.insert(FailingURLKey, failingURL);
    if (!description.isEmpty())
        userInfo.insert(Error::LocalizedDescriptionKey, description);
    if (response && response->statusCode > 0) {
        userInfo.insert(StatusCodeKey, response->statusCode);
        userInfo.insert(ResponseKey, response->reasonPhrase);
    }
    return Error(Error::UrlDomain, code, userInfo);
}

} // namespace platform::URLErrorTable
