#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

class QRegularExpressionMatch;

namespace platform {
class Error;
}

// Small text helpers: Base64 text to bytes, first-letter case, match groups, IPv6 hosts in URLs.
namespace TBExtensions {

// The bytes of Base64 text; characters outside the Base64 alphabet are passed over. Nothing when
// what is left is no Base64 text (padded groups of four); then `error` (when given) holds a formatting error (2048).
std::optional<QByteArray> decodeBase64Error(const QString &text, platform::Error *error = nullptr);
// The text shortened by the suffix's length, whatever it ends with; the caller passes a suffix
// no longer than the text.
QString stringByDeletingSuffix(const QString &text, const QString &suffix);
QString stringWithLowercaseFirstLetter(const QString &text);
QString stringWithUppercaseFirstLetter(const QString &text);
// The text of the match's group, or a null string for no match or a group that did not take part.
QString substringWithMatch(const QString &text, const QRegularExpressionMatch *match, int rangeIndex);
// "[host]" for an IPv6 address without brackets, else the host itself.
QString URLHostByAddingRequiredBrackets(const QString &host);

} // namespace TBExtensions

// The operation name prefix + key + suffix, the key's first letter upper-cased when a prefix is
// given (prefix "set", key "name" gives "setName"). Keys, prefixes and suffixes are ASCII;
// the lengths are in bytes and the prefix needs no terminating NUL.
QString TBSelectorByExtendingKey(const QString &key, const char *prefix, int prefixLength, const char *suffix,
                                 int suffixLength);
