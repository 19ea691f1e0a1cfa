#pragma once

#include <QtGlobal>

// A port of 127.0.0.1 where nothing listens: a connection to it is refused. The port stays
// bound (never listening) while the object lives, so that no other test process running beside
// this one can take it and answer in its place, as a port merely found free could be.
class ClosedPort
{
public:
    ClosedPort();
    ~ClosedPort();
    ClosedPort(const ClosedPort &) = delete;
    ClosedPort &operator=(const ClosedPort &) = delete;

    quint16 port() const { return _port; }
    // Starts listening on the port and hands over its socket (for QTcpServer::setSocketDescriptor):
    // a server comes to the very port that refused. The object holds nothing afterwards.
    qintptr openForListening();

private:
    int _socket = -1;
    quint16 _port = 0;
};

namespace moraveltest {

// A port held closed for the life of the process.
quint16 closedPort();

} // namespace moraveltest
