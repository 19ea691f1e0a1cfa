/*
 * Checks Base64 writing with its line length and line end options, and reading in strict and
 * lenient mode. Qt's own encoder supplies the expected text, and the wrapped outputs are split,
 * measured and joined again to compare with it. Decoders return an optional, so rejected input is
 * distinct from input that decodes to no bytes.
 */
#include "Data+Base64Encoding.h"

#include <QStringList>

#include <gtest/gtest.h>

using namespace Base64Encoding;

namespace {

// 120 bytes give 160 characters: lines of 64, 64 and 32 (or 76, 76 and 8).
TEST(DataBase64Encoding, LineLengthsAndLineEnds)
{
    QByteArray data;
    for (int i = 0; i < 120; ++i)
        data.append(static_cast<char>(i * 7));
    const QString oneLine = QString::fromLatin1(data.toBase64());
    // 120 bytes are 40 groups of three, giving 40 * 4 = 160 characters without padding.
    ASSERT_EQ(oneLine.size(), 160);

    struct Case
    {
        unsigned options;
        QString lineEnd;
        int lineLength;
    };
    // A lineLength of 0 marks cases expected on one line. A length given without a line end falls
    // back to "\r\n".
    const Case cases[] = {
        {0, {}, 0},
        {Base64Encoding64CharacterLineLength | Base64EncodingEndLineWithLineFeed, "\n", 64},
        {Base64Encoding64CharacterLineLength, "\r\n", 64},
        {Base64Encoding76CharacterLineLength | Base64EncodingEndLineWithCarriageReturn, "\r", 76},
        {Base64Encoding76CharacterLineLength | Base64EncodingEndLineWithCarriageReturn
             | Base64EncodingEndLineWithLineFeed, "\r\n", 76},
        // Line ends without a line length change nothing.
        {Base64EncodingEndLineWithLineFeed, {}, 0},
    };
    for (const Case &c : cases) {
        const QString text = base64EncodedStringWithOptions(data, c.options);
        EXPECT_EQ(env_base64EncodedStringWithOptions(data, c.options), text) << c.options;
        if (c.lineLength == 0) {
            EXPECT_EQ(text, oneLine) << c.options;
            continue;
        }
        const QStringList lines = text.split(c.lineEnd);
        // Must be fatal, since the lines are indexed below.
        ASSERT_EQ(lines.size(), 3) << c.options;
        EXPECT_EQ(lines[0].size(), c.lineLength);
        EXPECT_EQ(lines[1].size(), c.lineLength);
        EXPECT_FALSE(text.endsWith(c.lineEnd)) << "lines are separated, not terminated";
        EXPECT_EQ(lines.join(QString()), oneLine);
    }
    // The older encoder writes one line.
    EXPECT_EQ(base64Encoding(data), oneLine);
    EXPECT_EQ(base64Encoding({}), QString());
}

TEST(DataBase64Encoding, DecodingRejectsForeignCharactersUnlessTold)
{
    const QByteArray data("any carnal pleasure.");
    // 80 bytes give 108 characters, enough to force a break after 64.
    const QString lines = base64EncodedStringWithOptions(data + data + data + data,
                                                         Base64Encoding64CharacterLineLength);
    ASSERT_TRUE(lines.contains(u'\n'));

    EXPECT_EQ(initWithBase64EncodedString(QStringLiteral("YWI="), 0), QByteArray("ab"));
    EXPECT_EQ(initWithBase64Encoding(QStringLiteral("YWI=")), QByteArray("ab"));
    // A null text decodes to empty bytes and is not an error.
    EXPECT_EQ(initWithBase64EncodedString(QString(), 0), QByteArray());

    // The line ends written by the encoder itself count as foreign characters, so wrapped text
    // needs the lenient option.
    EXPECT_FALSE(initWithBase64EncodedString(lines, 0));
    EXPECT_EQ(initWithBase64EncodedString(lines, Base64DecodingIgnoreUnknownCharacters), data + data + data + data);
    EXPECT_FALSE(initWithBase64Encoding(lines)) << "the older decoder takes no options";
    // A symbol outside the alphabet, a space, a non-ASCII letter after complete text, and padding
    // in the wrong place.
    for (const char *bad : {"Y*I=", "YW I=", "YWI=\xc3\xa9", "Y=WI"}) {
        EXPECT_FALSE(initWithBase64EncodedString(QString::fromUtf8(bad), 0)) << bad;
        EXPECT_FALSE(initWithBase64Encoding(QString::fromUtf8(bad))) << bad;
        EXPECT_FALSE(dataWithBase64EncodedString(QString::fromUtf8(bad), 0)) << bad;
    }
    EXPECT_EQ(dataWithBase64EncodedString(QStringLiteral("*YWI=*"), Base64DecodingIgnoreUnknownCharacters),
              QByteArray("ab"));
}

} // namespace
