/*
 * Tests the export of recorded sessions to GPX, from the folder and file name through the track's
 * attributes to the points in the written file. Sessions come from a recorder's model manager, or
 * from a store in memory for the course read from a fixture. The export reports through a handler,
 * so each test that writes a file runs the main loop until the handler was called. The result is
 * then read by outsiders, xmllint and gpsbabel, or by the project's own importer, and compared
 * point by point with what went in.
 */
#include "HVCourseRecordingManager.h"
#include "HVTrackLogModelManager.h"
#include "HVTrackLogSession.h"
#include "HVTrackLogModelTestUtilities.h"
#include "HVTrackLogSessionExporter.h"

#include "Application+MRKitAdditions.h"
#include "GPXDocumentImporter.h"

#include "Platform/Foundation/FileData.h"

#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// Named after the file: unity builds put several test files into one translation unit.
namespace HVTrackLogSessionExporterTests {

using moraveltest::runMainLoopUntil;

// 1 May 2024, 07:08:09 local time, plus the given seconds.
platform::Date mayMorning(double seconds)
{
    // File names carry the start in local time, so a local date makes the expected
    // "2024-05-01-070809" hold in whatever time zone the tests run.
    return platform::Date::fromDateTime(QDateTime(QDate(2024, 5, 1), QTime(7, 8, 9), Qt::LocalTime))
        .addingTimeInterval(seconds);
}

class HVTrackLogSessionExporterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The store is removed before the recorder opens it, so each test starts without sessions.
        QFile::remove(HVCourseRecordingManager::trackLogStorePath());
        recorder = std::make_shared<HVCourseRecordingManager>();
        manager = recorder->modelManager();
        ASSERT_TRUE(manager);
        ASSERT_TRUE(root.isValid());
    }
    void TearDown() override { recorder->dispose(); }

    // A recorded course of `count` fixes a second apart, fractions of a second included.
    HVTrackLogSessionPtr recordedSession(int count, const QString &toponym = {}, const QString &comment = {})
    {
        const auto session = manager->addTrackSession();
        // Points are 1.25 s apart, so the fourth (i = 3) falls on 07:08:12.750. The tiny steps in
        // latitude and longitude make lost decimals show.
        for (int i = 0; i < count; ++i)
            session->appendLocation(platform::Location({47.3769 + i * 0.0000123, 8.5417 - i * 0.0000071}, 410 + i, 5, 3,
                                                       mayMorning(i * 1.25)));
        // Empty texts are not set at all, which leaves the session without the value rather than
        // with an empty one.
        if (!toponym.isEmpty())
            session->setRegionToponym(toponym);
        if (!comment.isEmpty())
            session->setComment(comment);
        return session;
    }

    // Exports and waits for the handler; the error it got.
    platform::Error exportTo(const HVTrackLogSessionPtr &session, const QString &path)
    {
        // The handler writes into these locals by reference, so the function has to wait for it
        // before returning.
        bool called = false;
        platform::Error result;
        HVTrackLogSessionExporter::sharedInstance()->exportSession(session, path, [&](const platform::Error &error) {
            called = true;
            result = error;
        });
        // If the handler never came, the untouched error would look like success; this expectation
        // catches that.
        EXPECT_TRUE(runMainLoopUntil([&] { return called; }));
        return result;
    }

    std::shared_ptr<HVCourseRecordingManager> recorder;
    HVTrackLogModelManagerPtr manager;
    QTemporaryDir root;
};

TEST(HVTrackLogSessionExporterPathTest, placeNamesBecomeFoldersWidestFirstWithoutWaysOut)
{
    // Names are split at commas, trimmed and put in reverse order, so the widest place comes
    // first. Slashes inside a name are removed, and names that are empty, "." or "..", or that
    // hold a control character are dropped. "../.., .., ., Zürich" shows it: the first loses its
    // slash and stays as "....", the next two vanish, and "Zürich/...." remains.
    const struct
    {
        const char *toponym;
        const char *folders;
    } cases[] = {
        {"Kreis 1, Zürich, Schweiz", "Schweiz/Zürich/Kreis 1"},
        {" Altstadt \n,\tBern", "Bern/Altstadt"},
        {"Wipkingen/Höngg, Zürich", "Zürich/WipkingenHöngg"},
        {"../.., .., ., Zürich", "Zürich/...."},
        {"Zürich, .., etc", "etc/Zürich"},
        {"Zürich,, ,Schweiz", "Schweiz/Zürich"},
        {"bell\x07, Bern", "Bern"},
        {"/, //", ""},
        {"", ""},
    };
    for (const auto &[toponym, folders] : cases)
        EXPECT_EQ(HVTrackLogSessionExporter::pathFragmentForToponym(QString::fromUtf8(toponym)), QString::fromUtf8(folders))
            << toponym;
    // A null string compares equal to an empty one, so this asks only that no folder comes out.
    EXPECT_EQ(HVTrackLogSessionExporter::pathFragmentForToponym(QString()), QString());
}

TEST_F(HVTrackLogSessionExporterTest, pathIsPlaceFoldersThenApplicationAndStart)
{
    const QString file = MRKitAdditions::applicationName() + QStringLiteral("_2024-05-01-070809.gpx");
    const auto placed = recordedSession(3, QStringLiteral("district, city, country"));
    EXPECT_EQ(HVTrackLogSessionExporter::sharedInstance()->pathWithRootPath(root.path(), placed),
              root.filePath(QStringLiteral("country/city/district/") + file));
    const auto unplaced = recordedSession(3);
    EXPECT_EQ(HVTrackLogSessionExporter::sharedInstance()->pathWithRootPath(root.path(), unplaced), root.filePath(file));
    // "/.." becomes ".." only once its slash is gone, so the check for dots has to follow the
    // removal of slashes. In the other order the path would climb out of the root folder.
    const auto climbing = recordedSession(3, QStringLiteral("/.., .., . ,\t"));
    EXPECT_EQ(HVTrackLogSessionExporter::sharedInstance()->pathWithRootPath(root.path(), climbing), root.filePath(file));

    // Without a root folder or a session there is no path at all, not a partial one.
    EXPECT_TRUE(HVTrackLogSessionExporter::sharedInstance()->pathWithRootPath(QString(), placed).isEmpty());
    EXPECT_TRUE(HVTrackLogSessionExporter::sharedInstance()->pathWithRootPath(root.path(), nullptr).isEmpty());
}

TEST_F(HVTrackLogSessionExporterTest, attributesOnlyForValuesThatExist)
{
    const QString identifier = MRKitAdditions::applicationName() + QStringLiteral("_2024-05-01-070809");
    const auto bare = recordedSession(2);
    // Whole maps are compared, so a key with an empty value for the missing place name or comment
    // would fail.
    EXPECT_EQ(HVTrackLogSessionExporter::sharedInstance()->trackAttributesForTrackLogSession(bare),
              (QVariantMap{{QStringLiteral("identifier"), identifier}}));
    const auto full = recordedSession(2, QStringLiteral("Bern"), QStringLiteral("Aare loop"));
    EXPECT_EQ(HVTrackLogSessionExporter::sharedInstance()->trackAttributesForTrackLogSession(full),
              (QVariantMap{{QStringLiteral("identifier"), identifier},
                           {QStringLiteral("toponym"), QStringLiteral("Bern")},
                           {QStringLiteral("comment"), QStringLiteral("Aare loop")}}));
}

// The written file is valid GPX, and gpsbabel reads back every point where and when it was
// recorded.
TEST_F(HVTrackLogSessionExporterTest, exportMakesFoldersAndOtherProgramsReadTheSamePoints)
{
    // The ampersand has to be escaped in XML; written as it is, it would make the file unreadable
    // for the programs below.
    const auto session = recordedSession(25, QStringLiteral("Kreis 1, Zürich, Schweiz"), QStringLiteral("Limmat & lake"));
    const QString path = HVTrackLogSessionExporter::sharedInstance()->pathWithRootPath(root.path(), session);
    // The place folders must not exist yet, or the test couldn't show that the export makes them.
    ASSERT_FALSE(QFileInfo::exists(QFileInfo(path).path()));
    // An error converts to true when it is set, so false means success.
    EXPECT_FALSE(exportTo(session, path));
    ASSERT_TRUE(QFileInfo::exists(path));

    QProcess lint;
    lint.start(QStringLiteral("xmllint"), {QStringLiteral("--noout"), path});
    ASSERT_TRUE(lint.waitForFinished(60000));
    EXPECT_EQ(lint.exitCode(), 0) << lint.readAllStandardError().toStdString();

    QProcess babel;
    // The option -t reads tracks, utc=0 writes the times in UTC, and "-" sends the table to the
    // standard output.
    babel.start(QStringLiteral("gpsbabel"), {QStringLiteral("-t"), QStringLiteral("-i"), QStringLiteral("gpx"), QStringLiteral("-f"),
                                             path, QStringLiteral("-o"), QStringLiteral("unicsv,utc=0"), QStringLiteral("-F"),
                                             QStringLiteral("-")});
    ASSERT_TRUE(babel.waitForFinished(60000));
    ASSERT_EQ(babel.exitCode(), 0) << babel.readAllStandardError().toStdString();
    QStringList lines = QString::fromUtf8(babel.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_FALSE(lines.isEmpty());
    // The header fixes the order of the columns, on which the indices below depend. Taking it off
    // leaves one line for each point.
    EXPECT_EQ(lines.takeFirst().trimmed(), QStringLiteral("No,Latitude,Longitude,Altitude,Date,Time"));
    const QList<platform::Location> recorded = *session->locations();
    ASSERT_EQ(lines.size(), recorded.size());
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QStringList fields = lines[i].trimmed().split(QLatin1Char(','));
        ASSERT_EQ(fields.size(), 6) << lines[i].toStdString();
        // The tolerance is about 0.1 m, less than the step between neighbouring points, so points
        // in the wrong order would fail as well.
        EXPECT_NEAR(fields[1].toDouble(), recorded[i].coordinate().latitude, 1e-6) << i;
        EXPECT_NEAR(fields[2].toDouble(), recorded[i].coordinate().longitude, 1e-6) << i;
        // Every fourth step of 1.25 s ends on a whole second; the second format accepts a time
        // written without a fraction.
        QDateTime time = QDateTime::fromString(fields[4] + QLatin1Char(' ') + fields[5], QStringLiteral("yyyy/MM/dd HH:mm:ss.zzz"));
        if (!time.isValid())
            time = QDateTime::fromString(fields[4] + QLatin1Char(' ') + fields[5], QStringLiteral("yyyy/MM/dd HH:mm:ss"));
        // fromString takes the digits as local time although they are UTC. Building the value anew
        // keeps the digits and changes only the zone, where a conversion would shift the hour.
        time = QDateTime(time.date(), time.time(), Qt::UTC);
        ASSERT_TRUE(time.isValid()) << lines[i].toStdString();
        // A millisecond of tolerance means that a file with the quarter seconds cut off would
        // fail.
        EXPECT_NEAR(platform::Date::fromDateTime(time).timeIntervalSinceReferenceDate(),
                    recorded[i].timestamp()->timeIntervalSinceReferenceDate(), 0.001)
            << i;
    }

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    // The raw text is searched because a parser would turn the escaped ampersand back into a plain
    // one.
    EXPECT_TRUE(text.contains("Limmat &amp; lake")) << "the comment is the description";
    EXPECT_TRUE(text.contains("Kreis 1, Zürich, Schweiz")) << "the place name goes with the track";
}

TEST_F(HVTrackLogSessionExporterTest, anEmptySessionIsAnErrorAndWritesNothing)
{
    // A session straight from the manager has no points. The export has to fail before it creates
    // the file.
    const auto session = manager->addTrackSession();
    const QString path = root.filePath(QStringLiteral("empty.gpx"));
    EXPECT_TRUE(exportTo(session, path));
    EXPECT_FALSE(QFileInfo::exists(path));
    // A null session is an error too, and the handler still has to be called, since exportTo waits
    // for it.
    EXPECT_TRUE(exportTo(nullptr, path));
}

// A course as a watch recorded it, kept in a session of a store in memory, leaves as the same
// points with the same times and heights, and its name.
TEST(HVTrackLogSessionExporterFixtureTest, aWatchCourseGoesOutAsItCameIn)
{
    const auto source = HVTrackLogModelTestUtilities::xmlDocumentWithName(QStringLiteral("lunch-run.gpx"));
    ASSERT_TRUE(source);
    QList<platform::Location> watch;
    QString name;
    ASSERT_TRUE(GPXDocumentImporter::sharedDocumentImporter()->getLocationsFromGPXDocument(*source, &watch, &name));
    // The count guards the comparison below, which would pass without checking a point if both
    // lists were empty.
    ASSERT_EQ(watch.size(), 20);

    const auto context = HVTrackLogModelTestUtilities::managedObjectContext();
    ASSERT_TRUE(context);
    // The context returns a general object; the cast gives null if the model ties the entity to
    // another class.
    const auto session = std::dynamic_pointer_cast<HVTrackLogSession>(
        context->insertNewObjectForEntityForName(HVTrackLogSession::entityName()));
    ASSERT_TRUE(session);
    // The title carries the course's name into the file, where the importer is expected to find it
    // again.
    session->setTitle(name);
    session->appendLocations(watch);

    QTemporaryDir folder;
    // The folder "out" doesn't exist yet, so this export has to make it as well.
    const QString path = folder.filePath(QStringLiteral("out/lunch.gpx"));
    bool called = false;
    platform::Error result;
    HVTrackLogSessionExporter::sharedInstance()->exportSession(session, path, [&](const platform::Error &error) {
        called = true;
        result = error;
    });
    ASSERT_TRUE(runMainLoopUntil([&] { return called; }));
    ASSERT_FALSE(result) << result.localizedDescription().toStdString();

    platform::Error error;
    const auto written = platform::XMLDocument::fromData(platform::FileData::read(path, &error), &error);
    ASSERT_FALSE(written.isNull()) << error.localizedDescription().toStdString();
    QList<platform::Location> read;
    QString readName;
    // The same importer reads the original and the copy, so both lists are made by the same rules
    // and can be compared by index.
    ASSERT_TRUE(GPXDocumentImporter::sharedDocumentImporter()->getLocationsFromGPXDocument(written, &read, &readName));
    EXPECT_EQ(readName, QStringLiteral("Lunch run"));
    ASSERT_EQ(read.size(), watch.size());
    for (qsizetype i = 0; i < read.size(); ++i) {
        // The tolerance of 1e-7 degrees is about a centimetre, so the file needs at least seven
        // decimals. Heights may differ by 0.05 m, which one decimal satisfies, and times by a
        // millisecond.
        EXPECT_NEAR(read[i].coordinate().latitude, watch[i].coordinate().latitude, 1e-7) << i;
        EXPECT_NEAR(read[i].coordinate().longitude, watch[i].coordinate().longitude, 1e-7) << i;
        EXPECT_NEAR(read[i].altitude(), watch[i].altitude(), 0.05) << i;
        EXPECT_NEAR(read[i].timestamp()->timeIntervalSinceReferenceDate(), watch[i].timestamp()->timeIntervalSinceReferenceDate(), 0.001)
            << i;
    }
}

} // namespace HVTrackLogSessionExporterTests
