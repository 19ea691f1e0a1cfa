#pragma once

#include "Platform/Cloud/CloudRecord.h"
#include "Platform/Foundation/Error.h"

#include <QString>

#include <functional>
#include <memory>

namespace platform {
class CloudDatabase;
}

// Tries the user's cloud database as the sync will reach it, one step after the other, so that
// the preferences can say how far it got: whether an address and a user are set, whether the
// address may carry the login, whether a password is known, whether the server answers, whether
// it takes the login, and whether the database of the sync's zone is there. Reads the account of
// the settings and the secret store (CloudContainer::currentAccount) at the start.
//
// Start on the main thread; the handler runs there, once.
class MRCloudConnectionCheck
{
public:
    enum class Outcome {
        NotConfigured,    // no address or no user name
        InsecureAddress,  // not https, and plain http to another computer
        PasswordMissing,  // no password is known for the user (none entered, or none kept)
        Unreachable,      // no answer from the server
        Refused,          // the server answered and refused the login
        NotSignedIn,      // the server answered and took no login
        Failed,           // the server answered with another error
        NoDatabase,       // signed in; the zone's database is not there yet
        DatabasePresent,  // signed in; the zone's database is there
    };

    struct Result
    {
        Outcome outcome = Outcome::NotConfigured;
        // The address tried and the name the server signed in.
        QString host;
        QString user;
        // What the server or the network said, for Unreachable, Refused and Failed.
        platform::Error error;
    };

    static void check(const std::shared_ptr<platform::CloudDatabase> &database, const platform::CloudRecordZoneID &zoneID,
                      std::function<void(const Result &result)> handler);
};
