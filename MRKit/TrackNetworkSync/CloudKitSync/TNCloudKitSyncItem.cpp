/*
 * Works out from an item's state and its filled side which way a change travels, and turns items
 * and operations into short texts for the log. The description calls operation() itself, so
 * logging an item runs the same checks as applying it.
 */
#include "TNCloudKitSyncItem.h"

#include "HVDebug.h"

TNCloudKitSyncOperation TNCloudKitSyncItem::operation() const
{
    // The string literals joined with && in the checks below are true as conditions; they merely
    // put readable text into the checked expression.
    HVEnsure(!identifier.isEmpty());
    // The side that holds the change is its source: an updated item with a local object goes to
    // the server, a deleted one with a local object is deleted there.
    if (state == TNCloudKitSyncItemStateUpdated && hasLocalObject()) {
        HVEnsure(modificationDate.has_value());
        HVEnsure(!hasRemoteObject() && "self.remoteRepresentedObject == nil");
        return TNCloudKitSyncOperationLocalToRemote;
    }
    if (state == TNCloudKitSyncItemStateUpdated && hasRemoteObject()) {
        HVEnsure(modificationDate.has_value());
        HVEnsure(!hasLocalObject() && "self.localRepresentedObject == nil");
        return TNCloudKitSyncOperationRemoteToLocal;
    }
    if (state == TNCloudKitSyncItemStateDeleted && hasLocalObject()) {
        HVEnsure(!hasRemoteObject() && "self.remoteRepresentedObject == nil");
        return TNCloudKitSyncOperationDeleteRemote;
    }
    if (state == TNCloudKitSyncItemStateDeleted && hasRemoteObject()) {
        HVEnsure(!hasLocalObject() && "self.localRepresentedObject == nil");
        return TNCloudKitSyncOperationDeleteLocal;
    }
    // An item with both sides empty ends up here.
    HVDebugBreak(QStringLiteral("should never be reached"));
    return TNCloudKitSyncOperationInvalid;
}

QString TNCloudKitSyncItem::wordForOperation(TNCloudKitSyncOperation operation)
{
    switch (operation) {
    case TNCloudKitSyncOperationLocalToRemote:
        return QStringLiteral("local>remote");
    case TNCloudKitSyncOperationRemoteToLocal:
        return QStringLiteral("remote>local");
    case TNCloudKitSyncOperationDeleteLocal:
        return QStringLiteral("delete>local");
    case TNCloudKitSyncOperationDeleteRemote:
        return QStringLiteral("delete>remote");
    case TNCloudKitSyncOperationInvalid:
        return QStringLiteral("invalid");
    default:
        // A value outside the enumeration gives a null string, which description() leaves out.
        return QString();
    }
}

QString TNCloudKitSyncItem::description() const
{
    QString text = QStringLiteral("<TNCloudKitSyncItem>");
    text += QLatin1Char(' ') + identifier;
    text += state != TNCloudKitSyncItemStateUpdated ? QStringLiteral(" D") : QStringLiteral(" U");
    if (hasLocalObject())
        text += QStringLiteral(" local");
    if (hasRemoteObject())
        text += QStringLiteral(" remote");
    const TNCloudKitSyncOperation op = operation();
    const QString word = wordForOperation(op);
    if (!word.isEmpty())
        text += QLatin1Char(' ') + word;
    if (op == TNCloudKitSyncOperationLocalToRemote) {
        // Uses get_if because the local side may hold another alternative, for which std::get
        // would throw.
        if (const auto *object = std::get_if<TNCloudKitModelAdapter::ModelObjectPtr>(&localRepresentedObject))
            text += QStringLiteral(" 0x%1").arg(quintptr(object->get()), 0, 16);
    }
    return text;
}
