#pragma once

#include "Platform/Cloud/CloudRecord.h"
#include "Platform/Foundation/Error.h"

#include <QList>

#include <functional>

namespace platform {

// Saves and deletes records of one zone in one request. At most 400 records and deletions
// together: more are refused (LimitExceeded) before anything is sent. Records the server refuses
// make the whole operation answer PartialFailure, with each refused record's error (a record
// changed on the server since its change tag: ServerRecordChanged) under
// CloudError::PartialErrorsByItemIDKey; the others are saved.
struct CloudModifyRecordsOperation
{
    enum SavePolicy {
        // The record's change tag must match the server's, else ServerRecordChanged.
        IfServerRecordUnchanged = 0,
        // The record's fields replace those of the server's record, whatever its change tag;
        // fields the record lacks stay as the server has them.
        ChangedKeys = 1,
        // The record replaces the server's record, whatever its change tag.
        AllKeys = 2,
    };
    static constexpr int maximumItemCount = 400;

    CloudRecordZoneID recordZoneID;
    QList<CloudRecord> recordsToSave;
    QList<CloudRecordID> recordIDsToDelete;
    SavePolicy savePolicy = IfServerRecordUnchanged;

    // Per saved or refused record, with its new change tag when saved.
    std::function<void(const CloudRecord &record, const Error &error)> perRecordCompletionBlock;
    std::function<void(const QList<CloudRecord> &savedRecords, const QList<CloudRecordID> &deletedRecordIDs,
                       const Error &error)>
        modifyRecordsCompletionBlock;
};

} // namespace platform
