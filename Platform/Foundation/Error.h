#pragma once

#include "Platform/Foundation/ErrorRecoveryAttempter.h"

#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

namespace platform {

// An error: a reverse-domain text, a code and a dictionary of user information. The user
// information keys below are the platform's own spellings, so errors written into property
// lists or archives keep their meaning.
class Error
{
public:
    static inline const QString LocalizedDescriptionKey = QStringLiteral("NSLocalizedDescription");
    static inline const QString LocalizedFailureReasonKey = QStringLiteral("NSLocalizedFailureReason");
    static inline const QString LocalizedRecoverySuggestionKey = QStringLiteral("NSLocalizedRecoverySuggestion");
    static inline const QString LocalizedRecoveryOptionsKey = QStringLiteral("NSLocalizedRecoveryOptions");
    // An ErrorRecoveryAttempterPtr: what carries out the recovery option the user chooses.
    static inline const QString RecoveryAttempterKey = QStringLiteral("NSRecoveryAttempter");
    static inline const QString UnderlyingErrorKey = QStringLiteral("NSUnderlyingError");
    static inline const QString MultipleUnderlyingErrorsKey = QStringLiteral("NSMultipleUnderlyingErrorsKey");
    static inline const QString FilePathKey = QStringLiteral("NSFilePath");
    static inline const QString UrlKey = QStringLiteral("NSURL");
    static inline const QString HelpAnchorKey = QStringLiteral("NSHelpAnchor");

    // Domains of the platform's own errors.
    static inline const QString CocoaDomain = QStringLiteral("NSCocoaErrorDomain");
    static inline const QString PosixDomain = QStringLiteral("NSPOSIXErrorDomain");
    static inline const QString UrlDomain = QStringLiteral("NSURLErrorDomain");

    Error() = default;
    Error(QString domain, qint64 code, QVariantMap userInfo = {});

    static Error withDescription(const QString &domain, qint64 code, const QString &description,
                                 const QString &failureReason = {},
                                 const QString &recoverySuggestion = {});

    // A default-constructed error has no domain: it stands for "no error".
    bool isNull() const { return _domain.isEmpty(); }
    explicit operator bool() const { return !isNull(); }

    const QString &domain() const { return _domain; }
    qint64 code() const { return _code; }
    const QVariantMap &userInfo() const { return _userInfo; }

    // The description from the user information, or one made from domain and code.
    QString localizedDescription() const;
    QString localizedFailureReason() const;
    QString localizedRecoverySuggestion() const;
    // The texts of the buttons that offer ways to recover, in order; empty without.
    QStringList localizedRecoveryOptions() const;
    // The attempter of those options, or nullptr.
    ErrorRecoveryAttempterPtr recoveryAttempter() const;
    // Asks the attempter to carry out the option; false without attempter or for an index
    // outside the options.
    bool attemptRecovery(qsizetype optionIndex) const;

    // The error under UnderlyingErrorKey, or a null error.
    Error underlyingError() const;
    // Every error under UnderlyingErrorKey and MultipleUnderlyingErrorsKey, in that order.
    QList<Error> underlyingErrors() const;

    // "Error Domain=%@ Code=%ld \"%@\" UserInfo={...}", as errors describe themselves in logs.
    QString description() const;

    bool operator==(const Error &other) const;
    bool operator!=(const Error &other) const { return !(*this == other); }

    QVariant toVariant() const { return QVariant::fromValue(*this); }

private:
    QString _domain;
    qint64 _code = 0;
    QVariantMap _userInfo;
};

// Stores the error through an optional out-parameter; answers false so that failing
// functions can `return setError(error, ...);`.
inline bool setError(Error *out, const Error &error)
{
    if (out)
        *out = error;
    return false;
}

} // namespace platform

Q_DECLARE_METATYPE(platform::Error)
