/*
 * Turns bytes into standard Base64 text and back, refusing text that breaks the format. Every
 * encoding entry point ends in base64EncodedStringWithOptions and every decoding one in
 * initWithBase64EncodedString, so a change to either reaches its wrappers too. No state is kept
 * between calls.
 */
#include "Data+Base64Encoding.h"

namespace Base64Encoding {

QString base64EncodedStringWithOptions(const QByteArray &data, unsigned options)
{
    const QByteArray text = data.toBase64();
    qsizetype lineLength = 0;
    // The 64 character bit wins when both lengths are set.
    if (options & Base64Encoding64CharacterLineLength)
        lineLength = 64;
    else if (options & Base64Encoding76CharacterLineLength)
        lineLength = 76;
    // Text that fits one line gets no line end, whatever line end bits are set.
    if (lineLength == 0 || text.size() <= lineLength)
        return QString::fromLatin1(text);

    QByteArray lineEnd;
    if (options & Base64EncodingEndLineWithCarriageReturn)
        lineEnd += '\r';
    if (options & Base64EncodingEndLineWithLineFeed)
        lineEnd += '\n';
    if (lineEnd.isEmpty())
        lineEnd = "\r\n";

    QByteArray result;
    // 100 bytes give 136 characters: lines of 64, 64 and 8 with two separators between them.
    result.reserve(text.size() + (text.size() / lineLength + 1) * lineEnd.size());
    for (qsizetype i = 0; i < text.size(); i += lineLength) {
        if (i > 0)
            result += lineEnd;
        result += text.mid(i, lineLength);
    }
    return QString::fromLatin1(result);
}

QString base64Encoding(const QByteArray &data)
{
    return base64EncodedStringWithOptions(data, 0);
}

std::optional<QByteArray> initWithBase64EncodedString(const QString &text, unsigned options)
{
    QByteArray ascii;
    ascii.reserve(text.size());
    for (QChar c : text) {
        // "=" passes here wherever it stands; the decoder below judges its position.
        const bool known = (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z')
                           || (c >= u'0' && c <= u'9') || c == u'+' || c == u'/' || c == u'=';
        if (known)
            ascii.append(static_cast<char>(c.unicode()));
        else if (!(options & Base64DecodingIgnoreUnknownCharacters))
            return std::nullopt;
    }
    // Misplaced padding fails here, while an empty text succeeds with empty bytes.
    const auto result = QByteArray::fromBase64Encoding(ascii, QByteArray::AbortOnBase64DecodingErrors);
    if (!result)
        return std::nullopt;
    return result.decoded;
}

std::optional<QByteArray> initWithBase64Encoding(const QString &text)
{
    return initWithBase64EncodedString(text, 0);
}

QString env_base64EncodedStringWithOptions(const QByteArray &data, unsigned options)
{
    return base64EncodedStringWithOptions(data, options);
}

std::optional<QByteArray> dataWithBase64EncodedString(const QString &text, unsigned options)
{
    return initWithBase64EncodedString(text, options);
}

} // namespace Base64Encoding
