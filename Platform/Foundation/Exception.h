#pragma once

#include <QString>

#include <exception>
#include <functional>
#include <string>

namespace platform {

// The platform's exceptions: a name ("NSInternalInconsistencyException") and a reason;
// what() is "<name>: <reason>".
class Exception : public std::exception
{
public:
    Exception(QString name, QString reason);

    const QString &name() const { return _name; }
    const QString &reason() const { return _reason; }
    const char *what() const noexcept override { return _what.c_str(); }

private:
    QString _name;
    QString _reason;
    std::string _what;
};

// The exception that failed assertions raise: the platform's "internal inconsistency".
class InternalInconsistencyException : public Exception
{
public:
    explicit InternalInconsistencyException(QString reason)
        : Exception(QStringLiteral("NSInternalInconsistencyException"), std::move(reason))
    {
    }
};

// The assertion handler: called by the application's own checks after they reported a failure.
// The default handler raises InternalInconsistencyException with a reason of the form
// "Invalid parameter not satisfying: <description>" preceded by method or function, file and line.
class AssertionHandler
{
public:
    virtual ~AssertionHandler() = default;

    // method: "-[Class selector]" or a function name; object: a description of the receiver or empty.
    [[noreturn]] virtual void handleFailure(const QString &method, const QString &object,
                                            const QString &file, long line, const QString &description);

    // The handler of the calling thread; the default one unless a thread installed its own.
    static AssertionHandler &current();
    static void setCurrent(AssertionHandler *handler);
};

// What happens to an exception that reaches an event loop or the end of a dispatched block.
// The application installs its handler at start-up (it logs, clears undo and shows an alert);
// until then the exception is written to standard error and the program goes on.
using UncaughtExceptionHandler = std::function<void(std::exception_ptr)>;
void setUncaughtExceptionHandler(UncaughtExceptionHandler handler);
UncaughtExceptionHandler uncaughtExceptionHandler();

// Runs a block so that no exception leaves it: anything thrown is handed to the uncaught
// exception handler. Every dispatched block, timer and delayed call goes through this, so an
// exception never unwinds through Qt's event loop or a pool thread.
void handleUncaughtException(std::exception_ptr exception) noexcept;

template<typename Block>
void runGuarded(Block &&block) noexcept
{
    try {
        block();
    } catch (...) {
        handleUncaughtException(std::current_exception());
    }
}

// A text for any exception: what() of a standard exception, "unknown exception" otherwise.
QString describeException(std::exception_ptr exception);

// Debug switches of the process. debugEnabled is the platform's debug flag (set from the
// environment variable NSDebugEnabled=YES or by the application); runningTests is set by the
// test harness before any test runs.
bool debugEnabled();
void setDebugEnabled(bool enabled);
bool runningTests();
void setRunningTests(bool running);

// The system log: one entry per call, with time stamp and process prefix, to standard error.
void systemLog(const QString &text);

} // namespace platform
