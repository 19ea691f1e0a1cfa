#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryFile>

#include <cstdio>
#include <functional>
#include <unistd.h>

// Redirects standard output and standard error into files for the lifetime of the object, so
// tests can read what the loggers wrote to the real streams.
class OutputCapture
{
public:
    OutputCapture()
    {
        _out.open();
        _err.open();
        std::fflush(stdout);
        std::fflush(stderr);
        _savedOut = dup(STDOUT_FILENO);
        _savedErr = dup(STDERR_FILENO);
        dup2(_out.handle(), STDOUT_FILENO);
        dup2(_err.handle(), STDERR_FILENO);
    }
    ~OutputCapture() { restore(); }

    // Stops capturing (idempotent) and answers what was written.
    QByteArray standardOutput()
    {
        restore();
        return readAll(_out);
    }
    QByteArray standardError()
    {
        restore();
        return readAll(_err);
    }

    // What was written to standard error so far, while capturing goes on; lets a test wait
    // for a report that another thread or a later turn of the main loop writes.
    QByteArray standardErrorSoFar()
    {
        std::fflush(stderr);
        // A file of its own: moving the captured file's offset would move where the stream writes.
        QFile file(_err.fileName());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private:
    void restore()
    {
        if (_savedOut < 0)
            return;
        std::fflush(stdout);
        std::fflush(stderr);
        dup2(_savedOut, STDOUT_FILENO);
        dup2(_savedErr, STDERR_FILENO);
        close(_savedOut);
        close(_savedErr);
        _savedOut = _savedErr = -1;
    }
    static QByteArray readAll(QTemporaryFile &file)
    {
        file.seek(0);
        return file.readAll();
    }

    QTemporaryFile _out;
    QTemporaryFile _err;
    int _savedOut = -1;
    int _savedErr = -1;
};

namespace outputcapture {

// What the action wrote to standard error: the reports a checked call makes.
inline QByteArray reportsOf(const std::function<void()> &action)
{
    OutputCapture capture;
    action();
    return capture.standardError();
}

// The same, as text.
inline QString capturedReports(const std::function<void()> &action)
{
    return QString::fromUtf8(reportsOf(action));
}

} // namespace outputcapture
