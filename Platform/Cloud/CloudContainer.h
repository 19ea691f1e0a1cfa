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
// (service "CloudDatabase", the user as account), or, where no secret store runs, in memory until
// the program quits. They are read on the main thread each time the server is reached, so a
// changed setting counts from the next request.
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

    // Keeps the user's password in the system's secret store. Where the store cannot keep it
    // (none runs, or it refused), the password is kept in memory for this run only, never in a
    // file, and the answer is false with the store's error; the account uses it all the same.
    // An empty password forgets the user's password in both places. On the main thread.
    static bool storePassword(const QString &user, const QString &password, Error *error = nullptr);

private:
    explicit CloudContainer(QString identifier);

    QString _identifier;
    std::shared_ptr<CloudDatabase> _database;
};

} // namespace platform
