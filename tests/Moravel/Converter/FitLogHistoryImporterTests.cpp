// The FitLog importer over small logs written for these tests: the items it lists, the log
// details it carries as workout properties, summaries, laps and track samples, hostile files.

#include "FitLogHistoryImporter.h"
#include "MRImportItem.h"
#include "MRWorkout.h"
#include "MRWorkoutLap.h"
#include "MRWorkoutPoint.h"

#include "Platform/XML/XMLDocument.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace FitLogHistoryImporterTests {

// 2024-05-01 07:00:00 UTC in seconds since 2001.
constexpr double May1 = 1714546800.0 - 978307200.0;

// Track samples one second apart at offsets from..to, with position, distance and channels.
QString track(int from, int to)
{
    QString out = QStringLiteral("<Track StartTime=\"2024-05-01T07:00:00Z\">");
    for (int i = from; i <= to; ++i)
        out += QStringLiteral(R"(<pt tm="%1" lat="%2" lon="8.5" ele="410" dist="%3" hr="%4.9" cadence="90" power="250"/>)")
                   .arg(i)
                   .arg(47.0 + i * 0.0001, 0, 'f', 4)
                   .arg(3 * i)
                   .arg(130 + i % 40);
    return out + QStringLiteral("</Track>");
}

QByteArray fitlog(const QString &activities)
{
    return (QStringLiteral(R"(<?xml version="1.0" encoding="utf-8"?>
<FitnessWorkbook xmlns="http://www.zonefivesoftware.com/xmlschemas/FitnessLogbook/v3"><AthleteLog><Athlete Name="Ann"/>)")
            + activities + QStringLiteral("</AthleteLog></FitnessWorkbook>"))
        .toUtf8();
}

class FitLogImporterTest : public ::testing::Test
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

    std::shared_ptr<FitLogHistoryImporter> listed(const QString &path)
    {
        auto importer = std::make_shared<FitLogHistoryImporter>(nullptr, path);
        importer->loadList();
        return importer;
    }

    std::shared_ptr<MRWorkout> decoded(const QByteArray &text)
    {
        const auto importer = listed(write(QStringLiteral("one.fitlog"), text));
        if (importer->scheduledItems().size() != 1)
            return nullptr;
        const auto result = importer->loadContentItem(importer->scheduledItems().first());
        return result ? result->workouts.value(0) : nullptr;
    }

    QTemporaryDir folder;
};

TEST_F(FitLogImporterTest, ListsOneDatedItemPerActivity)
{
    const auto importer = listed(write(QStringLiteral("log.fitlog"), fitlog(QStringLiteral(R"(
        <Activity StartTime="2024-05-01T07:00:00Z" Id="a"/><Activity Id="b"/><Activity StartTime="yesterday"/>)"))));
    const auto items = importer->scheduledItems();
    ASSERT_EQ(items.size(), 3);
    EXPECT_DOUBLE_EQ(items.at(0)->date()->timeIntervalSinceReferenceDate(), May1);
    EXPECT_FALSE(items.at(1)->date().has_value());
    EXPECT_FALSE(items.at(2)->date().has_value());
    // Activities outside the athlete log are not the log's.
    EXPECT_TRUE(listed(write(QStringLiteral("loose.fitlog"), "<FitnessWorkbook><Activity StartTime=\"2024-05-01T07:00:00Z\"/></FitnessWorkbook>"))
                    ->scheduledItems()
                    .isEmpty());
}

TEST_F(FitLogImporterTest, DecodesDetailsSummaryLapsAndSamples)
{
    const auto workout = decoded(fitlog(QStringLiteral(R"(
        <Activity StartTime="2024-05-01T07:00:00Z" Id="a">
          <Name>Evening loop</Name><Location Name="Park"/><Category Id="c" Name="Tempo"/>
          <Notes>  Felt strong </Notes>
          <Duration TotalSeconds="999"/><Distance TotalMeters="360"/><Calories TotalCal="95"/>
          <HeartRate AverageBPM="142"/><Weather Conditions="ChanceRain" Temp="12.5"/>
          <EquipmentUsed><EquipmentItem Id="1" Name="Old shoes"/><EquipmentItem Id="2" Name="New shoes"/></EquipmentUsed>
          <Laps>
            <Lap StartTime="2024-05-01T07:00:00Z" DurationSeconds="59"><Distance TotalMeters="180"/><Calories TotalCal="40"/></Lap>
            <Lap StartTime="2024-05-01T07:01:00Z" DurationSeconds="60"><Distance TotalMeters="180"/><HeartRate AverageBPM="150"/></Lap>
          </Laps>)") + track(0, 120)
                                         + QStringLiteral("</Activity>")));
    ASSERT_TRUE(workout);
    EXPECT_EQ(workout->name(), QStringLiteral("Evening loop"));
    EXPECT_EQ(workout->propertyForKey(QStringLiteral("workoutType")).toString(), QStringLiteral("Tempo"));
    EXPECT_EQ(workout->propertyForKey(QStringLiteral("diary")).toString(), QStringLiteral("Tempo"));
    EXPECT_EQ(workout->propertyForKey(QStringLiteral("comment")).toString(), QStringLiteral("Felt strong"));
    EXPECT_EQ(workout->propertyForKey(QStringLiteral("equipment")).toString(), QStringLiteral("New shoes"));
    EXPECT_EQ(workout->propertyForKey(QStringLiteral("weatherCondition")).toString(), QStringLiteral("sticky"));
    // The sport is not read: the workout keeps the default kind.
    EXPECT_EQ(workout->sportActivity(), MRWorkout::workout()->sportActivity());
    EXPECT_DOUBLE_EQ(workout->startTime(), May1);
    EXPECT_DOUBLE_EQ(workout->duration(), 999);

    ASSERT_EQ(workout->laps().size(), 2);
    const auto second = workout->laps().at(1);
    EXPECT_EQ(second->round(), 2u);
    EXPECT_DOUBLE_EQ(second->startTime(), May1 + 60);
    EXPECT_DOUBLE_EQ(second->duration(), 60);
    EXPECT_DOUBLE_EQ(second->avgHeartRate(), 150);
    EXPECT_EQ(workout->laps().at(0)->workoutPoints().size(), 60);
    EXPECT_EQ(second->workoutPoints().size(), 61);
    EXPECT_DOUBLE_EQ(second->startDistance(), workout->laps().at(0)->distance());

    const auto point = std::static_pointer_cast<MRWorkoutPoint>(second->workoutPoints().first());
    EXPECT_DOUBLE_EQ(point->time(), May1 + 60);
    EXPECT_EQ(point->heartRate(), 150u);  // 150.9, the fraction cut off
    EXPECT_EQ(point->cadence(), 90u);
    EXPECT_EQ(point->power(), 250u);
    EXPECT_DOUBLE_EQ(point->altitude(), 410);
    EXPECT_NEAR(point->latitude(), 47.006, 1e-9);
}

TEST_F(FitLogImporterTest, SummaryAttributesOfAnActivity)
{
    const auto document = platform::XMLDocument::fromData(fitlog(QStringLiteral(R"(
        <Activity StartTime="2024-05-01T07:00:00Z" DurationSeconds="700"><Duration TotalSeconds="600"/><Weather Conditions="Haze"/></Activity>
        <Activity><Duration TotalSeconds="600"/><Weather Conditions="Sandstorm" Temp="0"/></Activity>
        <Activity><Location Name="Park"/></Activity>
        <Activity/>)")));
    const auto activities = document.rootElement().elementsForName(QStringLiteral("AthleteLog")).first().elementsForName(QStringLiteral("Activity"));
    ASSERT_EQ(activities.size(), 4);
    FitLogHistoryImporter importer(nullptr, QStringLiteral("/tmp/x.fitlog"));
    platform::Error error;

    auto both = MRWorkout::workout();
    EXPECT_TRUE(importer.parseSummaryForWorkout(both, activities.at(0), 0, &error));
    EXPECT_DOUBLE_EQ(both->duration(), 700);
    EXPECT_DOUBLE_EQ(both->startTime(), May1);
    EXPECT_EQ(both->propertyForKey(QStringLiteral("weatherCondition")).toString(), QStringLiteral("cold"));

    auto unknownWeather = MRWorkout::workout();
    unknownWeather->setProperty(QStringLiteral("rain"), QStringLiteral("weatherCondition"));
    EXPECT_TRUE(importer.parseSummaryForWorkout(unknownWeather, activities.at(1), 0, &error));
    EXPECT_DOUBLE_EQ(unknownWeather->duration(), 600);
    EXPECT_FALSE(unknownWeather->propertyForKey(QStringLiteral("weatherCondition")).isValid());
    EXPECT_FALSE(unknownWeather->hasTemperature());

    // Named after the location without a name of its own, unnamed with neither; no samples: no workout.
    for (int i : {2, 3}) {
        std::shared_ptr<MRWorkout> workout;
        EXPECT_FALSE(importer.getWorkout(&workout, activities.at(i), &error));
        EXPECT_FALSE(workout);
    }
    const auto named = decoded(fitlog(QStringLiteral(R"(<Activity StartTime="2024-05-01T07:00:00Z"><Location Name="Park"/>
        <Duration TotalSeconds="60"/>)") + track(0, 60) + QStringLiteral("</Activity>")));
    ASSERT_TRUE(named);
    EXPECT_EQ(named->name(), QStringLiteral("Park"));
    const auto unnamed = decoded(fitlog(QStringLiteral(R"(<Activity StartTime="2024-05-01T07:00:00Z"><Duration TotalSeconds="60"/>)")
                                        + track(0, 60) + QStringLiteral("</Activity>")));
    ASSERT_TRUE(unnamed);
    EXPECT_TRUE(unnamed->name().isEmpty());
}

TEST_F(FitLogImporterTest, WeatherConditionsMapToDiaryWords)
{
    const struct
    {
        const char *text;
        const char *word;
    } cases[] = {
        {"Clear", "clear"},        {"ScatterClouds", "cloudy"}, {"PartClouds", "cloudy"}, {"Overcast", "cloudy"},
        {"MostClouds", "cloudy"},  {"Clouds", "cloudy"},        {"ChanceRain", "sticky"}, {"LightDrizzle", "drizzle"},
        {"LightRain", "drizzle"},  {"Rain", "rain"},            {"HeavyRain", "rain"},    {"ChanceThunder", "cloudy"},
        {"Thunder", "cloudy"},     {"Snow", "snow"},            {"Haze", "cold"},         {"clear", nullptr},
        {"Sunny", nullptr},        {"", nullptr},
    };
    for (const auto &c : cases) {
        const QString word = FitLogHistoryImporter::mappedWeatherCondition(QString::fromLatin1(c.text));
        EXPECT_EQ(word, c.word ? QString::fromLatin1(c.word) : QString()) << c.text;
        EXPECT_EQ(word.isNull(), c.word == nullptr) << c.text;
    }
}

TEST_F(FitLogImporterTest, WhatIsImportedAndWhatIsNot)
{
    const QString head = QStringLiteral(R"(<Activity StartTime="2024-05-01T07:00:00Z">)");
    const QString lap = QStringLiteral(R"(<Laps><Lap StartTime="%1" DurationSeconds="%2"/></Laps>)");
    const struct
    {
        const char *name;
        QString body;
        int points;  // -1: not imported
    } cases[] = {
        {"a minute", QStringLiteral("<Duration TotalSeconds=\"60\"/>") + lap.arg(QStringLiteral("2024-05-01T07:00:00Z")).arg(60) + track(0, 60), 61},
        {"59 seconds", QStringLiteral("<Duration TotalSeconds=\"59\"/>") + lap.arg(QStringLiteral("2024-05-01T07:00:00Z")).arg(59) + track(0, 59), -1},
        {"no track", QStringLiteral("<Duration TotalSeconds=\"600\"/>") + lap.arg(QStringLiteral("2024-05-01T07:00:00Z")).arg(600), -1},
        // A lap over 10 s before the activity is dropped; the activity keeps its own samples.
        {"lap before the start", QStringLiteral("<Duration TotalSeconds=\"60\"/>") + lap.arg(QStringLiteral("2024-05-01T06:59:49Z")).arg(60) + track(0, 60), 61},
        {"no laps", QStringLiteral("<Duration TotalSeconds=\"60\"/>") + track(0, 60), 61},
        {"a sample without offset is at the start time",
         QStringLiteral("<Duration TotalSeconds=\"60\"/><Track><pt lat=\"47\" lon=\"8.5\" dist=\"1\"/>") + track(1, 60).mid(QStringLiteral("<Track StartTime=\"2024-05-01T07:00:00Z\">").size()), 61},
        {"a sample at latitude 0 is left out",
         QStringLiteral("<Duration TotalSeconds=\"60\"/><Track><pt tm=\"0\" lat=\"0\" lon=\"8.5\"/>") + track(1, 60).mid(QStringLiteral("<Track StartTime=\"2024-05-01T07:00:00Z\">").size()), 60},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto workout = decoded(fitlog(head + c.body + QStringLiteral("</Activity>")));
        if (c.points < 0) {
            EXPECT_FALSE(workout);
            continue;
        }
        ASSERT_TRUE(workout);
        EXPECT_EQ(workout->workoutPoints().size(), c.points);
        EXPECT_DOUBLE_EQ(workout->workoutPoints().first()->time(), c.points == 60 ? May1 + 1 : May1);
    }
}

TEST_F(FitLogImporterTest, HostileFilesListOrDecodeNothingAndDoNotCrash)
{
    QByteArray bomb = "<?xml version=\"1.0\"?><!DOCTYPE FitnessWorkbook [<!ENTITY a \"aaaaaaaaaa\">";
    for (int level = 1; level < 10; ++level)
        bomb += QStringLiteral("<!ENTITY %1 \"%2\">").arg(QChar('a' + level)).arg(QStringLiteral("&%1;").arg(QChar('a' + level - 1)).repeated(10)).toUtf8();
    bomb += "]><FitnessWorkbook><AthleteLog><Activity StartTime=\"2024-05-01T07:00:00Z\"><Notes>&j;</Notes></Activity></AthleteLog></FitnessWorkbook>";
    const QByteArray complete = fitlog(QStringLiteral("<Activity StartTime=\"2024-05-01T07:00:00Z\"><Duration TotalSeconds=\"60\"/>")
                                       + track(0, 60) + QStringLiteral("</Activity>"));
    const struct
    {
        const char *name;
        QByteArray text;
    } cases[] = {
        {"truncated", complete.left(complete.size() - 40)},
        {"entity bomb", bomb},
        {"binary", QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16).repeated(50)},
        {"damaged numbers",
         fitlog(QStringLiteral(R"(<Activity StartTime="2024-05-01T07:00:00Z"><Duration TotalSeconds="NaN"/><Distance TotalMeters="1e999"/>
             <Track><pt tm="0" lat="47" lon="8" hr="-1" power="1e40"/><pt tm="1e308" lat="47" lon="8"/></Track></Activity>)"))},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto importer = listed(write(QStringLiteral("hostile.fitlog"), c.text));
        for (const auto &item : importer->scheduledItems())
            EXPECT_FALSE(importer->loadContentItem(item).has_value());
    }
    EXPECT_THROW(FitLogHistoryImporter(nullptr, QStringLiteral("/tmp/log.xml")), std::exception);
}

} // namespace FitLogHistoryImporterTests
