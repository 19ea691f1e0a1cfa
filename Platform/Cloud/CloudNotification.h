#pragma once

#include <QString>
#include <QVariantMap>

#include <optional>

namespace platform {

// What a push of the cloud database says: that something changed in a container. Its
// dictionary holds the map "ck" with the container identifier under "cid" (and, for a change
// of one zone, the zone's name under "zid"). Nothing here receives pushes; a host that has a
// push channel hands the dictionaries on.
struct CloudNotification
{
    static inline const QString PayloadKey = QStringLiteral("ck");
    static inline const QString ContainerIdentifierKey = QStringLiteral("cid");
    static inline const QString ZoneNameKey = QStringLiteral("zid");

    QString containerIdentifier;
    QString zoneName;

    // The notification of a push dictionary; nothing for a dictionary that is no cloud push.
    static std::optional<CloudNotification> notificationFromRemoteNotificationDictionary(const QVariantMap &userInfo);
};

} // namespace platform
