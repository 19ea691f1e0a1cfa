#include "TBRTFParser.h"

#include "OutputCapture.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The header a word processor writes, then a body with an escaped byte, styled runs, an
// escaped line break and a plain line break inside a paragraph.
const char *const documentFixture = R"({\rtf1\ansi\ansicpg1252\cocoartf2639
\cocoatextscaling0\cocoaplatform0{\fonttbl\f0\fswiss\fcharset0 Helvetica;\f1\fnil\fcharset0 Menlo-Regular;}
{\colortbl;\red255\green255\blue255;\red0\green0\blue0;}
{\*\expandedcolortbl;;\cssrgb\c0\c0\c0;}
{\info{\title Notes}{\author Someone}}
\paperw11900\paperh16840\margl1440\margr1440\vieww11520\viewh8400\viewkind0
\pard\tx566\tx1133\pardirnatural\partightenfactor0

\f0\fs24 \cf0 Hello Caf\'e9 and B\'e4r\
{\b bold} text and \i italic\i0  too,
joined\
Last line}
)";

// The body of `unrtf --text`: what follows the line of dashes after its header comments.
QString unrtfText(const QString &file)
{
    QProcess unrtf;
    unrtf.start(QStringLiteral("unrtf"), {QStringLiteral("--text"), file});
    if (!unrtf.waitForFinished(30000))
        return QStringLiteral("<unrtf did not finish>");
    // unrtf writes the characters of the document's code page as single bytes.
    const QString output = QString::fromLatin1(unrtf.readAllStandardOutput());
    const qsizetype rule = output.indexOf(QStringLiteral("-----------------\n"));
    return rule < 0 ? output : output.mid(rule + 18);
}

TEST(TBRTFParser, PlainTextEqualsUnrtf)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath("notes.rtf");
    {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(documentFixture);
    }
    const QString expected = unrtfText(file);
    ASSERT_TRUE(expected.contains(QStringLiteral("Caf\u00e9"))) << expected.toStdString();
    TBRTFParser parser(documentFixture);
    EXPECT_EQ(parser.string(), expected);
    EXPECT_EQ(parser.string(), QStringLiteral("Hello Caf\u00e9 and B\u00e4r\nbold text and italic too,joined\nLast line"));
}

TEST(TBRTFParser, BodySteps)
{
    struct Case
    {
        const char *body;
        QString expected;
    };
    const Case cases[] = {
        {"\\f0\\fs24 \\cf0 Hello", "Hello"},
        {"\\f0\\fs24 \\u8364 5", QStringLiteral("\u20ac5")},
        // Too small, or fewer than four digits: dropped as control words with their blank.
        {"\\f0\\fs24 a\\u1000 b\\u945 c", "abc"},
        {"\\f0\\fs24 a\\u1001 b", QStringLiteral("a\u03e9b")},
        {"\\f0\\fs24 one\\\ntwo\nthree\rfour", "one\ntwothreefour"},
        {"\\f0\\fs24 {\\b bold} {\\i x}", "bold x"},
        // Text before the first font selection is skipped; the blank that ends "\f0" is text.
        {"\\pard skipped \\f0 kept", " kept"},
        // Without a font selection the body begins after the header.
        {"\\pard plain", "plain"},
    };
    for (const Case &c : cases) {
        const QByteArray rtf = QByteArray("{\\rtf1\\ansi\\ansicpg1252\\cocoartf1{\\fonttbl\\f0 Helvetica;}") + c.body + "}";
        EXPECT_EQ(TBRTFParser(rtf).string(), c.expected) << c.body;
    }
}

TEST(TBRTFParser, CodePagesOfEscapes)
{
    struct Case
    {
        const char *codePage;
        QString expected;
    };
    const Case cases[] = {
        {"\\ansicpg1252", QStringLiteral("\u00e4")}, {"\\ansicpg1251", QStringLiteral("\u0434")},
        {"\\ansicpg1253", QStringLiteral("\u03b4")}, {"\\ansicpg1254", QStringLiteral("\u00e4")},
        {"\\ansicpg1250", QStringLiteral("\u00e4")}, {"\\ansicpg10000", QStringLiteral("\u2030")},
        {"\\ansicpg437", QStringLiteral("\u00e4")},
    };
    for (const Case &c : cases) {
        const QByteArray rtf = QByteArray("{\\rtf1\\ansi") + c.codePage + " \\f0\\fs24 \\'e4}";
        EXPECT_EQ(TBRTFParser(rtf).string(), c.expected) << c.codePage;
    }
    // A byte that is no character of the code page adds nothing and is reported.
    OutputCapture capture;
    EXPECT_EQ(TBRTFParser("{\\rtf1\\ansi\\ansicpg1252 \\f0\\fs24 a\\'81b}").string(), "ab");
    EXPECT_TRUE(capture.standardError().contains("#ensure failed for c"));
}

TEST(TBRTFParser, FailuresGiveTheEmptyText)
{
    const QByteArray broken[] = {
        "{\\rtf2 text}",
        "{\\rtf1\\ansi\\ansicpg1252 \\f0 no end",
        "plain text",
        "{\\rtf1\\ansi",
    };
    for (const QByteArray &rtf : broken) {
        OutputCapture capture;
        TBRTFParser parser(rtf);
        EXPECT_EQ(parser.string(), QString()) << rtf.constData();
        EXPECT_TRUE(capture.standardError().contains("RTF parse did fail.")) << rtf.constData();
    }
}

TEST(TBRTFParser, ParsesOnce)
{
    TBRTFParser parser("  {\\rtf1\\ansi\\ansicpg1252 \\f0\\fs24 once}\n");
    EXPECT_EQ(parser.string(), "once");
    EXPECT_EQ(parser.string(), "once");
    // A second parse starts where the first ended and finds no header.
    OutputCapture capture;
    EXPECT_FALSE(parser.parse());
    EXPECT_EQ(parser.string(), "once");
}

} // namespace
