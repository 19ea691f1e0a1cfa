#pragma once

// Trace lines, the per-thread line loggers, error-chain logging and the crash-report note.
//
// A trace line is "#Trace: [Class selector] file:line text", written through the calling
// thread's logger; when more than a second passed since the previous trace line (of any thread),
// the separator "----------------" goes to standard output first, so that a log file made from
// standard error holds the trace lines alone.

#include "HVDebug.h"

#include "Platform/Foundation/Error.h"

#include <QColor>
#include <QRectF>
#include <QString>

#include <functional>

class TBLogger;

// Writes one trace line (see above). A null text gives an empty text after the line number.
void _TraceLog(const QString &className, const QString &selectorName, const char *sourcePath, long line,
               const QString &text);
// The same with class and selector taken from the compiler's name of the enclosing function.
void _TraceLogFunction(const char *prettyFunction, const char *sourcePath, long line, const QString &text);

// HVTrace(text): a trace line naming the enclosing class and method, the file and the line.
// Callers format the text themselves (QString::arg).
#define HVTrace(text) _TraceLogFunction(Q_FUNC_INFO, __FILE__, __LINE__, (text))

// Forgets when the last trace line was written, so that the next one is preceded by the
// separator as the first line of a process is. The test main calls it between tests, whose
// clocks need not follow one another.
void HVTraceForgetLastLine();

// Marks a rectangle while tracing drawing: sets the colour at alpha 0.1 as the current
// graphics context's fill and stroke colour and fills the rectangle. Does nothing outside a
// drawing (no current graphics context).
void TraceRectFill(const QColor &color, const QRectF &rect);

// The calling thread's logger, made at its first use in the thread and kept until the thread
// ends. The kind is chosen once per process: the system-log logger when the user default
// "use_NSLog_for_TBLog" exists (whatever its value), else the standard-error logger.
TBLogger *tb_logger();

// Passes the text to the calling thread's logger; no line end is added.
void TBLog(const QString &text);
void tb_log(const QString &text);
// printf-style forms.
void TBLogv(const char *format, va_list arguments);
void tb_logv(const char *format, va_list arguments);
// As TBLog, then a line end through the same logger.
void TBLogn(const QString &text);
void tb_log_push();
void tb_log_pop();
void tb_log_setBrackets(bool brackets);
QString tb_log_inset();

// Cuts a text into line pieces. A line break is a line feed or a backslash followed by "n"; a
// piece that ends a line comes with open = false (an empty line as a null string); the rest of
// the text after the last line break comes with open = true when it is not empty. Any other
// backslash is dropped.
void enumerateLines(const QString &text, const std::function<void(const QString &piece, bool open)> &block);

// Logs an error and the chain of its underlying errors through the system log, headed by
// "----" and the source location. A null error logs nothing.
void _HVLogError(const platform::Error &error, const char *sourcePath, int line);
#define HVLogError(error) _HVLogError((error), __FILE__, __LINE__)

// Combines a new error into the one collected so far (callers store the result back):
// the new error is stamped with "SourceLocation" = "file:line" unless it already carries one,
// and becomes the underlying error of the existing error. Given errors are never changed.
platform::Error _HVAssignIfError(const platform::Error &existing, const platform::Error &newError,
                                 const char *sourcePath, int line);
#define HVAssignIfError(existing, newError) _HVAssignIfError((existing), (newError), __FILE__, __LINE__)

// Runs the block on the calling thread with the note as the text a crash report carries, then
// puts back the previous note. Nests on one thread; not meant for concurrent use.
void TBNoteInCrashReportForPerformingBlock(const QString &note, const std::function<void()> &block);
// The current crash-report note; a null string when none is set.
QString TBCurrentNoteForCrashReports();

// The crash reporter's annotation: a NUL-terminated UTF-8 text or null.
extern "C" const char *__crashreporter_info__;
