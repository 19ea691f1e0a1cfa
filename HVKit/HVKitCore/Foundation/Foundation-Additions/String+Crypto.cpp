/*
 * The two shorter djb2 forms both start from the same 64-bit hash: one narrows it to 32 bits, the
 * other spells it in base 36. Masking adds salt code units and unmasking subtracts them, so both
 * directions need the same salt and check its length before indexing it. The SHA-256 digest is
 * separate and works on UTF-8 bytes instead of code units. No state is kept between calls.
 */
#include "String+Crypto.h"

#include "HVDebug.h"

#include <QCryptographicHash>

namespace Crypto {

quint64 djb2Hash(const QString &text)
{
    quint64 h = 5381;
    for (QChar c : text)
        h = h * 33 + c.unicode();
    return h;
}

quint32 djb2Hash_32Bit(const QString &text)
{
    const quint64 h = djb2Hash(text);
    // The limit itself passes unmasked: 2^31 stays 2147483648, while 2^31 + 1 becomes 1.
    if (h <= (quint64(1) << 31))
        return quint32(h);
    return quint32(h & 0x7fffffffu);
}

QString stringForHash(const QString &text)
{
    static constexpr char16_t alphabet[] = u"abcdefghijklmnopqrstuvwxyz0123456789";
    quint64 h = djb2Hash(text);
    QString name;
    if (h == 0)
        return name;
    for (;;) {
        name.append(QChar(alphabet[h % 36]));
        if (h < 36)
            break;
        h /= 36;
    }
    return name;
}

QString stringByEncryptingWithSalt(const QString &text, const QString &salt)
{
    if (!hvdebug::compareIntegers(salt.size(), text.size(), std::greater_equal<long long>(), "salt.length", ">=",
                                  "self.length", HV_CHECK_SITE(false)))
        return {};
    QStringList numbers;
    numbers.reserve(text.size());
    // Code units are paired by index: "a" (97) with salt "b" (98) gives "195".
    for (qsizetype i = 0; i < text.size(); ++i)
        numbers.append(QString::number(uint(text.at(i).unicode()) + uint(salt.at(i).unicode())));
    return numbers.join(u',');
}

QString stringByDecryptingWithSalt(const QString &text, const QString &salt)
{
    // Splitting an empty text would give one empty piece, which counts as a character to unmask.
    // Null and empty texts stay distinct.
    if (text.isEmpty())
        return text.isNull() ? QString() : QStringLiteral("");
    const QStringList encodingArray = text.split(u',');
    if (!hvdebug::compareIntegers(salt.size(), encodingArray.size(), std::greater_equal<long long>(), "salt.length",
                                  ">=", "encodingArray.count", HV_CHECK_SITE(false)))
        return {};
    QString result;
    result.reserve(encodingArray.size());
    for (qsizetype i = 0; i < encodingArray.size(); ++i) {
        // A piece that is no number reads as 0; the mask below then wraps the difference into 16
        // bits.
        const qint64 value = encodingArray.at(i).trimmed().toLongLong();
        result.append(QChar(char16_t((value - salt.at(i).unicode()) & 0xffff)));
    }
    return result;
}

QString sha256EncodedString(const QString &text)
{
    QByteArray bytes = text.toUtf8();
    const qsizetype zero = bytes.indexOf('\0');
    if (zero >= 0)
        bytes.truncate(zero);
    const quint64 dataStringLen = quint64(bytes.size());
    if (!HVEnsure(dataStringLen < 4294967295U))
        return {};
    const QByteArray digest = QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
    QString result;
    // 64 digits and 7 dashes.
    result.reserve(71);
    for (int i = 0; i < digest.size(); ++i) {
        if (i > 0 && i % 4 == 0)
            result.append(u'-');
        result.append(QStringLiteral("%1").arg(uint(uchar(digest.at(i))), 2, 16, QLatin1Char('0')));
    }
    return result;
}

} // namespace Crypto
