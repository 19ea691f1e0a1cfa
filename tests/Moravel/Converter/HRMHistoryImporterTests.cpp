// The importer of exercise exports of the heart-rate monitor service over small files written
// for these tests: recognition, items, the sample series spread over the exercise, laps as
// points, the summary, and hostile files.

#include "HRMHistoryImporter.h"
#include "MRImportItem.h"
#include "MRWorkout.h"
#include "MRWorkoutPoint.h"

#include "Platform/XML/XMLDocument.h"

#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

namespace HRMHistoryImporterTests {

// 2024-05-01 07:00:00 UTC in seconds since 2001.
constexpr double May1 = 1714546800.0 - 978307200.0;

// The root's namespace carries the schema path by which a file is recognised. The count stays 1
// whatever the body holds; the listing test passes two exercises and expects both, so the importer
// can't rely on it.
QByteArray exercises(const QString &body)
{
    return (QStringLiteral(R"(<?xml version="1.0" encoding="UTF-8"?>
<polar-exercise-data xmlns="http://www.polarpersonaltrainer.com/schemas/ped/1.0" version="1.0">
 <calendar-items count="1">)") + body + QStringLiteral("</calendar-items></polar-exercise-data>"))
        .toUtf8();
}

QString exercise(const QString &duration, const QString &result)
{
    // Both values go into a single arg call, which fills the two places in one pass, so a percent
    // sign inside the result would not be taken for a place. The note is what the series test
    // expects back as the workout's comment.
    return QStringLiteral("<exercise><time>2024-05-01T07:00:00Z</time><note>Intervals</note><result><duration>%1</duration>%2</result></exercise>")
        .arg(duration, result);
}

// The values are one comma-separated text, passed through unchecked so that tests can put in
// blanks, fractions and damaged numbers.
QString series(const char *type, const QString &values)
{
    return QStringLiteral("<sample><type>%1</type><values>%2</values></sample>").arg(QString::fromLatin1(type), values);
}

// gtest makes a new fixture for each test, so each has its own temporary folder, removed with its
// files when the fixture is destroyed.
class HRMImporterTest : public ::testing::Test
{
protected:
    QString write(const QString &name, const QByteArray &text)
    {
        const QString path = folder.filePath(name);
        QFile file(path);
        // WriteOnly empties an existing file, so the loops can write to the same name again
        // without leftovers from a longer earlier text. The file is closed, and its text written
        // out, when the QFile goes out of scope on return.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
        return path;
    }

    // The decoded workout of the file's only exercise, or nullptr.
    std::shared_ptr<MRWorkout> decoded(const QByteArray &text)
    {
        // A file that isn't recognised gives no importer, so nullptr from this helper can mean any
        // of four things: not recognised, not exactly one exercise, a failed load, or a result
        // without workouts.
        const auto importer = HRMHistoryImporter::importerWithController(nullptr, write(QStringLiteral("ex.xml"), text));
        if (!importer)
            return nullptr;
        // The list has to be loaded first: it fills the scheduled items that are read next.
        importer->loadList();
        if (importer->scheduledItems().size() != 1)
            return nullptr;
        const auto result = importer->loadContentItem(importer->scheduledItems().first());
        // value(0) gives a null pointer for an empty list, where first() would not be allowed.
        return result ? result->workouts.value(0) : nullptr;
    }

    QTemporaryDir folder;
};

TEST_F(HRMImporterTest, FilesAreRecognisedByTheSchemaPathInTheirText)
{
    // The path counts even inside a comment, so recognition searches the text and does not look at
    // the XML structure. The host is part of what is searched for: example.com with the same
    // folder is refused. Bytes that are not valid UTF-8 rule a file out even though the path is in
    // it.
    const struct
    {
        const char *name;
        QByteArray text;
        bool recognised;
    } cases[] = {
        {"export", exercises(QString()), true},
        {"path in a comment", "<data><!-- www.polarpersonaltrainer.com/schemas/ped --></data>", true},
        {"another XML file", "<data xmlns=\"http://example.com/schemas/ped\"/>", false},
        {"not UTF-8", QByteArray("<data>\xff\xfe www.polarpersonaltrainer.com/schemas/ped</data>"), false},
        {"empty", "", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = write(QStringLiteral("file.xml"), c.text);
        QString type;
        HRMHistoryImporter importer(nullptr, path);
        EXPECT_EQ(importer.canUnarchiveFromURL(QUrl::fromLocalFile(path), &type), c.recognised);
        // The type is filled in only for a recognised file; otherwise it is still empty
        // afterwards.
        EXPECT_EQ(type, c.recognised ? QStringLiteral("hrm-xml") : QString());
        EXPECT_EQ(HRMHistoryImporter::importerWithController(nullptr, path) != nullptr, c.recognised);
    }
    HRMHistoryImporter importer(nullptr, QString());
    // A missing file is a plain no, and the type pointer may be null.
    EXPECT_FALSE(importer.canUnarchiveFromURL(QUrl::fromLocalFile(folder.filePath(QStringLiteral("missing.xml"))), nullptr));
}

TEST_F(HRMImporterTest, ListsExercisesAtAnyDepth)
{
    // The second exercise sits inside a group element and has no time. It must be listed all the
    // same, only without a date.
    const auto importer = HRMHistoryImporter::importerWithController(nullptr, write(QStringLiteral("two.xml"), exercises(QStringLiteral(
        "<exercise><time>2024-05-01T07:00:00Z</time></exercise><group><exercise><note>no time</note></exercise></group>"))));
    ASSERT_TRUE(importer);
    importer->loadList();
    const auto items = importer->scheduledItems();
    ASSERT_EQ(items.size(), 2);
    EXPECT_DOUBLE_EQ(items.at(0)->date()->timeIntervalSinceReferenceDate(), May1);
    EXPECT_FALSE(items.at(1)->date().has_value());
}

TEST_F(HRMImporterTest, SeriesAreSpreadEvenlyOverTheExercise)
{
    // 1 minute 20 seconds are 80 seconds, and four values make steps of 80 / 4 = 20: the points
    // lie at 0, 20, 40 and 60 seconds. A value stands at the start of its step, so no point falls
    // on 80.
    const auto workout = decoded(exercises(exercise(QStringLiteral("00:01:20"),
        QStringLiteral("<speed><type>RUNNING</type></speed><samples>") + series("HEARTRATE", QStringLiteral("120, 130.9,140,150"))
            + series("SPEED", QStringLiteral("3,3.5,4,x")) + series("DISTANCE", QStringLiteral("0,70,150,240"))
            + series("RUN_CADENCE", QStringLiteral("80,82,84,86")) + series("ALTITUDE", QStringLiteral("400,401,402,403"))
            + series("POWER", QStringLiteral("200,210,220,230")) + series("TEMPERATURE", QStringLiteral("20,20,19.5,19"))
            + series("UNKNOWN", QStringLiteral("9,9,9,9"))
            // A longer later series fills the 4 points and no more; a shorter one what it has.
            + series("CADENCE", QStringLiteral("1,2,3,4,5,6,7")) + series("HEARTRATE", QStringLiteral("125"))
            + QStringLiteral("</samples>"))));
    ASSERT_TRUE(workout);
    EXPECT_EQ(workout->sportActivity(), 3u);
    EXPECT_EQ(workout->propertyForKey(QStringLiteral("comment")).toString(), QStringLiteral("Intervals"));
    EXPECT_DOUBLE_EQ(workout->startTime(), May1);
    EXPECT_DOUBLE_EQ(workout->duration(), 80);
    const auto points = workout->workoutPoints();
    ASSERT_EQ(points.size(), 4);
    // Series are applied in file order. The second heart rate series has one value, so 125
    // replaces 120 at the first point and the others stay. 130.9 is cut to 130, not rounded to
    // 131.
    const std::uint64_t heartRates[] = {125, 130, 140, 150};
    // The fourth speed is the text x, which reads as 0 and does not drop the point.
    const double speeds[] = {3, 3.5, 4, 0};
    const double distances[] = {0, 70, 150, 240};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const auto point = std::static_pointer_cast<MRWorkoutPoint>(points.at(i));
        EXPECT_DOUBLE_EQ(point->time(), 20.0 * i);
        EXPECT_EQ(point->heartRate(), heartRates[i]);
        EXPECT_DOUBLE_EQ(point->speed(), speeds[i]);
        EXPECT_DOUBLE_EQ(point->distance(), distances[i]);
        // The later CADENCE series replaces the 80 to 86 of RUN_CADENCE with 1 to 4; its values 5,
        // 6 and 7 have no point and are left out.
        EXPECT_EQ(point->cadence(), std::uint64_t(i + 1));
        EXPECT_DOUBLE_EQ(point->altitude(), 400.0 + i);
        EXPECT_EQ(point->power(), std::uint64_t(200 + 10 * i));
    }
    EXPECT_DOUBLE_EQ(std::static_pointer_cast<MRWorkoutPoint>(points.at(2))->temperature(), 19.5);
}

TEST_F(HRMImporterTest, ThreeHeartRatesOverThreeSecondsAreThreePointsASecondApart)
{
    // Three seconds are under a minute: the points are read, the workout is not imported.
    const auto document = platform::XMLDocument::fromData(exercises(exercise(QStringLiteral("00:00:03"),
        QStringLiteral("<samples>") + series("HEARTRATE", QStringLiteral("100,110,120")) + QStringLiteral("</samples>"))));
    // The exercise node is taken straight from the parsed document, since getWorkout works on a
    // node and this importer has no file.
    const auto node = document.rootElement().elementsForName(QStringLiteral("calendar-items")).first().elementsForName(QStringLiteral("exercise")).first();
    HRMHistoryImporter importer(nullptr, QString());
    std::shared_ptr<MRWorkout> workout;
    platform::Error error;
    // Called directly, getWorkout has no minimum duration: 3 seconds over three values give steps
    // of one second.
    ASSERT_TRUE(importer.getWorkout(&workout, node, &error));
    const auto points = workout->workoutPoints();
    ASSERT_EQ(points.size(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_DOUBLE_EQ(points.at(i)->time(), i);
        EXPECT_EQ(std::static_pointer_cast<MRWorkoutPoint>(points.at(i))->heartRate(), std::uint64_t(100 + 10 * i));
    }
    // The item is made by hand with the node as its decode data, in place of one from loadList.
    // The same exercise that getWorkout accepted is refused here, so the one-minute limit lies in
    // loadContentItem.
    EXPECT_FALSE(importer.loadContentItem([&] {
        auto item = MRImportItem::importItem();
        item->setDecodeData(QVariant::fromValue(node));
        return item;
    }()).has_value());
}

TEST_F(HRMImporterTest, WithoutSamplesEachLapIsAPointAtItsEnd)
{
    // Chained arg calls fill the lowest place first: the distance goes to %1, then the heart rate
    // to %2.
    const QString lap = QStringLiteral("<lap><duration>00:05:00</duration><distance>%1</distance><heart-rate><average>%2</average></heart-rate>"
                                       "<speed><average>3.5</average></speed><cadence><average>0</average></cadence></lap>");
    const auto workout = decoded(exercises(exercise(QStringLiteral("00:15:00"),
        QStringLiteral("<laps>") + lap.arg(1000).arg(140) + lap.arg(2050).arg(150) + lap.arg(3100).arg(155.5) + QStringLiteral("</laps>"))));
    ASSERT_TRUE(workout);
    const auto points = workout->workoutPoints();
    // Three laps give four points, because a point at time 0 and distance 0 is put in front of
    // them.
    ASSERT_EQ(points.size(), 4);
    EXPECT_DOUBLE_EQ(points.at(0)->time(), 0);
    EXPECT_DOUBLE_EQ(points.at(0)->distance(), 0);
    // Durations are added up, 300 seconds a lap, but distances are taken as they stand, being
    // totals already: the second point has 2050, not 1000 + 2050.
    const double times[] = {0, 300, 600, 900};
    const double distances[] = {0, 1000, 2050, 3100};
    for (int i = 1; i < 4; ++i) {
        const auto point = std::static_pointer_cast<MRWorkoutPoint>(points.at(i));
        EXPECT_DOUBLE_EQ(point->time(), times[i]);
        EXPECT_DOUBLE_EQ(point->distance(), distances[i]);
        EXPECT_DOUBLE_EQ(point->speed(), 3.5);
    }
    // The average of 155.5 is cut to 155, as the sample values are.
    EXPECT_EQ(std::static_pointer_cast<MRWorkoutPoint>(points.at(3))->heartRate(), 155u);
}

TEST_F(HRMImporterTest, SummaryAndSports)
{
    // The numbers for speed and cadence lie inside an outer speed element that also names the
    // sport, so they must be found one level deeper than those for heart rate and power.
    const auto workout = decoded(exercises(exercise(QStringLiteral("01:00:00"),
        QStringLiteral(R"(<calories>650</calories><distance>30000</distance><temperature><average>21</average></temperature>
          <heart-rate><maximum>171</maximum><average>140</average></heart-rate>
          <speed><type>CYCLING</type><speed><maximum>14</maximum><average>8.3</average></speed><cadence><maximum>0</maximum><average>88</average></cadence></speed>
          <power><maximum>600</maximum><average>210</average></power><altitude-info><ascent>320</ascent><descent>310</descent></altitude-info>
          <samples>)") + series("HEARTRATE", QStringLiteral("120,130")) + QStringLiteral("</samples>"))));
    ASSERT_TRUE(workout);
    EXPECT_EQ(workout->sportActivity(), 4u);
    EXPECT_DOUBLE_EQ(workout->duration(), 3600);
    EXPECT_DOUBLE_EQ(workout->calories(), 650);
    EXPECT_DOUBLE_EQ(workout->distance(), 30000);
    EXPECT_DOUBLE_EQ(workout->avgTemperature(), 21);
    // The summary's own maximum counts, not the highest sample, which is only 130.
    EXPECT_DOUBLE_EQ(workout->maxHeartRate(), 171);
    EXPECT_DOUBLE_EQ(workout->maxSpeed(), 14);
    EXPECT_DOUBLE_EQ(workout->avgSpeed(), 8.3);
    EXPECT_DOUBLE_EQ(workout->avgCadence(), 88);
    EXPECT_DOUBLE_EQ(workout->maxPower(), 600);
    EXPECT_DOUBLE_EQ(workout->ascent(), 320);
    EXPECT_DOUBLE_EQ(workout->descent(), 310);
    // A maximum cadence of 0 is no value; the workout's own reckoning stands.
    EXPECT_NE(workout->maxCadence(), 88);

    // Names must match exactly, case included: CYCLING is 4 but cycling is 0, the value for a
    // sport that isn't known.
    for (const auto &[text, kind] : {std::pair{"CYCLING", 4}, {"RUNNING", 3}, {"cycling", 0}, {"SWIMMING", 0}, {"", 0}})
        EXPECT_EQ(HRMHistoryImporter::mappedSportActivityTypeForSportType(QString::fromLatin1(text)), std::uint64_t(kind)) << text;
}

// These files carry the schema path, so they are recognised and have to be turned down later,
// while listing or loading. The truncated one keeps its first 300 bytes, which include the path
// but leave the elements unclosed. The one of 59 seconds lies just under the one-minute limit.
TEST_F(HRMImporterTest, WhatIsNotImported)
{
    const struct
    {
        const char *name;
        QByteArray text;
    } cases[] = {
        {"neither samples nor laps", exercises(exercise(QStringLiteral("01:00:00"), QString()))},
        {"only empty series", exercises(exercise(QStringLiteral("01:00:00"), QStringLiteral("<samples>") + series("HEARTRATE", QString()) + QStringLiteral("</samples>")))},
        {"59 seconds", exercises(exercise(QStringLiteral("00:00:59"), QStringLiteral("<samples>") + series("HEARTRATE", QStringLiteral("1,2")) + QStringLiteral("</samples>")))},
        {"no duration", exercises(exercise(QString(), QStringLiteral("<samples>") + series("HEARTRATE", QStringLiteral("1,2")) + QStringLiteral("</samples>")))},
        {"truncated", exercises(exercise(QStringLiteral("01:00:00"), QStringLiteral("<samples>") + series("HEARTRATE", QStringLiteral("1,2")))).left(300)},
        {"damaged numbers", exercises(exercise(QStringLiteral("99999999:99:99"), QStringLiteral("<samples>") + series("HEARTRATE", QStringLiteral("nan,-1,1e400")) + QStringLiteral("</samples>")))},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto workout = decoded(c.text);
        // Two outcomes are allowed for this file: no workout at all, or one whose heart rates are
        // all 0. Not a number, a negative value and 1e400, which is too large for a double, must
        // not turn into some arbitrary unsigned number.
        if (QByteArray(c.name) == "damaged numbers" && workout) {
            for (const auto &point : workout->workoutPoints())
                EXPECT_EQ(std::static_pointer_cast<MRWorkoutPoint>(point)->heartRate(), 0u);
            continue;
        }
        EXPECT_FALSE(workout);
    }
}

} // namespace HRMHistoryImporterTests
