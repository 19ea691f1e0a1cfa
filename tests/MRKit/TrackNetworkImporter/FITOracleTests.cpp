// The decoder against two readers and writers of FIT files that are not ours: the format
// owner's JavaScript SDK (tests/oracles/fitsdk, installed by scripts/setup) and gpsbabel.

#include "FITDecoder.h"
#include "FITParseFile.h"
#include "FITTestEncoder.h"

#include "Platform/Foundation/Date.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QXmlStreamReader>

#include <cmath>
#include <functional>

// A namespace of its own: test sources are compiled in batches.
namespace fitoracletests {

using E = FITTestEncoder;

struct ProcessOutput
{
    bool ok = false;
    QByteArray standardOutput;
    QString problem;
};

ProcessOutput run(const QString &program, const QStringList &arguments, const QString &workingDirectory = {})
{
    QProcess process;
    if (!workingDirectory.isEmpty())
        process.setWorkingDirectory(workingDirectory);
    process.start(program, arguments);
    ProcessOutput output;
    if (!process.waitForFinished(120000)) {
        process.kill();
        process.waitForFinished();
        output.problem = program + QStringLiteral(" did not finish");
        return output;
    }
    output.standardOutput = process.readAllStandardOutput();
    output.ok = process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    if (!output.ok)
        output.problem = program + QStringLiteral(" failed: ") + QString::fromUtf8(process.readAllStandardError());
    return output;
}

// ---- The format owner's SDK ----

class FITSDKOracleTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        _node = QStandardPaths::findExecutable(QStringLiteral("node"));
        if (_node.isEmpty())
            GTEST_SKIP() << "node is not installed (scripts/setup installs nodejs and the FIT SDK)";
        _oracle = moraveltest::sourcePath(QStringLiteral("tests/oracles/fitsdk"));
        ASSERT_TRUE(QFileInfo::exists(_oracle + QStringLiteral("/node_modules/@garmin/fitsdk/package.json")))
            << "the FIT SDK is not installed in tests/oracles/fitsdk: run scripts/setup";
    }

    QString sdk(const QString &command, const QString &path, QByteArray *output = nullptr)
    {
        const ProcessOutput result = run(_node, {_oracle + QStringLiteral("/fit-oracle.mjs"), command, path}, _oracle);
        if (output)
            *output = result.standardOutput;
        return result.problem;
    }

    QJsonObject decodedBySDK(const QString &path)
    {
        QByteArray json;
        const QString problem = sdk(QStringLiteral("decode"), path, &json);
        EXPECT_TRUE(problem.isEmpty()) << problem.toStdString();
        return QJsonDocument::fromJson(json).object();
    }

    QString _node;
    QString _oracle;
    QTemporaryDir _folder;
};

std::optional<double> number(const QJsonObject &message, const char *key)
{
    const QJsonValue value = message.value(QLatin1String(key));
    return value.isDouble() ? std::optional<double>(value.toDouble()) : std::nullopt;
}

template<typename T>
std::optional<double> widened(const std::optional<T> &value)
{
    return value ? std::optional<double>(double(*value)) : std::nullopt;
}

// A field of a message of ours beside the SDK's key for it.
template<typename M>
struct Column
{
    const char *key;
    std::function<std::optional<double>(const M &)> ours;
    // The SDK's key to use when the first is absent: the enhanced fields stand in for speed
    // and altitude in our records. (The SDK also copies speed and altitude into the enhanced
    // fields, which we do not, so those are compared through speed and altitude only.)
    const char *standIn = nullptr;
};

template<typename M>
void compare(const std::vector<M> &ours, const QJsonArray &theirs, const QList<Column<M>> &columns, const char *kind)
{
    ASSERT_EQ(qsizetype(ours.size()), theirs.size()) << kind;
    for (qsizetype i = 0; i < theirs.size(); ++i) {
        const QJsonObject message = theirs[i].toObject();
        for (const Column<M> &column : columns) {
            std::optional<double> expected = number(message, column.key);
            if (!expected && column.standIn)
                expected = number(message, column.standIn);
            const std::optional<double> actual = column.ours(ours[size_t(i)]);
            ASSERT_EQ(actual.has_value(), expected.has_value()) << kind << " " << i << " " << column.key;
            if (expected) {
                EXPECT_NEAR(*actual, *expected, 1e-4 * std::max(1.0, std::abs(*expected))) << kind << " " << i << " " << column.key;
            }
        }
    }
}

void compareWithSDK(const FITActivity &ours, const QJsonObject &theirs)
{
    compare<FITFileIdMesg>(ours.fileIds, theirs.value(QStringLiteral("fileIdMesgs")).toArray(),
                           {{"type", [](const auto &m) { return widened(m.type); }},
                            {"manufacturer", [](const auto &m) { return widened(m.manufacturer); }},
                            {"product", [](const auto &m) { return widened(m.product); }},
                            {"serialNumber", [](const auto &m) { return widened(m.serialNumber); }},
                            {"timeCreated", [](const auto &m) { return widened(m.timeCreated); }},
                            {"number", [](const auto &m) { return widened(m.number); }}},
                           "file_id");
    compare<FITSessionMesg>(ours.sessions, theirs.value(QStringLiteral("sessionMesgs")).toArray(),
                            {{"startTime", [](const auto &m) { return widened(m.startTime); }},
                             {"sport", [](const auto &m) { return widened(m.sport); }},
                             {"subSport", [](const auto &m) { return widened(m.subSport); }},
                             {"totalElapsedTime", [](const auto &m) { return widened(m.totalElapsedTime); }},
                             {"totalTimerTime", [](const auto &m) { return widened(m.totalTimerTime); }},
                             {"totalAscent", [](const auto &m) { return widened(m.totalAscent); }},
                             {"totalDescent", [](const auto &m) { return widened(m.totalDescent); }},
                             {"totalTrainingEffect", [](const auto &m) { return widened(m.totalTrainingEffect); }},
                             {"firstLapIndex", [](const auto &m) { return widened(m.firstLapIndex); }},
                             {"numLaps", [](const auto &m) { return widened(m.numLaps); }},
                             {"avgTemperature", [](const auto &m) { return widened(m.avgTemperature); }}},
                            "session");
    compare<FITLapMesg>(ours.laps, theirs.value(QStringLiteral("lapMesgs")).toArray(),
                        {{"startTime", [](const auto &m) { return widened(m.startTime); }},
                         {"totalElapsedTime", [](const auto &m) { return widened(m.totalElapsedTime); }},
                         {"totalTimerTime", [](const auto &m) { return widened(m.totalTimerTime); }},
                         {"totalDistance", [](const auto &m) { return widened(m.totalDistance); }},
                         {"totalCalories", [](const auto &m) { return widened(m.totalCalories); }},
                         {"avgSpeed", [](const auto &m) { return widened(m.avgSpeed); }},
                         {"maxSpeed", [](const auto &m) { return widened(m.maxSpeed); }},
                         {"avgHeartRate", [](const auto &m) { return widened(m.avgHeartRate); }},
                         {"maxHeartRate", [](const auto &m) { return widened(m.maxHeartRate); }},
                         {"avgCadence", [](const auto &m) { return widened(m.avgCadence); }},
                         {"maxCadence", [](const auto &m) { return widened(m.maxCadence); }},
                         {"avgPower", [](const auto &m) { return widened(m.avgPower); }},
                         {"maxPower", [](const auto &m) { return widened(m.maxPower); }},
                         {"totalAscent", [](const auto &m) { return widened(m.totalAscent); }},
                         {"totalDescent", [](const auto &m) { return widened(m.totalDescent); }},
                         {"avgVerticalOscillation", [](const auto &m) { return widened(m.avgVerticalOscillation); }}},
                        "lap");
    compare<FITRecordMesg>(ours.records, theirs.value(QStringLiteral("recordMesgs")).toArray(),
                           {{"timestamp", [](const auto &m) { return widened(m.timestamp); }},
                            {"positionLat", [](const auto &m) { return widened(m.positionLat); }},
                            {"positionLong", [](const auto &m) { return widened(m.positionLong); }},
                            {"altitude", [](const auto &m) { return widened(m.altitude); }, "enhancedAltitude"},
                            {"heartRate", [](const auto &m) { return widened(m.heartRate); }},
                            {"cadence", [](const auto &m) { return widened(m.cadence); }},
                            {"distance", [](const auto &m) { return widened(m.distance); }},
                            {"speed", [](const auto &m) { return widened(m.speed); }, "enhancedSpeed"},
                            {"power", [](const auto &m) { return widened(m.power); }},
                            {"grade", [](const auto &m) { return widened(m.grade); }},
                            {"resistance", [](const auto &m) { return widened(m.resistance); }},
                            {"temperature", [](const auto &m) { return widened(m.temperature); }},
                            {"verticalSpeed", [](const auto &m) { return widened(m.verticalSpeed); }},
                            {"calories", [](const auto &m) { return widened(m.calories); }},
                            {"verticalOscillation", [](const auto &m) { return widened(m.verticalOscillation); }}},
                           "record");
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST_F(FITSDKOracleTest, WeReadTheSDKsActivityAsTheSDKDoes)
{
    const QString path = _folder.filePath(QStringLiteral("sdk.fit"));
    const QString problem = sdk(QStringLiteral("write"), path);
    ASSERT_TRUE(problem.isEmpty()) << problem.toStdString();
    const QJsonObject theirs = decodedBySDK(path);
    ASSERT_TRUE(theirs.value(QStringLiteral("integrity")).toBool());

    const auto ours = FITDecoder::decode(readFile(path));
    ASSERT_EQ(ours.status, FITDecoder::Result::Status::Complete) << ours.errorText.toStdString();
    ASSERT_EQ(ours.activity.records.size(), 60u);
    ASSERT_EQ(ours.activity.laps.size(), 3u);
    compareWithSDK(ours.activity, theirs);

    // The records of the second lap carry only the enhanced speed and altitude; ours have both.
    const FITRecordMesg &newer = ours.activity.records[25];
    EXPECT_FALSE(theirs.value(QStringLiteral("recordMesgs")).toArray()[25].toObject().contains(QStringLiteral("speed")));
    ASSERT_TRUE(newer.speed && newer.altitude);
    EXPECT_FLOAT_EQ(*newer.altitude, 415.0f);

    // The dictionary form tells the same: a sport of 1, the training effect, a record without
    // position.
    const auto dictionary = FITParseFile(path.toUtf8().constData());
    ASSERT_TRUE(dictionary);
    const QVariantMap session = dictionary->value(QStringLiteral("sessions")).toList().value(0).toMap();
    EXPECT_EQ(session.value(QStringLiteral("sport")).toLongLong(), 1);
    EXPECT_FLOAT_EQ(session.value(QStringLiteral("totalTrainingEffect")).toFloat(), 3.5f);
    const QVariantList points = dictionary->value(QStringLiteral("trackPoints")).toList();
    ASSERT_EQ(points.size(), 60);
    EXPECT_FALSE(points[5].toMap().contains(QStringLiteral("latitude")));
    EXPECT_FLOAT_EQ(points[25].toMap().value(QStringLiteral("altitude")).toFloat(), 415.0f);
}

TEST_F(FITSDKOracleTest, WeReadTheDeviceShapedFilesAsTheSDKDoes)
{
    // Multisport sessions, pool lengths, timer events and the activity message among the ones
    // read; a foot pod's records carry speed and distance only packed into three bytes.
    const QDir data(moraveltest::sourcePath(QStringLiteral("tests/Moravel/Converter/Data")));
    const QStringList files = data.entryList({QStringLiteral("*.fit")}, QDir::Files, QDir::Name);
    ASSERT_GE(files.size(), 5);
    for (const QString &name : files) {
        SCOPED_TRACE(name.toStdString());
        const QString path = data.filePath(name);
        const QJsonObject theirs = decodedBySDK(path);
        ASSERT_TRUE(theirs.value(QStringLiteral("integrity")).toBool());
        const auto ours = FITDecoder::decode(readFile(path));
        ASSERT_EQ(ours.status, FITDecoder::Result::Status::Complete) << ours.errorText.toStdString();
        compareWithSDK(ours.activity, theirs);
    }
}

TEST_F(FITSDKOracleTest, TheSDKReadsWhatOurTestEncoderWritesAsWeDo)
{
    // Both byte orders, developer fields, an array, fields the program does not read and a
    // message it does not know. No compressed timestamps: this SDK refuses them ("unexpected
    // compressed timestamp header"), and gpsbabel 1.8.0 misreads them, so the decoder's own
    // tests check them against the protocol's rule.
    const quint32 start = E::fitTime(QDateTime(QDate(2023, 8, 1), QTime(17, 30, 14), QTimeZone::utc()));
    E e;
    e.define(0, 0, {{0, E::Enum}, {1, E::UInt16}, {2, E::UInt16}, {3, E::UInt32z}, {4, E::UInt32}}, true);
    e.write(0, {4, 1, 2697, 3344556677.0, double(start)});
    e.define(1, 20, {{253, E::UInt32}, {0, E::SInt32}, {1, E::SInt32}, {2, E::UInt16}, {3, E::UInt8}, {6, E::UInt16}}, false,
             {{0, 4}});
    e.define(2, 20,
             {{0, E::SInt32}, {253, E::UInt32}, {1, E::SInt32}, {78, E::UInt32}, {73, E::UInt32}, {13, E::SInt8},
              {4, E::UInt8, 2}, {250, E::UInt16}},
             true, {{1, 2}});
    e.define(5, 0xFF00, {{1, E::UInt32}, {253, E::UInt32}});
    for (int i = 0; i < 40; ++i) {
        const double lat = E::semicircles(-41.29 + i * 1e-4);
        const double lon = E::semicircles(174.78 - i * 2e-4);
        const double time = start + quint32(i) * 3;
        if (i % 10 == 0)
            e.write(1, {time, lat, lon, (15.0 + i + 500) * 5, 100.0 + i, 2900.0 + i}, "abcd");
        else
            e.write(2, {lat, time, lon, (15.0 + i * 0.2 + 500) * 5, 3000.0 + i, -4.0 + i % 5, 80.0 + i, 7}, "xy");
        if (i == 17)
            e.write(5, {1, time});
    }
    e.define(3, 19, {{2, E::UInt32}, {9, E::UInt32}, {13, E::UInt16}, {15, E::UInt8}, {21, E::UInt16}}, true);
    e.write(3, {double(start), 4512, 2950, 121, 9});
    e.define(4, 18, {{2, E::UInt32}, {5, E::Enum}, {6, E::Enum}, {7, E::UInt32}, {24, E::UInt8}, {26, E::UInt16}}, true);
    e.write(4, {double(start), 2, 7, 117000, 27, 1});
    const QString path = _folder.filePath(QStringLiteral("ours.fit"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(e.file());
    file.close();

    const QJsonObject theirs = decodedBySDK(path);
    ASSERT_TRUE(theirs.value(QStringLiteral("integrity")).toBool());
    EXPECT_TRUE(theirs.value(QStringLiteral("errors")).toArray().isEmpty())
        << QJsonDocument(theirs.value(QStringLiteral("errors")).toArray()).toJson().constData();
    const auto ours = FITDecoder::decode(readFile(path));
    ASSERT_EQ(ours.status, FITDecoder::Result::Status::Complete) << ours.errorText.toStdString();
    ASSERT_EQ(ours.activity.records.size(), 40u);
    compareWithSDK(ours.activity, theirs);
    EXPECT_EQ(ours.activity.records[39].timestamp, start + 39 * 3);
}

TEST_F(FITSDKOracleTest, TheSDKRefusesWhatOurIntegrityCheckRefuses)
{
    E e;
    e.define(0, 20, {{253, E::UInt32}, {3, E::UInt8}});
    e.write(0, {1000000000, 100});
    struct Case
    {
        const char *name;
        QByteArray bytes;
    };
    const QByteArray good = e.file();
    const Case cases[] = {
        {"intact", good},
        {"wrong CRC", e.file({.wrongCRC = true})},
        {"cut short", good.left(good.size() - 1)},
        {"12-byte header", e.file({.headerSize = 12})},
    };
    for (const Case &c : cases) {
        const QString path = _folder.filePath(QString::fromLatin1(c.name) + QStringLiteral(".fit"));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.bytes);
        file.close();
        FITDecoder decoder;
        EXPECT_EQ(decoder.checkIntegrity(c.bytes), decodedBySDK(path).value(QStringLiteral("integrity")).toBool()) << c.name;
    }
}

// ---- gpsbabel ----

struct GPXPoint
{
    double latitude;
    double longitude;
    std::optional<double> elevation;
    QDateTime time;
};

QList<GPXPoint> readGPXPoints(const QByteArray &gpx)
{
    QList<GPXPoint> points;
    QXmlStreamReader reader(gpx);
    while (!reader.atEnd()) {
        reader.readNext();
        if (!reader.isStartElement())
            continue;
        if (reader.name() == u"trkpt") {
            points.append({reader.attributes().value(QLatin1String("lat")).toDouble(),
                           reader.attributes().value(QLatin1String("lon")).toDouble(), std::nullopt, QDateTime()});
        } else if (!points.isEmpty() && reader.name() == u"ele") {
            points.last().elevation = reader.readElementText().toDouble();
        } else if (!points.isEmpty() && reader.name() == u"time") {
            points.last().time = QDateTime::fromString(reader.readElementText(), Qt::ISODateWithMs);
        }
    }
    return points;
}

TEST(FITGPSBabelOracle, CoursesWrittenByGPSBabelReadAsTheirSourceAndAsGPSBabelReadsThem)
{
    const QString gpsbabel = QStandardPaths::findExecutable(QStringLiteral("gpsbabel"));
    if (gpsbabel.isEmpty())
        GTEST_SKIP() << "gpsbabel is not installed (scripts/setup installs it)";
    QTemporaryDir folder;
    // A walk across the equator and the date line, below sea level at times.
    QByteArray gpx = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                     "<gpx version=\"1.1\" creator=\"test\" xmlns=\"http://www.topografix.com/GPX/1/1\">\n"
                     "<trk><name>walk</name><trkseg>\n";
    const QDateTime start(QDate(2024, 5, 18), QTime(6, 0), QTimeZone::utc());
    QList<GPXPoint> source;
    for (int i = 0; i < 120; ++i) {
        const double lat = -0.0005 + i * 0.0000123;
        double lon = 179.9995 + i * 0.0000117;
        if (lon > 180)
            lon -= 360;
        const double ele = -20.0 + i * 0.7;
        const QDateTime time = start.addSecs(i * 2);
        source.append({lat, lon, ele, time});
        gpx += "<trkpt lat=\"" + QByteArray::number(lat, 'f', 7) + "\" lon=\"" + QByteArray::number(lon, 'f', 7) + "\"><ele>"
               + QByteArray::number(ele, 'f', 1) + "</ele><time>" + time.toString(Qt::ISODate).toUtf8() + "</time></trkpt>\n";
    }
    gpx += "</trkseg></trk></gpx>\n";
    const QString sourcePath = folder.filePath(QStringLiteral("walk.gpx"));
    const QString fitPath = folder.filePath(QStringLiteral("walk.fit"));
    const QString backPath = folder.filePath(QStringLiteral("back.gpx"));
    {
        QFile file(sourcePath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(gpx);
    }
    const ProcessOutput written =
        run(gpsbabel, {QStringLiteral("-i"), QStringLiteral("gpx"), QStringLiteral("-f"), sourcePath, QStringLiteral("-o"),
                       QStringLiteral("garmin_fit"), QStringLiteral("-F"), fitPath});
    ASSERT_TRUE(written.ok) << written.problem.toStdString();
    const ProcessOutput readBack =
        run(gpsbabel, {QStringLiteral("-i"), QStringLiteral("garmin_fit"), QStringLiteral("-f"), fitPath, QStringLiteral("-o"),
                       QStringLiteral("gpx"), QStringLiteral("-F"), backPath});
    ASSERT_TRUE(readBack.ok) << readBack.problem.toStdString();
    const QList<GPXPoint> theirs = readGPXPoints(readFile(backPath));

    const auto ours = FITParseFile(fitPath.toUtf8().constData());
    ASSERT_TRUE(ours);
    const QVariantList points = ours->value(QStringLiteral("trackPoints")).toList();
    ASSERT_EQ(points.size(), source.size());
    ASSERT_EQ(theirs.size(), source.size());
    for (qsizetype i = 0; i < points.size(); ++i) {
        const QVariantMap point = points[i].toMap();
        const double lat = point.value(QStringLiteral("latitude")).toDouble();
        const double lon = point.value(QStringLiteral("longitude")).toDouble();
        const double ele = point.value(QStringLiteral("altitude")).toDouble();
        const QDateTime time = point.value(QStringLiteral("time")).value<platform::Date>().toDateTime();
        for (const auto &[name, other] : {std::pair {"source", source[i]}, std::pair {"gpsbabel", theirs[i]}}) {
            EXPECT_NEAR(lat, other.latitude, 1e-7) << name << " " << i;
            EXPECT_NEAR(lon, other.longitude, 1e-7) << name << " " << i;
            ASSERT_TRUE(other.elevation) << name << " " << i;
            EXPECT_NEAR(ele, *other.elevation, 0.2) << name << " " << i;
            EXPECT_LE(std::abs(time.secsTo(other.time)), 1) << name << " " << i;
        }
    }
}

} // namespace fitoracletests
