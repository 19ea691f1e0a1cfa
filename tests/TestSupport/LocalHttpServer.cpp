#include "LocalHttpServer.h"

#include "ClosedPort.h"

#include "Platform/Foundation/Clock.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QProcess>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTemporaryDir>
#include <QTcpSocket>
#include <QTimer>
#include <QUrlQuery>

#include <algorithm>
#include <memory>
#include <mutex>
#include <stdexcept>

namespace {

// A certificate authority and a server certificate for 127.0.0.1 signed by it, made once per
// process with the openssl program: no private key is kept in the checkout.
struct TestCertificates
{
    // Signs the server certificate below. Clients under test get it through caCertificate() to
    // trust the server.
    QSslCertificate authority;
    QSslCertificate server;
    QSslKey serverKey;
};

// Runs openssl inside the folder, so the relative file names in the arguments land there. Standard
// error is merged into the output, so the exception thrown on a failure, a crash or a 60 second
// timeout carries what openssl said.
void runOpenssl(const QString &folder, const QStringList &arguments)
{
    QProcess process;
    process.setWorkingDirectory(folder);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral("/usr/bin/openssl"), arguments);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        throw std::runtime_error("openssl " + arguments.join(QLatin1Char(' ')).toStdString() + ": "
                                 + process.readAll().toStdString());
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + path.toStdString());
    return file.readAll();
}

// Makes the certificates on first use and hands out the same ones afterwards. If a step throws,
// call_once leaves the flag unset, the exception reaches the caller and the next call tries again.
const TestCertificates &testCertificates()
{
    static std::once_flag once;
    static TestCertificates certificates;
    std::call_once(once, [] {
        // Removed with the keys in it when the lambda returns; what is needed later has been read
        // into memory by then.
        QTemporaryDir folder;
        const QString path = folder.path();
        // Shared by both requests below. Without -nodes openssl would ask for a passphrase to
        // encrypt the key, and nobody is there to answer.
        const QStringList ecKey{QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                                QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes")};
        runOpenssl(path, QStringList{QStringLiteral("req"), QStringLiteral("-x509")} + ecKey
                             + QStringList{QStringLiteral("-keyout"), QStringLiteral("ca.key"), QStringLiteral("-out"),
                                           QStringLiteral("ca.pem"), QStringLiteral("-days"), QStringLiteral("2"),
                                           QStringLiteral("-subj"), QStringLiteral("/CN=Moravel Test Authority")});
        // Makes a key and a signing request only; the certificate itself comes from the x509 call
        // below, signed with the authority's key.
        runOpenssl(path, QStringList{QStringLiteral("req")} + ecKey
                             + QStringList{QStringLiteral("-keyout"), QStringLiteral("server.key"), QStringLiteral("-out"),
                                           QStringLiteral("server.csr"), QStringLiteral("-subj"),
                                           QStringLiteral("/CN=127.0.0.1")});
        QFile extensions(QDir(path).filePath(QStringLiteral("server.ext")));
        if (!extensions.open(QIODevice::WriteOnly))
            throw std::runtime_error("cannot write server.ext");
        extensions.write("subjectAltName=IP:127.0.0.1,DNS:localhost\nbasicConstraints=CA:FALSE\n"
                         "keyUsage=digitalSignature,keyEncipherment\nextendedKeyUsage=serverAuth\n");
        // Flushes the extensions to disk before openssl, another process, reads them.
        extensions.close();
        runOpenssl(path, QStringList{QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"),
                                     QStringLiteral("server.csr"), QStringLiteral("-CA"), QStringLiteral("ca.pem"),
                                     QStringLiteral("-CAkey"), QStringLiteral("ca.key"), QStringLiteral("-CAcreateserial"),
                                     QStringLiteral("-out"), QStringLiteral("server.pem"), QStringLiteral("-days"),
                                     QStringLiteral("2"), QStringLiteral("-extfile"), QStringLiteral("server.ext")});
        certificates.authority = QSslCertificate(readFile(QDir(path).filePath(QStringLiteral("ca.pem"))));
        certificates.server = QSslCertificate(readFile(QDir(path).filePath(QStringLiteral("server.pem"))));
        // The algorithm has to be named and must match the ec keys asked for above; with another
        // one the key would come out null and the check below would throw.
        certificates.serverKey = QSslKey(readFile(QDir(path).filePath(QStringLiteral("server.key"))), QSsl::Ec);
        if (certificates.authority.isNull() || certificates.server.isNull() || certificates.serverKey.isNull())
            throw std::runtime_error("the test certificates could not be read");
    });
    return certificates;
}

// A status missing from the list still gets a well-formed status line, such as "HTTP/1.1 418
// Status"; clients go by the number.
QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 304: return "Not Modified";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

bool hasHeader(const LocalHttpServer::Route &route, const QByteArray &name)
{
    for (const auto &header : route.headers)
        if (header.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// Length of the request body announced in the head. Gives 0 when the header is missing or is not a
// number, so such a request is taken to end with its head. Header names are compared without
// regard to case, and the first match counts.
qint64 contentLength(const QByteArray &head)
{
    for (const QByteArray &line : head.split('\n')) {
        const int colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().compare("Content-Length", Qt::CaseInsensitive) == 0)
            return line.mid(colon + 1).trimmed().toLongLong();
    }
    return 0;
}

} // namespace

LocalHttpServer::LocalHttpServer(Security security, quint16 port)
    : _security(security)
{
    makeServer();
    if (!_server->listen(QHostAddress::LocalHost, port))
        throw std::runtime_error("the test server cannot listen: " + _server->errorString().toStdString());
    acceptConnections();
}

// Listens on the descriptor the ClosedPort hands over instead of binding a port itself. QTcpServer
// expects such a descriptor to be listening already.
LocalHttpServer::LocalHttpServer(Security security, ClosedPort &port)
    : _security(security)
{
    makeServer();
    if (!_server->setSocketDescriptor(port.openForListening()))
        throw std::runtime_error("the test server cannot listen: " + _server->errorString().toStdString());
    acceptConnections();
}

// Creates the server without listening yet; the constructors choose how it gets its port and then
// call acceptConnections.
void LocalHttpServer::makeServer()
{
    if (_security == Security::Tls) {
        const TestCertificates &certificates = testCertificates();
        auto server = std::make_unique<QSslServer>();
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        // The server's own certificate has to come first, followed by the one that signed it.
        configuration.setLocalCertificateChain({certificates.server, certificates.authority});
        configuration.setPrivateKey(certificates.serverKey);
        // Clients are not asked for a certificate of their own.
        configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
        server->setSslConfiguration(configuration);
        _server = std::move(server);
    } else {
        _server = std::make_unique<QTcpServer>();
    }
}

void LocalHttpServer::acceptConnections()
{
    // Emitted for a TLS connection only once its handshake is done.
    QObject::connect(_server.get(), &QTcpServer::pendingConnectionAvailable, this, [this] {
        while (QTcpSocket *socket = _server->nextPendingConnection())
            accept(socket);
    });
}

LocalHttpServer::~LocalHttpServer()
{
    // The sockets are children of the server and go with it; they must not report their end
    // to this half-destroyed object.
    for (QTcpSocket *socket : _connections.keys())
        QObject::disconnect(socket, nullptr, this, nullptr);
    _server.reset();
}

QString LocalHttpServer::address(const QString &path) const
{
    return QStringLiteral("%1://127.0.0.1:%2%3")
        .arg(_security == Security::Tls ? QStringLiteral("https") : QStringLiteral("http"))
        .arg(_server->serverPort())
        .arg(path);
}

// Replaces an earlier route for the same path. The key is the path without a query, since answer()
// looks it up that way.
void LocalHttpServer::setRoute(const QString &path, const Route &route)
{
    _routes.insert(path, route);
}

// A handler is called for each request to its path and wins over a route set for the same path. It
// receives the whole target, query included.
void LocalHttpServer::setHandler(const QString &path, Handler handler)
{
    _handlers.insert(path, std::move(handler));
}

void LocalHttpServer::setPage(const QString &path, const QByteArray &body)
{
    Route route;
    route.headers = {{"Content-Type", "text/html; charset=utf-8"}};
    route.body = body;
    setRoute(path, route);
}

// Requests to this path are logged but get no answer, and the connection stays open until the
// client gives up.
void LocalHttpServer::setSilent(const QString &path)
{
    Route route;
    route.silent = true;
    setRoute(path, route);
}

// Null for a plain server, where there is nothing to trust.
QSslCertificate LocalHttpServer::caCertificate() const
{
    return _security == Security::Tls ? testCertificates().authority : QSslCertificate();
}

void LocalHttpServer::accept(QTcpSocket *socket)
{
    ++_connectionCount;
    _connections.insert(socket, Connection());
    QObject::connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readRequests(socket); });
    QObject::connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
        const auto connection = _connections.constFind(socket);
        // An index still set here means that the answer to a tile request was not finished, so the
        // client gave up on it. finishAnswer and a deliberate reset set it to -1 beforehand.
        if (connection != _connections.cend() && connection->tileRequest >= 0)
            _tileRequests[connection->tileRequest].abandonedAt = clockSeconds();
        _connections.remove(socket);
        // The socket is emitting this very signal, so it must not be deleted before control is
        // back in the event loop.
        socket->deleteLater();
    });
    // Bytes that arrived before readyRead was connected may raise no further signal, so they are
    // fetched at once.
    readRequests(socket);
}

// Takes whole requests off the connection's buffer one at a time: the next is read only once
// the one before has been answered, as an HTTP/1.1 server answers in order.
void LocalHttpServer::readRequests(QTcpSocket *socket)
{
    // A queued call may come after the connection has been removed; then there is nothing to do.
    auto connection = _connections.find(socket);
    if (connection == _connections.end())
        return;
    // Bytes are collected even while an answer is under way; finishAnswer comes back for them.
    connection->buffer += socket->readAll();
    if (connection->answering)
        return;
    const qsizetype headEnd = connection->buffer.indexOf("\r\n\r\n");
    if (headEnd < 0)
        return;
    const QByteArray head = connection->buffer.left(headEnd);
    // The 4 is the blank line's "\r\n\r\n". For "POST /a HTTP/1.1\r\nContent-Length: 3" the head
    // ends at 35, so the request is whole at 35 + 4 + 3 = 42 bytes; until then the next readyRead
    // is awaited.
    const qsizetype total = headEnd + 4 + contentLength(head);
    if (connection->buffer.size() < total)
        return;
    const QByteArray request = connection->buffer.left(total);
    connection->buffer.remove(0, total);
    // Set before answer(), which may finish the answer before it returns. Set afterwards, it would
    // undo finishAnswer's reset and the connection would take no further request.
    connection->answering = true;
    _rawRequests.append(request);
    const QList<QByteArray> requestLine = head.left(head.indexOf("\r\n")).split(' ');
    // The target is the second word of the request line; a malformed line gives an empty target.
    answer(socket, requestLine.size() > 1 ? requestLine.at(1) : QByteArray());
}

void LocalHttpServer::answer(QTcpSocket *socket, const QByteArray &target)
{
    const QString text = QString::fromUtf8(target);
    _requests.append(text);
    Route route;
    // Routes and handlers are found by path alone, so "/a?x=1" meets the route "/a", while the log
    // and the handler get the full target.
    const QString path = QUrl(text).path();
    const auto found = _routes.constFind(path);
    const auto handler = _handlers.constFind(path);
    if (handler != _handlers.constEnd()) {
        route = (*handler)(text);
    } else if (found != _routes.constEnd()) {
        route = *found;
    } else {
        TileRequest tile;
        QByteArray format;
        QByteArray problem;
        // Tile services come last, so a route or handler can override a single tile's address.
        // What no service recognises becomes a 404.
        if (findTile(text, &tile, &format, &problem)) {
            answerTile(socket, tile, format, problem);
            return;
        }
        route.status = 404;
    }
    // The answering flag stays set, so further requests on this connection are kept in the buffer
    // unanswered.
    if (route.silent)
        return;
    // With the socket as context, the timer's call is dropped if the client goes away first. The
    // route is captured by value and so outlives this function.
    if (route.delayMs > 0)
        QTimer::singleShot(route.delayMs, socket, [this, socket, route] { send(socket, route); });
    else
        send(socket, route);
}

void LocalHttpServer::send(QTcpSocket *socket, const Route &route)
{
    int status = route.status;
    Route answer = route;
    if (!route.redirectTo.isEmpty()) {
        // A redirect whose status was left at 200 becomes a 302; one set to 301, say, keeps its
        // status.
        if (status == 200)
            status = 302;
        answer.headers.append({"Location", route.redirectTo.toUtf8()});
    }
    QByteArray bytes = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status) + "\r\n";
    for (const auto &[name, value] : answer.headers)
        bytes += name + ": " + value + "\r\n";
    if (route.endless) {
        sendEndless(socket, route, bytes + "Transfer-Encoding: chunked\r\n\r\n");
        return;
    }
    // A route may state a length of its own, even a wrong one, or its own transfer encoding.
    // Answers with 204 and 304 have no body and so get no length.
    if (!hasHeader(answer, "Content-Length") && !hasHeader(answer, "Transfer-Encoding") && status != 204
        && status != 304)
        bytes += "Content-Length: " + QByteArray::number(answer.body.size()) + "\r\n";
    bytes += "\r\n";

    if (route.resetAfterBodyBytes >= 0) {
        bytes += answer.body.left(route.resetAfterBodyBytes);
        socket->write(bytes);
        // Breaks the connection once the bytes have left, so the client sees them first.
        QObject::connect(socket, &QTcpSocket::bytesWritten, socket, [socket] {
            if (socket->bytesToWrite() == 0)
                socket->abort();
        });
        return;
    }
    // The announced length still covers the whole body: with 100 bytes and a cut after 40, the
    // client reads a length of 100, gets 40 bytes and then the end of the stream.
    if (route.closeAfterBodyBytes >= 0) {
        socket->write(bytes + answer.body.left(route.closeAfterBodyBytes));
        // Sends what is written, then the end of the stream.
        socket->disconnectFromHost();
        return;
    }
    if (status != 204 && status != 304)
        bytes += answer.body;
    socket->write(bytes);
    finishAnswer(socket);
}

// Sends chunks without the closing empty one, so the answer goes on until the connection ends and
// finishAnswer is not called.
void LocalHttpServer::sendEndless(QTcpSocket *socket, const Route &route, const QByteArray &head)
{
    // An empty body would make the filling loop below run for ever and the drip's remainder divide
    // by zero.
    const QByteArray body = route.body.isEmpty() ? QByteArrayLiteral("x") : route.body;
    socket->write(head);
    if (route.dripEveryMs > 0) {
        // One byte a chunk, for ever; the timer goes with the socket.
        auto *timer = new QTimer(socket);
        // Position in the body, shared so that it survives from one timeout to the next. It wraps
        // round: "abc" drips a, b, c, a and so on.
        auto next = std::make_shared<qsizetype>(0);
        QObject::connect(timer, &QTimer::timeout, socket, [socket, body, next] {
            socket->write("1\r\n" + body.mid(*next, 1) + "\r\n");
            *next = (*next + 1) % body.size();
        });
        timer->start(route.dripEveryMs);
        return;
    }
    // Keeps some bytes waiting to be written: as fast as the client takes them, never more.
    QByteArray chunk;
    // Repeats the body until it has at least 16384 bytes. A body of "x" gives exactly 16384, and
    // the chunk's size line, which is hexadecimal, reads "4000".
    while (chunk.size() < 16384)
        chunk += body;
    chunk = QByteArray::number(chunk.size(), 16) + "\r\n" + chunk + "\r\n";
    auto topUp = [socket, chunk] {
        // Stops at four chunks waiting, which bounds the memory used; each bytesWritten signal
        // then refills what the client has taken.
        while (socket->state() == QAbstractSocket::ConnectedState && socket->bytesToWrite() < 4 * chunk.size())
            socket->write(chunk);
    };
    QObject::connect(socket, &QTcpSocket::bytesWritten, socket, topUp);
    topUp();
}

// Frees the connection for its next request. Answers that end by closing or resetting the
// connection do not come through here.
void LocalHttpServer::finishAnswer(QTcpSocket *socket)
{
    auto connection = _connections.find(socket);
    if (connection == _connections.end())
        return;
    connection->answering = false;
    // From here on a disconnect is no longer logged as an abandoned tile.
    connection->tileRequest = -1;
    // Requests already in the buffer raise no new readyRead. Going through the event loop lets the
    // caller finish first and keeps a long row of such requests from nesting call within call.
    if (!connection->buffer.isEmpty())
        QTimer::singleShot(0, socket, [this, socket] { readRequests(socket); });
}

// ---- Map tiles ----

namespace LocalHttpServerTiles {

// The answer of a WMS server that cannot serve a request.
QByteArray serviceException(const QByteArray &text)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ServiceExceptionReport version=\"1.1.1\">"
           "<ServiceException>"
           + text + "</ServiceException></ServiceExceptionReport>\n";
}

// The value of a query parameter whatever the case of its name.
QString queryValue(const QUrlQuery &query, const QString &name)
{
    const auto items = query.queryItems(QUrl::FullyDecoded);
    for (const auto &[key, value] : items)
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return {};
}

// Matches whole path segments: "/tiles" covers "/tiles" and "/tiles/1" but not "/tiles2". An empty
// prefix or "/" covers every path.
bool pathIsBelow(const QString &path, const QString &prefix)
{
    if (prefix.isEmpty() || prefix == QLatin1String("/"))
        return true;
    return path == prefix || path.startsWith(prefix.endsWith(QLatin1Char('/')) ? prefix : prefix + QLatin1Char('/'));
}

// "1343.png" becomes "1343". A name that merely starts with a dot is left as it is.
QString withoutExtension(const QString &part)
{
    const qsizetype dot = part.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? part.left(dot) : part;
}

} // namespace LocalHttpServerTiles

void LocalHttpServer::serveZXYTiles(const QString &prefix)
{
    _tileServices.append({TileKind::ZXY, prefix});
}

void LocalHttpServer::serveQuadkeyTiles(const QString &prefix)
{
    _tileServices.append({TileKind::Quadkey, prefix});
}

void LocalHttpServer::serveGetMap(const QString &path)
{
    _tileServices.append({TileKind::GetMap, path});
}

// The name is the one findTile builds: "z/x/y", the quadkey, or the BBOX value as the client wrote
// it.
void LocalHttpServer::setTileBehaviour(const QString &tile, const TileBehaviour &behaviour)
{
    _tileBehaviours.insert(tile, behaviour);
}

void LocalHttpServer::setDefaultTileBehaviour(const TileBehaviour &behaviour)
{
    _defaultTileBehaviour = behaviour;
}

int LocalHttpServer::stalledTileCount() const
{
    // A client that went away is no longer held, even before its socket is deleted (later, from
    // the event loop), so that the count agrees with the logged abandonment at once.
    return int(std::count_if(_stalledTiles.cbegin(), _stalledTiles.cend(), [](const StalledTile &stalled) {
        return !stalled.socket.isNull() && stalled.socket->state() == QAbstractSocket::ConnectedState;
    }));
}

void LocalHttpServer::releaseStalledTiles()
{
    // The list is emptied before anything is written, so a tile that stalls from now on waits for
    // the next release.
    const QList<StalledTile> stalled = std::exchange(_stalledTiles, {});
    for (const StalledTile &tile : stalled) {
        if (tile.socket.isNull() || tile.socket->state() != QAbstractSocket::ConnectedState)
            continue;
        tile.socket->write(tile.rest);
        // The answer counts as complete only now; until release answeredAt was left alone.
        _tileRequests[tile.tileRequest].answeredAt = clockSeconds();
        finishAnswer(tile.socket);
    }
}

QColor LocalHttpServer::tileColor(const QString &tile)
{
    // djb2 of the name: the same colour in every run, far apart for neighbouring names.
    quint32 hash = 5381;
    for (const QChar c : tile)
        hash = hash * 33 + c.unicode();
    // Mixes the high bits into the low ones, since names that differ in their last character
    // differ mostly in the low bits.
    hash ^= hash >> 13;
    hash *= 0x5bd1e995u;
    hash ^= hash >> 15;
    // Away from white and black, which tile checks treat as blank.
    return QColor::fromHsv(int(hash % 360), 120 + int((hash >> 9) % 100), 120 + int((hash >> 17) % 100));
}

// Draws and encodes a tile once per process and returns the stored bytes afterwards, so a test can
// compare what it received byte for byte. The lock is held while drawing, so two threads do not
// make the same tile twice.
QByteArray LocalHttpServer::tileImageData(const QString &tile, QSize size, const QByteArray &format)
{
    static std::mutex mutex;
    static QHash<QString, QByteArray> made;
    // Size and format are part of the key, as in "3/1/2|256x256|png", because the same tile may be
    // asked for in several forms.
    const QString key = QStringLiteral("%1|%2x%3|%4")
                            .arg(tile)
                            .arg(size.width())
                            .arg(size.height())
                            .arg(QString::fromLatin1(format));
    std::lock_guard lock(mutex);
    if (const auto found = made.constFind(key); found != made.cend())
        return *found;
    QImage image(size, QImage::Format_RGB32);
    const QColor color = tileColor(tile);
    image.fill(color);
    {
        // A lighter checker pattern, so that a tile is more than a flat colour and its encoding
        // as long as a real tile's short one.
        QPainter painter(&image);
        const QColor light = color.lighter(125);
        for (int y = 0; y < size.height(); y += 16)
            for (int x = (y / 16) % 2 * 16; x < size.width(); x += 32)
                painter.fillRect(x, y, 16, 16, light);
        painter.setPen(color.darker(140));
        painter.drawRect(0, 0, size.width() - 1, size.height() - 1);
    }
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    if (!writer.write(image))
        throw std::runtime_error("the test tile cannot be encoded as " + format.toStdString());
    made.insert(key, data);
    return data;
}

QByteArray LocalHttpServer::tilePNG(const QString &tile, QSize size)
{
    return tileImageData(tile, size, "png");
}

// In order of arrival, with repeats and refused requests included.
QStringList LocalHttpServer::requestedTiles() const
{
    QStringList tiles;
    for (const TileRequest &request : _tileRequests)
        tiles.append(request.tile);
    return tiles;
}

int LocalHttpServer::tileRequestCount(const QString &tile) const
{
    return int(std::count_if(_tileRequests.cbegin(), _tileRequests.cend(),
                             [&](const TileRequest &request) { return request.tile == tile; }));
}

// Reads whichever clock the platform layer has current, so logged times follow a clock that a test
// puts in its place.
double LocalHttpServer::clockSeconds()
{
    return double(platform::Clock::current().monotonicNanoseconds()) / 1e9;
}

// Fills in the tile's name, size and format, and returns false when no service recognises the
// target. True with a problem set means that the request belongs to a service but has to be
// refused with that text.
bool LocalHttpServer::findTile(const QString &target, TileRequest *request, QByteArray *format,
                               QByteArray *problem) const
{
    using namespace LocalHttpServerTiles;
    const QUrl url(target);
    const QString path = url.path();
    const QUrlQuery query(url);
    // The longest path that serves the target wins.
    const TileService *service = nullptr;
    for (const TileService &candidate : _tileServices) {
        const bool serves = candidate.kind == TileKind::GetMap ? path == candidate.path : pathIsBelow(path, candidate.path);
        // With "/a" and "/a/b" both served, "/a/b/1/2/3" goes to "/a/b". Between equal lengths the
        // one added first stays.
        if (serves && (!service || candidate.path.size() > service->path.size()))
            service = &candidate;
    }
    if (!service)
        return false;
    request->kind = service->kind;
    request->target = target;
    request->size = QSize(256, 256);
    *format = "png";
    switch (service->kind) {
    case TileKind::ZXY: {
        QString rest = path.mid(service->path.size());
        const QStringList parts = rest.split(QLatin1Char('/'), Qt::SkipEmptyParts);
        QString z, x, y;
        // The last three segments count, so below "/osm" both "/osm/12/2200/1343.png" and
        // "/osm/dark/12/2200/1343.png" name the tile "12/2200/1343". With fewer segments the
        // numbers are looked for in the query.
        if (parts.size() >= 3) {
            z = parts.at(parts.size() - 3);
            x = parts.at(parts.size() - 2);
            y = withoutExtension(parts.last());
        } else {
            x = queryValue(query, QStringLiteral("x"));
            y = queryValue(query, QStringLiteral("y"));
            z = queryValue(query, QStringLiteral("z"));
            if (z.isEmpty())
                z = queryValue(query, QStringLiteral("zoom"));
        }
        // The numbers are parsed only to check them; the name keeps the text as it was requested.
        bool okZ = false, okX = false, okY = false;
        z.toInt(&okZ);
        x.toLongLong(&okX);
        y.toLongLong(&okY);
        if (!okZ || !okX || !okY)
            return false;
        request->tile = z + QLatin1Char('/') + x + QLatin1Char('/') + y;
        return true;
    }
    case TileKind::Quadkey: {
        const QString name = withoutExtension(path.section(QLatin1Char('/'), -1));
        // Walks back over the digits 0 to 3 at the end of the file name: "a0231.jpeg" gives the
        // tile "0231", while "tile5.png" has none and is not served.
        qsizetype start = name.size();
        while (start > 0 && name.at(start - 1) >= QLatin1Char('0') && name.at(start - 1) <= QLatin1Char('3'))
            --start;
        if (start == name.size())
            return false;
        request->tile = name.mid(start);
        if (path.endsWith(QLatin1String(".jpeg")) || path.endsWith(QLatin1String(".jpg")))
            *format = "jpeg";
        return true;
    }
    case TileKind::GetMap: {
        // Set before the checks below, so that a refused request is logged under its BBOX too.
        request->tile = queryValue(query, QStringLiteral("BBOX"));
        if (queryValue(query, QStringLiteral("REQUEST")).compare(QLatin1String("GetMap"), Qt::CaseInsensitive) != 0) {
            *problem = "Only GetMap is served here";
            return true;
        }
        bool okWidth = false, okHeight = false;
        const int width = queryValue(query, QStringLiteral("WIDTH")).toInt(&okWidth);
        const int height = queryValue(query, QStringLiteral("HEIGHT")).toInt(&okHeight);
        // Refuses sizes before an image of that size is allocated.
        if (!okWidth || !okHeight || width <= 0 || height <= 0 || width > 10000 || height > 10000) {
            *problem = "WIDTH and HEIGHT must be numbers from 1 to 10000";
            return true;
        }
        request->size = QSize(width, height);
        if (queryValue(query, QStringLiteral("FORMAT")).compare(QLatin1String("image/jpeg"), Qt::CaseInsensitive) == 0)
            *format = "jpeg";
        return true;
    }
    }
    return false;
}

void LocalHttpServer::answerTile(QTcpSocket *socket, TileRequest request, const QByteArray &format,
                                 const QByteArray &problem)
{
    // A problem found by findTile takes precedence over the behaviour: such a request is logged
    // and answered with 400.
    const TileBehaviour behaviour = _tileBehaviours.value(request.tile, _defaultTileBehaviour);
    request.receivedAt = clockSeconds();
    request.status = problem.isEmpty() ? behaviour.status : 400;
    _tileRequests.append(request);
    // The index is kept rather than a reference, because the list may move its entries as it
    // grows.
    const qsizetype index = _tileRequests.size() - 1;
    if (auto connection = _connections.find(socket); connection != _connections.end())
        connection->tileRequest = index;

    if (!problem.isEmpty()) {
        TileBehaviour plain;
        plain.status = 400;
        sendTile(socket, index, plain, LocalHttpServerTiles::serviceException(problem),
                 "application/vnd.ogc.se_xml");
        return;
    }
    QByteArray body = behaviour.body;
    QByteArray contentType = behaviour.contentType;
    // Null and empty differ here: a body left unset gets the drawn tile, while one set to "" is
    // sent as an empty body.
    if (body.isNull()) {
        body = tileImageData(request.tile, request.size, format);
        if (contentType.isEmpty())
            contentType = format == "jpeg" ? "image/jpeg" : "image/png";
    }
    if (behaviour.stall) {
        // The whole answer waits: made now, sent on release.
        QByteArray answer = "HTTP/1.1 " + QByteArray::number(behaviour.status) + ' ' + reasonPhrase(behaviour.status)
                            + "\r\n";
        if (!contentType.isEmpty())
            answer += "Content-Type: " + contentType + "\r\n";
        answer += "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
        // The client sees not even a status line until releaseStalledTiles. The pointer turns null
        // by itself if the socket is deleted meanwhile.
        _stalledTiles.append({QPointer<QTcpSocket>(socket), index, answer});
        return;
    }
    if (behaviour.delayMs > 0)
        QTimer::singleShot(behaviour.delayMs, socket, [this, socket, index, behaviour, body, contentType] {
            sendTile(socket, index, behaviour, body, contentType);
        });
    else
        sendTile(socket, index, behaviour, body, contentType);
}

void LocalHttpServer::sendTile(QTcpSocket *socket, qsizetype tileRequest, const TileBehaviour &behaviour,
                               const QByteArray &body, const QByteArray &contentType)
{
    QByteArray head = "HTTP/1.1 " + QByteArray::number(behaviour.status) + ' ' + reasonPhrase(behaviour.status) + "\r\n";
    if (!contentType.isEmpty())
        head += "Content-Type: " + contentType + "\r\n";
    // Gives the length of the whole body even when only a part is sent below, so the client can
    // tell that bytes are missing.
    head += "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n";
    TileRequest &request = _tileRequests[tileRequest];

    if (behaviour.resetAfterBodyBytes >= 0) {
        socket->write(head + body.left(behaviour.resetAfterBodyBytes));
        request.answeredAt = clockSeconds();
        // The break is the server's own doing, not the client giving up.
        if (auto connection = _connections.find(socket); connection != _connections.end())
            connection->tileRequest = -1;
        // Waits until all bytes have left, since abort() throws away what is still waiting to be
        // written.
        QObject::connect(socket, &QTcpSocket::bytesWritten, socket, [socket] {
            if (socket->bytesToWrite() == 0)
                socket->abort();
        });
        return;
    }
    if (behaviour.stallAfterBodyBytes >= 0) {
        socket->write(head + body.left(behaviour.stallAfterBodyBytes));
        // For a body of 1000 bytes and a stall after 300, the head and 300 bytes go out now and
        // 700 wait for the release. The connection keeps its tile index, so a client that leaves
        // meanwhile is logged as having abandoned the tile.
        _stalledTiles.append({QPointer<QTcpSocket>(socket), tileRequest, body.mid(behaviour.stallAfterBodyBytes)});
        return;
    }
    socket->write(head + body);
    request.answeredAt = clockSeconds();
    finishAnswer(socket);
}
