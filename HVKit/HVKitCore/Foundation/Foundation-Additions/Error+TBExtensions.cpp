/*
 * Builds platform errors with formatted descriptions, marks them with the place they were
 * recorded, and merges several into one. Errors are never edited in place: the user information is
 * copied, extended and put into a new error with the same domain and code. The merging function
 * and underlyingErrors are a pair that must agree on the key and on how an error is held in a
 * variant.
 */
#include "Error+TBExtensions.h"

#include "HVDebug.h"

#include "Platform/Foundation/Object.h"

const QString TBErrorDomain = QStringLiteral("net.tamberlo.TBFoundation.ErrorDomain");
const QString TBAffectedObjectErrorKey = QStringLiteral("net.tamberlo.NSError.affectedObject");
const QString TBErrorOriginErrorKey = QStringLiteral("net.tamberlo.NSError.origin");
const QString TBErrorContextErrorKey = QStringLiteral("net.tamberlo.NSError.context");
const QString TBUnderlyingErrorsKey = QStringLiteral("TBUnderlyingErrors");

namespace TBExtensions {

namespace {

// "Sources/Model/MRTrack.cpp:120" keeps "MRTrack.cpp:120".
QString lastPathComponent(const QString &origin)
{
    // A text without "/" comes back whole.
    return origin.section(QLatin1Char('/'), -1);
}

// Reports a missing origin as the check "origin" that failed.
bool originGiven(const QString &origin)
{
    // Only a null origin counts as missing; an empty one passes.
    if (!origin.isNull())
        return true;
    return hvdebug::fail(HV_CHECK_SITE(false), "#ensure failed for origin");
}

platform::Error operationFailed(const QVariantMap &extra = {})
{
    QVariantMap userInfo{{platform::Error::LocalizedDescriptionKey, QStringLiteral("The operation failed")}};
    // Inserted last, so an entry in extra replaces the default description if it has the same key.
    userInfo.insert(extra);
    return platform::Error(TBErrorDomain, TBErrorCodeOperationFailed, userInfo);
}

} // namespace

QString formatArgument(const QVariant &value)
{
    if (!value.isValid())
        return QStringLiteral("(null)");
    // Handled before the general case so that an error inside a variant reads the same as one
    // passed directly.
    if (value.metaType() == QMetaType::fromType<platform::Error>())
        return value.value<platform::Error>().description();
    return hvdebug::describeValue(value);
}

QString formattedText(const QString &format, const QStringList &arguments)
{
    QString text;
    text.reserve(format.size());
    const qsizetype length = format.size();
    for (qsizetype i = 0; i < length; ++i) {
        const QChar c = format.at(i);
        // A "%" at the end or before anything but a digit is ordinary text.
        if (c != QLatin1Char('%') || i + 1 >= length || !format.at(i + 1).isDigit()) {
            text.append(c);
            continue;
        }
        qsizetype end = i + 1;
        int number = 0;
        // Takes at most two digits, so "%123" is placeholder 12 followed by the text "3".
        while (end < length && format.at(end).isDigit() && end - i <= 2)
            number = number * 10 + format.at(end++).digitValue();
        if (number >= 1 && number <= arguments.size()) {
            text.append(arguments.at(number - 1));
            // The loop's own ++i then lands on the first character after the placeholder. Inserted
            // text is not scanned: "%1 of %2" with "%2" and "b" gives "%2 of b".
            i = end - 1;
        } else {
            // Only the "%" is copied here; its digits follow as ordinary characters. With one
            // argument "%10" stays "%10" and does not become argument 1 and a "0".
            text.append(c);
        }
    }
    return text;
}

platform::Error errorWithDomain(const QString &domain, qint64 code, const QVariant &affectedObject,
                                const TBLocalizationContext &localizationContext, const QString &format,
                                const QStringList &arguments)
{
    // Translation comes before filling, so the context looks up the format with its placeholders
    // still in it.
    const QString localizedFormat = localizationContext ? localizationContext(format) : format;
    QVariantMap userInfo{{platform::Error::LocalizedDescriptionKey, formattedText(localizedFormat, arguments)}};
    if (affectedObject.isValid())
        userInfo.insert(TBAffectedObjectErrorKey, affectedObject);
    return platform::Error(domain, code, userInfo);
}

platform::Error ensureError(const platform::Error &error)
{
    return error ? error : operationFailed();
}

platform::Error ensureError(const platform::Error &error, const QString &origin, const QVariant &context)
{
    // Works on a copy, so the caller's error stays unmarked.
    platform::Error ensured = ensureError(error);
    ensureErrorOrigin(&ensured, origin, context);
    return ensured;
}

bool ensureErrorOrigin(platform::Error *error, const QString &origin, const QVariant &context)
{
    if (!error || !*error)
        return false;
    // An error passed up through several callers keeps its first origin, and a later context is
    // dropped along with the later origin.
    if (error->userInfo().contains(TBErrorOriginErrorKey))
        return true;
    // The missing origin is reported and the error left unmarked, but the answer is still true
    // because the variable does hold an error.
    if (!originGiven(origin))
        return true;
    QVariantMap userInfo = error->userInfo();
    userInfo.insert(TBErrorOriginErrorKey, lastPathComponent(origin));
    if (context.isValid())
        userInfo.insert(TBErrorContextErrorKey, formatArgument(context));
    *error = platform::Error(error->domain(), error->code(), userInfo);
    return true;
}

platform::Error ensureErrorWithErrors(const QList<platform::Error> &errors, const QString &origin)
{
    // A missing origin is a programming error; the answer is made all the same.
    originGiven(origin);
    // A single error is returned as it is, without the origin being added.
    if (errors.size() == 1)
        return errors.first();
    const QString where = lastPathComponent(origin);
    if (errors.isEmpty())
        return operationFailed({{TBErrorOriginErrorKey, where}});
    QVariantList list;
    list.reserve(errors.size());
    // Stored as variants, in order, which is the form underlyingErrors reads back.
    for (const platform::Error &error : errors)
        list.append(error.toVariant());
    return platform::Error(TBErrorDomain, TBErrorCodeOperationFailed,
                           {{TBUnderlyingErrorsKey, list},
                            {platform::Error::LocalizedDescriptionKey,
                             QStringLiteral("The operation failed with multiple errors")},
                            {TBErrorOriginErrorKey, where}});
}

bool isInCocoaDomain(const platform::Error &error)
{
    return error.domain() == platform::Error::CocoaDomain;
}

bool isUserCancelledError(const platform::Error &error)
{
    // The domain is tested as well because a code has meaning only within its domain.
    return isInCocoaDomain(error) && error.code() == TBCocoaErrorUserCancelled;
}

bool isNoSuchFileError(const platform::Error &error)
{
    return isInCocoaDomain(error)
           && (error.code() == TBCocoaErrorNoSuchFile || error.code() == TBCocoaErrorReadNoSuchFile);
}

QList<platform::Error> underlyingErrors(const platform::Error &error)
{
    QList<platform::Error> errors;
    // An error without the key yields an empty list. Only the direct level is read; a merged error
    // inside the list is not opened up.
    for (const QVariant &value : error.userInfo().value(TBUnderlyingErrorsKey).toList())
        errors.append(value.value<platform::Error>());
    return errors;
}

} // namespace TBExtensions
