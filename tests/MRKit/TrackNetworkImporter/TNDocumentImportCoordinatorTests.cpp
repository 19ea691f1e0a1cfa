// The import coordinator over a real store: folders of track files of every format, the own
// dialect refused the second time, merging of landmarks and collections, the geo-attribute
// options, and routes exported as GPX files that the GPX 1.1 schema accepts.

#include "TrackNetworkModel/TNStoreFixture.h"

#include "GPXFileCheck.h"
#include "ManualClockScope.h"
#include "TestSupport.h"

#include "GeoLocationTrack+GPXFileImport.h"
#include "GeoLocationTrack.h"
#include "LocalizedShortDateFormatter.h"
#include "MRKitLocalizer.h"
#include "TBDispatchQueue.h"
#include "TNCollection.h"
#include "TNDocumentImportCoordinator.h"
#include "TNLandmark.h"
#include "TNModelToGPXConverter.h"
#include "TNRoute.h"

#include "Platform/XML/XMLDocument.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <QUuid>

#include <future>
#include <limits>

#include <gtest/gtest.h>

namespace TNDocumentImportCoordinatorTests {

using platform::Date;
using platform::Location;
using RouteList = QList<std::shared_ptr<TNRoute>>;

// The text needs its closing Z: without an offset Qt would read it as local time, and the dates
// would shift with the machine's time zone.
Date utcDate(const char *text)
{
    return Date::fromDateTime(QDateTime::fromString(QString::fromLatin1(text), Qt::ISODate));
}

// Three points one minute and 20 m of height apart. Most tests use them as the course, since a
// route without one is skipped by the export and gets no toponym.
QList<Location> walk()
{
    return {Location({46.95, 7.44}, 540, 5, 5, utcDate("2019-05-01T08:00:00Z")),
            Location({46.96, 7.45}, 560, 5, 5, utcDate("2019-05-01T08:01:00Z")),
            Location({46.97, 7.46}, 580, 5, 5, utcDate("2019-05-01T08:02:00Z"))};
}

// Expected texts come from the same localizer as the messages, so the comparisons do not depend on
// the language of the test run.
QString localized(const char *key)
{
    return MRKitLocalizer::localizedStringForKey(QString::fromLatin1(key));
}

// Gives an empty string if the error carries no reason, so a comparison with an expected text then
// fails instead of crashing.
QString reasonOf(const platform::Error &error)
{
    return error.userInfo().value(platform::Error::LocalizedFailureReasonKey).toString();
}

QString descriptionOf(const platform::Error &error)
{
    return error.userInfo().value(platform::Error::LocalizedDescriptionKey).toString();
}

// A set, so that two imports can be checked for common identifiers whatever the order of their
// routes.
QSet<QString> identifiersOf(const RouteList &routes)
{
    QSet<QString> identifiers;
    for (const auto &route : routes)
        identifiers.insert(route->identifier());
    return identifiers;
}

// Records what the coordinator asks of the altitudes.
class RecordingAltitudeUpdater : public TNAltitudeUpdating
{
public:
    void cancelUpdates() override { ++cancels; }
    void asyncUpdateAltitudeForTrack(const std::shared_ptr<GeoLocationTrack> &track) override
    {
        // A call without a track is not counted, so a count of 1 proves that the route really
        // handed over its track.
        if (track)
            ++updates;
    }
    int cancels = 0;
    int updates = 0;
};

// Answers with the given routes and error, whatever the file holds.
class CannedImporter : public AbstractDocumentImporter
{
public:
    // Both values are fixed at construction, which lets a test combine an error with routes, or
    // give neither.
    CannedImporter(TNImportRouteList routes, platform::Error error) : _routes(std::move(routes)), _error(std::move(error)) {}
    void parseRoutesFromData(const QByteArray &, const QString &, const std::optional<platform::Date> &, const ParseBlock &block) override
    {
        // Answers before parseRoutesFromData() returns, on the thread that called it.
        block(_routes, _error);
    }

private:
    TNImportRouteList _routes;
    platform::Error _error;
};

// Parses only once the test lets it, then answers one route.
class HeldImporter : public AbstractDocumentImporter
{
public:
    // A shared future can be copied, so the factory's copy and the importer's copy wait for the
    // same promise.
    explicit HeldImporter(std::shared_future<void> release) : _release(std::move(release)) {}
    void parseRoutesFromData(const QByteArray &, const QString &, const std::optional<platform::Date> &, const ParseBlock &block) override
    {
        // Blocks the thread that parses. The test frees it from the main thread, so this works as
        // long as the coordinator parses on another one.
        _release.wait();
        auto route = std::make_shared<TNImportRoute>();
        route->setTitle(QStringLiteral("Late"));
        route->setCreationDate(utcDate("2019-04-01T12:00:00Z"));
        route->setCourseLocations(walk());
        block({route}, {});
    }

private:
    std::shared_future<void> _release;
};

// Gives each test a coordinator over the fixture's store and a folder of its own, and turns the
// asynchronous calls into ones that return their outcome.
class TNDocumentImportCoordinatorTest : public TNStoreFixture
{
protected:
    struct Outcome
    {
        bool called = false;
        // No value and an empty list are different answers: an import refused by its importer
        // gives no value, a timed-out set of files gives an empty list.
        std::optional<RouteList> routes;
        platform::Error error;
    };

    void SetUp() override
    {
        // The base comes first, since the store manager handed to the coordinator below belongs to
        // it.
        TNStoreFixture::SetUp();
        coordinator = std::make_shared<TNDocumentImportCoordinator>();
        coordinator->setModelManager(manager);
        ASSERT_TRUE(files.isValid());
    }

    void TearDown() override
    {
        // The updater and the factory are static and would carry over into later tests. Resetting
        // both here also covers the tests that stop early at a failed assertion.
        TNDocumentImportCoordinator::setAltitudeUpdater(nullptr);
        TNDocumentImportCoordinator::setRelationImporterFactory(nullptr);
        coordinator.reset();
        TNStoreFixture::TearDown();
    }

    QString copyTestFile(const QString &name, const QString &as = {})
    {
        const QString target = files.filePath(as.isEmpty() ? name : as);
        // QFile::copy() does not overwrite, so a file left under the target name would make the
        // copy fail.
        QFile::remove(target);
        EXPECT_TRUE(QFile::copy(AbstractDocumentImporter::documentPathWithName(name), target)) << name.toStdString();
        return target;
    }

    QString writeFile(const QString &name, const QByteArray &bytes)
    {
        const QString target = files.filePath(name);
        // The file object is local, so it is flushed and closed on return. The bytes are on disk
        // by the time the caller has the path.
        QFile file(target);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return target;
    }

    // A file of the own dialect holding one route with a native identifier.
    QString writeDialectFile(const QString &name, const QString &identifier)
    {
        auto route = std::make_shared<TNImportRoute>();
        route->setIdentifier(identifier);
        route->setTitle(QStringLiteral("Aare"));
        route->setCreationDate(utcDate("2019-04-01T12:00:00Z"));
        route->setModificationDate(utcDate("2019-05-01T10:00:00Z"));
        route->setCourseLocations(walk());
        route->setTrack(GeoLocationTrack::trackWithLocations(walk()));
        platform::Error error;
        // The app's own converter writes the document, so the file carries the namespace
        // declaration by which an import recognises the dialect and keeps the identifier.
        const auto document = TNModelToGPXConverter::sharedConverter()->xmlDocumentForImportRoute(route, &error);
        EXPECT_TRUE(document);
        // If the conversion failed, the line above has already recorded it. The empty file merely
        // lets the test run on without using a null document.
        return writeFile(name, document ? document->XMLData() : QByteArray());
    }

    Outcome importFiles(const QStringList &paths)
    {
        Outcome outcome;
        // The answer is asked for on the main queue, which is served by the main loop running
        // below. Blocking here instead would keep the answer from ever arriving.
        coordinator->importFiles(paths, TBDispatchQueue::mainQueue(), [&](const std::optional<RouteList> &routes, const platform::Error &error) {
            outcome.called = true;
            outcome.routes = routes;
            outcome.error = error;
        });
        EXPECT_TRUE(moraveltest::runMainLoopUntil([&] { return outcome.called; }, 30000));
        return outcome;
    }

    Outcome importFile(const QString &path)
    {
        Outcome outcome;
        // Unlike importFiles(), this takes a single file and hands over the answer for that file,
        // its own error included.
        coordinator->importFile(path, TBDispatchQueue::mainQueue(), [&](const std::optional<RouteList> &routes, const platform::Error &error) {
            outcome.called = true;
            outcome.routes = routes;
            outcome.error = error;
        });
        EXPECT_TRUE(moraveltest::runMainLoopUntil([&] { return outcome.called; }, 30000));
        return outcome;
    }

    // Puts a route straight into the store, without an import. The creation date is fixed because
    // an export may use it to name the file.
    std::shared_ptr<TNRoute> storedRoute(const QString &title)
    {
        auto route = manager->addRoute();
        route->setTitle(title);
        route->setCreationDate(utcDate("2020-03-04T05:06:07Z"));
        route->setCourseLocations(walk());
        return route;
    }

    // A new folder for each test, since the test framework builds a new fixture object every time.
    // It is deleted along with the fixture.
    QTemporaryDir files;
    std::shared_ptr<TNDocumentImportCoordinator> coordinator;
};

// ---- File import ----

TEST_F(TNDocumentImportCoordinatorTest, aFolderOfEveryFormatGivesItsRoutesAndTheLastError)
{
    // Seven files with seven different extensions. The text file added below is the eighth and the
    // one that has to fail.
    const QStringList names{QStringLiteral("aare-walk.gpx"), QStringLiteral("aare-walk-track.kml"),
                            QStringLiteral("aare-walk-activity.tcx"), QStringLiteral("aare-walk.fit"),
                            QStringLiteral("aare-walk.igc"), QStringLiteral("bern-thun.gml"), QStringLiteral("ride.pwx")};
    for (const QString &name : names)
        copyTestFile(name);
    writeFile(QStringLiteral("notes.txt"), "not a track");

    // The folder itself is passed, not its files, so the coordinator has to find them on its own.
    const Outcome outcome = importFiles({files.path()});
    ASSERT_TRUE(outcome.routes);
    // Every readable file gives at least one route, each with a fresh native identifier, in the
    // network.
    EXPECT_GE(outcome.routes->size(), names.size());
    for (const auto &route : *outcome.routes) {
        EXPECT_TRUE(TNRoute::isNativeUniqueIdentifier(route->identifier(), TNRoute::entityName()));
        // The routes handed over are the stored objects themselves, not copies: looking one up by
        // its identifier gives the same pointer.
        EXPECT_EQ(manager->routeWithIdentifier(route->identifier()), route);
        EXPECT_FALSE(route->title().isEmpty());
    }
    // The one error: the file of an unknown type.
    EXPECT_EQ(outcome.error.domain(), platform::Error::CocoaDomain);
    // One bad file among eight costs nothing but an error: the routes of the others are delivered
    // beside it.
    EXPECT_EQ(outcome.error.code(), TNDocumentImportCoordinator::FileReadUnknownError);
    EXPECT_EQ(descriptionOf(outcome.error), localized("cannotOpenFile"));
    EXPECT_TRUE(reasonOf(outcome.error).contains(QStringLiteral("txt"))) << reasonOf(outcome.error).toStdString();
    EXPECT_TRUE(outcome.error.userInfo()
                    .value(platform::Error::LocalizedRecoverySuggestionKey)
                    .toString()
                    .contains(QStringLiteral("gpx, kml, pwx, tcx, fit")));
}

TEST_F(TNDocumentImportCoordinatorTest, aPlainGPXFileImportedTwiceGivesTwoRouteSets)
{
    const QString path = copyTestFile(QStringLiteral("aare-walk.gpx"));
    const Outcome first = importFile(path);
    const Outcome second = importFile(path);
    // Both imports must have a list before the lines below dereference them.
    ASSERT_TRUE(first.routes && second.routes);
    EXPECT_FALSE(first.error);
    EXPECT_FALSE(second.error);
    EXPECT_EQ(first.routes->size(), second.routes->size());
    // No identifier occurs in both sets: a plain GPX file has none of the app's own to keep, so
    // each import creates fresh ones.
    EXPECT_FALSE(identifiersOf(*first.routes).intersects(identifiersOf(*second.routes)));
    // The second import adds to the store and replaces nothing there.
    EXPECT_EQ(manager->allRoutes().size(), first.routes->size() * 2);
}

TEST_F(TNDocumentImportCoordinatorTest, aDialectFileKeepsItsIdentifierAndIsRefusedTheSecondTime)
{
    const QString identifier = TNRoute::createUniqueIdentifier(TNRoute::entityName());
    // The namespace declaration decides, wherever it stands: the file's extension is in capitals.
    const QString path = writeDialectFile(QStringLiteral("aare.GPX"), identifier);

    const Outcome first = importFile(path);
    ASSERT_TRUE(first.routes);
    ASSERT_EQ(first.routes->size(), 1);
    EXPECT_FALSE(first.error);
    // The identifier in the file is native and still free, so the route takes it over. This is
    // what lets the second import recognise it.
    EXPECT_EQ(first.routes->first()->identifier(), identifier);

    const Outcome second = importFile(path);
    // A refused import still has a list: it holds the route already in the store, next to the
    // error that says why nothing was added.
    ASSERT_TRUE(second.routes);
    ASSERT_EQ(second.routes->size(), 1);
    // The very object from the first import, not a second one with equal content.
    EXPECT_EQ(second.routes->first(), first.routes->first());
    EXPECT_EQ(descriptionOf(second.error), localized("cannotImportRoute"));
    EXPECT_EQ(reasonOf(second.error), localized("routeAlreadyExisting"));
    // The error names the file without its folder.
    EXPECT_EQ(second.error.userInfo().value(platform::Error::FilePathKey).toString(), QStringLiteral("aare.GPX"));
    EXPECT_EQ(manager->allRoutes().size(), 1);
}

TEST_F(TNDocumentImportCoordinatorTest, unreadableEmptyAndForeignFilesReportTheirKeys)
{
    const struct
    {
        const char *name;
        // The size is given explicitly for bytes.xml because its third byte is zero and would end
        // the text there: 3 bytes and 13 characters make 16.
        QByteArray bytes;
        // False means that the file is not created, so the import meets a path with nothing behind
        // it.
        bool write;
        const char *reasonPart;
    } cases[] = {
        // A file that is gone: the read error's text, then the file's name.
        {"gone.kml", {}, false, "gone.kml"},
        // An "xml" file naming no relation of ways is no track file.
        {"other.xml", "<?xml version=\"1.0\"?><osm version=\"0.6\"><node id=\"1\"/></osm>", true, "xml"},
        // Not a single character of UTF-8: the same.
        {"bytes.xml", QByteArray("\xff\xfe\x00<osm version=", 16), true, "xml"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = c.write ? writeFile(QString::fromLatin1(c.name), c.bytes) : files.filePath(QString::fromLatin1(c.name));
        const Outcome outcome = importFile(path);
        // Accepts both no list and an empty one: what counts is that no route comes back.
        EXPECT_FALSE(outcome.routes && !outcome.routes->isEmpty());
        EXPECT_EQ(descriptionOf(outcome.error), localized("cannotOpenFile"));
        EXPECT_TRUE(reasonOf(outcome.error).contains(QString::fromLatin1(c.reasonPart))) << reasonOf(outcome.error).toStdString();
    }
    EXPECT_EQ(manager->allRoutes().size(), 0);
}

TEST_F(TNDocumentImportCoordinatorTest, anImportersErrorWinsOverItsRoutesAndNoRoutesIsAnEmptyTrack)
{
    // The importer is passed in and ignores the content. The file's name matters, since it
    // reappears in the reason of the first case.
    const QString path = writeFile(QStringLiteral("any.trk"), "bytes");
    auto item = std::make_shared<TNImportRoute>();
    // An identifier made up for the test, not created by TNRoute. The last part of the test shows
    // that it is not taken over.
    item->setIdentifier(QStringLiteral("TNRoute_fromFile"));
    item->setCreationDate(utcDate("2019-04-01T12:00:00Z"));
    item->setCourseLocations(walk());
    const struct
    {
        const char *name;
        TNImportRouteList routes;
        platform::Error error;
        QString reason;
    } cases[] = {
        {"error and routes", {item}, AbstractDocumentImporter::makeErrorWithNoGPSCoordinates(),
         localized("fileContainsNoGPSData") + QStringLiteral("\nany.trk")},
        {"no routes", {}, {}, localized("empty track")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Outcome outcome;
        // This overload takes the importer from the caller instead of choosing one by the file.
        coordinator->importFile(path, std::make_shared<CannedImporter>(c.routes, c.error), TBDispatchQueue::mainQueue(),
                                [&](const std::optional<RouteList> &routes, const platform::Error &error) {
                                    outcome.called = true;
                                    outcome.routes = routes;
                                    outcome.error = error;
                                });
        ASSERT_TRUE(moraveltest::runMainLoopUntil([&] { return outcome.called; }));
        // In the first case the importer did deliver a route, yet none is passed on: an error
        // discards what came with it.
        EXPECT_FALSE(outcome.routes);
        // The importer's own error gets the file's name on a second line, while the reason for an
        // empty track stands alone.
        EXPECT_EQ(reasonOf(outcome.error), c.reason);
    }
    EXPECT_EQ(manager->allRoutes().size(), 0);

    // Routes alone are added, each under a fresh identifier.
    Outcome outcome;
    // The same item as in the case with the error. That it now goes in shows that the error kept
    // it out before, not its content.
    coordinator->importFile(path, std::make_shared<CannedImporter>(TNImportRouteList{item}, platform::Error()),
                            TBDispatchQueue::mainQueue(), [&](const std::optional<RouteList> &routes, const platform::Error &error) {
                                outcome.called = true;
                                outcome.routes = routes;
                                outcome.error = error;
                            });
    ASSERT_TRUE(moraveltest::runMainLoopUntil([&] { return outcome.called; }));
    ASSERT_TRUE(outcome.routes);
    ASSERT_EQ(outcome.routes->size(), 1);
    // Not the one set on the item above: the identifier from the file has given way to a new one.
    EXPECT_NE(outcome.routes->first()->identifier(), QStringLiteral("TNRoute_fromFile"));
    EXPECT_FALSE(outcome.error);
}

TEST_F(TNDocumentImportCoordinatorTest, filesThatOutlastTheWaitAreReportedAsATimeOut)
{
    // Puts the clock under the test's control, so the time-out is reached by moving it forward and
    // not by really waiting.
    ManualClockScope manual;
    std::promise<void> release;
    // Shared, because the future is copied into the factory's closure and from there into the
    // importer.
    std::shared_future<void> released = release.get_future().share();
    // The factory supplies the importer for xml files that hold a relation of ways. The file
    // written below has such a relation, so its import gets stuck in the held importer.
    TNDocumentImportCoordinator::setRelationImporterFactory([released] { return std::make_shared<HeldImporter>(released); });
    const QString path = writeFile(QStringLiteral("relation.xml"),
                                   "<?xml version=\"1.0\"?><osm version=\"0.6\"><relation id=\"1\">"
                                   "<member type=\"way\" ref=\"2\" role=\"\"/></relation></osm>");
    Outcome outcome;
    coordinator->importFiles({path}, TBDispatchQueue::mainQueue(), [&](const std::optional<RouteList> &routes, const platform::Error &error) {
        outcome.called = true;
        outcome.routes = routes;
        outcome.error = error;
    });
    // Some real time for the import to start. No answer may come yet, as the clock has not moved
    // and the file is still being held.
    moraveltest::runMainLoopFor(50);
    EXPECT_FALSE(outcome.called);
    // One second past the limit, so the test does not hang on whether the limit itself already
    // counts as exceeded.
    manual.advanceSeconds(TNDocumentImportCoordinator::FilesTimeout + 1);
    ASSERT_TRUE(moraveltest::runMainLoopUntil([&] { return outcome.called; }));
    // A list without routes, not a missing one: the time-out ends the wait for the files but does
    // not void the result.
    EXPECT_TRUE(outcome.routes && outcome.routes->isEmpty());
    EXPECT_EQ(reasonOf(outcome.error), localized("timeout"));

    // The late file still reaches the network, not the outcome given.
    release.set_value();
    // The callback has had its one answer, so the late route can be seen in the store alone.
    ASSERT_TRUE(moraveltest::runMainLoopUntil([&] { return manager->allRoutes().size() == 1; }));
    EXPECT_EQ(manager->allRoutes().first()->title(), QStringLiteral("Late"));
}

TEST_F(TNDocumentImportCoordinatorTest, extensionsAreComparedAsTheyComeAndPathsLowerCased)
{
    // The path is lower-cased before its extension is compared, so capitals do no harm here.
    EXPECT_TRUE(coordinator->canImportFilePath(QStringLiteral("/a/b.GPX")));
    // Here igc is refused although an importer for it exists, as shown below, and the folder
    // import reads such files. A false answer therefore does not mean that the format cannot be
    // read.
    for (const char *path : {"/a/b.igc", "/a/b.gml", "/a/b.xml", "", "/a/b"})
        EXPECT_FALSE(coordinator->canImportFilePath(QString::fromLatin1(path))) << path;
    // The extension is looked up as it comes. Callers have to lower-case it first, or GPX finds no
    // importer.
    EXPECT_FALSE(TNDocumentImportCoordinator::importerForFileExtension(QStringLiteral("GPX")));
    EXPECT_TRUE(TNDocumentImportCoordinator::importerForFileExtension(QStringLiteral("igc")));
    EXPECT_EQ(TNDocumentImportCoordinator::validImportDocumentTypes().size(), 12);
}

TEST_F(TNDocumentImportCoordinatorTest, aGPXFileReadsAsALocationTrack)
{
    QVariantMap attributes;
    platform::Error error;
    const QString path = copyTestFile(QStringLiteral("aare-walk.gpx"));
    // Reads the file directly, without coordinator or store, and returns the track or null at
    // once.
    const auto track = GPXFileImport::trackWithContentsOfGPXFile(path, &attributes, &error);
    ASSERT_TRUE(track) << error.localizedDescription().toStdString();
    EXPECT_FALSE(track->isEmpty());
    // The track remembers the full path it was read from.
    EXPECT_EQ(track->propertyForKey(QStringLiteral("documentSourcePath")).toString(), path);

    // No file: nothing, and the error left alone.
    EXPECT_FALSE(GPXFileImport::trackWithContentsOfGPXFile(files.filePath(QStringLiteral("gone.gpx")), &attributes, &error));
    // The error is still empty from the successful read above. A caller can't tell a missing file
    // by the error and has to check the returned track.
    EXPECT_FALSE(error);

    const QString empty = writeFile(QStringLiteral("empty.gpx"),
                                    "<?xml version=\"1.0\"?><gpx version=\"1.1\" xmlns=\"http://www.topografix.com/GPX/1/1\"/>");
    // The file exists and is well-formed GPX, but holds no track. Unlike a missing file, this does
    // set the error.
    EXPECT_FALSE(GPXFileImport::trackWithContentsOfGPXFile(empty, &attributes, &error));
    EXPECT_EQ(reasonOf(error), localized("document contains no track"));
}

// ---- Adding to the network ----

TEST_F(TNDocumentImportCoordinatorTest, theGeoAttributeOptionsChooseToponymAndAltitude)
{
    auto updater = std::make_shared<RecordingAltitudeUpdater>();
    TNDocumentImportCoordinator::setAltitudeUpdater(updater);
    // As the rows show, 1 alone asks for both. Adding 2 to it narrows this to the toponym, adding
    // 4 to the altitude; 2 and 4 together, without the 1, give both again, and 0 asks for nothing.
    const struct
    {
        int options;
        bool toponym;
        bool altitude;
    } cases[] = {{1, true, true}, {3, true, false}, {5, false, true}, {6, true, true}, {0, false, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.options);
        // A new route for each row, so a placeholder set in an earlier row cannot pass for this
        // one's.
        auto route = storedRoute(QStringLiteral("Aare"));
        // Without a track the recorder would count nothing, and the altitude column would fail for
        // the wrong reason.
        ASSERT_TRUE(route->track());
        // The recorder counts across all rows, so each row looks at the difference.
        const int updatesBefore = updater->updates;
        TNDocumentImportCoordinator::updateGeoAttributesForRoute(route, c.options);
        // The placeholder goes in at once; the service's answer would replace it later.
        EXPECT_EQ(route->toponym() == localized("unknown"), c.toponym);
        EXPECT_EQ(updater->updates - updatesBefore, c.altitude ? 1 : 0);
    }
}

TEST_F(TNDocumentImportCoordinatorTest, aRouteWithoutUsableCentreGetsNoToponym)
{
    auto route = manager->addRoute();
    // Option 1 asks for the toponym too, so the missing course is what stops it. Not even the
    // placeholder is set.
    TNDocumentImportCoordinator::updateGeoAttributesForRoute(route, 1);
    EXPECT_TRUE(route->toponym().isEmpty());
}

TEST_F(TNDocumentImportCoordinatorTest, anImportedRouteKeepsAFreeNativeIdentifierAndGetsATitle)
{
    const QString identifier = TNRoute::createUniqueIdentifier(TNRoute::entityName());
    // A null string and an empty one: both count as having no title. The two rounds also use the
    // same identifier, which sets up the conflict checked at the end.
    for (const QString &title : {QString(), QStringLiteral("")}) {
        auto item = std::make_shared<TNImportRoute>();
        item->setIdentifier(identifier);
        item->setTitle(title);
        item->setCreationDate(utcDate("2019-04-01T12:00:00Z"));
        item->setCourseLocations(walk());
        std::shared_ptr<TNRoute> added;
        // The block has run by the time the call returns, so the result is checked without running
        // the main loop.
        TNDocumentImportCoordinator::addImportRoute(item, manager,
                                                    [&](const std::shared_ptr<TNRoute> &route, const platform::Error &) { added = route; });
        ASSERT_TRUE(added);
        EXPECT_EQ(added->title(), localized("untitled"));
    }
    // The first keeps the identifier, the second gets a fresh one: no route is replaced.
    const auto routes = manager->allRoutes();
    // Two routes, although both items carried one identifier.
    ASSERT_EQ(routes.size(), 2);
    EXPECT_TRUE(manager->routeWithIdentifier(identifier));
    EXPECT_NE(routes[0]->identifier(), routes[1]->identifier());
}

TEST_F(TNDocumentImportCoordinatorTest, aStoredLandmarkTakesOnlyNewerItemsAndNeverLosesAValue)
{
    auto landmark = manager->addLandmarkAtCoordinate({46.9, 7.4});
    ASSERT_TRUE(landmark);
    landmark->setTitle(QStringLiteral("Stored"));
    landmark->setComment(QStringLiteral("Kept comment"));
    landmark->setToponym(QStringLiteral("Bern"));
    // The date that decides: the items below are from 2019 and 2021, one on either side of it.
    landmark->setModificationDate(utcDate("2020-01-01T00:00:00Z"));

    // Builds an item with the stored landmark's identifier, another place and a title, but without
    // comment or toponym. Those two gaps test that stored values survive.
    auto item = [&](const char *date, const QString &title) {
        auto made = TNImportLandmark::importLandmarkWithCoordinate({46.5, 7.9});
        made->setIdentifier(landmark->identifier());
        made->setCreationDate(utcDate("2018-01-01T00:00:00Z"));
        made->setModificationDate(utcDate(date));
        made->setTitle(title);
        return made;
    };

    // An older copy changes nothing, not even the place.
    TNDocumentImportCoordinator::addImportLandmarks({item("2019-01-01T00:00:00Z", QStringLiteral("Old"))}, manager);
    EXPECT_EQ(landmark->title(), QStringLiteral("Stored"));
    EXPECT_NEAR(landmark->coordinate().latitude, 46.9, 1e-6);

    // A newer one updates what it has and leaves what it lacks.
    TNDocumentImportCoordinator::addImportLandmarks({item("2021-01-01T00:00:00Z", QStringLiteral("New"))}, manager);
    // The item of 2021 is newer than the stored 2020, so its title and place are taken over.
    EXPECT_EQ(landmark->title(), QStringLiteral("New"));
    EXPECT_EQ(landmark->comment(), QStringLiteral("Kept comment"));
    EXPECT_EQ(landmark->toponym(), QStringLiteral("Bern"));
    EXPECT_NEAR(landmark->coordinate().latitude, 46.5, 1e-6);
    // Both items were matched by their identifier, so neither was added as a second landmark.
    EXPECT_EQ(manager->countOfLandmarks(), 1);
}

// A landmark of a file whose position is no number is left out, and the error names it; the route
// and the file's other landmarks come in. A stored landmark is not moved by such an item.
TEST_F(TNDocumentImportCoordinatorTest, aLandmarkWithoutAPositionIsNamedAndLeftOutAlone)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    auto stored = manager->addLandmarkAtCoordinate({46.9, 7.4});
    ASSERT_TRUE(stored);
    // Older than the item aimed at it below, which is from 2021. By its date that item would win,
    // so its position is what has to keep it out.
    stored->setModificationDate(utcDate("2020-01-01T00:00:00Z"));

    // Each landmark gets a fresh identifier and a position that may be unusable. Title and dates
    // are always set, so the position is the one thing that can be wrong.
    auto landmark = [&](CLLocationCoordinate2D coordinate, const QString &title) {
        auto made = TNImportLandmark::importLandmarkWithCoordinate(coordinate);
        made->setIdentifier(TNLandmark::createUniqueIdentifier(TNLandmark::entityName()));
        made->setCreationDate(utcDate("2021-01-01T00:00:00Z"));
        made->setModificationDate(utcDate("2021-01-01T00:00:00Z"));
        made->setTitle(title);
        return made;
    };
    auto moved = landmark({nan, 7.5}, QStringLiteral("Moved"));
    // Takes the stored landmark's identifier, which turns this item into an update instead of an
    // addition.
    moved->setIdentifier(stored->identifier());
    auto item = std::make_shared<TNImportRoute>();
    item->setTitle(QStringLiteral("Walk"));
    item->setCreationDate(utcDate("2019-04-01T12:00:00Z"));
    item->setCourseLocations(walk());
    // One usable landmark and three others: a latitude that is no number, an infinite longitude,
    // and the update of the stored one.
    item->setWaypoints(TNImportLandmarkList{landmark({46.5, 7.9}, QStringLiteral("Kept")),
                                            landmark({nan, 7.9}, QStringLiteral("Lost")),
                                            landmark({46.6, std::numeric_limits<double>::infinity()}, QStringLiteral("Far")),
                                            moved});

    std::shared_ptr<TNRoute> added;
    platform::Error error;
    TNDocumentImportCoordinator::addImportRoute(item, manager, [&](const std::shared_ptr<TNRoute> &route, const platform::Error &e) {
        added = route;
        error = e;
    });
    // Route and error arrive together, so callers must not take an error as a sign that nothing
    // was added.
    ASSERT_TRUE(added);
    EXPECT_EQ(added->title(), QStringLiteral("Walk"));
    ASSERT_TRUE(error);
    const QString text = error.localizedDescription();
    EXPECT_TRUE(text.contains(QStringLiteral("“Lost”"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("“Far”"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("“Moved”"))) << text.toStdString();
    // Looked for without quotation marks, so the name of the sound landmark may not turn up
    // anywhere in the text.
    EXPECT_FALSE(text.contains(QStringLiteral("Kept"))) << text.toStdString();

    QStringList titles;
    for (const auto &each : manager->allLandmarksModifiedSince(std::nullopt))
        titles << each->title();
    titles.sort();
    // The empty title is that of the stored landmark, which never had one and sorts first. It also
    // shows that the refused update did not leave its title behind.
    EXPECT_EQ(titles, (QStringList{QString(), QStringLiteral("Kept")}));
    EXPECT_NEAR(stored->coordinate().latitude, 46.9, 1e-6);

    // Without such a landmark there is no error.
    auto sound = std::make_shared<TNImportRoute>();
    // No title is set, as it has no bearing on the landmarks.
    sound->setCreationDate(utcDate("2019-04-01T12:00:00Z"));
    sound->setCourseLocations(walk());
    sound->setWaypoints(TNImportLandmarkList{landmark({46.7, 7.9}, QStringLiteral("Fine"))});
    // Writes to the same two variables as before, so the error of the first call has to be
    // replaced by an empty one.
    TNDocumentImportCoordinator::addImportRoute(sound, manager, [&](const std::shared_ptr<TNRoute> &route, const platform::Error &e) {
        added = route;
        error = e;
    });
    EXPECT_TRUE(added);
    EXPECT_FALSE(error);
}

TEST_F(TNDocumentImportCoordinatorTest, aStoredCollectionStaysDynamicUnlessANewerItemSaysOtherwise)
{
    // A dynamic collection finds its routes by the predicate. An item that says nothing about this
    // must not turn it into a fixed one.
    auto collection = manager->addDynamicCollectionWithPredicate(platform::Predicate::withFormat(QStringLiteral("title == 'Aare'")));
    ASSERT_TRUE(collection);
    collection->setTitle(QStringLiteral("Dynamic"));
    collection->setModificationDate(utcDate("2020-01-01T00:00:00Z"));

    // Newer than the stored collection by its date, but without a title and without a word on
    // being dynamic. The comment is all it has to give.
    auto newer = std::make_shared<TNImportCollection>();
    newer->setIdentifier(collection->identifier());
    newer->setCreationDate(utcDate("2019-01-01T00:00:00Z"));
    newer->setModificationDate(utcDate("2021-01-01T00:00:00Z"));
    newer->setComment(QStringLiteral("From the file"));
    TNDocumentImportCoordinator::addImportCollections({newer}, manager);
    EXPECT_EQ(collection->title(), QStringLiteral("Dynamic"));
    EXPECT_EQ(collection->comment(), QStringLiteral("From the file"));
    EXPECT_TRUE(collection->isDynamic().toBool());

    auto unknown = std::make_shared<TNImportCollection>();
    unknown->setIdentifier(QStringLiteral("TNCollection_new"));
    unknown->setTitle(QStringLiteral("Made"));
    unknown->setCreationDate(utcDate("2019-01-01T00:00:00Z"));
    TNDocumentImportCoordinator::addImportCollections({unknown}, manager);
    // Found under the identifier from the item: an unknown collection is created under the name it
    // came with, unlike the route with a made-up identifier further up.
    auto made = manager->collectionWithIdentifier(QStringLiteral("TNCollection_new"));
    ASSERT_TRUE(made);
    EXPECT_EQ(made->title(), QStringLiteral("Made"));
}

// ---- Route export and XML files ----

class TNDocumentImportCoordinatorExportTest : public TNDocumentImportCoordinatorTest
{
protected:
    struct Exported
    {
        bool called = false;
        QStringList paths;
        platform::Error error;
    };

    // The folder is passed on as it is, neither checked nor created, so that a test can also name
    // one that does not exist.
    Exported exportRoutes(const RouteList &routes, const QString &folder)
    {
        Exported exported;
        coordinator->exportRoutes(routes, folder, TBDispatchQueue::mainQueue(), [&](const QStringList &paths, const platform::Error &error) {
            exported.called = true;
            exported.paths = paths;
            exported.error = error;
        });
        EXPECT_TRUE(moraveltest::runMainLoopUntil([&] { return exported.called; }, 30000));
        return exported;
    }
};

TEST_F(TNDocumentImportCoordinatorExportTest, routesOfOneTitleGetFilesOfTheirOwnBesideExistingOnes)
{
    // Occupies the name that the first route would otherwise get, so numbering has to begin with
    // that route already.
    const QString existing = writeFile(QStringLiteral("Aare.gpx"), "keep me");
    // Nothing in this title is fit for a file name, which makes the export fall back on the
    // creation date.
    auto dated = storedRoute(QStringLiteral("#?/ "));
    // Four routes, three files: the last one is new and has no course.
    const RouteList routes{storedRoute(QStringLiteral("Aare")), storedRoute(QStringLiteral("Aare")), dated,
                           manager->addRoute()};
    const Exported exported = exportRoutes(routes, files.path());
    EXPECT_FALSE(exported.error) << exported.error.localizedDescription().toStdString();

    // Built with the same formatter as the export uses, since the form of the date may vary with
    // the locale. The creation date can be dereferenced because storedRoute() sets it.
    const QString datedName = LocalizedShortDateFormatter::stringForFileNameWithShortDateTimeFormatForDate(*dated->creationDate())
                              + QStringLiteral(".gpx");
    QStringList names;
    for (const QString &path : exported.paths)
        names << QFileInfo(path).fileName();
    // Both lists are sorted, so the test makes no demand on the order in which the files are
    // reported.
    names.sort();
    QStringList expected{QStringLiteral("Aare-01.gpx"), QStringLiteral("Aare-02.gpx"), datedName};
    expected.sort();
    // The route without course is skipped.
    EXPECT_EQ(names, expected);

    QFile kept(existing);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    // The file that was there before is unchanged: the export moved on to free names instead of
    // overwriting it.
    EXPECT_EQ(kept.readAll(), QByteArray("keep me"));
    for (const QString &path : exported.paths) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        // Checks the content as well, for the numbered files and for the dated one.
        expectValidGPX11(QString::fromUtf8(file.readAll()));
    }
}

TEST_F(TNDocumentImportCoordinatorExportTest, aMissingFolderFailsAnExportButNotAnXMLWrite)
{
    // Two levels are missing, so creating just the last one would not be enough for the write
    // further down.
    const QString missing = files.filePath(QStringLiteral("missing/deeper"));
    const Exported exported = exportRoutes({storedRoute(QStringLiteral("Aare"))}, missing);
    EXPECT_TRUE(exported.error);
    // The path is reported even though the export failed. Callers have to look at the error before
    // they open it.
    EXPECT_EQ(exported.paths.size(), 1);
    // This has to be checked before the write below, which does create the folder.
    EXPECT_FALSE(QFileInfo::exists(missing));

    bool written = false;
    platform::Error writeError;
    const QString target = QDir(missing).filePath(QStringLiteral("doc.xml"));
    // The same missing folder as in the export, but here it is made on the way and no error
    // results.
    coordinator->writeXMLDocument(platform::XMLDocument::fromString(QStringLiteral("<a><b>text</b></a>")), target,
                                  TBDispatchQueue::mainQueue(), [&](const platform::Error &error) {
                                      written = true;
                                      writeError = error;
                                  });
    ASSERT_TRUE(moraveltest::runMainLoopUntil([&] { return written; }));
    EXPECT_FALSE(writeError) << writeError.localizedDescription().toStdString();

    bool read = false;
    std::optional<platform::XMLDocument> document;
    // Reads the file back, which proves that the content arrived and not just that no error was
    // reported.
    coordinator->readXMLDocumentFromFile(target, TBDispatchQueue::mainQueue(),
                                         [&](const std::optional<platform::XMLDocument> &made, const platform::Error &) {
                                             read = true;
                                             document = made;
                                         });
    ASSERT_TRUE(moraveltest::runMainLoopUntil([&] { return read; }));
    ASSERT_TRUE(document);
    EXPECT_TRUE(document->XMLString().contains(QStringLiteral("<b>text</b>")));
}

TEST_F(TNDocumentImportCoordinatorExportTest, readingAFileThatIsNoXMLGivesTheParsersError)
{
    // The file exists and can be read, so the error has to come from parsing its text.
    const QString path = writeFile(QStringLiteral("plain.xml"), "no <xml");
    bool read = false;
    std::optional<platform::XMLDocument> document;
    platform::Error error;
    coordinator->readXMLDocumentFromFile(path, TBDispatchQueue::mainQueue(),
                                         [&](const std::optional<platform::XMLDocument> &made, const platform::Error &e) {
                                             read = true;
                                             document = made;
                                             error = e;
                                         });
    ASSERT_TRUE(moraveltest::runMainLoopUntil([&] { return read; }));
    // No document and an error set: the two together tell a failed read from a successful one.
    EXPECT_FALSE(document);
    EXPECT_TRUE(error);
}

TEST_F(TNDocumentImportCoordinatorExportTest, anExportedRouteImportsBackAsTheSameRoute)
{
    auto route = storedRoute(QStringLiteral("Round trip"));
    // The export writes the app's own dialect, identifier included. The import of the same file
    // relies on it.
    const Exported exported = exportRoutes({route}, files.path());
    ASSERT_EQ(exported.paths.size(), 1);
    const Outcome outcome = importFile(exported.paths.first());
    ASSERT_TRUE(outcome.routes);
    // Being refused is the expected result: the route is still in the store, and the file leads
    // back to it.
    EXPECT_EQ(reasonOf(outcome.error), localized("routeAlreadyExisting"));
    // The same object as the one exported, so the round trip has made no copy.
    EXPECT_EQ(outcome.routes->first(), route);
}

} // namespace TNDocumentImportCoordinatorTests
