// The PWX importer over small files written for these tests: the items it lists, the workout a
// "workout" element decodes into (summary, segments as laps, samples), and hostile files.

#include "ImportedWorkoutFigures.h"
#include "MRImportItem.h"
#include "MRWorkout.h"
#include "MRWorkoutLap.h"
#include "MRWorkoutPoint.h"
#include "PWXHistoryImporter.h"
#include "ReaderTestSupport.h"
#include "XMLWorkoutReader.h"

#include "Platform/Foundation/FileData.h"
#include "Platform/XML/XMLDocument.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace PWXHistoryImporterTests {

// 2024-05-01 07:00:00 UTC in seconds since 2001.
constexpr double May1 = 1714546800.0 - 978307200.0;

// n samples one second apart from the offset, each with a position, distance, heart rate and
// the other channels; the first one of the workout leaves its offset out.
QString samples(int from, int to)
{
    QString out;
    for (int i = from; i <= to; ++i) {
        out += QStringLiteral("<sample>");
        if (i > 0)
            out += QStringLiteral("<timeoffset>%1</timeoffset>").arg(i);
        out += QStringLiteral("<hr>%1.7</hr><spd>4</spd><pwr>210</pwr><cad>88</cad><dist>%2</dist>"
                              "<lat>%3</lat><lon>8.5</lon><alt>400</alt><temp>17.5</temp></sample>")
                   .arg(120 + i % 50)
                   .arg(4 * i)
                   .arg(47.0 + i * 0.0001, 0, 'f', 4);
    }
    return out;
}

QByteArray pwx(const QString &workouts)
{
    return (QStringLiteral(R"(<?xml version="1.0" encoding="UTF-8"?>
<pwx xmlns="http://www.peaksware.com/PWX/1/0" version="1.0" creator="test">)")
            + workouts + QStringLiteral("</pwx>"))
        .toUtf8();
}

class PWXImporterTest : public ::testing::Test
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

    std::shared_ptr<PWXHistoryImporter> listed(const QString &path)
    {
        auto importer = std::make_shared<PWXHistoryImporter>(nullptr, path);
        importer->loadList();
        return importer;
    }

    // The decoded workout of the file's only workout, or nullptr.
    std::shared_ptr<MRWorkout> decoded(const QByteArray &text)
    {
        const auto importer = listed(write(QStringLiteral("one.pwx"), text));
        if (importer->scheduledItems().size() != 1)
            return nullptr;
        const auto result = importer->loadContentItem(importer->scheduledItems().first());
        return result ? result->workouts.value(0) : nullptr;
    }

    QTemporaryDir folder;
};

TEST_F(PWXImporterTest, ListsOneDatedItemPerWorkout)
{
    const auto importer = listed(write(QStringLiteral("two.pwx"), pwx(QStringLiteral(R"(
        <workout><time>2024-05-01T07:00:00Z</time></workout>
        <workout><sportType>Run</sportType></workout>
        <workout><time>2024-05-03T07:00:00+02:00</time></workout>)"))));
    const auto items = importer->scheduledItems();
    ASSERT_EQ(items.size(), 3);
    EXPECT_DOUBLE_EQ(items.at(0)->date()->timeIntervalSinceReferenceDate(), May1);
    EXPECT_FALSE(items.at(1)->date().has_value());
    EXPECT_DOUBLE_EQ(items.at(2)->date()->timeIntervalSinceReferenceDate(), May1 + 2 * 86400 - 7200);
    EXPECT_EQ(items.at(0)->decodeData().value<platform::XMLElement>().localName(), QStringLiteral("workout"));
    EXPECT_FALSE(importer->xmldocument().isNull());
}

TEST_F(PWXImporterTest, DecodesSummarySegmentsAndSamplesIntoLaps)
{
    const auto workout = decoded(pwx(QStringLiteral(R"(<workout>
        <athlete><name> Ann </name></athlete><sportType>Mountain Bike</sportType><cmt>Hill repeats</cmt>
        <time>2024-05-01T07:00:00Z</time>
        <summarydata><beginning>0</beginning><duration>120</duration><dist>480</dist></summarydata>
        <segment><name>Up</name><summarydata><beginning>0</beginning><duration>59</duration><dist>240</dist></summarydata></segment>
        <segment><name>Blip</name><summarydata><beginning>59.3</beginning><duration>0.4</duration></summarydata></segment>
        <segment><name>Down</name><summarydata><beginning>60</beginning><duration>60</duration><dist>240</dist></summarydata></segment>)")
                                         + samples(0, 130) + QStringLiteral("</workout>")));
    ASSERT_TRUE(workout);
    EXPECT_EQ(workout->sportActivity(), 6u);
    EXPECT_EQ(workout->propertyForKey(QStringLiteral("athlete")).toString(), QStringLiteral("Ann"));
    EXPECT_EQ(workout->propertyForKey(QStringLiteral("comment")).toString(), QStringLiteral("Hill repeats"));
    EXPECT_DOUBLE_EQ(workout->startTime(), May1);
    EXPECT_DOUBLE_EQ(workout->duration(), 120);
    // The segment without 2 samples in its window is dropped and the next one numbered 2; the
    // samples after the workout's end belong to none.
    ASSERT_EQ(workout->laps().size(), 2);
    EXPECT_EQ(workout->laps().at(0)->name(), QStringLiteral("Up"));
    EXPECT_EQ(workout->laps().at(1)->name(), QStringLiteral("Down"));
    EXPECT_EQ(workout->laps().at(1)->round(), 2u);
    EXPECT_EQ(workout->laps().at(0)->workoutPoints().size(), 60);
    EXPECT_EQ(workout->laps().at(1)->workoutPoints().size(), 61);
    EXPECT_DOUBLE_EQ(workout->laps().at(1)->startTime(), May1 + 60);

    const auto first = std::static_pointer_cast<MRWorkoutPoint>(workout->workoutPoints().first());
    // The sample without an offset is at the workout's time.
    EXPECT_DOUBLE_EQ(first->time(), May1);
    EXPECT_EQ(first->heartRate(), 120u);  // 120.7, the fraction cut off
    EXPECT_EQ(first->power(), 210u);
    EXPECT_EQ(first->cadence(), 88u);
    EXPECT_DOUBLE_EQ(first->speed(), 4);
    EXPECT_DOUBLE_EQ(first->temperature(), 17.5);
    EXPECT_DOUBLE_EQ(first->altitude(), 400);
    EXPECT_NEAR(first->latitude(), 47.0, 1e-9);
    EXPECT_NEAR(first->longitude(), 8.5, 1e-9);
}

TEST_F(PWXImporterTest, SummaryBlocksOfWorkoutsAndSegments)
{
    const auto document = platform::XMLDocument::fromData(pwx(QStringLiteral(R"(
        <workout><summarydata><beginning>30</beginning><duration>600</duration><durationstopped>100</durationstopped>
          <hr max="181" avg="150.5"/><spd max="8.5" avg="4.25"/><dist>2400</dist><temp>18</temp>
          <climbingelevation>30</climbingelevation><descendingelevation>25</descendingelevation></summarydata>
          <extension><ascent>42</ascent><descent>0</descent></extension></workout>
        <workout><summarydata><duration>600</duration><durationstopped>600</durationstopped></summarydata></workout>
        <workout><summarydata><duration>600</duration><durationstopped>-5</durationstopped></summarydata></workout>
        <workout><time>2024-05-01T07:00:00Z</time></workout>
        <workout><summarydata><duration>0</duration><hr max="0"/></summarydata></workout>)")));
    const auto workouts = document.rootElement().elementsForName(QStringLiteral("workout"));
    ASSERT_EQ(workouts.size(), 5);
    PWXHistoryImporter importer(nullptr, QStringLiteral("/tmp/x.pwx"));
    platform::Error error;

    auto full = MRWorkout::workout();
    EXPECT_TRUE(importer.parseSummaryForWorkout(full, workouts.at(0), 1000, &error));
    EXPECT_DOUBLE_EQ(full->startTime(), 1030);
    EXPECT_DOUBLE_EQ(full->duration(), 600);
    EXPECT_DOUBLE_EQ(full->movingDuration(), 500);
    EXPECT_DOUBLE_EQ(full->maxHeartRate(), 181);
    EXPECT_DOUBLE_EQ(full->avgHeartRate(), 150.5);
    EXPECT_DOUBLE_EQ(full->maxSpeed(), 8.5);
    EXPECT_DOUBLE_EQ(full->avgSpeed(), 4.25);
    EXPECT_DOUBLE_EQ(full->distance(), 2400);
    EXPECT_DOUBLE_EQ(full->avgTemperature(), 18);
    // The extension's ascent wins; its descent of 0 is no value and leaves the summary's.
    EXPECT_DOUBLE_EQ(full->ascent(), 42);
    EXPECT_DOUBLE_EQ(full->descent(), 25);

    // Stopped for the whole duration or a negative time: no moving duration is stored.
    for (int i : {1, 2}) {
        auto workout = MRWorkout::workout();
        EXPECT_TRUE(importer.parseSummaryForWorkout(workout, workouts.at(i), 0, &error));
        EXPECT_DOUBLE_EQ(workout->duration(), 600);
        EXPECT_DOUBLE_EQ(workout->movingDuration(), workout->duration()) << i;
    }

    auto without = MRWorkout::workout();
    EXPECT_FALSE(importer.parseSummaryForWorkout(without, workouts.at(3), 0, &error));
    EXPECT_EQ(without->startTime(), MRWorkout::workout()->startTime());
    EXPECT_EQ(without->duration(), MRWorkout::workout()->duration());

    auto zeros = MRWorkout::workout();
    EXPECT_TRUE(importer.parseSummaryForWorkout(zeros, workouts.at(4), 0, &error));
    EXPECT_FALSE(zeros->hasHeartRate());
    EXPECT_TRUE(error.isNull());
}

TEST_F(PWXImporterTest, SportTypesMapExactly)
{
    const struct
    {
        const char *text;
        std::uint64_t kind;
    } cases[] = {
        {"Bike", 4},  {"Run", 3},        {"Walk", 1},          {"Swim", 8},  {"Race", 5},   {"Mountain Bike", 6},
        {"XC Ski", 9}, {"mountain bike", 0}, {"Brick", 0}, {"Cross train", 0}, {"Day Off", 0}, {"Strength", 0},
        {"Rowing", 0}, {"Other", 0},     {"", 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(PWXHistoryImporter::mappedSportActivityTypeForSportType(QString::fromLatin1(c.text)), c.kind) << c.text;
}

TEST_F(PWXImporterTest, WhatIsImportedAndWhatIsNot)
{
    const QString head = QStringLiteral("<workout><time>2024-05-01T07:00:00Z</time><sportType>Run</sportType>");
    const QString lap = QStringLiteral("<segment><summarydata><duration>%1</duration></summarydata></segment>");
    const struct
    {
        const char *name;
        QString body;
        int points;  // -1: not imported
    } cases[] = {
        {"a minute", QStringLiteral("<summarydata><duration>60</duration></summarydata>") + lap.arg(60) + samples(0, 60), 61},
        {"59 seconds", QStringLiteral("<summarydata><duration>59</duration></summarydata>") + lap.arg(59) + samples(0, 59), -1},
        {"no samples", QStringLiteral("<summarydata><duration>600</duration></summarydata>") + lap.arg(600), -1},
        {"no summary", lap.arg(600) + samples(0, 100), -1},
        // Without segments the workout keeps the samples of its own span.
        {"no segments", QStringLiteral("<summarydata><duration>90</duration></summarydata>") + samples(0, 100), 91},
        {"a sample at latitude 0 has no position and is left out",
         QStringLiteral("<summarydata><duration>60</duration></summarydata>") + lap.arg(60) + samples(0, 30)
             + QStringLiteral("<sample><timeoffset>31</timeoffset><lat>0</lat><lon>8.5</lon></sample>") + samples(32, 60),
         60},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto workout = decoded(pwx(head + c.body + QStringLiteral("</workout>")));
        if (c.points < 0) {
            EXPECT_FALSE(workout);
            continue;
        }
        ASSERT_TRUE(workout);
        EXPECT_EQ(workout->workoutPoints().size(), c.points);
        EXPECT_EQ(workout->sportActivity(), 3u);
    }
}

TEST_F(PWXImporterTest, AFileWithoutNamespaceReadsTheSame)
{
    const QString text = QStringLiteral(R"(<pwx><workout><time>2024-05-01T07:00:00Z</time>
        <summarydata><duration>60</duration></summarydata><segment><summarydata><duration>60</duration></summarydata></segment>)")
                         + samples(0, 60) + QStringLiteral("</workout></pwx>");
    const auto workout = decoded(text.toUtf8());
    ASSERT_TRUE(workout);
    EXPECT_EQ(workout->workoutPoints().size(), 61);
}

TEST_F(PWXImporterTest, HostileFilesListOrDecodeNothingAndDoNotCrash)
{
    QByteArray bomb = "<?xml version=\"1.0\"?><!DOCTYPE pwx [<!ENTITY a \"aaaaaaaaaa\">";
    for (int level = 1; level < 10; ++level)
        bomb += QStringLiteral("<!ENTITY %1 \"%2\">").arg(QChar('a' + level)).arg(QStringLiteral("&%1;").arg(QChar('a' + level - 1)).repeated(10)).toUtf8();
    bomb += "]><pwx><workout><time>2024-05-01T07:00:00Z</time><cmt>&j;</cmt></workout></pwx>";
    const QByteArray complete = pwx(QStringLiteral("<workout><time>2024-05-01T07:00:00Z</time><summarydata><duration>60</duration></summarydata>")
                                    + samples(0, 60) + QStringLiteral("</workout>"));
    QByteArray binary(4096, '\0');
    for (int i = 0; i < binary.size(); ++i)
        binary[i] = char((i * 7919) % 256);
    const struct
    {
        const char *name;
        QByteArray text;
    } unreadable[] = {
        {"truncated", complete.left(complete.size() / 2)},
        {"entity bomb", bomb},
        {"external entity", "<?xml version=\"1.0\"?><!DOCTYPE pwx [<!ENTITY x SYSTEM \"file:///etc/passwd\">]><pwx><workout><cmt>&x;</cmt></workout></pwx>"},
        {"binary", binary},
        {"empty", ""},
        {"other root", "<gpx><workout><time>2024-05-01T07:00:00Z</time></workout></gpx>"},
    };
    for (const auto &c : unreadable) {
        SCOPED_TRACE(c.name);
        const auto importer = listed(write(QStringLiteral("hostile.pwx"), c.text));
        for (const auto &item : importer->scheduledItems())
            EXPECT_FALSE(importer->loadContentItem(item).has_value());
    }
    EXPECT_TRUE(listed(folder.filePath(QStringLiteral("missing.pwx")))->scheduledItems().isEmpty());

    // Damaged values: each is no value, and what is left is still a workout of a minute.
    const QString damaged = QStringLiteral(R"(<workout><time>2024-05-01T07:00:00Z</time>
        <summarydata><duration>60</duration><dist>NaN</dist><hr max="1e999" avg="-inf"/><temp>1e308</temp></summarydata>
        <segment><summarydata><beginning>1e308</beginning><duration>1e308</duration></summarydata></segment>)")
                            + samples(0, 59)
                            + QStringLiteral("<sample><timeoffset>60</timeoffset><hr>-5</hr><pwr>1e30</pwr><cad>nan</cad>"
                                             "<lat>95</lat><lon>8.5</lon></sample></workout>");
    const auto workout = decoded(pwx(damaged));
    ASSERT_TRUE(workout);
    EXPECT_FALSE(workout->hasLaps());
    EXPECT_FALSE(workout->hasHeartRate() && workout->maxHeartRate() > 1000);
    for (const auto &point : workout->workoutPoints()) {
        const auto sample = std::static_pointer_cast<MRWorkoutPoint>(point);
        EXPECT_LE(sample->heartRate(), 200u);
        EXPECT_LE(sample->power(), 210u);
        EXPECT_LE(std::abs(sample->latitude()), 90.0);
    }
}

TEST_F(PWXImporterTest, TheWrongExtensionIsRefused)
{
    EXPECT_THROW(PWXHistoryImporter(nullptr, QStringLiteral("/tmp/run.xml")), std::exception);
    EXPECT_NO_THROW(PWXHistoryImporter(nullptr, QStringLiteral("/tmp/RUN.PWX")));
}

// The device agent writes local times without a zone.
class PWXDeviceFileTest : public readertestsupport::LocalTimeReaderTest
{
};

// An interval ride as training software writes it: twelve lap segments (warm up 240 s with a
// stop of 20 s, five times 60 s hard and 60 s easy, cool down 180 s) and a segment over the
// whole ride, with samples every 10 s. The figures are those of the segments' and the workout's
// summaries; the 103 samples from 0 to 1020 s each sit in one lap.
TEST_F(PWXDeviceFileTest, IntervalRideKeepsItsTwelveLaps)
{
    using importedworkoutfigures::Figures;
    using importedworkoutfigures::Lap;
    const QByteArray file = platform::FileData::read(
        moraveltest::sourcePath(QStringLiteral("tests/Moravel/Converter/Data/device-agent-intervals.pwx")));
    ASSERT_FALSE(file.isEmpty());
    // The file has the whole-ride segment first; other programs write it after the laps.
    const qsizetype from = file.indexOf("    <segment>\n      <name>Entire workout</name>");
    const qsizetype to = file.indexOf("</segment>\n", from) + qsizetype(sizeof "</segment>\n") - 1;
    ASSERT_GE(from, 0);
    QByteArray summaryLast = file;
    const QByteArray summary = summaryLast.mid(from, to - from);
    summaryLast.remove(from, to - from);
    summaryLast.insert(summaryLast.indexOf("    <sample>"), summary);

    QList<Lap> laps{{1540, 240}};
    for (int i = 0; i < 5; ++i)
        laps << Lap{600, 60} << Lap{360, 60};
    laps << Lap{900, 180};
    const Figures expected{berlinSeconds(QDate(2024, 6, 9), QTime(7, 0)), 1020, 1000, 7240, laps, 103, 138.2, 165};
    const struct
    {
        const char *name;
        QByteArray text;
    } cases[] = {{"whole ride first", file}, {"whole ride last", summaryLast}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = writeFile(QStringLiteral("ride.pwx"), c.text).toLocalFile();
        auto importer = std::make_shared<PWXHistoryImporter>(nullptr, path);
        importer->loadList();
        ASSERT_EQ(importer->scheduledItems().size(), 1);
        const auto result = importer->loadContentItem(importer->scheduledItems().first());
        ASSERT_TRUE(result);
        const auto &workout = result->workouts.first();
        importedworkoutfigures::expectFigures(*workout, expected);
        for (const auto &lap : workout->laps())
            EXPECT_NE(lap->name(), QStringLiteral("Entire workout"));
    }
}

} // namespace PWXHistoryImporterTests
