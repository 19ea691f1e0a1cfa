#pragma once

#include "Platform/Foundation/Error.h"

#include <QHash>
#include <QPair>
#include <QString>

#include <memory>
#include <mutex>
#include <optional>

namespace platform {

// Passwords and tokens of web services, by service and account. The process-wide store is the
// system's secret service (through QtKeychain); tests and machines without a secret service get
// errors from it (code Unavailable), or install a MemorySecretStore. A secret is never written
// to a log or into the user defaults by this class.
class SecretStore
{
public:
    static inline const QString ErrorDomain = QStringLiteral("SecretStoreErrorDomain");
    enum ErrorCode {
        NotFound = 1,      // no secret stored for service and account
        Unavailable = 2,   // no secret service to keep it: the caller asks the user again
        AccessDenied = 3,  // the user or the service refused
        Failed = 4,        // anything else the service reported
    };

    virtual ~SecretStore() = default;

    // The secret, or nothing with the error set (NotFound when none is stored).
    virtual std::optional<QString> readPassword(const QString &service, const QString &account,
                                                Error *error = nullptr) = 0;
    virtual bool writePassword(const QString &service, const QString &account, const QString &password,
                               Error *error = nullptr) = 0;
    // Deleting a secret that is not stored succeeds.
    virtual bool deletePassword(const QString &service, const QString &account, Error *error = nullptr) = 0;

    static SecretStore &shared();
    // Replaces the process-wide store (nullptr restores the system's).
    static void setShared(std::shared_ptr<SecretStore> store);

protected:
    static Error makeError(ErrorCode code, const QString &service, const QString &account,
                           const QString &reason = {});
};

// The system's secret service through QtKeychain. Jobs run to completion in a local event loop,
// so call it on a thread with a Qt event dispatcher (the main thread).
class KeychainSecretStore final : public SecretStore
{
public:
    std::optional<QString> readPassword(const QString &service, const QString &account,
                                        Error *error = nullptr) override;
    bool writePassword(const QString &service, const QString &account, const QString &password,
                       Error *error = nullptr) override;
    bool deletePassword(const QString &service, const QString &account, Error *error = nullptr) override;
};

// Secrets kept in memory for the life of the object; for tests.
class MemorySecretStore final : public SecretStore
{
public:
    std::optional<QString> readPassword(const QString &service, const QString &account,
                                        Error *error = nullptr) override;
    bool writePassword(const QString &service, const QString &account, const QString &password,
                       Error *error = nullptr) override;
    bool deletePassword(const QString &service, const QString &account, Error *error = nullptr) override;

private:
    std::mutex _mutex;
    QHash<QPair<QString, QString>, QString> _secrets;
};

} // namespace platform
