/*
 * Checks how a tile manager chooses its map source, loads tiles by HTTP, from a model or as
 * snapshots, and keeps them in memory and on disk. The fixture gives a test its own manager and
 * local tile server, while the sources are shared by the process and so are reset before a test.
 * Tests take one of two roads: load() asks for a single tile and waits for its handler on a
 * completion queue, and the fetch helpers run a request object on the manager's private queue,
 * which also feeds the request cache. Prefetch tests hold that queue closed, let it run, then read
 * the counts traced to standard error.
 */
#include "AbstractGeoSource.h"
#include "GeoLocationPixelProjection.h"
#include "GeoServiceSettings.h"
#include "GeoSourceManager.h"
#include "GeoSourceRequestCache.h"
#include "GeoTileURLBuilder.h"
#include "GoogleKeyholeGeoSource.h"
#include "HVUserDefaults.h"
#include "MKSatelliteGeoSource.h"
#include "MKVectorGeoSource.h"
#include "MVMapSnapshotter.h"
#include "OSMModelGeoSource.h"
#include "OSMRoadsGeoSource.h"
#include "OpenCycleMapGeoSource.h"
#include "OpenStreetMapGeoSource.h"

#include "GeoSource/GeoServiceTestSupport.h"
#include "OutputCapture.h"

#include "Platform/MapKit/BaseMapRenderer.h"
#include "Platform/MapKit/MapSnapshotter.h"
#include "Platform/Net/URLError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QSemaphore>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

namespace GeoSourceManagerTestsSupport {

// A tile picture whose colour tells its key, as a tile server would send it.
QByteArray tilePNG(std::uint64_t z, std::int64_t x, std::int64_t y)
{
    // Tile 14/8800/5373 gives red 140, green 8800 % 256 = 96 and blue 5373 % 256 = 253, so its
    // neighbour at 8801 differs in green. Keys whose x or y lie a multiple of 256 apart share a
    // colour; tests that tell tiles apart by their bytes need keys closer together than that.
    return moraveltest::flatPNG(QColor(int(z * 10 % 256), int(x % 256), int(y % 256)));
}

// A tile source served by the test's local server: "<base>/z/x/y.png". It accepts only PNG
// answers and may be held unready, as a source that must prepare itself is.
class ServedGeoSource : public AbstractGeoSource
{
public:
    explicit ServedGeoSource(QString identifier) : _identifier(std::move(identifier)) {}

    // Also names the source's folder in the disk cache, as the path checked in
    // DownloadsATileIntoTheDiskCache shows, so it has to differ from the identifiers of the real
    // sources.
    QString identifier() const override { return _identifier; }
    QString title() const override { return _identifier; }
    QString copyright() const override { return QStringLiteral("test"); }
    bool isATSCompliant() const override { return true; }
    QString contentFileExtension() const override { return QStringLiteral("png"); }
    // An empty base yields an empty URL, which the manager answers with "geoSource not available"
    // without asking the server. The query is appended as it stands and must bring its own
    // question mark: with "?apikey=K" the address ends in "/14/8800/5373.png?apikey=K".
    QUrl httpURLForGeoTreeReference(const GeoTreeReference &reference) const override
    {
        if (base.isEmpty())
            return {};
        return QUrl(QStringLiteral("%1/%2/%3/%4.png%5")
                        .arg(base)
                        .arg(reference.indexCoordinate.z)
                        .arg(reference.indexCoordinate.x)
                        .arg(reference.indexCoordinate.y)
                        .arg(query));
    }
    // Looks at the first four bytes alone; the hex escape ends before the P because P is no hex
    // digit. Null data fails as well, so the missing answer of a broken transfer is turned down
    // here just like a JPEG, and the manager has to tell the two cases apart.
    bool validateResult(const GeoSourceRequest *, const QByteArray &data) const override
    {
        return data.startsWith("\x89PNG");
    }
    using AbstractGeoSource::updateForLocation;
    // Being unready is reported by returning false after the delegate has been stored, so a test
    // can later play the source and send the readiness report through waitingTarget. The using
    // declaration above is needed because this override would otherwise hide the base class's
    // other overloads of the name.
    bool updateForLocation(CLLocationCoordinate2D, std::uint64_t, GeoSourceDelegate *target) override
    {
        if (ready.load())
            return true;
        setInitialisationState(GeoSourceStateInitializing);
        waitingTarget.store(target);
        return false;
    }

    // Address without a trailing slash, since the URL pattern adds one. It is set to the current
    // test's server in SetUp; clearing it makes the source one without an address.
    QString base;
    QString query;
    // Atomic, like waitingTarget, because the test changes or reads them on the main thread while
    // the manager may ask the source on another.
    std::atomic<bool> ready{true};
    std::atomic<GeoSourceDelegate *> waitingTarget{nullptr};

private:
    QString _identifier;
};

// Sources live for the process, as shared sources do: downloads may answer after a test.
ServedGeoSource &servedSource()
{
    static auto *source = new ServedGeoSource(QStringLiteral("geosource.test.served"));
    return *source;
}

// A model source that computes its tiles at once, on the asking thread.
class ProducingModelSource : public OSMModelGeoSource
{
public:
    QString identifier() const override { return QStringLiteral("geosource.test.model"); }
    QString contentFileExtension() const override { return QStringLiteral("png"); }
    bool isATSCompliant() const override { return true; }
    // The handler runs before this method returns, so the manager has to cope with an answer that
    // comes while it is still asking. Even x gives a tile and odd x gives error 7 of "test.model":
    // 8800 succeeds, 8801 fails. Both count as a call.
    void loadRequest(const GeoSourceRequestPtr &request, LoadCompletionHandler completionHandler) override
    {
        ++calls;
        const GeoTreeReference key = request->reference();
        if (key.indexCoordinate.x % 2)
            completionHandler({}, platform::Error(QStringLiteral("test.model"), 7), 3);
        else
            completionHandler(tilePNG(key.indexCoordinate.z, key.indexCoordinate.x, key.indexCoordinate.y), {}, 3);
    }
    // Keeps counting for the life of the process, as the source is shared, so a test has to
    // compare with a value read beforehand rather than with an absolute number.
    std::atomic<int> calls{0};
};

ProducingModelSource &modelSource()
{
    static auto *source = new ProducingModelSource;
    return *source;
}

// The coordinate is braced as x, y, z although URLs and disk paths put z first. The default source
// is looked up anew at each call, which makes the key usable before the source exists.
GeoTreeReference servedKey(std::int64_t x = 8800, std::int64_t y = 5373, std::uint64_t z = 14,
                           AbstractGeoSource *source = &servedSource())
{
    return GeoTreeReferenceMake({x, y, z}, 3, source);
}

// What a tile completion handler received.
struct Outcome
{
    // Raised last by the handler with release order and read with acquire order by load(), so a
    // waiting thread that sees 1 also sees the data, URL, error and origin written before it. The
    // fields below must not be read before that.
    std::atomic<int> calls{0};
    QByteArray data;
    QUrl fileURL;
    platform::Error error;
    // Starts at a value no test expects, since 0 is the origin of a load that failed before any
    // download: an untouched outcome can't pass for such a failure.
    std::uint64_t origin = 99;
    bool onCompletionQueue = false;
};

// The members a manager depends on, the server and the settings, are declared before it, so they
// are destroyed after it. TearDown still disposes the manager explicitly, while the server can
// take requests already on their way.
class GeoSourceManagerTests : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Comes first because the simulated network state outlasts a test: one that stops early
        // while offline would otherwise leave the next tests without a connection.
        geoservicetest::simulateReachableNetwork();
        // Stored choices are cleared before the manager below is created, so a default map or
        // overlay switch left by an earlier run can't decide what this manager offers.
        for (const QString &key : managedKeys())
            HVUserDefaults::standardUserDefaults()->removeObjectForKey(key);
        // Files and unavailable marks of earlier tests would answer from disk.
        QDir(GeoSourceRequestCache::applicationCachesDirectory()).removeRecursively();
        // The source outlives the fixture, but the server doesn't: without this the source would
        // still point at the address of the previous test's server. Query, readiness and state are
        // put back for the same reason, as FailuresReachTheHandlerOnceWithTheirCodes and others
        // change them.
        servedSource().base = server.address(QStringLiteral("/tiles"));
        servedSource().query.clear();
        servedSource().ready.store(true);
        servedSource().setInitialisationState(GeoSourceStateInitialized);
        // Redirects the real OpenStreetMap source, the default map of these tests, to the local
        // server. Its tiles are therefore requested under "/osm" and those of ServedGeoSource
        // under "/tiles".
        settings.set(GeoTileURLBuilder::OpenStreetMapBaseAddressKey, server.address(QStringLiteral("/osm")));
        manager = GeoSourceManager::create();
    }
    void TearDown() override
    {
        // The order matters: cancel first so no new work starts, let the private queue run out,
        // let answers arrive through the main loop, and dispose the manager last. Disposing
        // earlier would leave those answers to a manager already taken down.
        manager->cancelLoading();
        drainPrivateQueue();
        // Let answers under way arrive while the server is still there.
        moraveltest::runMainLoopFor(50);
        manager->dispose();
        for (const QString &key : managedKeys())
            HVUserDefaults::standardUserDefaults()->removeObjectForKey(key);
    }

    // Lists the user defaults that the tests here write through the manager or by hand. A test
    // that stores under a further key has to add it, or its value stays behind for the tests that
    // follow.
    static QStringList managedKeys()
    {
        return {GeoSourceManager::DefaultMapTileGeoSourceKey, GeoSourceManager::DisplayGradientsKey,
                GeoSourceManager::DisplaySkiResortsKey, GeoSourceManager::DisplayTrailSymbolsKey,
                GeoSourceManager::DisplayCyclingSymbolsKey};
    }

    // The served picture is the one tilePNG() makes for the same key, so a test can check both
    // that a tile arrived and that it's the right one. The prefix needs a leading slash, for
    // example "/osm" for "/osm/14/8800/5373.png".
    void serveTile(const QString &prefix, std::uint64_t z, std::int64_t x, std::int64_t y)
    {
        LocalHttpServer::Route route;
        route.body = tilePNG(z, x, y);
        route.headers = {{"Content-Type", "image/png"}};
        server.setRoute(QStringLiteral("%1/%2/%3/%4.png").arg(prefix).arg(z).arg(x).arg(y), route);
    }

    // Counts exact matches of the whole request string since the server started. The list isn't
    // cleared between loads, so tests that load a tile repeatedly expect a running total or
    // subtract an earlier count.
    int requestsFor(const QString &path) const { return int(server.requests().count(path)); }

    std::shared_ptr<Outcome> load(const GeoTreeReference &reference)
    {
        // Shared with the handler rather than kept on the stack: if the wait below times out and
        // the caller is gone, a late answer still writes into a living object.
        auto outcome = std::make_shared<Outcome>();
        manager->loadTileForReference(reference, completionQueue,
                                      [outcome, queue = completionQueue](const QByteArray &data, const QUrl &fileURL,
                                                                         const platform::Error &error,
                                                                         std::uint64_t origin) {
                                          outcome->data = data;
                                          outcome->fileURL = fileURL;
                                          outcome->error = error;
                                          outcome->origin = origin;
                                          // Asked inside the handler, the one place where the
                                          // answer tells which queue the manager called back on.
                                          outcome->onCompletionQueue = queue->isCurrentDispatchQueue();
                                          outcome->calls.fetch_add(1, std::memory_order_release);
                                      });
        // An ASSERT can't be used in a function that returns a value, so a time-out is recorded as
        // a failure and the outcome comes back with calls still 0 and origin 99.
        EXPECT_TRUE(moraveltest::runMainLoopUntil([&] { return outcome->calls.load(std::memory_order_acquire) > 0; }));
        return outcome;
    }

    // Waits until the private queue has run what was handed to it so far.
    void drainPrivateQueue() { manager->dispatchQueue()->synchronouslyDispatchBlock([] {}); }

    LocalHttpServer server;
    geoservicetest::SettingsScope settings;
    std::shared_ptr<GeoSourceManager> manager;
    // A serial queue that is neither the main queue nor the manager's private one, so
    // onCompletionQueue proves that the manager handed the answer over. Being serial, it also lets
    // a test wait for pending handlers by running an empty block on it.
    TBDispatchQueuePtr completionQueue = TBDispatchQueue::serialDispatchQueueWithLabel(QStringLiteral("test.completion"));
};

} // namespace GeoSourceManagerTestsSupport

using namespace GeoSourceManagerTestsSupport;

// ---- Catalogue, default source, overlays ----

TEST_F(GeoSourceManagerTests, CatalogueOffersOnlySecureSources)
{
    QStringList identifiers;
    for (AbstractGeoSource *source : manager->allMapTileGeoSources())
        identifiers << source->identifier();
    // The order counts, not just the content: the first entry is the standard map and the one the
    // manager falls back on when a stored choice can't be used.
    EXPECT_EQ(identifiers, QStringList({"geosource.openstreetmap.mapnik", "geosource.mapbox.topo",
                                        "geosource.thunderforest.landscape", "geosource.thunderforest.outdoors",
                                        "geosource.openstreetmap.cycle", "geosource.mapbox.satellite",
                                        "geosource.google.terrain", "geosource.google.keyhole"}));
    EXPECT_EQ(manager->standardMapTileGeoSource(), OpenStreetMapGeoSource::sharedGeoSource());
    EXPECT_EQ(manager->mapTileGeoSourceForIdentifier(QStringLiteral("geosource.openstreetmap.cycle")),
              OpenCycleMapGeoSource::sharedGeoSource());
    // Offered, but not a map of the catalogue.
    EXPECT_EQ(manager->mapTileGeoSourceForIdentifier(QStringLiteral("geosource.mapquest.osm")), nullptr);

    // Roads is the sole overlay of this group that is offered. The null results explain why the
    // switches in OverlaySwitchesOfUnofferedSourcesStayOff read as off even after they were turned
    // on.
    EXPECT_EQ(manager->roadsGeoSource(), OSMRoadsGeoSource::sharedGeoSource());
    EXPECT_EQ(manager->contourGeoSource(), nullptr);
    EXPECT_EQ(manager->hillshadingGeoSource(), nullptr);
    EXPECT_EQ(manager->gradientsGeoSource(), nullptr);
    EXPECT_EQ(manager->skiResortsGeoSource(), nullptr);
    EXPECT_EQ(manager->trailSymbolsGeoSource(), nullptr);
    EXPECT_EQ(manager->cyclingGeoSource(), nullptr);
}

TEST_F(GeoSourceManagerTests, DefaultSourceFollowsTheStoredChoice)
{
    auto defaults = HVUserDefaults::standardUserDefaults();
    // With nothing stored there is no chosen default, yet a usable map is still returned. The two
    // calls answer different questions: whether the user has chosen, and which map to show.
    EXPECT_FALSE(manager->hasDefaultMapTileGeoSource());
    EXPECT_EQ(manager->defaultMapTileGeoSource(), OpenStreetMapGeoSource::sharedGeoSource());

    // A choice no longer offered falls back to the first map and stays stored.
    defaults->setObject(QStringLiteral("geosource.mapquest.osm"), GeoSourceManager::DefaultMapTileGeoSourceKey);
    // The fixture's manager has already given its default, so a new manager is made after each
    // stored value to see how the choice is read at the start. hasDefaultMapTileGeoSource() is
    // true here though the choice can't be honoured, because it reflects what is stored.
    auto fresh = GeoSourceManager::create();
    EXPECT_TRUE(fresh->hasDefaultMapTileGeoSource());
    EXPECT_EQ(fresh->defaultMapTileGeoSource(), OpenStreetMapGeoSource::sharedGeoSource());
    EXPECT_EQ(defaults->stringForKey(GeoSourceManager::DefaultMapTileGeoSourceKey),
              QStringLiteral("geosource.mapquest.osm"));

    defaults->setObject(QStringLiteral("geosource.openstreetmap.cycle"), GeoSourceManager::DefaultMapTileGeoSourceKey);
    auto another = GeoSourceManager::create();
    EXPECT_EQ(another->defaultMapTileGeoSource(), OpenCycleMapGeoSource::sharedGeoSource());

    // An offered map whose address ships empty (the topographic style) would show no tile: the
    // first map with addresses stands in, and the choice stays stored.
    defaults->setObject(QStringLiteral("geosource.mapbox.topo"), GeoSourceManager::DefaultMapTileGeoSourceKey);
    auto withoutStyle = GeoSourceManager::create();
    EXPECT_EQ(withoutStyle->defaultMapTileGeoSource(), OpenStreetMapGeoSource::sharedGeoSource());
    EXPECT_EQ(defaults->stringForKey(GeoSourceManager::DefaultMapTileGeoSourceKey), QStringLiteral("geosource.mapbox.topo"));
}

TEST_F(GeoSourceManagerTests, SettingTheDefaultStoresPurgesAndNotifies)
{
    AbstractGeoSource *cycle = OpenCycleMapGeoSource::sharedGeoSource();
    QList<AbstractGeoSource *> posted;
    std::atomic<bool> onMainThread = true;
    const QThread *mainThread = QThread::currentThread();
    int token = 0;
    // The token's address identifies the observer, and the block refers to locals of this test.
    // The observer must therefore be removed before the test returns, or a later post would reach
    // variables that are gone.
    manager->addObserver(&token, GeoSourceDidChangeNotification, [&](const platform::Notification &note) {
        onMainThread = onMainThread && QThread::currentThread() == mainThread;
        posted << GeoSourceManager::geoSourceFromNotification(note);
    });

    // This request belongs to the test's source, neither to the old default map nor to the new
    // one. That it's gone and disposed after the change shows that the whole request cache is
    // emptied, not just the tiles of the map being replaced.
    const auto cached = GeoSourceRequest::requestWithReference(servedKey());
    manager->tests_cache()->storeGeoSourceRequest(cached);
    manager->setDefaultMapTileGeoSource(cycle);
    EXPECT_EQ(HVUserDefaults::standardUserDefaults()->stringForKey(GeoSourceManager::DefaultMapTileGeoSourceKey),
              QStringLiteral("geosource.openstreetmap.cycle"));
    EXPECT_EQ(manager->defaultMapTileGeoSource(), cycle);
    EXPECT_EQ(manager->tests_cache()->count(), 0u);
    EXPECT_TRUE(cached->isDisposed());
    // Posted later, on the main queue.
    EXPECT_TRUE(posted.isEmpty());
    // The main loop hasn't run since the default was set, which is why nothing was posted until
    // now. The stored value, the new default and the purge, by contrast, are in place as soon as
    // the setter returns.
    ASSERT_TRUE(moraveltest::runMainLoopUntil([&] { return !posted.isEmpty(); }));
    EXPECT_EQ(posted, QList<AbstractGeoSource *>{cycle});
    EXPECT_TRUE(onMainThread);

    // The same source again: nothing written, purged or posted.
    manager->tests_cache()->storeGeoSourceRequest(GeoSourceRequest::requestWithReference(servedKey()));
    // The cache holds a request again, so a purge would show as a count of 0. The short run of the
    // main loop gives a mistaken late post time to arrive before the list is checked.
    manager->setDefaultMapTileGeoSource(cycle);
    moraveltest::runMainLoopFor(50);
    EXPECT_EQ(posted.size(), 1);
    EXPECT_EQ(manager->tests_cache()->count(), 1u);

    // No source: reported, the choice removed, the first map posted.
    OutputCapture capture;
    // A null source trips both expectations but isn't refused: it means going back to no choice.
    // Observers receive the first map rather than null, and the cache is purged as for any real
    // change.
    manager->setDefaultMapTileGeoSource(nullptr);
    ASSERT_TRUE(moraveltest::runMainLoopUntil([&] { return posted.size() == 2; }));
    const QByteArray log = capture.standardError();
    EXPECT_TRUE(log.contains("#ensure failed for geoSource != nil")) << log.constData();
    EXPECT_TRUE(log.contains("#ensure failed for [self mapTileGeoSourceForIdentifier:geoSource.identifier] != nil"));
    EXPECT_FALSE(manager->hasDefaultMapTileGeoSource());
    EXPECT_EQ(posted.last(), OpenStreetMapGeoSource::sharedGeoSource());
    EXPECT_EQ(manager->tests_cache()->count(), 0u);
    manager->removeObserver(&token, GeoSourceDidChangeNotification);
}

TEST_F(GeoSourceManagerTests, ASourceOutsideTheCatalogueStillBecomesTheDefault)
{
    OutputCapture capture;
    // Being outside the catalogue is reported but doesn't undo the choice: the manager returns
    // this very object although a lookup by its identifier finds nothing.
    manager->setDefaultMapTileGeoSource(&servedSource());
    EXPECT_TRUE(capture.standardError().contains(
        "#ensure failed for [self mapTileGeoSourceForIdentifier:geoSource.identifier] != nil"));
    EXPECT_EQ(manager->defaultMapTileGeoSource(), &servedSource());
}

TEST_F(GeoSourceManagerTests, SubstituteBeyondTheDefaultsZoomRange)
{
    const CLLocationCoordinate2D point{48.1, 11.5};
    // Zooms 18 and 0 stay with the default map, while 20 is past its range and goes to another
    // source. The switch therefore lies above 18, and the low end of the scale needs no
    // substitute.
    EXPECT_EQ(manager->mapTileGeoSourceForCoordinate(point, 18), OpenStreetMapGeoSource::sharedGeoSource());
    EXPECT_EQ(manager->mapTileGeoSourceForCoordinate(point, 20), GoogleKeyholeGeoSource::sharedGeoSource());
    EXPECT_EQ(manager->mapTileGeoSourceForCoordinate(point, 0), OpenStreetMapGeoSource::sharedGeoSource());
}

TEST_F(GeoSourceManagerTests, OverlaySwitchesOfUnofferedSourcesStayOff)
{
    int posts = 0;
    int token = 0;
    manager->addObserver(&token, GeoSourceDidChangeOverlaysDisplayNotification,
                         [&](const platform::Notification &) { ++posts; });
    // Pairs a stored key with its getter and setter so that one loop can put the four switches
    // through the same steps.
    struct Switch
    {
        QString key;
        std::function<bool()> get;
        std::function<void(bool)> set;
    };
    const GeoSourceManager *m = manager.get();
    Q_UNUSED(m);
    const QList<Switch> switches = {
        {GeoSourceManager::DisplayGradientsKey, [&] { return manager->displayGradients(); },
         [&](bool v) { manager->setDisplayGradients(v); }},
        {GeoSourceManager::DisplaySkiResortsKey, [&] { return manager->displaySkiResorts(); },
         [&](bool v) { manager->setDisplaySkiResorts(v); }},
        {GeoSourceManager::DisplayTrailSymbolsKey, [&] { return manager->displayTrailSymbols(); },
         [&](bool v) { manager->setDisplayTrailSymbols(v); }},
        {GeoSourceManager::DisplayCyclingSymbolsKey, [&] { return manager->displayCyclingSymbols(); },
         [&](bool v) { manager->setDisplayCyclingSymbols(v); }},
    };
    for (const Switch &s : switches) {
        SCOPED_TRACE(s.key.toStdString());
        const int before = posts;
        s.set(true);
        // Written and posted at once, yet off while its overlay is not offered.
        EXPECT_EQ(posts, before + 1);
        EXPECT_NE(HVUserDefaults::standardUserDefaults()->boolForKey(s.key), 0);
        EXPECT_FALSE(s.get());
        // Since the switch still reads as off, turning it on a second time counts as a change and
        // posts again. Turning it off then matches what it reads and posts nothing, so the total
        // stays at two.
        s.set(true);
        EXPECT_EQ(posts, before + 2);
        s.set(false);
        EXPECT_EQ(posts, before + 2);
    }
    manager->removeObserver(&token, GeoSourceDidChangeOverlaysDisplayNotification);
}

TEST_F(GeoSourceManagerTests, ReadinessReportsPostOnlyForReadySources)
{
    QList<AbstractGeoSource *> posted;
    int token = 0;
    manager->addObserver(&token, GeoSourceDidBecameReadyNotification, [&](const platform::Notification &note) {
        posted << GeoSourceManager::geoSourceFromNotification(note);
    });
    // From another thread: delivered later on the main thread.
    auto worker = TBDispatchQueue::serialDispatchQueueWithLabel(QStringLiteral("test.worker"));
    // Both reports are made away from the main thread, the failed state first. If that one were
    // posted too, it would stand ahead of the valid entry in the list, and the comparison with a
    // single entry would fail.
    worker->synchronouslyDispatchBlock([&] {
        manager->geoSource(&servedSource(), GeoSourceStateFailed);
        manager->geoSource(&servedSource(), GeoSourceStateInitialized);
    });
    ASSERT_TRUE(moraveltest::runMainLoopUntil([&] { return !posted.isEmpty(); }));
    moraveltest::runMainLoopFor(20);
    EXPECT_EQ(posted, QList<AbstractGeoSource *>{&servedSource()});
    // On the main thread: at once.
    manager->geoSource(&servedSource(), GeoSourceStateInitialized);
    // The main loop isn't run between the report and this check, so the second post must have been
    // delivered inside the call itself.
    EXPECT_EQ(posted.size(), 2);
    manager->removeObserver(&token, GeoSourceDidBecameReadyNotification);
}

// ---- Tile loading: the HTTP road ----

TEST_F(GeoSourceManagerTests, DownloadsATileIntoTheDiskCache)
{
    serveTile(QStringLiteral("/tiles"), 14, 8800, 5373);
    const GeoTreeReference key = servedKey();
    const QString diskPath = GeoSourceRequestCache::diskCachePathForGeoTreeReference(key);
    const auto outcome = load(key);
    EXPECT_EQ(outcome->calls.load(), 1);
    EXPECT_EQ(outcome->data, tilePNG(14, 8800, 5373));
    EXPECT_EQ(outcome->fileURL, QUrl::fromLocalFile(diskPath));
    EXPECT_TRUE(outcome->error.isNull()) << outcome->error.description().toStdString();
    EXPECT_EQ(outcome->origin, GeoSourceManager::TileOriginLoaded);
    EXPECT_TRUE(outcome->onCompletionQueue);
    // The tile's folder is its x and y divided by 100: 8800 and 5373 give "88,53". This keeps
    // tiles of one area together without putting a whole zoom level in one folder. The layer
    // number 3 of the key doesn't appear in this part of the path.
    EXPECT_TRUE(diskPath.endsWith(QStringLiteral("/geosource.test.served/14/88,53/8800,5373.png")))
        << diskPath.toStdString();
    QFile file(diskPath);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), outcome->data);

    // Again, from a manager that never saw it: the file answers, the server is not asked.
    auto other = GeoSourceManager::create();
    // load() works on the fixture's manager, so the new one is swapped in for the second load. It
    // must be swapped back before "other" is disposed, or the fixture would lose the manager that
    // TearDown still needs.
    manager.swap(other);
    const auto again = load(key);
    EXPECT_EQ(again->data, outcome->data);
    EXPECT_EQ(requestsFor(QStringLiteral("/tiles/14/8800/5373.png")), 1);
    manager.swap(other);
    other->dispose();

    // A file older than 14 days is stale: the server is asked again and the file replaced.
    ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addDays(-15), QFileDevice::FileModificationTime));
    // The file was still open from the read above because Qt sets file times through an open file
    // only. It's closed before the reload so that the old handle doesn't stay on a file about to
    // be replaced.
    file.close();
    LocalHttpServer::Route newer;
    // A picture made for another key, so its bytes differ from the first answer. Getting it back
    // proves that the tile came from the server and not from the stale file or from memory.
    newer.body = tilePNG(1, 2, 3);
    server.setRoute(QStringLiteral("/tiles/14/8800/5373.png"), newer);
    const auto refreshed = load(key);
    EXPECT_EQ(refreshed->data, tilePNG(1, 2, 3));
    EXPECT_EQ(requestsFor(QStringLiteral("/tiles/14/8800/5373.png")), 2);
    QFile replaced(diskPath);
    ASSERT_TRUE(replaced.open(QIODevice::ReadOnly));
    EXPECT_EQ(replaced.readAll(), tilePNG(1, 2, 3));
}

TEST_F(GeoSourceManagerTests, ARealSourceLoadsFromItsConfiguredBaseAddress)
{
    serveTile(QStringLiteral("/osm"), 14, 8800, 5373);
    const auto outcome =
        load(GeoTreeReferenceMake({8800, 5373, 14}, 0, OpenStreetMapGeoSource::sharedGeoSource()));
    EXPECT_EQ(outcome->data, tilePNG(14, 8800, 5373));
    // Compares with the number itself, while the test above uses TileOriginLoaded for the same
    // kind of load, so renumbering that constant would show up here.
    EXPECT_EQ(outcome->origin, 3u);
    EXPECT_EQ(requestsFor(QStringLiteral("/osm/14/8800/5373.png")), 1);
}

TEST_F(GeoSourceManagerTests, FailuresReachTheHandlerOnceWithTheirCodes)
{
    // No address: nothing is asked of the server.
    servedSource().base.clear();
    const auto noURL = load(servedKey());
    EXPECT_TRUE(noURL->data.isNull());
    EXPECT_TRUE(noURL->fileURL.isEmpty());
    // A load that can't begin still ends in an ordinary URL error: -1008, the code for an
    // unavailable resource. Origin 0 marks that no download took place, in contrast to the 3 of a
    // tile that was fetched and then rejected.
    EXPECT_EQ(noURL->error.domain(), platform::Error::UrlDomain);
    EXPECT_EQ(noURL->error.code(), -1008);
    EXPECT_EQ(noURL->error.localizedDescription(), QStringLiteral("geoSource not available"));
    EXPECT_EQ(noURL->error.userInfo().value(QStringLiteral("geoSource")).toString(), QStringLiteral("AbstractGeoSource"));
    EXPECT_EQ(noURL->origin, 0u);
    EXPECT_TRUE(noURL->onCompletionQueue);

    // Not ready yet: the address is named (its key cut out), and the source's later report posts.
    servedSource().base = server.address(QStringLiteral("/tiles"));
    servedSource().query = QStringLiteral("?apikey=SECRET123");
    servedSource().ready.store(false);
    const auto notReady = load(servedKey());
    EXPECT_TRUE(notReady->data.isNull());
    EXPECT_TRUE(notReady->fileURL.isEmpty());
    EXPECT_EQ(notReady->error.code(), -1008);
    EXPECT_EQ(notReady->error.localizedDescription(), QStringLiteral("source not yet ready"));
    // The error carries the address for diagnosis, so the query must be stripped before the error
    // is built. Both the URL and the printed description are checked, as either may end up in a
    // log.
    const QString named = notReady->error.userInfo().value(platform::Error::UrlKey).toUrl().toString();
    EXPECT_TRUE(named.startsWith(server.address(QStringLiteral("/tiles/14/8800/5373.png")))) << named.toStdString();
    EXPECT_FALSE(named.contains(QStringLiteral("SECRET123"))) << named.toStdString();
    EXPECT_FALSE(notReady->error.description().contains(QStringLiteral("SECRET123")));
    EXPECT_EQ(notReady->origin, 0u);
    // The manager passes itself as the delegate, which is how the source can report back once it's
    // ready. The empty request list below covers both loads so far: neither the missing address
    // nor the unready source led to a download.
    EXPECT_EQ(servedSource().waitingTarget.load(), manager.get());
    EXPECT_TRUE(server.requests().isEmpty());

    std::atomic<int> readyPosts = 0;
    int token = 0;
    manager->addObserver(&token, GeoSourceDidBecameReadyNotification,
                         [&](const platform::Notification &note) {
                             if (GeoSourceManager::geoSourceFromNotification(note) == &servedSource())
                                 ++readyPosts;
                         });
    servedSource().ready.store(true);
    // Plays the source's late report. It's sent on the main thread, so the notification is posted
    // within the call and can be counted without running the main loop.
    servedSource().waitingTarget.load()->geoSource(&servedSource(), GeoSourceStateInitialized);
    EXPECT_EQ(readyPosts.load(), 1);
    manager->removeObserver(&token, GeoSourceDidBecameReadyNotification);

    // An image the source rejects, as a server's placeholder for a tile it lacks: no data, the
    // file's URL, and the tile is not asked for again.
    servedSource().query.clear();
    LocalHttpServer::Route placeholder;
    // A genuine picture, but a JPEG, so it's the PNG check of ServedGeoSource that turns it down
    // and not a fault in the transfer.
    placeholder.body = LocalHttpServer::tileImageData(QStringLiteral("placeholder"), {256, 256}, "jpeg");
    placeholder.headers = {{"Content-Type", "image/jpeg"}};
    server.setRoute(QStringLiteral("/tiles/14/8801/5373.png"), placeholder);
    const GeoTreeReference rejectedKey = servedKey(8801);
    const auto rejected = load(rejectedKey);
    EXPECT_TRUE(rejected->data.isNull());
    EXPECT_EQ(rejected->fileURL,
              QUrl::fromLocalFile(GeoSourceRequestCache::diskCachePathForGeoTreeReference(rejectedKey)));
    EXPECT_EQ(rejected->error.code(), -1008);
    EXPECT_EQ(rejected->error.localizedDescription(), QStringLiteral("validateData failed"));
    EXPECT_EQ(rejected->origin, 3u);
    EXPECT_FALSE(QFileInfo::exists(GeoSourceRequestCache::diskCachePathForGeoTreeReference(rejectedKey)));
    // The refusal is remembered: this load and the one through a second manager end with the same
    // code, and the server's count stays at 1 after three loads. The mark therefore can't live in
    // the first manager's memory alone.
    const auto rejectedAgain = load(rejectedKey);
    EXPECT_EQ(rejectedAgain->error.code(), -1008);
    EXPECT_TRUE(rejectedAgain->data.isNull());
    // A manager of a later run knows it too.
    auto later = GeoSourceManager::create();
    later.swap(manager);
    EXPECT_EQ(load(rejectedKey)->error.code(), -1008);
    later.swap(manager);
    later->dispose();
    EXPECT_EQ(requestsFor(QStringLiteral("/tiles/14/8801/5373.png")), 1);
}

TEST_F(GeoSourceManagerTests, WrongAnswersAreNeverKeptAsTiles)
{
    // A real source, which takes what the base class accepts. Bounds: each load ends within the
    // source's 30 s time-out (here at once); a rejected answer is neither retried nor
    // remembered, so each load asks the server exactly once.
    AbstractGeoSource *source = OpenStreetMapGeoSource::sharedGeoSource();
    // Raised before use, so the first answer gets x 8811. The check after the loop uses 8820 and
    // expects exactly one request there, which leaves room for nine answers; a tenth would land on
    // that tile, and the later x values need moving first.
    std::int64_t x = 8810;
    for (const geoservicetest::WrongTileAnswer &answer : geoservicetest::wrongTileAnswers()) {
        SCOPED_TRACE(answer.name);
        const GeoTreeReference key = GeoTreeReferenceMake({++x, 5373, 14}, 0, source);
        const QString path = QStringLiteral("/osm/14/%1/5373.png").arg(x);
        const QString diskPath = GeoSourceRequestCache::diskCachePathForGeoTreeReference(key);
        LocalHttpServer::Route wrong;
        wrong.body = answer.body;
        wrong.headers = {{"Content-Type", answer.contentType}};
        server.setRoute(path, wrong);

        // Here the base class's own check rejects the answer. Unlike the refusal by a source's own
        // rule in the test above, it leaves no mark, which the growing count shows: one request
        // now, two after the next load, three once the server answers properly.
        const auto rejected = load(key);
        EXPECT_EQ(rejected->calls.load(), 1);
        EXPECT_TRUE(rejected->data.isNull());
        EXPECT_EQ(rejected->error.code(), -1008);
        EXPECT_EQ(rejected->error.localizedDescription(), QStringLiteral("validateData failed"));
        EXPECT_EQ(rejected->origin, 3u);
        EXPECT_EQ(requestsFor(path), 1);
        EXPECT_FALSE(QFileInfo::exists(diskPath));

        // A manager of a later run asks the server again: nothing on disk or in the download
        // manager's memory answers for the tile.
        auto later = GeoSourceManager::create();
        later.swap(manager);
        const auto again = load(key);
        later.swap(manager);
        later->dispose();
        EXPECT_EQ(again->error.localizedDescription(), QStringLiteral("validateData failed"));
        EXPECT_EQ(requestsFor(path), 2);

        // Once the server answers right, the tile loads and is kept.
        serveTile(QStringLiteral("/osm"), 14, x, 5373);
        const auto right = load(key);
        EXPECT_TRUE(right->error.isNull()) << right->error.description().toStdString();
        EXPECT_EQ(right->data, tilePNG(14, x, 5373));
        EXPECT_EQ(requestsFor(path), 3);
        QFile file(diskPath);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), tilePNG(14, x, 5373));
    }

    // A wrong answer an earlier version kept on disk, fresh by its age, is fetched anew.
    const GeoTreeReference kept = GeoTreeReferenceMake({8820, 5373, 14}, 0, source);
    const QString keptPath = GeoSourceRequestCache::diskCachePathForGeoTreeReference(kept);
    // Puts a wrong answer where a valid tile would lie. The file has just been written, so its age
    // can't be the reason for fetching again; the manager has to look at the content before it
    // trusts a file.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(keptPath).path()));
    QFile page(keptPath);
    ASSERT_TRUE(page.open(QIODevice::WriteOnly));
    page.write(geoservicetest::wrongTileAnswers().first().body);
    page.close();
    serveTile(QStringLiteral("/osm"), 14, 8820, 5373);
    const auto refetched = load(kept);
    EXPECT_TRUE(refetched->error.isNull()) << refetched->error.description().toStdString();
    EXPECT_EQ(refetched->data, tilePNG(14, 8820, 5373));
    EXPECT_EQ(requestsFor(QStringLiteral("/osm/14/8820/5373.png")), 1);
}

TEST_F(GeoSourceManagerTests, AFailedTransferDoesNotMarkTheTile)
{
    // Offline, the source's check of the missing answer must not mark the tile unavailable:
    // once the network is back, the tile loads.
    platform::NetworkReachability::simulate(0);
    // The monitor learns of the change through the main loop. Loading before it has noticed could
    // still reach the server, and the tile would arrive instead of failing.
    ASSERT_TRUE(moraveltest::runMainLoopUntil(
        [] { return HVNetworkMonitor::sharedMonitor()->state() != HVNetworkMonitorStateReachable; }));
    serveTile(QStringLiteral("/tiles"), 14, 8802, 5373);
    const auto offline = load(servedKey(8802));
    EXPECT_TRUE(offline->data.isNull());
    // The download manager's own error, not the rejection.
    EXPECT_FALSE(offline->error.isNull());
    EXPECT_NE(offline->error.code(), platform::URLError::ResourceUnavailable)
        << offline->error.description().toStdString();
    EXPECT_EQ(offline->origin, 3u);
    // The connection is restored before the same tile is loaded again. Had the failed attempt left
    // an unavailable mark, this load would end with -1008 and not with the picture.
    geoservicetest::simulateReachableNetwork();
    const auto online = load(servedKey(8802));
    EXPECT_TRUE(online->error.isNull()) << online->error.description().toStdString();
    EXPECT_EQ(online->data, tilePNG(14, 8802, 5373));
}

// A tile address that redirects to itself: the load ends with the error of a chain too long
// (-1007) after the first request and 5 redirects, not fetched again. Qt at times sends one of
// them again on a fresh connection, so up to three times 6 (18) reach the server; before, Qt's
// limit of 50 and three refetches made 204. No file and no mark are left: the next load asks
// again.
TEST_F(GeoSourceManagerTests, ARedirectLoopEndsTheTileLoadWithAnErrorAfterFiveHops)
{
    const QString path = QStringLiteral("/tiles/14/8803/5373.png");
    LocalHttpServer::Route loop;
    loop.redirectTo = server.address(path);
    server.setRoute(path, loop);
    for (int attempt = 0; attempt < 2; ++attempt) {
        SCOPED_TRACE(attempt);
        // The server's list keeps growing over both attempts, so the count is taken as a
        // difference. A second attempt with no requests of its own would mean that the first had
        // left a mark.
        const int before = requestsFor(path);
        const auto outcome = load(servedKey(8803));
        EXPECT_TRUE(outcome->data.isNull());
        EXPECT_EQ(outcome->error.code(), platform::URLError::HTTPTooManyRedirects)
            << outcome->error.description().toStdString();
        const int requests = requestsFor(path) - before;
        // Six is the first request plus five redirects followed. Fewer would mean that the chain
        // was cut short or the tile was answered from a cache.
        EXPECT_GE(requests, 6);
        EXPECT_LE(requests, 18);
        // Lets the private queue finish what the load handed to it, so that the check for a file
        // isn't made too early.
        drainPrivateQueue();
        EXPECT_FALSE(QFileInfo::exists(GeoSourceRequestCache::diskCachePathForGeoTreeReference(servedKey(8803))));
    }
}

TEST_F(GeoSourceManagerTests, WithoutDiskCacheNothingIsWritten)
{
    serveTile(QStringLiteral("/tiles"), 14, 8803, 5373);
    manager->setUseDiskCache(false);
    const GeoTreeReference key = servedKey(8803);
    const auto outcome = load(key);
    EXPECT_EQ(outcome->data, tilePNG(14, 8803, 5373));
    // Without the disk cache there is no file to name, so the URL is empty although the load
    // succeeded. Callers must not take an empty file URL for a failure.
    EXPECT_TRUE(outcome->fileURL.isEmpty());
    EXPECT_TRUE(outcome->error.isNull());
    EXPECT_FALSE(QFileInfo::exists(GeoSourceRequestCache::diskCachePathForGeoTreeReference(key)));
    // Nothing is kept in memory either: the server is asked again.
    load(key);
    EXPECT_EQ(requestsFor(QStringLiteral("/tiles/14/8803/5373.png")), 2);
}

TEST_F(GeoSourceManagerTests, ExpectationsAreReported)
{
    OutputCapture capture;
    // Without a handler nobody can be told the result, so the load is just reported. With a
    // missing source, in the next call, the handler does exist and still gets its answer.
    manager->loadTileForReference(servedKey(), completionQueue, nullptr);
    std::atomic<int> calls = 0;
    manager->loadTileForReference(GeoTreeReferenceMake({1, 1, 1}, 0, nullptr), completionQueue,
                                  [&](const QByteArray &, const QUrl &, const platform::Error &error, std::uint64_t) {
                                      EXPECT_EQ(error.code(), -1008);
                                      ++calls;
                                  });
    // The queue is serial, so this empty block runs after a handler queued before it. Once it
    // returns, the count can be checked without running the main loop.
    completionQueue->synchronouslyDispatchBlock([] {});
    // Called from the test's thread on purpose: the method belongs on the private queue, and being
    // elsewhere is what triggers the third expectation.
    manager->p_resetPrefetchQueue();
    const QByteArray log = capture.standardError();
    EXPECT_TRUE(log.contains("#ensure failed for completionHandler != nil")) << log.constData();
    EXPECT_TRUE(log.contains("#ensure failed for geoSource != nil")) << log.constData();
    EXPECT_TRUE(log.contains("#ensure failed for self.dispatchQueue.isCurrentDispatchQueue")) << log.constData();
    EXPECT_EQ(calls.load(), 1);
}

// ---- The queue road ----

TEST_F(GeoSourceManagerTests, FetchedRequestsAreKeptAndServedFromTheRequestCache)
{
    serveTile(QStringLiteral("/tiles"), 14, 8804, 5373);
    const GeoTreeReference key = servedKey(8804);
    // fetchRequest() is run on the private queue as the manager requires, and the target, queue
    // and block are set first because a request that can be answered at once calls back during the
    // fetch. The counter is taken by reference, so it must outlive the request's callback.
    const auto fetch = [&](const GeoSourceRequestPtr &request, std::atomic<int> &calls) {
        request->setCallbackTarget(manager);
        request->setCallbackQueue(completionQueue);
        request->setCallbackBlock([&calls](const GeoSourceRequestPtr &) { ++calls; });
        manager->dispatchQueue()->synchronouslyDispatchBlock([&] { manager->fetchRequest(request); });
    };
    std::atomic<int> firstCalls = 0;
    const auto first = GeoSourceRequest::requestWithReference(key);
    fetch(first, firstCalls);
    // The synchronous block has returned but the main loop hasn't run, so the download is under
    // way and the request can be handed in a second time. One callback and one request to the
    // server then show that the repeat was ignored.
    EXPECT_EQ(first->state(), std::uint64_t(HVQueueItemStateProcessing));
    // A request under way is not started twice.
    manager->dispatchQueue()->synchronouslyDispatchBlock([&] { manager->fetchRequest(first); });
    ASSERT_TRUE(moraveltest::runMainLoopUntil([&] { return firstCalls.load() > 0; }));
    EXPECT_EQ(firstCalls.load(), 1);
    EXPECT_EQ(first->state(), std::uint64_t(HVQueueItemStateFinished));
    EXPECT_EQ(first->data(), tilePNG(14, 8804, 5373));
    EXPECT_EQ(manager->tests_cache()->geoSourceRequestForReference(key), first);

    std::atomic<int> secondCalls = 0;
    // A separate request object for the same key. It's completed with the data and disk path of
    // the cached one, so two callers can hold requests of their own while the server is asked
    // once.
    const auto second = GeoSourceRequest::requestWithReference(key);
    fetch(second, secondCalls);
    ASSERT_TRUE(moraveltest::runMainLoopUntil([&] { return secondCalls.load() > 0; }));
    EXPECT_EQ(second->state(), std::uint64_t(HVQueueItemStateFinished));
    EXPECT_EQ(second->data(), first->data());
    EXPECT_EQ(second->diskPath(), first->diskPath());
    EXPECT_EQ(requestsFor(QStringLiteral("/tiles/14/8804/5373.png")), 1);

    // A rejected answer fails the request and leaves the cache without it.
    LocalHttpServer::Route page;
    page.body = "not a tile";
    server.setRoute(QStringLiteral("/tiles/14/8805/5373.png"), page);
    std::atomic<int> rejectedCalls = 0;
    const auto rejected = GeoSourceRequest::requestWithReference(servedKey(8805));
    fetch(rejected, rejectedCalls);
    ASSERT_TRUE(moraveltest::runMainLoopUntil([&] { return rejectedCalls.load() > 0; }));
    EXPECT_EQ(rejected->state(), std::uint64_t(HVQueueItemStateFailed));
    EXPECT_EQ(rejected->error().localizedDescription(), QStringLiteral("validateData failed"));
    EXPECT_EQ(manager->tests_cache()->geoSourceRequestForReference(servedKey(8805)), nullptr);

    // A source that is not ready cancels the request.
    servedSource().ready.store(false);
    // An unready source ends the request as cancelled, not failed, and its callback still runs.
    // Someone waiting for a request must therefore expect a call in the finished, failed and
    // cancelled cases alike.
    std::atomic<int> cancelledCalls = 0;
    const auto cancelled = GeoSourceRequest::requestWithReference(servedKey(8806));
    fetch(cancelled, cancelledCalls);
    ASSERT_TRUE(moraveltest::runMainLoopUntil([&] { return cancelledCalls.load() > 0; }));
    EXPECT_EQ(cancelled->state(), std::uint64_t(HVQueueItemStateCanceled));
    EXPECT_EQ(requestsFor(QStringLiteral("/tiles/14/8806/5373.png")), 0);
}

// ---- Prefetching ----

namespace GeoSourceManagerTestsSupport {

// Holds the manager's private queue until released, so that tasks handed to it meanwhile run
// back to back, before any download answers.
class QueueGate
{
public:
    // Queues a block that waits, so whatever is dispatched afterwards lines up behind it. Nothing
    // may wait synchronously on this queue while the gate is closed, since that wait would never
    // end; this is why the tests call drainPrivateQueue() after the gate's scope.
    explicit QueueGate(const TBDispatchQueuePtr &queue)
    {
        queue->asynchronouslyDispatchBlock([this] { _released.acquire(); });
    }
    ~QueueGate() { release(); }
    void release()
    {
        // The exchange lets the first call alone hand out the permit, so releasing early and then
        // leaving the scope doesn't add a second one.
        if (!_done.exchange(true))
            _released.release();
    }

private:
    QSemaphore _released;
    std::atomic<bool> _done{false};
};

// Reads the number after "name: " at the given occurrence, counted from 0, so 1 is the second
// pass's trace. In "cachedCount: 12" the match is at 0, the digits start at 11 + 2 = 13 and the
// result is 12. Returns -1 if there are too few matches, which tests use to show that a value
// wasn't traced.
int tracedValue(const QByteArray &log, const QByteArray &name, int occurrence = 0)
{
    qsizetype at = -1;
    for (int i = 0; i <= occurrence; ++i) {
        at = log.indexOf(name + ": ", at + 1);
        if (at < 0)
            return -1;
    }
    const qsizetype start = at + name.size() + 2;
    qsizetype end = start;
    // The cast is needed because isdigit() is undefined for negative values, which bytes above 127
    // become where char is signed.
    while (end < log.size() && std::isdigit(static_cast<unsigned char>(log[end])))
        ++end;
    return log.mid(start, end - start).toInt();
}

} // namespace GeoSourceManagerTestsSupport

TEST_F(GeoSourceManagerTests, PrefetchStopsAtItsCap)
{
    // One degree of longitude is 16384 / 360, about 45 columns at zoom 14, and the rows are at
    // least as many. The region thus holds well over the 500 tiles of the cap, and the pass ends
    // before it reaches zoom 15, the second of the range.
    const GeoLocationRegion region{{48.1, 11.5}, {1.0, 1.0}};
    OutputCapture capture;
    {
        QueueGate gate(manager->dispatchQueue());
        manager->prefetchMapTilesForRegion(region, NSMakeRange(14, 2));
        // A second pass while the queue is full does nothing and traces nothing.
        manager->prefetchMapTilesForRegion(region, NSMakeRange(14, 2));
    }
    drainPrivateQueue();
    std::uint64_t queued = 0;
    manager->dispatchQueue()->synchronouslyDispatchBlock([&] { queued = manager->tests_prefetchQueue()->count(); });
    const QByteArray log = capture.standardError();
    // The count ends at 501, one above the maximum: the pass stops when the cap has been exceeded,
    // not when it has been reached. Code that sizes anything by the cap has to allow for that
    // extra tile.
    EXPECT_EQ(tracedValue(log, "maximumCount"), 500) << log.constData();
    EXPECT_EQ(tracedValue(log, "_prefetchQueue.count"), 501);
    EXPECT_EQ(tracedValue(log, "cachedCount"), 0);
    EXPECT_EQ(tracedValue(log, "duplicateCount"), 0);
    EXPECT_EQ(log.count("maximumCount: "), 1);
    EXPECT_LE(queued, 501u);

    // Every queued tile of the default map at zoom 14 is asked for once.
    ASSERT_TRUE(moraveltest::runMainLoopUntil([&] { return server.requests().size() >= 501; }, 20000));
    EXPECT_TRUE(server.requests().first().startsWith(QStringLiteral("/osm/14/")));
    ASSERT_TRUE(moraveltest::runMainLoopUntil([&] {
        std::uint64_t left = 0;
        // The prefetch queue belongs to the private queue, so its count is read there even while
        // polling. An empty queue means that finished tiles have been taken out again and no
        // longer count against the cap.
        manager->dispatchQueue()->synchronouslyDispatchBlock([&] { left = manager->tests_prefetchQueue()->count(); });
        return left == 0;
    }, 20000));
    EXPECT_EQ(server.requests().size(), 501);
}

TEST_F(GeoSourceManagerTests, PrefetchSkipsTilesOnDiskAndCountsDuplicates)
{
    const GeoLocationRegion region{{48.1, 11.5}, {0.2, 0.2}};
    AbstractGeoSource *osm = OpenStreetMapGeoSource::sharedGeoSource();
    // Every tile of the region at zoom 12 already on disk.
    int tiles = 0;
    // Walks the same index region that the prefetch derives for zoom 12, so "tiles" is the count
    // it should find on disk. The references use no layer, matching those the prefetch looks up.
    GeoLocationIndexCoordinateIterateWithRegion(
        osm->projection()->indexRegionForRegion(region, 12), [&](GeoLocationIndexCoordinate index, std::uint64_t, bool &) {
            const QString path = GeoSourceRequestCache::diskCachePathForGeoTreeReference(
                GeoTreeReferenceMake(index, GeoTreeReferenceNoLayer, osm));
            QDir().mkpath(QFileInfo(path).path());
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(tilePNG(index.z, index.x, index.y));
            ++tiles;
        });
    // Guards against an empty region, for which the comparisons below would hold without testing
    // anything.
    ASSERT_GT(tiles, 1);
    {
        // The capture ends with this block, before the next one starts. The later log then holds
        // the two zoom 13 passes alone, and occurrences 0 and 1 refer to those.
        OutputCapture capture;
        manager->prefetchMapTilesForRegion(region, NSMakeRange(12, 1));
        drainPrivateQueue();
        const QByteArray log = capture.standardError();
        EXPECT_EQ(tracedValue(log, "cachedCount"), tiles) << log.constData();
        EXPECT_EQ(tracedValue(log, "_prefetchQueue.count"), 0);
        EXPECT_EQ(tracedValue(log, "duplicateCount"), 0);
    }
    EXPECT_TRUE(server.requests().isEmpty());

    // Twice in a row at zoom 13: the second pass finds the first one's tiles still queued.
    OutputCapture capture;
    {
        QueueGate gate(manager->dispatchQueue());
        manager->prefetchMapTilesForRegion(region, NSMakeRange(13, 1));
        manager->prefetchMapTilesForRegion(region, NSMakeRange(13, 1));
    }
    drainPrivateQueue();
    const QByteArray log = capture.standardError();
    const int queued = tracedValue(log, "_prefetchQueue.count");
    EXPECT_GT(queued, 1) << log.constData();
    // In the second pass the duplicates equal the whole queue of the first: no tile was missed and
    // none was added, which is why the queue count is unchanged as well.
    EXPECT_EQ(tracedValue(log, "duplicateCount", 1), queued);
    EXPECT_EQ(tracedValue(log, "_prefetchQueue.count", 1), queued);
}

TEST_F(GeoSourceManagerTests, PrefetchAroundLocationsAndCancel)
{
    const QList<CLLocation> locations = {CLLocation(48.1, 11.5),
                                         CLLocation(48.2, 11.6)};
    OutputCapture capture;
    {
        QueueGate gate(manager->dispatchQueue());
        // No locations means no pass, so this call leaves no trace, and the single "maximumCount"
        // below comes from the next one. The gate keeps pass and cancel in order ahead of any
        // answer, so the cancel finds the queue filled.
        manager->prefetchMapTilesForLocations({}, NSMakeRange(14, 1), 500);
        manager->prefetchMapTilesForLocations(locations, NSMakeRange(14, 1), 500);
        manager->cancelPrefetchMapTiles();
    }
    drainPrivateQueue();
    const QByteArray log = capture.standardError();
    const int queued = tracedValue(log, "_prefetchQueue.count");
    EXPECT_GT(queued, 2) << log.constData();
    EXPECT_EQ(log.count("maximumCount: "), 1);
    // The locations' pass has no disk count.
    EXPECT_EQ(tracedValue(log, "cachedCount"), -1);
    // Cancelled: the queue is empty and stays so while the downloads answer.
    ASSERT_TRUE(moraveltest::runMainLoopUntil([&] { return server.requests().size() >= queued; }, 20000));
    moraveltest::runMainLoopFor(100);
    // Starts at a value other than the expected 0, so that the result must come from the queue
    // itself. Cancelling empties the queue, but requests already begun still reach the server;
    // their answers must not refill the queue or enter the request cache.
    std::uint64_t left = 99;
    manager->dispatchQueue()->synchronouslyDispatchBlock([&] { left = manager->tests_prefetchQueue()->count(); });
    EXPECT_EQ(left, 0u);
    EXPECT_EQ(manager->tests_cache()->count(), 0u);
}

TEST_F(GeoSourceManagerTests, PrefetchedTilesAnsweredAtOnceDoNotStayQueued)
{
    // Tiles whose finished requests the request cache holds call back during the pass; they
    // must not be left in the prefetch queue, where they would count against its cap for good.
    const GeoLocationRegion region{{48.1, 11.5}, {0.05, 0.05}};
    AbstractGeoSource *osm = OpenStreetMapGeoSource::sharedGeoSource();
    int tiles = 0;
    GeoLocationIndexCoordinateIterateWithRegion(
        osm->projection()->indexRegionForRegion(region, 15), [&](GeoLocationIndexCoordinate index, std::uint64_t, bool &) {
            const auto finished =
                GeoSourceRequest::requestWithReference(GeoTreeReferenceMake(index, GeoTreeReferenceNoLayer, osm));
            // Data goes in before the state, so the request is complete when it becomes finished.
            // Its reference must equal the one the prefetch builds, without a layer, or the cache
            // wouldn't be hit and tiles would be downloaded.
            finished->setData(tilePNG(index.z, index.x, index.y));
            finished->setState(HVQueueItemStateFinished);
            manager->tests_cache()->storeGeoSourceRequest(finished);
            ++tiles;
        });
    ASSERT_GT(tiles, 1);
    OutputCapture capture;
    manager->prefetchMapTilesForRegion(region, NSMakeRange(15, 1));
    drainPrivateQueue();
    const QByteArray log = capture.standardError();
    EXPECT_EQ(tracedValue(log, "_prefetchQueue.count"), 0) << log.constData();
    // This count covers tiles found on disk; those answered from the request cache don't add to
    // it. It is 0 here although no tile of the region had to be fetched.
    EXPECT_EQ(tracedValue(log, "cachedCount"), 0);
    EXPECT_TRUE(server.requests().isEmpty());
}

// ---- The model road ----

TEST_F(GeoSourceManagerTests, ModelSourcesProduceTheirTiles)
{
    EXPECT_EQ(manager->trailsGeoSource(), OSMModelGeoSource::sharedGeoSource());
    const GeoTreeReference key = servedKey(8800, 5373, 14, &modelSource());
    // The source answers on the asking thread; the handler still runs on the completion queue.
    const auto produced = load(key);
    EXPECT_EQ(produced->data, tilePNG(14, 8800, 5373));
    EXPECT_EQ(produced->fileURL, QUrl::fromLocalFile(GeoSourceRequestCache::diskCachePathForGeoTreeReference(key)));
    EXPECT_TRUE(produced->error.isNull());
    EXPECT_EQ(produced->origin, 3u);
    EXPECT_TRUE(produced->onCompletionQueue);
    const auto failed = load(servedKey(8801, 5373, 14, &modelSource()));
    EXPECT_TRUE(failed->data.isNull());
    // The model's own domain comes through unchanged: the manager passes a source's error on and
    // doesn't turn it into its -1008.
    EXPECT_EQ(failed->error.domain(), QStringLiteral("test.model"));
    EXPECT_TRUE(server.requests().isEmpty());

    // The queue road keeps what was produced and not what failed.
    const auto fetch = [&](const GeoTreeReference &reference) {
        const auto request = GeoSourceRequest::requestWithReference(reference);
        auto calls = std::make_shared<std::atomic<int>>(0);
        request->setCallbackTarget(manager);
        // The callback queue is the private queue itself, on which the fetch is running. With a
        // source that answers at once, the callback then happens within the synchronous block, and
        // the count can be checked as soon as that returns.
        request->setCallbackQueue(manager->dispatchQueue());
        request->setCallbackBlock([calls](const GeoSourceRequestPtr &) { ++*calls; });
        manager->dispatchQueue()->synchronouslyDispatchBlock([&] { manager->fetchRequest(request); });
        EXPECT_EQ(calls->load(), 1);
        return request;
    };
    const int before = modelSource().calls.load();
    const auto kept = fetch(servedKey(8802, 5373, 14, &modelSource()));
    EXPECT_EQ(kept->state(), std::uint64_t(HVQueueItemStateFinished));
    EXPECT_EQ(kept->data(), tilePNG(14, 8802, 5373));
    EXPECT_EQ(manager->tests_cache()->geoSourceRequestForReference(kept->reference()), kept);
    const auto again = fetch(servedKey(8802, 5373, 14, &modelSource()));
    EXPECT_EQ(again->data(), kept->data());
    // Two fetches of 8802 cost one call, as the second was served from the request cache. The
    // failed key after it has no such entry, so a later fetch would ask the model again.
    EXPECT_EQ(modelSource().calls.load(), before + 1);
    const auto lost = fetch(servedKey(8803, 5373, 14, &modelSource()));
    EXPECT_EQ(lost->state(), std::uint64_t(HVQueueItemStateFailed));
    EXPECT_EQ(lost->error().code(), 7);
    EXPECT_EQ(manager->tests_cache()->geoSourceRequestForReference(lost->reference()), nullptr);
}

// ---- The disk cache's limit ----

TEST_F(GeoSourceManagerTests, AStartingManagerTrimsTheDiskCacheOldestFirst)
{
    // The limit counts the whole cache, which holds only this test's files (see SetUp).
    const QDateTime now = QDateTime::currentDateTime();
    QStringList paths;
    // Makes three files of 600 bytes, three, two and one days old, with x 9003, 9002 and 9001. In
    // that order index 0 of the paths is the first to be trimmed.
    for (int age = 3; age >= 1; --age) {
        const GeoTreeReference key = servedKey(9000 + age);
        const QString path = GeoSourceRequestCache::diskCachePathForGeoTreeReference(key);
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(600, 'x'));
        // Written out first, or closing the file would make it new again.
        file.flush();
        ASSERT_TRUE(file.setFileTime(now.addDays(-age), QFileDevice::FileModificationTime));
        paths << path; // oldest first
    }
    // Room for one file and a half: the two oldest go.
    settings.set(QStringLiteral("GeoSourceManager diskCacheLimit"), 1000);
    // Created after the limit is set, since trimming starts with the manager. The 1800 bytes
    // exceed 1000, and trimming goes on to 90 percent, that is 900: removing one file leaves 1200,
    // which is still too much, and removing two leaves 600.
    auto trimming = GeoSourceManager::create();
    EXPECT_EQ(trimming->diskCacheTrimmer()->limit(), 1000u);
    // Waits for the second oldest file to go. As the oldest goes first, the first path can then be
    // checked at once.
    ASSERT_TRUE(moraveltest::runMainLoopUntil([&] { return !QFileInfo::exists(paths[1]); }));
    EXPECT_FALSE(QFileInfo::exists(paths[0]));
    EXPECT_TRUE(QFileInfo::exists(paths[2]));
    trimming->dispose();
}

// ---- The snapshot road ----

namespace GeoSourceManagerTestsSupport {

// Paints every snapshot in one colour and counts what it was asked for.
class PlainRenderer : public platform::BaseMapRenderer
{
public:
    void renderMapRect(const platform::BaseMapRenderRequest &request, Completion completion) override
    {
        // Counted before the completion is called, which happens inside this method, so a test
        // that has received a snapshot also sees its render counted.
        ++renders;
        QImage image(request.pixelSize, QImage::Format_RGB32);
        image.fill(QColor(10, 120, 200));
        completion(image, platform::Error());
    }
    std::atomic<int> renders{0};
};

// Installs the renderer for the scope and starts without earlier snapshots.
struct RendererScope
{
    RendererScope()
    {
        // The renderer member already exists here, because default member initializers run before
        // the constructor's body. The previous one is saved before it's replaced, so that the
        // destructor can put it back.
        previous = platform::MapSnapshotter::baseMapRenderer();
        platform::MapSnapshotter::setBaseMapRenderer(renderer);
        geoservicetest::removeCachedSnapshots();
        // Cut tiles are held in the shared source's memory and in files of its own folder, apart
        // from the cached snapshots removed above. All three have to go, or a tile of an earlier
        // test would answer and no render would be counted.
        MKVectorGeoSource::sharedGeoSource()->purge();
        QDir(GeoSourceRequestCache::applicationCachesDirectory() + QLatin1Char('/')
             + MKVectorGeoSource::sharedGeoSource()->identifier())
            .removeRecursively();
    }
    ~RendererScope()
    {
        // The shared source's snapshots must be over before another renderer is installed, or
        // a late one would draw with the next test's renderer.
        MKVectorGeoSource::sharedGeoSource()->purge();
        // Starts at -1 so that the wait runs at least once. It ends when a round of 100 ms,
        // followed by draining the source's private queue, has added no render.
        int renders = -1;
        while (renders != renderer->renders.load()) {
            renders = renderer->renders.load();
            moraveltest::runMainLoopFor(100);
            MKGeoSource::privateQueue()->synchronouslyDispatchBlock([] {});
        }
        // Purged a second time because snapshots that ended during the wait may have left tiles in
        // the source's memory.
        MKVectorGeoSource::sharedGeoSource()->purge();
        platform::MapSnapshotter::setBaseMapRenderer(previous);
    }
    std::shared_ptr<PlainRenderer> renderer = std::make_shared<PlainRenderer>();
    std::shared_ptr<platform::BaseMapRenderer> previous;
};

} // namespace GeoSourceManagerTestsSupport

TEST_F(GeoSourceManagerTests, SnapshotSourcesAnswerWithTheirOrigins)
{
    RendererScope scope;
    AbstractGeoSource *standard = MKVectorGeoSource::sharedGeoSource();
    const GeoTreeReference first = GeoTreeReferenceMake({5, 6, 12}, 0, standard);
    const auto snapshot = load(first);
    EXPECT_FALSE(snapshot->data.isNull()) << snapshot->error.description().toStdString();
    EXPECT_EQ(snapshot->origin, GeoSourceManager::TileOriginLoaded);
    EXPECT_EQ(snapshot->fileURL, QUrl::fromLocalFile(GeoSourceRequestCache::diskCachePathForGeoTreeReference(first)));
    EXPECT_TRUE(snapshot->onCompletionQueue);
    // Another tile of the same block: from the source's cache of cut tiles.
    const auto cached = load(GeoTreeReferenceMake({7, 4, 12}, 0, standard));
    EXPECT_EQ(cached->origin, GeoSourceManager::TileOriginSnapshotMemory);
    EXPECT_TRUE(cached->onCompletionQueue);
    // Without that cache: from the tile's file.
    MKVectorGeoSource::sharedGeoSource()->purge();
    const auto fromDisk = load(first);
    EXPECT_EQ(fromDisk->origin, GeoSourceManager::TileOriginSnapshotDisk);
    EXPECT_EQ(fromDisk->data, snapshot->data);
    // One render served the three loads: the first tile, its neighbour of the same block from
    // memory, and the first tile again from its file. The purge between them clears memory but not
    // files.
    EXPECT_EQ(scope.renderer->renders.load(), 1);
    EXPECT_TRUE(server.requests().isEmpty());

    // Without a renderer the snapshot's error reaches the handler.
    platform::MapSnapshotter::setBaseMapRenderer(nullptr);
    // Tile 40,40 is far from the block rendered above, so neither memory nor a file can answer and
    // a snapshot must be tried. The scope still restores the previous renderer, since it holds its
    // own pointer to it.
    const auto failed = load(GeoTreeReferenceMake({40, 40, 12}, 0, standard));
    EXPECT_TRUE(failed->data.isNull());
    EXPECT_FALSE(failed->error.isNull());
}

TEST_F(GeoSourceManagerTests, TheCatalogueMayOfferThePlatformsMaps)
{
    auto withMapKit = GeoSourceManager::create();
    withMapKit->setIncludeMapKitTypes(true);
    const QList<AbstractGeoSource *> catalogue = withMapKit->allMapTileGeoSources();
    // The two platform maps are put in front of the eight that are offered without them, so the
    // standard and the default map change as well.
    ASSERT_EQ(catalogue.size(), 10);
    EXPECT_EQ(catalogue[0], MKVectorGeoSource::sharedGeoSource());
    EXPECT_EQ(catalogue[1], MKSatelliteGeoSource::sharedGeoSource());
    EXPECT_EQ(catalogue[2], OpenStreetMapGeoSource::sharedGeoSource());
    EXPECT_EQ(withMapKit->standardMapTileGeoSource(), MKVectorGeoSource::sharedGeoSource());
    EXPECT_EQ(withMapKit->defaultMapTileGeoSource(), MKVectorGeoSource::sharedGeoSource());
    // Fixed once built.
    withMapKit->setIncludeMapKitTypes(false);
    // Switching the option off comes too late, as the list was built by the first request for it
    // above. The option therefore has to be set before anything asks the manager for its maps. It
    // also belongs to a single manager, as the fixture's one shows below.
    EXPECT_EQ(withMapKit->allMapTileGeoSources().size(), 10);
    EXPECT_EQ(manager->standardMapTileGeoSource(), OpenStreetMapGeoSource::sharedGeoSource());
    withMapKit->dispose();
}

TEST_F(GeoSourceManagerTests, PrefetchingAPlatformMapAlsoFetchesTheRoadsOverlay)
{
    RendererScope scope;
    settings.set(GeoTileURLBuilder::MapBoxBaseAddressKey, server.address(QStringLiteral("/mapbox")));
    // Set before the default is chosen, so that the platform map is part of the catalogue and the
    // choice is accepted without a report.
    manager->setIncludeMapKitTypes(true);
    manager->setDefaultMapTileGeoSource(MKVectorGeoSource::sharedGeoSource());
    const GeoLocationRegion region{{48.1, 11.5}, {0.02, 0.02}};
    int tiles = 0;
    // Counts the tiles with the map's own projection, as the prefetch does. The queue should then
    // hold twice that number, one map tile and one roads tile per index.
    GeoLocationIndexCoordinateIterateWithRegion(
        MKVectorGeoSource::sharedGeoSource()->projection()->indexRegionForRegion(region, 14),
        [&](GeoLocationIndexCoordinate, std::uint64_t, bool &) { ++tiles; });
    OutputCapture capture;
    {
        QueueGate gate(manager->dispatchQueue());
        manager->prefetchMapTilesForRegion(region, NSMakeRange(14, 1));
    }
    drainPrivateQueue();
    const QByteArray log = capture.standardError();
    EXPECT_EQ(tracedValue(log, "_prefetchQueue.count"), 2 * tiles) << log.constData();
    // Waits for as many requests as there are tiles, not twice as many: the map's tiles are drawn
    // by the installed renderer and don't reach the server. Hence the requests seen belong to the
    // roads overlay under "/mapbox/".
    ASSERT_TRUE(moraveltest::runMainLoopUntil([&] { return server.requests().size() >= tiles; }));
    for (const QString &request : server.requests())
        EXPECT_TRUE(request.startsWith(QStringLiteral("/mapbox/"))) << request.toStdString();
}
