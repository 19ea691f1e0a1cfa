#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <QUrl>

#include <memory>

// A CouchDB-compatible server for the cloud tests: pouchdb-server (installed by scripts/setup
// into tests/oracles/couchdb), in memory, on 127.0.0.1 on a free port, with one administrator
// whose login the tests use. With MORAVEL_COUCHDB_URL set ("http://user:password@host:port/")
// the tests talk to that server instead (a real Apache CouchDB) and nothing is started.
//
// The constructor waits until the server answers and throws when it cannot start one.
class CouchDBTestServer
{
public:
    CouchDBTestServer();
    ~CouchDBTestServer();

    // The server's address without login ("http://127.0.0.1:<port>/").
    QUrl address() const { return _address; }
    QString user() const { return _user; }
    QString password() const { return _password; }
    quint16 port() const { return quint16(_address.port()); }
    bool isExternal() const { return !_process; }

    // Deletes every database whose name starts with "moravel-", so each test starts without zones.
    void deleteMoravelDatabases();

    // A request to the server with the administrator's login, answered synchronously: the status
    // (0 when nothing came back) and the body.
    struct Answer
    {
        int status = 0;
        QByteArray body;
    };
    Answer request(const QByteArray &method, const QString &target, const QByteArray &body = {}) const;

    // A plain HTTP/1.0 exchange with a server on 127.0.0.1 (or the host given), for tests and
    // helpers that must not go through the code under test.
    static Answer exchange(const QUrl &server, const QByteArray &method, const QString &target,
                           const QByteArray &authorization, const QByteArray &body, int timeoutMs = 10000);

private:
    QUrl _address;
    QString _user;
    QString _password;
    std::unique_ptr<QTemporaryDir> _folder;
    std::unique_ptr<QProcess> _process;
};
