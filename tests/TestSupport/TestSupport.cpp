#include "TestSupport.h"

#include <QHash>
#include <QPair>
#include <QAbstractEventDispatcher>
#include <QBuffer>
#include <QColor>
#include <QCoreApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDebug>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <QUuid>
#include <QVariant>

#include <mutex>

namespace moraveltest {

namespace {

// How often a wait looks at its condition when nothing arrives for the thread, in ms.
constexpr int WakeIntervalMs = 5;

} // namespace

QString privateHome()
{
    return qEnvironmentVariable("HOME");
}

QString sourcePath(const QString &relativePath)
{
    return QStringLiteral(MORAVEL_SOURCE_DIR "/") + relativePath;
}

bool runMainLoopUntil(const std::function<bool()> &condition, int timeoutMs)
{
    QDeadlineTimer deadline(qint64(timeoutMs) * waitScale());
    // Between looks at the condition the thread sleeps until something arrives for it, leaving
    // the cores to the threads whose work the test waits for (processEvents with a time limit
    // never sleeps: it drops WaitForMoreEvents). The timer wakes it for a condition that another
    // thread makes true without posting anything.
    // A thread without an event dispatcher has nothing to sleep on; it looks again at once.
    QTimer wake;
    if (QAbstractEventDispatcher::instance())
        wake.start(WakeIntervalMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}

namespace {

// How many deliveries deep runMainLoopFor follows what was pending when it began.
constexpr int PendingPasses = 8;

} // namespace

void runMainLoopFor(int milliseconds)
{
    QDeadlineTimer deadline(milliseconds);
    // A thread that is descheduled for the whole time still handles what was posted before it
    // got here, and what those deliveries post in turn, a few steps deep (a context's report
    // delivered to a manager that announces it on the main queue): a test that asserts right
    // after this call sees them however busy the machine is. Each pass handles only the events
    // that were waiting when it began.
    for (int pass = 0; pass < PendingPasses; ++pass)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    while (!deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents,
                                        int(std::max<qint64>(1, deadline.remainingTime())));
}

namespace {

// A field of /proc/self/status in kB ("VmRSS", "VmHWM"), or -1.
qint64 statusKilobytes(const QByteArray &field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field + ':'))
            return line.mid(field.size() + 1).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

} // namespace

QByteArray flatPNG(const QColor &color, int size)
{
    // Tile fixtures ask for the same few colours thousands of times (a fetch of every zoom
    // level); encoding each once keeps those tests to the work of the code under test.
    static std::mutex lock;
    static QHash<QPair<QRgb, int>, QByteArray> encoded;
    const QPair<QRgb, int> key(color.rgba(), size);
    {
        std::lock_guard guard(lock);
        if (const auto found = encoded.constFind(key); found != encoded.cend())
            return *found;
    }
    QImage image(size, size, QImage::Format_RGB32);
    image.fill(color);
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    std::lock_guard guard(lock);
    encoded.insert(key, data);
    return data;
}

qint64 peakMemoryGrowth(const std::function<void()> &work)
{
    QFile reset(QStringLiteral("/proc/self/clear_refs"));
    const bool wasReset = reset.open(QIODevice::WriteOnly | QIODevice::Unbuffered) && reset.write("5") == 1;
    reset.close();
    const qint64 before = statusKilobytes("VmRSS");
    work();
    const qint64 peak = statusKilobytes("VmHWM");
    if (!wasReset || before < 0 || peak < 0)
        return -1;
    return std::max<qint64>(peak - before, 0) * 1024;
}

} // namespace moraveltest

namespace {

// The value as Qt's debug stream writes it.
template<typename Value>
void printThroughDebug(const Value &value, std::ostream *out)
{
    QString text;
    QDebug(&text).nospace() << value;
    *out << text.toStdString();
}

} // namespace

void PrintTo(const QString &value, std::ostream *out)
{
    *out << '"' << value.toStdString() << '"';
}

void PrintTo(const QByteArray &value, std::ostream *out)
{
    printThroughDebug(value, out);
}

void PrintTo(QChar value, std::ostream *out)
{
    printThroughDebug(value, out);
}

void PrintTo(const QVariant &value, std::ostream *out)
{
    printThroughDebug(value, out);
}

void PrintTo(const QUrl &value, std::ostream *out)
{
    printThroughDebug(value, out);
}

void PrintTo(const QDateTime &value, std::ostream *out)
{
    printThroughDebug(value, out);
}

void PrintTo(const QDate &value, std::ostream *out)
{
    printThroughDebug(value, out);
}

void PrintTo(const QTime &value, std::ostream *out)
{
    printThroughDebug(value, out);
}

void PrintTo(const QPointF &value, std::ostream *out)
{
    printThroughDebug(value, out);
}

void PrintTo(const QSizeF &value, std::ostream *out)
{
    printThroughDebug(value, out);
}

void PrintTo(const QRectF &value, std::ostream *out)
{
    printThroughDebug(value, out);
}

void PrintTo(const QColor &value, std::ostream *out)
{
    printThroughDebug(value, out);
}

void PrintTo(const QUuid &value, std::ostream *out)
{
    printThroughDebug(value, out);
}
