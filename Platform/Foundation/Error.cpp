/*
 * Keeps an error as a domain, a code and a map of user information, and derives the texts,
 * recovery options and underlying errors from that map on request. An absent entry reads as empty
 * text, an empty list or a null result, except that the description falls back to a made-up
 * sentence. Recovery needs two entries together: the options set the valid indexes and the
 * attempter does the work. An underlying error is itself an Error in the map, so errors nest and
 * description() follows them down.
 */
#include "Platform/Foundation/Error.h"

#include <QStringList>

namespace platform {

Error::Error(QString domain, qint64 code, QVariantMap userInfo)
    : _domain(std::move(domain))
    , _code(code)
    , _userInfo(std::move(userInfo))
{
}

Error Error::withDescription(const QString &domain, qint64 code, const QString &description,
                             const QString &failureReason, const QString &recoverySuggestion)
{
    QVariantMap info;
    // Only null texts are left out. An empty but non-null description is stored, and
    // localizedDescription() then answers it instead of its own sentence.
    if (!description.isNull())
        info.insert(LocalizedDescriptionKey, description);
    if (!failureReason.isNull())
        info.insert(LocalizedFailureReasonKey, failureReason);
    if (!recoverySuggestion.isNull())
        info.insert(LocalizedRecoverySuggestionKey, recoverySuggestion);
    return Error(domain, code, info);
}

QString Error::localizedDescription() const
{
    const QVariant description = _userInfo.value(LocalizedDescriptionKey);
    if (description.isValid())
        return description.toString();
    // Both arguments go into one arg() call, so a "%2" inside the domain stays plain text.
    return QStringLiteral("The operation couldn\u2019t be completed. (%1 error %2.)").arg(_domain, QString::number(_code));
}

QString Error::localizedFailureReason() const
{
    return _userInfo.value(LocalizedFailureReasonKey).toString();
}

QString Error::localizedRecoverySuggestion() const
{
    return _userInfo.value(LocalizedRecoverySuggestionKey).toString();
}

QStringList Error::localizedRecoveryOptions() const
{
    return _userInfo.value(LocalizedRecoveryOptionsKey).toStringList();
}

ErrorRecoveryAttempterPtr Error::recoveryAttempter() const
{
    return _userInfo.value(RecoveryAttempterKey).value<ErrorRecoveryAttempterPtr>();
}

bool Error::attemptRecovery(qsizetype optionIndex) const
{
    const ErrorRecoveryAttempterPtr attempter = recoveryAttempter();
    // With two options only the indexes 0 and 1 reach the attempter; without options none does.
    if (!attempter || optionIndex < 0 || optionIndex >= localizedRecoveryOptions().size())
        return false;
    return attempter->attemptRecoveryFromError(*this, optionIndex);
}

Error Error::underlyingError() const
{
    return _userInfo.value(UnderlyingErrorKey).value<Error>();
}

QList<Error> Error::underlyingErrors() const
{
    QList<Error> errors;
    const QVariant single = _userInfo.value(UnderlyingErrorKey);
    // Without this test an entry of another type would be listed as a default, null error.
    if (single.canConvert<Error>())
        errors.append(single.value<Error>());
    for (const QVariant &item : _userInfo.value(MultipleUnderlyingErrorsKey).toList())
        if (item.canConvert<Error>())
            errors.append(item.value<Error>());
    return errors;
}

namespace {

QString describeValue(const QVariant &value)
{
    // A nested error prints its full description, including its own underlying errors.
    if (value.canConvert<Error>() && value.metaType() == QMetaType::fromType<Error>())
        return value.value<Error>().description();
    if (value.metaType() == QMetaType::fromType<ErrorRecoveryAttempterPtr>())
        return QString::asprintf("<attempter %p>", static_cast<const void *>(value.value<ErrorRecoveryAttempterPtr>().get()));
    if (value.metaType().id() == QMetaType::QVariantList) {
        QStringList parts;
        for (const QVariant &item : value.toList())
            parts.append(describeValue(item));
        return QLatin1Char('(') + parts.join(QStringLiteral(", ")) + QLatin1Char(')');
    }
    return value.toString();
}

} // namespace

QString Error::description() const
{
    QStringList entries;
    // QVariantMap iterates in key order, so equal maps list their entries in the same order.
    for (auto it = _userInfo.cbegin(); it != _userInfo.cend(); ++it)
        entries.append(it.key() + QLatin1Char('=') + describeValue(it.value()));
    return QStringLiteral("Error Domain=%1 Code=%2 \"%3\" UserInfo={%4}")
        .arg(_domain, QString::number(_code), localizedDescription(), entries.join(QStringLiteral(", ")));
}

bool Error::operator==(const Error &other) const
{
    return _domain == other._domain && _code == other._code && _userInfo == other._userInfo;
}

} // namespace platform
