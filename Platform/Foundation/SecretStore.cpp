/*
 * Stores, reads and deletes passwords under a pair of service and account, either in the system
 * keychain through QtKeychain or in memory. The keychain methods set up a job on the stack and
 * hand it to runJob(), which waits in a local event loop, so the caller sees a blocking call. When
 * a job fails, its code is mapped to a SecretStore code and worded by makeError(). The store
 * shared by the process is created and replaced under one mutex.
 */
#include "Platform/Foundation/SecretStore.h"

#include <QEventLoop>

#include <qt6keychain/keychain.h>

#include <mutex>

namespace platform {

namespace {

// Guards the sharedStore pointer only, not the work done by the store it points to.
std::mutex sharedMutex;
// Empty until the first shared() call, and again after setShared() is given a null pointer; the
// next shared() then makes a keychain store.
std::shared_ptr<SecretStore> sharedStore;

// Meant for failed jobs only: NoError would fall into the default case and come out as Failed.
SecretStore::ErrorCode codeForKeychainError(QKeychain::Error error)
{
    switch (error) {
    case QKeychain::EntryNotFound:
        return SecretStore::NotFound;
    case QKeychain::NoBackendAvailable:
    case QKeychain::NotImplemented:
        return SecretStore::Unavailable;
    case QKeychain::AccessDenied:
    case QKeychain::AccessDeniedByUser:
        return SecretStore::AccessDenied;
    default:
        return SecretStore::Failed;
    }
}

// Starts the job and waits for it in a local event loop. The job is deleted with the loop's
// scope; a secret service that never answers is bounded by QtKeychain's own D-Bus time-out.
bool runJob(QKeychain::Job &job, QKeychain::Error *error, QString *errorString)
{
    QEventLoop loop;
    // Connected before the job starts, so that its finish cannot be missed and leave the loop
    // waiting.
    QObject::connect(&job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
    // The job lives on the caller's stack, so it must not delete itself; its error and text are
    // also read after it has finished.
    job.setAutoDelete(false);
    // Never fall back to storing the secret in a plain settings file.
    job.setInsecureFallback(false);
    job.start();
    // User input is held back during the wait, but timers and posted events still run, so other
    // code of this thread can be entered before the call returns.
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    *error = job.error();
    *errorString = job.errorString();
    return job.error() == QKeychain::NoError;
}

} // namespace

SecretStore &SecretStore::shared()
{
    std::lock_guard lock(sharedMutex);
    if (!sharedStore)
        sharedStore = std::make_shared<KeychainSecretStore>();
    return *sharedStore;
}

void SecretStore::setShared(std::shared_ptr<SecretStore> store)
{
    std::lock_guard lock(sharedMutex);
    // When this was the last owner of the previous store, that store is destroyed while the mutex
    // is held, so a store's destructor must not call shared() or setShared().
    sharedStore = std::move(store);
}

Error SecretStore::makeError(ErrorCode code, const QString &service, const QString &account,
                             const QString &reason)
{
    // Stays empty for a code that has no case below, so a new code needs its own text.
    QString description;
    switch (code) {
    case NotFound:
        // The two-argument arg() fills both places in one pass, so a "%2" inside an account name
        // is not replaced in turn.
        description = QStringLiteral("No password is stored for %1 at %2.").arg(account, service);
        break;
    case Unavailable:
        description = QStringLiteral("No secret service is available to keep the password for %1 at %2.")
                          .arg(account, service);
        break;
    case AccessDenied:
        description = QStringLiteral("Access to the password for %1 at %2 was denied.").arg(account, service);
        break;
    case Failed:
        description = QStringLiteral("The password for %1 at %2 could not be accessed.").arg(account, service);
        break;
    }
    return Error::withDescription(ErrorDomain, code, description, reason);
}

std::optional<QString> KeychainSecretStore::readPassword(const QString &service, const QString &account,
                                                         Error *error)
{
    QKeychain::ReadPasswordJob job(service);
    job.setKey(account);
    QKeychain::Error code;
    QString reason;
    if (!runJob(job, &code, &reason)) {
        setError(error, makeError(codeForKeychainError(code), service, account, reason));
        return std::nullopt;
    }
    return job.textData();
}

bool KeychainSecretStore::writePassword(const QString &service, const QString &account, const QString &password,
                                        Error *error)
{
    QKeychain::WritePasswordJob job(service);
    job.setKey(account);
    job.setTextData(password);
    QKeychain::Error code;
    QString reason;
    if (!runJob(job, &code, &reason))
        return setError(error, makeError(codeForKeychainError(code), service, account, reason));
    return true;
}

bool KeychainSecretStore::deletePassword(const QString &service, const QString &account, Error *error)
{
    QKeychain::DeletePasswordJob job(service);
    job.setKey(account);
    QKeychain::Error code;
    QString reason;
    // An entry that is already absent counts as deleted, and error is then left untouched.
    if (!runJob(job, &code, &reason) && code != QKeychain::EntryNotFound)
        return setError(error, makeError(codeForKeychainError(code), service, account, reason));
    return true;
}

std::optional<QString> MemorySecretStore::readPassword(const QString &service, const QString &account,
                                                       Error *error)
{
    std::lock_guard lock(_mutex);
    const auto it = _secrets.constFind({service, account});
    if (it == _secrets.cend()) {
        setError(error, makeError(NotFound, service, account));
        return std::nullopt;
    }
    // The copy for the caller is made before the lock is released; the iterator may not be used
    // beyond that.
    return *it;
}

bool MemorySecretStore::writePassword(const QString &service, const QString &account, const QString &password,
                                      Error *)
{
    std::lock_guard lock(_mutex);
    _secrets.insert({service, account}, password);
    return true;
}

bool MemorySecretStore::deletePassword(const QString &service, const QString &account, Error *)
{
    std::lock_guard lock(_mutex);
    // Succeeds whether or not an entry was there, matching the keychain store.
    _secrets.remove({service, account});
    return true;
}

} // namespace platform
