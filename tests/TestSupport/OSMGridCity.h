#pragma once

// The synthetic grid city of tests/data/osm/make_grid_city.py, written once per test process into
// a temporary folder, checked by osmium and rewritten by osmium in its own attribute layout.

#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <set>

namespace osmtest {

struct GridCity
{
    QString ownLayout;    // the script's attribute order: lat, lon, id, ...
    QString osmiumLayout; // osmium cat's: id, version, timestamp, uid, user, lat, lon
    QJsonObject expected; // what the script says a reader should make of it
    QString overpassJSON; // the whole city as an Overpass interpreter answers in JSON
};

// Runs the program and answers its exit code (-1 when it did not run), its output in *output.
inline int runTool(const QString &program, const QStringList &arguments, QByteArray *output = nullptr)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForStarted() || !process.waitForFinished(120000))
        return -1;
    if (output)
        *output = process.readAll();
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

// Writes a city of the size into the folder; the OSM file and the osmium-rewritten one.
inline GridCity writeGridCity(const QString &folder, int rows, int columns)
{
    GridCity city;
    city.ownLayout = QDir(folder).filePath(QStringLiteral("city-%1x%2.osm").arg(rows).arg(columns));
    city.osmiumLayout = QDir(folder).filePath(QStringLiteral("city-%1x%2-osmium.osm").arg(rows).arg(columns));
    QByteArray output;
    EXPECT_EQ(runTool(QStringLiteral("/usr/bin/python3"),
                      {moraveltest::sourcePath(QStringLiteral("tests/data/osm/make_grid_city.py")), city.ownLayout,
                       QStringLiteral("--rows"), QString::number(rows), QStringLiteral("--columns"),
                       QString::number(columns)},
                      &output),
              0)
        << output.constData();
    // Every node a way references is in the file, nodes before ways, each kind in id order.
    EXPECT_EQ(runTool(QStringLiteral("osmium"), {QStringLiteral("check-refs"), city.ownLayout}, &output), 0)
        << output.constData();
    EXPECT_EQ(runTool(QStringLiteral("osmium"), {QStringLiteral("cat"), city.ownLayout, QStringLiteral("-f"),
                                                 QStringLiteral("osm"), QStringLiteral("-O"), QStringLiteral("-o"),
                                                 city.osmiumLayout},
                      &output),
              0)
        << output.constData();
    city.overpassJSON = city.ownLayout.chopped(4) + QStringLiteral(".overpass.json");
    QFile expected(city.ownLayout.chopped(4) + QStringLiteral(".expected.json"));
    EXPECT_TRUE(expected.open(QIODevice::ReadOnly));
    city.expected = QJsonDocument::fromJson(expected.readAll()).object();
    return city;
}

// The identifiers of the ways of an OSM text whose end tag is in it: what a reader of the text
// cut short can still have whole.
inline std::set<QString> waysEndedIn(const QByteArray &text)
{
    std::set<QString> ways;
    const QRegularExpression identifier(QStringLiteral("^<way\\b[^>]*\\bid=[\"']([^\"']+)[\"']"));
    for (qsizetype at = text.indexOf("<way"); at >= 0; at = text.indexOf("<way", at + 1)) {
        const qsizetype end = text.indexOf("</way>", at);
        if (end < 0)
            break;
        const QRegularExpressionMatch match = identifier.match(QString::fromUtf8(text.mid(at, end - at)));
        if (match.hasMatch())
            ways.insert(match.captured(1));
    }
    return ways;
}

// The city of a few hundred kilobytes that the parser tests share.
inline const GridCity &sharedGridCity()
{
    static QTemporaryDir folder;
    static const GridCity city = writeGridCity(folder.path(), 30, 30);
    return city;
}

} // namespace osmtest
