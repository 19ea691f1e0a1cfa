#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace moraveltest {

// The system's Python 3: its standard library reads and writes the formats under test on its
// own, so tests check against it.
inline const QString Python = QStringLiteral("/usr/bin/python3");

// Runs a small Python program with the arguments; answers its standard output, or a text
// starting with "failed" when it did not succeed.
inline QByteArray python(const char *program, const QStringList &arguments = {})
{
    QProcess process;
    process.start(Python, QStringList{QStringLiteral("-c"), QString::fromUtf8(program)} + arguments);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return "failed: " + process.readAllStandardError();
    return process.readAllStandardOutput();
}

} // namespace moraveltest
