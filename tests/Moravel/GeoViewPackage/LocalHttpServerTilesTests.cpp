/*
 * Fetches map tiles from a local HTTP server through the platform's URL session and checks both
 * ends: what the client received and what the server wrote in its request log. A fetch returns a
 * shared record that the completion handler fills in later on the main queue, so a test has to run
 * the main loop before it reads the record. Behaviours such as an error status, a cut body, a
 * stall or a delay are set by tile name before the tile is asked for. Tests read log entries by
 * position, which works because the fixture starts a new server for each test.
 */
#include "LocalHttpServer.h"
#include "ManualClockScope.h"
#include "TestSupport.h"

#include "Platform/Net/URLSession.h"
#include "Platform/Net/URLSessionTask.h"

#include <QImage>

#include <gtest/gtest.h>

// The local server's map tile handlers, which the tile loader's and the pipeline's tests rely on.
namespace LocalHttpServerTilesTests {

using moraveltest::runMainLoopUntil;

// What one request brought back. A status of 0 means that no HTTP response reached the handler,
// which keeps a failed connection apart from an error status sent by the server.
struct Answer
{
    bool arrived = false;
    int status = 0;
    QByteArray contentType;
    QByteArray body;
    platform::Error error;
};

class LocalHttpServerTiles : public ::testing::Test
{
protected:
    void SetUp() override
    {
        server.serveZXYTiles(QStringLiteral("/osm"));
        server.serveQuadkeyTiles(QStringLiteral("/bing"));
        server.serveGetMap(QStringLiteral("/wms"));
        // Completion handlers run on the main queue, the thread the tests run on, so the records
        // need no lock. The price is that nothing arrives while a test blocks without running the
        // main loop.
        session = platform::URLSession::create(platform::URLSessionConfiguration(), platform::DispatchQueue::main());
    }

    // Starts a request and returns at once with a record that is still empty. The handler holds
    // its own reference to the record, so an answer that comes after the test has dropped it still
    // writes to live memory.
    std::shared_ptr<Answer> fetch(const QString &path)
    {
        auto answer = std::make_shared<Answer>();
        auto task = session->dataTask(platform::URLRequest(QUrl(server.address(path))),
                                      [answer](const QByteArray &data,
                                               const std::shared_ptr<const platform::HTTPURLResponse> &response,
                                               const platform::Error &error) {
                                          answer->arrived = true;
                                          answer->body = data;
                                          answer->error = error;
                                          // A failed request may come without a response; the
                                          // error is already stored by then and the status stays
                                          // 0.
                                          if (response) {
                                              answer->status = response->statusCode;
                                              answer->contentType = response->valueForHTTPHeaderField("Content-Type");
                                          }
                                      });
        task->resume();
        // Kept so that a test can reach the task behind its latest fetch, as the cancelling test
        // does with the last entry.
        tasks.append(task);
        return answer;
    }

    std::shared_ptr<Answer> fetchAndWait(const QString &path)
    {
        auto answer = fetch(path);
        // An ASSERT macro can't be used in a function that returns a value, so a wait that gives
        // up is recorded as a failure and the caller still gets the record, with arrived false and
        // status 0.
        EXPECT_TRUE(runMainLoopUntil([&] { return answer->arrived; })) << path.toStdString();
        return answer;
    }

    // Declared first and therefore destroyed last, after the fixture has let go of its tasks and
    // session.
    LocalHttpServer server;
    std::shared_ptr<platform::URLSession> session;
    QList<std::shared_ptr<platform::URLSessionTask>> tasks;
};

TEST_F(LocalHttpServerTiles, eachAddressFormNamesItsTileAndGetsItsOwnImage)
{
    // The tile column is the name the server must derive from the address. For /osm it is
    // zoom/column/row, even when a host letter comes first or the query gives x, y and z in
    // another order; for /bing it is the digits after the leading letter; for /wms it is the BBOX
    // text as sent. The last case also needs lower-case parameter names and an escaped slash in
    // the format to be understood.
    const struct
    {
        const char *path;
        const char *tile;
        QSize size;
        const char *contentType;
    } cases[] = {
        {"/osm/5/17/11.png", "5/17/11", {256, 256}, "image/png"},
        {"/osm/a/5/17/12", "5/17/12", {256, 256}, "image/png"},
        {"/osm/vt?lyrs=m&x=17&y=13&z=5", "5/17/13", {256, 256}, "image/png"},
        {"/bing/tiles/r1202102332.png?g=1", "1202102332", {256, 256}, "image/png"},
        {"/bing/tiles/a03201011.jpeg?g=1", "03201011", {256, 256}, "image/jpeg"},
        {"/wms?SERVICE=WMS&VERSION=1.1.1&REQUEST=GetMap&LAYERS=a&SRS=EPSG:4326&BBOX=10,47,11.25,48"
         "&WIDTH=256&HEIGHT=384&FORMAT=image/png",
         "10,47,11.25,48", {256, 384}, "image/png"},
        {"/wms?request=getmap&bbox=1,2,3,4&width=200&height=300&format=image%2Fjpeg", "1,2,3,4", {200, 300},
         "image/jpeg"},
    };
    for (const auto &c : cases) {
        const auto answer = fetchAndWait(QString::fromLatin1(c.path));
        EXPECT_EQ(answer->status, 200) << c.path;
        EXPECT_EQ(answer->contentType, c.contentType) << c.path;
        const QImage image = QImage::fromData(answer->body);
        EXPECT_EQ(image.size(), c.size) << c.path;
        EXPECT_EQ(server.tileRequests().last().tile, QString::fromLatin1(c.tile)) << c.path;
        // tilePNG yields PNG bytes, so a JPEG answer can't be compared byte by byte and is checked
        // by type and size alone.
        if (QByteArray(c.contentType) == "image/png") {
            EXPECT_EQ(answer->body, LocalHttpServer::tilePNG(QString::fromLatin1(c.tile), c.size)) << c.path;
        }
    }
    // Neighbours look different; the same tile looks the same.
    EXPECT_NE(LocalHttpServer::tilePNG(QStringLiteral("5/17/11")), LocalHttpServer::tilePNG(QStringLiteral("5/17/12")));
    EXPECT_NE(LocalHttpServer::tileColor(QStringLiteral("5/17/11")), LocalHttpServer::tileColor(QStringLiteral("5/18/11")));
    // Later tests cut a body after 50 bytes and hold one after 100, which has an effect only if a
    // tile image is longer than that.
    EXPECT_GT(LocalHttpServer::tilePNG(QStringLiteral("5/17/11")).size(), 100);
}

TEST_F(LocalHttpServerTiles, badRequestsAnswerErrorsAndRoutesStillWin)
{
    // The page lies under the /osm prefix, so this shows that a page set for an exact path is
    // looked up before the tile handler gets to parse the path.
    server.setPage(QStringLiteral("/osm/info.html"), "<p>info</p>");
    EXPECT_EQ(fetchAndWait(QStringLiteral("/osm/info.html"))->body, "<p>info</p>");
    EXPECT_EQ(fetchAndWait(QStringLiteral("/osm/5/x/11.png"))->status, 404);
    EXPECT_EQ(fetchAndWait(QStringLiteral("/bing/tiles/r.png"))->status, 404);
    EXPECT_EQ(fetchAndWait(QStringLiteral("/elsewhere/5/17/11.png"))->status, 404);

    // The platform's session reports a 400 answer as a failed request, so the log tells what
    // the server answered.
    for (const char *path : {"/wms?REQUEST=GetCapabilities", "/wms?REQUEST=GetMap&BBOX=1,2,3,4&WIDTH=0&HEIGHT=5",
                             "/wms?REQUEST=GetMap&BBOX=1,2,3,4&WIDTH=20000&HEIGHT=5"}) {
        const auto answer = fetchAndWait(QString::fromLatin1(path));
        // Holds both for a 400 that is passed on and for the 0 left behind when the session hands
        // over no response.
        EXPECT_NE(answer->status, 200) << path;
        EXPECT_EQ(server.tileRequests().last().status, 400) << path;
        // The logged target includes the query, which also proves that the last entry belongs to
        // this request and not to the one before.
        EXPECT_EQ(server.tileRequests().last().target, QString::fromLatin1(path));
    }
}

TEST_F(LocalHttpServerTiles, behavioursGiveStatusesBodiesAndBrokenAnswers)
{
    LocalHttpServer::TileBehaviour unavailable;
    unavailable.status = 503;
    unavailable.body = "busy";
    server.setTileBehaviour(QStringLiteral("3/1/1"), unavailable);
    LocalHttpServer::TileBehaviour blank;
    blank.body = QByteArray(1315, 'b');
    blank.contentType = "image/png";
    server.setTileBehaviour(QStringLiteral("3/1/2"), blank);
    LocalHttpServer::TileBehaviour broken;
    // The connection breaks after 50 bytes of the body, so the client must see an error and not
    // take the part it has for a finished tile.
    broken.resetAfterBodyBytes = 50;
    server.setTileBehaviour(QStringLiteral("3/1/3"), broken);

    const auto busy = fetchAndWait(QStringLiteral("/osm/3/1/1.png"));
    EXPECT_EQ(busy->status, 503);
    EXPECT_EQ(busy->body, "busy");
    EXPECT_EQ(fetchAndWait(QStringLiteral("/osm/3/1/2.png"))->body.size(), 1315);
    const auto cut = fetchAndWait(QStringLiteral("/osm/3/1/3.png"));
    EXPECT_FALSE(cut->error.isNull());
    EXPECT_EQ(server.tileRequests().at(0).status, 503);
    // A count of 1 shows that the session did not quietly repeat the broken request.
    EXPECT_EQ(server.tileRequestCount(QStringLiteral("3/1/3")), 1);
}

TEST_F(LocalHttpServerTiles, theTimedLogFollowsThePlatformClockAndStallsWaitForRelease)
{
    ManualClockScope clock;
    LocalHttpServer::TileBehaviour held;
    held.stall = true;
    // Applies to tiles without a behaviour of their own: 4/1/1 and later 4/3/3 are held by it,
    // while 4/2/2 follows its own entry and stalls after 100 bytes.
    server.setDefaultTileBehaviour(held);
    LocalHttpServer::TileBehaviour halfHeld;
    halfHeld.stallAfterBodyBytes = 100;
    server.setTileBehaviour(QStringLiteral("4/2/2"), halfHeld);

    const auto first = fetch(QStringLiteral("/osm/4/1/1.png"));
    // The clock may move only once the server has the request; otherwise the first tile could be
    // stamped as received after the advance and the differences below would be wrong.
    ASSERT_TRUE(runMainLoopUntil([&] { return server.stalledTileCount() == 1; }));
    clock.advanceSeconds(0.25);
    const auto second = fetch(QStringLiteral("/osm/4/2/2.png"));
    ASSERT_TRUE(runMainLoopUntil([&] { return server.stalledTileCount() == 2; }));
    // Gives a wrongly released answer time to arrive, so that the two checks after it mean
    // something.
    moraveltest::runMainLoopFor(50);
    EXPECT_FALSE(first->arrived);
    EXPECT_FALSE(second->arrived);

    clock.advanceSeconds(0.25);
    server.releaseStalledTiles();
    ASSERT_TRUE(runMainLoopUntil([&] { return first->arrived && second->arrived; }));
    EXPECT_EQ(first->body, LocalHttpServer::tilePNG(QStringLiteral("4/1/1")));
    EXPECT_EQ(second->body, LocalHttpServer::tilePNG(QStringLiteral("4/2/2")));

    const QList<LocalHttpServer::TileRequest> &log = server.tileRequests();
    ASSERT_EQ(log.size(), 2);
    EXPECT_EQ(server.requestedTiles(), (QStringList{QStringLiteral("4/1/1"), QStringLiteral("4/2/2")}));
    // With the start as 0, the tiles are received at 0 and 0.25 and both are released at 0.5,
    // hence waits of 0.5 and 0.25.
    EXPECT_DOUBLE_EQ(log[1].receivedAt - log[0].receivedAt, 0.25);
    EXPECT_DOUBLE_EQ(log[0].answeredAt - log[0].receivedAt, 0.5);
    EXPECT_DOUBLE_EQ(log[1].answeredAt - log[1].receivedAt, 0.25);
    // A time of -1 marks something that has not happened; an abandoned request has it in
    // answeredAt instead.
    EXPECT_EQ(log[0].abandonedAt, -1);

    // A client that gives up while the answer is held is logged as such.
    const auto third = fetch(QStringLiteral("/osm/4/3/3.png"));
    // The earlier release let go of the tiles held at that moment but left the default behaviour
    // in place, so this new request stalls as well.
    ASSERT_TRUE(runMainLoopUntil([&] { return server.stalledTileCount() == 1; }));
    clock.advanceSeconds(1);
    tasks.last()->cancel();
    ASSERT_TRUE(runMainLoopUntil([&] { return server.tileRequests().last().abandonedAt >= 0; }));
    EXPECT_DOUBLE_EQ(server.tileRequests().last().abandonedAt - server.tileRequests().last().receivedAt, 1);
    EXPECT_EQ(server.tileRequests().last().answeredAt, -1);
    // The server lets go of the held answer on its own thread, after it logged the abandon.
    EXPECT_TRUE(runMainLoopUntil([&] { return server.stalledTileCount() == 0; }));
}

TEST_F(LocalHttpServerTiles, delayedTilesAnswerInTheirOwnTime)
{
    // Long enough that a busy machine still delivers the quick tile while the slow one is held.
    LocalHttpServer::TileBehaviour slow;
    slow.delayMs = 1500;
    server.setTileBehaviour(QStringLiteral("2/0/0"), slow);
    // The slow tile is asked for first, so a server that answered strictly in turn would hold back
    // the quick one too and fail the check below.
    const auto slowAnswer = fetch(QStringLiteral("/osm/2/0/0.png"));
    const auto quickAnswer = fetch(QStringLiteral("/osm/2/1/0.png"));
    ASSERT_TRUE(runMainLoopUntil([&] { return quickAnswer->arrived; }));
    EXPECT_FALSE(slowAnswer->arrived);
    ASSERT_TRUE(runMainLoopUntil([&] { return slowAnswer->arrived; }));
    EXPECT_EQ(slowAnswer->status, 200);
}

} // namespace LocalHttpServerTilesTests
