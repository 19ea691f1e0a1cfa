/*
 * Exercises the reading, writing, repairing and defaults handling of MyDocument against real files
 * in a temporary folder. RecordingDocument overrides the factory and hook methods, so alerts,
 * commits and zoom commands land in lists that the tests compare. The MyDocumentTest fixture has a
 * Python script write the archives. It opens them in two steps, reading the file and then having
 * the loader apply it, and disposes the documents at the end. MyDocumentMapTest adds a real
 * MapView, which must be attached between those two steps and detached before it is disposed. User
 * defaults, the shared store controller, the application delegate and the altitude filter flag are
 * process-wide, so tests that change them reset them.
 */
#include "Document/MyDocument.h"
#include "Document/MRDocumentMap.h"
#include "DocumentMessagesDouble.h"
#include "ZoomRecordingMap.h"

#include "Platform/Foundation/NotificationCenter.h"

#include "GeoViewPackage/ColourTilesServer.h"
#include "HVExtendedArrayController.h"
#include "SidePanelDoubles.h"
#include "HVTaskQueue.h"
#include "MapView.h"
#include "ModelTestSupport.h"
#include "MRModelController.h"
#include "MRRoute.h"
#include "MRSection.h"
#include "MRTrack.h"
#include "MRWayPoint.h"
#include "TestSupport.h"
#include "UserDefaultScope.h"

#include "Platform/AppKit/Application.h"
#include "Platform/Foundation/UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonArray>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

namespace MyDocumentTestsFile {

// The document with its alerts and commands recorded instead of shown.
class RecordingDocument : public MyDocument
{
public:
    // Builds the object first and calls init() afterwards. A virtual call made while the base
    // constructor runs would not reach the overrides below, so the recording versions can only
    // take effect once construction is complete.
    static std::shared_ptr<RecordingDocument> make()
    {
        auto document = std::make_shared<RecordingDocument>();
        document->init();
        return document;
    }

    // What the user would be told is recorded instead of shown.
    std::unique_ptr<MRDocumentMessages> makeMessages() override
    {
        // The callbacks capture the raw document pointer and append to its lists, so the returned
        // object must not be called after the document is gone.
        auto recording = std::make_unique<DocumentMessagesDouble>(*this);
        recording->onAlertWithErrorMessage = [this](const QString &message) { errorAlerts << message; };
        recording->onModalAlert = [this](const QString &title, const QString &message, const QString &button) {
            // Title, message and button are joined into one string, so a single comparison checks
            // all three, in the form "title | message | button".
            modalAlerts << title + QStringLiteral(" | ") + message + QStringLiteral(" | ") + button;
        };
        recording->onAlertWithException = [this](std::exception_ptr exception) {
            try {
                // An exception_ptr gives no access to its content. Rethrowing it here is what
                // makes the text of what() available for the list.
                std::rethrow_exception(exception);
            } catch (const std::exception &caught) {
                exceptions << QString::fromUtf8(caught.what());
            } catch (...) {
                // Reached for thrown values not derived from std::exception, which have no text to
                // record.
                exceptions << QStringLiteral("unknown");
            }
        };
        recording->onAssistanceMessage = [this](const QString &key) { assistance << key; };
        return recording;
    }
    bool commitEditingOfController(const std::shared_ptr<HVExtendedArrayController> &controller) override
    {
        // Recorded before the answer is given, so a controller that refuses is listed too. While
        // refusingController is nullptr, every non-null controller agrees.
        committed << controller.get();
        return controller.get() != refusingController;
    }
    // The map display records the zoom commands it is given.
    std::unique_ptr<MRDocumentMap> makeMap() override { return std::make_unique<ZoomRecordingMap>(*this, zooms); }
    void updateCheckedMapSource() override { ++checkedMapSourceUpdates; }

    QStringList errorAlerts;
    QStringList modalAlerts;
    QStringList exceptions;
    QStringList assistance;
    // Filled by the map that makeMap() creates, not by the document itself.
    QStringList zooms;
    // Addresses kept for comparison only. They own nothing and are never dereferenced.
    QList<const void *> committed;
    const void *refusingController = nullptr;
    int checkedMapSourceUpdates = 0;
};

// Installed as the shared store controller, it counts how often a document write asks the activity
// store to save.
class RecordingStore : public MRActivityStoreControlling
{
public:
    void save() override { ++saves; }
    int saves = 0;
};

// Stands in as the application delegate. Each call adds one entry, so the size of the list is the
// number of location updates.
class RecordingAppController : public platform::Object, public MRLastLocationUpdating
{
public:
    void updateLastLocation(const GeoPoint &geoPoint) override { locations.append(geoPoint); }
    QList<GeoPoint> locations;
};

// Counts reloads of the workout graph. Some of them arrive through the main loop, so tests wait
// for the count to reach a value instead of reading it straight away.
class RecordingGraph : public MRWorkoutGraphViewControlling
{
public:
    void reloadData() override { ++reloads; }
    int reloads = 0;
};

// The script has two uses: given a path and a JSON description it writes an archive, and given
// --describe and a path it prints the structure of an existing one as JSON.
const QString FixtureScript = QStringLiteral("Document/RouteDocumentFixture.py");

// A small network: A-B-C in a row, two sections and a route over both.
QJsonObject network()
{
    // Way points are longitude, latitude, altitude. Sections and routes refer to others by index:
    // the section [0, 1] runs from the first way point to the second, and the route path [0, 1]
    // covers both sections. The second section has two points of its own between its ends. Tests
    // replace single top-level keys of this object to build their variants.
    return QJsonDocument::fromJson(R"({
        "wayPoints": [[8.50, 47.30, 410.0], [8.51, 47.31, 420.0], [8.52, 47.30, 430.0]],
        "sections": [[0, 1], {"ends": [1, 2], "points": [[8.515, 47.305, 425.0], [8.517, 47.303, 426.0]]}],
        "routes": [{"path": [0, 1], "start": 0, "end": 2, "name": "Loop One", "identifier": "route-one"}]
    })").object();
}

// Gives each test its own temporary folder and keeps a reference to every document it makes, so
// that TearDown can dispose them even when an assertion ended the test early.
class MyDocumentTest : public ::testing::Test
{
public:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // The default outlives a single test. Removing it first lets a test tell "recorded by this
        // document" from "left over from an earlier one".
        platform::UserDefaults::standard().removeObjectForKey(MyDocument::PathToLastOpenedDocumentDefault);
    }

    void TearDown() override
    {
        // The shared controller and the delegate are global, so they are cleared here for the sake
        // of the tests that follow.
        MRActivityStoreControlling::setSharedStoreController(nullptr);
        platform::Application::setDelegate(nullptr);
        for (const auto &document : documents)
            document->dispose();
    }

    // Writes the fixture under the name (in the sub folder) and answers its path.
    QString fixture(const QJsonObject &description, const QString &name = QStringLiteral("Route.trail"))
    {
        // The name may contain a sub folder, which is created first. Calling this again with the
        // same name writes to the same path, which the revert test uses to change a file under an
        // open document.
        const QString path = dir.filePath(name);
        QDir().mkpath(QFileInfo(path).absolutePath());
        modeltest::runFixtureScript(FixtureScript,
                                    {path, QString::fromUtf8(QJsonDocument(description).toJson(QJsonDocument::Compact))});
        return path;
    }

    std::shared_ptr<RecordingDocument> document()
    {
        // Use this instead of RecordingDocument::make() in tests, as only documents in the list
        // are disposed by TearDown.
        auto made = RecordingDocument::make();
        documents.append(made);
        return made;
    }

    // Reads the file as the document controller does and applies it as the window set-up does.
    std::shared_ptr<RecordingDocument> open(const QString &path, platform::Error *error = nullptr,
                                            MapView *mapView = nullptr)
    {
        // With a map view, the view is attached before the read, so the read itself applies the
        // data. Without one, the loader has to be told to apply it.
        auto made = document();
        if (mapView)
            made->setMapView(mapView);
        // A local error is used so that the caller's error is overwritten in every case and comes
        // back null after a successful read.
        platform::Error readError;
        const bool read = made->initWithContentsOfURL(QUrl::fromLocalFile(path), MRDefaultDocumentType, &readError);
        if (error)
            *error = readError;
        // A document whose read failed is still returned, so tests can check that it stayed empty.
        // The return value alone does not tell success; look at the error.
        if (!read)
            return made;
        // A revert applies at once; a first read waits for the window.
        if (!mapView)
            made->loader().updateDataRepresentation();
        return made;
    }

    QJsonObject describe(const QString &path)
    {
        // Output that is not valid JSON gives an empty object, so the checks on its keys fail
        // rather than crash.
        const QByteArray out = modeltest::runFixtureScript(FixtureScript, {QStringLiteral("--describe"), path});
        return QJsonDocument::fromJson(out).object();
    }

    static QByteArray contents(const QString &path)
    {
        // A missing or unreadable file gives an empty array. Comparing the result with non-empty
        // bytes therefore also proves that the file exists.
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QTemporaryDir dir;
    QList<std::shared_ptr<RecordingDocument>> documents;
};

} // namespace MyDocumentTestsFile

using namespace MyDocumentTestsFile;

// ---- File format: reading ----

TEST_F(MyDocumentTest, ReadsTheCurrentVersionIntoOneSharedNetwork)
{
    const QString path = fixture(network());
    platform::Error error;
    const auto doc = open(path, &error);
    ASSERT_TRUE(error.isNull()) << error.localizedDescription().toStdString();

    const auto model = doc->modelController();
    ASSERT_EQ(model->wayPoints().size(), 3);
    ASSERT_EQ(model->sections().size(), 2);
    ASSERT_EQ(model->routes().size(), 1);
    // One object per way point, whatever refers to it.
    EXPECT_EQ(model->sections().at(0)->endWayPoint(), model->sections().at(1)->startWayPoint());
    // These comparisons are between pointers: the route must start at the very object in the way
    // point list, not at an equal copy.
    EXPECT_EQ(model->routes().at(0)->startWayPoint(), model->wayPoints().at(0));
    // Two points of its own plus the two end way points make 4.
    EXPECT_EQ(model->sections().at(1)->trackPointCount(), 4u);
    EXPECT_EQ(model->routes().at(0)->name(), QStringLiteral("Loop One"));
    EXPECT_EQ(doc->archiveVersion(), 14);
    // The decoded dictionary is dropped once its content has been applied to the model.
    EXPECT_FALSE(doc->archiveDict().has_value());
    EXPECT_TRUE(doc->errorAlerts.isEmpty());
    EXPECT_TRUE(doc->modalAlerts.isEmpty());
    // Loading a sound file is not an edit, so the document must not appear changed.
    EXPECT_EQ(doc->changeCount(), 0);
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("Archive"))));
    EXPECT_EQ(platform::UserDefaults::standard().stringForKey(MyDocument::PathToLastOpenedDocumentDefault), path);
}

// A file below version 14 is copied to Archive/<name>;<version>.trail next to it before it is
// read. Route.trail of version 13 becomes Archive/Route;13.trail, and a file without a version
// counts as 0. A file that already lies in an Archive folder is not copied again.
TEST_F(MyDocumentTest, OlderVersionsAreCopiedToTheArchiveFolderBeforeReading)
{
    struct Case
    {
        const char *name;
        QJsonValue version;
        const char *folder;
        const char *copy; // nullptr: no copy is made
    } cases[] = {
        {"version 13", 13, "", "Archive/Route;13.trail"},
        {"no version", QJsonValue::Null, "", "Archive/Route;0.trail"},
        {"version 14", 14, "", nullptr},
        {"inside an Archive folder", 13, "Archive/", nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder for each case, as a copy left by an earlier case would otherwise be taken
        // for one made by this case.
        QTemporaryDir place;
        QJsonObject description = network();
        description.insert(QStringLiteral("version"), c.version);
        const QString relative = QString::fromLatin1(c.folder) + QStringLiteral("Route.trail");
        const QString path = place.filePath(relative);
        QDir().mkpath(QFileInfo(path).absolutePath());
        modeltest::runFixtureScript(FixtureScript,
                                    {path, QString::fromUtf8(QJsonDocument(description).toJson(QJsonDocument::Compact))});
        // Taken before the document opens the file, so the comparison below is with the bytes as
        // the script wrote them.
        const QByteArray original = contents(path);
        platform::Error error;
        const auto doc = open(path, &error);
        EXPECT_TRUE(error.isNull());
        EXPECT_EQ(doc->modelController()->wayPoints().size(), 3);
        if (c.copy) {
            EXPECT_EQ(contents(place.filePath(QString::fromLatin1(c.copy))), original);
        } else {
            // Listing a folder that does not exist gives an empty list, so this holds whether no
            // Archive folder was made or an empty one. For the last case it looks at
            // Archive/Archive.
            EXPECT_EQ(QDir(place.filePath(QString::fromLatin1(c.folder) + QStringLiteral("Archive")))
                          .entryList(QDir::Files | QDir::Hidden)
                          .size(),
                      0);
        }
    }
}

TEST_F(MyDocumentTest, ANewerVersionIsRefusedWithTheAlertAndTheFileStays)
{
    QJsonObject description = network();
    // 15 is one above the current version 14, the smallest value that must be refused.
    description.insert(QStringLiteral("version"), 15);
    const QString path = fixture(description);
    const QByteArray original = contents(path);
    platform::Error error;
    const auto doc = open(path, &error);
    EXPECT_EQ(doc->modalAlerts, QStringList{QStringLiteral(
                                    "Invalid document version | The document version is noo new for this version of "
                                    "Moravel. | OK")});
    // The user has already been told by the modal alert, and the read reports the refusal as a
    // cancellation rather than as a corrupt file.
    EXPECT_EQ(error.code(), MyDocument::UserCancelledError);
    EXPECT_FALSE(doc->archiveDict().has_value());
    EXPECT_TRUE(doc->modelController()->wayPoints().isEmpty());
    EXPECT_EQ(contents(path), original);
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("Archive"))));
}

TEST_F(MyDocumentTest, BadFilesAreRefusedWithAnErrorNamingTheFileAndNothingWritten)
{
    const QByteArray good = contents(fixture(network(), QStringLiteral("Good.trail")));
    QJsonObject stringList = network();
    // Gives wayPoints a text where a list is expected: the archive itself decodes, but its content
    // has the wrong type.
    stringList.insert(QStringLiteral("extra"), QJsonObject{{QStringLiteral("wayPoints"), QStringLiteral("text")}});
    const QByteArray listOfText = contents(fixture(stringList, QStringLiteral("Text.trail")));
    // A binary property list ends in a 32-byte trailer with the object count, the root index and
    // the position of the offset table. Filling it with 0xff puts all of them far out of range
    // while the rest of the file stays intact.
    QByteArray hostile = good;
    // A reference far past the object table.
    hostile.replace(hostile.size() - 32, 32, QByteArray(32, '\xff'));

    // The cases fail at different depths: no data, half an archive, another format, a property
    // list that is no keyed archive, bad offsets, a wrong value type, and a valid archive whose
    // root is an array instead of a dictionary.
    struct Case
    {
        const char *name;
        QByteArray data;
    } cases[] = {
        {"empty", QByteArray()},
        {"truncated", good.left(good.size() / 2)},
        {"text", QByteArrayLiteral("<?xml version=\"1.0\"?><gpx></gpx>")},
        {"plain property list", QByteArrayLiteral("<?xml version=\"1.0\"?><plist version=\"1.0\"><dict/></plist>")},
        {"hostile trailer", hostile},
        {"list of the wrong kind", listOfText},
        {"archive of an array", platform::KeyedArchiver::archivedData(QVariantList{1, 2})},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The case name becomes part of the file name, so the check on the error text shows that
        // the message names this very file.
        const QString path = dir.filePath(QStringLiteral("Broken %1.trail").arg(QString::fromLatin1(c.name)));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.data);
        file.close();
        platform::Error error;
        const auto doc = open(path, &error);
        EXPECT_EQ(error.code(), MyDocument::FileReadCorruptFileError);
        EXPECT_TRUE(error.localizedDescription().contains(QFileInfo(path).fileName()))
            << error.localizedDescription().toStdString();
        EXPECT_FALSE(doc->archiveDict().has_value());
        EXPECT_TRUE(doc->modelController()->wayPoints().isEmpty());
        // A refused file must keep its bytes, so that the user can still recover it by other
        // means.
        EXPECT_EQ(contents(path), c.data);
        EXPECT_TRUE(doc->modalAlerts.isEmpty());
    }
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("Archive"))));
    // SetUp removed this default and no read succeeded since, so any value here would come from a
    // failed read.
    EXPECT_FALSE(platform::UserDefaults::standard().objectForKey(MyDocument::PathToLastOpenedDocumentDefault).isValid());
}

TEST_F(MyDocumentTest, ImportTypesKeepTheirDataAndOtherTypesAreRefused)
{
    const auto doc = document();
    const QByteArray gpx = QByteArrayLiteral("<gpx/>");
    // Reading GPX does not parse anything yet: the bytes and their type are kept for an import
    // that runs later.
    EXPECT_TRUE(doc->readFromData(gpx, MRGPXDocumentType, nullptr));
    EXPECT_EQ(doc->importDocumentData(), gpx);
    EXPECT_EQ(doc->importDocumentType(), MRGPXDocumentType);
    platform::Error error;
    EXPECT_FALSE(doc->readFromData(gpx, MRGarminFITDocumentType, &error));
    // An unsupported type has its own error code, distinct from the one for damaged content.
    EXPECT_EQ(error.code(), MyDocument::FileReadUnknownError);
    // GPX can be read but not written. Both ways of writing refuse it, and the refusal must not
    // leave an empty file behind.
    EXPECT_FALSE(doc->dataOfType(MRGPXDocumentType, nullptr).has_value());
    EXPECT_FALSE(doc->writeToURL(QUrl::fromLocalFile(dir.filePath(QStringLiteral("x.gpx"))), MRGPXDocumentType, nullptr));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("x.gpx"))));
}

// ---- File format: writing ----

TEST_F(MyDocumentTest, AWrittenFileHasTheRootKeysAndOneObjectPerWayPoint)
{
    const auto doc = open(fixture(network()));
    doc->model().setLastSelectedRouteIdentifier(QStringLiteral("route-one"));
    // The routes browser shows the first route as selected.
    const auto sources = std::make_shared<sidepaneldoubles::SourceControllerDouble>();
    // value(0) gives a null object when the list is empty, where at(0) would stop the program.
    sources->showRoute(std::dynamic_pointer_cast<MRRoute>(doc->routesController()->arrangedObjects().value(0)));
    doc->panelHost().setSourceController(sources);
    const QString out = dir.filePath(QStringLiteral("Written.trail"));
    platform::Error error;
    ASSERT_TRUE(doc->writeToURL(QUrl::fromLocalFile(out), MRDefaultDocumentType, &error))
        << error.localizedDescription().toStdString();

    const QJsonObject shape = describe(out);
    EXPECT_EQ(shape.value(QStringLiteral("archiver")).toString(), QStringLiteral("NSKeyedArchiver"));
    EXPECT_EQ(shape.value(QStringLiteral("classname")).toString(), QStringLiteral("NSDictionary"));
    // The comparison is exact and depends on order, so an additional key fails it too. No map view
    // is attached here, and accordingly no map key is expected.
    EXPECT_EQ(shape.value(QStringLiteral("keys")).toArray(),
              QJsonArray({QStringLiteral("lastSelectedRouteIdentifier"), QStringLiteral("lastSelectedRouteName"),
                          QStringLiteral("routes"), QStringLiteral("sections"), QStringLiteral("version"),
                          QStringLiteral("wayPoints")}));
    EXPECT_EQ(shape.value(QStringLiteral("rootVersion")).toInt(), 14);
    EXPECT_EQ(shape.value(QStringLiteral("lastSelectedRouteName")).toString(), QStringLiteral("Loop One"));
    const QJsonArray wayPoints = shape.value(QStringLiteral("lists")).toObject().value(QStringLiteral("wayPoints")).toArray();
    ASSERT_EQ(wayPoints.size(), 3);
    const QJsonArray ends = shape.value(QStringLiteral("sectionEnds")).toArray();
    ASSERT_EQ(ends.size(), 2);
    // The script reports way points and section ends in comparable form. Equal entries mean that
    // both refer to the same archived object; the middle way point must serve as the end of the
    // first section and the start of the second.
    EXPECT_EQ(ends.at(0).toArray().at(0), wayPoints.at(0));
    EXPECT_EQ(ends.at(0).toArray().at(1), wayPoints.at(1));
    EXPECT_EQ(ends.at(1).toArray().at(0), wayPoints.at(1));
    EXPECT_EQ(ends.at(1).toArray().at(1), wayPoints.at(2));
    EXPECT_EQ(shape.value(QStringLiteral("routeStarts")).toArray().at(0), wayPoints.at(0));
}

TEST_F(MyDocumentTest, NilListsWriteNoKeyAndEmptyListsAnEmptyArray)
{
    const auto doc = document();
    // No content at all is different from an empty list: wayPoints gets no key, while the
    // untouched routes and sections are written as empty arrays.
    doc->wayPointsController()->setContent(std::nullopt);
    const QString out = dir.filePath(QStringLiteral("Empty.trail"));
    ASSERT_TRUE(doc->writeToURL(QUrl::fromLocalFile(out), MRDefaultDocumentType, nullptr));
    const QJsonObject shape = describe(out);
    // No selected route and no identifier: neither key.
    EXPECT_EQ(shape.value(QStringLiteral("keys")).toArray(),
              QJsonArray({QStringLiteral("routes"), QStringLiteral("sections"), QStringLiteral("version")}));
    // A missing key would give an empty array here as well. It is the key list above that proves
    // sections was written.
    EXPECT_EQ(shape.value(QStringLiteral("lists")).toObject().value(QStringLiteral("sections")).toArray(), QJsonArray());
}

TEST_F(MyDocumentTest, ReadWriteReadKeepsTheModel)
{
    QJsonObject description = network();
    // An older object layout among the current one: a section that keeps its points inline.
    QJsonArray sections = description.value(QStringLiteral("sections")).toArray();
    // The third section joins the first and last way points directly and uses the old layout, so
    // the read has to cope with both layouts in one file.
    sections.append(QJsonObject{{QStringLiteral("ends"), QJsonArray{0, 2}}, {QStringLiteral("layout"), QStringLiteral("old")}});
    description.insert(QStringLiteral("sections"), sections);
    // Only the first document reads the script's archive. The second reads what MyDocument wrote,
    // so a value lost on writing shows up as a difference between the two models.
    const auto first = open(fixture(description));
    const QString out = dir.filePath(QStringLiteral("Again.trail"));
    ASSERT_TRUE(first->writeToURL(QUrl::fromLocalFile(out), MRDefaultDocumentType, nullptr));
    const auto second = open(out);

    const auto a = first->modelController();
    const auto b = second->modelController();
    ASSERT_EQ(a->wayPoints().size(), b->wayPoints().size());
    for (qsizetype i = 0; i < a->wayPoints().size(); ++i) {
        EXPECT_EQ(a->wayPoints().at(i)->name(), b->wayPoints().at(i)->name());
        EXPECT_EQ(a->wayPoints().at(i)->identifier(), b->wayPoints().at(i)->identifier());
        EXPECT_DOUBLE_EQ(a->wayPoints().at(i)->geoPosition().lat, b->wayPoints().at(i)->geoPosition().lat);
        EXPECT_DOUBLE_EQ(a->wayPoints().at(i)->geoPosition().alt, b->wayPoints().at(i)->geoPosition().alt);
    }
    ASSERT_EQ(a->sections().size(), 3);
    ASSERT_EQ(b->sections().size(), 3);
    for (qsizetype i = 0; i < a->sections().size(); ++i) {
        EXPECT_EQ(a->sections().at(i)->trackPointCount(), b->sections().at(i)->trackPointCount());
        // The two documents hold different objects, so pointers cannot be compared across them.
        // The position of the start point in its own model's list is compared instead.
        EXPECT_EQ(b->wayPoints().indexOf(b->sections().at(i)->startWayPoint()),
                  a->wayPoints().indexOf(a->sections().at(i)->startWayPoint()));
        EXPECT_DOUBLE_EQ(a->sections().at(i)->distance(), b->sections().at(i)->distance());
    }
    ASSERT_EQ(b->routes().size(), 1);
    EXPECT_EQ(b->routes().at(0)->identifier(), QStringLiteral("route-one"));
    EXPECT_EQ(b->routes().at(0)->sections().size(), 2);
    // After the second read the route must still hold the same section object as the section list,
    // not a copy of it.
    EXPECT_EQ(b->routes().at(0)->sections().at(1), b->sections().at(1));
    EXPECT_DOUBLE_EQ(b->routes().at(0)->distance(), a->routes().at(0)->distance());
}

TEST_F(MyDocumentTest, OnlyASuccessfulWriteClearsTheCountAndRecordsThePath)
{
    const auto store = std::make_shared<RecordingStore>();
    MRActivityStoreControlling::setSharedStoreController(store);
    const auto app = std::make_shared<RecordingAppController>();
    platform::Application::setDelegate(app);
    const QString path = fixture(network());
    const auto doc = open(path);
    // Opening the file has just recorded its path. It is removed again so that the checks below
    // show the effect of writing alone.
    platform::UserDefaults::standard().removeObjectForKey(MyDocument::PathToLastOpenedDocumentDefault);
    // Raises the count to 1, which the failed write must leave alone and the successful one must
    // bring back to 0.
    doc->updateChangeCount(MyDocument::ChangeDone);
    const platform::Date before = doc->lastSaveDate();

    platform::Error error;
    // The parent folders do not exist, so the write fails at the file system and not in the
    // encoding of the model.
    const QString unreachable = dir.filePath(QStringLiteral("missing/folder/Route.trail"));
    EXPECT_FALSE(doc->writeToURL(QUrl::fromLocalFile(unreachable), MRDefaultDocumentType, &error));
    EXPECT_TRUE(error.localizedDescription().contains(QStringLiteral("Route.trail")));
    EXPECT_EQ(doc->changeCount(), 1);
    EXPECT_EQ(doc->lastSaveDate(), before);
    EXPECT_FALSE(platform::UserDefaults::standard().objectForKey(MyDocument::PathToLastOpenedDocumentDefault).isValid());
    EXPECT_EQ(store->saves, 0);
    EXPECT_TRUE(app->locations.isEmpty());

    ASSERT_TRUE(doc->writeToURL(QUrl::fromLocalFile(path), MRDefaultDocumentType, &error));
    EXPECT_EQ(doc->changeCount(), 0);
    EXPECT_EQ(platform::UserDefaults::standard().stringForKey(MyDocument::PathToLastOpenedDocumentDefault), path);
    EXPECT_EQ(platform::UserDefaults::standard().integerForKey(MyDocument::LastDocumentVersionSavedDefault), 14);
    // The total is 1 after two attempts, so the failed write did not reach the store.
    EXPECT_EQ(store->saves, 1);
    EXPECT_EQ(app->locations.size(), 1);

    // An empty model does not move the last location.
    const auto empty = document();
    ASSERT_TRUE(empty->writeToURL(QUrl::fromLocalFile(dir.filePath(QStringLiteral("Empty.trail"))),
                                  MRDefaultDocumentType, nullptr));
    EXPECT_EQ(app->locations.size(), 1);
    // The empty document still saves the store. Only the location update depends on the model
    // having content.
    EXPECT_EQ(store->saves, 2);
}

// ---- Map settings ----

class MyDocumentMapTest : public MyDocumentTest
{
public:
    void SetUp() override
    {
        // The base set-up comes first, since it checks the temporary folder and clears the
        // defaults.
        MyDocumentTest::SetUp();
        view = std::make_unique<MapView>();
        view->setIdentifier(MyDocument::MainDocumentMapViewIdentifier);
    }
    void TearDown() override
    {
        // Order matters here: the documents let go of the view, then the view is disposed, and
        // only then does the base class dispose the documents, which by that time no longer refer
        // to it.
        for (const auto &document : documents)
            document->setMapView(nullptr);
        view->dispose();
        view.reset();
        MyDocumentTest::TearDown();
    }

    // Opens the file with the map view attached, as the window set-up does.
    std::shared_ptr<RecordingDocument> openWithMap(const QString &path)
    {
        // Unlike open() with a map view, this attaches the view after the read. The read therefore
        // only keeps the data, and updateDataRepresentation() applies it to the model and the view
        // together.
        auto made = document();
        made->initWithContentsOfURL(QUrl::fromLocalFile(path), MRDefaultDocumentType, nullptr);
        made->setMapView(view.get());
        made->loader().updateDataRepresentation();
        return made;
    }

    // Declared before the view, so it is constructed earlier and destroyed later than the view.
    ColourTilesServerScope tiles;
    std::unique_ptr<MapView> view;
};

TEST_F(MyDocumentMapTest, OlderFilesTakeTheFourMapKeysOrTheirDefaults)
{
    QJsonObject withKeys = network();
    withKeys.insert(QStringLiteral("extra"), QJsonObject{{QStringLiteral("MapView SnapMapsToGrid"), true},
                                                         {QStringLiteral("MapView MapsBrightness"), 0.25},
                                                         {QStringLiteral("MapView backgroundHilite"), 0.75},
                                                         {QStringLiteral("MapView SectionLabelDisplayType"), 2}});
    openWithMap(fixture(withKeys, QStringLiteral("Keys.trail")));
    EXPECT_TRUE(view->settings().mapsSnapToGrid());
    EXPECT_DOUBLE_EQ(view->settings().mapsBrightness(), 0.25);
    EXPECT_DOUBLE_EQ(view->backgroundHilite(), 0.75);
    EXPECT_EQ(view->settings().sectionLabelDisplayType(), 2u);

    // The same view is used for both files. The second has none of the four keys, so its defaults
    // must replace the values left by the first: brightness goes from 0.25 to 0.5 and the hilite
    // from 0.75 to 1.0.
    openWithMap(fixture(network(), QStringLiteral("Plain.trail")));
    EXPECT_FALSE(view->settings().mapsSnapToGrid());
    EXPECT_DOUBLE_EQ(view->settings().mapsBrightness(), 0.5);
    EXPECT_DOUBLE_EQ(view->backgroundHilite(), 1.0);
    EXPECT_EQ(view->settings().sectionLabelDisplayType(), 0u);
}

TEST_F(MyDocumentMapTest, TheMapSettingsTravelThroughTheFile)
{
    const auto doc = openWithMap(fixture(network()));
    view->settings().setMapsBrightness(0.3);
    view->setZoomLevel(4);
    const QString out = dir.filePath(QStringLiteral("Map.trail"));
    ASSERT_TRUE(doc->writeToURL(QUrl::fromLocalFile(out), MRDefaultDocumentType, nullptr));
    EXPECT_TRUE(describe(out).value(QStringLiteral("keys")).toArray().contains(QStringLiteral("MainDocumentMapView")));

    // Changed after the write, so the values checked below can only come from reading the file
    // back.
    view->settings().setMapsBrightness(0.9);
    view->setZoomLevel(8);
    openWithMap(out);
    // The brightness comes back with float precision. 0.3f as a double is about 0.30000001, too
    // far from 0.3 for EXPECT_DOUBLE_EQ, hence the cast in the expected value.
    EXPECT_DOUBLE_EQ(view->settings().mapsBrightness(), double(0.3f));
    EXPECT_EQ(view->zoomLevel(), 4);
}

TEST_F(MyDocumentMapTest, RevertReadsAtOnceAndAnUnreadableFileKeepsTheNetwork)
{
    const QString path = fixture(network());
    const auto doc = openWithMap(path);
    ASSERT_EQ(doc->modelController()->wayPoints().size(), 3);

    // With the window there, reading applies the file at once.
    QJsonObject smaller = network();
    // Only the routes are emptied. An unchanged way point count next to zero routes shows that the
    // new file was applied, not merely that the model was cleared.
    smaller.insert(QStringLiteral("routes"), QJsonArray());
    fixture(smaller);
    // There is no call to updateDataRepresentation() here: with the view attached, the read alone
    // must change the model.
    ASSERT_TRUE(doc->readFromURL(QUrl::fromLocalFile(path), MRDefaultDocumentType, nullptr));
    EXPECT_EQ(doc->modelController()->routes().size(), 0);
    EXPECT_EQ(doc->modelController()->wayPoints().size(), 3);

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("damaged");
    file.close();
    platform::Error error;
    EXPECT_FALSE(doc->readFromURL(QUrl::fromLocalFile(path), MRDefaultDocumentType, &error));
    // The model still holds the state of the last good read, so the damaged data must be rejected
    // before anything in the model is replaced.
    EXPECT_EQ(doc->modelController()->wayPoints().size(), 3);
    EXPECT_EQ(doc->modelController()->sections().size(), 2);
}

// ---- Repairs while loading ----

TEST_F(MyDocumentTest, RepairCases)
{
    // One row per defect. The numbers are the sizes of the model after loading, and changeCount is
    // 1 where the loader removed elements and reported the integrity alert.
    struct Case
    {
        const char *name;
        // Each top-level key replaces the whole value in the network; nothing inside a list is
        // merged.
        const char *json;               // merged over the network
        QStringList reportLines;        // expected in the archive report (which goes to the log)
        QStringList alerts;             // how the error alerts begin, in order
        long changeCount;
        int wayPoints, sections, routes;
        bool archiveCopy;
    };
    const QString Broken = QStringLiteral("The Integrity of your document was broken. Some elements had to be removed. "
                                          "Please check what's missing.");
    // Removals cascade. A way point at latitude 0 is dropped, both sections end at it and go too,
    // and the route is left without sections: 3, 2, 1 becomes 2, 0, 0. With only the second
    // section bad, the first stays, yet the route over both is removed. Duplicates and a bad
    // altitude are repaired silently, with no alert, change or copy. A route without sections is
    // removed with an alert of its own and a copy, but the change count stays 0.
    const QList<Case> cases = {
        {"way point listed twice", R"({"wayPointList": [0, 0, 1, 2]})",
         {QStringLiteral("duplicate waypoint in archive: ")}, {}, 0, 3, 2, 1, false},
        {"section listed twice", R"({"sectionList": [0, 1, 1]})",
         {QStringLiteral("duplicate section in archive: ")}, {}, 0, 3, 2, 1, false},
        {"way point at latitude 0",
         R"({"wayPoints": [[8.50, 47.30], [8.51, 0.0], [8.52, 47.30]]})",
         {QStringLiteral("invalid uncalibrated waypoint: 0x"), QStringLiteral("with missing waypoint"),
          QStringLiteral("Loop One for missing section")},
         {Broken}, 1, 2, 0, 0, true},
        {"section of one track point",
         R"({"sections": [[0, 1], {"ends": [1, 2], "track": "none"}]})",
         {QStringLiteral("invalid trackPointCount 1 for section <0x"),
          QStringLiteral("Loop One for missing section")},
         {Broken}, 1, 3, 1, 0, true},
        {"route over a section that is not listed", R"({"sectionList": [0]})",
         {QStringLiteral("removed route <0x"), QStringLiteral("Loop One for missing section")},
         {Broken}, 1, 3, 1, 0, true},
        {"altitude that is not a number",
         R"({"sections": [[0, 1], {"ends": [1, 2], "points": [[8.515, 47.305, "NaN"]]}]})",
         {QStringLiteral("invalid altitude for trackpoint for section <0x")}, {}, 0, 3, 2, 1, false},
        {"route without sections", R"({"routes": [{"path": [], "start": 0, "name": "Empty"}]})",
         {}, {QStringLiteral("Invalid route: Empty.\n")}, 0, 3, 2, 0, true},
        {"unnamed route without sections", R"({"routes": [{"path": [], "start": 0}]})",
         {}, {QStringLiteral("Invalid route: No Name.\n")}, 0, 3, 2, 0, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QJsonObject description = network();
        const QJsonObject changes = QJsonDocument::fromJson(QByteArray(c.json)).object();
        // Text that does not parse gives an empty object, and the case would then quietly test the
        // unchanged network.
        ASSERT_FALSE(changes.isEmpty());
        for (auto it = changes.begin(); it != changes.end(); ++it)
            description.insert(it.key(), it.value());
        QTemporaryDir place;
        const QString path = place.filePath(QStringLiteral("Repair.trail"));
        modeltest::runFixtureScript(FixtureScript,
                                    {path, QString::fromUtf8(QJsonDocument(description).toJson(QJsonDocument::Compact))});
        const QByteArray original = contents(path);
        const auto doc = open(path);

        for (const QString &line : c.reportLines)
            EXPECT_TRUE(doc->loader().integrityReport().contains(line)) << doc->loader().integrityReport().toStdString();
        // This has to end the test on failure, because the loop below indexes the recorded alerts
        // by the number of expected ones.
        ASSERT_EQ(doc->errorAlerts.size(), c.alerts.size()) << doc->errorAlerts.join(QLatin1Char('\n')).toStdString();
        for (qsizetype i = 0; i < c.alerts.size(); ++i) {
            const QString &alert = doc->errorAlerts.at(i);
            // Only the beginning is compared, so an alert may go on with further text.
            EXPECT_TRUE(alert.startsWith(c.alerts.at(i))) << alert.toStdString();
            // Words for the user: no internal key, no place in memory, none of the report.
            EXPECT_FALSE(alert.contains(QLatin1Char('['))) << alert.toStdString();
            EXPECT_FALSE(alert.contains(QStringLiteral("0x"))) << alert.toStdString();
            EXPECT_FALSE(alert.contains(QStringLiteral("trackPointCount"))) << alert.toStdString();
        }
        EXPECT_EQ(doc->changeCount(), c.changeCount);
        const auto model = doc->modelController();
        EXPECT_EQ(model->wayPoints().size(), c.wayPoints);
        EXPECT_EQ(model->sections().size(), c.sections);
        EXPECT_EQ(model->routes().size(), c.routes);
        EXPECT_TRUE(doc->exceptions.isEmpty()) << doc->exceptions.join(QLatin1Char('\n')).toStdString();
        // The file itself is never touched; a repaired one is copied aside first.
        EXPECT_EQ(contents(path), original);
        // The 14 in the name is the version of the file. Even a file of the current version is
        // copied when loading it removes something.
        EXPECT_EQ(QFileInfo::exists(place.filePath(QStringLiteral("Archive/Repair;14.trail"))), c.archiveCopy);
        // The bad altitude is in the last section, so that one is checked. The empty list stands
        // in when no section is left, because last() must not be called on an empty list.
        for (const auto &point : model->sections().isEmpty() ? MRTrack::TrackPoints() : model->sections().last()->trackPoints())
            EXPECT_FALSE(std::isnan(point->geoPosition().alt));
    }
}

TEST_F(MyDocumentTest, RouteIdentifiersAreRepaired)
{
    QJsonObject description = network();
    // The first route has a date text as its identifier and a date 100 seconds after the reference
    // date. The other two share an identifier, which must be unique for a route to be found by it.
    description.insert(QStringLiteral("routes"), QJsonDocument::fromJson(R"([
        {"path": [0], "start": 0, "end": 1, "name": "Old", "identifier": "2001-01-01 01:36:02 +0100", "date": 100.0},
        {"path": [0, 1], "start": 0, "end": 2, "name": "First", "identifier": "same"},
        {"path": [1], "start": 1, "end": 2, "name": "Second", "identifier": "same", "date": 5e8}
    ])").array());
    const auto doc = open(fixture(description));
    const auto routes = doc->modelController()->routes();
    ASSERT_EQ(routes.size(), 3);
    EXPECT_TRUE(routes.at(0)->identifier().startsWith(QStringLiteral("MRRoute_")));
    // Dates count seconds from the start of 2001, so 7e8 lies in 2023. The stored 100 was thus
    // replaced by a recent date along with the identifier.
    EXPECT_GT(routes.at(0)->date().timeIntervalSinceReferenceDate(), 7e8);
    // Among duplicates the first in the list keeps its identifier and the later one gets a new
    // one. The later route's own date of 5e8 is left as it was.
    EXPECT_EQ(routes.at(1)->identifier(), QStringLiteral("same"));
    EXPECT_NE(routes.at(2)->identifier(), QStringLiteral("same"));
    EXPECT_DOUBLE_EQ(routes.at(2)->date().timeIntervalSinceReferenceDate(), 5e8);
    EXPECT_TRUE(doc->errorAlerts.isEmpty());
}

TEST_F(MyDocumentTest, OldWayPointAndSectionLayoutsLoad)
{
    QJsonObject description = network();
    description.insert(QStringLiteral("version"), 9);
    // Sets the version of the way point objects, which is separate from the document version of 9
    // set above. Both old forms are read in one file.
    description.insert(QStringLiteral("wayPointObjectVersion"), 0);
    description.insert(QStringLiteral("sections"), QJsonDocument::fromJson(R"([
        {"ends": [0, 1], "layout": "old"}, {"ends": [1, 2], "layout": "old"}])").array());
    const auto doc = open(fixture(description));
    const auto model = doc->modelController();
    ASSERT_EQ(model->wayPoints().size(), 3);
    EXPECT_DOUBLE_EQ(model->wayPoints().at(1)->geoPosition().lat, 47.31);
    ASSERT_EQ(model->sections().size(), 2);
    // The route needs both sections, so its survival shows that neither old-layout section was
    // dropped as invalid.
    EXPECT_EQ(model->routes().size(), 1);
    EXPECT_TRUE(doc->errorAlerts.isEmpty());
}

TEST_F(MyDocumentTest, AnImportKeepsNoFileAndRunsAfterLoading)
{
    const QString path = dir.filePath(QStringLiteral("Track.gpx"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("<gpx/>");
    file.close();
    const auto doc = document();
    ASSERT_TRUE(doc->initWithContentsOfURL(QUrl::fromLocalFile(path), MRGPXDocumentType, nullptr));
    doc->loader().updateDataRepresentation();
    // Although the data came from Track.gpx, the document has no file of its own afterwards.
    EXPECT_TRUE(doc->fileURL().isEmpty());
    // The import does not finish inside updateDataRepresentation(). The main loop has to run, and
    // the kept data turning null is the sign that it was used up.
    EXPECT_TRUE(moraveltest::runMainLoopUntil([&doc]() { return doc->importDocumentData().isNull(); }));
}

// ---- Accessors, state and defaults reactions ----

TEST_F(MyDocumentTest, StateQueries)
{
    const auto doc = document();
    EXPECT_TRUE(doc->model().emptyDocument());
    EXPECT_TRUE(doc->model().canImportXML());
    EXPECT_FALSE(doc->model().canDownloadGeographicInformation());
    EXPECT_TRUE(doc->model().validateCanImportXML());
    EXPECT_FALSE(doc->isBeingOpened());
    EXPECT_FALSE(doc->isClosedOrCanceled());
    EXPECT_EQ(doc->windowNibName(), QStringLiteral("MyDocument"));
    EXPECT_EQ(doc->documentToolbar().selectedTool(), static_cast<unsigned long>(std::numeric_limits<long>::max()));

    // The second document has content, so the answers that depend on the model being empty must
    // turn around.
    const auto loaded = open(fixture(network()));
    EXPECT_FALSE(loaded->model().emptyDocument());
    EXPECT_TRUE(loaded->model().canDownloadGeographicInformation());
}

TEST_F(MyDocumentTest, CommitEditingAsksAllThreeControllers)
{
    const auto doc = document();
    EXPECT_TRUE(doc->commitEditing());
    // Drops the entries of the first, successful call, so that the list below describes the second
    // call alone.
    doc->committed.clear();
    // The first controller asked is the one that refuses. All three must still appear in the list,
    // so the answers may not be combined in a way that stops at the first refusal.
    doc->refusingController = doc->wayPointsController().get();
    EXPECT_FALSE(doc->commitEditing());
    EXPECT_EQ(doc->committed, (QList<const void *>{doc->wayPointsController().get(), doc->sectionsController().get(),
                                                   doc->routesController().get()}));
}

TEST_F(MyDocumentTest, ZoomActionsByTag)
{
    const auto doc = document();
    for (int tag = 0; tag <= 7; ++tag)
        doc->map().takeMapZoomActionFrom(tag);
    // Eight tags are sent but seven commands are expected, so one tag gives no zoom command. The
    // commands are listed in the order of rising tags.
    EXPECT_EQ(doc->zooms, (QStringList{QStringLiteral("zoomIn"), QStringLiteral("zoomOut"), QStringLiteral("zoomToFit"),
                                       QStringLiteral("zoomToHikingDetail"), QStringLiteral("zoomToNaturalSize"),
                                       QStringLiteral("zoomToOverviewSize"), QStringLiteral("zoomToCurrentLocation")}));
}

TEST_F(MyDocumentTest, DefaultsChangesWaitForTheOpeningAndTheFirstSeesEveryKey)
{
    // The flag belongs to the class and not to a document, so its value is remembered here and put
    // back at the end.
    const bool filter = MRTrack::usesAltitudeNoiseFilter();
    // Every watched key holds a value, as the registered defaults give them.
    UserDefaultScope filterDefault(MyDocument::SectionUseAltitudeFilterDefault, filter);
    UserDefaultScope fit(MyDocument::MapScaleToFitSelectedRouteDefault, false);
    UserDefaultScope contours(MyDocument::MapShowContourQualityDefault, 0);
    UserDefaultScope download(MyDocument::MapDownloadQualityDefault, 1);
    const auto doc = open(fixture(network()));
    const auto graph = std::make_shared<RecordingGraph>();
    doc->map().setWorkoutGraphViewController(graph);

    // The first handled change has no snapshot: every watched key counts as changed.
    doc->userDefaultsDidChange();
    // One change of the defaults leads to one map source update, even though several watched keys
    // count as changed at once.
    EXPECT_EQ(doc->checkedMapSourceUpdates, 1);
    EXPECT_TRUE(moraveltest::runMainLoopUntil([&graph]() { return graph->reloads == 1; }));

    // Unchanged defaults: nothing.
    doc->userDefaultsDidChange();
    EXPECT_EQ(doc->checkedMapSourceUpdates, 1);

    {
        // Setting the default is enough: the document reacts without userDefaultsDidChange() being
        // called here, and the map source is updated before the next line runs. The value goes
        // from 1 to 3, as setting an equal value would not count as a change.
        UserDefaultScope quality(MyDocument::MapDownloadQualityDefault, 3);
        EXPECT_EQ(doc->checkedMapSourceUpdates, 2);
    }

    // The altitude filter flips the class-wide flag; the same value only reloads the graph.
    {
        UserDefaultScope altitude(MyDocument::SectionUseAltitudeFilterDefault, !filter);
        // The graph reload arrives through the main loop, so the flag is checked only after the
        // wait.
        EXPECT_TRUE(moraveltest::runMainLoopUntil([&graph]() { return graph->reloads == 2; }));
        EXPECT_EQ(MRTrack::usesAltitudeNoiseFilter(), !filter);
    }
    // Leaving the block changes the default again, so the flag is set explicitly to a known value
    // that matches it before the last step.
    MRTrack::setUsesAltitudeNoiseFilter(filter);
    // Read at this point because the end of the block above may have caused a reload. The check
    // below is relative to this number.
    const int before = graph->reloads;
    // Called directly, this reloads the graph before it returns, so no wait on the main loop is
    // needed.
    doc->performUserDefaultsDidChange();
    EXPECT_EQ(graph->reloads, before + 1);
    MRTrack::setUsesAltitudeNoiseFilter(filter);
}
