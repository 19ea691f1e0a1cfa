#include "ClosedPort.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

ClosedPort::ClosedPort()
{
    // Bound without SO_REUSEADDR and not listening: the kernel hands the port to no other socket,
    // and answers a connection to it with a reset.
    _socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    if (_socket < 0 || ::bind(_socket, reinterpret_cast<sockaddr *>(&address), sizeof(address)) != 0
        || ::getsockname(_socket, reinterpret_cast<sockaddr *>(&address), &length) != 0)
        qFatal("No port of 127.0.0.1 could be held closed");
    _port = ntohs(address.sin_port);
}

ClosedPort::~ClosedPort()
{
    if (_socket >= 0)
        ::close(_socket);
}

qintptr ClosedPort::openForListening()
{
    if (_socket < 0 || ::listen(_socket, SOMAXCONN) != 0)
        qFatal("The closed port cannot be listened on");
    return std::exchange(_socket, -1);
}

namespace moraveltest {

quint16 closedPort()
{
    static const ClosedPort held;
    return held.port();
}

} // namespace moraveltest
