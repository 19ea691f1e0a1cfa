/*
 * Turns trace and log calls into text for a logger that each thread owns, and keeps error chains
 * and the crash-report note. A trace goes from _TraceLogFunction through _TraceLog and TBLogn to
 * tb_logger(), whose logger cuts the text up with enumerateLines. Error logging goes straight to
 * the system log instead. The time of the last trace and the crash note are shared by the whole
 * process; indentation and brackets belong to the calling thread's logger, so a push must be
 * popped on the same thread.
 */
#include "HVTraceLog.h"

#include "TBNSLogLogger.h"
#include "TBPrintfLogger.h"

#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Graphics/GraphicsContext.h"

#include <QPainter>
#include <QPainterPath>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>

extern "C" {
const char *__crashreporter_info__ = nullptr;
}

namespace {

// Seconds since the reference date of the end of the last trace line; 0 before the first, so
// the first line of a process is always preceded by the separator.
std::atomic<double> lastTraceTime{0.0};

// Only "/" counts as a separator: "src/ui/View.cpp" gives "View.cpp", a path without a slash comes
// back whole, and null gives a null string.
QString fileNameOfPath(const char *sourcePath)
{
    if (!sourcePath)
        return QString();
    const char *slash = std::strrchr(sourcePath, '/');
    return QString::fromUtf8(slash ? slash + 1 : sourcePath);
}

thread_local std::unique_ptr<TBLogger> threadLogger;

} // namespace

void _TraceLog(const QString &className, const QString &selectorName, const char *sourcePath, long line,
               const QString &text)
{
    const double now = platform::Date::now().timeIntervalSinceReferenceDate();
    // With the last line at 100.0, a call at 101.5 prints the separator and one at 100.8 does not;
    // a clock that was set back gives a negative difference and no separator.
    if (now - lastTraceTime.load(std::memory_order_relaxed) > 1.0) {
        std::puts("----------------");
        std::fflush(stdout);
    }
    // The text is filled in last, so that a "%1" inside it is not taken for a placeholder.
    TBLogn(QStringLiteral("#Trace: [%1 %2] %3:%4 %5")
               .arg(className, selectorName, fileNameOfPath(sourcePath))
               .arg(line)
               .arg(text.isNull() ? QString() : text));
    lastTraceTime.exchange(platform::Date::now().timeIntervalSinceReferenceDate());
}

void HVTraceForgetLastLine()
{
    lastTraceTime.store(0.0);
}

void _TraceLogFunction(const char *prettyFunction, const char *sourcePath, long line, const QString &text)
{
    const hvdebug::FunctionName name = hvdebug::parseFunctionName(prettyFunction);
    _TraceLog(name.className, name.selectorName, sourcePath, line, text);
}

void TraceRectFill(const QColor &color, const QRectF &rect)
{
    QPainter *painter = platform::GraphicsContext::current().painter;
    if (!painter)
        return;
    QColor faint = color;
    faint.setAlphaF(0.1f);
    painter->setPen(faint);
    painter->setBrush(faint);
    QPainterPath path;
    path.addRect(rect);
    painter->fillPath(path, faint);
}

TBLogger *tb_logger()
{
    // The pointer is thread-local and needs no lock. The user default is read once for the
    // process, so a later change of it does not reach threads that start afterwards.
    if (!threadLogger) {
        static std::once_flag once;
        static bool useSystemLog = false;
        std::call_once(once, [] {
            useSystemLog = platform::UserDefaults::standard().objectForKey(QStringLiteral("use_NSLog_for_TBLog")).isValid();
        });
        if (useSystemLog)
            threadLogger = std::make_unique<TBNSLogLogger>();
        else
            threadLogger = std::make_unique<TBPrintfLogger>();
    }
    return threadLogger.get();
}

void TBLog(const QString &text)
{
    tb_logger()->logText(text);
}

void tb_log(const QString &text)
{
    tb_logger()->logText(text);
}

void tb_logv(const char *format, va_list arguments)
{
    tb_logger()->logText(QString::vasprintf(format, arguments));
}

void TBLogv(const char *format, va_list arguments)
{
    tb_logv(format, arguments);
}

void TBLogn(const QString &text)
{
    TBLogger *logger = tb_logger();
    // Text without a break of its own stays an open piece until the second call ends it: "a\nb"
    // gives the line "a", then "b" open, then the end of "b".
    logger->logText(text);
    logger->logText(QStringLiteral("\n"));
}

void tb_log_push()
{
    tb_logger()->push();
}

void tb_log_pop()
{
    tb_logger()->pop();
}

void tb_log_setBrackets(bool brackets)
{
    tb_logger()->setAddBracketsAroundInsets(brackets);
}

QString tb_log_inset()
{
    return tb_logger()->insetString();
}

// Walks the text once, with piece holding the characters since the last break or dropped backslash
// and accumulator the pieces before it. From ab\cd\ne it reports "abcd" as a closed line and then
// "e" as open. Nothing is carried from call to call, so a backslash at the end of one text and an
// "n" at the start of the next make no break.
void enumerateLines(const QString &text, const std::function<void(const QString &piece, bool open)> &block)
{
    QString accumulator;
    bool accumulating = false;
    QString piece;
    const qsizetype length = text.size();
    qsizetype i = 0;
    while (i < length) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\n') || (c == QLatin1Char('\\') && i + 1 < length && text.at(i + 1) == QLatin1Char('n'))) {
            const QString line = accumulating ? accumulator + piece : piece;
            block(line.isEmpty() ? QString() : line, false);
            i += c == QLatin1Char('\n') ? 1 : 2;
            piece.clear();
            accumulator.clear();
            accumulating = false;
        } else if (c == QLatin1Char('\\')) {
            accumulator += piece;
            accumulating = true;
            piece.clear();
            ++i;
        } else {
            piece += c;
            ++i;
        }
    }
    const QString rest = accumulating ? accumulator + piece : piece;
    if (!rest.isEmpty())
        block(rest, true);
}

namespace {

QString describeUserInfo(const QVariantMap &userInfo)
{
    QString text = QStringLiteral("{\n");
    for (auto it = userInfo.cbegin(); it != userInfo.cend(); ++it) {
        QString value;
        // The exact type is asked for too, because canConvert() also accepts values that can
        // merely be turned into an error.
        if (it.value().canConvert<platform::Error>() && it.value().userType() == qMetaTypeId<platform::Error>())
            value = it.value().value<platform::Error>().description();
        else
            value = hvdebug::describeValue(it.value());
        text += QStringLiteral("    %1 = %2;\n").arg(it.key(), value);
    }
    text += QLatin1Char('}');
    return text;
}

} // namespace

void _HVLogError(const platform::Error &error, const char *sourcePath, int line)
{
    if (error.isNull())
        return;
    platform::systemLog(QStringLiteral("----\n"));
    platform::systemLog(QStringLiteral("%1:%2\n").arg(QString::fromUtf8(sourcePath ? sourcePath : "")).arg(line));
    for (platform::Error current = error; !current.isNull(); current = current.underlyingError()) {
        platform::systemLog(current.description() + QLatin1Char('\n'));
        platform::systemLog(describeUserInfo(current.userInfo()) + QLatin1Char('\n'));
    }
}

platform::Error _HVAssignIfError(const platform::Error &existing, const platform::Error &newError,
                                 const char *sourcePath, int line)
{
    static const QString sourceLocationKey = QStringLiteral("SourceLocation");
    platform::Error stamped = newError;
    // An error that already carries a location keeps it, so that passing it up through several
    // callers preserves the place where it was first collected.
    if (!newError.isNull() && !newError.userInfo().contains(sourceLocationKey)) {
        QVariantMap userInfo = newError.userInfo();
        userInfo.insert(sourceLocationKey,
                        QStringLiteral("%1:%2").arg(QString::fromUtf8(sourcePath ? sourcePath : "")).arg(line));
        // The stamped copy holds the original as its underlying error, so an underlying error the
        // original had lies one link deeper.
        userInfo.insert(platform::Error::UnderlyingErrorKey, newError.toVariant());
        stamped = platform::Error(newError.domain(), newError.code(), userInfo);
    }
    if (existing.isNull())
        return stamped;
    if (!stamped.isNull()) {
        QVariantMap userInfo = existing.userInfo();
        userInfo.insert(platform::Error::UnderlyingErrorKey, stamped.toVariant());
        return platform::Error(existing.domain(), existing.code(), userInfo);
    }
    if (existing.underlyingError().isNull())
        return existing;
    QVariantMap userInfo = existing.userInfo();
    userInfo.insert(platform::Error::UnderlyingErrorKey, existing.toVariant());
    return platform::Error(existing.domain(), existing.code(), userInfo);
}

void TBNoteInCrashReportForPerformingBlock(const QString &note, const std::function<void()> &block)
{
    // The text must outlive the block; the previous note is put back afterwards, also when the
    // block raises.
    const QByteArray utf8 = note.toUtf8();
    const char *previous = __crashreporter_info__;
    // Only the pointer is stored. utf8 is declared before restore and so destroyed after it: the
    // old note is back in place before the bytes go.
    __crashreporter_info__ = utf8.constData();
    struct Restore
    {
        const char *previous;
        ~Restore() { __crashreporter_info__ = previous; }
    } restore{previous};
    if (block)
        block();
}

QString TBCurrentNoteForCrashReports()
{
    const char *note = __crashreporter_info__;
    // Copies the bytes, so the result stays valid after the block that set the note has ended.
    return note ? QString::fromUtf8(note) : QString();
}
