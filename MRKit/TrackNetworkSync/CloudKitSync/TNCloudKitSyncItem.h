#pragma once

#include "TNCloudKitModelAdapter.h"

#include "Platform/Cloud/CloudRecord.h"
#include "Platform/Foundation/Date.h"
#include "Platform/Store/ManagedObject.h"

#include <QString>

#include <optional>
#include <variant>

using TNCloudKitSyncItemState = unsigned;
enum : TNCloudKitSyncItemState {
    TNCloudKitSyncItemStateUpdated = 0,
    TNCloudKitSyncItemStateDeleted = 1,
};

using TNCloudKitSyncOperation = unsigned;
enum : TNCloudKitSyncOperation {
    TNCloudKitSyncOperationInvalid = 0,
    TNCloudKitSyncOperationLocalToRemote = 1,
    TNCloudKitSyncOperationRemoteToLocal = 2,
    TNCloudKitSyncOperationDeleteLocal = 3,
    TNCloudKitSyncOperationDeleteRemote = 4,
};

// One change of a sync run, local or remote, and the direction it must be applied in: a plain
// value. One side is always empty.
struct TNCloudKitSyncItem
{
    // Local side: a model object, the model's deletion record, or the identifier of a deleted object.
    using LocalObject = std::variant<std::monostate, TNCloudKitModelAdapter::ModelObjectPtr, platform::ManagedObjectPtr, QString>;
    // Remote side: a changed record, or the identifier of a record deleted on the server.
    using RemoteObject = std::variant<std::monostate, platform::CloudRecord, platform::CloudRecordID>;

    QString identifier;
    std::optional<platform::Date> modificationDate;
    TNCloudKitSyncItemState state = TNCloudKitSyncItemStateUpdated;
    LocalObject localRepresentedObject;
    RemoteObject remoteRepresentedObject;

    bool hasLocalObject() const { return !std::holds_alternative<std::monostate>(localRepresentedObject); }
    bool hasRemoteObject() const { return !std::holds_alternative<std::monostate>(remoteRepresentedObject); }

    // Tested in the order local>remote, remote>local, delete>remote, delete>local.
    TNCloudKitSyncOperation operation() const;
    QString description() const;
    static QString wordForOperation(TNCloudKitSyncOperation operation);
};
