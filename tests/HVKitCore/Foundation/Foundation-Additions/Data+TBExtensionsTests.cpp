/*
 * Checks SHA-1 digests and the Base64, Base64URL and hexadecimal text forms of byte arrays.
 * Encoders are compared with known texts and read back where a decoder exists. The Base64URL
 * decoder answers bad text with an empty optional, while the hexadecimal one throws, so their
 * callers need different handling.
 */
#include "Data+Base64Encoding.h"
#include "Data+TBExtensions.h"

#include "Platform/Foundation/InvalidArgumentException.h"

#include <gtest/gtest.h>

using namespace TBExtensions;

namespace {

TEST(DataTBExtensions, Sha1)
{
    EXPECT_EQ(sha1String({}), QStringLiteral("da39a3ee5e6b4b0d3255bfef95601890afd80709"));
    EXPECT_EQ(sha1String("abc"), QStringLiteral("a9993e364706816aba3e25717850c26c9cd0d89d"));
    EXPECT_EQ(sha1("abc").size(), 20);
}

TEST(DataTBExtensions, Base64WithAndWithoutLines)
{
    const QByteArray data(100, 'x');
    const QString lines = encodeBase64WithNewlines(data, true);
    const QStringList parts = lines.split(u'\n');
    // 100 bytes give 136 characters: 64, 64 and 8. The exact 64 after splitting at the line feed
    // also shows that no carriage return is written.
    ASSERT_EQ(parts.size(), 3);
    EXPECT_EQ(parts[0].size(), 64);
    EXPECT_EQ(parts[1].size(), 64);
    // Without a flag the encoder breaks lines.
    EXPECT_EQ(lines, encodeBase64(data));
    EXPECT_FALSE(encodeBase64WithNewlines(data, false).contains(u'\n'));
    EXPECT_EQ(encodeBase64WithNewlines("ab", false), QStringLiteral("YWI="));

    EXPECT_EQ(Base64Encoding::dataWithBase64EncodedString(QStringLiteral("YWI="), 0), QByteArray("ab"));
    EXPECT_FALSE(Base64Encoding::dataWithBase64EncodedString(QStringLiteral("Y*I="), 0));
    EXPECT_EQ(Base64Encoding::dataWithBase64EncodedString(lines, Base64Encoding::Base64DecodingIgnoreUnknownCharacters),
              data);
}

TEST(DataTBExtensions, Base64URL)
{
    const QByteArray bytes("\xfb\xff", 2);
    // Plain Base64 would be "+/8="; the URL form swaps both symbols and drops the padding.
    EXPECT_EQ(encodeBase64URL(bytes), QStringLiteral("-_8"));
    EXPECT_EQ(encodeBase64URL({}), QString());
    EXPECT_EQ(initWithBase64URLRepresentation(QStringLiteral("-_8")), bytes);
    // One trailing dot is tolerated; the "a.bc" below shows that a dot inside is not.
    EXPECT_EQ(initWithBase64URLRepresentation(QStringLiteral("-_8.")), bytes);

    // Empty text, a length of 4n + 1 that no byte count produces, padding, the plain alphabet, an
    // inner dot and a non-ASCII letter.
    for (const char *bad : {"", "abcde", "-_8=", "ab+/", "a.bc", "ab\xc3\xa9"}) {
        EXPECT_FALSE(initWithBase64URLRepresentation(QString::fromUtf8(bad))) << bad;
    }
    // Lengths 1 to 9 cover each remainder of three. 0 is left out because empty text is rejected
    // on reading.
    for (int length = 1; length < 10; ++length) {
        QByteArray data;
        for (int i = 0; i < length; ++i)
            data.append(static_cast<char>(250 - i * 17));
        EXPECT_EQ(initWithBase64URLRepresentation(encodeBase64URL(data)), data) << length;
    }
}

TEST(DataTBExtensions, Hexadecimal)
{
    EXPECT_EQ(hexadecimalRepresentation(QByteArray("\x00\xab", 2)), QStringLiteral("00ab"));
    EXPECT_EQ(hexadecimalRepresentation({}), QString());
    EXPECT_EQ(dataWithHexadecimalRepresentation(QStringLiteral("00 AB")), QByteArray("\x00\xab", 2));
    // White space may even split the two digits of one byte.
    EXPECT_EQ(dataWithHexadecimalRepresentation(QStringLiteral("0\t0\nab")), QByteArray("\x00\xab", 2));

    // An odd digit count, a non-digit, no digits at all and a non-ASCII letter must all throw.
    for (const char *bad : {"abc", "0g", "", "  ", "00\xc3\xa9"}) {
        try {
            dataWithHexadecimalRepresentation(QString::fromUtf8(bad));
            ADD_FAILURE() << "no exception for " << bad;
        } catch (const platform::InvalidArgumentException &e) {
            EXPECT_EQ(e.reason(), QStringLiteral("initWithHexadecimalRepresentation:: invalid hexadeciaml string data"));
        }
    }
}

} // namespace
