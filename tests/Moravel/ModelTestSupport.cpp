/*
 * Helpers that give model tests their input: one runs a Python script that writes an archive from
 * JSON and returns its bytes, the other builds a geo point. A script that fails is recorded as a
 * test failure and yields empty bytes, so the calling test still runs on.
 */
#include "ModelTestSupport.h"

#include "TestSupport.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace modeltest {

QByteArray pythonArchive(const QString &json)
{
    // Removed with its contents on return, hence the bytes are read out before.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("fixture.archive"));
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    // Debian's interpreter, whose plistlib the fixtures are written for.
    process.start(QStringLiteral("/usr/bin/python3"),
                  {moraveltest::sourcePath(QStringLiteral("tests/Moravel/KeyedArchiveFixture.py")), path, json});
    if (!process.waitForFinished(60000) || process.exitCode() != 0) {
        ADD_FAILURE() << "fixture script failed: " << process.readAll().toStdString();
        return {};
    }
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
