#pragma once

#include "Platform/Cloud/CloudRecord.h"
#include "Platform/Cloud/CloudServerChangeToken.h"
#include "Platform/Foundation/Error.h"

#include <QStringList>

#include <functional>
#include <optional>

namespace platform {

// Reads what changed in a zone after a change token (everything without one). The handlers run
// one after another on the database's network queue: every record handler before the completion.
struct CloudFetchRecordChangesOperation
{
    CloudRecordZoneID recordZoneID;
    std::optional<CloudServerChangeToken> previousServerChangeToken;
    // Nothing: records come with all fields and assets; a list: only those fields (an empty list:
    // names and types only).
    std::optional<QStringList> desiredKeys;
    // At most this many changes (0: the server's choice); moreComing tells whether more wait.
    int resultsLimit = 0;
    // Set for the next page of one reading: previousServerChangeToken is what the page before
    // answered a moment ago, so its epoch is taken as the zone's without asking the server. A
    // zone deleted since answers ZoneNotFound at the feed itself; one deleted and made again in
    // between leaves the token of its former epoch, which the next reading finds expired.
    bool continuesEarlierFetch = false;

    std::function<void(const CloudRecord &record)> recordChangedBlock;
    std::function<void(const CloudRecordID &recordID)> recordWithIDWasDeletedBlock;
    // The token after the changes delivered (nothing on error), whether more changes wait, the
    // error. A token of a zone made again since answers ChangeTokenExpired; a missing zone
    // ZoneNotFound.
    std::function<void(const std::optional<CloudServerChangeToken> &serverChangeToken, bool moreComing,
                       const Error &error)>
        fetchRecordChangesCompletionBlock;

    // Set by the completion: whether more changes than resultsLimit were waiting.
    bool moreComing = false;
};

} // namespace platform
