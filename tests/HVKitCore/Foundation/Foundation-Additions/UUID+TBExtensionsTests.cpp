/*
 * Round-trips UUIDs through the text formats 0 to 3, feeds the parser damaged text and an unknown
 * format, and checks the order of two UUIDs. The damaged samples are cut from freshly written
 * valid text, so each differs from a good one in a single respect.
 */
#include "UUID+TBExtensions.h"

#include <gtest/gtest.h>

using namespace TBExtensions;

namespace {

TEST(UUIDTBExtensions, FormatsRoundTrip)
{
    // Whole four-byte groups of zeros and ones, which random UUIDs practically never have. Format
    // 3 must still give 20 characters here, so a zero group may not be shortened.
    const QUuid zeroGroups = QUuid::fromRfc4122(QByteArray::fromHex("00000000ffffffff0000000012345678"));
    const QList<QUuid> uuids{QUuid::createUuid(), QUuid::createUuid(), zeroGroups};
    const struct
    {
        int format;
        qsizetype length;
    } formats[] = {{0, 36}, {1, 22}, {2, 22}, {3, 20}};
    for (const QUuid &uuid : uuids) {
        for (const auto &f : formats) {
            const QString text = UUIDStringWithFormat(uuid, f.format);
            EXPECT_EQ(text.size(), f.length) << f.format << " " << text.toStdString();
            // Parsing must stop the test when it fails, because the result is dereferenced next.
            const auto parsed = initWithUUIDString(text, f.format);
            ASSERT_TRUE(parsed.has_value()) << f.format << " " << text.toStdString();
            EXPECT_EQ(*parsed, uuid) << f.format;
            EXPECT_TRUE(NSUUID_TBExtensions::isUUIDStringWithFormat(text, f.format));
        }
    }
    EXPECT_EQ(UUIDStringWithFormat(zeroGroups, 0), QStringLiteral("00000000-FFFF-FFFF-0000-000012345678"));
    EXPECT_FALSE(UUIDStringWithFormat(3).contains(u'.'));
}

TEST(UUIDTBExtensions, RejectsMalformedText)
{
    const QString good2 = UUIDStringWithFormat(2);
    const QString good3 = UUIDStringWithFormat(3);
    const struct
    {
        QString text;
        int format;
    } cases[] = {
        {good2.left(21), 2},
        {good2 + u'A', 2},
        {good2.left(21) + u'+', 2}, // "+" is not URL-safe
        {good2.left(21) + u'\u00e9', 1},
        {good3.left(19) + u' ', 3},
        {good3.left(19), 3},
        {QStringLiteral("not-a-uuid-at-all-not-a-uuid-at-all!"), 0},
        {good2, 7},
    };
    for (const auto &c : cases)
        EXPECT_FALSE(initWithUUIDString(c.text, c.format).has_value()) << c.text.toStdString() << " " << c.format;
    EXPECT_TRUE(isASCII85String(QString()));
    EXPECT_FALSE(isASCII85String(QStringLiteral("abc.")));
}

TEST(UUIDTBExtensions, CompareIsUnsignedByteOrder)
{
    // The first bytes are 0x7f and 0x80. Read as signed they would be 127 and -128, and the order
    // would flip.
    const QUuid low = QUuid::fromRfc4122(QByteArray::fromHex("7f000000000000000000000000000000"));
    const QUuid high = QUuid::fromRfc4122(QByteArray::fromHex("80000000000000000000000000000000"));
    EXPECT_EQ(compare(low, high), -1);
    EXPECT_EQ(compare(high, low), 1);
    EXPECT_EQ(compare(high, high), 0);
}

} // namespace
