#include "String+TBExtensions.h"

#include "Platform/Foundation/Error.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

TEST(StringTBExtensions, Base64IgnoresForeignCharacters)
{
    EXPECT_EQ(TBExtensions::decodeBase64Error("aGVs\nbG8g d29y bGQ=").value_or("?"), QByteArray("hello world"));
    EXPECT_EQ(TBExtensions::decodeBase64Error("aGVsbG8=*").value_or("?"), QByteArray("hello"));
    EXPECT_EQ(TBExtensions::decodeBase64Error("").value_or("?"), QByteArray());
    for (const char *broken : {"a", "aGVsbG8", "aGV=bG8="}) {
        platform::Error error;
        EXPECT_FALSE(TBExtensions::decodeBase64Error(broken, &error).has_value()) << broken;
        EXPECT_FALSE(error.isNull()) << broken;
    }
}

TEST(StringTBExtensions, CaseAndSuffixHelpers)
{
    EXPECT_EQ(TBExtensions::stringWithLowercaseFirstLetter("Name"), "name");
    EXPECT_EQ(TBExtensions::stringWithUppercaseFirstLetter(QStringLiteral("über")), QStringLiteral("Über"));
    EXPECT_EQ(TBExtensions::stringWithUppercaseFirstLetter(""), "");
    EXPECT_EQ(TBExtensions::stringByDeletingSuffix("file.gpx", "1234"), "file");
    EXPECT_EQ(TBExtensions::URLHostByAddingRequiredBrackets("::1"), "[::1]");
    EXPECT_EQ(TBExtensions::URLHostByAddingRequiredBrackets("[::1]"), "[::1]");
    EXPECT_EQ(TBExtensions::URLHostByAddingRequiredBrackets("host"), "host");
}

TEST(StringTBExtensions, SubstringOfMatchGroup)
{
    const QString text = "2014-05-06";
    const QRegularExpression expression("(\\d+)-(\\d+)(x)?");
    const QRegularExpressionMatch match = expression.match(text);
    EXPECT_EQ(TBExtensions::substringWithMatch(text, &match, 2), "05");
    EXPECT_EQ(TBExtensions::substringWithMatch(text, &match, 0), "2014-05");
    EXPECT_TRUE(TBExtensions::substringWithMatch(text, &match, 3).isNull());
    EXPECT_TRUE(TBExtensions::substringWithMatch(text, nullptr, 1).isNull());
}

TEST(StringTBExtensions, SelectorNamesFromKeys)
{
    EXPECT_EQ(TBSelectorByExtendingKey("distance", nullptr, 0, "ValueType", 9), "distanceValueType");
    EXPECT_EQ(TBSelectorByExtendingKey("distance", nullptr, 0, "ValueTypeInContext:", 19),
              "distanceValueTypeInContext:");
    EXPECT_EQ(TBSelectorByExtendingKey("name", "setXYZ", 3, ":", 1), "setName:");
    EXPECT_EQ(TBSelectorByExtendingKey("name", nullptr, 0, nullptr, 0), "name");
}

} // namespace
