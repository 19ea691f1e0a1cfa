#include "String+Crypto.h"

#include "OutputCapture.h"

#include <gtest/gtest.h>

namespace {

TEST(StringCrypto, Djb2HashesAndNames)
{
    struct Case
    {
        QString text;
        quint64 hash;
        quint32 hash32;
        QString name;
    };
    // Values computed independently (python3) from the definition of djb2 over UTF-16 code units.
    const Case cases[] = {
        {"", 5381, 5381, "rfe"},
        {"abc", 193485963, 193485963, "d0chhd"},
        {"Track_0123456789abcdefghijkl", 9903901602866018036ull, 1631598324, "6bl2q2be23idc"},
        {QStringLiteral("éx"), 5867718, 5867718, "gu1rd"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(Crypto::djb2Hash(c.text), c.hash) << c.text.toStdString();
        EXPECT_EQ(Crypto::djb2Hash_32Bit(c.text), c.hash32) << c.text.toStdString();
        EXPECT_EQ(Crypto::stringForHash(c.text), c.name) << c.text.toStdString();
    }
}

TEST(StringCrypto, MaskingRoundTripsWithTheSameSalt)
{
    const QString salt = QStringLiteral("a salt that is long enough for the texts ü");
    for (const QString &text : {QStringLiteral(""), QStringLiteral("abc"), QStringLiteral("pässwörd 42"),
                                QStringLiteral("\U0001F600 smile")}) {
        const QString masked = Crypto::stringByEncryptingWithSalt(text, salt);
        EXPECT_EQ(Crypto::stringByDecryptingWithSalt(masked, salt), text) << text.toStdString();
    }
    // Each number is the sum of the two code units at its index.
    EXPECT_EQ(Crypto::stringByEncryptingWithSalt("abc", "ABC"), "162,164,166");
    EXPECT_EQ(Crypto::stringByDecryptingWithSalt("162,164,166", "ABC"), "abc");
}

TEST(StringCrypto, ShortSaltIsReportedAndRefused)
{
    {
        OutputCapture capture;
        EXPECT_TRUE(Crypto::stringByEncryptingWithSalt("secret", "abc").isNull());
        const QByteArray written = capture.standardError();
        EXPECT_TRUE(written.contains("salt.length >= self.length (3 >= 6)")) << written.toStdString();
    }
    {
        OutputCapture capture;
        EXPECT_TRUE(Crypto::stringByDecryptingWithSalt("1,2,3,4", "abc").isNull());
        const QByteArray written = capture.standardError();
        EXPECT_TRUE(written.contains("salt.length >= encodingArray.count (3 >= 4)")) << written.toStdString();
    }
}

TEST(StringCrypto, Sha256AsGroupedHex)
{
    // sha256sum of "abc" and of the UTF-8 bytes of "Grüße".
    EXPECT_EQ(Crypto::sha256EncodedString("abc"),
              "ba7816bf-8f01cfea-414140de-5dae2223-b00361a3-96177a9c-b410ff61-f20015ad");
    EXPECT_EQ(Crypto::sha256EncodedString(QStringLiteral("Grüße")),
              "f83e0397-96c6453a-10f5519e-39fd1139-01572316-a1a8ea07-cb525d28-01dfd074");
    // The digest covers the bytes before the first zero.
    EXPECT_EQ(Crypto::sha256EncodedString(QString::fromUtf16(u"abc\0def", 7)), Crypto::sha256EncodedString("abc"));
}

} // namespace
