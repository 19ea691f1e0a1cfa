/*
 * Finds header fields by a linear search in which the first of several equal names wins; content
 * type and length both read through it.
 */
#include "Platform/Net/HTTPURLResponse.h"

namespace platform {

QByteArray HTTPURLResponse::valueForHTTPHeaderField(const QByteArray &field) const
{
    for (const auto &[name, value] : headerFields)
        if (name.compare(field, Qt::CaseInsensitive) == 0)
            return value;
    return {};
}

QString HTTPURLResponse::contentType() const
{
    const QByteArray value = valueForHTTPHeaderField(QByteArrayLiteral("Content-Type"));
    return value.isNull() ? QString() : QString::fromLatin1(value);
}

qint64 HTTPURLResponse::expectedContentLength() const
{
    bool ok = false;
    // A missing field gives a null array, whose conversion fails and ends in -1, as do "abc" and
    // "-5"; " 512 " gives 512.
    const qint64 length = valueForHTTPHeaderField(QByteArrayLiteral("Content-Length")).trimmed().toLongLong(&ok);
    return ok && length >= 0 ? length : -1;
}

} // namespace platform
