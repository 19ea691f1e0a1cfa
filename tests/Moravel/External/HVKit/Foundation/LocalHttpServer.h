#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QTcpServer>
#include <QUrl>

// A small HTTP/1.0 server on 127.0.0.1 for tests of code that loads web pages: it answers each
// GET for a known path with the page set for it (status 200) and every other path with 404, then
// closes the connection. It records the request targets (path and query) in order. Runs on the
// thread that created it, inside the event loop.
class LocalHttpServer : public QObject
{
public:
    LocalHttpServer();

    // The address of a path on this server ("http://127.0.0.1:<port>/path").
    QString address(const QString &path) const;
    void setPage(const QString &path, const QByteArray &body);
    // Paths whose requests are taken and never answered.
    void setSilent(const QString &path);

    // The request targets received so far ("/path?query").
    const QList<QString> &requests() const { return _requests; }

private:
    void answer(QTcpSocket *socket);

    QTcpServer _server;
    QHash<QString, QByteArray> _pages;
    QList<QString> _silentPaths;
    QList<QString> _requests;
};
