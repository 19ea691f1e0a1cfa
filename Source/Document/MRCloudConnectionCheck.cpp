/*
 * Walks from the stored account to the server and on to the record zone, stopping at the first
 * step that fails. The account's fields are judged without a request; then the session user is
 * fetched, and from within that answer the zone. One Result is carried along by copy, so the host
 * and later the user reach the handler together with the outcome. Every path ends in one call of
 * finish, which passes the Result to the main queue, even when the stop comes before any request.
 */
#include "MRCloudConnectionCheck.h"

#include "Platform/Cloud/CloudContainer.h"
#include "Platform/Cloud/CloudDatabase.h"
#include "Platform/Cloud/CloudError.h"
#include "Platform/Dispatch/DispatchQueue.h"

void MRCloudConnectionCheck::check(const std::shared_ptr<platform::CloudDatabase> &database,
                                   const platform::CloudRecordZoneID &zoneID, std::function<void(const Result &result)> handler)
{
    const platform::CloudAccount account = platform::CloudContainer::currentAccount();
    Result result;
    result.host = account.address.host();
    // The database answers on its own queue; the caller hears of it on the main thread.
    auto finish = [handler](const Result &done) { platform::DispatchQueue::main()->async([handler, done] { handler(done); }); };
    // The outcome still has its initial value, NotConfigured, so nothing is set here; a null
    // database counts as not configured too.
    if (!account.isConfigured() || !database) {
        finish(result);
        return;
    }
    if (!account.isSecure()) {
        result.outcome = Outcome::InsecureAddress;
        finish(result);
        return;
    }
    if (account.password.isEmpty()) {
        result.outcome = Outcome::PasswordMissing;
        result.user = account.user;
        finish(result);
        return;
    }
    // The lambda's own shared pointer keeps the database alive for the second request.
    database->fetchSessionUser([database, zoneID, result, finish](const QString &user, bool, const platform::Error &error) mutable {
        if (error) {
            // Only an answer carries a status: without one the server was not reached.
            const bool answered = error.userInfo().contains(platform::CloudError::HTTPStatusKey);
            if (!answered)
                result.outcome = Outcome::Unreachable;
            else if (error.code() == platform::CloudError::NotAuthenticated)
                result.outcome = Outcome::Refused;
            else
                result.outcome = Outcome::Failed;
            result.error = error;
            finish(result);
            return;
        }
        if (user.isEmpty()) {
            result.outcome = Outcome::NotSignedIn;
            finish(result);
            return;
        }
        result.user = user;
        database->fetchRecordZone(zoneID, [result, finish](const std::optional<platform::CloudRecordZoneID> &zone,
                                                           const platform::Error &zoneError) mutable {
            if (zone) {
                result.outcome = Outcome::DatabasePresent;
            } else if (zoneError.code() == platform::CloudError::ZoneNotFound) {
                result.outcome = Outcome::NoDatabase;
            } else {
                // The login can be refused here as well, after the session request took it, so the
                // same three cases are told apart; the user found earlier stays in the result.
                result.outcome = zoneError.code() == platform::CloudError::NotAuthenticated ? Outcome::Refused
                                 : zoneError.userInfo().contains(platform::CloudError::HTTPStatusKey) ? Outcome::Failed
                                                                                                    : Outcome::Unreachable;
                result.error = zoneError;
            }
            finish(result);
        });
    });
}
