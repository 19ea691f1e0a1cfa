#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Text forms of binary data: SHA-1 digests, lower-case hexadecimal, standard Base64 with or
// without line breaks and URL-safe Base64 without padding.
namespace TBExtensions {

// The 20-byte SHA-1 digest of the bytes.
QByteArray sha1(const QByteArray &data);
// The digest as 40 lower-case hexadecimal digits.
QString sha1String(const QByteArray &data);

// Standard Base64 in lines of 64 characters separated by line feeds.
QString encodeBase64(const QByteArray &data);
// Standard Base64; with newlines, lines of 64 characters separated by line feeds, else one line.
QString encodeBase64WithNewlines(const QByteArray &data, bool newlines);

// URL-safe Base64 ("-" and "_" for the last two digits) without padding.
QString encodeBase64URL(const QByteArray &data);
// The bytes of URL-safe Base64 text with or without "." padding; nothing for an empty text, a
// length that leaves 1 when divided by 4, a character outside the alphabet (including "="), or
// a text that decodes to no bytes.
std::optional<QByteArray> initWithBase64URLRepresentation(const QString &text);

// Two lower-case hexadecimal digits per byte, no separators.
QString hexadecimalRepresentation(const QByteArray &data);
// The bytes of hexadecimal text (white space between digits is skipped). Raises
// platform::InvalidArgumentException for another character, an odd number of digits or no
// digit at all.
QByteArray initWithHexadecimalRepresentation(const QString &text);
QByteArray dataWithHexadecimalRepresentation(const QString &text);

} // namespace TBExtensions
