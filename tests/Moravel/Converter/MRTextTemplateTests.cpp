// The text templates of the exchange writers: one-pass filling, blocks and name cutting.

#include "MRTextTemplate.h"

#include <gtest/gtest.h>

// Named as well, so that the file can share a unity batch with the other converter tests.
namespace {
namespace texttemplate {

const QStringList Keys{QStringLiteral("author"), QStringLiteral("route-name")};

TEST(MRTextTemplate, FillsInOnePassAndLeavesOtherSignsAlone)
{
    struct Case
    {
        QString text;
        QList<QString> values;
        QString expected;
    };
    const QList<Case> cases = {
        // A value holding a placeholder is not filled again.
        {QStringLiteral("<n>@route-name@</n> by @author@"),
         {QStringLiteral("Moravel"), QStringLiteral("@author@ & co")},
         QStringLiteral("<n>@author@ & co</n> by Moravel")},
        // Every occurrence, back to back.
        {QStringLiteral("@author@@author@"), {QStringLiteral("A"), QStringLiteral("B")}, QStringLiteral("AA")},
        // An "@" that encloses no key stays, and its closing sign may open the next placeholder.
        {QStringLiteral("mail@host@author@ @x@"), {QStringLiteral("A"), QString()}, QStringLiteral("mail@hostA @x@")},
        // A lone sign at the end stays.
        {QStringLiteral("50 @"), {QStringLiteral("A"), QStringLiteral("B")}, QStringLiteral("50 @")},
        // A null value keeps the placeholder for a later fill.
        {QStringLiteral("@route-name@|@author@"), {QStringLiteral("A"), QString()}, QStringLiteral("@route-name@|A")},
        {QString(), {QStringLiteral("A"), QStringLiteral("B")}, QString()},
    };
    for (const Case &c : cases)
        EXPECT_EQ(MRTextTemplate(c.text, Keys).filled(c.values), c.expected) << c.text.toStdString();

    // Filled many times, the text is split only once and gives the same each time.
    const MRTextTemplate perPoint(QStringLiteral("<p>@author@</p>"), Keys);
    QString out;
    for (const char *value : {"1", "2", "3"})
        perPoint.appendFilled(out, {QString::fromLatin1(value), QString()});
    EXPECT_EQ(out, QStringLiteral("<p>1</p><p>2</p><p>3</p>"));
}

TEST(MRTextTemplate, ABlockRunsFromItsFirstOpeningToTheFollowingClosingTag)
{
    const QString text = QStringLiteral("a<it>x<it>y</it>z</it>b");
    const MRTextTemplate::Block block = MRTextTemplate::blockNamed(text, QStringLiteral("it"));
    ASSERT_TRUE(block.isValid());
    EXPECT_EQ(block.begin, 1);
    EXPECT_EQ(block.end, 16);
    EXPECT_EQ(block.content, QStringLiteral("x<it>y"));

    EXPECT_FALSE(MRTextTemplate::blockNamed(QStringLiteral("<it>open only"), QStringLiteral("it")).isValid());
    EXPECT_FALSE(MRTextTemplate::blockNamed(QStringLiteral("</it><it>"), QStringLiteral("it")).isValid());
    EXPECT_FALSE(MRTextTemplate::blockNamed(QStringLiteral("<it a=\"1\"></it>"), QStringLiteral("it")).isValid());
}

TEST(MRTextTemplate, NamesAreCutAtCharacterBoundariesAndEscaped)
{
    const QString clef = QString::fromUtf8("\xF0\x9D\x84\x9E"); // U+1D11E, two UTF-16 units
    struct Case
    {
        QString text;
        qsizetype length;
        QString expected;
    };
    const QList<Case> cases = {
        {QStringLiteral("Zürich–Uetliberg Loop"), 15, QStringLiteral("Zürich–Uetliber")},
        {QStringLiteral("short"), 15, QStringLiteral("short")},
        // The pair would be halved at 15: the cut moves before it.
        {QStringLiteral("abcdefghijklmn") + clef + QStringLiteral("z"), 15, QStringLiteral("abcdefghijklmn")},
        {QStringLiteral("abcdefghijklm") + clef + QStringLiteral("z"), 15, QStringLiteral("abcdefghijklm") + clef},
        {clef, 1, QString()},
    };
    for (const Case &c : cases)
        EXPECT_EQ(MRTextTemplate::leftAtCharacterBoundary(c.text, c.length), c.expected) << c.text.toStdString();

    EXPECT_EQ(MRTextTemplate::escaped(QStringLiteral("a<b> & \"c\"")), QStringLiteral("a&lt;b&gt; &amp; &quot;c&quot;"));
}

TEST(MRTextTemplate, ResourcesAreFoundByNameAndType)
{
    EXPECT_TRUE(MRTextTemplate::resourceText(QStringLiteral("template-Course"), QStringLiteral("tcx"))
                    .contains(QStringLiteral("<Course-Iterator>")));
    EXPECT_TRUE(MRTextTemplate::resourceText(QStringLiteral("template-Course"), QStringLiteral("gpx")).isNull());
}

} // namespace texttemplate
} // namespace
