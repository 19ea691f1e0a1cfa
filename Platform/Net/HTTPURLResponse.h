#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

#include <utility>

namespace platform {

// The head of an HTTP answer: a plain value. Any status, 404 and 503 included, is an answer
// here; only a failed transfer is an error.
struct HTTPURLResponse
{
    // Where the answer came from, after following redirects.
    QUrl url;
    int statusCode = 0;
    QString reasonPhrase;
    // As received, in order.
    QList<std::pair<QByteArray, QByteArray>> headerFields;

    // The value of the field (names compare without regard to case), or a null array.
    QByteArray valueForHTTPHeaderField(const QByteArray &field) const;
    // The "Content-Type" value as text, or a null string.
    QString contentType() const;
    // The "Content-Length" value, or -1 when the answer does not say.
    qint64 expectedContentLength() const;
};

} // namespace platform
