#pragma once

#include "Platform/Foundation/Error.h"
#include "Platform/Net/URLError.h"

#include <QNetworkReply>
#include <QString>
#include <QUrl>

namespace platform {

struct HTTPURLResponse;

// How failed transfers become errors of Error::UrlDomain. Retries and negative caches decide on
// these codes, so the table is behaviour, kept in one place.
namespace URLErrorTable {

// User information keys of transfer errors, in the platform's spelling.
inline const QString FailingURLStringKey = QStringLiteral("NSErrorFailingURLStringKey");
inline const QString FailingURLKey = QStringLiteral("NSErrorFailingURLKey");
// The HTTP status of the answer, when one had arrived before the transfer failed.
inline const QString StatusCodeKey = QStringLiteral("statusCode");
// The reason phrase of that answer.
inline const QString ResponseKey = QStringLiteral("NSURLResponse");

// The code of a reply's error. A reply that ended because its transfer time-out passed reports
// itself cancelled; only the caller knows whether it cancelled, so `cancelledByCaller` tells
// -999 from -1001. Errors that merely repeat an HTTP status never get here (see below).
URLError::Code codeForNetworkError(QNetworkReply::NetworkError error, bool cancelledByCaller);

// Whether Qt reports the error only because of the answer's HTTP status (400, 404, 503, ...):
// such a reply is an answer, not a failed transfer.
bool isHTTPStatusError(QNetworkReply::NetworkError error, int statusCode);

// An error of the URL domain with the failing URL, the description and, when an answer had
// arrived, its status ("statusCode") and reason phrase ("NSURLResponse").
Error makeError(URLError::Code code, const QUrl &failingURL, const QString &description,
                const HTTPURLResponse *response = nullptr);

} // namespace URLErrorTable

} // namespace platform
