#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// A program of the name on the PATH for the test's length: it writes each of its arguments on a
// line of its own into a file, then runs the extra shell lines.
class FakeProgramScope
{
public:
    FakeProgramScope(const QString &name, const QByteArray &extra = {})
        : _savedPath(qgetenv("PATH"))
    {
        const QString script = _folder.filePath(name);
        QFile file(script);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" + argumentsPath().toUtf8()
                   + ".part'; done\n" + extra + "\nmv '" + argumentsPath().toUtf8() + ".part' '"
                   + argumentsPath().toUtf8() + "'\n");
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("PATH", _folder.path().toUtf8() + ':' + _savedPath);
    }
    ~FakeProgramScope() { qputenv("PATH", _savedPath); }

    QString argumentsPath() const { return _folder.filePath(QStringLiteral("arguments")); }
    bool ran() const { return QFile::exists(argumentsPath()); }
    QStringList arguments() const
    {
        QFile file(argumentsPath());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
        lines.removeLast();
        return lines;
    }

private:
    QTemporaryDir _folder;
    QByteArray _savedPath;
};
