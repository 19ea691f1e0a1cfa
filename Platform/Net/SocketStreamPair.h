#pragma once

#include "Platform/Net/Stream.h"

#include <QString>

#include <memory>

class QTcpSocket;

namespace platform {

// The input and the output stream of one TCP connection, over a QTcpSocket that lives on the
// thread that made the pair. The connection to a host is made when the first of the two streams
// opens; the socket closes once both are closed (or gone), after what was written has left.
//
// The output stream holds at most OutputBufferLimit bytes not yet sent: a write beyond that takes
// only what fits, and HasSpaceAvailable follows once the socket has sent some of it.
class SocketStreamPair
{
public:
    static constexpr qint64 OutputBufferLimit = 64 * 1024;

    struct Streams
    {
        std::shared_ptr<InputStream> input;
        std::shared_ptr<OutputStream> output;
    };

    // Streams that connect to the host and port when opened.
    static Streams toHost(const QString &hostName, quint16 port);
    // Streams over a socket that is connected already (one a listener accepted); the pair takes it.
    static Streams withSocket(std::unique_ptr<QTcpSocket> socket);

    class Connection;
};

} // namespace platform
