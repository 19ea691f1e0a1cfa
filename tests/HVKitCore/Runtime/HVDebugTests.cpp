/*
 * Checks the debug macros through what they return, raise and write to standard error, and the
 * parser that splits a compiler's function name into class and selector. A capture is opened
 * before a check runs, and the captured text is then compared with the expected message and the
 * break marker. Failing checks share a table whose closures delay evaluation until that capture
 * exists. The debug and test switches belong to the whole process, so the test that changes them
 * puts them back before it judges the output.
 */
#include "HVDebug.h"
#include "OutputCapture.h"

#include "Platform/Foundation/Exception.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// The last two system-log entries are the message and "##BREAK HERE".
void expectReport(const QByteArray &output, const QString &message)
{
    // Trimming drops the final newline; with it, split would add an empty last element and the
    // marker comparison below would look at that.
    const QList<QByteArray> lines = output.trimmed().split('\n');
    // A failed ASSERT leaves this helper but not the calling test. It keeps size() - 2 from going
    // negative when fewer than two lines were written.
    ASSERT_GE(lines.size(), 2) << output.constData();
    // Suffix match: the system log puts its own prefix before the message, and whatever precedes
    // the message is not compared.
    EXPECT_TRUE(lines.at(lines.size() - 2).endsWith(message.toUtf8())) << output.constData();
    EXPECT_TRUE(lines.last().endsWith("##BREAK HERE")) << output.constData();
}

} // namespace

TEST(HVDebug, FunctionNamesGiveClassAndSelector)
{
    struct Case
    {
        const char *pretty;
        const char *className;
        const char *selector;
    };
    // The class is the component directly before the selector, so "ns::Bar::make" gives Bar and
    // drops ns. Spaces and angle brackets in a return type must not be taken for the name,
    // "operator()" keeps its own parentheses, and a lambda is reported under the method that
    // encloses it.
    const Case cases[] = {
        {"void HVQueue::addItem(const std::shared_ptr<HVQueueItem>&)", "HVQueue", "addItem"},
        {"std::shared_ptr<Foo<int> > ns::Bar::make(int)", "Bar", "make"},
        {"HVQueue::HVQueue()", "HVQueue", "HVQueue"},
        {"void freeFunction(int)", "", "freeFunction"},
        {"HVQueue::addItem(int)::<lambda()>", "HVQueue", "addItem"},
        {"void Box<T>::fill() [with T = int]", "Box", "fill"},
        {"bool Matcher::operator()(int) const", "Matcher", "operator()"},
        // GCC and clang name anonymous namespaces and lambdas each their own way.
        {"void {anonymous}::Traced::run(int)", "Traced", "run"},
        {"void (anonymous namespace)::Traced::run(int)", "Traced", "run"},
        {"auto HVQueue::addItem(int)::(anonymous class)::operator()() const", "HVQueue", "addItem"},
        {"auto (anonymous namespace)::Traced::run(int)::(anonymous class)::operator()() const", "Traced", "run"},
    };
    for (const Case &c : cases) {
        const hvdebug::FunctionName name = hvdebug::parseFunctionName(c.pretty);
        EXPECT_EQ(name.className, QString::fromUtf8(c.className)) << c.pretty;
        EXPECT_EQ(name.selectorName, QString::fromUtf8(c.selector)) << c.pretty;
    }
}

TEST(HVDebug, FailedChecksReportTheirMessageAndGoOn)
{
    // The names of these locals are part of the expected messages, because the checks quote their
    // argument text. Renaming one means changing its message too.
    int count = 3;
    int *nothing = nullptr;
    int value = 1;
    int *something = &value;
    std::shared_ptr<int> empty;
    QVariant invalid;
    QString nullText;
    // The switch report prints the number and not the enumerator, hence 7 in the expected text.
    enum Mode { ModeA = 1, ModeB = 7 } mode = ModeB;
    // Too large for 32 bits. Cut to 32 bits it would be 705032704, and 1 > big would still fail,
    // so just the quoted value reveals a narrowed operand.
    long long big = 5000000000LL;

    struct Case
    {
        std::function<bool()> check;
        QString message;
    };
    // Comparison checks quote the expression and then both values, as in "count < 3 (3 < 3)",
    // while HVEnsureEqual quotes the expression alone. HVEnsureSwitch is used as a statement, so
    // its closure returns false itself to fit the loop.
    const Case cases[] = {
        {[&] { return HVEnsure(count == 4); }, "#ensure failed for count == 4"},
        {[&] { return HVEnsureNotNil(nothing); }, "#ensure failed for nothing != nil"},
        {[&] { return HVEnsureNotNil(empty); }, "#ensure failed for empty != nil"},
        {[&] { return HVEnsureNotNil(invalid); }, "#ensure failed for invalid != nil"},
        {[&] { return HVEnsureNotNil(nullText); }, "#ensure failed for nullText != nil"},
        {[&] { return HVEnsureNil(something); }, "#ensure failed for something == nil"},
        {[&] { return HVEnsureParameterNotNil(nothing); }, "#ensure failed for parameter nothing != nil"},
        {[&] { return HVEnsureEqualInts(count, 4); }, "count == 4 (3 == 4)"},
        {[&] { return HVEnsureNotEqualInts(count, 3); }, "count != 3 (3 != 3)"},
        {[&] { return HVEnsureLess(count, 3); }, "count < 3 (3 < 3)"},
        {[&] { return HVEnsureLessOrEqual(count, 2); }, "count <= 2 (3 <= 2)"},
        {[&] { return HVEnsureGreater(count, 3); }, "count > 3 (3 > 3)"},
        {[&] { return HVEnsureGreaterOrEqual(count, 4); }, "count >= 4 (3 >= 4)"},
        {[&] { return HVEnsureGreater(1, big); }, "1 > big (1 > 5000000000)"},
        {[&] { return HVEnsureEqualObjects(QString("a"), QString("b")); }, "QString(\"a\") == QString(\"b\") (a == b)"},
        {[&] { return HVEnsureEqual(count, 5); }, "count == 5"},
        {[&] { HVEnsureSwitch(mode); return false; }, "#ensure failed for switch(mode):7"},
    };
    for (const Case &c : cases) {
        // A new capture per case makes the last two lines belong to this case.
        OutputCapture capture;
        EXPECT_FALSE(c.check()) << c.message.toStdString();
        expectReport(capture.standardError(), c.message);
    }
}

TEST(HVDebug, ChecksThatHoldWriteNothing)
{
    int count = 3;
    int value = 1;
    int *something = &value;
    OutputCapture capture;
    EXPECT_TRUE(HVEnsure(count == 3));
    EXPECT_TRUE(HVEnsureNotNil(something));
    // An invalid QVariant counts as nil, like a null pointer.
    EXPECT_TRUE(HVEnsureNil(QVariant()));
    EXPECT_TRUE(HVEnsureEqualInts(count, 3));
    EXPECT_TRUE(HVEnsureLess(count, 4));
    EXPECT_TRUE(HVEnsureEqualObjects(QString("a"), QString("a")));
    EXPECT_TRUE(HVAssert(count == 3));
    EXPECT_TRUE(capture.standardError().isEmpty());
}

TEST(HVDebug, EachSideIsEvaluatedOnce)
{
    int calls = 0;
    auto next = [&] { return ++calls; };
    OutputCapture capture;
    // The failing path is the telling one, since it needs the operand for the comparison and again
    // for the message. A check that expanded next() twice would leave calls at 2.
    EXPECT_FALSE(HVEnsureEqualInts(next(), 5));
    EXPECT_EQ(calls, 1);
}

TEST(HVDebug, ApplicationChecksRaiseAfterReporting)
{
    int count = 3;
    OutputCapture capture;
    EXPECT_THROW(HVAssert(count == 4), platform::InternalInconsistencyException);
    EXPECT_THROW(HVAssertEqualInts(count, 4), platform::InternalInconsistencyException);
    int *nothing = nullptr;
    EXPECT_THROW(HVAssertNotNil(nothing), platform::InternalInconsistencyException);
    // Several reports are in the capture by now, so this searches for one. The newline in the
    // pattern pins the end of the message.
    EXPECT_TRUE(capture.standardError().contains("#ensure failed for count == 4\n"));
}

TEST(HVDebug, BreakWritesOnlyWhileDebuggingOrTesting)
{
    const bool debug = platform::debugEnabled();
    const bool tests = platform::runningTests();
    // Both switches must be off for silence. Below, debugging alone is turned on, which shows that
    // it suffices without the test switch.
    platform::setDebugEnabled(false);
    platform::setRunningTests(false);
    QByteArray quiet;
    {
        OutputCapture capture;
        HVDebugBreak(QStringLiteral("silent"));
        quiet = capture.standardError();
    }
    platform::setDebugEnabled(true);
    QByteArray loud;
    {
        OutputCapture capture;
        HVDebugBreak(QStringLiteral("heard"));
        loud = capture.standardError();
    }
    platform::setDebugEnabled(debug);
    platform::setRunningTests(tests);
    EXPECT_TRUE(quiet.isEmpty()) << quiet.constData();
    expectReport(loud, QStringLiteral("heard"));
}
