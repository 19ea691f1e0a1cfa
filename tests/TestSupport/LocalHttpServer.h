#pragma once

#include <QByteArray>
#include <QColor>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QSslCertificate>
#include <QString>
#include <QStringList>
#include <QTcpServer>
#include <QUrl>

#include <functional>
#include <memory>
#include <utility>

class QTcpSocket;
class ClosedPort;

// An HTTP/1.1 server on 127.0.0.1 for tests of code that loads web pages. Each path answers
// what the test set for it (a Route: status, headers, body, a delay, a redirect, a broken
// connection); other paths answer 404. Connections stay open between requests, as HTTP/1.1
// clients expect. Every request is logged twice: its target ("/path?query") and its bytes as
// received (head and body), for tests that check exactly what a client sent.
//
// With Tls the server speaks https with a certificate made at run time by the openssl program
// and signed by a certificate authority that is made along with it; a client trusts the server
// only when it trusts caCertificate().
//
// It also plays map tile servers (serveZXYTiles, serveQuadkeyTiles, serveGetMap): every tile
// answers a PNG of its own (tilePNG: a colour and a pattern made from the tile's name), unless
// the test gives the tile another behaviour (a status, a delay, a stall, a broken body, other
// bytes). Tile requests are kept in a timed log, stamped with the platform clock (a test's
// manual clock when one is installed), so that tests see which tile was asked for when, in which
// order, how often, when it was answered and whether the client gave up first.
//
// Runs on the thread that created it, inside that thread's event loop: a test waits for
// answers with runMainLoopUntil.
class LocalHttpServer : public QObject
{
public:
    enum class Security { Plain, Tls };

    // What a path answers: a plain value.
    struct Route
    {
        int status = 200;
        // Sent as they stand; "Content-Length" is added unless given here or the answer is
        // "Transfer-Encoding" (the body is then sent as the test encoded it).
        QList<std::pair<QByteArray, QByteArray>> headers {};
        QByteArray body {};
        // Waits this long after the request before answering.
        int delayMs = 0;
        // Answers with status 302 (unless another is set) and this Location.
        QString redirectTo {};
        // Takes the request and never answers.
        bool silent = false;
        // At or above 0: sends the head announcing the whole body, then this many body bytes,
        // then breaks the connection.
        qint64 resetAfterBodyBytes = -1;
        // At or above 0: the same, but the connection is closed in order, as a server that
        // dies would have its system close it.
        qint64 closeAfterBodyBytes = -1;
        // Sends the head (chunked, no length) and then the body over and over, never ending,
        // until the client goes: as fast as the client reads, or, with dripEveryMs above 0, one
        // byte per that many milliseconds. For clients that must bound an answer's size or time.
        bool endless = false;
        int dripEveryMs = 0;
    };

    // Listens on the port when given (throws when it is taken), else on a free one.
    explicit LocalHttpServer(Security security = Security::Plain, quint16 port = 0);
    // Listens on the port that was held closed until now: a server that comes where there was none.
    LocalHttpServer(Security security, ClosedPort &port);
    ~LocalHttpServer() override;

    quint16 port() const { return _server->serverPort(); }
    // The address of a path on this server ("http://127.0.0.1:<port>/path", https with Tls).
    QString address(const QString &path) const;

    void setRoute(const QString &path, const Route &route);
    // What a path answers, decided per request from its target ("/path?query"): for services
    // whose answer depends on the query.
    using Handler = std::function<Route(const QString &target)>;
    void setHandler(const QString &path, Handler handler);
    // Answers 200 with the body as "text/html; charset=utf-8".
    void setPage(const QString &path, const QByteArray &body);
    // Requests for the path are taken and never answered.
    void setSilent(const QString &path);

    // The request targets received so far ("/path?query").
    const QList<QString> &requests() const { return _requests; }
    // The bytes of each request, head and body, in the order received.
    const QList<QByteArray> &rawRequests() const { return _rawRequests; }
    // Connections accepted so far (with Tls: those that finished the handshake).
    int connectionCount() const { return _connectionCount; }

    // The authority that signed the server's certificate (Tls only).
    QSslCertificate caCertificate() const;

    // ---- Map tiles ----

    enum class TileKind { ZXY, Quadkey, GetMap };

    // How one tile answers; by default, 200 with its PNG at once.
    struct TileBehaviour
    {
        int status = 200;
        // Waits this long (real time) after the request before answering.
        int delayMs = 0;
        // Takes the request and holds the whole answer until releaseStalledTiles.
        bool stall = false;
        // At or above 0: sends the head announcing the whole body and this many body bytes, then
        // holds the rest until releaseStalledTiles.
        qint64 stallAfterBodyBytes = -1;
        // At or above 0: sends the head announcing the whole body, then this many body bytes,
        // then breaks the connection.
        qint64 resetAfterBodyBytes = -1;
        // Not null: sent in place of the tile's image (an error page, a broken or a blank tile).
        QByteArray body;
        QByteArray contentType;
    };

    // One tile request of the timed log. Times are seconds of the platform clock's monotonic
    // time; -1 until the event happened.
    struct TileRequest
    {
        TileKind kind = TileKind::ZXY;
        // "z/x/y", the quadkey, or the BBOX text of a GetMap request.
        QString tile;
        // "/path?query" as received.
        QString target;
        QSize size;
        int status = 0;
        double receivedAt = -1;
        // When the whole answer was handed to the connection (a stalled one: on release; one
        // broken on purpose: when its part was).
        double answeredAt = -1;
        // When the client closed the connection before the whole answer was sent.
        double abandonedAt = -1;
    };

    // Answers "<prefix>/<z>/<x>/<y>[.ext]", and "<prefix>?x=..&y=..&z=.." (also "zoom"), with
    // the tile named "z/x/y".
    void serveZXYTiles(const QString &prefix);
    // Answers paths below the prefix whose last part ends in a quadkey before its extension
    // ("<prefix>/tiles/r1202102332.png"), with the tile named by the quadkey's digits.
    void serveQuadkeyTiles(const QString &prefix);
    // Answers WMS GetMap requests on the path (parameter names in any case) with an image of
    // WIDTH × HEIGHT in FORMAT (image/png, else image/jpeg), the tile named by the BBOX text;
    // other requests, or a size missing or above 10000, answer 400 with a service exception.
    void serveGetMap(const QString &path);

    void setTileBehaviour(const QString &tile, const TileBehaviour &behaviour);
    // The behaviour of every tile without one of its own.
    void setDefaultTileBehaviour(const TileBehaviour &behaviour);
    // Sends what every stalled tile held back, as far as its connection is still open.
    void releaseStalledTiles();
    // Tile requests whose answer is held back now.
    int stalledTileCount() const;

    // The image a tile answers with: PNG of 256 × 256 pixels unless a size is given, the same
    // bytes for the same name and size throughout the process.
    static QByteArray tilePNG(const QString &tile, QSize size = QSize(256, 256));
    static QByteArray tileImageData(const QString &tile, QSize size, const QByteArray &format);
    // The colour a tile's image is drawn in.
    static QColor tileColor(const QString &tile);

    const QList<TileRequest> &tileRequests() const { return _tileRequests; }
    // The tile names in the order they were asked for.
    QStringList requestedTiles() const;
    // How often the tile was asked for.
    int tileRequestCount(const QString &tile) const;

private:
    struct Connection
    {
        QByteArray buffer;
        bool answering = false;
        // The tile request being answered on the connection, -1 when none.
        qsizetype tileRequest = -1;
    };
    struct TileService
    {
        TileKind kind;
        QString path;
    };
    struct StalledTile
    {
        QPointer<QTcpSocket> socket;
        qsizetype tileRequest;
        QByteArray rest;
    };

    void makeServer();
    void acceptConnections();
    void accept(QTcpSocket *socket);
    void readRequests(QTcpSocket *socket);
    void answer(QTcpSocket *socket, const QByteArray &target);
    void send(QTcpSocket *socket, const Route &route);
    // The tile service that serves the path and the tile it names; false when none does.
    bool findTile(const QString &target, TileRequest *request, QByteArray *format, QByteArray *problem) const;
    void answerTile(QTcpSocket *socket, TileRequest request, const QByteArray &format, const QByteArray &problem);
    void sendTile(QTcpSocket *socket, qsizetype tileRequest, const TileBehaviour &behaviour, const QByteArray &body,
                  const QByteArray &contentType);
    void finishAnswer(QTcpSocket *socket);
    void sendEndless(QTcpSocket *socket, const Route &route, const QByteArray &head);
    static double clockSeconds();

    Security _security;
    std::unique_ptr<QTcpServer> _server;
    QHash<QString, Route> _routes;
    QHash<QString, Handler> _handlers;
    QHash<QTcpSocket *, Connection> _connections;
    QList<QString> _requests;
    QList<QByteArray> _rawRequests;
    int _connectionCount = 0;
    QList<TileService> _tileServices;
    QHash<QString, TileBehaviour> _tileBehaviours;
    TileBehaviour _defaultTileBehaviour;
    QList<TileRequest> _tileRequests;
    QList<StalledTile> _stalledTiles;
};
