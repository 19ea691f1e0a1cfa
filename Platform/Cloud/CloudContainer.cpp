/*
 * Keeps one container for each identifier and supplies its database with the account to use. The
 * database gets a function, not an account: each call goes through the main queue and reads the
 * settings and password afresh. storePassword() tries the secret store and falls back to one slot
 * in memory, which currentAccount() asks before the store.
 */
#include "Platform/Cloud/CloudContainer.h"

#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Foundation/SecretStore.h"
#include "Platform/Foundation/UserDefaults.h"

#include <QHash>

#include <mutex>

namespace platform {

namespace {

// The password of a user whose secret store could not keep it: in memory, for this run only.
struct SessionPassword
{
    std::mutex mutex;
    QString user;
    QString password;
};

SessionPassword &sessionPassword()
{
    static SessionPassword kept;
    return kept;
}

} // namespace

std::shared_ptr<CloudContainer> CloudContainer::containerWithIdentifier(const QString &identifier)
{
    static std::mutex mutex;
    static QHash<QString, std::shared_ptr<CloudContainer>> containers;
    std::lock_guard lock(mutex);
    // The subscript inserts a null pointer for a new identifier, and the reference lets the next
    // lines fill it in place. The lock must cover all of this, as another insertion could move the
    // entry.
    std::shared_ptr<CloudContainer> &container = containers[identifier];
    if (!container)
        container = std::shared_ptr<CloudContainer>(new CloudContainer(identifier));
    return container;
}

CloudContainer::CloudContainer(QString identifier) : _identifier(std::move(identifier))
{
    // The secret store's system service runs its jobs in an event loop of the main thread.
    _database = CloudDatabase::create([](std::function<void(const CloudAccount &)> use) {
        DispatchQueue::main()->async([use] { use(currentAccount()); });
    });
}

CloudAccount CloudContainer::currentAccount()
{
    CloudAccount account;
    UserDefaults &defaults = UserDefaults::standard();
    account.address = QUrl(defaults.stringForKey(AddressDefaultsKey).trimmed());
    account.user = defaults.stringForKey(UserDefaultsKey);
    if (account.user.isEmpty())
        return account;
    {
        // A password kept for this run is newer than anything the store may still hold.
        SessionPassword &kept = sessionPassword();
        std::lock_guard lock(kept.mutex);
        // A null user marks the slot as empty; a password kept for another user is passed over.
        if (!kept.user.isNull() && kept.user == account.user) {
            account.password = kept.password;
            return account;
        }
    }
    Error error;
    // A failed read gives an empty password, which the database then reports as a missing one.
    account.password = SecretStore::shared().readPassword(SecretService, account.user, &error).value_or(QString());
    return account;
}

bool CloudContainer::storePassword(const QString &user, const QString &password, Error *error)
{
    SessionPassword &kept = sessionPassword();
    {
        // The slot is emptied first, whichever user it held, so that an old password cannot hide
        // the one stored next.
        std::lock_guard lock(kept.mutex);
        kept.user = QString();
        kept.password = QString();
    }
    if (user.isEmpty())
        return true;
    Error storeError;
    const bool stored = password.isEmpty() ? SecretStore::shared().deletePassword(SecretService, user, &storeError)
                                           : SecretStore::shared().writePassword(SecretService, user, password, &storeError);
    // An empty password ends here whether or not the deletion worked, since there is nothing to
    // keep for the run.
    if (stored || password.isEmpty()) {
        if (!stored)
            setError(error, storeError);
        return stored;
    }
    std::lock_guard lock(kept.mutex);
    kept.user = user;
    kept.password = password;
    setError(error, storeError);
    return false;
}

void CloudContainer::accountStatus(std::function<void(AccountStatus status, const Error &error)> handler)
{
    _database->fetchSessionUser([handler](const QString &user, bool configured, const Error &error) {
        // The server can answer without error and still name no user; that counts as no account
        // too.
        if (!configured)
            handler(AccountStatusNoAccount, Error());
        else if (error)
            handler(AccountStatusCouldNotDetermine, error);
        else
            handler(user.isEmpty() ? AccountStatusNoAccount : AccountStatusAvailable, Error());
    });
}

} // namespace platform
