/*
 * Writes a UUID as text in one of four formats and reads it back. The three compact formats work
 * on the UUID's 16 bytes in RFC 4122 order, most significant first, and the reader demands the
 * exact length the writer produces before it decodes. The validity test runs the reader and drops
 * the value, so both accept the same texts.
 */
#include "UUID+TBExtensions.h"

#include "ASCII85.h"

#include <QByteArray>

#include <cstring>

namespace TBExtensions {

namespace {

std::optional<QByteArray> asciiBytes(const QString &text)
{
    QByteArray bytes;
    bytes.reserve(text.size());
    for (QChar c : text) {
        if (c.unicode() > 0x7f)
            return std::nullopt;
        bytes.append(static_cast<char>(c.unicode()));
    }
    return bytes;
}

} // namespace

QString UUIDStringWithFormat(const QUuid &uuid, int format)
{
    const QByteArray bytes = uuid.toRfc4122();
    switch (format) {
    case HVUUIDStringFormatStandard:
        return uuid.toString(QUuid::WithoutBraces).toUpper();
    case HVUUIDStringFormatBase64:
        // 16 bytes make 22 Base64 digits plus "=="; without the padding 22 characters remain, the
        // length initWithUUIDString() asks for.
        return QString::fromLatin1(bytes.toBase64(QByteArray::OmitTrailingEquals));
    case HVUUIDStringFormatURLSafeBase64:
        return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
    case HVUUIDStringFormatASCII85: {
        // Every group as five digits, zero groups included, so that the text always has 20
        // characters and parses back (the "." shorthand for a zero group would shorten it).
        QString text;
        const auto *data = reinterpret_cast<const unsigned char *>(bytes.constData());
        for (int group = 0; group < 4; ++group) {
            const unsigned char *p = data + 4 * group;
            // The first byte is the highest: 00 00 01 02 gives 258. Widening before the shift
            // keeps a first byte of 0x80 or more out of an int's sign bit.
            const std::uint64_t value = (std::uint64_t(p[0]) << 24) | (std::uint64_t(p[1]) << 16)
                                        | (std::uint64_t(p[2]) << 8) | std::uint64_t(p[3]);
            text += QString::fromLatin1(pack_a85e(value));
        }
        return text;
    }
    default:
        return {};
    }
}

QString UUIDStringWithFormat(int format)
{
    return UUIDStringWithFormat(QUuid::createUuid(), format);
}

std::optional<QUuid> initWithUUIDString(const QString &text, int format)
{
    switch (format) {
    case HVUUIDStringFormatStandard: {
        // QUuid::fromString() also takes the form in braces, which has 38 characters and is turned
        // away here.
        if (text.size() != 36)
            return std::nullopt;
        const QUuid uuid = QUuid::fromString(text);
        // fromString() answers a null UUID for unreadable text, and also for the null UUID's own
        // text, so only the text tells them apart.
        if (uuid.isNull() && text != QStringLiteral("00000000-0000-0000-0000-000000000000"))
            return std::nullopt;
        return uuid;
    }
    case HVUUIDStringFormatBase64:
    case HVUUIDStringFormatURLSafeBase64: {
        if (text.size() != 22)
            return std::nullopt;
        const auto ascii = asciiBytes(text);
        if (!ascii)
            return std::nullopt;
        const auto options = format == HVUUIDStringFormatBase64
                                 ? QByteArray::Base64Encoding
                                 : QByteArray::Base64UrlEncoding;
        // Puts back the padding the writer left off. The abort option makes a character outside
        // the alphabet fail; otherwise it would be skipped.
        const auto result = QByteArray::fromBase64Encoding(*ascii + "==", options | QByteArray::AbortOnBase64DecodingErrors);
        if (!result || result.decoded.size() != 16)
            return std::nullopt;
        return QUuid::fromRfc4122(result.decoded);
    }
    case HVUUIDStringFormatASCII85: {
        if (text.size() != 20 || !isASCII85String(text))
            return std::nullopt;
        const QByteArray ascii = text.toLatin1();
        unsigned char bytes[16];
        if (decode_asc85(bytes, 16, ascii.constData()) < 0)
            return std::nullopt;
        return QUuid::fromRfc4122(QByteArrayView(bytes, 16));
    }
    default:
        return std::nullopt;
    }
}

bool isASCII85String(const QString &text)
{
    static const QString alphabet = QString::fromLatin1(get_alphabet_a85());
    for (QChar c : text)
        if (!alphabet.contains(c))
            return false;
    return true;
}

int compare(const QUuid &a, const QUuid &b)
{
    const QByteArray left = a.toRfc4122();
    const QByteArray right = b.toRfc4122();
    const int order = std::memcmp(left.constData(), right.constData(), 16);
    // memcmp() promises only the sign of its result, so it is reduced to -1, 0 or 1.
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

} // namespace TBExtensions

namespace NSUUID_TBExtensions {

bool isUUIDStringWithFormat(const QString &text, int format)
{
    return TBExtensions::initWithUUIDString(text, format).has_value();
}

} // namespace NSUUID_TBExtensions
