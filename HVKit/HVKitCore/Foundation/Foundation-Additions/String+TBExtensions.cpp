/*
 * Helpers that each turn one text into another value and share no state. Most return their input,
 * or a null string, when there is nothing to do; the Base64 decoder instead gives no value and
 * fills in the caller's error. The selector builder at the end works on Latin-1 bytes rather than
 * on code units.
 */
#include "String+TBExtensions.h"

#include "Data+Base64Encoding.h"

#include "Platform/Foundation/Error.h"

#include <QRegularExpressionMatch>

#include <algorithm>

namespace TBExtensions {

std::optional<QByteArray> decodeBase64Error(const QString &text, platform::Error *error)
{
    // Base64 text comes in groups of four characters, the last one padded with "=".
    const qsizetype alphabetCharacters = std::count_if(text.cbegin(), text.cend(), [](QChar c) {
        return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'+'
               || c == u'/' || c == u'=';
    });
    std::optional<QByteArray> data;
    // Ignored characters do not count: "TWFu" with a line feed has four and is decoded, "TWFuA"
    // has five and is refused here. Both this refusal and a failed decoding end in the error
    // below.
    if (alphabetCharacters % 4 == 0)
        data = Base64Encoding::dataWithBase64EncodedString(text, Base64Encoding::Base64DecodingIgnoreUnknownCharacters);
    if (!data) {
        platform::setError(error, platform::Error::withDescription(platform::Error::CocoaDomain, 2048,
                                                                   QStringLiteral("The text is no Base64 text.")));
        return std::nullopt;
    }
    return data;
}

QString stringByDeletingSuffix(const QString &text, const QString &suffix)
{
    // Without the lower bound a negative count would make left() return the whole text.
    return text.left(std::max<qsizetype>(0, text.size() - suffix.size()));
}

QString stringWithLowercaseFirstLetter(const QString &text)
{
    if (text.isEmpty())
        return text;
    return text.left(1).toLower() + text.mid(1);
}

QString stringWithUppercaseFirstLetter(const QString &text)
{
    if (text.isEmpty())
        return text;
    // Only the first code unit is converted, but the result can grow: "ß" becomes "SS".
    return text.left(1).toUpper() + text.mid(1);
}

QString substringWithMatch(const QString &text, const QRegularExpressionMatch *match, int rangeIndex)
{
    if (!match || !match->hasMatch() || rangeIndex < 0 || rangeIndex > match->lastCapturedIndex())
        return {};
    // A group that took no part has the start -1. The offsets refer to the matched string, so the
    // text must be that same string.
    const qsizetype start = match->capturedStart(rangeIndex);
    if (start < 0)
        return {};
    return text.mid(start, match->capturedLength(rangeIndex));
}

QString URLHostByAddingRequiredBrackets(const QString &host)
{
    // "::1" becomes "[::1]"; a bracket at either end leaves the host alone.
    if (host.contains(u':') && !host.startsWith(u'[') && !host.endsWith(u']'))
        return QStringLiteral("[%1]").arg(host);
    return host;
}

} // namespace TBExtensions

QString TBSelectorByExtendingKey(const QString &key, const char *prefix, int prefixLength, const char *suffix,
                                 int suffixLength)
{
    const QByteArray keyBytes = key.toLatin1();
    QByteArray name;
    name.reserve(prefixLength + keyBytes.size() + suffixLength + 1);
    if (prefix && prefixLength > 0) {
        name.append(prefix, prefixLength);
        QByteArray upper = keyBytes;
        // Only ASCII a to z is changed, so the name does not depend on the locale.
        if (!upper.isEmpty() && upper.at(0) >= 'a' && upper.at(0) <= 'z')
            upper[0] = char(upper.at(0) - 'a' + 'A');
        name.append(upper);
    } else {
        name.append(keyBytes);
    }
    // The suffix ends at its length or at a NUL, whichever comes first; a negative length counts
    // as 0.
    if (suffix)
        name.append(suffix, qstrnlen(suffix, size_t(std::max(suffixLength, 0))));
    return QString::fromLatin1(name);
}
