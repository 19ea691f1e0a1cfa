#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Standard Base64 (RFC 4648 section 4, "=" padding): the platform's newer operations with
// options, its older ones without, and the bridges the kit calls, which take the newer form.
namespace Base64Encoding {

// Option bits: break the text into lines of 64 or 76 characters, ended by CR, LF or both
// (CR LF when neither is chosen).
enum : unsigned {
    Base64Encoding64CharacterLineLength = 1u << 0,
    Base64Encoding76CharacterLineLength = 1u << 1,
    Base64EncodingEndLineWithCarriageReturn = 1u << 4,
    Base64EncodingEndLineWithLineFeed = 1u << 5,
};

// Option bit for decoding: skip characters outside the alphabet instead of failing.
enum : unsigned { Base64DecodingIgnoreUnknownCharacters = 1u << 0 };

// The Base64 text of the bytes; with a line length option, the lines are separated (not
// terminated) by the chosen line end.
QString base64EncodedStringWithOptions(const QByteArray &data, unsigned options);
// The older encoder: the text in one line.
QString base64Encoding(const QByteArray &data);

// The bytes of Base64 text, or nothing when the text is not valid Base64: a character outside
// the alphabet (line ends included) fails unless the options say to skip it.
std::optional<QByteArray> initWithBase64EncodedString(const QString &text, unsigned options);
// The older decoder takes no options: any character outside the alphabet fails.
std::optional<QByteArray> initWithBase64Encoding(const QString &text);

// The bridges: the newer operations (every data object answers them here).
QString env_base64EncodedStringWithOptions(const QByteArray &data, unsigned options);
std::optional<QByteArray> dataWithBase64EncodedString(const QString &text, unsigned options);

} // namespace Base64Encoding
