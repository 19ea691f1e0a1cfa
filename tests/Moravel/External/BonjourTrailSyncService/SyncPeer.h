#pragma once

#include "TestSupport.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QString>

// The phone's side of the local-network channel (sync_peer.py) on 127.0.0.1: it listens or
// connects, acknowledges what arrives as the channel's rules say, sends what the test gives it,
// and reports each event as a JSON line that this class collects on the main loop.
class SyncPeer
{
public:
    // "listen" or {"connect", port}; options such as "--no-ack".
    explicit SyncPeer(const QStringList &arguments)
    {
        QObject::connect(&_process, &QProcess::readyReadStandardOutput, [this] { collect(); });
        _process.start(QStringLiteral("/usr/bin/python3"),
                       QStringList{moraveltest::sourcePath(
                           QStringLiteral("tests/Moravel/External/BonjourTrailSyncService/sync_peer.py"))}
                           + arguments);
        _process.waitForStarted(10000);
    }
    ~SyncPeer()
    {
        _process.closeWriteChannel();
        if (!_process.waitForFinished(3000)) {
            _process.kill();
            _process.waitForFinished(3000);
        }
    }

    // The port a listening peer took; 0 when it did not say in time.
    quint16 port()
    {
        moraveltest::runMainLoopUntil([this] { return !eventsOf(QStringLiteral("port")).isEmpty(); }, 10000);
        const auto ports = eventsOf(QStringLiteral("port"));
        return ports.isEmpty() ? 0 : quint16(ports.first().value(QStringLiteral("port")).toInt());
    }

    void send(const QByteArray &bytes) { command("send " + bytes.toBase64()); }
    void sleep(double seconds) { command("sleep " + QByteArray::number(seconds)); }
    void close() { command("close"); }

    QList<QJsonObject> eventsOf(const QString &kind) const
    {
        QList<QJsonObject> found;
        for (const QJsonObject &event : _events)
            if (event.value(QStringLiteral("event")).toString() == kind)
                found.append(event);
        return found;
    }
    bool waitFor(const QString &kind, int count = 1, int timeoutMs = 10000)
    {
        return moraveltest::runMainLoopUntil([&] { return eventsOf(kind).size() >= count; }, timeoutMs);
    }
    // Bytes the peer has read so far.
    qint64 bytesRead() const
    {
        const auto reads = eventsOf(QStringLiteral("read"));
        return reads.isEmpty() ? 0 : reads.last().value(QStringLiteral("total")).toInteger();
    }
    QStringList payloads() const
    {
        QStringList texts;
        for (const QJsonObject &event : eventsOf(QStringLiteral("message")))
            texts << event.value(QStringLiteral("payload")).toString();
        return texts;
    }
    QStringList acknowledgements() const
    {
        QStringList texts;
        for (const QJsonObject &event : eventsOf(QStringLiteral("ack")))
            texts << event.value(QStringLiteral("text")).toString();
        return texts;
    }

private:
    void command(const QByteArray &line) { _process.write(line + '\n'); }
    void collect()
    {
        _pending += _process.readAllStandardOutput();
        qsizetype end;
        while ((end = _pending.indexOf('\n')) >= 0) {
            const QByteArray line = _pending.left(end);
            _pending.remove(0, end + 1);
            _events.append(QJsonDocument::fromJson(line).object());
        }
    }

    QProcess _process;
    QByteArray _pending;
    QList<QJsonObject> _events;
};
