// The importer of the newer Suunto synchronisation program's logs over small logs written for
// these tests: unit conversions, samples without position handing on their values, one move per
// log, the folder, and what is refused.

#include "MRImportItem.h"
#include "MRWorkout.h"
#include "MRWorkoutPoint.h"
#include "OutputCapture.h"
#include "SuuntoMoves2Importer.h"
#include "XMLWorkoutReader.h"

#include "Bundle+MRKitAdditions.h"

#include "Platform/Foundation/Bundle.h"
#include "Platform/XML/XMLDocument.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace SuuntoMoves2ImporterTests {

// 2024-05-01 07:00:00 UTC in seconds since 2001.
constexpr double May1 = 1714546800.0 - 978307200.0;

// A log as the program writes it: top-level elements side by side after the declaration.
QByteArray log(const QString &header, const QString &samples)
{
    // Two elements follow the declaration without a common root, so the text is not a well-formed
    // document as it stands and the importer has to cope with that. 09:00 at +02:00 is 07:00 UTC,
    // the same instant as May1 and the first sample. Both texts go in by one arg() call, so a
    // percent sign in them is not taken for a place marker.
    return (QStringLiteral(R"(<?xml version="1.0" encoding="UTF-8"?>
<header><DateTime>2024-05-01T09:00:00+02:00</DateTime>%1</header>
<Samples>%2</Samples>)")
                .arg(header, samples))
        .toUtf8();
}

// n positioned samples a second apart from 07:00:00 UTC, northwards.
QString samples(int n)
{
    QString out;
    // i = 75 gives 07:01:15; n must not exceed 3600, or the minute becomes invalid. Angles are in
    // radians: 0.82 is about 47 degrees, and a step of 0.000001 is about 6.4 m, which seven
    // decimals keep apart. HR is in beats per second and the temperature in kelvin.
    for (int i = 0; i < n; ++i)
        out += QStringLiteral("<Sample><UTC>2024-05-01T07:%1:%2Z</UTC><Latitude>%3</Latitude><Longitude>0.15</Longitude>"
                              "<HR>2.5</HR><Temperature>295.15</Temperature></Sample>")
                   .arg(i / 60, 2, 10, QLatin1Char('0'))
                   .arg(i % 60, 2, 10, QLatin1Char('0'))
                   .arg(0.82 + i * 0.000001, 0, 'f', 7);
    return out;
}

class SuuntoMoves2Test : public ::testing::Test
{
protected:
    void SetUp() override
    {
        moveslink2 = QDir::cleanPath(MRKitAdditions::standardApplicationSupportFolder(platform::Bundle::main())
                                     + QStringLiteral("/../Suunto/Moveslink2"));
        // The first load in the folder test relies on this folder being absent.
        QDir(moveslink2).removeRecursively();
    }
    void TearDown() override { QDir(moveslink2).removeRecursively(); }

    static QString write(const QString &path, const QByteArray &text)
    {
        // EXPECT is used because ASSERT cannot stand in a function that returns a value. WriteOnly
        // empties an existing file, so repeated writes to log.xml do not mix.
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
        return path;
    }

    // Takes the text through both steps, listing and loading, as a single log file. Null means
    // that either step refused it: not exactly one item was listed, or loading gave no result. The
    // caller cannot tell which.
    std::shared_ptr<MRWorkout> decoded(const QByteArray &text)
    {
        auto importer = std::make_shared<SuuntoMoves2Importer>(nullptr, write(folder.filePath(QStringLiteral("log.xml")), text));
        importer->loadList();
        if (importer->scheduledItems().size() != 1)
            return nullptr;
        const auto result = importer->loadContentItem(importer->scheduledItems().first());
        return result ? result->workouts.first() : nullptr;
    }

    QString moveslink2;
    QTemporaryDir folder;
};

TEST_F(SuuntoMoves2Test, UnitsAreConverted)
{
    const auto document = platform::XMLDocument::fromString(QStringLiteral(
        "<v><lat>1</lat><hr1>2.5</hr1><hr2>2.508</hr2><hr3>2.509</hr3><e1>4186.8</e1><e2>4186.7</e2><t>295.15</t><zero>0</zero>"
        "<s1>6</s1><s2>74</s2><s3>79</s3><s4>3</s4></v>"));
    const auto root = document.rootElement();
    const XMLWorkoutReader reader(root);
    EXPECT_DOUBLE_EQ(SuuntoMoves2Importer::coordinateForXPath(reader, root, QStringLiteral("lat")), 57.29577951308232);
    // Beats per second times 60, rounded to the nearest: 2.508 gives 150.48 and so 150, 2.509
    // gives 150.54 and so 151.
    EXPECT_EQ(SuuntoMoves2Importer::heartrateForXPath(reader, root, QStringLiteral("hr1")), 150);
    EXPECT_EQ(SuuntoMoves2Importer::heartrateForXPath(reader, root, QStringLiteral("hr2")), 150);
    EXPECT_EQ(SuuntoMoves2Importer::heartrateForXPath(reader, root, QStringLiteral("hr3")), 151);
    EXPECT_EQ(SuuntoMoves2Importer::cadenceForXPath(reader, root, QStringLiteral("hr1")), 150);
    // Joules become kilocalories at 4186.8 J each, cut off rather than rounded: 4186.7 J is just
    // under 1 and gives 0.
    EXPECT_EQ(SuuntoMoves2Importer::caloriesForXPath(reader, root, QStringLiteral("e1")), 1);
    EXPECT_EQ(SuuntoMoves2Importer::caloriesForXPath(reader, root, QStringLiteral("e2")), 0);
    EXPECT_NEAR(SuuntoMoves2Importer::temperatureForXPath(reader, root, QStringLiteral("t")), 22.0, 1e-9);
    // An element holding 0 and an absent one both count as no value. This matters most for the
    // temperature, where 0 must not come out as -273.15.
    for (const char *path : {"zero", "missing"}) {
        EXPECT_EQ(SuuntoMoves2Importer::temperatureForXPath(reader, root, QString::fromLatin1(path)), 0);
        EXPECT_EQ(SuuntoMoves2Importer::heartrateForXPath(reader, root, QString::fromLatin1(path)), 0);
        EXPECT_EQ(SuuntoMoves2Importer::coordinateForXPath(reader, root, QString::fromLatin1(path)), 0);
    }
    // 3 is the answer for a missing element, for 0 and for the code 3 alike, while 79 gives 0. So
    // 0 is a result of its own and not the sign of a missing code.
    const struct
    {
        const char *path;
        std::uint64_t kind;
    } sports[] = {{"s1", 8}, {"s2", 12}, {"s3", 0}, {"s4", 3}, {"zero", 3}, {"missing", 3}};
    for (const auto &c : sports)
        EXPECT_EQ(SuuntoMoves2Importer::sportActivityTypeForXPath(reader, root, QString::fromLatin1(c.path)), c.kind) << c.path;
}

TEST_F(SuuntoMoves2Test, SamplesWithoutPositionHandOnTheirValues)
{
    // Seven samples, three of them with a position, give three points: the second, fourth and
    // sixth. The others can only pass their values to a positioned sample after them; the last has
    // none after it, so its HR of 3 goes nowhere.
    const auto document = platform::XMLDocument::fromString(QStringLiteral(R"(<Samples>
        <Sample><UTC>2024-05-01T07:00:00Z</UTC><HR>2</HR></Sample>
        <Sample><Latitude>0.8</Latitude><Longitude>0.15</Longitude><Altitude>400</Altitude><GPSAltitude>410</GPSAltitude></Sample>
        <Sample><UTC>2024-05-01T07:00:02Z</UTC></Sample>
        <Sample><UTC>2024-05-01T07:00:03Z</UTC><Latitude>0.8</Latitude><Longitude>0.15</Longitude><Altitude>400</Altitude><GPSAltitude>0</GPSAltitude></Sample>
        <Sample><UTC>2024-05-01T07:00:04Z</UTC><Temperature>280.15</Temperature></Sample>
        <Sample><UTC>2024-05-01T07:00:05Z</UTC><Latitude>0.8</Latitude><Longitude>0.15</Longitude></Sample>
        <Sample><UTC>2024-05-01T07:00:06Z</UTC><HR>3</HR></Sample></Samples>)"));
    SuuntoMoves2Importer importer(nullptr, QStringLiteral("/tmp/log.xml"));
    platform::Error error;
    const auto points = importer.unarchiveWorkoutPointsFromSamplesNode(document.rootElement(), &error);
    ASSERT_EQ(points.size(), 3);
    const auto first = std::static_pointer_cast<MRWorkoutPoint>(points.at(0));
    // The positioned sample takes the heart rate and the time of the one before it.
    EXPECT_EQ(first->heartRate(), 120u);
    EXPECT_DOUBLE_EQ(first->time(), May1);
    // The GPS altitude wins over Altitude unless it is 0: here 410 over 400, while the second
    // point has a GPSAltitude of 0 and falls back to 400.
    EXPECT_DOUBLE_EQ(first->altitude(), 410);
    // A sample with neither heart rate nor temperature hands on nothing.
    const auto second = std::static_pointer_cast<MRWorkoutPoint>(points.at(1));
    // The 0 also shows that the heart rate of the very first sample is not carried past the first
    // point.
    EXPECT_EQ(second->heartRate(), 0u);
    EXPECT_DOUBLE_EQ(second->altitude(), 400);
    EXPECT_DOUBLE_EQ(std::static_pointer_cast<MRWorkoutPoint>(points.at(2))->temperature(), 7.0);
    EXPECT_NEAR(points.at(2)->latitude(), 0.8 * 180 / 3.141592653589793, 1e-9);
}

TEST_F(SuuntoMoves2Test, ALogIsOneMove)
{
    // 120 samples a second apart span the 119 s of the header. 418680 / 4186.8 is 100 kcal, 2.5
    // and 3 beats per second are 150 and 180 a minute, and activity 74 maps to 12. With a header
    // distance of 0, a distance on the points cannot come from there.
    const auto workout = decoded(log(QStringLiteral("<Duration>119</Duration><Energy>418680</Energy><HR><Avg>2.5</Avg><Max>3</Max></HR>"
                                                    "<ActivityType>74</ActivityType><Distance>0</Distance>"),
                                     samples(120)));
    ASSERT_TRUE(workout);
    EXPECT_EQ(workout->sportActivity(), 12u);
    EXPECT_DOUBLE_EQ(workout->duration(), 119);
    EXPECT_DOUBLE_EQ(workout->calories(), 100);
    EXPECT_DOUBLE_EQ(workout->avgHeartRate(), 150);
    EXPECT_DOUBLE_EQ(workout->maxHeartRate(), 180);
    EXPECT_FALSE(workout->hasLaps());
    EXPECT_EQ(workout->workoutPoints().size(), 120);
    EXPECT_DOUBLE_EQ(workout->startTime(), May1);
    // Distances come from the positions.
    EXPECT_GT(workout->workoutPoints().last()->distance(), 0);
    EXPECT_NEAR(std::static_pointer_cast<MRWorkoutPoint>(workout->workoutPoints().first())->temperature(), 22.0, 1e-9);
}

TEST_F(SuuntoMoves2Test, WhatIsNotImported)
{
    // Apart from the short log, the cases declare 600 s, so they are not refused for their length.
    // The cut at 500 bytes falls inside the third sample.
    const struct
    {
        const char *name;
        QByteArray text;
    } cases[] = {
        {"59 seconds", log(QStringLiteral("<Duration>59</Duration>"), samples(60))},
        {"no positions", log(QStringLiteral("<Duration>600</Duration>"), QStringLiteral("<Sample><HR>2</HR></Sample><Sample><HR>2</HR></Sample>"))},
        {"no date", log(QStringLiteral("<Duration>600</Duration>"), samples(120)).replace("<DateTime>2024-05-01T09:00:00+02:00</DateTime>", "")},
        {"no declaration", log(QStringLiteral("<Duration>600</Duration>"), samples(120)).replace("<?xml version=\"1.0\" encoding=\"UTF-8\"?>", "")},
        {"truncated", log(QStringLiteral("<Duration>600</Duration>"), samples(120)).left(500)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(decoded(c.text));
    }
    // A log in ISO Latin-1 is read as such.
    QByteArray latin = log(QStringLiteral("<Duration>600</Duration><Name>M\xfcnchen</Name>"), samples(120));
    // Only the declared encoding changes: the declaration is the one place in this log where UTF-8
    // stands, and replace() would alter further matches too.
    latin.replace("UTF-8", "ISO-8859-1");
    EXPECT_TRUE(decoded(latin));
}

TEST_F(SuuntoMoves2Test, TheFolderListsOneItemPerLogWithSamples)
{
    auto importer = std::make_shared<SuuntoMoves2Importer>(nullptr, SuuntoMoves2Importer::Moveslink2Identifier);
    importer->loadList();
    EXPECT_TRUE(importer->scheduledItems().isEmpty());
    ASSERT_TRUE(QDir().mkpath(moveslink2));
    const QByteArray text = log(QStringLiteral("<Duration>600</Duration>"), samples(3));
    write(QDir(moveslink2).filePath(QStringLiteral("log-1.xml")), text);
    write(QDir(moveslink2).filePath(QStringLiteral("log-2.XML")), text);
    write(QDir(moveslink2).filePath(QStringLiteral(".log-3.xml")), text);
    write(QDir(moveslink2).filePath(QStringLiteral("log-4.txt")), text);
    write(QDir(moveslink2).filePath(QStringLiteral("settings.xml")), "<?xml version=\"1.0\"?><settings/>");
    importer = std::make_shared<SuuntoMoves2Importer>(nullptr, SuuntoMoves2Importer::Moveslink2Identifier);
    importer->loadList();
    const auto items = importer->scheduledItems();
    // log-1.xml and log-2.XML count, so the extension is matched regardless of case. The hidden
    // file, the .txt file and the XML without samples are left out.
    ASSERT_EQ(items.size(), 2);
    for (const auto &item : items)
        EXPECT_DOUBLE_EQ(item->date()->timeIntervalSinceReferenceDate(), May1);

    // A log the program is still writing (cut off mid-sample) is left out and traced; the other
    // logs are listed all the same.
    write(QDir(moveslink2).filePath(QStringLiteral("log-0.xml")), text.left(text.lastIndexOf("<Latitude>")));
    importer = std::make_shared<SuuntoMoves2Importer>(nullptr, SuuntoMoves2Importer::Moveslink2Identifier);
    // The capture starts just before loading, and both streams are joined below, so the trace may
    // go to either.
    OutputCapture output;
    importer->loadList();
    const QByteArray trace = output.standardError() + output.standardOutput();
    // By name log-0.xml comes before the whole logs, so a load in that order that gave up on it
    // would list none of them.
    EXPECT_EQ(importer->scheduledItems().size(), 2);
    EXPECT_TRUE(trace.contains("log-0.xml")) << trace.toStdString();
}

} // namespace SuuntoMoves2ImporterTests
