#include "GeoSRTMService.h"

#include "HVFloatArray.h"
#include "HVNetworkMonitor.h"
#include "LocalHttpServer.h"
#include "TestSupport.h"

#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Net/NetworkReachability.h"
#include "Platform/Net/URLError.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cmath>
#include <memory>
#include <mutex>
#include <optional>

using moraveltest::runMainLoopFor;
using moraveltest::runMainLoopUntil;

namespace GeoSRTMServiceTestsSupport {

const QString Python = QStringLiteral("/usr/bin/python3");

QString fixtureScript()
{
    return moraveltest::sourcePath(QStringLiteral("tests/HVKitGeo/GeoSource/SRTM/srtm_fixture.py"));
}

// Runs the fixture script; answers its standard output, or a null array when it failed.
QByteArray runFixture(const QStringList &arguments, const QByteArray &input = {})
{
    QProcess process;
    process.start(Python, QStringList{fixtureScript()} + arguments);
    process.write(input);
    process.closeWriteChannel();
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        ADD_FAILURE() << process.readAllStandardError().toStdString();
        return {};
    }
    const QByteArray output = process.readAllStandardOutput();
    // Success with no output is an empty array, told apart from failure.
    return output.isNull() ? QByteArray("") : output;
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString &path, const QByteArray &data)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(data);
}

// A two-section file map, with the white space the format allows.
const QByteArray TestFileMap = "Eurasia/\n"
                               "N50E008\n"
                               "N50E009\n"
                               "  N51E008  \n"
                               "N51E009\n"
                               "\n"
                               " Africa / \n"
                               "S01W001\n";

const QStringList TileNames = {"N50E008", "N50E009", "N51E008", "N51E009", "S01W001"};
// A cell the test map does not list, north of the Alps: looked for in Eurasia first.
const QString UnlistedTileName = QStringLiteral("N45E010");
const CLLocationCoordinate2D UnlistedCell{45.5, 10.5};
// A cell in the Atlantic, listed nowhere and served by no section.
const CLLocationCoordinate2D OceanCell{10.5, -30.5};

// What a handler running on the service queue reported, read on the main thread.
struct AltitudeAnswer
{
    double altitude = 0;
    platform::Error error;
};

// Answers by the name of their look-up; waiting look-ups are answered in no fixed order.
class Answers
{
public:
    GeoSRTMService::AltitudeHandler handler(const QString &name)
    {
        return [this, name](double altitude, const platform::Error &error) {
            const std::lock_guard lock(_mutex);
            _answers.insert(name, {altitude, error});
            ++_count;
        };
    }
    int count()
    {
        const std::lock_guard lock(_mutex);
        return _count;
    }
    AltitudeAnswer of(const QString &name)
    {
        const std::lock_guard lock(_mutex);
        return _answers.value(name, {-1, platform::Error()});
    }
    QList<AltitudeAnswer> all()
    {
        const std::lock_guard lock(_mutex);
        return _answers.values();
    }
    bool waitFor(int count, int timeoutMs = 10000)
    {
        return runMainLoopUntil([&] { return this->count() >= count; }, timeoutMs);
    }

private:
    std::mutex _mutex;
    QHash<QString, AltitudeAnswer> _answers;
    int _count = 0;
};

struct BatchAnswer
{
    std::optional<std::vector<double>> altitudes; // nothing for nil
    platform::Error error;
};

CLLocation locationAt(double latitude, double longitude)
{
    return CLLocation({latitude, longitude}, 0, 70, 12, std::nullopt);
}


// The archive on the local server, a service over the two-section map and a cache folder of
// the test's own, and the tiles the fixture script made once for all tests.
class GeoSRTMServiceTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        fixtures = new QTemporaryDir();
        ASSERT_TRUE(fixtures->isValid());
        ASSERT_FALSE(runFixture(QStringList{"tiles", fixtures->path()} + TileNames + QStringList{UnlistedTileName}).isNull());
        ASSERT_FALSE(runFixture({"damaged", fixtures->path()}).isNull());
    }
    static void TearDownTestSuite()
    {
        delete fixtures;
        fixtures = nullptr;
    }

    void SetUp() override
    {
        platform::NetworkReachability::simulate(platform::kSCNetworkReachabilityFlagsReachable);
        ASSERT_TRUE(runMainLoopUntil(
            [] { return HVNetworkMonitor::sharedMonitor()->state() == HVNetworkMonitorStateReachable; }));
        platform::UserDefaults::standard().setObject(server.address(QString()), GeoSRTMService::BaseAddressKey);
        ASSERT_TRUE(folder.isValid());
        writeFile(folder.filePath("GeoSRTMFileMap.txt"), TestFileMap);
        service = GeoSRTMService::create(folder.filePath("GeoSRTMFileMap.txt"), folder.filePath("cache"));
    }
    void TearDown() override
    {
        service->dispose();
        runMainLoopFor(50);
        platform::UserDefaults::standard().removeObjectForKey(GeoSRTMService::BaseAddressKey);
    }

    static QString archivePath(const QString &section, const QString &name)
    {
        return QStringLiteral("/srtm/version2_1/SRTM3/%1/%2.hgt.zip").arg(section, name);
    }
    void serve(const QString &section, const QString &name, const QByteArray &body, int delayMs = 0)
    {
        LocalHttpServer::Route route;
        route.body = body;
        route.delayMs = delayMs;
        route.headers = {{"Content-Type", "application/zip"}};
        server.setRoute(archivePath(section, name), route);
    }
    // Serves every tile the fixture script made under its section of the test map.
    void serveAllTiles()
    {
        for (const QString &name : TileNames)
            serve(name.startsWith('S') ? "Africa" : "Eurasia", name, readFile(fixtures->filePath(name + ".hgt.zip")));
    }
    int downloadsOf(const QString &section, const QString &name) const
    {
        return int(server.requests().count(archivePath(section, name)));
    }

    BatchAnswer batch(const QList<CLLocation> &locations, int timeoutMs = 20000)
    {
        auto answer = std::make_shared<std::optional<BatchAnswer>>();
        auto mutex = std::make_shared<std::mutex>();
        service->altitudeForLocations(locations, [answer, mutex](const std::shared_ptr<HVFloatArray> &altitudes,
                                                                 const platform::Error &error) {
            BatchAnswer result{std::nullopt, error};
            if (altitudes) {
                result.altitudes.emplace();
                for (std::size_t i = 0; i < altitudes->count(); ++i)
                    result.altitudes->push_back(altitudes->elementAtIndex(i));
            }
            const std::lock_guard lock(*mutex);
            *answer = result;
        });
        const bool answered = runMainLoopUntil(
            [&] {
                const std::lock_guard lock(*mutex);
                return answer->has_value();
            },
            timeoutMs);
        EXPECT_TRUE(answered);
        const std::lock_guard lock(*mutex);
        return answered ? **answer : BatchAnswer{};
    }

    static inline QTemporaryDir *fixtures = nullptr;
    LocalHttpServer server;
    QTemporaryDir folder;
    std::shared_ptr<GeoSRTMService> service;
};

TEST_F(GeoSRTMServiceTest, FileMapNamesTheSectionOfEachCell)
{
    EXPECT_EQ(service->sectionNameForCoordinate({50.5, 8.3}), QStringLiteral("Eurasia"));
    EXPECT_EQ(service->sectionNameForCoordinate({51.9, 9.9}), QStringLiteral("Eurasia"));
    EXPECT_EQ(service->sectionNameForCoordinate({-0.5, -0.5}), QStringLiteral("Africa"));
    EXPECT_TRUE(service->sectionNameForCoordinate({10.5, -30.5}).isNull());

    // The kit's own map and archive address.
    platform::UserDefaults::standard().removeObjectForKey(GeoSRTMService::BaseAddressKey);
    const auto &shipped = GeoSRTMService::defaultService();
    EXPECT_EQ(shipped->sectionNameForCoordinate({50.5, 8.3}), QStringLiteral("Eurasia"));
    EXPECT_EQ(shipped->urlForTileName("N50E008", "Eurasia").toString(),
              QStringLiteral("https://dds.cr.usgs.gov/srtm/version2_1/SRTM3/Eurasia/N50E008.hgt.zip"));
    EXPECT_TRUE(shipped->cacheDirectory().endsWith(QStringLiteral("/GeoElevation/SRTM")));
    EXPECT_TRUE(QFileInfo(shipped->cacheDirectory()).isDir());
}

TEST(GeoSRTMFileMapTool, MakesTheMapFromAnArchiveListing)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    writeFile(folder.filePath("listing.html"),
              "# saved index pages\n"
              "Islands/\n"
              "<a href=\"Eurasia/N50E009.hgt.zip\">N50E009.hgt.zip</a> <a href=\"Eurasia/N50E008.hgt.zip\">x</a>\n"
              "https://example.org/srtm/version2_1/SRTM3/Africa/S01W001.hgt.zip\n"
              "Africa/S01W001.hgt.zip\n"
              "../N10E010.hgt.zip\n"
              "Eurasia/readme.txt\n");
    const auto make = [](const QStringList &arguments) {
        QProcess process;
        process.start(Python, QStringList{moraveltest::sourcePath("tools/make-srtm-file-map.py")} + arguments);
        return process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    };
    ASSERT_TRUE(make({folder.filePath("listing.html"), folder.filePath("map.txt")}));
    EXPECT_EQ(readFile(folder.filePath("map.txt")), "Africa/\nS01W001\nEurasia/\nN50E008\nN50E009\nIslands/\n");

    // The shipped map is what the tool makes of the listing kept beside it.
    ASSERT_TRUE(make({moraveltest::sourcePath("tools/srtm3-listing.txt"), folder.filePath("shipped.txt")}));
    EXPECT_EQ(readFile(folder.filePath("shipped.txt")),
              readFile(moraveltest::sourcePath("HVGeoKit/Resources/GeoSRTMFileMap.txt")));
}

TEST_F(GeoSRTMServiceTest, UnsafeNamesInTheFileMapAreNotTaken)
{
    writeFile(folder.filePath("unsafe.txt"), "../etc/\nN50E008\nEurasia/\nN50E009\n../../x\nN51E008.hgt.zip\n");
    const auto unsafe = GeoSRTMService::create(folder.filePath("unsafe.txt"), folder.filePath("cache"));
    EXPECT_TRUE(unsafe->sectionNameForCoordinate({50.5, 8.5}).isNull());
    EXPECT_EQ(unsafe->sectionNameForCoordinate({50.5, 9.5}), QStringLiteral("Eurasia"));
    EXPECT_TRUE(unsafe->sectionNameForCoordinate({51.5, 8.5}).isNull());
}

TEST_F(GeoSRTMServiceTest, HeightsEqualThePythonReference)
{
    serveAllTiles();
    // Corners and edges of the cells, posts exactly, points between posts, the void run of
    // the pattern, and a spread of points over the four cells of the north.
    QList<CLLocationCoordinate2D> coordinates = {
        {50.5, 8.3},
        {50.0, 8.0},
        {50.999999, 8.999999},
        {50.0, 8.999999},
        {50.999999, 8.0},
        {51.0, 8.0},
        {50.0, 9.0},
        {51.0, 9.0},
        {51.999999999, 9.999999999},
        {50 + 1.0 / 1200, 8 + 1.0 / 1200},
        {50 + 3.0 / 1200, 8 + 599.0 / 1200},
        {50 + 600.0 / 1200, 8 + 1199.0 / 1200},
        {50 + 600.5 / 1200, 8 + 105.5 / 1200},
        {50 + 600.5 / 1200, 8 + 110.0 / 1200},
        {-0.5, -0.5},
        {-1.0, -1.0},
        {-0.000001, -0.000001},
        {-1 + 1.0 / 1200, -1 + 7.0 / 1200},
        {-1 + 1199.0 / 1200, -1 + 1200.0 / 1200 - 1e-9},
    };
    for (int i = 0; i < 60; ++i)
        coordinates.append({50 + std::fmod(i * 0.0377191, 2.0), 8 + std::fmod(i * 0.0713313, 2.0)});

    QByteArray table;
    QList<CLLocation> locations;
    for (const CLLocationCoordinate2D &c : coordinates) {
        table += QByteArray::number(c.latitude, 'g', 17) + ' ' + QByteArray::number(c.longitude, 'g', 17) + '\n';
        locations.append(locationAt(c.latitude, c.longitude));
    }
    const QList<QByteArray> expected = runFixture({"heights", fixtures->path()}, table).trimmed().split('\n');
    ASSERT_EQ(expected.size(), coordinates.size());
    ASSERT_GE(expected.count("void"), 2) << "the table should reach the voids of the pattern";

    const BatchAnswer answer = batch(locations);
    EXPECT_FALSE(answer.error) << answer.error.description().toStdString();
    ASSERT_TRUE(answer.altitudes);
    ASSERT_EQ(answer.altitudes->size(), std::size_t(coordinates.size()));
    for (qsizetype i = 0; i < coordinates.size(); ++i) {
        const double want = expected[i] == "void" ? GeoLocationUndefinedValue : expected[i].toDouble();
        EXPECT_EQ((*answer.altitudes)[std::size_t(i)], want)
            << coordinates[i].latitude << ", " << coordinates[i].longitude;
    }
    // Asked again, the batch reads the tiles now in memory, and must read them alike.
    const BatchAnswer again = batch(locations);
    EXPECT_FALSE(again.error);
    ASSERT_TRUE(again.altitudes);
    EXPECT_EQ(*again.altitudes, *answer.altitudes);

    // Each cell was fetched once, however many of its points the batch asked for at once.
    for (const QString &name : TileNames)
        EXPECT_EQ(downloadsOf(name.startsWith('S') ? "Africa" : "Eurasia", name), 1) << name.toStdString();
}

TEST_F(GeoSRTMServiceTest, LookUpsOfOneCellShareOneDownload)
{
    serve("Eurasia", "N50E008", readFile(fixtures->filePath("N50E008.hgt.zip")), 200);
    Answers answers;
    service->altitudeForCoordinate({50.5, 8.3}, answers.handler("first"));
    service->altitudeForCoordinate({50.5, 8.3}, answers.handler("second"));
    service->altitudeForCoordinate({50.7, 8.9}, answers.handler("elsewhere"));
    ASSERT_TRUE(answers.waitFor(3));
    EXPECT_EQ(downloadsOf("Eurasia", "N50E008"), 1);
    for (const AltitudeAnswer &answer : answers.all())
        EXPECT_FALSE(answer.error);
    const double altitude = answers.of("first").altitude;
    EXPECT_EQ(answers.of("second").altitude, altitude);
    EXPECT_NE(altitude, GeoLocationUndefinedValue);
    EXPECT_NE(answers.of("elsewhere").altitude, GeoLocationUndefinedValue);

    // The archive stays on disk: neither a flushed service nor a new one over the same folder
    // asks the archive again.
    EXPECT_TRUE(QFileInfo::exists(folder.filePath("cache/N50E008.hgt.zip")));
    service->flush();
    service->altitudeForCoordinate({50.5, 8.3}, answers.handler("flushed"));
    ASSERT_TRUE(answers.waitFor(4));
    const auto again = GeoSRTMService::create(folder.filePath("GeoSRTMFileMap.txt"), folder.filePath("cache"));
    again->altitudeForCoordinate({50.5, 8.3}, answers.handler("new service"));
    ASSERT_TRUE(answers.waitFor(5));
    again->dispose();
    EXPECT_EQ(downloadsOf("Eurasia", "N50E008"), 1);
    EXPECT_EQ(answers.of("flushed").altitude, altitude);
    EXPECT_EQ(answers.of("new service").altitude, altitude);
}

TEST_F(GeoSRTMServiceTest, VoidIsUndefinedWithoutError)
{
    serve("Eurasia", "N50E008", readFile(fixtures->filePath("N50E008.hgt.zip")));
    Answers answers;
    service->altitudeForCoordinate({50 + 600.5 / 1200, 8 + 105.5 / 1200}, answers.handler("void"));
    ASSERT_TRUE(answers.waitFor(1));
    EXPECT_EQ(answers.of("void").altitude, GeoLocationUndefinedValue);
    EXPECT_FALSE(answers.of("void").error);

    // A batch of voids only: nil and no error.
    const BatchAnswer answer = batch({locationAt(50 + 600.5 / 1200, 8 + 100.5 / 1200), locationAt(50 + 600.5 / 1200, 8 + 101.5 / 1200)});
    EXPECT_FALSE(answer.altitudes);
    EXPECT_FALSE(answer.error);
}

TEST_F(GeoSRTMServiceTest, FailuresAnswerUndefinedWithTheirError)
{
    // Ocean: no section in the map, and none of the archive has it.
    Answers answers;
    service->altitudeForCoordinate({10.5, -30.5}, answers.handler("ocean"));
    // The archive does not have the file.
    service->altitudeForCoordinate({51.5, 9.5}, answers.handler("not found"));
    ASSERT_TRUE(answers.waitFor(2));
    EXPECT_EQ(answers.of("ocean").altitude, GeoLocationUndefinedValue);
    EXPECT_EQ(answers.of("ocean").error.domain(), platform::Error::CocoaDomain);
    EXPECT_EQ(answers.of("ocean").error.code(), 260);
    EXPECT_EQ(answers.of("not found").altitude, GeoLocationUndefinedValue);
    EXPECT_EQ(answers.of("not found").error.domain(), platform::Error::UrlDomain);
    // A listed cell is asked of its own section only.
    EXPECT_EQ(downloadsOf("Eurasia", "N51E009"), 1);
    EXPECT_EQ(downloadsOf("Africa", "N51E009"), 0);

    // No archive address: the fetch fails at once.
    platform::UserDefaults::standard().setObject(QStringLiteral("file:///tmp"), GeoSRTMService::BaseAddressKey);
    service->altitudeForCoordinate({50.5, 8.5}, answers.handler("no address"));
    ASSERT_TRUE(answers.waitFor(3));
    EXPECT_EQ(answers.of("no address").error.code(), platform::URLError::UnsupportedURL);
}

TEST_F(GeoSRTMServiceTest, CellMissingFromTheFileMapIsFetchedFromTheSectionThatHasIt)
{
    serve("Africa", UnlistedTileName, readFile(fixtures->filePath(UnlistedTileName + ".hgt.zip")));
    Answers answers;
    service->altitudeForCoordinate(UnlistedCell, answers.handler("first"));
    service->altitudeForCoordinate(UnlistedCell, answers.handler("waiting"));
    ASSERT_TRUE(answers.waitFor(2));
    const AltitudeAnswer first = answers.of("first");
    EXPECT_FALSE(first.error) << first.error.description().toStdString();
    EXPECT_NE(first.altitude, GeoLocationUndefinedValue);
    EXPECT_EQ(answers.of("waiting").altitude, first.altitude);
    // Eurasia, the likelier section, was asked first and answered "not found".
    ASSERT_EQ(server.requests().size(), 2);
    EXPECT_EQ(server.requests()[0], archivePath("Eurasia", UnlistedTileName));
    EXPECT_EQ(server.requests()[1], archivePath("Africa", UnlistedTileName));

    // Later look-ups, in this run or the next, ask the archive nothing: the tile is in memory,
    // its archive on disk and the "not found" of Eurasia remembered beside it.
    service->altitudeForCoordinate(UnlistedCell, answers.handler("again"));
    ASSERT_TRUE(answers.waitFor(3));
    const auto next = GeoSRTMService::create(folder.filePath("GeoSRTMFileMap.txt"), folder.filePath("cache"));
    next->altitudeForCoordinate(UnlistedCell, answers.handler("next run"));
    ASSERT_TRUE(answers.waitFor(4));
    next->dispose();
    EXPECT_EQ(answers.of("again").altitude, first.altitude);
    EXPECT_EQ(answers.of("next run").altitude, first.altitude);
    EXPECT_FALSE(answers.of("next run").error);
    EXPECT_EQ(server.requests().size(), 2);
}

TEST_F(GeoSRTMServiceTest, CellNoSectionHasIsNotAskedAgainWhileItsMarkersLive)
{
    Answers answers;
    service->altitudeForCoordinate(OceanCell, answers.handler("first"));
    ASSERT_TRUE(answers.waitFor(1));
    EXPECT_EQ(answers.of("first").altitude, GeoLocationUndefinedValue);
    EXPECT_EQ(answers.of("first").error.domain(), platform::Error::CocoaDomain);
    EXPECT_EQ(answers.of("first").error.code(), 260);
    EXPECT_EQ(downloadsOf("Eurasia", "N10W031"), 1);
    EXPECT_EQ(downloadsOf("Africa", "N10W031"), 1);

    const QStringList markers = {folder.filePath("cache/Eurasia/N10W031.hgt-metadata.json"),
                                 folder.filePath("cache/Africa/N10W031.hgt-metadata.json")};
    ASSERT_TRUE(runMainLoopUntil([&] { return QFileInfo::exists(markers[0]) && QFileInfo::exists(markers[1]); }));

    // The same service and a new one over the same cache: answered at once, nothing asked.
    service->altitudeForCoordinate(OceanCell, answers.handler("again"));
    ASSERT_TRUE(answers.waitFor(2));
    const auto next = GeoSRTMService::create(folder.filePath("GeoSRTMFileMap.txt"), folder.filePath("cache"));
    next->altitudeForCoordinate(OceanCell, answers.handler("next run"));
    ASSERT_TRUE(answers.waitFor(3));
    next->dispose();
    EXPECT_EQ(answers.of("again").error.code(), 260);
    EXPECT_EQ(answers.of("next run").error.code(), 260);
    EXPECT_EQ(server.requests().size(), 2);

    // Markers older than their lifetime (a week) no longer hold: the archive is asked again,
    // and now has the cell.
    const QDateTime old = QDateTime::currentDateTimeUtc().addDays(-8);
    for (const QString &marker : markers) {
        QFile file(marker);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(old, QFileDevice::FileModificationTime));
    }
    serve("Africa", "N10W031", readFile(fixtures->filePath(UnlistedTileName + ".hgt.zip")));
    const auto later = GeoSRTMService::create(folder.filePath("GeoSRTMFileMap.txt"), folder.filePath("cache"));
    later->altitudeForCoordinate(OceanCell, answers.handler("a week later"));
    ASSERT_TRUE(answers.waitFor(4));
    later->dispose();
    EXPECT_FALSE(answers.of("a week later").error) << answers.of("a week later").error.description().toStdString();
    EXPECT_EQ(downloadsOf("Eurasia", "N10W031"), 2);
    EXPECT_EQ(downloadsOf("Africa", "N10W031"), 2);
}

TEST_F(GeoSRTMServiceTest, FailureOtherThanNotFoundEndsTheSearchWithoutMarkingTheCell)
{
    // Without a network nothing is learnt of where the cell is: the search ends with that
    // error, and no section is given up on.
    serve("Africa", UnlistedTileName, readFile(fixtures->filePath(UnlistedTileName + ".hgt.zip")));
    platform::NetworkReachability::simulate(0);
    ASSERT_TRUE(runMainLoopUntil(
        [] { return HVNetworkMonitor::sharedMonitor()->state() == HVNetworkMonitorStateNotReachable; }));
    Answers answers;
    service->altitudeForCoordinate(UnlistedCell, answers.handler("offline"));
    ASSERT_TRUE(answers.waitFor(1));
    EXPECT_EQ(answers.of("offline").altitude, GeoLocationUndefinedValue);
    EXPECT_EQ(answers.of("offline").error.domain(), platform::Error::UrlDomain);
    EXPECT_NE(answers.of("offline").error.code(), platform::URLError::ResourceUnavailable);
    EXPECT_TRUE(server.requests().isEmpty());

    // Back online, the cell is looked for again and found.
    platform::NetworkReachability::simulate(platform::kSCNetworkReachabilityFlagsReachable);
    ASSERT_TRUE(runMainLoopUntil(
        [] { return HVNetworkMonitor::sharedMonitor()->state() == HVNetworkMonitorStateReachable; }));
    service->altitudeForCoordinate(UnlistedCell, answers.handler("online"));
    ASSERT_TRUE(answers.waitFor(2));
    EXPECT_FALSE(answers.of("online").error) << answers.of("online").error.description().toStdString();
    EXPECT_NE(answers.of("online").altitude, GeoLocationUndefinedValue);
    EXPECT_EQ(downloadsOf("Africa", UnlistedTileName), 1);
}

TEST_F(GeoSRTMServiceTest, BatchKeepsWhatItFoundAndTellsTheFirstError)
{
    serve("Eurasia", "N50E008", readFile(fixtures->filePath("N50E008.hgt.zip")));
    // An empty batch answers at once.
    const BatchAnswer empty = batch({}, 1000);
    EXPECT_FALSE(empty.altitudes);
    EXPECT_FALSE(empty.error);

    // Ocean and land: the array and no error; the ocean point is undefined.
    const BatchAnswer mixed = batch({locationAt(10.5, -30.5), locationAt(50.5, 8.3)});
    EXPECT_FALSE(mixed.error);
    ASSERT_TRUE(mixed.altitudes);
    ASSERT_EQ(mixed.altitudes->size(), 2u);
    EXPECT_EQ((*mixed.altitudes)[0], GeoLocationUndefinedValue);
    EXPECT_NE((*mixed.altitudes)[1], GeoLocationUndefinedValue);

    // Ocean only: nil and the first error.
    const BatchAnswer ocean = batch({locationAt(10.5, -30.5), locationAt(11.5, -30.5)});
    EXPECT_FALSE(ocean.altitudes);
    EXPECT_EQ(ocean.error.code(), 260);
}

TEST_F(GeoSRTMServiceTest, BatchWhoseArchivesNeverArriveTimesOut)
{
    server.setSilent(archivePath("Eurasia", "N50E008"));
    QElapsedTimer timer;
    timer.start();
    const BatchAnswer answer = batch({locationAt(50.5, 8.3), locationAt(50.6, 8.4)}, 15000);
    // Three seconds per location.
    EXPECT_GE(timer.elapsed(), 5900);
    EXPECT_LT(timer.elapsed(), 9000);
    EXPECT_FALSE(answer.altitudes);
    EXPECT_EQ(answer.error.domain(), platform::Error::UrlDomain);
    EXPECT_EQ(answer.error.code(), platform::URLError::TimedOut);
    EXPECT_EQ(answer.error.userInfo().value("semaphore").toString(), QStringLiteral("GeoSRTMService.locations"));
}

TEST_F(GeoSRTMServiceTest, ArchiveWithoutAWholeTileFailsTheFetchAndAnswersEveryWaiter)
{
    struct Case
    {
        const char *file;
        qint64 code;
    };
    const Case cases[] = {
        {"short.zip", 259}, {"long.zip", 259}, {"garbage.zip", 259}, {"no-entry.zip", 259},
        {"folder.zip", 256}, {"empty-entry.zip", 256},
    };
    const CLLocationCoordinate2D cells[] = {{50.5, 8.5}, {50.5, 9.5}, {51.5, 8.5}, {51.5, 9.5}, {-0.5, -0.5}, {50.2, 8.2}};
    const char *names[] = {"N50E008", "N50E009", "N51E008", "N51E009", "S01W001", "N50E008"};
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].file);
        // A cell and a cache of its own each time.
        const auto checked = GeoSRTMService::create(folder.filePath("GeoSRTMFileMap.txt"),
                                                    folder.filePath(QStringLiteral("cache%1").arg(i)));
        const QString section = names[i][0] == 'S' ? "Africa" : "Eurasia";
        serve(section, names[i], readFile(fixtures->filePath(cases[i].file)), 100);
        Answers answers;
        checked->altitudeForCoordinate(cells[i], answers.handler("first"));
        checked->altitudeForCoordinate(cells[i], answers.handler("waiting"));
        ASSERT_TRUE(answers.waitFor(2));
        for (const AltitudeAnswer &answer : answers.all()) {
            EXPECT_EQ(answer.altitude, GeoLocationUndefinedValue);
            EXPECT_EQ(answer.error.domain(), platform::Error::CocoaDomain);
            EXPECT_EQ(answer.error.code(), cases[i].code);
        }
        // The bad archive is not kept to be read again.
        runMainLoopUntil([&] { return !QFileInfo::exists(folder.filePath(QStringLiteral("cache%1/%2.hgt.zip").arg(i).arg(names[i]))); },
                         2000);
        EXPECT_FALSE(QFileInfo::exists(folder.filePath(QStringLiteral("cache%1/%2.hgt.zip").arg(i).arg(names[i]))));
        checked->dispose();
    }
}

// Only the archive's "not found" (404) is remembered, beside the archive's path for a week:
// neither a second look-up nor one of the next run (a new service over the same cache) asks
// again. A damaged answer (bytes that are no zip, an HTML page in place of the archive, a
// server error, a connection cut in the body) fails its look-up only, leaves nothing in the
// cache folder, and the next look-up, in this run or the next, asks the archive again: one
// request for an answer that arrived whole, four (the first attempt and three retries, 50 ms
// apart here) for a server error or a cut. Each look-up is answered within 10 s.
TEST_F(GeoSRTMServiceTest, OnlyNotFoundIsRememberedAndDamagedAnswersAreAskedAgain)
{
    const auto notFound = [] {
        LocalHttpServer::Route route;
        route.status = 404;
        return route;
    };
    const auto archive = [](const QByteArray &contentType, const QByteArray &body) {
        LocalHttpServer::Route route;
        route.headers = {{"Content-Type", contentType}};
        route.body = body;
        return route;
    };
    LocalHttpServer::Route serverError = archive("text/plain", "internal error");
    serverError.status = 500;
    LocalHttpServer::Route cut = archive("application/zip", readFile(fixtures->filePath("N50E008.hgt.zip")));
    cut.closeAfterBodyBytes = 1000;
    LocalHttpServer::Route broken = cut;
    broken.closeAfterBodyBytes = -1;
    broken.resetAfterBodyBytes = 1000;
    struct Case
    {
        const char *name;
        LocalHttpServer::Route route;
        // Requests of each look-up: the first, a second in the same run, one in the next run.
        int requests[3];
        qint64 code;
    };
    const Case cases[] = {
        {"not found", notFound(), {1, 0, 0}, platform::URLError::ResourceUnavailable},
        {"no zip", archive("application/zip", QByteArray(4096, 'x')), {1, 1, 1}, 259},
        {"HTML page", archive("text/html; charset=utf-8", "<html><head><title>Welcome</title></head></html>"),
         {1, 1, 1}, 259},
        {"server error", serverError, {4, 4, 4}, platform::URLError::Unknown},
        {"closed in the body", cut, {4, 4, 4}, platform::URLError::NetworkConnectionLost},
        {"reset in the body", broken, {4, 4, 4}, platform::URLError::NetworkConnectionLost},
    };
    const QString path = archivePath("Eurasia", "N50E008");
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case &c = cases[i];
        SCOPED_TRACE(c.name);
        server.setRoute(path, c.route);
        const QString cache = folder.filePath(QStringLiteral("cache-%1").arg(i));
        const auto lookUp = [&](const std::shared_ptr<GeoSRTMService> &checked, const QString &name) {
            const qsizetype before = server.requests().count(path);
            Answers answers;
            checked->altitudeForCoordinate({50.5, 8.3}, answers.handler(name));
            EXPECT_TRUE(answers.waitFor(1, 10000)) << name.toStdString();
            EXPECT_EQ(answers.of(name).altitude, GeoLocationUndefinedValue) << name.toStdString();
            EXPECT_EQ(answers.of(name).error.code(), c.code) << name.toStdString();
            return int(server.requests().count(path) - before);
        };
        const auto first = GeoSRTMService::create(folder.filePath("GeoSRTMFileMap.txt"), cache);
        first->setRetryDelay(0.05);
        EXPECT_EQ(lookUp(first, "first"), c.requests[0]);
        EXPECT_EQ(lookUp(first, "again"), c.requests[1]);
        first->dispose();
        const auto next = GeoSRTMService::create(folder.filePath("GeoSRTMFileMap.txt"), cache);
        next->setRetryDelay(0.05);
        EXPECT_EQ(lookUp(next, "next run"), c.requests[2]);
        next->dispose();

        // Nothing of a damaged answer stays: no archive, no marker, no part of a download.
        runMainLoopFor(100);
        QStringList left = QDir(cache).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
        if (c.code == platform::URLError::ResourceUnavailable)
            EXPECT_EQ(left, QStringList{"N50E008.hgt-metadata.json"});
        else
            EXPECT_TRUE(left.isEmpty()) << left.join(", ").toStdString();
    }
}

TEST_F(GeoSRTMServiceTest, DisposedServiceAnswersNoLaterLookUp)
{
    serve("Eurasia", "N50E008", readFile(fixtures->filePath("N50E008.hgt.zip")), 300);
    Answers answers;
    service->altitudeForCoordinate({50.5, 8.3}, answers.handler("late"));
    service->dispose();
    runMainLoopFor(800);
    EXPECT_EQ(answers.count(), 0);
}

TEST_F(GeoSRTMServiceTest, DownloadScriptFetchesMissingArchivesWithEveryWordQuoted)
{
    // A folder whose name a shell would otherwise take apart or run.
    const QString target = folder.filePath(QStringLiteral("it's $(touch PWNED) `touch PWNED2`; dir"));
    ASSERT_TRUE(QDir().mkpath(target + "/Eurasia"));
    writeFile(target + "/Eurasia/N50E009.hgt.zip", "already here");

    bool finished = false;
    std::mutex mutex;
    service->pullAllToPath(target, [&] {
        const std::lock_guard lock(mutex);
        finished = true;
    });
    ASSERT_TRUE(runMainLoopUntil([&] {
        const std::lock_guard lock(mutex);
        return finished;
    }));
    const QByteArray script = readFile(target + "/batch-download.sh");
    ASSERT_TRUE(script.startsWith("#!/bin/sh\n\n")) << script.toStdString();
    const QList<QByteArray> lines = script.mid(11).trimmed().split('\n');
    ASSERT_EQ(lines.size(), 4) << script.toStdString();
    for (const QByteArray &line : lines) {
        EXPECT_TRUE(line.startsWith("curl '")) << line.toStdString();
        EXPECT_TRUE(line.endsWith(";")) << line.toStdString();
    }
    EXPECT_FALSE(script.contains("N50E009"));
    EXPECT_TRUE(QFileInfo(target + "/Africa").isDir());

    // Run it with a curl that writes down the words it was given.
    const QString bin = folder.filePath("bin");
    ASSERT_TRUE(QDir().mkpath(bin));
    writeFile(bin + "/curl", "#!/bin/sh\nfor word in \"$@\"; do printf '%s\\n' \"$word\"; done >> \"$CURL_LOG\"\n");
    QFile::setPermissions(bin + "/curl", QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QProcess shell;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("PATH", bin + ":" + environment.value("PATH"));
    environment.insert("CURL_LOG", folder.filePath("curl.log"));
    shell.setProcessEnvironment(environment);
    shell.setWorkingDirectory(folder.path());
    shell.start("/bin/sh", {target + "/batch-download.sh"});
    ASSERT_TRUE(shell.waitForFinished(10000));
    EXPECT_EQ(shell.exitCode(), 0) << shell.readAllStandardError().toStdString();

    const QString base = server.address(QString());
    const QList<QByteArray> words = readFile(folder.filePath("curl.log")).split('\n');
    ASSERT_GE(words.size(), 5);
    EXPECT_EQ(QString::fromUtf8(words[0]), base + archivePath("Eurasia", "N50E008"));
    EXPECT_EQ(words[1], "-C");
    EXPECT_EQ(words[2], "-");
    EXPECT_EQ(words[3], "-o");
    EXPECT_EQ(QString::fromUtf8(words[4]), target + "/Eurasia/N50E008.hgt.zip");
    EXPECT_EQ(words.count("-o"), 4);
    EXPECT_FALSE(QFileInfo::exists(folder.filePath("PWNED")));
    EXPECT_FALSE(QFileInfo::exists(folder.filePath("PWNED2")));
}

} // namespace GeoSRTMServiceTestsSupport
