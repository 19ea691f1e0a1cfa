/*
 * Raises, routes and logs failures. A failed check goes to the calling thread's assertion handler,
 * which by default logs the place and throws. An exception caught by a guarded block arrives at
 * handleUncaughtException, which passes it to the installed handler or, without one, writes its
 * description to the system log. The installed handler is shared by the process under a mutex,
 * while the assertion handler is kept per thread.
 */
#include "Platform/Foundation/Exception.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>

#include <atomic>
#include <cstdio>
#include <mutex>

#include <unistd.h>

namespace platform {

Exception::Exception(QString name, QString reason)
    : _name(std::move(name))
    , _reason(std::move(reason))
    , _what((_name + QStringLiteral(": ") + _reason).toStdString())
{
}

void AssertionHandler::handleFailure(const QString &method, const QString &object, const QString &file,
                                     long line, const QString &description)
{
    QString reason = description;
    QString where = method;
    if (!object.isEmpty())
        where += QStringLiteral(" (") + object + QLatin1Char(')');
    systemLog(QStringLiteral("*** Assertion failure in %1, %2:%3").arg(where, file, QString::number(line)));
    throw InternalInconsistencyException(reason);
}

namespace {

AssertionHandler defaultAssertionHandler;
thread_local AssertionHandler *threadAssertionHandler = nullptr;

std::mutex handlerMutex;
UncaughtExceptionHandler installedHandler;

std::atomic<bool> debugFlag{qEnvironmentVariable("NSDebugEnabled") == QLatin1String("YES")};
std::atomic<bool> testsFlag{false};

} // namespace

AssertionHandler &AssertionHandler::current()
{
    return threadAssertionHandler ? *threadAssertionHandler : defaultAssertionHandler;
}

void AssertionHandler::setCurrent(AssertionHandler *handler)
{
    // The pointer is not owned: the handler must outlive its use on this thread, and nullptr
    // brings back the default.
    threadAssertionHandler = handler;
}

void setUncaughtExceptionHandler(UncaughtExceptionHandler handler)
{
    std::lock_guard lock(handlerMutex);
    installedHandler = std::move(handler);
}

UncaughtExceptionHandler uncaughtExceptionHandler()
{
    // The caller gets a copy, so the handler runs outside the lock and may itself install another
    // without a deadlock.
    std::lock_guard lock(handlerMutex);
    return installedHandler;
}

void handleUncaughtException(std::exception_ptr exception) noexcept
{
    try {
        const UncaughtExceptionHandler handler = uncaughtExceptionHandler();
        if (handler) {
            handler(exception);
            return;
        }
        systemLog(QStringLiteral("*** Uncaught exception: ") + describeException(exception));
    } catch (...) {
        // Plain fputs, because systemLog could throw again here, and an exception leaving a
        // noexcept function ends the process.
        std::fputs("*** The uncaught exception handler raised an exception\n", stderr);
    }
}

QString describeException(std::exception_ptr exception)
{
    // Rethrowing a null exception_ptr is undefined, so null falls through to the fallback text.
    try {
        if (exception)
            std::rethrow_exception(exception);
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
    }
    return QStringLiteral("unknown exception");
}

bool debugEnabled()
{
    return debugFlag.load(std::memory_order_relaxed);
}

void setDebugEnabled(bool enabled)
{
    debugFlag.store(enabled, std::memory_order_relaxed);
}

bool runningTests()
{
    return testsFlag.load(std::memory_order_relaxed);
}

void setRunningTests(bool running)
{
    testsFlag.store(running, std::memory_order_relaxed);
}

void systemLog(const QString &text)
{
    const QString name = QCoreApplication::instance() ? QCoreApplication::applicationName()
                                                      : QStringLiteral("Moravel");
    // One arg call fills in all five values, so a "%1" inside the text is not taken for a
    // placeholder.
    const QString line = QStringLiteral("%1 %2[%3:%4] %5\n")
                             .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")), name,
                                  QString::number(getpid()), QString::number(gettid()), text);
    const QByteArray utf8 = line.toUtf8();
    std::fwrite(utf8.constData(), 1, size_t(utf8.size()), stderr);
    std::fflush(stderr);
}

} // namespace platform
