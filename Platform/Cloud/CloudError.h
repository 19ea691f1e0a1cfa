#pragma once

#include "Platform/Foundation/Error.h"

#include <QString>

namespace platform {

// Errors of the cloud database, in the platform's cloud error domain and with its codes, so that
// callers test them as the platform's callers do (a change token expired: 21).
struct CloudError
{
    static inline const QString Domain = QStringLiteral("CKErrorDomain");
    // Under a partial failure: a map of record name to the error of that record (an Error in a
    // QVariant).
    static inline const QString PartialErrorsByItemIDKey = QStringLiteral("CKPartialErrors");
    // Under a conflict: the record name.
    static inline const QString RecordNameKey = QStringLiteral("CKRecordName");
    // The HTTP status that led to the error, when one did.
    static inline const QString HTTPStatusKey = QStringLiteral("CKHTTPStatus");
    // The reason the server gave in words with a failing status ("Name or password is
    // incorrect."), when it gave one.
    static inline const QString ServerReasonKey = QStringLiteral("CKServerReason");
    // Under NotAuthenticated: true when the account has an address and a user but no password
    // (a secret store that does not keep it, or none entered), so nothing was asked of the
    // server. The value of UserKey is the user.
    static inline const QString PasswordMissingKey = QStringLiteral("CKPasswordMissing");
    static inline const QString UserKey = QStringLiteral("CKUser");

    enum Code : qint64 {
        InternalError = 1,
        PartialFailure = 2,
        NetworkUnavailable = 3,
        NetworkFailure = 4,
        NotAuthenticated = 9,
        ServerRecordChanged = 14,
        ChangeTokenExpired = 21,
        ZoneNotFound = 26,
        LimitExceeded = 27,
    };

    static Error make(Code code, const QString &description, QVariantMap userInfo = {});
};

} // namespace platform
