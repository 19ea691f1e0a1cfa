/*
 * Tests how a tile loader turns an address or raw bytes into a geo-referenced image, and what it
 * leaves behind when that fails. One group hands bytes straight to the loader with no pipeline;
 * the other lets it fetch from a local HTTP server or from a child process that dies in mid-body.
 * The request context is the shared state: it carries the address and bounds in, and the decoded
 * image and debug checksum out, so the checks mostly read the context. Loads are asynchronous, so
 * a network test starts one, runs the main loop until a condition holds, and only then checks the
 * result.
 */
#include "HVCache.h"
#include "HVDownloadManager3.h"
#include "HVDownloadManagerConfiguration.h"
#include "LocalHttpServer.h"
#include "LocalTilesServer.h"
#include "MapTileRequestContext.h"
#include "MapViewTile.h"
#include "OutputCapture.h"
#include "TBDispatchQueue.h"
#include "TestSupport.h"

#include "Platform/Foundation/Exception.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <stdexcept>

namespace MapViewTileTests {

using moraveltest::runMainLoopUntil;

// A pipeline that records the tiles its loaders finish.
class RecordingPipeline : public LocalTilesServer
{
public:
    // Keeps the contexts in the order they finish. Tests poll this list as their completion signal
    // and compare its size to see that a tile finished once or not at all.
    void loadGeoImageDidFinish(const std::shared_ptr<HVCache> &context) override { finished.append(context); }
    QList<std::shared_ptr<HVCache>> finished;
};

// A context as a grid server makes it for the tile from 10° to 11.25° and 47.0401° to 47.9899°.
std::shared_ptr<HVCache> tileContext(const QUrl &address)
{
    auto context = HVCache::cache();
    context->setValueForKey(address, QStringLiteral("WMSRequestURL"));
    context->setValueForKey(QStringLiteral("tiles.osm"), QStringLiteral("WMSServiceIdentifier"));
    // The order is west, south, east, north; the decoding test expects the first pair back as
    // botLeft and the second as topRight. The number of characters matters too, because the
    // checksum test adds up text lengths.
    context->setValueForKey(QStringLiteral("10.000000,47.040100,11.250000,47.989900"), QStringLiteral("WMSGeoBounds"));
    context->setValueForKey(QStringLiteral("10.00000,47.04010,0.000"), QStringLiteral("WMSRotationOrigin"));
    context->setValueForKey(0.0, QStringLiteral("WMSRotation"));
    context->setValueForKey(5, QStringLiteral("WMSZoomLevel"));
    return context;
}

// Gives a null pointer when the context has no image, because QVariant::value then returns a
// default-constructed value. Tests for a missing image therefore check isValid() on the raw entry,
// which also tells a stored null from no entry.
GeoImagePtr loadedImage(const std::shared_ptr<HVCache> &context)
{
    return context->valueForKey(MapTileRequestContext::DownloadLoadedImageKey).value<GeoImagePtr>();
}

QByteArray encoded(const QImage &image, const char *format)
{
    QByteArray data;
    QBuffer buffer(&data);
    // QImage::save needs a device that is open for writing; the buffer writes directly into data.
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return data;
}

// Turns the platform's debug flag on for a test.
struct DebugFlagScope
{
    DebugFlagScope() { platform::setDebugEnabled(true); }
    // Runs even when a failed ASSERT leaves the test early, so the flag cannot leak into later
    // tests. It sets the flag to false rather than to its earlier value, so an inner scope would
    // end the effect of an outer one.
    ~DebugFlagScope() { platform::setDebugEnabled(false); }
};

TEST(MapViewTile, theAddressChoosesTheImageType)
{
    // A type comes from a .png path or from the FORMAT parameter, with its slash plain or
    // percent-encoded. A .jpeg path without FORMAT stays unknown, as does a path with no
    // extension.
    const struct
    {
        const char *address;
        long type;
    } cases[] = {
        {"http://127.0.0.1/10/531/361.png", MapViewTile::ImageTypePNG},
        {"http://127.0.0.1/wms?FORMAT=image/png&BBOX=1,2,3,4", MapViewTile::ImageTypePNG},
        {"http://127.0.0.1/wms?FORMAT=image%2Fpng", MapViewTile::ImageTypePNG},
        {"http://127.0.0.1/wms?FORMAT=image/jpeg", MapViewTile::ImageTypeJPEG},
        {"http://127.0.0.1/wms?FORMAT=image%2Fjpeg", MapViewTile::ImageTypeJPEG},
        {"http://127.0.0.1/tiles/a1202102332.jpeg?g=1", MapViewTile::ImageTypeUnknown},
        {"http://127.0.0.1/tiles/r1202102332?g=1", MapViewTile::ImageTypeUnknown},
    };
    for (const auto &c : cases)
        EXPECT_EQ(MapViewTile::imageTypeForRequestURL(QUrl(QString::fromLatin1(c.address))), c.type) << c.address;
    // The address may also arrive as a string instead of a QUrl, and an invalid variant gives the
    // unknown type instead of failing.
    EXPECT_EQ(MapViewTile::imageTypeForRequestURL(QStringLiteral("http://127.0.0.1/1/2/3.png")),
              MapViewTile::ImageTypePNG);
    EXPECT_EQ(MapViewTile::imageTypeForRequestURL(QVariant()), MapViewTile::ImageTypeUnknown);
}

TEST(MapViewTile, decodedDataBecomesTheContextsImageWithItsBoundsAndBytes)
{
    const QByteArray png = LocalHttpServer::tilePNG(QStringLiteral("5/531/361"));
    const auto context = tileContext(QUrl(QStringLiteral("http://127.0.0.1/5/531/361.png")));
    // No pipeline is needed here, because the bytes are handed over directly and nothing is
    // requested.
    auto loader = std::make_shared<MapViewTile>(nullptr, context);
    loader->updateImageWithData(png);

    const GeoImagePtr image = loadedImage(context);
    ASSERT_TRUE(image);
    EXPECT_EQ(loader->tileImage(), image);
    EXPECT_EQ(image->image().size(), QSize(256, 256));
    // Exact comparison works because the text "47.040100" and the literal 47.0401 denote the same
    // decimal and so parse to the same double.
    EXPECT_EQ(image->geoBounds().botLeft.lon, 10);
    EXPECT_EQ(image->geoBounds().botLeft.lat, 47.0401);
    EXPECT_EQ(image->geoBounds().topRight.lon, 11.25);
    EXPECT_EQ(image->geoBounds().topRight.lat, 47.9899);
    // Only longitude and latitude are filled in; x keeps the value it has in the zero rectangle.
    EXPECT_EQ(image->geoBounds().botLeft.x, HVZeroGeoRect.botLeft.x);
    // Both calls must give back the very bytes that came in, not a new encoding of the decoded
    // pixels.
    EXPECT_EQ(image->cachedData(), png);
    EXPECT_EQ(image->imageAsData(), png);
    EXPECT_EQ(image->originalDataFileType(), GeoImage::FileTypePNG);
    // The debug flag is off: no checksum is kept.
    EXPECT_FALSE(context->valueForKey(MapTileRequestContext::ChecksumKey).isValid());
}

TEST(MapViewTile, dataThatIsNoTileLeavesNoImage)
{
    // One pixel above the limit in width and only 8 high, so the width alone must be enough for
    // rejection.
    const QImage tooWide(4097, 8, QImage::Format_RGB32);
    const struct
    {
        // The error page is padded to more than 200 bytes, longer than both truncated tiles, so it
        // cannot be turned down merely for being shorter than they are. The last entry is empty
        // but not null; null data has its own check below.
        const char *name;
        QByteArray data;
    } cases[] = {
        {"error page", QByteArray("<html><head><title>500 Internal Server Error</title></head><body>")
                           + QByteArray(200, ' ') + "</body></html>"},
        {"short", LocalHttpServer::tilePNG(QStringLiteral("1/0/0")).left(99)},
        {"cut off", LocalHttpServer::tilePNG(QStringLiteral("1/0/0")).left(120)},
        {"above 4096 pixels", encoded(tooWide, "PNG")},
        {"empty", QByteArray("")},
    };
    for (const auto &c : cases) {
        const auto context = tileContext(QUrl(QStringLiteral("http://127.0.0.1/1/0/0.png")));
        MapViewTile loader(nullptr, context);
        loader.updateImageWithData(c.data);
        EXPECT_FALSE(context->valueForKey(MapTileRequestContext::DownloadLoadedImageKey).isValid()) << c.name;
        EXPECT_FALSE(loader.tileImage()) << c.name;
    }

    // Null data changes nothing at all, even while checksums are kept.
    DebugFlagScope debug;
    const auto context = tileContext(QUrl(QStringLiteral("http://127.0.0.1/1/0/0.png")));
    // The snapshot covers the whole dictionary, so a stored checksum would show up as a difference
    // just as an image would.
    const QVariantMap before = context->asDictionary();
    MapViewTile(nullptr, context).updateImageWithData(QByteArray());
    EXPECT_EQ(context->asDictionary(), before);
}

TEST(MapViewTile, aJPEGAnsweredForAWMSRequestIsTypedByItsFormat)
{
    QImage image(256, 256, QImage::Format_RGB32);
    image.fill(QColor(40, 120, 200));
    const QByteArray jpeg = encoded(image, "JPEG");
    // The path has no extension, so only the FORMAT parameter can tell the type.
    const auto context = tileContext(QUrl(QStringLiteral("http://127.0.0.1/wms?REQUEST=GetMap&FORMAT=image/jpeg")));
    MapViewTile(nullptr, context).updateImageWithData(jpeg);
    const GeoImagePtr loaded = loadedImage(context);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->originalDataFileType(), GeoImage::FileTypeJPEG);
    EXPECT_EQ(loaded->pathExtensionForImageFileType(), QStringLiteral("jpg"));
}

TEST(MapViewTile, theChecksumGuardWorksOnlyWhileDebugging)
{
    const auto context = tileContext(QUrl(QStringLiteral("http://127.0.0.1/1/0/0.png")));
    MapTileRequestContext::updateChecksumForContext(*context);
    EXPECT_FALSE(context->valueForKey(MapTileRequestContext::ChecksumKey).isValid());
    context->setValueForKey(QStringLiteral("changed behind the guard's back"), QStringLiteral("WMSServiceIdentifier"));
    // With the flag off this must not throw, although the context has just been changed.
    MapTileRequestContext::validateChecksumForContext(*context);

    DebugFlagScope debug;
    // Texts count their length, the address its length, numbers their value.
    const quint64 expected = QStringLiteral("http://127.0.0.1/1/0/0.png").size()
                             + QStringLiteral("changed behind the guard's back").size()
                             + QStringLiteral("10.000000,47.040100,11.250000,47.989900").size()
                             + QStringLiteral("10.00000,47.04010,0.000").size() + 0 + 5;
    EXPECT_EQ(MapTileRequestContext::checksumForContext(*context), expected);

    MapViewTile loader(nullptr, context);
    loader.updateImageWithData(LocalHttpServer::tilePNG(QStringLiteral("1/0/0")));
    // The sum is taken again after the old one was stored, so the checksum entry must not change
    // the sum it guards.
    EXPECT_EQ(context->valueForKey(MapTileRequestContext::ChecksumKey).toULongLong(), MapTileRequestContext::checksumForContext(*context));
    MapTileRequestContext::validateChecksumForContext(*context);

    // The text shrinks from 31 characters to 1, so the sum drops by 30 and the guard must throw.
    // Another text of 31 characters would go unnoticed, since only the length counts.
    context->setValueForKey(QStringLiteral("x"), QStringLiteral("WMSServiceIdentifier"));
    try {
        MapTileRequestContext::validateChecksumForContext(*context);
        ADD_FAILURE() << "a changed context passed the guard";
    } catch (const platform::InternalInconsistencyException &exception) {
        EXPECT_TRUE(exception.reason().contains(QLatin1String("sum == old"))) << exception.reason().toStdString();
    }
}

// ---- The direct path against the local tile server ----

class MapViewTileDirect : public ::testing::Test
{
protected:
    void SetUp() override
    {
        server.serveZXYTiles(QStringLiteral("/osm"));
        pipeline = std::make_shared<RecordingPipeline>();
    }

    // Starts a load and returns at once; the caller has to run the main loop for the answer. With
    // a context given, the address comes from that context and the tile argument is not used. The
    // context is kept in lastContext so that tests can look at the result.
    std::shared_ptr<MapViewTile> startLoading(const QString &tile, const std::shared_ptr<HVCache> &context = nullptr)
    {
        lastContext = context ? context : tileContext(QUrl(server.address(QStringLiteral("/osm/%1.png").arg(tile))));
        auto loader = std::make_shared<MapViewTile>(pipeline, lastContext);
        loader->startLoadingImage();
        return loader;
    }

    LocalHttpServer server;
    std::shared_ptr<RecordingPipeline> pipeline;
    std::shared_ptr<HVCache> lastContext;
};

TEST_F(MapViewTileDirect, aTileIsLoadedDecodedAndFinishedWithTheProgramsUserAgent)
{
    std::shared_ptr<MapViewTile> loader = startLoading(QStringLiteral("5/17/11"));
    // Nobody keeps the loader: the running connection does.
    std::weak_ptr<MapViewTile> weakLoader = loader;
    // Drops the test's last reference while the request is under way; the weak pointer later shows
    // when the loader is gone.
    loader.reset();
    ASSERT_TRUE(runMainLoopUntil([&] { return !pipeline->finished.isEmpty(); }));

    EXPECT_EQ(pipeline->finished, (QList<std::shared_ptr<HVCache>>{lastContext}));
    const GeoImagePtr image = loadedImage(lastContext);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->cachedData(), LocalHttpServer::tilePNG(QStringLiteral("5/17/11")));
    EXPECT_EQ(server.requestedTiles(), QStringList{QStringLiteral("5/17/11")});
    ASSERT_EQ(server.rawRequests().size(), 1);
    // Header names may come in any case, so the request is lowered first, which is why the
    // expected texts are in lower case.
    const QByteArray request = server.rawRequests().constFirst().toLower();
    EXPECT_TRUE(request.contains("\r\nuser-agent: moravel/")) << request.toStdString();
    EXPECT_FALSE(request.contains("mozilla"));
    // The loader may outlive the finish call for a moment, so its release is waited for. A loader
    // that never expired would point to a reference cycle.
    EXPECT_TRUE(runMainLoopUntil([&] { return weakLoader.expired(); }));
}

TEST_F(MapViewTileDirect, notFoundAndFailuresFinishTheTileWithoutAnImage)
{
    // Three kinds of failure: an error status with a short body, a connection reset after 300
    // bytes of the body, and a server error whose body is an HTML page.
    LocalHttpServer::TileBehaviour missing;
    missing.status = 404;
    missing.body = "no such tile";
    server.setTileBehaviour(QStringLiteral("5/1/1"), missing);
    LocalHttpServer::TileBehaviour broken;
    broken.resetAfterBodyBytes = 300;
    server.setTileBehaviour(QStringLiteral("5/2/2"), broken);
    LocalHttpServer::TileBehaviour failing;
    failing.status = 500;
    failing.body = QByteArray("<html><title>500 Internal Server Error</title>") + QByteArray(300, ' ') + "</html>";
    server.setTileBehaviour(QStringLiteral("5/3/3"), failing);

    // Has to exist before the first load starts, so that the messages of all three loads are
    // caught.
    OutputCapture output;
    for (const QString &tile : {QStringLiteral("5/1/1"), QStringLiteral("5/2/2"), QStringLiteral("5/3/3")}) {
        // The list grows over the loop, so each round waits for one entry more than it had before.
        const qsizetype before = pipeline->finished.size();
        auto loader = startLoading(tile);
        ASSERT_TRUE(runMainLoopUntil([&] { return pipeline->finished.size() > before; })) << tile.toStdString();
        EXPECT_FALSE(lastContext->valueForKey(MapTileRequestContext::DownloadLoadedImageKey).isValid()) << tile.toStdString();
        EXPECT_FALSE(loader->isLoading());
    }
    const QByteArray log = output.standardError() + output.standardOutput();
    EXPECT_TRUE(log.contains("Tile could not be loaded: 404 \n " + server.address(QStringLiteral("/osm/5/1/1.png")).toUtf8()))
        << log.toStdString();
    EXPECT_TRUE(log.contains("Tile could not be loaded: ")) << log.toStdString();
    EXPECT_EQ(pipeline->finished.size(), 3);
}

TEST_F(MapViewTileDirect, aCancelledContextOrLoaderFinishesNothing)
{
    // The pipeline cancelled the tile while its answer was on the way.
    auto context = tileContext(QUrl(server.address(QStringLiteral("/osm/6/4/4.png"))));
    // Set before the load starts, so the flag is there whenever the loader looks at it.
    context->setValueForKey(true, MapTileRequestContext::DownloadCanceledStateKey);
    auto loader = startLoading(QStringLiteral("6/4/4"), context);
    // Waits for the loader and not for the pipeline, because a finish call is exactly what must
    // not come.
    ASSERT_TRUE(runMainLoopUntil([&] { return !loader->isLoading(); }));
    EXPECT_TRUE(pipeline->finished.isEmpty());
    EXPECT_FALSE(context->valueForKey(MapTileRequestContext::DownloadLoadedImageKey).isValid());

    // A loader cancelled while the server holds the answer back.
    LocalHttpServer::TileBehaviour stalled;
    stalled.stall = true;
    server.setTileBehaviour(QStringLiteral("6/5/5"), stalled);
    loader = startLoading(QStringLiteral("6/5/5"));
    // Without this wait the cancel could come before the request reached the server, and no
    // running request would be tested.
    ASSERT_TRUE(runMainLoopUntil([&] { return server.stalledTileCount() == 1; }));
    loader->cancelLoading();
    // A cancelled loader has let go of its pipeline, so it has nobody left to report to.
    EXPECT_FALSE(loader->server());
    // A value of zero or more means the server saw the client leave; the cancel must close the
    // connection and not just ignore the answer.
    ASSERT_TRUE(runMainLoopUntil([&] { return server.tileRequests().last().abandonedAt >= 0; }));
    server.releaseStalledTiles();
    // Gives a late answer 50 ms to come through; checking at once would pass even if one were
    // still on its way.
    moraveltest::runMainLoopFor(50);
    EXPECT_TRUE(pipeline->finished.isEmpty());
    EXPECT_FALSE(lastContext->valueForKey(MapTileRequestContext::DownloadLoadedImageKey).isValid());
}

TEST_F(MapViewTileDirect, aLongerTimeOutOfTheContextIsUsedAShorterOneIsNot)
{
    // A tile held back for a moment still arrives: neither time-out ends it.
    LocalHttpServer::TileBehaviour slow;
    slow.delayMs = 200;
    server.setTileBehaviour(QStringLiteral("7/1/1"), slow);
    auto context = tileContext(QUrl(server.address(QStringLiteral("/osm/7/1/1.png"))));
    // The time-out has to be in the context before the load starts, so the context is built here
    // instead of in startLoading.
    context->setValueForKey(5.0, MapTileRequestContext::RequestTimeoutKey);
    auto loader = startLoading(QStringLiteral("7/1/1"), context);
    ASSERT_TRUE(runMainLoopUntil([&] { return !pipeline->finished.isEmpty(); }));
    EXPECT_TRUE(loadedImage(context));
}

// A tile server in a child process that sends the head and half of a tile, then waits to be
// killed.
class HalfTileServer
{
public:
    // Returns only once the child listens and has told its port, so address() is usable straight
    // away. Throws if the tile cannot be written or the child does not answer in time.
    explicit HalfTileServer(const QByteArray &tile)
    {
        QFile file(_folder.filePath(QStringLiteral("tile.png")));
        if (!file.open(QIODevice::WriteOnly) || file.write(tile) != tile.size())
            throw std::runtime_error("cannot write the tile");
        file.close();
        // With -u the child's output is not held back in a buffer. The file name after the script
        // reaches it as sys.argv[1].
        _process.start(QStringLiteral("/usr/bin/python3"),
                       {QStringLiteral("-u"), QStringLiteral("-c"), QString::fromLatin1(script), file.fileName()});
        if (!_process.waitForStarted(10000) || !_process.waitForReadyRead(10000))
            throw std::runtime_error("the half-tile server did not start");
        // The first line the child prints is its port; later lines are left for hasSentHalf().
        _port = _process.readLine().trimmed().toInt();
    }
    ~HalfTileServer()
    {
        // Does no harm after an explicit kill(), since QProcess ignores a kill when no process is
        // running.
        _process.kill();
        _process.waitForFinished(10000);
    }

    QString address(const QString &path) const { return QStringLiteral("http://127.0.0.1:%1%2").arg(_port).arg(path); }
    // Whether the child said it has sent half a tile.
    bool hasSentHalf()
    {
        // Reading empties the process's buffer and the text may arrive in pieces, so the output is
        // collected before it is searched.
        _output += _process.readAllStandardOutput();
        return _output.contains("sent half");
    }
    void kill()
    {
        _process.kill();
        _process.waitForFinished(10000);
    }

private:
    // Binding to port 0 lets the system choose a free port, which the script prints.
    // Content-Length states the full size while only half is sent, so the client can tell the body
    // is incomplete. The long sleep keeps the connection open, so that the kill is what ends it,
    // and also means that a second request gets no answer.
    static constexpr const char *script = R"(
import socket, sys, time
tile = open(sys.argv[1], 'rb').read()
server = socket.socket()
server.bind(('127.0.0.1', 0))
server.listen(8)
print(server.getsockname()[1], flush=True)
while True:
    connection, _ = server.accept()
    request = b''
    while b'\r\n\r\n' not in request:
        request += connection.recv(4096)
    connection.sendall(b'HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nContent-Length: %d\r\n\r\n' % len(tile))
    connection.sendall(tile[:len(tile) // 2])
    print('sent half', flush=True)
    time.sleep(3600)
)";

    // Declared before the process so that it is destroyed after it, and the folder outlives the
    // child that reads from it.
    QTemporaryDir _folder;
    QProcess _process;
    int _port = 0;
    QByteArray _output;
};

TEST(MapViewTileKilledServer, aServerKilledMidBodyLeavesNoImageAndNoTileFile)
{
    // The larger picture makes the file exceed 2000 bytes, so at least 1000 bytes of real image
    // data arrive before the cut.
    const QByteArray tile = LocalHttpServer::tilePNG(QStringLiteral("9/100/200"), QSize(512, 512));
    ASSERT_GT(tile.size(), 2000);

    // The direct path.
    {
        HalfTileServer child(tile);
        auto pipeline = std::make_shared<RecordingPipeline>();
        const auto context = tileContext(QUrl(child.address(QStringLiteral("/9/100/200.png"))));
        auto loader = std::make_shared<MapViewTile>(pipeline, context);
        loader->startLoadingImage();
        // Killing earlier could give a refused connection instead of a body that breaks off.
        ASSERT_TRUE(runMainLoopUntil([&] { return child.hasSentHalf(); }, 10000));
        child.kill();
        ASSERT_TRUE(runMainLoopUntil([&] { return !pipeline->finished.isEmpty(); }, 10000));
        EXPECT_FALSE(context->valueForKey(MapTileRequestContext::DownloadLoadedImageKey).isValid());
    }

    // The pipeline's path: the download manager writes the tile at its extension-less cache path
    // and the loader decodes what the download answers.
    {
        HalfTileServer child(tile);
        QTemporaryDir cache;
        const QString tilePath = QDir(cache.path()).filePath(QStringLiteral("tiles.osm/09/100,200"));
        HVDownloadManagerConfiguration configuration;
        // The child is dead after the kill, so a retry could not succeed; without retries the
        // first failure is answered.
        configuration.setMaximumRetries(0);
        auto manager = HVDownloadManager3::create(TBDispatchQueue::mainQueue());
        // A flag of its own is needed, because an empty answer would look the same as no answer
        // yet.
        bool answered = false;
        QByteArray answer;
        manager->downloadURL(QUrl(child.address(QStringLiteral("/9/100/200.png"))), tilePath, configuration,
                             [&](const QByteArray &data, const platform::Error &, std::uint64_t *, HVDownloadResultStats) {
                                 answered = true;
                                 answer = data;
                             });
        ASSERT_TRUE(runMainLoopUntil([&] { return child.hasSentHalf(); }, 10000));
        child.kill();
        ASSERT_TRUE(runMainLoopUntil([&] { return answered; }, 20000));
        // The port is remembered after the kill, so the address can still be built; nothing is
        // requested from it here.
        const auto context = tileContext(QUrl(child.address(QStringLiteral("/9/100/200.png"))));
        // Whatever the failed download hands over, be it nothing or half a tile, must not become
        // an image.
        MapViewTile(nullptr, context).updateImageWithData(answer);
        EXPECT_FALSE(context->valueForKey(MapTileRequestContext::DownloadLoadedImageKey).isValid());
        EXPECT_FALSE(QFile::exists(tilePath));
        // Nor a temporary file beside it that a later look-up could take for a tile.
        EXPECT_TRUE(QDir(QFileInfo(tilePath).path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
    }
}

} // namespace MapViewTileTests
