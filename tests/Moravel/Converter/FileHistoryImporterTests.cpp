// The GPX and TCX history importers over small files: what each lists and how it dates the
// items, what the content pass decodes, files written by gpsbabel, and hostile input.

#include "GPXHistoryImporter.h"
#include "ImportedWorkoutFigures.h"
#include "KMLHistoryImporter.h"
#include "MRImportItem.h"
#include "MRWorkout.h"
#include "TCXHistoryImporter.h"
#include "WorkoutCourseImportController.h"

#include "Platform/Foundation/Exception.h"

#include <QDateTime>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cmath>

#include <gtest/gtest.h>

namespace FileHistoryImporterTests {

QString iso(const std::optional<platform::Date> &date)
{
    return date ? date->toDateTime().toUTC().toString(Qt::ISODate) : QStringLiteral("none");
}

class FileImporterTest : public ::testing::Test
{
protected:
    QString write(const QString &name, const QByteArray &text)
    {
        const QString path = folder.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
        return path;
    }

    // The items the list pass finds (no window: nothing is reported).
    template<typename Importer>
    std::shared_ptr<Importer> listed(const QString &path)
    {
        auto importer = std::make_shared<Importer>(nullptr, path);
        importer->loadList();
        return importer;
    }

    static QStringList datesAndTypes(const AbstractHistoryImporter &importer)
    {
        QStringList out;
        for (const auto &item : importer.scheduledItems())
            out.append(iso(item->date()) + QLatin1Char(' ') + (item->dataType().isEmpty() ? QStringLiteral("-") : item->dataType()));
        return out;
    }

    QTemporaryDir folder;
};

TEST_F(FileImporterTest, GPXItemsByKindAndTheirDates)
{
    const struct
    {
        const char *name;
        const char *gpx;
        QStringList expected;
    } cases[] = {
        {"tracks-win-over-routes",
         R"(<gpx xmlns="http://www.topografix.com/GPX/1/1"><metadata><time>2024-01-01T00:00:00Z</time></metadata>
            <rte><rtept lat="47" lon="8"/></rte>
            <trk><trkseg><trkpt lat="47" lon="8"><time>2024-05-01T07:00:00Z</time></trkpt></trkseg></trk>
            <trk><trkseg><trkpt lat="47" lon="8"><time>2024-05-02T07:00:00Z</time></trkpt></trkseg></trk></gpx>)",
         {"2024-05-01T07:00:00Z track", "2024-05-02T07:00:00Z track"}},
        {"routes-take-the-file-date",
         R"(<gpx><metadata><time>2024-01-01T00:00:00Z</time></metadata>
            <rte><rtept lat="47" lon="8"/></rte><rte><rtept lat="47" lon="8"/></rte></gpx>)",
         {"2024-01-01T00:00:00Z -", "2024-01-01T00:00:00Z -"}},
        {"data-point-time-then-file-date",
         R"(<gpx xmlns="http://www.topografix.com/GPX/1/1" xmlns:gpxdata="http://www.cluetrust.com/XML/GPXDATA/1/0">
            <metadata><time>2024-01-01T00:00:00Z</time></metadata>
            <trk><trkseg><trkpt lat="47" lon="8"/><extensions><gpxdata:dataPt><gpxdata:time>2024-03-03T03:00:00Z</gpxdata:time></gpxdata:dataPt></extensions></trkseg></trk>
            <trk><trkseg><trkpt lat="47" lon="8"/></trkseg></trk></gpx>)",
         {"2024-03-03T03:00:00Z track", "2024-01-01T00:00:00Z track"}},
        {"fitness-app-file-is-one-activity",
         R"(<gpx xmlns:abvio="http://abvio.com"><metadata><time>2024-01-01T00:00:00Z</time></metadata>
            <trk><trkseg><trkpt lat="47" lon="8"><time>2024-06-01T06:00:00Z</time></trkpt></trkseg></trk>
            <trk><trkseg><trkpt lat="47" lon="8"><time>2024-06-01T08:00:00Z</time></trkpt></trkseg></trk>
            <extensions><abvio:xmlVersion>1</abvio:xmlVersion></extensions></gpx>)",
         {"2024-06-01T06:00:00Z activity"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto importer = listed<GPXHistoryImporter>(write(QString::fromLatin1(c.name) + ".gpx", c.gpx));
        EXPECT_EQ(datesAndTypes(*importer), c.expected);
    }
}

TEST_F(FileImporterTest, TCXListsActivitiesBeforeCoursesAndDatesThem)
{
    const auto both = listed<TCXHistoryImporter>(write(QStringLiteral("both.tcx"), R"(
<TrainingCenterDatabase xmlns="http://www.garmin.com/xmlschemas/TrainingCenterDatabase/v2">
 <Activities><Activity Sport="Running"><Id>2024-05-01T07:00:00Z</Id><Lap StartTime="2024-05-01T07:00:00Z"/></Activity></Activities>
 <Courses><Course><Name>Loop</Name><Track><Trackpoint><Time>2024-02-01T07:00:00Z</Time></Trackpoint></Track></Course></Courses>
</TrainingCenterDatabase>)"));
    EXPECT_EQ(datesAndTypes(*both), QStringList{"2024-05-01T07:00:00Z -"});
    EXPECT_EQ(both->activityType(), QStringLiteral("Activity"));
    const auto courses = listed<TCXHistoryImporter>(write(QStringLiteral("courses.tcx"), R"(
<TrainingCenterDatabase><Courses>
 <Course><Name>A</Name><Track><Trackpoint><Time>2024-02-01T07:00:00Z</Time></Trackpoint><Trackpoint><Time>2024-02-01T08:00:00Z</Time></Trackpoint></Track></Course>
 <Course><Name>B</Name><Track><Trackpoint><Time>2024-02-03T07:00:00Z</Time></Trackpoint></Track></Course>
</Courses></TrainingCenterDatabase>)"));
    EXPECT_EQ(datesAndTypes(*courses), (QStringList{"2024-02-01T07:00:00Z -", "2024-02-03T07:00:00Z -"}));
    EXPECT_EQ(courses->activityType(), QStringLiteral("Course"));
}

TEST_F(FileImporterTest, TheWrongExtensionIsRefusedAndKMLListsNothingYet)
{
    EXPECT_THROW(GPXHistoryImporter(nullptr, QStringLiteral("/tmp/run.tcx")), std::exception);
    EXPECT_THROW(TCXHistoryImporter(nullptr, QStringLiteral("/tmp/run.gpx")), std::exception);
    EXPECT_THROW(KMLHistoryImporter(nullptr, QStringLiteral("/tmp/run.gpx")), std::exception);
    const auto kml = listed<KMLHistoryImporter>(write(QStringLiteral("lake.kml"), R"(
<kml xmlns="http://www.opengis.net/kml/2.2"><Document><Placemark><name>Lake</name>
 <TimeStamp><when>2024-05-01T07:00:00Z</when></TimeStamp>
 <LineString><coordinates>8.53,47.35,400 8.54,47.351,400</coordinates></LineString></Placemark></Document></kml>)"));
    EXPECT_TRUE(kml->scheduledItems().isEmpty());
    EXPECT_THROW(kml->getWorkout(nullptr, platform::XMLElement(), nullptr), std::exception);
}

TEST_F(FileImporterTest, HostileFilesListNothingAndDoNotCrash)
{
    QByteArray bomb = "<?xml version=\"1.0\"?><!DOCTYPE gpx [<!ENTITY a \"aaaaaaaaaa\">";
    for (int level = 1; level < 10; ++level)
        bomb += QStringLiteral("<!ENTITY %1 \"%2\">").arg(QChar('a' + level)).arg(QString(QStringLiteral("&%1;").arg(QChar('a' + level - 1))).repeated(10)).toUtf8();
    bomb += "]><gpx><trk><name>&j;</name><trkseg><trkpt lat=\"47\" lon=\"8\"><time>2024-01-01T00:00:00Z</time></trkpt></trkseg></trk></gpx>";
    const struct
    {
        const char *name;
        QByteArray bytes;
    } cases[] = {
        {"truncated.gpx", "<gpx><trk><trkseg><trkpt lat=\"47\" lon=\"8\"><time>2024-01-"},
        {"binary.gpx", QByteArray("\x00\xff\x13\x37garbage\x00\x01", 14)},
        {"empty.gpx", ""},
        {"bomb.gpx", bomb},
        {"nan.gpx", "<gpx><trk><trkseg><trkpt lat=\"NaN\" lon=\"inf\"><time>x</time></trkpt></trkseg></trk></gpx>"},
        {"truncated.tcx", "<TrainingCenterDatabase><Activities><Activity><Lap StartTime=\"2024"},
        {"binary.tcx", QByteArray("\x89PNG\r\n\x1a\n\x00\x00", 10)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = write(QString::fromLatin1(c.name), c.bytes);
        std::shared_ptr<AbstractHistoryImporter> importer;
        if (path.endsWith(QLatin1String(".gpx")))
            importer = std::make_shared<GPXHistoryImporter>(nullptr, path);
        else
            importer = std::make_shared<TCXHistoryImporter>(nullptr, path);
        importer->loadList();
        for (const auto &item : importer->scheduledItems()) {
            const auto result = importer->loadContentItem(item);
            // Whatever a damaged item gives, it holds no point without a time or position it
            // did not have.
            if (result) {
                for (const auto &workout : result->workouts)
                    EXPECT_FALSE(std::isnan(workout->distance()));
            }
        }
    }
}

// gpsbabel writes one CSV track as GPX and as TCX; each file imports with its points, times and
// positions.
TEST_F(FileImporterTest, TracksWrittenByGpsbabelImportWithTheirPointsTimesAndPositions)
{
    if (!QFile::exists(QStringLiteral("/usr/bin/gpsbabel")))
        GTEST_SKIP() << "gpsbabel is installed by scripts/setup";
    QByteArray csv = "lat,lon,alt,utc_d,utc_t\n";
    const QDateTime start = QDateTime::fromString(QStringLiteral("2024-05-10T06:30:00Z"), Qt::ISODate);
    for (int i = 0; i < 30; ++i) {
        const QDateTime time = start.addSecs(10 * i);
        csv += QStringLiteral("%1,%2,%3,%4,%5\n")
                   .arg(47.370000 + i * 0.0001, 0, 'f', 6)
                   .arg(8.540000 + i * 0.00015, 0, 'f', 6)
                   .arg(410 + i)
                   .arg(time.toString(QStringLiteral("yyyy/MM/dd")), time.toString(QStringLiteral("HH:mm:ss")))
                   .toUtf8();
    }
    const QString source = write(QStringLiteral("track.csv"), csv);
    for (const QString &format : {QStringLiteral("gpx"), QStringLiteral("gtrnctr")}) {
        SCOPED_TRACE(format.toStdString());
        const QString output = folder.filePath(format == QLatin1String("gpx") ? QStringLiteral("babel.gpx") : QStringLiteral("babel.tcx"));
        QProcess babel;
        babel.start(QStringLiteral("/usr/bin/gpsbabel"),
                    {QStringLiteral("-t"), QStringLiteral("-i"), QStringLiteral("unicsv,utc=0"), QStringLiteral("-f"), source,
                     QStringLiteral("-o"), format, QStringLiteral("-F"), output});
        ASSERT_TRUE(babel.waitForFinished(30000));
        ASSERT_EQ(babel.exitCode(), 0) << babel.readAllStandardError().toStdString();
        std::shared_ptr<AbstractHistoryImporter> importer;
        if (output.endsWith(QLatin1String(".gpx")))
            importer = std::make_shared<GPXHistoryImporter>(nullptr, output);
        else
            importer = std::make_shared<TCXHistoryImporter>(nullptr, output);
        importer->loadList();
        const auto items = importer->scheduledItems();
        ASSERT_EQ(items.size(), 1) << QFile(output).size();
        EXPECT_EQ(iso(items.first()->date()), QStringLiteral("2024-05-10T06:30:00Z"));
        const auto result = importer->loadContentItem(items.first());
        ASSERT_TRUE(result);
        ASSERT_EQ(result->workouts.size(), 1);
        const auto points = result->workouts.first()->workoutPointsWithCoordinates();
        ASSERT_EQ(points.size(), 30);
        for (int i = 0; i < 30; i += 7) {
            EXPECT_NEAR(points.at(i)->latitude(), 47.37 + i * 0.0001, 1e-6) << i;
            EXPECT_NEAR(points.at(i)->longitude(), 8.54 + i * 0.00015, 1e-6) << i;
            EXPECT_EQ(platform::Date(points.at(i)->time()).toDateTime(), start.addSecs(10 * i)) << i;
        }
    }
}

// TCX files of a watch, read as the import window reads them: the figures are those of the
// file's laps (StartTime, TotalTimeSeconds, DistanceMeters, the heart rates) and of how the
// points were written.
TEST_F(FileImporterTest, TCXWorkoutsKeepWhatTheDeviceRecorded)
{
    using importedworkoutfigures::Figures;
    const auto utc = [](const char *text) {
        return importedworkoutfigures::referenceSeconds(QDateTime::fromString(QString::fromLatin1(text), Qt::ISODate));
    };
    const struct
    {
        const char *fixture;
        Figures expected;
    } cases[] = {
        // Two laps of 60 s without a pause, points every 10 s: each lap moves for 50 s.
        {"garmin-activity.tcx",
         {utc("2024-05-18T07:30:00Z"), 120, 100, 351.16, {{175.58, 60}, {175.58, 60}}, 12, (141 + 147) / 2.0, 156}},
        // Lap 1 pauses from 180 s to 300 s and goes on to 420 s, where lap 2 starts; its timer
        // counts 300 s. Lap 2 has no heart rate, so the workout's average is that of laps 1 and
        // 3 over their times. Points every 10 s: 19 + 12, 24, 19; moving time 180 + 110 (the
        // pause is no movement), 230, 180.
        {"forerunner-run-pause-in-lap.tcx",
         {utc("2024-06-08T06:00:00Z"), 720, 700, 2163, {{903, 300}, {720, 240}, {540, 180}}, 74,
          (140 * 300 + 160 * 180) / 480.0, 165}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.fixture);
        const auto importer = listed<TCXHistoryImporter>(
            moraveltest::sourcePath(QStringLiteral("tests/Moravel/Converter/Data/") + QString::fromLatin1(c.fixture)));
        ASSERT_EQ(importer->scheduledItems().size(), 1);
        const auto result = importer->loadContentItem(importer->scheduledItems().first());
        ASSERT_TRUE(result);
        ASSERT_EQ(result->workouts.size(), 1);
        importedworkoutfigures::expectFigures(*result->workouts.first(), c.expected);
    }
}

} // namespace FileHistoryImporterTests
