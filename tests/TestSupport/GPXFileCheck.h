#pragma once

#include "TestSupport.h"

#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// Outside programs check what the GPX writers produce. The standard output of the program run
// on the text written to a file, whose path replaces "FILE" among the arguments; fails the test
// when the program does not succeed.
inline QString outputOf(const QString &program, const QStringList &arguments, const QString &gpx)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("written.gpx"));
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(gpx.toUtf8());
    file.close();
    QProcess process;
    QStringList withPath = arguments;
    withPath.replaceInStrings(QStringLiteral("FILE"), path);
    process.start(program, withPath);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        ADD_FAILURE() << program.toStdString() << " failed: " << process.readAllStandardError().toStdString();
        return {};
    }
    return QString::fromUtf8(process.readAllStandardOutput());
}

// Fails the test unless the text is a GPX 1.1 document valid against the public schema.
inline void expectValidGPX11(const QString &gpx)
{
    const QString schema = moraveltest::sourcePath(QStringLiteral("tests/data/gpx.xsd"));
    outputOf(QStringLiteral("xmllint"), {QStringLiteral("--noout"), QStringLiteral("--schema"), schema, QStringLiteral("FILE")},
             gpx);
}
