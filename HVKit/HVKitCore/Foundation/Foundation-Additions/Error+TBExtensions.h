#pragma once

#include "Platform/Foundation/Error.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>

#include <functional>
#include <type_traits>

// Error domain and user-information keys of the kit's own errors.
extern const QString TBErrorDomain;
extern const QString TBAffectedObjectErrorKey;
extern const QString TBErrorOriginErrorKey;
extern const QString TBErrorContextErrorKey;
extern const QString TBUnderlyingErrorsKey;

// Codes in TBErrorDomain.
constexpr qint64 TBErrorCodeOperationFailed = 60;
constexpr qint64 TBErrorCodeInvalidVersionString = 33;

// Codes in the platform's Cocoa domain that the kit makes or tests.
constexpr qint64 TBCocoaErrorUserCancelled = 3072;
constexpr qint64 TBCocoaErrorNoSuchFile = 4;
constexpr qint64 TBCocoaErrorReadNoSuchFile = 260;

// Where an error was recorded: "<source path>:<line>"; errors keep only the file name and line.
#define TB_ERROR_ORIGIN (QStringLiteral(__FILE__ ":") + QString::number(__LINE__))

// Translates a format before the arguments go in (the application localiser's localizedString).
using TBLocalizationContext = std::function<QString(const QString &format)>;

namespace TBExtensions {

// The text of one format argument: texts as they are, numbers in the C locale.
inline QString formatArgument(const QString &text) { return text; }
inline QString formatArgument(const char *text) { return QString::fromUtf8(text); }
inline QString formatArgument(const QUrl &url) { return url.toString(); }
inline QString formatArgument(const platform::Error &error) { return error.description(); }
QString formatArgument(const QVariant &value);
template<typename T>
    requires std::is_arithmetic_v<T>
QString formatArgument(T number)
{
    if constexpr (std::is_same_v<T, bool>)
        return number ? QStringLiteral("YES") : QStringLiteral("NO");
    else
        return QString::number(number);
}

// The format with %1, %2, ... replaced by the arguments in one pass (an argument's own text is
// never searched again); a placeholder without an argument stays as it is.
QString formattedText(const QString &format, const QStringList &arguments);

// The core factory: the format, translated by the context when one is given, filled with the
// arguments, becomes the localized description; the affected object, when valid, goes under
// TBAffectedObjectErrorKey.
platform::Error errorWithDomain(const QString &domain, qint64 code, const QVariant &affectedObject,
                                const TBLocalizationContext &localizationContext, const QString &format,
                                const QStringList &arguments);

// errorWithDomain:code:format: — no affected object, no localization.
template<typename... Args>
platform::Error errorWithDomain(const QString &domain, qint64 code, const QString &format, const Args &...arguments)
{
    return errorWithDomain(domain, code, QVariant(), TBLocalizationContext(), format,
                           QStringList{formatArgument(arguments)...});
}

// errorWithDomain:code:localizationContext:format: — no affected object.
template<typename... Args>
platform::Error errorWithDomain(const QString &domain, qint64 code, const TBLocalizationContext &localizationContext,
                                const QString &format, const Args &...arguments)
{
    return errorWithDomain(domain, code, QVariant(), localizationContext, format,
                           QStringList{formatArgument(arguments)...});
}

// The error given, or the generic failure (TBErrorDomain, 60, "The operation failed").
platform::Error ensureError(const platform::Error &error);
// As ensureError, then marked with origin and context through ensureErrorOrigin.
platform::Error ensureError(const platform::Error &error, const QString &origin, const QVariant &context = {});
// Marks the error the variable holds with the origin's file name and line and, when given, the
// context's text. The first recorded origin wins. Answers whether the variable holds an error.
bool ensureErrorOrigin(platform::Error *error, const QString &origin, const QVariant &context = {});
// One error standing for several: the generic failure for none, the error itself for one, and
// for more an error holding them all under TBUnderlyingErrorsKey.
platform::Error ensureErrorWithErrors(const QList<platform::Error> &errors, const QString &origin);

// The user cancelled (Cocoa domain, 3072), with the formatted text as description, not localized.
template<typename... Args>
platform::Error userCancelledErrorWithFormat(const QString &format, const Args &...arguments)
{
    return platform::Error(platform::Error::CocoaDomain, TBCocoaErrorUserCancelled,
                           {{platform::Error::LocalizedDescriptionKey,
                             formattedText(format, QStringList{formatArgument(arguments)...})}});
}

bool isInCocoaDomain(const platform::Error &error);
bool isUserCancelledError(const platform::Error &error);
// Cocoa domain and "no such file" (4) or "no such file to read" (260).
bool isNoSuchFileError(const platform::Error &error);

// The errors held under TBUnderlyingErrorsKey by a merged error.
QList<platform::Error> underlyingErrors(const platform::Error &error);

} // namespace TBExtensions
