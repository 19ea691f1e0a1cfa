#include "Platform/Cloud/CloudContainer.h"

#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Foundation/SecretStore.h"
#include "Platform/Foundation/UserDefaults.h"

#include <QHash>

#include <mutex>

namespace platform {

std::shared_ptr<CloudContainer> CloudContainer::containerWithIdentifier(const QString &identifier)
{
    static std::mutex mutex;
    static QHash<QString, std::shared_ptr<CloudContainer>> containers;
    std::lock_guard lock(mutex);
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
    if (!account.user.isEmpty()) {
        Error error;
        account.password = SecretStore::shared().readPassword(SecretService, account.user, &error).value_or(QString());
    }
    return account;
}

void CloudContainer::accountStatus(std::function<void(AccountStatus status, const Error &error)> handler)
{
    _database->fetchSessionUser([handler](const QString &user, bool configured, const Error &error) {
        if (!configured)
            handler(AccountStatusNoAccount, Error());
        else if (error)
            handler(AccountStatusCouldNotDetermine, error);
        else
            handler(user.isEmpty() ? AccountStatusNoAccount : AccountStatusAvailable, Error());
    });
}

} // namespace platform
