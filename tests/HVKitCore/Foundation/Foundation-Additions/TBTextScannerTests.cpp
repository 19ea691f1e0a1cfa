#include "TBTextScanner.h"

#include <gtest/gtest.h>

namespace {

TEST(TBTextScanner, NestedAndFlatDelimiterSpans)
{
    TBTextScanner nested("a{b{c}d}e");
    EXPECT_TRUE(nested.scanFrom("{", "}", true));
    EXPECT_EQ(nested.scanResultString(), "{b{c}d}");
    EXPECT_EQ(nested.position(), 8);

    TBTextScanner flat("a{b{c}d}e");
    EXPECT_TRUE(flat.scanFrom("{", "}", false));
    EXPECT_EQ(flat.scanResultString(), "{b{c}");
    EXPECT_EQ(flat.position(), 6);

    // An end delimiter before the next start: no span, nothing moves.
    TBTextScanner endFirst("a}b{c}");
    EXPECT_FALSE(endFirst.scanFrom("{", "}", true));
    EXPECT_EQ(endFirst.position(), 0);

    // Unclosed: the position stays just after the start delimiter.
    TBTextScanner open("x{{y}");
    EXPECT_FALSE(open.scanFrom("{", "}", true));
    EXPECT_EQ(open.position(), 2);

    // Multi-character delimiters.
    TBTextScanner words("pre BEGIN x BEGIN y END z END post");
    EXPECT_TRUE(words.scanFrom("BEGIN", "END", true));
    EXPECT_EQ(words.scanResultString(), "BEGIN x BEGIN y END z END");
    EXPECT_TRUE(words.hasPrefix(" post"));
}

TEST(TBTextScanner, LookupsWithFailStrings)
{
    TBTextScanner scanner("ab;cd");
    EXPECT_FALSE(scanner.lookup("c", QStringList{";"}));
    EXPECT_EQ(scanner.position(), 0);
    EXPECT_TRUE(scanner.lookup("c"));
    EXPECT_EQ(scanner.position(), 3);
    scanner.setPosition(0);
    EXPECT_TRUE(scanner.lookupAfterAny({"d", "c"}));
    EXPECT_EQ(scanner.position(), 4);

    // At one index the literal wins over a fail string; a nil fail string is no fail string.
    TBTextScanner both("ab;cd");
    EXPECT_TRUE(both.lookup(";c", QString(";")));
    EXPECT_EQ(both.position(), 2);
    TBTextScanner nilFail("ab;cd");
    EXPECT_TRUE(nilFail.lookup("d", QString()));
    EXPECT_EQ(nilFail.position(), 4);

    // The earliest index wins; at one index, the earlier literal of the list.
    TBTextScanner any("xx<<yy");
    EXPECT_TRUE(any.lookupAny({"y", "<", "<<"}));
    EXPECT_EQ(any.position(), 2);
    any.setPosition(0);
    EXPECT_TRUE(any.lookupAfterAny({"<<", "<"}));
    EXPECT_EQ(any.position(), 4);
    EXPECT_FALSE(any.lookupAny({"z"}));
    EXPECT_EQ(any.position(), 4);
}

TEST(TBTextScanner, ScansAndTheirResults)
{
    TBTextScanner scanner("key=value;next");
    EXPECT_TRUE(scanner.scan("="));
    EXPECT_EQ(scanner.scanResultString(), "key=");
    EXPECT_EQ(scanner.position(), 4);
    EXPECT_TRUE(scanner.scanUntilAny({";", ","}));
    EXPECT_EQ(scanner.scanResultString(), "value");
    EXPECT_EQ(scanner.position(), 9);
    EXPECT_FALSE(scanner.scan("="));
    EXPECT_TRUE(scanner.scanResultString().isNull());
    EXPECT_EQ(scanner.position(), 9);
    EXPECT_FALSE(scanner.scan("t", QString(";")));
    EXPECT_TRUE(scanner.scan("t", QStringList{"z"}));
    EXPECT_EQ(scanner.scanResultString(), ";next");

    TBTextScanner look("ab[cd]ef");
    EXPECT_TRUE(look.lookFrom("[", "]"));
    EXPECT_EQ(look.scanResultString(), "[cd]");
    EXPECT_EQ(look.position(), 6);
    TBTextScanner halfLook("ab[cd");
    EXPECT_FALSE(halfLook.lookFrom("[", "]"));
    EXPECT_EQ(halfLook.position(), 2); // left at the first literal
}

TEST(TBTextScanner, LiteralsAtTheCursor)
{
    TBTextScanner scanner("{\\rtf1 text}");
    EXPECT_TRUE(scanner.eat(""));
    EXPECT_EQ(scanner.position(), 0);
    EXPECT_FALSE(scanner.eat("\\rtf"));
    EXPECT_TRUE(scanner.eatAny({"[", "{"}));
    EXPECT_TRUE(scanner.hasPrefix("\\rtf1"));
    EXPECT_TRUE(scanner.eat("\\rtf1"));
    EXPECT_EQ(scanner.remaining(), 6);
    EXPECT_TRUE(scanner.hasSuffix("text}"));
    scanner.setPosition(9);
    EXPECT_FALSE(scanner.hasSuffix("text}")); // the literal would start before the position
    EXPECT_TRUE(scanner.hasSuffix("xt}"));
    EXPECT_EQ(scanner.stringAtRange(NSMakeRange(1, 5)), "\\rtf1");

    scanner.setPosition(scanner.string().size());
    EXPECT_TRUE(scanner.isAtEnd());
    EXPECT_FALSE(scanner.lookup(""));
    EXPECT_FALSE(scanner.eat("x"));
    EXPECT_EQ(scanner.peek(), "");
}

TEST(TBTextScanner, PeekAndDescription)
{
    const QString text = QString(200, u'a') + "tail";
    TBTextScanner scanner(text);
    EXPECT_EQ(scanner.peek().size(), 150);
    scanner.setPosition(198);
    EXPECT_EQ(scanner.peek(), "aatail");
    const QString description = scanner.description();
    EXPECT_TRUE(description.contains("\n  index: 198")) << description.toStdString();
    EXPECT_TRUE(description.endsWith("\n  head: aatail")) << description.toStdString();
}

} // namespace
