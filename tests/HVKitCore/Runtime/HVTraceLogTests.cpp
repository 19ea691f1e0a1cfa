/*
 * Checks trace lines, the nested loggers, the collecting and logging of errors, and the notes kept
 * for crash reports. Trace tests run on a manual clock, because the separator depends on the
 * silence since the previous trace. Logger tests drive push, logText and pop and compare the
 * captured text: exactly for the printf logger, by line endings for the system log, whose entries
 * carry a prefix. The error tests follow chains of underlying errors, where the place of each link
 * matters.
 */
#include "HVTraceLog.h"
#include "OutputCapture.h"
#include "TBNSLogLogger.h"
#include "TBPrintfLogger.h"

#include "Platform/Foundation/Clock.h"

#include <gtest/gtest.h>

#include <QStringList>

namespace {

class TraceClock : public ::testing::Test
{
protected:
    void SetUp() override
    {
        platform::Clock::install(clock);
    }
    // Takes the manual clock out again so that later tests do not run on it.
    void TearDown() override { platform::Clock::install(nullptr); }

    // A day ahead of the real time, so whatever traced before in this process lies far behind.
    std::shared_ptr<platform::ManualClock> clock = std::make_shared<platform::ManualClock>(
        platform::SystemClock().wallNanoseconds() + 86'400'000'000'000LL);
};

// Tracing from a member function gives the line its class and selector, "[Traced run]".
struct Traced
{
    void run(const QString &text) { HVTrace(text); }
};

} // namespace

TEST_F(TraceClock, SeparatorPrecedesALineAfterMoreThanASecondOfSilence)
{
    struct Step
    {
        double pause;
        bool separator;
    };
    // The first step pauses for 0 seconds and still expects a separator, because the clock starts
    // a day ahead of earlier traces. The limit is strict: exactly 1.0 second gives none, 1.01
    // does.
    const Step steps[] = {{0, true}, {0.5, false}, {1.0, false}, {1.01, true}, {0.2, false}, {3, true}};
    Traced traced;
    QByteArray out;
    QByteArray err;
    {
        OutputCapture capture;
        for (const Step &step : steps) {
            clock->advance(step.pause);
            traced.run(QStringLiteral("p%1").arg(step.pause));
            // Pushes out what the step wrote through stdio before the marker closes its chunk.
            std::fflush(stdout);
            std::fflush(stderr);
            std::printf("|\n");
        }
        out = capture.standardOutput();
        err = capture.standardError();
    }
    // Standard output holds the separators between the markers written after each step.
    const QList<QByteArray> chunks = out.split('|');
    // Six markers cut the output into seven chunks. Chunk i belongs to step i, and the last holds
    // whatever follows the final marker.
    ASSERT_EQ(chunks.size(), int(std::size(steps)) + 1) << out.constData();
    for (size_t i = 0; i < std::size(steps); ++i)
        EXPECT_EQ(chunks.at(qsizetype(i)).contains("----------------\n"), steps[i].separator) << "step " << i;
    // The trace lines themselves go to standard error without separators.
    EXPECT_FALSE(err.contains("----------------"));
    const QList<QByteArray> lines = err.trimmed().split('\n');
    // One trace line per step; a separator on this stream would raise the count.
    ASSERT_EQ(lines.size(), int(std::size(steps)));
    EXPECT_TRUE(lines.at(0).startsWith("#Trace: [Traced run] HVTraceLogTests.cpp:")) << lines.at(0).constData();
    EXPECT_TRUE(lines.at(0).endsWith(" p0")) << lines.at(0).constData();
}

TEST_F(TraceClock, ANullTextEndsTheLineAfterTheLineNumber)
{
    OutputCapture capture;
    _TraceLog(QStringLiteral("C"), QStringLiteral("m"), "/a/b/file.cpp", 42, QString());
    // The path shrinks to its last component, and the space after the line number stays even
    // without text.
    EXPECT_EQ(capture.standardError(), QByteArray("#Trace: [C m] file.cpp:42 \n"));
}

TEST(HVTraceLog, TextIsCutIntoLinePieces)
{
    struct Case
    {
        QString text;
        QStringList pieces; // "piece|open" with "(nil)" for a null piece
    };
    // A backslash followed by n, as two characters, ends a line just as a real newline does. Other
    // single backslashes are dropped, so x\y becomes xy. The flag is 1 for a piece that no line
    // end has closed: "a\nb" gives a closed and b open. An empty line arrives as a null piece, a
    // final newline adds no empty piece after it, and a null text gives no calls.
    const Case cases[] = {
        {QStringLiteral("a\\nb"), {"a|0", "b|1"}},
        {QStringLiteral("a\n"), {"a|0"}},
        {QStringLiteral("\n"), {"(nil)|0"}},
        {QStringLiteral("x\\y"), {"xy|1"}},
        {QStringLiteral("end\\"), {"end|1"}},
        {QStringLiteral("a\\\\nb"), {"a|0", "b|1"}},
        {QStringLiteral("\n\nz"), {"(nil)|0", "(nil)|0", "z|1"}},
        {QString(), {}},
    };
    for (const Case &c : cases) {
        QStringList pieces;
        enumerateLines(c.text, [&](const QString &piece, bool open) {
            pieces << QStringLiteral("%1|%2").arg(piece.isNull() ? QStringLiteral("(nil)") : piece).arg(open ? 1 : 0);
        });
        EXPECT_EQ(pieces, c.pieces) << c.text.toStdString();
    }
}

TEST(HVTraceLog, PrintfLoggerIndentsAndBrackets)
{
    struct Case
    {
        const char *name;
        std::function<void(TBLogger &)> steps;
        QByteArray output;
    };
    // A level is three columns wide, so c at level two gets six spaces. The opening brace takes
    // the first of these columns, which keeps a and b aligned in "{  a" and "   b". It is held
    // back until text arrives, so an empty pair writes nothing. The closing brace stands on its
    // own line and first ends a line that is still open.
    const Case cases[] = {
        {"levels", [](TBLogger &l) { l.logText("a\n"); l.push(); l.logText("b\n"); l.push(); l.logText("c\n"); l.pop(); l.pop(); l.logText("d\n"); },
         "a\n   b\n      c\nd\n"},
        {"brackets", [](TBLogger &l) { l.setAddBracketsAroundInsets(true); l.push(); l.logText("a\n"); l.logText("b\n"); l.pop(); },
         "{  a\n   b\n}\n"},
        {"empty bracket pair", [](TBLogger &l) { l.setAddBracketsAroundInsets(true); l.push(); l.pop(); }, ""},
        {"bracket ends an open line", [](TBLogger &l) { l.setAddBracketsAroundInsets(true); l.push(); l.logText("a\n"); l.logText("b"); l.pop(); },
         "{  a\n   b\n}\n"},
        {"open pieces join", [](TBLogger &l) { l.push(); l.logText("a"); l.logText("b\n"); l.pop(); }, "   ab\n"},
        {"pop below zero", [](TBLogger &l) { l.pop(); l.pop(); l.logText("a\n"); }, "a\n"},
    };
    for (const Case &c : cases) {
        // A new logger per case, so that brackets or an inset from one case cannot reach the next.
        TBPrintfLogger logger;
        OutputCapture capture;
        c.steps(logger);
        EXPECT_EQ(capture.standardError(), c.output) << c.name;
        // Extra pops stop at zero; a count that went below it would shift the text that follows.
        EXPECT_EQ(logger.inset(), 0u) << c.name;
    }
}

TEST(HVTraceLog, SystemLogLoggerWritesCompleteLines)
{
    TBNSLogLogger logger;
    OutputCapture capture;
    logger.setAddBracketsAroundInsets(true);
    logger.push();
    // Has no line end yet, so it is held and joined with the b of the next call into one entry,
    // "ab".
    logger.logText(QStringLiteral("a"));
    logger.logText(QStringLiteral("b\\nc"));
    // Also writes the pending c, since the closing brace has to start an entry of its own.
    logger.pop();
    const QList<QByteArray> lines = capture.standardError().trimmed().split('\n');
    // Three entries: "ab", "c" and the closing brace.
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines.at(0).endsWith("] {  ab")) << lines.at(0).constData();
    EXPECT_TRUE(lines.at(1).endsWith("]    c")) << lines.at(1).constData();
    EXPECT_TRUE(lines.at(2).endsWith("] }")) << lines.at(2).constData();
}

TEST(HVTraceLog, EachThreadHasItsOwnLogger)
{
    TBLogger *mine = tb_logger();
    TBLogger *other = nullptr;
    std::thread([&] { other = tb_logger(); }).join();
    // The other thread has ended by now, so its logger is compared by address and not used.
    EXPECT_NE(mine, other);
    EXPECT_EQ(tb_logger(), mine);
    tb_log_push();
    EXPECT_EQ(tb_log_inset(), QStringLiteral("   "));
    // Balances the push, since this logger lives on with the thread and later tests may share it.
    tb_log_pop();
    EXPECT_EQ(tb_log_inset(), QString());
}

TEST(HVTraceLog, AssignIfErrorCollectsErrors)
{
    using platform::Error;
    const Error e(QStringLiteral("D"), 1);
    // With no error collected so far, the result takes over domain and code, records "a.m:5" as
    // its location and keeps the original underneath.
    const Error stamped = _HVAssignIfError(Error(), e, "a.m", 5);
    EXPECT_EQ(stamped.domain(), QStringLiteral("D"));
    EXPECT_EQ(stamped.code(), 1);
    EXPECT_EQ(stamped.userInfo().value(QStringLiteral("SourceLocation")).toString(), QStringLiteral("a.m:5"));
    EXPECT_EQ(stamped.underlyingError(), e);
    // Stamping it again would replace "a.m:5" with "b.m:7" and lose the place where the error
    // first appeared.
    EXPECT_EQ(_HVAssignIfError(Error(), stamped, "b.m", 7), stamped) << "a stamped error is used unchanged";
    EXPECT_TRUE(_HVAssignIfError(Error(), Error(), "a.m", 5).isNull());

    const Error existing(QStringLiteral("X"), 9, {{QStringLiteral("k"), 1}});
    // The existing error stays on top and the new one is stamped and hung below it. The chain
    // reads X 9, then D 1 with "a.m:6", then the plain e.
    const Error combined = _HVAssignIfError(existing, e, "a.m", 6);
    EXPECT_EQ(combined.domain(), QStringLiteral("X"));
    EXPECT_EQ(combined.userInfo().value(QStringLiteral("k")).toInt(), 1);
    EXPECT_EQ(combined.underlyingError().userInfo().value(QStringLiteral("SourceLocation")).toString(), QStringLiteral("a.m:6"));
    EXPECT_EQ(combined.underlyingError().underlyingError(), e);

    // With nothing new to add and no underlying error, the existing one comes back as it was.
    EXPECT_EQ(_HVAssignIfError(existing, Error(), "a.m", 6), existing);
    // An existing error with an underlying error is wrapped, so the chain keeps both.
    const Error wrapped = _HVAssignIfError(combined, Error(), "a.m", 8);
    EXPECT_EQ(wrapped.domain(), QStringLiteral("X"));
    // The former top, combined, is now one link down, and what hung below it is still reachable
    // through it.
    EXPECT_EQ(wrapped.underlyingError(), combined);
}

TEST(HVTraceLog, LogErrorWritesTheWholeChain)
{
    using platform::Error;
    const Error inner(QStringLiteral("Inner"), 3);
    // An underlying error travels in the user info in its variant form, so the chain is built from
    // the inside out.
    const Error middle(QStringLiteral("Middle"), 2, {{Error::UnderlyingErrorKey, inner.toVariant()}});
    const Error outer(QStringLiteral("Outer"), 1, {{Error::UnderlyingErrorKey, middle.toVariant()}});
    OutputCapture capture;
    // A null error must write nothing; entries from it would push the count below past 8.
    HVLogError(Error());
    _HVLogError(outer, "src/x.cpp", 12);
    const QByteArray out = capture.standardError();
    // Entries begin with the system log's time stamp; count them by their year prefix.
    int entries = 0;
    // One entry may span several lines, so a line counts only if it opens like a date: a 2 first
    // and a dash as fifth character.
    for (const QByteArray &line : out.split('\n'))
        if (line.size() > 4 && line.at(4) == '-' && line.at(0) == '2')
            ++entries;
    // The separator, the location and a pair for each of the three errors.
    EXPECT_EQ(entries, 8) << out.constData();
    EXPECT_TRUE(out.contains("----\n"));
    EXPECT_TRUE(out.contains("src/x.cpp:12\n"));
    // Text for an outer error may also name the errors beneath it, so the order is judged by first
    // occurrences here and by last ones on the next line.
    EXPECT_LT(out.indexOf("Outer"), out.indexOf("Middle"));
    EXPECT_LT(out.lastIndexOf("Middle"), out.lastIndexOf("Inner"));
}

TEST(HVTraceLog, CrashNoteNestsAndRestores)
{
    EXPECT_TRUE(TBCurrentNoteForCrashReports().isNull());
    QStringList seen;
    TBNoteInCrashReportForPerformingBlock(QStringLiteral("outer"), [&] {
        seen << TBCurrentNoteForCrashReports();
        // Caught inside the outer block, so that the note can be read after the raise has left the
        // inner one.
        try {
            TBNoteInCrashReportForPerformingBlock(QStringLiteral("inner"), [&] {
                seen << TBCurrentNoteForCrashReports();
                throw std::runtime_error("boom");
            });
        } catch (const std::runtime_error &) {
        }
        // The raise skipped the normal end of the inner block, and the outer note must be back all
        // the same.
        seen << TBCurrentNoteForCrashReports();
    });
    // The extra parentheses keep the commas of the braced list from splitting the macro's
    // arguments.
    EXPECT_EQ(seen, (QStringList{"outer", "inner", "outer"}));
    EXPECT_TRUE(TBCurrentNoteForCrashReports().isNull());
}
