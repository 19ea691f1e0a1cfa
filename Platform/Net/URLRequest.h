#pragma once

#include <QByteArray>
#include <QList>
#include <QUrl>

#include <utility>

namespace platform {

// What a URL session task loads: a plain value.
struct URLRequest
{
    QUrl url;
    QByteArray HTTPMethod = QByteArrayLiteral("GET");
    // In the order they are sent; names compare without regard to case.
    QList<std::pair<QByteArray, QByteArray>> headerFields;
    QByteArray HTTPBody;
    // Seconds without any bytes moving before the transfer ends with -1001; 0 takes the
    // session's time-out.
    double timeoutInterval = 0;
    // Seconds the whole transfer may take, however steadily bytes arrive, before it ends with
    // -1001 and keeps nothing (0: no deadline). The idle time-out alone lets a server that
    // sends a byte now and then hold the request for ever.
    double deadlineInterval = 0;
    bool HTTPShouldUsePipelining = false;
    // Whether the session's cookies are sent with the request and cookies of the answer kept.
    bool HTTPShouldHandleCookies = true;
    // Bytes of body beyond which the transfer stops with -1103 and keeps nothing (0: no
    // bound). An announced length above it stops the transfer before the body arrives.
    qint64 maximumBodyLength = 0;

    URLRequest() = default;
    explicit URLRequest(QUrl address, double timeout = 0)
        : url(std::move(address)), timeoutInterval(timeout) {}

    // The value of the field, or a null array when the request has none.
    QByteArray valueForHTTPHeaderField(const QByteArray &field) const;
    // Replaces the field's value (keeping its place), adds it when missing; a null value
    // removes the field.
    void setValueForHTTPHeaderField(const QByteArray &value, const QByteArray &field);
};

} // namespace platform
