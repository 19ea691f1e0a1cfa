#pragma once

#include "Platform/Cloud/CloudAccount.h"
#include "Platform/Cloud/CloudDatabase.h"
#include "Platform/Foundation/Error.h"

#include <QString>

#include <functional>
#include <memory>

namespace platform {

// The user's cloud container: the account (a CouchDB server's address and login) and its
// private database. The address and the user are settings ("CloudDatabaseAddress",
// "CloudDatabaseUser" of the standard user defaults); the password lives in the secret store
// (service "CloudDatabase", the user as account). They are read on the main thread each time
// the server is reached, so a changed setting counts from the next request.
class CloudContainer : public std::enable_shared_from_this<CloudContainer>
{
public:
    static inline const QString AddressDefaultsKey = QStringLiteral("CloudDatabaseAddress");
    static inline const QString UserDefaultsKey = QStringLiteral("CloudDatabaseUser");
    static inline const QString SecretService = QStringLiteral("CloudDatabase");

    enum AccountStatus : int {
        AccountStatusCouldNotDetermine = 0,
        AccountStatusAvailable = 1,
        AccountStatusRestricted = 2,
        AccountStatusNoAccount = 3,
    };

    // One container per identifier in the process.
    static std::shared_ptr<CloudContainer> containerWithIdentifier(const QString &identifier);

    const QString &containerIdentifier() const { return _identifier; }
    const std::shared_ptr<CloudDatabase> &privateCloudDatabase() const { return _database; }

    // No address or no user: NoAccount. The server took the login: Available. It refused it:
    // CouldNotDetermine with NotAuthenticated; no answer: CouldNotDetermine with the network
    // error. Answers on the database's network queue.
    void accountStatus(std::function<void(AccountStatus status, const Error &error)> handler);

    // The account as the settings and the secret store hold it now; on the main thread.
    static CloudAccount currentAccount();

private:
    explicit CloudContainer(QString identifier);

    QString _identifier;
    std::shared_ptr<CloudDatabase> _database;
};

} // namespace platform
