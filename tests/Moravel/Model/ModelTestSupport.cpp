/*
 * Runs Python fixture scripts for the model tests and hands back their bytes, either straight from
 * standard output or through a temporary archive file, and builds geo points.
 */
#include "ModelTestSupport.h"

#include "TestSupport.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace modeltest {

QByteArray runFixtureScript(const QString &script, const QStringList &arguments)
{
    QProcess process;
    // Debian's interpreter, whose plistlib the fixtures are written for.
    process.start(QStringLiteral("/usr/bin/python3"),
                  QStringList{moraveltest::sourcePath(QStringLiteral("tests/Moravel/") + script)} + arguments);
    // Waits up to 60 seconds; a script that never started also ends up here, and one still running
    // is killed when process is destroyed.
    if (!process.waitForFinished(60000) || process.exitCode() != 0) {
        ADD_FAILURE() << "fixture script failed: " << process.readAllStandardError().toStdString()
                      << process.readAllStandardOutput().toStdString();
        // ADD_FAILURE does not end the test, so the caller carries on with this empty array.
        return {};
    }
    return process.readAllStandardOutput();
}

QByteArray pythonArchive(const QString &json, const QString &script, const QStringList &leadingArguments)
{
    // Deleted with its contents on return, so the archive is read into memory before then.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("fixture.archive"));
    runFixtureScript(script, leadingArguments + QStringList{path, json});
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "fixture script wrote nothing";
        return {};
    }
    return file.readAll();
}

GeoPoint geoPoint(double lon, double lat, double alt)
{
    GeoPoint point = HVZeroGeoPoint;
    point.lon = lon;
    point.lat = lat;
    point.alt = alt;
    return point;
}

} // namespace modeltest
