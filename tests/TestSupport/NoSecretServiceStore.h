#pragma once

#include "Platform/Foundation/SecretStore.h"

#include <QByteArray>
#include <QDirIterator>
#include <QFile>
#include <QStringList>

namespace moraveltest {

// The secret store of a machine where no secret service runs: it keeps nothing and says so, as
// the system's store does there. Tests install it where they need that machine whatever this
// one runs.
class NoSecretServiceStore final : public platform::SecretStore
{
public:
    std::optional<QString> readPassword(const QString &service, const QString &account, platform::Error *error) override
    {
        platform::setError(error, makeError(Unavailable, service, account));
        return std::nullopt;
    }
    bool writePassword(const QString &service, const QString &account, const QString &, platform::Error *error) override
    {
        return platform::setError(error, makeError(Unavailable, service, account));
    }
    bool deletePassword(const QString &service, const QString &account, platform::Error *error) override
    {
        return platform::setError(error, makeError(Unavailable, service, account));
    }
};

// The files under the folder whose bytes hold the secret: where a password must never land.
inline QStringList filesHolding(const QString &folder, const QByteArray &secret)
{
    QStringList holding;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (file.open(QIODevice::ReadOnly) && file.readAll().contains(secret))
            holding.append(file.fileName());
    }
    return holding;
}

} // namespace moraveltest
