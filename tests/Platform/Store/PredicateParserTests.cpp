/*
 * Drives the predicate format parser through Predicate::withFormat and judges it by the text
 * predicateFormat writes and by the Error it fills. Accepted formats are compared with an expected
 * text and then handed to expectRoundTrip, which parses the written text again. Refused formats
 * are compared by reason and by the offset that reportedPosition reads from the end of that
 * reason. The last test sends truncated and generated texts through the same two helpers, so a
 * change to the wording of the position suffix affects both kinds of failure check.
 */
#include "Platform/Foundation/Date.h"
#include "Platform/Store/Predicate.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <random>

using platform::Date;
using platform::Error;
using platform::Predicate;
using platform::PredicatePtr;

namespace {

// The position a parse error reports, or -1.
qsizetype reportedPosition(const Error &error)
{
    // The pattern is anchored at the end, so a number quoted elsewhere in the reason is not
    // mistaken for the offset. A reason ending in "at position 7" yields 7.
    const QRegularExpressionMatch match =
        QRegularExpression(QStringLiteral("at position (\\d+)$")).match(error.localizedFailureReason());
    // -1 lies outside the range of real offsets, so a reason without a position fails the exact
    // comparison as well as the lower bound in the random test.
    return match.hasMatch() ? match.captured(1).toLongLong() : -1;
}

// A predicate's text parses back to an equal predicate with the same text.
void expectRoundTrip(const PredicatePtr &predicate, const QString &context)
{
    const QString text = predicate->predicateFormat();
    Error error;
    // The second parse gets no arguments, so the written text has to carry the values itself. A
    // date passed for %@ must therefore come out as a literal such as CAST(1234.5, "NSDate").
    const PredicatePtr again = Predicate::withFormat(text, {}, &error);
    // A failed ASSERT leaves this helper but not the calling test, so a loop over many texts goes
    // on. It also guards the dereferences below.
    ASSERT_TRUE(again) << context.toStdString() << " wrote " << text.toStdString() << ": "
                       << error.localizedFailureReason().toStdString();
    // Dereferencing compares the predicates; comparing the two pointers would say nothing about
    // their content.
    EXPECT_TRUE(*again == *predicate) << context.toStdString() << " wrote " << text.toStdString();
    // Writing must settle after one pass: equal predicates that were spelled differently the
    // second time would pass the check above but fail here.
    EXPECT_EQ(again->predicateFormat(), text) << context.toStdString();
}

} // namespace

TEST(PredicateParser, WritesTheTextFormAndReadsItBack)
{
    struct Case
    {
        const char *format;
        // Placeholders take these from left to right, and %K uses up an entry just as a value
        // does: "%K >= %ld AND %K <= %ld" needs four.
        QVariantList arguments;
        // The expected normal form: keywords in capitals, "=<" written as "<=", "<>" as "!=", and
        // doubled parentheses dropped.
        const char *written;
    };
    // Some rows pin conversions that are easy to break. The specifier decides signedness, so a
    // quint64 with all bits set reads as -1 under %ld, while -1 reads as 18446744073709551615
    // under %lu. %c keeps just the "y" of "yz". Grouping survives too: "a =< 1 && b => 2 || c <>
    // 3" gains parentheses around its AND part, and "a == 1 AND (b == 2 AND c == 3)" is not
    // flattened into one list of three.
    const Case cases[] = {
        {"name BEGINSWITH[cd] %@", {QStringLiteral("abc")}, "name BEGINSWITH[cd] \"abc\""},
        {"ANY collections.identifier == %@", {QStringLiteral("x")}, "ANY collections.identifier == \"x\""},
        {"modificationDate > %@ AND objectEntity == %@", {QVariant::fromValue(Date(1234.5)), QStringLiteral("TNRoute")},
         "modificationDate > CAST(1234.5, \"NSDate\") AND objectEntity == \"TNRoute\""},
        {"collections.@count == 0 OR (collections.@count == 1 AND ANY collections.identifier == %@)",
         {QStringLiteral("u")},
         "collections.@count == 0 OR (collections.@count == 1 AND ANY collections.identifier == \"u\")"},
        {"(%K == %d) OR (%K == %d) || (%K == nil)",
         {QStringLiteral("qualifiedForActivities"), 8, QStringLiteral("qualifiedForActivities"), 0,
          QStringLiteral("qualifiedForActivities")},
         "qualifiedForActivities == 8 OR qualifiedForActivities == 0 OR qualifiedForActivities == nil"},
        {"%K >= %ld AND %K <= %ld", {QStringLiteral("regionLatitude_i"), -5, QStringLiteral("regionLatitude_i"), 9},
         "regionLatitude_i >= -5 AND regionLatitude_i <= 9"},
        {"index == %ld", {quint64(0xFFFFFFFFFFFFFFFFull)}, "index == -1"},
        {"index == %lu", {qint64(-1)}, "index == 18446744073709551615"},
        {"flagged == %@", {true}, "flagged == 1"},
        {"date >= %@", {QVariant::fromValue(Date(-86400))}, "date >= CAST(-86400, \"NSDate\")"},
        {"a == %f AND b == %s AND c == %c", {1.5, QStringLiteral("x"), QStringLiteral("yz")},
         "a == 1.5 AND b == \"x\" AND c == \"y\""},
        {"%K.@count == %i", {QStringLiteral("routes"), 3}, "routes.@count == 3"},
        {"SELF IN %@", {QVariant(QVariantList{QStringLiteral("a"), QStringLiteral("b")})}, "SELF IN {\"a\", \"b\"}"},
        {"NOT (a == 1 OR b == 2)", {}, "NOT (a == 1 OR b == 2)"},
        {"not a = 1", {}, "NOT a == 1"},
        {"! a == 1 and b == 2", {}, "NOT a == 1 AND b == 2"},
        {"a =< 1 && b => 2 || c <> 3", {}, "(a <= 1 AND b >= 2) OR c != 3"},
        {"a == 1 AND (b == 2 AND c == 3)", {}, "a == 1 AND (b == 2 AND c == 3)"},
        {"(a <= 1 AND b >= 1 OR a <= 2 AND b >= 2) AND (c <= 3 AND d >= 3)", {},
         "((a <= 1 AND b >= 1) OR (a <= 2 AND b >= 2)) AND (c <= 3 AND d >= 3)"},
        {"((a == 1))", {}, "a == 1"},
        {"SOME tags == 'x'", {}, "ANY tags == \"x\""},
        {"all tags != 'x'", {}, "ALL tags != \"x\""},
        {"NONE tags == 'x'", {}, "NOT ANY tags == \"x\""},
        {"a BETWEEN {1, 2.5}", {}, "a BETWEEN {1, 2.5}"},
        {"a IN {}", {}, "a IN {}"},
        {"name == 'it\\'s \"q\"\\n'", {}, "name == \"it's \\\"q\\\"\\n\""},
        {"name == \"back\\\\slash \\u00e9\"", {}, "name == \"back\\\\slash é\""},
        {"a == 0x1F AND b == -2.5e3 AND c == .5 AND d == +7", {}, "a == 31 AND b == -2500 AND c == 0.5 AND d == 7"},
        {"a == 0b101 OR a == 0o17", {}, "a == 5 OR a == 15"},
        {"a == 18446744073709551615", {}, "a == 18446744073709551615"},
        {"a == %@ OR a == %@ OR a == %@", {1e9, 1e-7, -0.25}, "a == 1000000000 OR a == 1e-07 OR a == -0.25"},
        {"a == TRUE AND b == no AND c == NULL", {}, "a == 1 AND b == 0 AND c == nil"},
        {"#first == 1 AND a.#in == 2", {}, "#first == 1 AND a.#in == 2"},
        {"date < $NOW", {}, "date < $NOW"},
        {"count:(tags) > 1 AND uppercase:(name) == 'A' AND now() > date", {},
         "count:(tags) > 1 AND uppercase:(name) == \"A\" AND now() > date"},
        {"a LIKE[c] 'x*' OR a MATCHES '^b$' OR a ENDSWITH[d] 'e' OR a CONTAINS 'f'", {},
         "a LIKE[c] \"x*\" OR a MATCHES \"^b$\" OR a ENDSWITH[d] \"e\" OR a CONTAINS \"f\""},
        {"a like[CD] 'x'", {}, "a LIKE[cd] \"x\""},
        {"TRUEPREDICATE", {}, "TRUEPREDICATE"},
        {"falsepredicate OR a == 1", {}, "FALSEPREDICATE OR a == 1"},
        {"SELF.name == 'a'", {}, "name == \"a\""},
        {"SELF == CAST('12.5', 'NSNumber')", {}, "SELF == 12.5"},
        {"  a\t==\n1  ", {}, "a == 1"},
    };
    for (const Case &c : cases) {
        Error error;
        const PredicatePtr predicate = Predicate::withFormat(QString::fromUtf8(c.format), c.arguments, &error);
        // The predicate is dereferenced next, so a format that does not parse ends the whole test
        // here; a wrong text below is merely recorded and the loop continues.
        ASSERT_TRUE(predicate) << c.format << ": " << error.localizedFailureReason().toStdString();
        EXPECT_EQ(predicate->predicateFormat().toStdString(), std::string(c.written)) << c.format;
        expectRoundTrip(predicate, QString::fromUtf8(c.format));
    }
}

TEST(PredicateParser, ReportsWhereAFormatFailsToParse)
{
    struct Case
    {
        const char *format;
        QVariantList arguments;
        // A zero-based offset into the format, which may equal its length when the text ends too
        // early: "name ==" has 7 characters and reports 7. An unterminated string is reported at
        // its opening quote, so "name == 'abc" gives 8, and a missing argument at its placeholder,
        // which gives 17 for the second %@ of "a == %@ AND b == %@".
        qsizetype position;
        const char *reason; // the start of the failure reason
    };
    const Case cases[] = {
        {"", {}, 0, "Expected an expression"},
        {"name ==", {}, 7, "Expected an expression"},
        {"== 1", {}, 0, "Expected an expression"},
        {"name", {}, 4, "Expected a comparison operator"},
        {"name == 'abc", {}, 8, "Unterminated string"},
        {"name == 'abc\\", {}, 8, "Unterminated string"},
        {"a == 1 AND", {}, 10, "Expected an expression"},
        {"(a == 1", {}, 7, "Expected ')'"},
        {"a == 1)", {}, 6, "Unexpected text after the predicate"},
        {"a == 1 b", {}, 7, "Unexpected text after the predicate"},
        {"a === 1", {}, 4, "Expected an expression"},
        {"a ~ 1", {}, 2, "Unexpected character"},
        {"a BEGINSWITH[x] 'q'", {}, 13, "Unknown comparison option"},
        {"a BEGINSWITH[] 'q'", {}, 13, "Expected comparison options"},
        {"a == %@", {}, 5, "Missing argument for %@"},
        {"a == %@ AND b == %@", {1}, 17, "Missing argument for %@"},
        {"%K == 1", {5}, 0, "%K wants a key path text"},
        {"a == %y", {}, 5, "Unknown format specifier"},
        {"a == foo:(b)", {}, 5, "Unknown function foo:"},
        {"a == now(1)", {}, 5, "Unknown function now"},
        {"AND == 1", {}, 0, "Unexpected keyword"},
        {"a == 12abc", {}, 5, "Malformed number"},
        {"a == 0xZZ", {}, 5, "Malformed number"},
        {"a == CAST('x', 'NSDate')", {}, 5, "Cannot cast"},
        {"a.b. == 1", {}, 5, "Expected a key"},
        {"a == $", {}, 6, "Expected a variable name"},
        {"a == {1, 2", {}, 10, "Expected '}'"},
        {"a == '\\u12'", {}, 6, "Malformed \\u escape"},
        {"ANY", {}, 3, "Expected an expression"},
    };
    for (const Case &c : cases) {
        Error error;
        const QString format = QString::fromUtf8(c.format);
        EXPECT_FALSE(Predicate::withFormat(format, c.arguments, &error)) << c.format;
        EXPECT_EQ(error.domain(), Error::CocoaDomain) << c.format;
        // The description must quote the whole format unchanged. arg() runs once, so percent signs
        // inside the inserted format, as in %@, are not expanded again.
        EXPECT_EQ(error.localizedDescription(), QStringLiteral("Unable to parse the format string \"%1\"").arg(format))
            << c.format;
        // Comparing the start leaves the rest of the reason free, including the position suffix,
        // which the next check reads separately.
        EXPECT_TRUE(error.localizedFailureReason().startsWith(QString::fromUtf8(c.reason)))
            << c.format << ": " << error.localizedFailureReason().toStdString();
        EXPECT_EQ(reportedPosition(error), c.position) << c.format << ": " << error.localizedFailureReason().toStdString();
    }
    // Without an error out-parameter a failure is only the null answer.
    EXPECT_FALSE(Predicate::withFormat(QStringLiteral("a ==")));
}

TEST(PredicateParser, RefusesNestingDeeperThanTheStackAllows)
{
    // At this depth even 100 bytes of stack per level would come to about 10 MB, so a parser that
    // recursed without a limit would be likely to crash here instead of returning an error.
    const qsizetype depth = 100000;
    // Parentheses, NOT and braces are three separate ways to nest, and each has to hit the limit.
    // The first and last texts are never closed and would be refused anyway, but the NOT chain is
    // complete and is refused for its depth alone.
    for (const QString &format : {QString(depth, QLatin1Char('(')) + QStringLiteral("a == 1"),
                                  QStringLiteral("NOT ").repeated(depth) + QStringLiteral("a == 1"),
                                  QStringLiteral("a == ") + QString(depth, QLatin1Char('{'))}) {
        Error error;
        EXPECT_FALSE(Predicate::withFormat(format, {}, &error));
        // The reason matters as much as the refusal, because the unclosed texts could also fail
        // with a complaint about a missing bracket.
        EXPECT_TRUE(error.localizedFailureReason().startsWith(QStringLiteral("Nested too deeply")));
    }
    // Ordinary nesting is fine.
    const PredicatePtr nested = Predicate::withFormat(QString(50, QLatin1Char('(')) + QStringLiteral("a == 1")
                                                      + QString(50, QLatin1Char(')')));
    ASSERT_TRUE(nested);
    // The limit has to lie above 50 levels, and redundant parentheses leave no trace in the
    // written text.
    EXPECT_EQ(nested->predicateFormat(), QStringLiteral("a == 1"));
}

TEST(PredicateParser, SurvivesRandomAndTruncatedTexts)
{
    // Every text either parses to a predicate whose text form reads back, or fails with an
    // error that points into the text.
    const QStringList valid = {
        QStringLiteral("ANY collections.identifier == %@ AND NOT (distance BETWEEN {1, 2.5e3})"),
        QStringLiteral("name BEGINSWITH[cd] \"a\\\"b\" OR $x IN {'a', nil, YES} || count:(tags) > 0x10"),
        QStringLiteral("%K == %ld AND date < CAST(12.5, \"NSDate\") AND #size != SELF.name"),
        QStringLiteral("NONE a.@sum.b LIKE[c] '*?' AND !(TRUEPREDICATE) && ALL x MATCHES '[a-z]+'"),
    };
    const QStringList pieces = {
        QStringLiteral("a"),   QStringLiteral("b.c"), QStringLiteral("=="),   QStringLiteral("!="),  QStringLiteral("<"),
        QStringLiteral("("),   QStringLiteral(")"),   QStringLiteral("{"),    QStringLiteral("}"),   QStringLiteral(","),
        QStringLiteral("AND"), QStringLiteral("OR"),  QStringLiteral("NOT"),  QStringLiteral("ANY"), QStringLiteral("'x'"),
        QStringLiteral("\"y"), QStringLiteral("1"),   QStringLiteral("2.5"),  QStringLiteral("%@"),  QStringLiteral("%K"),
        QStringLiteral("$v"),  QStringLiteral("[cd]"), QStringLiteral("BETWEEN"), QStringLiteral("IN"),
        QStringLiteral("@count"), QStringLiteral("CAST("), QStringLiteral("\\"), QStringLiteral(" "),
        QStringLiteral("#"),   QStringLiteral("%"),   QStringLiteral("0x"),   QStringLiteral("."),   QStringLiteral(":"),
        QStringLiteral("count:("), QStringLiteral("é"), QStringLiteral("\u0000"), QStringLiteral("-"), QStringLiteral("e9"),
    };
    // The types are mixed, so the same placeholder meets different values depending on its place:
    // a %K that comes first gets a text, one that comes second gets the number 1 and must be
    // refused. A text with more than six placeholders runs out of arguments.
    const QVariantList arguments = {QStringLiteral("key.path"), 1, QVariantList{1, 2}, QVariant(), 2.5, QStringLiteral("s")};

    QStringList texts;
    // The upper bound is inclusive, so the prefixes run from the empty text to the complete one
    // and cut through the middle of strings, numbers and keywords.
    for (const QString &text : valid)
        for (qsizetype length = 0; length <= text.size(); ++length)
            texts.append(text.left(length));
    // The standard fixes the output of mt19937 for a given seed, and the code below reduces it
    // with % instead of a library distribution, whose results may differ between implementations.
    // A failing text can thus be produced again.
    std::mt19937 random(20261213);
    for (int i = 0; i < 3000; ++i) {
        QString text;
        // Gives 0 to 11 parts, so an empty text can occur here too.
        const int count = int(random() % 12);
        for (int j = 0; j < count; ++j) {
            // About one part in eight is a raw character below 0x80, control characters and NUL
            // included; the others come from the pieces, with a space after about half of them.
            if (random() % 8 == 0)
                text.append(QChar(char16_t(random() % 0x80)));
            else
                text.append(pieces.at(qsizetype(random() % pieces.size()))).append(random() % 2 ? QStringLiteral(" ") : QString());
        }
        texts.append(text);
    }

    // Keeps the loop honest: a parser that refused everything with a well-formed error would
    // otherwise pass.
    int parsedCount = 0;
    for (const QString &text : texts) {
        Error error;
        const PredicatePtr predicate = Predicate::withFormat(text, arguments, &error);
        if (predicate) {
            ++parsedCount;
            // Constant lists given as arguments are written as aggregates; both read back.
            expectRoundTrip(predicate, text);
            continue;
        }
        EXPECT_TRUE(error.localizedDescription().startsWith(QStringLiteral("Unable to parse the format string"))) << text.toStdString();
        const qsizetype position = reportedPosition(error);
        // Fails as well when the reason carries no position, since the helper then returns -1.
        EXPECT_GE(position, 0) << text.toStdString() << ": " << error.localizedFailureReason().toStdString();
        // An offset equal to the size is valid and means that the text ended too soon.
        EXPECT_LE(position, text.size()) << text.toStdString();
    }
    // The truncations include the complete texts.
    EXPECT_GE(parsedCount, int(valid.size()));
}
