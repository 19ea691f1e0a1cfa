// The importer of the first Suunto synchronisation program's logs over small logs written for
// these tests: the settings edit, the folder's logs, series, marks as laps, and what is refused.

#include "MRImportItem.h"
#include "MRWorkout.h"
#include "MRWorkoutLap.h"
#include "MRWorkoutPoint.h"
#include "OutputCapture.h"
#include "SuuntoMovesImporter.h"

#include "Bundle+MRKitAdditions.h"

#include "Platform/Foundation/Bundle.h"
#include "Platform/XML/XMLDocument.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace SuuntoMovesImporterTests {

// 2024-05-01 07:00:00 UTC in seconds since 2001.
constexpr double May1 = 1714546800.0 - 978307200.0;

// Passing QString() as the zone leaves the TimeZone attribute empty, which gives a log whose local
// times cannot be placed.
QByteArray movesLog(const QString &moves, const QString &zone = QStringLiteral("+02:00"))
{
    return QStringLiteral(R"(<?xml version="1.0" encoding="utf-8"?><MovesCount TimeZone="%1"><Moves>%2</Moves></MovesCount>)")
        .arg(zone, moves)
        .toUtf8();
}

// A session at 09:00 local (07:00 UTC) with the given header additions, samples and marks.
QString move(const QString &header, const QString &samples, const QString &marks)
{
    // The time carries no offset of its own; it becomes 07:00 UTC, that is May1, only through the
    // +02:00 of the enclosing log. The marks are children of the session, next to its samples and
    // not inside them.
    return QStringLiteral("<Move><Header><Time>2024-05-01T09:00:00</Time>%1</Header><Samples>%2</Samples>%3</Move>")
        .arg(header, samples, marks);
}

// The time is the length of a lap, not a running total: three marks of 60 s give laps that start
// at 0, 60 and 120 s. mark(90, 270) writes 00:01:30; the hour is fixed at 00, so seconds must stay
// below 3600.
QString mark(int seconds, int distance)
{
    return QStringLiteral("<Mark><Time>00:%1:%2</Time><Distance>%3</Distance><HRAvg>140</HRAvg></Mark>")
        .arg(seconds / 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'))
        .arg(distance);
}

QString series(const char *name, int count, int value)
{
    QStringList values;
    for (int i = 0; i < count; ++i)
        values.append(QString::number(value));
    // A count of 3 and a value of 120 give the text 120 120 120. arg() fills both places marked
    // %1, so the opening and closing tags agree.
    return QStringLiteral("<%1>%2</%1>").arg(QString::fromLatin1(name), values.join(QLatin1Char(' ')));
}

class SuuntoMovesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        moveslink = QDir::cleanPath(MRKitAdditions::standardApplicationSupportFolder(platform::Bundle::main())
                                    + QStringLiteral("/../Suunto/Moveslink"));
        QDir(moveslink).removeRecursively();
    }
    void TearDown() override { QDir(moveslink).removeRecursively(); }

    static QString write(const QString &path, const QByteArray &text)
    {
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
        return path;
    }

    // An empty result means either that nothing was listed or that the first session was refused
    // on loading. The item is handed out before loading, so the caller has it even after a
    // refusal; when nothing is listed, first stays untouched.
    std::optional<MRImportResult> decodedFirst(const QByteArray &text, std::shared_ptr<MRImportItem> *first = nullptr)
    {
        auto importer = std::make_shared<SuuntoMovesImporter>(nullptr, write(folder.filePath(QStringLiteral("log.xml")), text));
        importer->loadList();
        if (importer->scheduledItems().isEmpty())
            return std::nullopt;
        if (first)
            *first = importer->scheduledItems().first();
        return importer->loadContentItem(importer->scheduledItems().first());
    }

    QString moveslink;
    QTemporaryDir folder;
};

TEST_F(SuuntoMovesTest, TheSettingsKeepLogsAndTemporaryFiles)
{
    EXPECT_TRUE(SuuntoMovesImporter::importPath().isNull());
    SuuntoMovesImporter::configureUploadSettings();  // no folder: nothing happens
    ASSERT_TRUE(QDir().mkpath(moveslink));
    EXPECT_EQ(SuuntoMovesImporter::importPath(), moveslink);
    // removeLogs stands in two different elements and has to become 0 in both, while the
    // attributes other and keep must not change.
    const QString settings = write(QDir(moveslink).filePath(QStringLiteral("Settings.xml")),
        R"(<Settings><Upload removeLogs="1" removeTemporaryFiles="1" other="1"/><Device removeLogs="1" keep="0"/></Settings>)");
    SuuntoMovesImporter::configureUploadSettings();
    QFile file(settings);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Compared byte for byte, so the edit may not reorder attributes, add a declaration or change
    // white space.
    EXPECT_EQ(file.readAll(),
              QByteArray(R"(<Settings><Upload removeLogs="0" removeTemporaryFiles="0" other="1"/><Device removeLogs="0" keep="0"/></Settings>)"));
    // An empty settings file is left alone.
    write(settings, "");
    EXPECT_FALSE(SuuntoMovesImporter::configureSettingsFile(settings));
    EXPECT_EQ(QFileInfo(settings).size(), 0);
}

TEST_F(SuuntoMovesTest, TheFolderListsTheSessionsOfItsLogsWithSamples)
{
    ASSERT_TRUE(QDir().mkpath(moveslink));
    // This session has no marks: listing does not ask for them, although loading refuses such a
    // session.
    const QString session = move(QStringLiteral("<SampleRate>2</SampleRate>"), series("HR", 3, 120), QString());
    write(QDir(moveslink).filePath(QStringLiteral("a.xml")), movesLog(session + session));
    write(QDir(moveslink).filePath(QStringLiteral("b.XML")), movesLog(session));
    write(QDir(moveslink).filePath(QStringLiteral(".hidden.xml")), movesLog(session));
    write(QDir(moveslink).filePath(QStringLiteral("notes.txt")), movesLog(session));
    write(QDir(moveslink).filePath(QStringLiteral("Settings.xml")), "<Settings removeLogs=\"1\"/>");
    auto importer = std::make_shared<SuuntoMovesImporter>(nullptr, SuuntoMovesImporter::MoveslinkIdentifier);
    importer->loadList();
    const auto items = importer->scheduledItems();
    // a.xml gives two items and b.XML one, so an item stands for a session and not for a file. The
    // hidden file, the text file and the settings give none.
    ASSERT_EQ(items.size(), 3);
    for (const auto &item : items) {
        ASSERT_TRUE(item->date().has_value());
        EXPECT_DOUBLE_EQ(item->date()->timeIntervalSinceReferenceDate(), May1);
        EXPECT_FALSE(item->xmlDocument().isNull());
    }

    // A log the program is still writing (cut off mid-session) is left out and traced; the
    // sessions of the other logs are listed all the same, whichever order the folder lists them in.
    const QByteArray whole = movesLog(session);
    write(QDir(moveslink).filePath(QStringLiteral("c.xml")), whole.left(whole.indexOf("</Samples>")));
    write(QDir(moveslink).filePath(QStringLiteral("0.xml")), "<MovesCount><Samples>");
    importer = std::make_shared<SuuntoMovesImporter>(nullptr, SuuntoMovesImporter::MoveslinkIdentifier);
    OutputCapture output;
    importer->loadList();
    const QByteArray trace = output.standardError() + output.standardOutput();
    EXPECT_EQ(importer->scheduledItems().size(), 3);
    EXPECT_TRUE(trace.contains("c.xml")) << trace.toStdString();
    EXPECT_TRUE(trace.contains("0.xml")) << trace.toStdString();

    // A single log that cannot be parsed lists nothing.
    importer = std::make_shared<SuuntoMovesImporter>(nullptr, QDir(moveslink).filePath(QStringLiteral("c.xml")));
    // Here the importer was given a path instead of the folder identifier. The failed parse has to
    // end in an empty list, not in an exception or a half-read session.
    importer->loadList();
    EXPECT_TRUE(importer->scheduledItems().isEmpty());
}

TEST_F(SuuntoMovesTest, SeriesBecomePointsAtTheSampleRate)
{
    // The longest series sets the number of points, here four from Altitude and Cadence. The
    // shorter ones must not cut the others off, and the surplus blanks in HR must not count as
    // values.
    const auto document = platform::XMLDocument::fromData(movesLog(move(QStringLiteral("<SampleRate>2</SampleRate>"),
        QStringLiteral("<Distance>5 5 5</Distance><Altitude>400 401.7 402 403</Altitude><HR> 120  130 </HR><Cadence>80 x 82 83</Cadence>"),
        QString())));
    const auto session = document.rootElement().elementsForName(QStringLiteral("Moves")).first().elementsForName(QStringLiteral("Move")).first();
    SuuntoMovesImporter importer(nullptr, QStringLiteral("/tmp/log.xml"));
    EXPECT_DOUBLE_EQ(importer.unarchiveSampleRateFromSessionHeaderNode(session), 2);
    // Without a temperature the result is no value rather than 0, which could be a real reading.
    EXPECT_FALSE(importer.unarchiveTemperatureHeaderNode(session).has_value());
    const auto points = importer.unarchiveWorkoutPointsFromSessionNode(session, May1);
    ASSERT_EQ(points.size(), 4);
    // The distance values are steps that are added up: 5, 10, 15. The fourth point has no step
    // left and keeps 15.
    const double distances[] = {5, 10, 15, 15};
    // Past the end of its series the heart rate is 0; the last value is not repeated.
    const std::uint64_t heartRates[] = {120, 130, 0, 0};
    // The unreadable x counts as 0 but keeps its place, so 82 stays with the third point.
    const std::uint64_t cadences[] = {80, 0, 82, 83};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const auto point = std::static_pointer_cast<MRWorkoutPoint>(points.at(i));
        EXPECT_DOUBLE_EQ(point->time(), May1 + 2 * i);
        EXPECT_DOUBLE_EQ(point->distance(), distances[i]);
        EXPECT_EQ(point->heartRate(), heartRates[i]);
        EXPECT_EQ(point->cadence(), cadences[i]);
    }
    // 401.7 becomes 401 and not 402, so the fraction is cut off.
    EXPECT_DOUBLE_EQ(points.at(1)->altitude(), 401);  // whole numbers
}

TEST_F(SuuntoMovesTest, ASessionWithMarksImportsAsLaps)
{
    std::shared_ptr<MRImportItem> item;
    // 181 samples at 1 s span 180 s, which three laps of 60 s fill exactly. The 141 of the header
    // differs from the 140 in the marks and samples, so the lap averages checked below cannot come
    // from the header.
    const auto result = decodedFirst(movesLog(move(
        QStringLiteral("<SampleRate>1</SampleRate><Duration>00:03:00.4</Duration><Distance>540</Distance><HRAvg>141</HRAvg><Ascent>0</Ascent>"),
        series("Distance", 181, 3) + series("HR", 181, 140) + QStringLiteral("<Temperature>20 21 22</Temperature>"),
        mark(60, 180) + mark(60, 180) + mark(60, 180))), &item);
    ASSERT_TRUE(result.has_value());
    const auto workout = result->workouts.first();
    EXPECT_EQ(workout->sportActivity(), 3u);
    EXPECT_DOUBLE_EQ(workout->startTime(), May1);
    // The 0.4 s of the header's 00:03:00.4 does not survive: the duration is in whole seconds.
    EXPECT_DOUBLE_EQ(workout->duration(), 180);
    // The header names no temperature; 21 is the mean of the three values 20, 21 and 22.
    EXPECT_DOUBLE_EQ(workout->avgTemperature(), 21);
    ASSERT_EQ(workout->laps().size(), 3);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_DOUBLE_EQ(workout->laps().at(i)->startTime(), May1 + 60 * i);
        EXPECT_EQ(workout->laps().at(i)->round(), std::uint64_t(i + 1));
        EXPECT_DOUBLE_EQ(workout->laps().at(i)->avgHeartRate(), 140);
    }
}

TEST_F(SuuntoMovesTest, WhatIsNotImported)
{
    // The samples and the two laps of 90 s both cover the 00:03:00 that the headers declare. Apart
    // from the short session, each case below therefore differs in one respect from the one that
    // is imported at the end.
    const QString samples = series("Distance", 181, 3);
    const QString marks = mark(90, 270) + mark(90, 270);
    // A start in 1999 is a negative number of seconds since 2001. A session without a time zone is
    // still listed, so its refusal comes on loading.
    const struct
    {
        const char *name;
        QByteArray log;
    } cases[] = {
        {"no marks", movesLog(move(QStringLiteral("<SampleRate>1</SampleRate><Duration>00:03:00</Duration>"), samples, QString()))},
        {"rate under a second", movesLog(move(QStringLiteral("<SampleRate>0.5</SampleRate><Duration>00:03:00</Duration>"), samples, marks))},
        {"no rate", movesLog(move(QStringLiteral("<Duration>00:03:00</Duration>"), samples, marks))},
        {"59 seconds", movesLog(move(QStringLiteral("<SampleRate>1</SampleRate><Duration>00:00:59</Duration>"), samples, mark(59, 100)))},
        {"no time zone: listed, not dated", movesLog(move(QStringLiteral("<SampleRate>1</SampleRate><Duration>00:03:00</Duration>"), samples, marks), QString())},
        {"before 2001", movesLog(move(QStringLiteral("<SampleRate>1</SampleRate><Duration>00:03:00</Duration>"), samples, marks)).replace("2024-05-01", "1999-05-01")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(decodedFirst(c.log).has_value());
    }
    // The same session with its marks is imported.
    EXPECT_TRUE(decodedFirst(movesLog(move(QStringLiteral("<SampleRate>1</SampleRate><Duration>00:03:00</Duration>"), samples, marks))).has_value());
}

} // namespace SuuntoMovesImporterTests
