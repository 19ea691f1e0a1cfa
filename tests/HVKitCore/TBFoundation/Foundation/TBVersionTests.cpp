#include "TBVersion.h"

#include "Error+TBExtensions.h"

#include <gtest/gtest.h>

TEST(TBVersion, ParsesAndWritesTexts)
{
    struct Case
    {
        const char *text;
        int major, minor, revision, build;
        const char *written;
    };
    const Case cases[] = {
        {"1.2", 1, 2, 0, 0, "1.2"},
        {"1.2.0.0", 1, 2, 0, 0, "1.2"},
        {"1.0.3", 1, 0, 3, 0, "1.0.3"},
        {"1.x", 1, 0, 0, 0, "1"},
        {"2.1.0.7", 2, 1, 0, 7, "2.1.0.7"},
        {" 3.+4.5a", 3, 4, 5, 0, "3.4.5"},
        {"1.-2.1", 1, -2, 1, 0, "1.-2.1"},
        {"7", 7, 0, 0, 0, "7"},
    };
    for (const Case &c : cases) {
        const auto version = TBVersion::versionFromString(QString::fromUtf8(c.text));
        ASSERT_TRUE(version) << c.text;
        EXPECT_EQ(version->major(), c.major) << c.text;
        EXPECT_EQ(version->minor(), c.minor) << c.text;
        EXPECT_EQ(version->revision(), c.revision) << c.text;
        EXPECT_EQ(version->build(), c.build) << c.text;
        EXPECT_EQ(version->stringRepresentation(), QString::fromUtf8(c.written)) << c.text;
    }
    EXPECT_EQ(TBVersion(1, 2).description(), QStringLiteral("<TBVersion 1.2>"));
}

TEST(TBVersion, BadTextsFailWithCode33)
{
    for (const QString &text : {QString(), QStringLiteral("1.2.3.4.5")}) {
        platform::Error error;
        EXPECT_FALSE(TBVersion::initWithStringRepresentation(text, &error)) << text.toStdString();
        EXPECT_EQ(error.domain(), TBErrorDomain);
        EXPECT_EQ(error.code(), 33);
        EXPECT_EQ(error.localizedDescription(), QStringLiteral("Invalid version string: %1").arg(text));
    }
    EXPECT_FALSE(TBVersion::versionFromString(QStringLiteral("1.2.3.4.5")));
}

TEST(TBVersion, ComparesPartByPart)
{
    EXPECT_EQ(TBVersion(2, 0).compare(TBVersion(1, 99, 99, 99)), 1);
    EXPECT_EQ(TBVersion(1, 9).compare(TBVersion(1, 10)), -1);
    EXPECT_EQ(TBVersion(1, 2, 3, 4).compare(TBVersion(1, 2, 3, 5)), -1);
    EXPECT_EQ(*TBVersion::versionFromString(QStringLiteral("1.2")), *TBVersion::versionFromString(QStringLiteral("1.2.0.0")));
    EXPECT_FALSE(TBVersion(1, 2) == TBVersion(1, 2, 0, 1));
}
