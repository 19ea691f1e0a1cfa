#include "String+HTMLEncoding.h"
#include "String+URLEncoding.h"

#include <gtest/gtest.h>

namespace {

TEST(StringHTMLEncoding, DecodingEntities)
{
    struct Case
    {
        QString text;
        QString expected;
    };
    const Case cases[] = {
        {"&amp;lt;b&amp;gt;x", "x"},
        {" a&nbsp;b ", "a b"},
        {"  no entities <b>kept</b>  ", "no entities <b>kept</b>"},
        {"&Auml;rger &uuml;ber &szlig; &quot;x&quot; &ndash; it&#39;s", QStringLiteral("Ärger über ß \"x\" - it's")},
        {"line&#xD;\r\nnext", "line\nnext"},
        {"1 &lt; 2", "1 < 2"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(HTMLEncoding::stringByDecodingHTMLEntities(c.text), c.expected) << c.text.toStdString();
}

TEST(StringHTMLEncoding, StrippingTagsExceptKeptOnes)
{
    EXPECT_EQ(HTMLEncoding::stringByStrippingTagsIgnoring("<p>x</p><b>y</b>", {"b"}), "x <b>y</b>");
    EXPECT_EQ(HTMLEncoding::stringByStrippingTagsIgnoring("<p>x</p><b>y</b>"), "x  y");
    EXPECT_EQ(HTMLEncoding::stringByStrippingTagsIgnoring("<a href=\"u\">link</a> text"), "link  text");
    // Without "<" the text comes back as it is, untrimmed.
    EXPECT_EQ(HTMLEncoding::stringByStrippingTagsIgnoring("  plain  "), "  plain  ");
    EXPECT_TRUE(HTMLEncoding::stringByStrippingTagsIgnoring(QString()).isNull());
}

TEST(StringURLEncoding, QueryValueEscaping)
{
    struct Case
    {
        QString text;
        QString expected;
    };
    const Case cases[] = {
        {"a b", "a%20b"},
        {"#$&+,/:;=?@", "%23%24%26%2B%2C%2F%3A%3B%3D%3F%40"},
        {"x-y_z.~!*'()", "x-y_z.~!*'()"},
        {"100%", "100%25"},
        {QStringLiteral("Zürich"), "Z%C3%BCrich"},
        {"\"<>\\^`{|}[]", "%22%3C%3E%5C%5E%60%7B%7C%7D%5B%5D"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(URLEncoding::stringByEncodedURLString(c.text), c.expected) << c.text.toStdString();
    EXPECT_EQ(URLEncoding::encodedURLStringUsingEncoding(QStringLiteral("Zürich"), QStringConverter::Latin1),
              "Z%FCrich");
}

TEST(StringURLEncoding, StrippingURLPunctuation)
{
    EXPECT_EQ(URLEncoding::stringByStrippingURLComponents(" a/b?c=d "), "abcd");
    EXPECT_EQ(URLEncoding::stringByStrippingURLComponents("#$&+,/\\:;=?@x"), "x");
}

} // namespace
