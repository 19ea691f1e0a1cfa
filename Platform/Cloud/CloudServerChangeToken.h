#pragma once

#include <QByteArray>
#include <QMetaType>
#include <QString>

namespace platform {

// Where a zone's change feed was read up to: the feed's sequence (its JSON text, a number or the
// server's opaque string) and the zone's epoch, a value the zone gets when it is made. A token of
// an older epoch (the zone was deleted and made again) has expired.
struct CloudServerChangeToken
{
    QString epoch;
    QByteArray sequence;

    bool operator==(const CloudServerChangeToken &) const = default;

    // A compact JSON object; fromData answers false for anything else.
    QByteArray data() const;
    static bool fromData(const QByteArray &data, CloudServerChangeToken *token);
};

} // namespace platform

Q_DECLARE_METATYPE(platform::CloudServerChangeToken)
