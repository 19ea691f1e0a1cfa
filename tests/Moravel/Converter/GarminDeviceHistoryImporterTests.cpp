// The device-folder importer over folder trees the tests make: where devices are searched, which
// activity folder of a device is read, which files become items and how they are dated, and
// what the content pass decodes. The training-center importer over a store the test makes.

#include "FITActivityFixture.h"
#include "GarminDeviceHistoryImporter.h"
#include "GarminGTCHistoryImporter.h"
#include "MRImportItem.h"
#include "MRWorkout.h"
#include "WorkoutCourseImportController.h"

#include "Bundle+MRKitAdditions.h"
#include "OutputCapture.h"

#include "Platform/Foundation/Bundle.h"
#include "Platform/Store/ManagedObjectContext.h"
#include "Platform/Store/ManagedObjectID.h"
#include "Platform/Store/ManagedObjectModel.h"
#include "Platform/Store/PersistentStoreCoordinator.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace GarminDeviceHistoryImporterTests {

// Fixed in UTC, so the FIT files built from it hold the same moments in whatever time zone the
// tests run.
const QDateTime Start(QDate(2024, 5, 18), QTime(6, 0), QTimeZone::utc());

// Turns an optional date into text in UTC with whole seconds. A missing date becomes "none", which
// equals no ISO date, so a comparison against an expected time fails with a readable message
// instead of reading an empty optional.
QString iso(const std::optional<platform::Date> &date)
{
    return date ? date->toDateTime().toUTC().toString(Qt::ISODate) : QStringLiteral("none");
}

QByteArray tcx(const QString &id)
{
    return QStringLiteral(R"(<?xml version="1.0"?>
<TrainingCenterDatabase xmlns="http://www.garmin.com/xmlschemas/TrainingCenterDatabase/v2"><Activities>
 <Activity Sport="Running"><Id>%1</Id><Lap StartTime="%1"><TotalTimeSeconds>120</TotalTimeSeconds><Track>
  <Trackpoint><Time>2024-05-01T07:00:00Z</Time><Position><LatitudeDegrees>47.37</LatitudeDegrees><LongitudeDegrees>8.54</LongitudeDegrees></Position><DistanceMeters>0</DistanceMeters></Trackpoint>
  <Trackpoint><Time>2024-05-01T07:01:00Z</Time><Position><LatitudeDegrees>47.371</LatitudeDegrees><LongitudeDegrees>8.54</LongitudeDegrees></Position><DistanceMeters>111</DistanceMeters></Trackpoint>
  <Trackpoint><Time>2024-05-01T07:02:00Z</Time><Position><LatitudeDegrees>47.372</LatitudeDegrees><LongitudeDegrees>8.54</LongitudeDegrees></Position><DistanceMeters>222</DistanceMeters></Trackpoint>
 </Track></Lap></Activity></Activities></TrainingCenterDatabase>)")
        .arg(id)
        .toUtf8();
}

// Builds one track segment of three points, one minute and 0.001 degrees of latitude apart. From
// 2024-05-03T07:00:00Z the times run to 07:02:00Z and the latitudes from 47.37 to 47.372. The
// argument has to be an ISO date, since it is parsed to add the minutes; the trailing Z keeps the
// sums and the output in UTC.
QByteArray gpx(const QString &firstTime)
{
    QByteArray text = R"(<?xml version="1.0"?><gpx version="1.1" xmlns="http://www.topografix.com/GPX/1/1"><trk><trkseg>)";
    for (int minute = 0; minute < 3; ++minute)
        text += QStringLiteral(R"(<trkpt lat="%1" lon="8.54"><time>%2</time></trkpt>)")
                    .arg(47.37 + minute * 0.001)
                    .arg(QDateTime::fromString(firstTime, Qt::ISODate).addSecs(60 * minute).toString(Qt::ISODate))
                    .toUtf8();
    return text + "</trkseg></trk></gpx>";
}

// Gives each test an empty temporary folder and puts the list of volumes under its control. A test
// writes its tree, fills the volumes and then lists; with the volumes left empty, a mass-storage
// importer finds no device.
class DeviceFolderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // An assertion that stops the test here, because every path below is built from this
        // folder.
        ASSERT_TRUE(folder.isValid());
        // Mass storage searches only what the test names.
        GarminDeviceHistoryImporter::setRemovableVolumesSource([this] { return volumes; });
    }
    // The installed lambda holds a pointer to this fixture, so it has to go before the fixture is
    // destroyed; otherwise a later search would call into a dead object.
    void TearDown() override { GarminDeviceHistoryImporter::setRemovableVolumesSource(nullptr); }

    // Creates the parent folders as needed and returns the full path. The file is closed when the
    // function returns, so the bytes can be read by the next statement of the test. The check is
    // an EXPECT because a fatal assertion cannot be used in a function that returns a value.
    QString write(const QString &relative, const QByteArray &bytes)
    {
        const QString path = folder.filePath(relative);
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }
    // A device folder with its description.
    QString device(const QString &relative, const QByteArray &description = "<Device><DataType><Name>GPSData</Name></DataType></Device>")
    {
        write(relative + QStringLiteral("/GarminDevice.xml"), description);
        return folder.filePath(relative);
    }

    // Runs the listing pass before returning, so the volumes must be set first. Each call makes a
    // new importer, and nothing carries over from an earlier listing.
    std::shared_ptr<GarminDeviceHistoryImporter> listed(const QString &identifier = WorkoutCourseImportController::GarminMassStorageIdentifier)
    {
        auto importer = std::make_shared<GarminDeviceHistoryImporter>(nullptr, identifier);
        importer->loadList();
        return importer;
    }

    // Joins type and identifier, as in "fit:run.fit", and sorts the result. The comparison
    // therefore covers which items exist and how they are typed, but not the order in which they
    // were listed.
    static QStringList names(const AbstractHistoryImporter &importer)
    {
        QStringList out;
        for (const auto &item : importer.scheduledItems())
            out.append(item->dataType() + QLatin1Char(':') + item->identifier());
        out.sort();
        return out;
    }

    QTemporaryDir folder;
    // Empty at the start of every test, as the framework makes a new fixture object for each one.
    QStringList volumes;
};

TEST_F(DeviceFolderTest, TheFirstActivityFolderWithEntriesIsTheDevicesAndOnlyItsFilesAreListed)
{
    // Real FIT content rather than a placeholder, because the listing pass lists a FIT file's
    // sessions instead of the bare file.
    const QByteArray fit = fitactivityfixture::activity(Start, {{0, 600}}, {}, fitactivityfixture::records(0, 61));
    // FIT files in "ACTIVITY" win over TCX files in "History".
    device(QStringLiteral("a/Garmin"));
    // Both folders hold a file that could be listed. The expected names below lack "tcx:run.tcx",
    // which shows that the search ends at the first folder with entries and does not merge the
    // two.
    write(QStringLiteral("a/Garmin/ACTIVITY/run.fit"), fit);
    write(QStringLiteral("a/Garmin/History/run.tcx"), tcx(QStringLiteral("2024-05-01T07:00:00Z")));
    // An empty "Activities" folder gives way to "History".
    device(QStringLiteral("b/Garmin"));
    // The folder exists but has no entries, so existence alone must not settle the choice;
    // otherwise ride.tcx would be missed.
    QDir(folder.path()).mkpath(QStringLiteral("b/Garmin/Activities"));
    write(QStringLiteral("b/Garmin/History/ride.tcx"), tcx(QStringLiteral("2024-05-02T07:00:00Z")));
    // In "GPX": a capital extension counts; a text file, a hidden file and a folder do not.
    device(QStringLiteral("c/Garmin"), "<Device/>");
    write(QStringLiteral("c/Garmin/GPX/walk.GPX"), gpx(QStringLiteral("2024-05-03T07:00:00Z")));
    write(QStringLiteral("c/Garmin/GPX/notes.txt"), "notes");
    write(QStringLiteral("c/Garmin/GPX/.hidden.gpx"), gpx(QStringLiteral("2024-05-03T08:00:00Z")));
    // A folder whose name ends in a matching extension, so the filter has to look at the kind of
    // entry as well as at its name.
    QDir(folder.path()).mkpath(QStringLiteral("c/Garmin/GPX/folder.gpx"));
    // A device without activity folders gives nothing.
    device(QStringLiteral("d/Garmin"));
    // Names the parents of the device folders, so a device is found one level below its volume.
    // This has to come before the listing, which reads the volumes.
    volumes = {folder.filePath(QStringLiteral("a")), folder.filePath(QStringLiteral("b")),
               folder.filePath(QStringLiteral("c")), folder.filePath(QStringLiteral("d"))};

    const auto importer = listed();
    // The type of walk.GPX is "gpx" in small letters, while its identifier keeps the file name as
    // written. That matters because later steps choose by type.
    EXPECT_EQ(names(*importer), (QStringList{"fit:run.fit", "gpx:walk.GPX", "tcx:ride.tcx"}));
    for (const auto &item : importer->scheduledItems())
        EXPECT_TRUE(QFileInfo(item->decodeData().toString()).isFile()) << item->identifier().toStdString();
    // The devices in the order of the volumes.
    EXPECT_EQ(importer->devices(),
              (QStringList{folder.filePath(QStringLiteral("a/Garmin")), folder.filePath(QStringLiteral("b/Garmin")),
                           folder.filePath(QStringLiteral("c/Garmin")), folder.filePath(QStringLiteral("d/Garmin"))}));
}

TEST_F(DeviceFolderTest, FilesAreDatedByTheirIdThenTheirFirstTimeThenTheFileSystem)
{
    // The blanks around the id are deliberate: they have to be trimmed before the text is parsed
    // as a date.
    const QString byId = write(QStringLiteral("History/id.tcx"), tcx(QStringLiteral(" 2024-05-01T07:00:00Z ")));
    // Tag names are compared without regard to case.
    const QString byTime = write(QStringLiteral("GPX/time.gpx"),
                                 "<gpx><trk><trkseg><trkpt lat=\"47\" lon=\"8\"><TIME> 2024-05-03T07:00:00Z</TIME></trkpt>"
                                 "<trkpt lat=\"47\" lon=\"8\"><time>2024-05-04T07:00:00Z</time></trkpt></trkseg></trk></gpx>");
    const QString neither = write(QStringLiteral("GPX/none.gpx"), "<gpx><trk/></gpx>");
    // Three bytes that are no valid FIT file, so a date can come from the file system but not from
    // the content.
    const QString fit = write(QStringLiteral("Activities/run.fit"), "FIT");
    // A date far from the time of the test run, so it cannot be mistaken for the moment the files
    // were written.
    const QDateTime old(QDate(2020, 1, 2), QTime(3, 4, 5), QTimeZone::utc());
    for (const QString &path : {neither, fit}) {
        QFile file(path);
        // The file must be open for its time to be set. Opening for reading and writing keeps the
        // content, where opening for writing alone would empty it.
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(old, QFileDevice::FileModificationTime));
    }
    EXPECT_EQ(iso(GarminDeviceHistoryImporter::dateFromFile(byId, QStringLiteral("tcx"))), QStringLiteral("2024-05-01T07:00:00Z"));
    EXPECT_EQ(iso(GarminDeviceHistoryImporter::dateFromFile(byTime, QStringLiteral("gpx"))), QStringLiteral("2024-05-03T07:00:00Z"));
    // Without a date in the text, and for every FIT file, the file's creation date; where the
    // file system keeps none, its modification date.
    for (const QString &path : {neither, fit}) {
        // The test can set a modification time but not a creation time, so the expected value is
        // read from the file system. With a creation time that moment is expected; without one it
        // is 2020-01-02T03:04:05Z.
        const QDateTime birth = QFileInfo(path).birthTime();
        const QString expected = birth.isValid() ? iso(platform::Date::fromDateTime(birth)) : old.toString(Qt::ISODate);
        EXPECT_EQ(iso(GarminDeviceHistoryImporter::dateFromFile(path, QFileInfo(path).suffix())), expected);
    }
    // The XML step alone gives no date for this file, which proves that the date above came from
    // the fallback.
    EXPECT_FALSE(GarminDeviceHistoryImporter::dateWithXMLContentFromFile(neither));
    // For a file that does not exist there is neither a date nor a silent failure: the result is
    // empty and the error is filled.
    platform::Error error;
    EXPECT_FALSE(GarminDeviceHistoryImporter::dateWithFileSystemFromFile(folder.filePath(QStringLiteral("gone.fit")), &error));
    EXPECT_FALSE(error.isNull());
}

TEST_F(DeviceFolderTest, TheSourceDecidesWhereDevicesAreSearched)
{
    // The device agent: a "Devices" folder on the desktop, else the vendor's folder beside the
    // support folder.
    const QString support = MRKitAdditions::standardApplicationSupportFolder(platform::Bundle::main());
    const QString desktop = QDir::homePath() + QStringLiteral("/Desktop/Devices");
    // The fallback checked next applies while this folder is missing, so the test cannot start
    // with it in place.
    ASSERT_FALSE(QFileInfo::exists(desktop));
    // The path is compared in its cleaned form, with the ".." step resolved: a support folder
    // /x/Support would give /x/Garmin/Devices.
    EXPECT_EQ(GarminDeviceHistoryImporter::antAgentDevicesPath(), QDir::cleanPath(support + QStringLiteral("/../Garmin/Devices")));
    ASSERT_TRUE(QDir().mkpath(desktop + QStringLiteral("/Forerunner")));
    {
        // Written in other letter case than the name used by the helper above; the device must be
        // found all the same.
        QFile file(desktop + QStringLiteral("/Forerunner/garmindevice.XML"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("<Device><DataType><Name>GPSData</Name></DataType></Device>");
    }
    const auto agent = std::make_shared<GarminDeviceHistoryImporter>(nullptr, WorkoutCourseImportController::GarminANTAgentIdentifier);
    EXPECT_EQ(agent->devices(), QStringList{desktop + QStringLiteral("/Forerunner")});
    // A user's folder is searched first.
    const QString own = device(QStringLiteral("own/Edge"));
    // Names the parent of the device, as a volume does. The same importer has already answered
    // once, so an answer given earlier must not hide the new path.
    agent->setUserDevicePath(folder.filePath(QStringLiteral("own")));
    EXPECT_EQ(agent->devices(), (QStringList{own, desktop + QStringLiteral("/Forerunner")}));
    QDir(QDir::homePath() + QStringLiteral("/Desktop")).removeRecursively();

    // The online service: its download folder, searched or not.
    const auto connect = std::make_shared<GarminDeviceHistoryImporter>(nullptr, WorkoutCourseImportController::GarminConnectIdentifier);
    // The download folder itself is the one device, with no description file written for it here.
    EXPECT_EQ(connect->devices(), QStringList{GarminDeviceHistoryImporter::downloadImportPath()});
    EXPECT_TRUE(GarminDeviceHistoryImporter::downloadImportPath().endsWith(QStringLiteral("/GarminConnectImporter")));
    // Mass storage: the volumes; none gives no device.
    EXPECT_TRUE(listed()->devices().isEmpty());
    // The volumes stay empty in this test, so a mass-storage importer has nowhere to look and its
    // listing ends with no items.
    EXPECT_TRUE(listed()->scheduledItems().isEmpty());
}

TEST_F(DeviceFolderTest, GPSDataAndFolderNames)
{
    EXPECT_TRUE(GarminDeviceHistoryImporter::hasGPSDataForDevice(device(QStringLiteral("gps"))));
    // A valid description that names something other than GPSData gives false, and so does the
    // folder without any description below.
    EXPECT_FALSE(GarminDeviceHistoryImporter::hasGPSDataForDevice(device(QStringLiteral("hr"), "<Device><Name>FitnessHistory</Name></Device>")));
    EXPECT_FALSE(GarminDeviceHistoryImporter::hasGPSDataForDevice(folder.filePath(QStringLiteral("missing"))));
    // A null folder stands for an extension without a folder and is compared as an empty string.
    // "FIT" in capitals gives no folder although "fit" does, so the lookup is sensitive to case
    // and a caller has to pass small letters.
    const struct
    {
        const char *extension;
        const char *folder;
    } cases[] = {{"fit", "Activities"}, {"tcx", "History"}, {"gpx", "GPX"}, {"pwx", nullptr}, {"FIT", nullptr}};
    for (const auto &c : cases)
        EXPECT_EQ(GarminDeviceHistoryImporter::directoryNameForPathExtension(QString::fromLatin1(c.extension)),
                  c.folder ? QString::fromLatin1(c.folder) : QString())
            << c.extension;
}

TEST_F(DeviceFolderTest, TCXAndGPXItemsDecodeThroughTheConverterAndUnreadableFilesToNothing)
{
    device(QStringLiteral("v/Garmin"));
    write(QStringLiteral("v/Garmin/History/run.tcx"), tcx(QStringLiteral("2024-05-01T07:00:00Z")));
    volumes = {folder.filePath(QStringLiteral("v"))};
    const auto importer = listed();
    // Stops the test before the first item is taken, since taking it from an empty list is not
    // allowed.
    ASSERT_EQ(importer->scheduledItems().size(), 1);
    const auto item = importer->scheduledItems().first();
    const auto result = importer->loadContentItem(item);
    ASSERT_TRUE(result);
    ASSERT_EQ(result->workouts.size(), 1);
    // One workout point for each of the three trackpoints in the file.
    EXPECT_EQ(result->workouts.first()->workoutPoints().size(), 3);

    // An item made by hand, with no more than a type and a path, is enough for the content pass.
    // Its file lies outside any device folder and was never listed.
    auto gpxItem = MRImportItem::importItem();
    gpxItem->setDataType(QStringLiteral("gpx"));
    gpxItem->setDecodeData(write(QStringLiteral("w.gpx"), gpx(QStringLiteral("2024-05-03T07:00:00Z"))));
    const auto gpxResult = importer->loadContentItem(gpxItem);
    ASSERT_TRUE(gpxResult);
    EXPECT_EQ(gpxResult->workouts.size(), 1);

    // The item was decoded a moment ago, so the empty result shows that the content is read from
    // disk at each call and not kept from the first one.
    QFile::remove(item->decodeData().toString());
    EXPECT_FALSE(importer->loadContentItem(item));
    // A FIT file's item decodes to nothing itself: its sessions are listed in its place.
    auto fitItem = MRImportItem::importItem();
    // The file has the same valid content as the FIT file in the listing test, so the empty result
    // comes from the type and not from damaged data.
    fitItem->setDataType(QStringLiteral("fit"));
    fitItem->setDecodeData(write(QStringLiteral("x/run.fit"),
                                 fitactivityfixture::activity(Start, {{0, 600}}, {}, fitactivityfixture::records(0, 61))));
    EXPECT_FALSE(importer->loadContentItem(fitItem));
}

// ---- The training-center database ----

platform::ManagedObjectModelPtr trainingCenterModel()
{
    using platform::AttributeType;
    auto model = std::make_shared<platform::ManagedObjectModel>();
    auto &run = model->addEntity(QStringLiteral("CDRun"));
    run.addAttribute(QStringLiteral("startTime"), AttributeType::Date);
    run.addToOne(QStringLiteral("track"), QStringLiteral("CDTrack"), QStringLiteral("belongsToItem"));
    run.addToMany(QStringLiteral("laps"), QStringLiteral("CDLap"), QStringLiteral("run"));
    auto &lap = model->addEntity(QStringLiteral("CDLap"));
    lap.addAttribute(QStringLiteral("startTime"), AttributeType::Date);
    for (const char *key : {"duration", "distance"})
        lap.addAttribute(QString::fromLatin1(key), AttributeType::Double);
    lap.addToOne(QStringLiteral("run"), QStringLiteral("CDRun"), QStringLiteral("laps"));
    auto &track = model->addEntity(QStringLiteral("CDTrack"));
    track.addToOne(QStringLiteral("belongsToItem"), QStringLiteral("CDRun"), QStringLiteral("track"));
    track.addToMany(QStringLiteral("trackSegment"), QStringLiteral("CDTrackSegment"), QStringLiteral("track"), true);
    auto &segment = model->addEntity(QStringLiteral("CDTrackSegment"));
    segment.addToOne(QStringLiteral("track"), QStringLiteral("CDTrack"), QStringLiteral("trackSegment"));
    segment.addToMany(QStringLiteral("trackPoint"), QStringLiteral("CDTrackPoint"), QStringLiteral("segment"), true);
    auto &point = model->addEntity(QStringLiteral("CDTrackPoint"));
    point.addAttribute(QStringLiteral("time"), AttributeType::Date);
    point.addAttribute(QStringLiteral("cumulativeDistance"), AttributeType::Double);
    // Coordinates are whole numbers here, not degrees, so whoever writes a point has to scale it
    // first, as insertRun does.
    point.addAttribute(QStringLiteral("latitude"), AttributeType::Integer32);
    point.addAttribute(QStringLiteral("longitude"), AttributeType::Integer32);
    point.addToOne(QStringLiteral("segment"), QStringLiteral("CDTrackSegment"), QStringLiteral("trackPoint"));
    return model;
}

// Writes a store with three runs to a temporary file and makes the importer open that file instead
// of the vendor's database. The runs reach the importer through the file alone, as writer and
// reader have separate coordinators and contexts.
class TrainingCenterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        url = QUrl::fromLocalFile(folder.filePath(QStringLiteral("Training Center.gtc")));
        auto coordinator = platform::PersistentStoreCoordinator::create(trainingCenterModel());
        platform::Error error;
        ASSERT_TRUE(coordinator->addPersistentStoreWithType(platform::PersistentStore::SQLiteStoreType, QString(), url, {}, &error));
        auto context = platform::ManagedObjectContext::create(platform::ManagedObjectContext::ConcurrencyType::Confinement);
        context->setPersistentStoreCoordinator(coordinator);
        // Runs of 10 minutes on three days, stored out of order.
        for (const double day : {2.0, 1.0, 3.0})
            insertRun(*context, 737712000 + day * 86400);
        // The opener below builds a new context, which sees what is in the file but not what is
        // pending in this one. Without the save it would find no runs.
        ASSERT_TRUE(context->save(&error)) << error.description().toStdString();
        // Both arguments are ignored: whatever path is asked for, the test's store is opened. The
        // check inside is an EXPECT because the lambda returns a value. The lambda reads the url
        // through the fixture, so it must not outlive it.
        GarminGTCHistoryImporter::setContextOpener([this](const QString &, platform::Error *) {
            auto coordinator = platform::PersistentStoreCoordinator::create(trainingCenterModel());
            platform::Error error;
            EXPECT_TRUE(coordinator->addPersistentStoreWithType(platform::PersistentStore::SQLiteStoreType, QString(), url, {}, &error));
            auto context = platform::ManagedObjectContext::create(platform::ManagedObjectContext::ConcurrencyType::Confinement);
            context->setPersistentStoreCoordinator(coordinator);
            return context;
        });
    }
    // Removes the lambda that points to this fixture and gives the importer its own way of opening
    // back.
    void TearDown() override { GarminGTCHistoryImporter::setContextOpener(nullptr); }

    // Inserts a complete run without saving; the caller saves once for all runs. The start is in
    // seconds since the start of 2001.
    static void insertRun(platform::ManagedObjectContext &context, double start)
    {
        const auto date = [](double seconds) { return QVariant::fromValue(platform::Date(seconds)); };
        auto run = context.insertNewObjectForEntityForName(QStringLiteral("CDRun"));
        run->setValueForKey(date(start), QStringLiteral("startTime"));
        auto track = context.insertNewObjectForEntityForName(QStringLiteral("CDTrack"));
        auto segment = context.insertNewObjectForEntityForName(QStringLiteral("CDTrackSegment"));
        // To-many relationships are filled with addObject, while the to-one relationship on the
        // next line takes the object wrapped as a value.
        track->addObject(segment, QStringLiteral("trackSegment"));
        run->setValueForKey(platform::toVariant(track), QStringLiteral("track"));
        // The upper bound is included, which gives 61 points from 0 to 600 seconds and from 0 to
        // 1800 metres. These ends match the lap's duration and distance below, so a change to the
        // loop has to be made there as well.
        for (int i = 0; i <= 60; ++i) {
            auto point = context.insertNewObjectForEntityForName(QStringLiteral("CDTrackPoint"));
            point->setValueForKey(date(start + i * 10), QStringLiteral("time"));
            point->setValueForKey(i * 30.0, QStringLiteral("cumulativeDistance"));
            // Moves north by 30 metres per point, taking 111000 metres to a degree, and scales
            // degrees to a whole number. The first point is 47.0 * 11930464.7, cut to 560731840.
            // Even 180 degrees would give 2147483646, which still fits the signed 32-bit
            // attribute.
            point->setValueForKey(qint32((47.0 + i * 30 / 111000.0) * 11930464.7), QStringLiteral("latitude"));
            point->setValueForKey(qint32(8.5 * 11930464.7), QStringLiteral("longitude"));
            segment->addObject(point, QStringLiteral("trackPoint"));
        }
        auto lap = context.insertNewObjectForEntityForName(QStringLiteral("CDLap"));
        lap->setValueForKey(date(start), QStringLiteral("startTime"));
        lap->setValueForKey(600.0, QStringLiteral("duration"));
        lap->setValueForKey(1800.0, QStringLiteral("distance"));
        run->addObject(lap, QStringLiteral("laps"));
    }

    QTemporaryDir folder;
    QUrl url;
};

TEST_F(TrainingCenterTest, RunsAreListedNewestFirstAndDecodedByTheConverter)
{
    auto importer = std::make_shared<GarminGTCHistoryImporter>(nullptr, WorkoutCourseImportController::GarminTrainingCenterIdentifier);
    importer->loadList();
    const auto items = importer->scheduledItems();
    // Stops here on a wrong count, because the items are later taken by position.
    ASSERT_EQ(items.size(), 3);
    QStringList dates;
    for (const auto &item : items) {
        // The item's debug text holds the start of the run as an ISO date, so a list of these
        // texts shows the order as well as the dates.
        dates.append(item->dbg_description());
        EXPECT_EQ(item->dataType(), QStringLiteral("CDRun"));
        EXPECT_FALSE(item->identifier().isEmpty());
    }
    // Stored as 20, 19, 21 May and expected as 21, 20, 19: the importer has to sort, since neither
    // the stored order nor its reverse would pass.
    EXPECT_EQ(dates, (QStringList{"2024-05-21T08:00:00Z", "2024-05-20T08:00:00Z", "2024-05-19T08:00:00Z"}));
    EXPECT_EQ(iso(items.first()->date()), QStringLiteral("2024-05-21T08:00:00Z"));
    // Takes the item in the middle. Its workout must carry 20 May, the date listed in that row,
    // which shows that an item leads back to its own run.
    const auto result = importer->loadContentItem(items.at(1));
    ASSERT_TRUE(result);
    ASSERT_EQ(result->workouts.size(), 1);
    EXPECT_EQ(iso(result->workouts.first()->date()), QStringLiteral("2024-05-20T08:00:00Z"));
    EXPECT_EQ(result->routes.size(), 1);
    importer->dispose();
}

TEST_F(TrainingCenterTest, ACancelledListingStopsAndAMissingProgramListsNothing)
{
    auto cancelled = std::make_shared<GarminGTCHistoryImporter>(nullptr, WorkoutCourseImportController::GarminTrainingCenterIdentifier);
    // Cancelled before the listing starts. The store still holds three runs and the opener is in
    // place, so the empty list is due to the cancelling alone.
    cancelled->cancel();
    cancelled->loadList();
    EXPECT_TRUE(cancelled->scheduledItems().isEmpty());

    // Without the vendor's program the converter cannot open the database: nothing is listed.
    GarminGTCHistoryImporter::setContextOpener(nullptr);
    // Puts an empty file where the database is expected. The failure below is then about the
    // program and not about a missing file.
    QDir().mkpath(QFileInfo(GarminGTCHistoryImporter::databasePath()).path());
    QFile store(GarminGTCHistoryImporter::databasePath());
    ASSERT_TRUE(store.open(QIODevice::WriteOnly));
    store.close();
    platform::Error error;
    OutputCapture quiet;
    EXPECT_FALSE(GarminGTCHistoryImporter::managedObjectContextWithError(&error));
    // The text names the cause, so a failure for another reason, such as an unreadable store,
    // would not pass.
    EXPECT_EQ(error.localizedDescription(), QStringLiteral("appNotFound"));
    auto missing = std::make_shared<GarminGTCHistoryImporter>(nullptr, WorkoutCourseImportController::GarminTrainingCenterIdentifier);
    // The same failure reached through the listing pass: it ends normally, with no items.
    missing->loadList();
    EXPECT_TRUE(missing->scheduledItems().isEmpty());
    // This file lies outside the temporary folder, so the fixture's cleanup would not remove it.
    QFile::remove(GarminGTCHistoryImporter::databasePath());
    EXPECT_TRUE(GarminGTCHistoryImporter::databasePath().endsWith(QStringLiteral("/Garmin/Training Center/Training Center.gtc")));
}

} // namespace GarminDeviceHistoryImporterTests
