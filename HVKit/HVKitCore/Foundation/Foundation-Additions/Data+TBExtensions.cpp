/*
 * Converts bytes to digest, hexadecimal and Base64 text, and reads the hexadecimal and URL-safe
 * forms back. Standard Base64 goes through the Base64Encoding bridge, while the URL-safe form uses
 * Qt's codec directly with its own handling of padding. The two readers report bad input
 * differently: the Base64 one answers nothing, the hexadecimal one throws.
 */
#include "Data+TBExtensions.h"

#include "Data+Base64Encoding.h"

#include "Platform/Foundation/InvalidArgumentException.h"

#include <QCryptographicHash>

namespace TBExtensions {

QByteArray sha1(const QByteArray &data)
{
    return QCryptographicHash::hash(data, QCryptographicHash::Sha1);
}

QString sha1String(const QByteArray &data)
{
    return hexadecimalRepresentation(sha1(data));
}

QString encodeBase64(const QByteArray &data)
{
    return encodeBase64WithNewlines(data, true);
}

QString encodeBase64WithNewlines(const QByteArray &data, bool newlines)
{
    // The line feed bit must go with the length bit, because a length alone would separate the
    // lines with CR LF.
    return Base64Encoding::env_base64EncodedStringWithOptions(
        data, newlines ? Base64Encoding::Base64Encoding64CharacterLineLength
                             | Base64Encoding::Base64EncodingEndLineWithLineFeed
                       : 0);
}

QString encodeBase64URL(const QByteArray &data)
{
    // The codec pads with "."; the kit's form drops the padding.
    QByteArray text = data.toBase64(QByteArray::Base64UrlEncoding | QByteArray::KeepTrailingEquals);
    text.replace('=', '.');
    // Base64 ends in at most two padding characters, so two checks remove them all: the byte 0x41
    // goes from "QQ==" through "QQ.." to "QQ".
    if (text.endsWith('.'))
        text.chop(1);
    if (text.endsWith('.'))
        text.chop(1);
    return QString::fromLatin1(text);
}

std::optional<QByteArray> initWithBase64URLRepresentation(const QString &text)
{
    const qsizetype length = text.size();
    // Four digits carry three bytes, and a single leftover digit holds only six bits, too few for
    // a byte.
    if (length == 0 || length % 4 == 1)
        return std::nullopt;
    QByteArray ascii;
    ascii.reserve((length + 3) / 4 * 4);
    for (QChar c : text) {
        // Checked before narrowing, since a cast would turn U+0141 into "A".
        if (c.unicode() > 0x7f)
            return std::nullopt;
        ascii.append(static_cast<char>(c.unicode()));
    }
    // Filling up to a multiple of four gives unpadded and partly padded texts one shape: "QQ" and
    // "QQ." both become "QQ..", and the loop below cuts them back to "QQ".
    while (ascii.size() % 4 != 0)
        ascii.append('.');
    // Up to two trailing "." are padding; anything else outside the URL-safe alphabet fails.
    qsizetype end = ascii.size();
    for (int i = 0; i < 2 && end > 0 && ascii.at(end - 1) == '.'; ++i)
        --end;
    ascii.truncate(end);
    for (char c : std::as_const(ascii)) {
        const bool digit = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')
                           || c == '-' || c == '_';
        if (!digit)
            return std::nullopt;
    }
    if (ascii.size() % 4 == 1)
        return std::nullopt;
    // Without AbortOnBase64DecodingErrors Qt skips foreign characters, so the alphabet check above
    // is what rejects them.
    const auto result = QByteArray::fromBase64Encoding(
        ascii, QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    if (!result || result.decoded.isEmpty())
        return std::nullopt;
    return result.decoded;
}

QString hexadecimalRepresentation(const QByteArray &data)
{
    return QString::fromLatin1(data.toHex());
}

QByteArray initWithHexadecimalRepresentation(const QString &text)
{
    const auto fail = [] {
        throw platform::InvalidArgumentException(
            QStringLiteral("%1: invalid hexadeciaml string data")
                .arg(QStringLiteral("initWithHexadecimalRepresentation:")));
    };
    QByteArray result;
    result.reserve(text.size() / 2);
    // The first digit of a pair waits in high until its partner arrives, even across white space,
    // so "4 1" reads as the one byte 0x41.
    bool haveHigh = false;
    int high = 0;
    bool anyDigit = false;
    for (QChar qc : text) {
        // Characters outside ASCII stand for a replacement character, which is no digit.
        const char c = qc.unicode() <= 0x7f ? static_cast<char>(qc.unicode()) : '?';
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f')
            continue;
        int value;
        if (c >= '0' && c <= '9')
            value = c - '0';
        else if (c >= 'a' && c <= 'f')
            value = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            value = c - 'A' + 10;
        else {
            fail();
            return {};
        }
        anyDigit = true;
        if (haveHigh) {
            result.append(static_cast<char>((high << 4) | value));
            haveHigh = false;
        } else {
            high = value;
            haveHigh = true;
        }
    }
    // A digit left without a partner, as in "414", or a text that is empty or all white space
    // raises here.
    if (haveHigh || !anyDigit)
        fail();
    return result;
}

QByteArray dataWithHexadecimalRepresentation(const QString &text)
{
    return initWithHexadecimalRepresentation(text);
}

} // namespace TBExtensions
