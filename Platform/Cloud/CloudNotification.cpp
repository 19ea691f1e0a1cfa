/*
 * Turns a push dictionary into a notification; a payload or container identifier of the wrong type
 * gives nothing instead of being converted.
 */
#include "Platform/Cloud/CloudNotification.h"

namespace platform {

std::optional<CloudNotification> CloudNotification::notificationFromRemoteNotificationDictionary(const QVariantMap &userInfo)
{
    const QVariant payload = userInfo.value(PayloadKey);
    if (payload.metaType().id() != QMetaType::QVariantMap)
        return std::nullopt;
    const QVariantMap fields = payload.toMap();
    const QVariant container = fields.value(ContainerIdentifierKey);
    if (container.metaType().id() != QMetaType::QString || container.toString().isEmpty())
        return std::nullopt;
    CloudNotification notification;
    notification.containerIdentifier = container.toString();
    // The zone is optional: without one the lookup gives an invalid QVariant, and zoneName ends up
    // empty.
    notification.zoneName = fields.value(ZoneNameKey).toString();
    return notification;
}

} // namespace platform
