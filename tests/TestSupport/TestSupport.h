// A guard macro rather than #pragma once: the precompiled header includes this file by its
// absolute path while test sources include it by name through a relative include folder, and
// GCC does not recognise the two as one file across a precompiled header.
#ifndef MORAVEL_TEST_SUPPORT_H
#define MORAVEL_TEST_SUPPORT_H

#include <QString>

#include <functional>
#include <ostream>

class QByteArray;
class QChar;
class QColor;
class QDate;
class QDateTime;
class QPointF;
class QRectF;
class QSizeF;
class QTime;
class QUrl;
class QUuid;
class QVariant;

namespace moraveltest {

// The private home folder of this test process; HOME and the XDG folders point into it.
QString privateHome();

// The path of a file or folder of the checkout, given relative to its root ("fuzz/corpus").
// Fixtures are found through it rather than through __FILE__, which the compiler cache
// makes relative to the build folder.
QString sourcePath(const QString &relativePath);

// How many times longer a wait for something to happen may take in this build: a thread-sanitizer
// build runs several times slower, and more so on a busy machine. Waits that check that nothing
// happens keep their time.
constexpr int waitScale()
{
#if defined(__SANITIZE_THREAD__)
    return 6;
#else
    return 1;
#endif
}

// Runs the main thread's event loop until the condition holds or the time-out (scaled by
// waitScale()) passes.
// Answers whether the condition held. Use it wherever a test waits for a delivery.
bool runMainLoopUntil(const std::function<bool()> &condition, int timeoutMs = 5000);

// Runs the main thread's event loop for the given time, handling everything posted to it, and
// handles what is already pending, and what that posts a few deliveries deep, however late the
// thread gets to run. Meant for tests that check that nothing arrives within a time.
void runMainLoopFor(int milliseconds);

// How far this process's resident memory rose above what it held before, at its highest
// while the work ran, in bytes. Linux keeps the highest mark; it is set back to the present
// before the work (/proc/self/clear_refs) so that earlier peaks do not count. -1 when the
// system does not tell.
qint64 peakMemoryGrowth(const std::function<void()> &work);

// A square PNG of one flat colour, as a tile server or a map renderer would send it: tests tell
// tiles apart by their colour.
QByteArray flatPNG(const QColor &color, int size = 256);

} // namespace moraveltest

// Let GoogleTest print Qt values readably in failure messages instead of as byte dumps. Qt's
// classes live in the global namespace, so GoogleTest finds these by argument lookup; every
// test source sees them, as this header is part of each test executable's precompiled header.
void PrintTo(const QString &value, std::ostream *out);
void PrintTo(const QByteArray &value, std::ostream *out);
void PrintTo(QChar value, std::ostream *out);
void PrintTo(const QVariant &value, std::ostream *out);
void PrintTo(const QUrl &value, std::ostream *out);
void PrintTo(const QDateTime &value, std::ostream *out);
void PrintTo(const QDate &value, std::ostream *out);
void PrintTo(const QTime &value, std::ostream *out);
void PrintTo(const QPointF &value, std::ostream *out);
void PrintTo(const QSizeF &value, std::ostream *out);
void PrintTo(const QRectF &value, std::ostream *out);
void PrintTo(const QColor &value, std::ostream *out);
void PrintTo(const QUuid &value, std::ostream *out);

#endif // MORAVEL_TEST_SUPPORT_H
