/*
 * Runs a formatter's parse and, when it fails, turns the formatter's message into an error for
 * callers that want one.
 */
#include "Formatter+TBExtensions.h"

#include "Error+TBExtensions.h"

namespace TBExtensions {

namespace {
constexpr qint64 FormattingError = 2048;
}

bool getObjectValue(platform::Formatter &formatter, QVariant *value, const QString &string, platform::Error *error)
{
    QString errorDescription;
    const bool parsed = formatter.getObjectValue(value, string, &errorDescription);
    // On success the caller's error is left untouched; a null message becomes an empty one.
    if (!parsed && error)
        *error = errorWithDomain(platform::Error::CocoaDomain, FormattingError, TBLocalizationContext(),
                                 QStringLiteral("%1"), errorDescription.isNull() ? QStringLiteral("") : errorDescription);
    return parsed;
}

} // namespace TBExtensions
